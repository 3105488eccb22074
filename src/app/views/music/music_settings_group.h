#pragma once

// "Music and voice" on the Connections page: the music controls and the voice composer.

#include <functional>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace MusicSettingsGroup {

inline constexpr char kMusicSwitch[] = "settings.music.switch";
inline constexpr char kVoiceComposer[] = "settings.music.voice";

// In `diagnostic` renders nothing changes; the voice composer opens after `closeWindow`.
QWidget* musicAndVoice(QuillmoorStore& store, bool diagnostic, std::function<void()> closeWindow);

}  // namespace MusicSettingsGroup
}  // namespace quillmoor
