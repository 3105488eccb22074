#pragma once

// The "Focus" card of the Features page: the timer's durations and automatic starts.

class QWidget;

namespace quillmoor {

class ModuleCenter;

namespace FeatureSettingsGroups {

QWidget* focus(ModuleCenter& modules);

}  // namespace FeatureSettingsGroups
}  // namespace quillmoor
