/*
 * Turns signs of the user's return into onActivity calls while the monitor runs. Wake and presence
 * events go straight to signal(), while idle polling reaches it through pointerActivity(), which
 * limits the rate. After each signal, rearm() asks the pending and nextCheck hooks again and sets
 * the poll and the wall-clock timer to match. The timer's end only rearms and does not call
 * onActivity itself. The timer callbacks hold a QPointer, so one that outlives the monitor does
 * nothing.
 */
#include "app/controllers/today/morning_plan_monitor.h"

#include <limits>

#include <QtCore/QPointer>
#include <xcb/screensaver.h>

#include "app/platform/session_presence.h"
#include "app/platform/system_wake.h"
#include "app/platform/x11_connection.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/wall_clock_timer.h"

namespace quillmoor {

MorningPlanMonitor::MorningPlanMonitor(std::function<double()> now, std::shared_ptr<TimerSource> wallTimers,
                                       std::shared_ptr<TimerSource> pollTimers, IdleReader idle, QObject* parent)
    : QObject(parent),
      m_now(std::move(now)),
      m_wallTimers(wallTimers ? std::move(wallTimers) : std::make_shared<WallClockTimerSource>()),
      m_pollTimers(pollTimers ? std::move(pollTimers) : std::make_shared<BootTimerSource>()),
      m_idle(idle ? std::move(idle) : IdleReader(&MorningPlanMonitor::x11IdleMilliseconds)) {}

MorningPlanMonitor::~MorningPlanMonitor() = default;

void MorningPlanMonitor::watchWake(SystemWake& wake) {
    connect(&wake, &SystemWake::woke, this, &MorningPlanMonitor::signal);
}

void MorningPlanMonitor::watchPresence(SessionPresence& presence) {
    connect(&presence, &SessionPresence::awayChanged, this, [this](bool away) {
        if (!away)
            signal();
    });
}

void MorningPlanMonitor::start() {
    // A second start() changes nothing, so a poll or check already under way keeps its timing.
    if (m_running)
        return;
    m_running = true;
    rearm();
}

void MorningPlanMonitor::stop() {
    m_running = false;
    disarmPointer();
    m_nextCheck.reset();
}

void MorningPlanMonitor::rearm() {
    if (pending && pending())
        armPointer();
    else
        disarmPointer();
    // Done whether or not the pointer is armed, since the next due moment may have moved either
    // way. Without a pending hook the pointer stays disarmed.
    scheduleNextCheck();
}

void MorningPlanMonitor::signal() {
    if (!m_running)
        return;
    if (onActivity)
        onActivity();
    // The invitation test may have stopped the monitor.
    if (!m_running)
        return;
    // onActivity may have changed what the hooks answer, so both timers are set from fresh
    // answers.
    rearm();
}

void MorningPlanMonitor::armPointer() {
    if (m_armed)
        return;
    m_armed = true;
    // The first reading is only a baseline; activity can be seen from the first poll on.
    m_lastIdle = m_idle();
    QPointer<MorningPlanMonitor> self(this);
    m_poll = m_pollTimers->after(pollInterval, [self] {
        if (self)
            self->poll();
    });
}

void MorningPlanMonitor::disarmPointer() {
    m_armed = false;
    m_poll.reset();
    m_lastIdle.reset();
}

void MorningPlanMonitor::poll() {
    m_poll.reset();
    if (!m_armed)
        return;
    const std::optional<quint32> idle = m_idle();
    // Untouched, the counter climbs, say from 5000 to 7000 between polls; a reading of 800 means
    // input came in between. An unknown reading on either side counts as no activity.
    const bool active = idle && m_lastIdle && *idle < *m_lastIdle;
    m_lastIdle = idle;
    QPointer<MorningPlanMonitor> self(this);
    // Booked before pointerActivity(), because that can stop or disarm the monitor, and disarming
    // must drop this poll too. Booked afterwards, it would leave a poll waiting on a disarmed
    // monitor.
    m_poll = m_pollTimers->after(pollInterval, [self] {
        if (self)
            self->poll();
    });
    if (active)
        pointerActivity();
}

void MorningPlanMonitor::pointerActivity() {
    const double at = m_now();
    // After a check at 100 s, activity at 110 s is ignored and activity at 116 s passes.
    if (at - m_lastPointerCheck <= pointerQuiet)
        return;
    m_lastPointerCheck = at;
    signal();
}

void MorningPlanMonitor::scheduleNextCheck() {
    m_nextCheck.reset();
    const std::optional<double> next = nextCheck ? nextCheck() : std::nullopt;
    if (!next)
        return;
    QPointer<MorningPlanMonitor> self(this);
    // One second is added so the check lands just past the due moment: due at 1000 with the clock
    // at 940 waits 61 seconds. A moment already past waits zero.
    m_nextCheck = m_wallTimers->after(std::max(0.0, *next + 1 - m_now()), [self] {
        if (self)
            self->nextCheckFired();
    });
}

// Reaching the window or a remind time only arms the pointer watch: the invitation
// opens at the user's next activity.
void MorningPlanMonitor::nextCheckFired() {
    m_nextCheck.reset();
    // Forgets the last pointer check, so the quiet period cannot swallow the first activity after
    // the due moment.
    m_lastPointerCheck = -std::numeric_limits<double>::max();
    if (m_running)
        rearm();
}

std::optional<quint32> MorningPlanMonitor::x11IdleMilliseconds() {
    xcb_connection_t* connection = X11Connection::get();
    const xcb_window_t root = X11Connection::root();
    if (!connection || !root)
        return std::nullopt;
    // This reply is cached by the connection and belongs to it, so it is not freed, unlike the
    // query reply below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // Waits for the server's answer. With no place given for an error, a failed query shows only
    // as a null reply.
    xcb_screensaver_query_info_reply_t* reply =
        xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, root), nullptr);
    if (!reply)
        return std::nullopt;
    const quint32 idle = reply->ms_since_user_input;
    free(reply);
    return idle;
}

}  // namespace quillmoor

#include "moc_morning_plan_monitor.cpp"
