#pragma once

// The cards the settings window builds itself for the Look and feel and Connections
// pages: "At the notch", "Sound", "Product analytics" and "Music and voice".

#include <functional>

class QWidget;

namespace quillmoor {

class SettingsWindow;

namespace LookAndFeelGroups {

inline constexpr char kSwipeSwitch[] = "settings.atTheNotch.swipe";
inline constexpr char kShowWelcome[] = "settings.atTheNotch.welcome";
inline constexpr char kSoundSwitch[] = "settings.sound.switch";
inline constexpr char kSoundTheme[] = "settings.sound.theme";
inline constexpr char kSoundPreview[] = "settings.sound.preview";
inline constexpr char kSoundVolume[] = "settings.sound.volume";
inline constexpr char kSoundPercent[] = "settings.sound.percent";
inline constexpr char kSetUpConnections[] = "settings.analytics.setUp";
inline constexpr char kMusicSwitch[] = "settings.music.switch";
inline constexpr char kVoiceComposer[] = "settings.music.voice";

// `showWelcome` presents the welcome from its first card; the window closes first.
QWidget* atTheNotch(SettingsWindow& window, std::function<void()> showWelcome);
// `play` sounds the needs-you cue in a theme at a volume (the app's player unless a
// test gives its own).
QWidget* sound(SettingsWindow& window);
QWidget* productAnalytics(SettingsWindow& window);
QWidget* musicAndVoice(SettingsWindow& window);

}  // namespace LookAndFeelGroups
}  // namespace quillmoor
