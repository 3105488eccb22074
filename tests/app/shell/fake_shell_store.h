/*
 * Turns the shell's commands into lines of text in one ordered list, so a test can compare both
 * what was asked and in what order. Answers go the other way: a test sets the public fields, and
 * the getters hand them back. Callbacks the shell passes in are stored and not run, which lets the
 * test fire them at the moment it picks.
 */
#pragma once

// A stand-in for the central store that records what the shell asks of it.

#include <QtCore/QStringList>

#include "app/shell/shell_store.h"

namespace quillmoor::testing {

// Commands don't act on the readable state, with one exception, setDemoMode. After
// toggleScreenRecording, for example, recording() still returns what the test last put in
// recordingState.
class FakeShellStore : public ShellStore {
public:
    QStringList calls;
    bool demo = false;
    ShellRecording recordingState{ShellRecordingPhase::idle, QStringLiteral("Record screen"), false};
    std::optional<QString> curtainLine;
    bool manual = false;
    bool hidden = false;
    ShortcutRegistry registry;
    std::function<void()> onSettings;
    std::function<void(bool)> onPanelOpen;
    std::function<void()> capturePrivacy;
    std::function<void()> pendingStop;  // set while a recording stop is under way
    // Replace it to return false and play a failed or timed-out save. It must hold a callable,
    // since calling an empty std::function throws.
    std::function<bool(std::chrono::milliseconds)> flush = [](std::chrono::milliseconds) { return true; };

    // Flags print as 1 or 0 and a missing module as "-": no module, true, false gives
    // "openPanel(-,1,0)".
    void openPanel(const std::optional<QString>& module, bool arms, bool preserving) override {
        calls << QStringLiteral("openPanel(%1,%2,%3)")
                     .arg(module.value_or(QStringLiteral("-")))
                     .arg(arms)
                     .arg(preserving);
    }
    void showPalette() override { calls << QStringLiteral("showPalette"); }
    // Logged by number, so reordering the enumerators changes the text that tests expect.
    void showDetail(ShellDetail detail) override { calls << QStringLiteral("showDetail(%1)").arg(int(detail)); }
    void showVoicePrompt() override { calls << QStringLiteral("showVoicePrompt"); }
    void openDiskCleanup() override { calls << QStringLiteral("openDiskCleanup"); }
    void collapse() override { calls << QStringLiteral("collapse"); }
    void requestGeneralSettings() override { calls << QStringLiteral("requestGeneralSettings"); }
    void setSettingsPageRequestGeneral() override { calls << QStringLiteral("settingsPageRequest(general)"); }
    void setSettingsVisible(bool visible) override { calls << QStringLiteral("settingsVisible(%1)").arg(visible); }
    // Leaves no entry in calls; a later callback replaces the earlier one.
    void setOnSettings(std::function<void()> open) override { onSettings = std::move(open); }
    void setOnPanelOpen(std::function<void(bool)> opened) override { onPanelOpen = std::move(opened); }
    void setSignalsSettingsRequested(bool requested) override {
        calls << QStringLiteral("integrationSettingsRequested(%1)").arg(requested);
    }
    void setNewSessionAlerts(SessionAlertMode mode) override {
        calls << QStringLiteral("newSessionAlerts(%1)").arg(toRaw(mode));
    }
    bool demoMode() const override { return demo; }
    // Kept as well as logged, so demoMode() agrees straight afterwards. leaveDemo only logs and
    // leaves demo as it was.
    void setDemoMode(bool on) override {
        demo = on;
        calls << QStringLiteral("setDemoMode(%1)").arg(on);
    }
    void leaveDemo() override { calls << QStringLiteral("leaveDemo"); }
    void start() override { calls << QStringLiteral("start"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void saveKept() override { calls << QStringLiteral("saveKept"); }
    bool flushPersistence(std::chrono::milliseconds bound) override {
        // Logged before flush runs, so entries added by a test's own flush come after it. The
        // bound is passed on but not logged.
        calls << QStringLiteral("flush");
        return flush(bound);
    }
    ShellRecording recording() const override { return recordingState; }
    void toggleScreenRecording() override { calls << QStringLiteral("toggleScreenRecording"); }
    void revealScreenRecording() override { calls << QStringLiteral("revealScreenRecording"); }
    void stopScreenRecording(std::function<void()> finished) override {
        calls << QStringLiteral("stopScreenRecording");
        // The stop stays unfinished until the test calls pendingStop; a second stop before that
        // overwrites the first callback.
        pendingStop = std::move(finished);
    }
    void startCurtain() override { calls << QStringLiteral("startCurtain"); }
    std::optional<QString> curtainStatusLine() const override { return curtainLine; }
    bool manualHide() const override { return manual; }
    void setHideDetailsNow(bool hide) override { calls << QStringLiteral("hideDetailsNow(%1)").arg(hide); }
    bool hiddenFromCapture() const override { return hidden; }
    std::function<void()> exchangeCapturePrivacyCallback(std::function<void()> callback) override {
        // Hands back the previous callback, empty the first time, so the caller can put it back
        // later.
        return std::exchange(capturePrivacy, std::move(callback));
    }
    ShortcutRegistry shortcutRegistry() const override { return registry; }
    void startShortcuts(std::function<void(ShortcutAction)> run) override {
        calls << QStringLiteral("startShortcuts");
        // stopShortcuts doesn't clear this, so a test can still fire an action after the stop.
        shortcutRun = std::move(run);
    }
    void stopShortcuts() override { calls << QStringLiteral("stopShortcuts"); }
    std::function<void(ShortcutAction)> shortcutRun;
    bool approvalsWaiting() const override { return false; }
};

}  // namespace quillmoor::testing
