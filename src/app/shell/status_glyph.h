#pragma once

// The app's status-bar glyph, drawn in code: a monochrome mark on an 18 × 18 point
// square, used as a mask so the desktop can tint it.

#include <QtGui/QIcon>

class QPainter;

namespace quillmoor::StatusGlyph {

inline constexpr int kSize = 18;

// Draws the glyph in the painter's current coordinate system (points, y downward).
void draw(QPainter& painter, const QColor& colour);

// The glyph as an icon at 1× and 2×.
QIcon icon(const QColor& colour = Qt::white);

}  // namespace quillmoor::StatusGlyph
