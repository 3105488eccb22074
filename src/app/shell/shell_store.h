#pragma once

// What the app shell (entry, menus, settings window, quit order) asks of the central
// store. The shell talks to the store only through this seam, so menus and the quit order
// can be checked against a small stand-in.

#include <chrono>
#include <functional>
#include <optional>

#include <QtCore/QString>

#include "core/sessions/session_alert_modes.h"
#include "core/shortcuts/shortcut_registry.h"

namespace quillmoor {

class QuillmoorStore;

// The screen-recording states the menu and the quit order distinguish.
enum class ShellRecordingPhase : quint8 { idle, starting, recording, stopping, saved, failed };

struct ShellRecording {
    ShellRecordingPhase phase = ShellRecordingPhase::idle;
    QString actionTitle;           // "Record screen", "Stop recording", ...
    bool hasPartialFile = false;   // a failed recording that left a partial file
    bool operator==(const ShellRecording&) const = default;
};

// The detail pages the status menu opens.
enum class ShellDetail : quint8 { machines, signals, recap, music };

class ShellStore {
public:
    virtual ~ShellStore() = default;

    // Panel and navigation. `module` is a module id ("inbox"), none for the current page.
    virtual void openPanel(const std::optional<QString>& module, bool armsOldestRequest,
                           bool preservingNavigation) = 0;
    virtual void showPalette() = 0;
    virtual void showDetail(ShellDetail detail) = 0;
    virtual void showVoicePrompt() = 0;
    virtual void openDiskCleanup() = 0;
    virtual void collapse() = 0;

    // Settings.
    virtual void requestGeneralSettings() = 0;      // requestSettings(.general)
    // Asks for General unless a page was asked for already (a link's page wins).
    virtual void setSettingsPageRequestGeneral() = 0;
    virtual void setSettingsVisible(bool visible) = 0;
    virtual void setOnSettings(std::function<void()> open) = 0;
    virtual void setOnPanelOpen(std::function<void(bool wasCollapsed)> opened) = 0;
    // A link asked for the Connections page; the settings view clears the flag.
    virtual void setSignalsSettingsRequested(bool requested) = 0;
    // The alert mode of new sessions, changed through the module settings.
    virtual void setNewSessionAlerts(SessionAlertMode mode) = 0;

    // Running.
    virtual bool demoMode() const = 0;
    virtual void setDemoMode(bool on) = 0;
    virtual void leaveDemo() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Writes now what waits in memory for a delayed save; stop() does it too.
    virtual void saveKept() = 0;
    // Waits, at most `bound`, for every disk write queued before the call; false on time-out.
    virtual bool flushPersistence(std::chrono::milliseconds bound) = 0;

    // Screen recording.
    virtual ShellRecording recording() const = 0;
    virtual void toggleScreenRecording() = 0;
    virtual void revealScreenRecording() = 0;
    // Asks the recording to stop without an interruption message; `finished` runs once
    // any stop this started has ended, whatever its outcome (at once when none started).
    virtual void stopScreenRecording(std::function<void()> finished) = 0;

    // Privacy curtain.
    virtual void startCurtain() = 0;
    virtual std::optional<QString> curtainStatusLine() const = 0;
    virtual bool manualHide() const = 0;
    virtual void setHideDetailsNow(bool hide) = 0;
    virtual bool hiddenFromCapture() const = 0;
    // Installs a callback for capture-privacy changes and answers the one it replaced.
    virtual std::function<void()> exchangeCapturePrivacyCallback(std::function<void()> callback) = 0;

    // Shortcuts and approvals.
    virtual ShortcutRegistry shortcutRegistry() const = 0;
    // Grabs the global shortcuts; each press runs `run` with its action.
    virtual void startShortcuts(std::function<void(ShortcutAction)> run) = 0;
    virtual void stopShortcuts() = 0;
    virtual bool approvalsWaiting() const = 0;

    // The central store the notch panel draws, none behind a stand-in.
    virtual QuillmoorStore* centralStore() { return nullptr; }
};

}  // namespace quillmoor
