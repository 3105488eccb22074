#pragma once

// The cards the settings window builds itself for the Agent tools and Privacy pages:
// the MCP status tools and their client configuration, screen sharing, calls and
// shares, where data goes, what stays on this computer and the permissions asked for.

#include <functional>
#include <optional>

#include <QtCore/QString>

class QWidget;

namespace quillmoor {

class ModuleCenter;
class QuillmoorStore;
class ShareStateMonitor;

namespace PrivacySettingsGroups {

inline constexpr char kMcpSwitch[] = "settings.mcp.switch";
inline constexpr char kMcpConfiguration[] = "settings.mcp.configuration";
inline constexpr char kMcpCopy[] = "settings.mcp.copy";
inline constexpr char kHideFromCaptures[] = "settings.screenSharing.switch";
inline constexpr char kCurtainPicker[] = "settings.callsAndShares.picker";
inline constexpr char kHideDetailsNow[] = "settings.callsAndShares.hideNow";
inline constexpr char kOpenPrivacySettings[] = "settings.permissions.open";

// "Local MCP tools": the switch, and while it is on the configuration and its Copy.
QWidget* localMcpTools(QuillmoorStore& store, bool diagnostic);
// "Screen sharing": X11 cannot keep windows out of captures, so the switch shows off,
// disabled, and the stored wish is left alone.
QWidget* screenSharing();
// "During calls and shares": the curtain setting and the manual switch.
QWidget* callsAndShares(ShareStateMonitor& curtain);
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
