#pragma once

// "Music and voice" on the Connections page: the music controls and the voice composer.

class QWidget;

namespace quillmoor {

class SettingsWindow;

namespace MusicSettingsGroup {

inline constexpr char kMusicSwitch[] = "settings.music.switch";
inline constexpr char kVoiceComposer[] = "settings.music.voice";

QWidget* musicAndVoice(SettingsWindow& window);

}  // namespace MusicSettingsGroup
}  // namespace quillmoor
