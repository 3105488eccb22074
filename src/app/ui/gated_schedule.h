#pragma once

// When a time-dependent view redraws: an optional regular tick merged with exact
// boundary times, so a view with no clock on screen wakes only when something it shows
// changes. Times are seconds since 1970.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

namespace quillmoor {

struct GatedSchedule {
    // The tick's period; none means no regular tick. An interval that is not a positive
    // finite number counts as none (zero would never move on).
    std::optional<double> interval;
    // Moments to redraw at, in any order, duplicates allowed; ones that are not finite
    // are ignored.
    QList<double> boundaries;

    // The entries from `start` on, produced one at a time.
    class Entries {
    public:
        // The next redraw time; none once the schedule has nothing more.
        std::optional<double> next();

    private:
        friend struct GatedSchedule;
        Entries(std::optional<double> interval, QList<double> pending, double start)
            : m_interval(interval), m_pending(std::move(pending)), m_cursor(start) {}

        std::optional<double> m_interval;
        QList<double> m_pending;  // ascending; the front is the next boundary
        qsizetype m_front = 0;
        double m_cursor;
        bool m_started = false;
    };

    // The first entry is `start` itself; then boundaries strictly after it, in order,
    // between the ticks that keep their rhythm from `start`.
    Entries entries(double start) const;

    bool operator==(const GatedSchedule&) const = default;
};

// Wakes a view at each entry of a schedule: one wait armed to the next entry, emitting
// tick(at) for every entry whose time has come.
class ScheduleDriver : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleDriver)

public:
    // `now` gives seconds since 1970; the wall clock when empty. The waits come from
    // `timers`, precise Qt timers when empty; a test hands a fake clock that `now` follows.
    explicit ScheduleDriver(std::function<double()> now = {}, std::shared_ptr<TimerSource> timers = {},
                            QObject* parent = nullptr);

    // Replaces the running schedule; its first entry (`start`) ticks on the next turn.
    void run(const GatedSchedule& schedule, double start);
    void stop();
    // The next entry the driver waits for, if any; also while a tick is being handled.
    std::optional<double> armedFor() const { return m_entries ? m_armed : std::nullopt; }

Q_SIGNALS:
    void tick(double at);

private:
    void advance();
    void arm(double seconds);
    double now() const;

    std::function<double()> m_now;
    std::shared_ptr<TimerSource> m_timers;
    std::optional<GatedSchedule::Entries> m_entries;
    std::optional<double> m_armed;
    // Counts run() calls, so a tick handler that starts a new schedule ends the old one.
    quint64 m_runs = 0;
    std::unique_ptr<TimerSource::Pending> m_wait;
};

}  // namespace quillmoor
