#pragma once

// A row or tile that a screen reader reads as one element: its accessibleName() says it
// all, its children are not read apart, and a button keeps its press action. A tile
// can carry the selected state.

class QWidget;

namespace quillmoor {

void readAsOneElement(QWidget* widget, bool selected = false);

}  // namespace quillmoor
