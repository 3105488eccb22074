#include "app/ui/gated_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QtCore/QDateTime>

#include "app/platform/qt_timer_source.h"

namespace quillmoor {

GatedSchedule::Entries GatedSchedule::entries(double start) const {
    QList<double> pending;
    for (double boundary : boundaries) {
        if (std::isfinite(boundary) && boundary > start)
            pending.append(boundary);
    }
    std::stable_sort(pending.begin(), pending.end());
    std::optional<double> tick;
    if (interval && std::isfinite(*interval) && *interval > 0)
        tick = interval;
    return Entries(tick, std::move(pending), start);
}

std::optional<double> GatedSchedule::Entries::next() {
    if (!m_started) {
        m_started = true;
        return m_cursor;
    }
    const bool hasBoundary = m_front < m_pending.size();
    if (!m_interval) {
        if (!hasBoundary)
            return std::nullopt;
        return m_pending[m_front++];
    }
    const double candidate = m_cursor + *m_interval;
    if (hasBoundary && m_pending[m_front] < candidate)
        return m_pending[m_front++];
    // A tick that no longer moves (the cursor is too large for the interval to show)
    // would repeat for ever; the schedule ends there instead.
    if (!(candidate > m_cursor))
        return std::nullopt;
    m_cursor = candidate;
    return candidate;
}

ScheduleDriver::ScheduleDriver(std::function<double()> now, std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent), m_now(std::move(now)), m_timers(std::move(timers)) {
    if (!m_timers)
        m_timers = std::make_shared<QtTimerSource>(Qt::PreciseTimer);
}

double ScheduleDriver::now() const {
    return m_now ? m_now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void ScheduleDriver::arm(double seconds) {
    m_wait = m_timers->after(seconds, [this] {
        m_wait.reset();
        advance();
    });
}

void ScheduleDriver::run(const GatedSchedule& schedule, double start) {
    ++m_runs;
    m_entries = schedule.entries(start);
    m_armed = m_entries->next();
    m_wait.reset();
    if (!m_armed)
        return;
    // The start is a turn away, not a wait: it ticks whatever the clock does meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, run = m_runs] {
            if (run == m_runs)
                advance();
        },
        Qt::QueuedConnection);
}

void ScheduleDriver::stop() {
    ++m_runs;
    m_wait.reset();
    m_entries.reset();
    m_armed.reset();
}

void ScheduleDriver::advance() {
    // Every entry whose time has come ticks now (a boundary on a tick ticks twice).
    const double at = now();
    const quint64 run = m_runs;
    while (m_armed && *m_armed <= at) {
        const double due = *m_armed;
        m_armed = m_entries ? m_entries->next() : std::nullopt;
        Q_EMIT tick(due);
        if (!m_entries || m_runs != run)
            return;  // stopped, or a new schedule started, from a tick handler
    }
    if (!m_armed)
        return;
    // Whole milliseconds, rounded up, so the wait never ends before its entry.
    const double ms = std::ceil((*m_armed - at) * 1000);
    arm(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())) / 1000.0);
}

}  // namespace quillmoor

#include "moc_gated_schedule.cpp"
