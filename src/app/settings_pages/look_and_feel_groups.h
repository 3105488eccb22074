#pragma once

// "At the notch" on the Look and feel page: how the panel opens, closes and moves.

#include <functional>

class QWidget;

namespace quillmoor {

class SettingsWindow;

namespace LookAndFeelGroups {

inline constexpr char kSwipeSwitch[] = "settings.atTheNotch.swipe";
inline constexpr char kShowWelcome[] = "settings.atTheNotch.welcome";

// `showWelcome` presents the welcome from its first card; the window closes first.
QWidget* atTheNotch(SettingsWindow& window, std::function<void()> showWelcome);

}  // namespace LookAndFeelGroups
}  // namespace quillmoor
