#pragma once

// The table of settings pages: for each page, its rows in order and what builds each.
// Only the selected page is built. A row whose factory is empty belongs to a group that
// has not been placed yet and shows nothing.

#include <functional>
#include <optional>

#include <QtCore/QString>

namespace quillmoor {

class LoginItem;
class Preferences;
class SettingsWindow;
class SupportCenter;
class Workspace;

struct SettingsPageServices {
    // The app's defaults (the removal and usage groups read and write them).
    Preferences* defaults = nullptr;
    LoginItem* loginItem = nullptr;
    SupportCenter* support = nullptr;
    // Where the report sheet opens mail links; the store's workspace when none.
    Workspace* workspace = nullptr;
    // Quits the app after everything was removed.
    std::function<void()> quit;
    // Presents the welcome from its first card.
    std::function<void()> showWelcome;
    // The host the app checks for updates at, when an update feed is set.
    std::function<std::optional<QString>()> updateHost;
    // Opens the desktop's privacy settings; the button is left out without one.
    std::function<void()> openPrivacy;
};

namespace SettingsPages {

// Row names, in page order. Rows of groups other parts of the app place later carry
// the same names with an empty factory until then.
inline constexpr char kShortcuts[] = "shortcuts";
inline constexpr char kDisplay[] = "display";
inline constexpr char kScreenRecording[] = "screenRecording";
inline constexpr char kOpenAtLogin[] = "openAtLogin";
inline constexpr char kUpdates[] = "updates";
inline constexpr char kHelp[] = "help";
inline constexpr char kLiveConnection[] = "liveConnection";
inline constexpr char kMachines[] = "fleet";
inline constexpr char kUsage[] = "usage";
inline constexpr char kApprovals[] = "approvals";
inline constexpr char kCodexApprovals[] = "codexApprovals";
inline constexpr char kAwayRelay[] = "awayRelay";
inline constexpr char kClaudeCodeRemoval[] = "claudeCodeRemoval";
inline constexpr char kInYourNotch[] = "inYourNotch";
inline constexpr char kFlightsSetup[] = "flightsSetup";
inline constexpr char kReadings[] = "readings";
inline constexpr char kFocus[] = "focus";
inline constexpr char kYearView[] = "perspective";
inline constexpr char kPlanMyDay[] = "planMyDay";
inline constexpr char kClipboard[] = "clipboard";
inline constexpr char kShelf[] = "shelf";
inline constexpr char kNotes[] = "notes";
inline constexpr char kActions[] = "actions";
inline constexpr char kAtTheNotch[] = "atTheNotch";
inline constexpr char kSound[] = "sound";
inline constexpr char kProductAnalytics[] = "productAnalytics";
inline constexpr char kMusicAndVoice[] = "musicAndVoice";
inline constexpr char kLocalMcpTools[] = "localMcpTools";
inline constexpr char kScreenSharing[] = "screenSharing";
inline constexpr char kCallsAndShares[] = "callsAndShares";
inline constexpr char kDataDestinations[] = "dataDestinations";
inline constexpr char kOnThisMac[] = "onThisMac";
inline constexpr char kPermissions[] = "permissions";
inline constexpr char kRemoveEverything[] = "removeEverything";

// Fills every page of `window` (which has a store).
void install(SettingsWindow& window, SettingsPageServices services);

}  // namespace SettingsPages
}  // namespace quillmoor
