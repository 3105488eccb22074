#pragma once

// A row or tile that a screen reader reads as one element: its accessibleName() says it
// all, its children are not read apart, and a button keeps its press action. A tile
// can carry the selected state.

#include <QtGui/QColor>

class QLabel;
class QWidget;

namespace quillmoor {

void readAsOneElement(QWidget* widget, bool selected = false);

// A row button hands its chrome's text colour down to everything inside it; a label
// that must keep its own colour there (a secondary line, a status word) holds it.
void holdColourInRow(QLabel* label, const QColor& colour);

}  // namespace quillmoor
