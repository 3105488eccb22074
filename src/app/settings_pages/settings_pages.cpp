/*
 * Registers the rows of the settings pages with the window. Each row pairs an identifier with a
 * builder that receives the window and returns a new card, and the order in a list is the order
 * handed to the window. Builders fetch the store, its modules and the diagnostic flag from the
 * window they are given. What does not come from the window travels in one shared services object,
 * whose gaps are filled before the first row is registered.
 */
#include "app/settings_pages/settings_pages.h"

#include <QtCore/QPointer>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/yolo_views.h"
#include "app/views/hooks/approval_settings_group.h"
#include "app/views/hooks/away_relay_settings_group.h"
#include "app/views/hooks/codex_approval_settings_group.h"
#include "app/store/removal/footprint_removal.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/views/palette/palette_settings_group.h"
#include "app/views/removal/claude_code_removal_group.h"
#include "app/settings_pages/display_settings_group.h"
#include "app/settings_pages/feature_settings_groups.h"
#include "app/settings_pages/general_settings_groups.h"
#include "app/settings_pages/look_and_feel_groups.h"
#include "app/views/crown/crown_settings_group.h"
#include "app/views/music/music_settings_group.h"
#include "app/views/signals/signals_settings_group.h"
#include "app/settings_pages/privacy_settings_groups.h"
#include "app/views/curtain/curtain_settings_group.h"
#include "app/views/mcp/mcp_settings_group.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/removal/remove_everything_group.h"
#include "app/views/recording/recording_settings_group.h"
#include "app/views/shortcuts/shortcuts_settings_group.h"
#include "app/views/sources/sources_settings_group.h"
#include "app/views/machines/machines_settings_group.h"
#include "app/settings_pages/support_center.h"
#include "app/settings_pages/usage_settings_group.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/views/settings/settings_window.h"
#include "app/store/sources/run_monitor.h"
#include "app/store/quillmoor_store.h"
#include "app/controllers/updates/update_controller.h"
#include "app/views/updates/updates_settings_group.h"

namespace quillmoor::SettingsPages {

// The window must already have a store, because it is dereferenced at once. Workspace, login item
// and support center may be left empty; defaults gets no fallback here and must be set before the
// usage card is built.
void install(SettingsWindow& window, SettingsPageServices services) {
    QuillmoorStore& store = *window.store();
    // Builders can run after this function has returned, so they hold the services through a
    // shared pointer. They all see the same object, including the fallbacks filled in below.
    auto shared = std::make_shared<SettingsPageServices>(std::move(services));
    // A caller can pass its own objects in place of these three, and an empty one falls back to
    // the app's own. This has to happen before any builder runs, since the login and help cards
    // dereference them without a check.
    if (!shared->workspace)
        shared->workspace = &store.workspace();
    if (!shared->loginItem)
        shared->loginItem = &LoginItem::shared();
    if (!shared->support)
        shared->support = &SupportCenter::shared();

    // Most builders here capture nothing and work from the window argument; only the login and
    // help rows need the shared services.
    window.setRows(
        QuillmoorSettingsPage::general,
        {{QString::fromLatin1(kShortcuts),
          [](SettingsWindow& w) { return new ShortcutsSettingsGroup(w.store()->modules().shortcuts(), w.diagnostic()); }},
         {QString::fromLatin1(kDisplay),
          [](SettingsWindow& w) { return new DisplaySettingsGroup(w.store()->modules().displayPreference()); }},
         {QString::fromLatin1(kScreenRecording),
          [](SettingsWindow& w) {
              return new RecordingSettingsGroup(w.store()->screenRecording().preferences());
          }},
         {QString::fromLatin1(kOpenAtLogin),
          [shared](SettingsWindow& w) { return new LoginItemSettingsGroup(*shared->loginItem, w.diagnostic()); }},
         {QString::fromLatin1(kUpdates),
          [](SettingsWindow& w) { return UpdatesSettingsGroup::card(UpdateController::shared(), w.diagnostic()); }},
         {QString::fromLatin1(kHelp), [shared](SettingsWindow& w) {
              // The group keeps references to both objects, so they must outlive the card, not
              // just this call.
              return new HelpSettingsGroup(*shared->support, *shared->workspace, w.diagnostic());
          }}});

    // Several cards on this page are made in two steps: an options object is filled in, then the
    // content widget built from it is wrapped in a titled QuillmoorSettingsGroup. Options are set
    // before the content is constructed, because they are handed over at that point.
    window.setRows(
        QuillmoorSettingsPage::machines,
        {{QString::fromLatin1(kLiveConnection), &SourcesSettingsGroup::liveConnection},
         {QString::fromLatin1(kMachines), [](SettingsWindow& w) { return MachinesSettingsGroup::machines(*w.store()); }},
         {QString::fromLatin1(kUsage),
          [shared](SettingsWindow& w) -> QWidget* {
              // Its open-hint switch reaches the run record.
              auto* usage = new UsageSettingsGroup(w.diagnostic(), *shared->defaults);
              // The callback and curtainStore are assigned after the constructor has finished, so
              // code in the constructor of UsageSettingsGroup cannot count on them.
              usage->hintChanged = [] { RunMonitor::shared().hintChanged(); };
              usage->curtainStore = w.store();
              return new QuillmoorSettingsGroup(UsageSettingsGroup::title(), usage);
          }},
         {QString::fromLatin1(kApprovals),
          [](SettingsWindow& w) -> QWidget* {
              ApprovalSettingsGroup::Options claude;
              claude.store = w.store();
              claude.diagnostic = w.diagnostic();
              // The toggle is made here from the shared ApprovalCenter and this window's store,
              // and reaches the group through its options. The Codex card below gets no such
              // toggle.
              claude.yoloToggle = new YOLOModeToggle(ApprovalCenter::shared(), *w.store());
              return new QuillmoorSettingsGroup(ApprovalSettingsGroup::title(), new ApprovalSettingsGroup(claude));
          }},
         {QString::fromLatin1(kCodexApprovals),
          [](SettingsWindow& w) -> QWidget* {
              CodexApprovalSettingsGroup::Options codex;
              codex.store = w.store();
              codex.diagnostic = w.diagnostic();
              return new QuillmoorSettingsGroup(CodexApprovalSettingsGroup::title(),
                                                new CodexApprovalSettingsGroup(codex));
          }},
         {QString::fromLatin1(kAwayRelay),
          [](SettingsWindow& w) -> QWidget* {
              // Unlike the two approval cards, this one receives no store, only the diagnostic
              // flag.
              AwayRelaySettingsGroup::Options relay;
              relay.diagnostic = w.diagnostic();
              return new QuillmoorSettingsGroup(AwayRelaySettingsGroup::title(), new AwayRelaySettingsGroup(relay));
          }},
         {QString::fromLatin1(kClaudeCodeRemoval), [shared](SettingsWindow& w) -> QWidget* {
              ClaudeCodeRemovalGroup::Options removal;
              removal.store = w.store();
              removal.diagnostic = w.diagnostic();
              // These are the same defaults the usage card gets, so both cards work on one set of
              // stored values.
              removal.services.defaults = shared->defaults;
              return new QuillmoorSettingsGroup(ClaudeCodeRemovalGroup::title(), new ClaudeCodeRemovalGroup(removal));
          }}});

    // The feature rows come ready made and use none of the shared services.
    window.setRows(QuillmoorSettingsPage::features, FeatureSettingsGroups::rows());

    // The diagnostic flag is used twice: it is passed on to the group and it also picks the list.
    // Outside diagnostic mode the optional is empty, so no samples are passed.
    window.setRows(QuillmoorSettingsPage::actions,
                   {{QString::fromLatin1(kActions), [](SettingsWindow& w) -> QWidget* {
                         // Renders list the two samples, never the user's own actions.
                         return new PaletteSettingsGroup(
                             w.store()->modules().actions(), w.diagnostic(),
                             w.diagnostic() ? std::optional(PaletteSettingsGroup::sampleActions()) : std::nullopt);
                     }}});

    // showWelcome may be empty; atTheNotch() checks it before the call, and its button then only
    // closes the window.
    window.setRows(QuillmoorSettingsPage::personality,
                   {{QString::fromLatin1(kAtTheNotch),
                     [shared](SettingsWindow& w) { return LookAndFeelGroups::atTheNotch(w, shared->showWelcome); }},
                    {QString::fromLatin1(kSound),
                     [](SettingsWindow& w) { return CrownSettingsGroup::sound(*w.store(), w.diagnostic()); }}});

    window.setRows(QuillmoorSettingsPage::integrations,
                   {{QString::fromLatin1(kProductAnalytics),
                     [](SettingsWindow& w) {
                         // The card does not know the window, so it gets a callback that asks the
                         // window to show the signals settings. The callback refers to the window
                         // and is valid only as long as that exists.
                         return SignalsSettingsGroup::productAnalytics([&w] { w.setSignalsSettingsVisible(true); });
                     }},
                    {QString::fromLatin1(kMusicAndVoice), [](SettingsWindow& w) {
                         // The last argument lets the card close the settings window without
                         // depending on it directly.
                         return MusicSettingsGroup::musicAndVoice(*w.store(), w.diagnostic(), [&w] { w.done(); });
                     }}});

    window.setRows(QuillmoorSettingsPage::agents,
                   {{QString::fromLatin1(kLocalMcpTools), [](SettingsWindow& w) {
                         return McpSettingsGroup::localMcpTools(*w.store(), w.diagnostic());
                     }}});

    // The screen sharing and local data cards ignore the window, as their content is fixed. The
    // permissions card gets openPrivacy as it is, and an empty one leaves out its button.
    window.setRows(
        QuillmoorSettingsPage::privacy,
        {{QString::fromLatin1(kScreenSharing), [](SettingsWindow&) { return PrivacySettingsGroups::screenSharing(); }},
         {QString::fromLatin1(kCallsAndShares),
          [](SettingsWindow& w) { return CurtainSettingsGroup::callsAndShares(w.store()->curtain()); }},
         {QString::fromLatin1(kDataDestinations),
          [shared](SettingsWindow&) {
              // The host is asked for each time the card is built, not when the rows are
              // installed, so a rebuilt card shows the current one. Without a provider the result
              // is nullopt, and dataDestinations() leaves out its update line.
              return PrivacySettingsGroups::dataDestinations(shared->updateHost ? shared->updateHost()
                                                                                : std::nullopt);
          }},
         {QString::fromLatin1(kOnThisMac), [](SettingsWindow&) { return PrivacySettingsGroups::onThisComputer(); }},
         {QString::fromLatin1(kPermissions),
          [shared](SettingsWindow& w) { return PrivacySettingsGroups::permissions(w.diagnostic(), shared->openPrivacy); }},
         {QString::fromLatin1(kRemoveEverything), [shared](SettingsWindow& w) -> QWidget* {
              RemoveEverythingGroup::Options everything;
              everything.diagnostic = w.diagnostic();
              // Starts from the live set and then assigns the two Mixpanel functions on top.
              // Moving this line below them would overwrite both.
              everything.services = FootprintRemoval::Services::live();
              // The full removal disconnects Mixpanel through the monitor, so its keyring item goes too.
              // A connection counts from its access state, not from a keyring read: that one
              // has not answered yet at first, and a failed one leaves a connection that
              // needs reconnecting.
              SignalsMonitor& signalsMonitor = w.store()->signalsMonitor();
              // The guarded pointer turns null when the monitor is destroyed, so a late call
              // reports no connection instead of reading a deleted object.
              everything.services.mixpanelConnected = [monitor = QPointer(&signalsMonitor)] {
                  return monitor && monitor->accessState().isEnabled();
              };
              everything.services.removeMixpanel = [monitor = QPointer(&signalsMonitor)](
                                                       std::function<void(std::optional<QString>)> done) {
                  // With the monitor gone there is nothing left to disconnect through, and that
                  // counts as no error. done is still called, so the caller gets its answer on
                  // this path too.
                  if (!monitor)
                      return done(std::nullopt);
                  // done is copied into the inner callback, which keeps it usable even if the
                  // answer arrives after this function has returned.
                  monitor->removeMixpanelCredentials([done](std::optional<SignalError> error) {
                      // Turns the monitor's result into the form the removal expects: an error
                      // becomes its description, and no error becomes nullopt, meaning the
                      // credentials were removed.
                      done(error ? std::optional(error->errorDescription()) : std::nullopt);
                  });
              };
              // Passed on as given, with no fallback. Like the other options it has to be set
              // before the group is constructed from them.
              everything.quit = shared->quit;
              return new QuillmoorSettingsGroup(RemoveEverythingGroup::title(), new RemoveEverythingGroup(everything));
          }}});
}

}  // namespace quillmoor::SettingsPages
