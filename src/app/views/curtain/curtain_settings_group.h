#pragma once

// "During calls and shares" on the Privacy page: the curtain setting and the manual switch.

class QWidget;

namespace quillmoor {

class ShareStateMonitor;

namespace CurtainSettingsGroup {

inline constexpr char kCurtainPicker[] = "settings.callsAndShares.picker";
inline constexpr char kHideDetailsNow[] = "settings.callsAndShares.hideNow";

QWidget* callsAndShares(ShareStateMonitor& curtain);

}  // namespace CurtainSettingsGroup
}  // namespace quillmoor
