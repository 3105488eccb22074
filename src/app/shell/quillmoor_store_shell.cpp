/*
 * Adapts a QuillmoorStore to the ShellStore interface, so that callers holding a ShellStore can
 * drive the panel, settings, demo mode, recording, curtain and shortcuts through one object. Most
 * calls pass straight to the store or to one of its controllers; the rest translate between the
 * shell's types and the store's, or choose between store calls. No state is cached here: answers
 * are read from the store at the time of the call, and callbacks are kept in the store, not in the
 * adapter. The class is local to this file, so instances come from the two factories at the end,
 * which differ in who owns the store.
 */
#include "app/shell/quillmoor_store_shell.h"

#include "app/store/approvals/approval_center.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/sessions/ssh_destination.h"

namespace quillmoor {

namespace {

// The curtain's manual hide and revealing a recording are not part of the
// store yet: until they are, those calls change nothing rather than pretend.
class QuillmoorStoreShell final : public ShellStore {
public:
    // `owned` is either the owner of `store` itself or null when the caller keeps the store.
    QuillmoorStoreShell(QuillmoorStore& store, std::unique_ptr<QuillmoorStore> owned)
        : m_owned(std::move(owned)), m_store(store) {}

    // The pointer is borrowed: it must not be deleted, or used after the store is gone.
    QuillmoorStore* centralStore() override { return &m_store; }

    void openPanel(const std::optional<QString>& module, bool armsOldestRequest, bool preservingNavigation) override {
        std::optional<QuillmoorModuleID> id;
        if (module) {
            id = quillmoorModuleIDFromRaw(*module);
            // No name at all still opens the panel, with an empty id; a name that maps to no
            // module returns here and leaves the panel as it was.
            if (!id)
                return;
        }
        m_store.openPanel(id, armsOldestRequest, preservingNavigation);
    }
    void showPalette() override { m_store.showPalette(); }
    void showDetail(ShellDetail detail) override {
        switch (detail) {
        case ShellDetail::machines:
            m_store.showDetail(QuillmoorDetail::machines());
            break;
        case ShellDetail::signals:
            m_store.showDetail(QuillmoorDetail::signals());
            break;
        case ShellDetail::recap:
            m_store.showDetail(QuillmoorDetail::recap());
            break;
        case ShellDetail::music:
            m_store.showDetail(QuillmoorDetail::music());
            break;
        }
    }
    void showVoicePrompt() override { m_store.showVoicePrompt(); }
    void openDiskCleanup() override { m_store.openMacDiskCleanup(); }
    void collapse() override { m_store.collapse(); }

    void requestGeneralSettings() override { m_store.requestSettings(QuillmoorSettingsPage::general); }
    void setSettingsPageRequestGeneral() override {
        // Fills in the general page only when no request is pending, so a page already asked for
        // is kept.
        if (!m_store.settingsPageRequest())
            m_store.setSettingsPageRequest(QuillmoorSettingsPage::general);
    }
    void setSettingsVisible(bool visible) override { m_store.setSettingsVisible(visible); }
    // The store has one slot for this, so a second call replaces the first callback; leaveDemo()
    // calls the same slot.
    void setOnSettings(std::function<void()> open) override { m_store.onSettings = std::move(open); }
    void setOnPanelOpen(std::function<void(bool)> opened) override { m_store.onPanelOpen = std::move(opened); }
    void setSignalsSettingsRequested(bool requested) override {
        m_store.setSignalsSettingsRequested(requested);
    }
    void setNewSessionAlerts(SessionAlertMode mode) override {
        // Works on a copy and hands the whole set back, so the other module settings keep their
        // values and the change goes through setSettings().
        QuillmoorModuleSettings settings = m_store.modules().settings();
        settings.setNewSessionAlerts(mode);
        m_store.modules().setSettings(std::move(settings));
    }

    bool demoMode() const override { return m_store.demoMode(); }
    void setDemoMode(bool on) override { m_store.setDemoMode(on); }
    void leaveDemo() override {
        // Demo mode goes off first, so the start or the settings callback below already runs
        // outside it. With neither a valid destination nor thisMac(), nothing is started: settings
        // open instead, if a callback is set.
        m_store.setDemoMode(false);
        if (SSHDestination::validate(m_store.destination()) || m_store.live().thisMac())
            m_store.start();
        else if (m_store.onSettings)
            m_store.onSettings();
    }
    void start() override { m_store.start(); }
    void stop() override { m_store.stop(); }
    void saveKept() override { m_store.saveKept(); }
    bool flushPersistence(std::chrono::milliseconds bound) override { return m_store.waitForPersistence(bound); }

    ShellRecording recording() const override {
        using S = ScreenRecordingState;
        const S& state = m_store.screenRecording().state();
        // Idle is the starting value and stays for a state not tested below; the title is the
        // controller's own in each phase.
        ShellRecording shown{ShellRecordingPhase::idle, m_store.screenRecording().actionTitle(), false};
        if (state.is<S::Starting>())
            shown.phase = ShellRecordingPhase::starting;
        else if (state.is<S::Recording>())
            shown.phase = ShellRecordingPhase::recording;
        else if (state.is<S::Stopping>())
            shown.phase = ShellRecordingPhase::stopping;
        else if (state.is<S::Saved>())
            shown.phase = ShellRecordingPhase::saved;
        else if (const auto* failed = state.as<S::Failed>()) {
            shown.phase = ShellRecordingPhase::failed;
            // Only a failure can report a partial file: failed with a recoveryURL gives true,
            // failed without one gives false.
            shown.hasPartialFile = failed->recoveryURL.has_value();
        }
        return shown;
    }
    void toggleScreenRecording() override { m_store.toggleScreenRecording(); }
    void revealScreenRecording() override { m_store.screenRecording().revealOutput(); }
    // The quit waits for the movie to be saved, or a timelapse compiled.
    void stopScreenRecording(std::function<void()> finished) override {
        m_store.screenRecording().stopAndWait(std::move(finished));
    }

    void startCurtain() override { m_store.curtain().start(); }
    std::optional<QString> curtainStatusLine() const override { return m_store.curtain().state().statusLine(); }
    bool manualHide() const override { return m_store.curtain().hideDetailsNow(); }
    void setHideDetailsNow(bool on) override { m_store.curtain().setHideDetailsNow(on); }
    bool hiddenFromCapture() const override { return m_store.modules().hiddenFromCapture(); }
    std::function<void()> exchangeCapturePrivacyCallback(std::function<void()> callback) override {
        // Returns the callback that was installed before, which may be empty, so the caller can
        // call it or put it back later.
        return std::exchange(m_store.modules().onCapturePrivacyChange, std::move(callback));
    }

    ShortcutRegistry shortcutRegistry() const override { return m_store.modules().shortcuts().registry(); }
    void startShortcuts(std::function<void(ShortcutAction)> run) override {
        m_store.modules().shortcuts().start(std::move(run));
    }
    void stopShortcuts() override { m_store.modules().shortcuts().stop(); }
    // The update hold asks this: anything in the approval center's waiting list.
    bool approvalsWaiting() const override {
        // Computed afresh on each call, against the store environment's clock.
        return !ApprovalCenter::shared().waiting(m_store, m_store.environment().now()).isEmpty();
    }

private:
    // Null when the store is borrowed, so calls go through m_store, which is valid in both cases.
    std::unique_ptr<QuillmoorStore> m_owned;
    QuillmoorStore& m_store;
};

}  // namespace

std::unique_ptr<ShellStore> makeQuillmoorStoreShell() {
    auto store = std::make_unique<QuillmoorStore>(false);
    // Moving the unique_ptr transfers ownership but leaves the store at its address, so this
    // reference stays good inside the adapter.
    QuillmoorStore& ref = *store;
    return std::make_unique<QuillmoorStoreShell>(ref, std::move(store));
}

// Nothing is owned here: `store` must outlive the returned shell.
std::unique_ptr<ShellStore> makeQuillmoorStoreShell(QuillmoorStore& store) {
    return std::make_unique<QuillmoorStoreShell>(store, nullptr);
}

}  // namespace quillmoor
