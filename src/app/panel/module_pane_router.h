#pragma once

// Which view the open panel shows for each of the fourteen modules, handed the
// controller it works with. Each module has its own line, so selecting another module
// always builds a fresh pane.

#include <QtWidgets/QWidget>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor {

class QuillmoorStore;

namespace ModulePaneRouter {

// The pane of `module`, parented to `parent`.
QWidget* modulePane(QuillmoorModuleID module, QuillmoorStore& store, QWidget* parent);

}  // namespace ModulePaneRouter

}  // namespace quillmoor
