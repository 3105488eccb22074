#pragma once

// The Features page: the module switches ("In your notch"), the readings card, and the
// options of the modules that are on, each card from its function's views (the year view
// and the shelf list themselves). Turning a module on or off adds or removes its card at once.

#include <functional>

#include <QtCore/QList>

#include "app/views/settings/settings_window.h"
#include "core/modules/quillmoor_modules.h"

class QWidget;

namespace quillmoor {

class ModuleCenter;

namespace FeatureSettingsGroups {

// The page's rows, in order.
QList<SettingsWindow::Row> rows();

// "In your notch": one switch per module but the inbox, in the registry's order.
QWidget* moduleSwitches(ModuleCenter& modules);
// "Readings": how the crown and its notices present things.
QWidget* readings(ModuleCenter& modules);

// Shows the card `build` makes while `module` is on, and nothing otherwise.
QWidget* whileModuleOn(ModuleCenter& modules, QuillmoorModuleID module, std::function<QWidget*()> build);

}  // namespace FeatureSettingsGroups
}  // namespace quillmoor
