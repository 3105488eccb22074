#pragma once

// The right-click menu of one or several shelf items. Every entry acts through the shelf
// controller on the items the menu was built for; the menu keeps nothing once it closes.

#include <QtCore/QList>

class QMenu;
class QWidget;

namespace quillmoor {

class ShelfController;
struct ShelfItem;

namespace ShelfMenu {

// The menu for `targets` (a tile's targets, in shelf order). The caller owns it.
QMenu* make(const QList<ShelfItem>& targets, ShelfController& shelf, QWidget* parent = nullptr);

}  // namespace ShelfMenu

}  // namespace quillmoor
