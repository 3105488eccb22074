#pragma once

// The "Clipboard" card of the Features page: keeping history across restarts, and what a click does.

#include <functional>

class QWidget;

namespace quillmoor {

class ModuleCenter;

namespace FeatureSettingsGroups {

// `canPaste` says whether clicking an item pastes (asked each time the card is built).
QWidget* clipboard(ModuleCenter& modules, std::function<bool()> canPaste);

}  // namespace FeatureSettingsGroups
}  // namespace quillmoor
