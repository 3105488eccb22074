#pragma once

// Tells the day-plan controller when to look at the morning invitation again: when the
// machine wakes, the user comes back to an unlocked session, or, while the invitation is
// due, the user touches the mouse or keyboard. It also keeps one timer for the next
// moment the invitation could become due. It decides nothing itself: three hooks do.
//
// There is no global input hook on X11 without grabbing other programs' input, so
// activity is read from the X server's idle counter (MIT-SCREEN-SAVER) every two
// seconds while the invitation is due; the counter dropping is the user's return.
// Without the extension (no X11, Wayland) the pointer says nothing. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

namespace quillmoor {

class SessionPresence;
class SystemWake;

class MorningPlanMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MorningPlanMonitor)

public:
    // Milliseconds since the user last touched mouse or keyboard; none when unknown.
    using IdleReader = std::function<std::optional<quint32>()>;

    // How often the idle counter is read while armed, and how far apart two pointer
    // signals are at least, in seconds.
    static constexpr double pollInterval = 2;
    static constexpr double pointerQuiet = 15;

    // `now`: seconds since 1970. `wallTimers` wait for the next check on the wall clock
    // (across sleep), `pollTimers` pace the idle reads; none: the real ones. `idle`:
    // none reads the X server Qt is connected to.
    MorningPlanMonitor(std::function<double()> now, std::shared_ptr<TimerSource> wallTimers,
                       std::shared_ptr<TimerSource> pollTimers, IdleReader idle = {}, QObject* parent = nullptr);
    ~MorningPlanMonitor() override;

    std::function<void()> onActivity;
    std::function<std::optional<double>()> nextCheck;
    std::function<bool()> pending;

    // Signals of the user's return; each counts only while running.
    void watchWake(SystemWake& wake);
    void watchPresence(SessionPresence& presence);

    void start();
    void stop();
    void rearm();
    // A sign of the user's return: the machine woke, the session became active, the
    // screen was unlocked.
    void signal();

    bool running() const { return m_running; }
    bool pointerArmed() const { return m_armed; }
    bool hasNextCheck() const { return bool(m_nextCheck); }

    // The idle time of the X server Qt is connected to, through MIT-SCREEN-SAVER.
    static std::optional<quint32> x11IdleMilliseconds();

private:
    void armPointer();
    void disarmPointer();
    void poll();
    void pointerActivity();
    void scheduleNextCheck();
    void nextCheckFired();

    std::function<double()> m_now;
    std::shared_ptr<TimerSource> m_wallTimers;
    std::shared_ptr<TimerSource> m_pollTimers;
    IdleReader m_idle;
    std::unique_ptr<TimerSource::Pending> m_nextCheck;
    std::unique_ptr<TimerSource::Pending> m_poll;
    std::optional<quint32> m_lastIdle;
    double m_lastPointerCheck = -1e300;
    bool m_armed = false;
    bool m_running = false;
};

}  // namespace quillmoor
