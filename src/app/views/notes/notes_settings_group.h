#pragma once

// The "Notes" card of the Features page: the folder notes go to.

class QWidget;

namespace quillmoor {

class ModuleCenter;

namespace FeatureSettingsGroups {

inline constexpr int kNotesFolderLimit = 60;

QWidget* notes(ModuleCenter& modules);

}  // namespace FeatureSettingsGroups
}  // namespace quillmoor
