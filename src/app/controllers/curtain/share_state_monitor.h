#pragma once

// Watches what could expose the screen to others (another app's microphone or a camera,
// a mirrored display, a screen recording, a teleprompter take) and keeps the privacy
// curtain's share state: up while any trigger is active and for 3 s after the last one
// ended. Also keeps the user's curtain setting and the manual "hide details now" switch.
// Main thread.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QSet>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/curtain/call_signal.h"
#include "core/curtain/share_state.h"

namespace quillmoor {

class ModuleCenter;
class ScreenRecordingController;

class ShareStateMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareStateMonitor)

public:
    // What the triggers are read from.
    struct Inputs {
        std::function<std::optional<CallState>()> call;
        std::function<bool()> recording;
        std::function<bool()> prompterTake;
        std::function<bool()> mirroring;
        TimerSource* timers = nullptr;
        // Seconds on a monotonic clock.
        std::function<double()> now;
    };

    // The app's call monitor, recording, teleprompter and displays.
    ShareStateMonitor(Preferences& defaults, ScreenRecordingController& screenRecording, ModuleCenter& modules,
                      QObject* parent = nullptr);
    // Given inputs (tests); call triggersChanged() and displaysChanged() when they change.
    ShareStateMonitor(Preferences& defaults, Inputs inputs, QObject* parent = nullptr);
    ~ShareStateMonitor() override;

    const ShareState& state() const { return m_state; }
    // Whether a curtain trigger holds now.
    bool hasTrigger() const { return m_state.held().has_value(); }

    // Reads the displays and the triggers once and follows them from then on; once.
    void start();
    bool running() const { return m_running; }

    CurtainSetting setting() const { return m_state.setting(); }
    // Stores the choice; the triggers are not read again.
    void setSetting(CurtainSetting setting);
    bool hideDetailsNow() const { return m_state.manual(); }
    void setHideDetailsNow(bool on);

    // Feeds the triggers that are active now (self-checks feed their own).
    void update(const QSet<ShareTrigger>& active, double now);
    // Shows `pane` for the rest of the current episode, where the share state allows it.
    void reveal(CurtainPane pane);

    // A trigger's source changed: read them all again and apply.
    void triggersChanged();
    // The display layout changed: check mirroring again.
    void displaysChanged();

Q_SIGNALS:
    void changed();

private:
    QSet<ShareTrigger> readTriggers() const;
    void apply(const QSet<ShareTrigger>& active);
    void assign(ShareState state);
    void schedule();

    Preferences& m_defaults;
    Inputs m_inputs;
    std::unique_ptr<TimerSource> m_ownTimers;
    ShareState m_state;
    bool m_running = false;
    bool m_mirroring = false;
    std::unique_ptr<TimerSource::Pending> m_release;
    std::function<void()> m_connect;
};

}  // namespace quillmoor
