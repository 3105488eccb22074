#pragma once

// Keeps the year view pane's date current while the panel is open: it takes the time
// when it starts, at each next start of day (a wall-clock wait, so a sleep across
// midnight still lands), when the clock is set, when the time zone changes and when the
// machine wakes. Between those it does nothing.

#include <functional>
#include <memory>

#include <QtCore/QObject>

#include "core/foundation/calendar.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class SystemTimeChanges;
class SystemWake;

class YearViewDayRefresh : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YearViewDayRefresh)

public:
    struct Sources {
        std::function<double()> now;          // seconds since 1970
        std::function<Calendar()> calendar;   // the user's calendar as it is now
        TimerSource* timers = nullptr;        // wall-clock waits
        SystemTimeChanges* time = nullptr;    // clock sets and zone changes
        SystemWake* wake = nullptr;
    };

    // The app's sources: the wall clock, the user's calendar and the shared signals.
    static Sources systemSources();

    explicit YearViewDayRefresh(Sources sources, QObject* parent = nullptr);
    ~YearViewDayRefresh() override;

    // Running takes the time at once and keeps it current; stopping cancels the wait.
    void setRunning(bool running);
    bool running() const { return m_running; }
    // The wait to the next start of day is armed.
    bool waiting() const { return m_wait != nullptr; }

Q_SIGNALS:
    // The date the pane renders for.
    void nowChanged(double now);

private:
    void take();
    void arm(double now);

    Sources m_sources;
    bool m_running = false;
    std::unique_ptr<TimerSource::Pending> m_wait;
};

}  // namespace quillmoor
