#pragma once

// Every shared control in every state, and every symbol, rendered offscreen into
// sheets: the pictures a person looks at when the look changes, and the ones the
// control self-check writes.

#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace quillmoor::ControlGallery {

enum class State : quint8 { rest, hover, pressed, focus, disabled, prominent, highContrast, reduceMotion };
enum class Control : quint8 { icon, action, bar, row, text, card, pressDown, switchStyle };

constexpr int kStates = 8;
constexpr int kControls = 8;
constexpr int kCellWidth = 132;
constexpr int kCellHeight = 48;
constexpr int kHeaderWidth = 96;
constexpr int kHeaderHeight = 24;

// The cell of one control in one state, in logical pixels of the controls sheet.
QRect cell(Control control, State state);
// Where the control itself is drawn inside its cell.
QRect controlRect(Control control, State state);

// The state grid, followed by the curtain, glyph and pane chrome samples.
QImage renderControls(qreal devicePixelRatio);
// Each symbol of the table with its name, in text white on black.
QImage renderSymbols(qreal devicePixelRatio);
// Writes controls, symbols, pane_controls (see pane_controls_gallery.h) and approvals
// (see approval_gallery.h), each
// @1x.png and @2x.png, into `folder`; returns the files written (empty when a write
// failed).
QStringList write(const QString& folder);

}  // namespace quillmoor::ControlGallery
