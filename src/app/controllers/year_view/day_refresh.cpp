/*
 * Brings the timer, clock, zone and wake signals together in take(), which reads the time, arms
 * the next wait and reports it; while stopped, the signals are ignored.
 */
#include "app/controllers/year_view/day_refresh.h"

#include <algorithm>

#include "app/platform/system_time_changes.h"
#include "app/platform/system_wake.h"
#include "core/foundation/wall_clock_timer.h"
#include "core/year_view/year_view_snapshot.h"

namespace quillmoor {

YearViewDayRefresh::Sources YearViewDayRefresh::systemSources() {
    // Static, because the returned sources carry only a pointer to it.
    static WallClockTimerSource wallClock;
    return {&WallClockTimer::now, &Calendar::current, &wallClock, &SystemTimeChanges::shared(), &SystemWake::shared()};
}

YearViewDayRefresh::YearViewDayRefresh(Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {
    const auto follow = [this] {
        if (m_running)
            take();
    };
    if (m_sources.time) {
        connect(m_sources.time, &SystemTimeChanges::clockSet, this, follow);
        connect(m_sources.time, &SystemTimeChanges::timeZoneChanged, this, follow);
    }
    if (m_sources.wake)
        connect(m_sources.wake, &SystemWake::woke, this, follow);
}

YearViewDayRefresh::~YearViewDayRefresh() = default;

void YearViewDayRefresh::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    if (running)
        take();
    else
        m_wait.reset();
}

void YearViewDayRefresh::take() {
    const double now = m_sources.now();
    // Armed before the signal goes out, so a listener that stops the refresh in response also
    // cancels the new wait.
    arm(now);
    Q_EMIT nowChanged(now);
}

// One wait to the next start of day, at least a second away.
void YearViewDayRefresh::arm(double now) {
    m_wait.reset();
    if (!m_sources.timers)
        return;
    const YearViewSnapshot snapshot(now, m_sources.calendar());
    // An hour before midnight this waits 3600 seconds; with 0.2 seconds left it waits 1, so the
    // wait is never zero or negative.
    const double seconds = std::max(snapshot.nextDay - now, 1.0);
    m_wait = m_sources.timers->after(seconds, [this] {
        m_wait.reset();
        if (m_running)
            take();
    });
}

}  // namespace quillmoor

#include "moc_day_refresh.cpp"
