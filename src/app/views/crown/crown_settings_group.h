#pragma once

// "Sound" on the Look and feel page: the gentle event sounds, their theme and volume.

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace CrownSettingsGroup {

inline constexpr char kSoundSwitch[] = "settings.sound.switch";
inline constexpr char kSoundTheme[] = "settings.sound.theme";
inline constexpr char kSoundPreview[] = "settings.sound.preview";
inline constexpr char kSoundVolume[] = "settings.sound.volume";
inline constexpr char kSoundPercent[] = "settings.sound.percent";

// In `diagnostic` renders Preview plays nothing.
QWidget* sound(QuillmoorStore& store, bool diagnostic);

}  // namespace CrownSettingsGroup
}  // namespace quillmoor
