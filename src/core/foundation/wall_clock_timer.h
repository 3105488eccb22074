#pragma once

// A one-shot timer for a moment of the wall clock (CLOCK_REALTIME, seconds since 1970),
// such as a focus deadline. Qt's timers count monotonic time, which stops while the
// machine sleeps; this one fires as soon as the machine wakes past its moment. When the
// clock is set (by hand or by time synchronisation) it is armed again for the same
// moment, so a deadline that the new time has passed fires at once.

#include <memory>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

class QSocketNotifier;
class QTimer;

namespace quillmoor {

class WallClockTimer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WallClockTimer)

public:
    explicit WallClockTimer(QObject* parent = nullptr);
    ~WallClockTimer() override;

    // Arms the timer for `at` (seconds since 1970), replacing an earlier arming; a moment
    // already past fires on the next turn of the event loop.
    void startAt(double at);
    // After this, `fired` does not come for the current arming.
    void cancel();
    bool isActive() const { return m_active; }
    // The moment armed for, while active.
    double armedFor() const { return m_at; }

    // The wall clock now, in seconds since 1970.
    static double now();

Q_SIGNALS:
    void fired();

private:
    void arm();
    void readable();
    void expired();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Stands in where the kernel offers no such timer.
    QTimer* m_fallback = nullptr;
    double m_at = 0;
    bool m_active = false;
};

// Waits of the running program measured on the wall clock: a wait of n seconds ends at
// the wall-clock moment n seconds from now, also across a sleep.
class WallClockTimerSource final : public TimerSource {
public:
    std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) override;
};

}  // namespace quillmoor
