#pragma once

// How a view that rebuilds drops its old content. A rebuild may run inside a signal of
// one of the controls it replaces (a switch's toggled, a button's clicked), and Qt is
// still inside that control when the handler returns: deleting it there is a
// use-after-free. Old content leaves the widget tree at once, so nothing finds, draws
// or focuses it, and is deleted on the next turn of the event loop.

class QLayout;
class QWidget;

namespace quillmoor {

// Hides `widget`, takes it out of its parent and its layout, and deletes it later (or
// with its former parent, whichever comes first).
void retireWidget(QWidget* widget);
// Empties `layout` (nested layouts included), retiring every widget in it.
void retireLayoutItems(QLayout* layout);

}  // namespace quillmoor
