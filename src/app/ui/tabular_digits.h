#pragma once

// Digits that count (timers, counts, percentages) must not shift as they change. Qt 6.4
// cannot switch a font to tabular figures and Inter's digits are proportional, so every
// digit is measured and drawn in a cell as wide as the font's widest digit.

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>

class QPainter;

namespace quillmoor::TabularDigits {

// The advance of the widest of 0–9 in `font`.
double digitAdvance(const QFont& font);
// The width of `text` with every digit in a digit cell.
double width(const QFont& font, const QString& text);
// `text` cut at the end with an ellipsis so that, drawn with digit cells, it fits `room`;
// `text` itself when it fits. An ellipsis already at its end is not counted twice.
QString elided(const QFont& font, const QString& text, double room);
// Draws `text` from `baselineStart` (left end of the baseline) with digits centred in
// their cells, in the painter's pen.
void draw(QPainter& painter, const QPointF& baselineStart, const QFont& font, const QString& text);

}  // namespace quillmoor::TabularDigits
