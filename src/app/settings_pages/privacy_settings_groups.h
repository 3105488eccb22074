#pragma once

// The Privacy page's app-wide cards: screen sharing, where data goes, what stays on
// this computer and the permissions asked for.

#include <functional>
#include <optional>

#include <QtCore/QString>

class QWidget;

namespace quillmoor {

namespace PrivacySettingsGroups {

inline constexpr char kHideFromCaptures[] = "settings.screenSharing.switch";
inline constexpr char kOpenPrivacySettings[] = "settings.permissions.open";

// "Screen sharing": X11 cannot keep windows out of captures, so the switch shows off,
// disabled, and the stored wish is left alone.
QWidget* screenSharing();
// "Where your data goes": only what this build sends; the update line only when an
// update feed is set (`updateHost`).
QWidget* dataDestinations(const std::optional<QString>& updateHost);
QWidget* onThisComputer();
// "Your permissions"; "Open privacy settings" runs `openPrivacy` and is left out when
// none is given.
QWidget* permissions(bool diagnostic, std::function<void()> openPrivacy);

// The desktop's privacy settings (GNOME's panel), when installed.
std::function<void()> systemPrivacySettings();

}  // namespace PrivacySettingsGroups
}  // namespace quillmoor
