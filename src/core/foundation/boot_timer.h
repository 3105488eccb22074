#pragma once

// A one-shot timer on the clock that keeps counting while the machine sleeps
// (CLOCK_BOOTTIME), so a wait of eight seconds is over after a suspend instead of
// starting again where it stopped.

#include <memory>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

class QSocketNotifier;
class QTimer;

namespace quillmoor {

class BootTimer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BootTimer)

public:
    explicit BootTimer(QObject* parent = nullptr);
    ~BootTimer() override;

    // Arms the timer, replacing an earlier arming; a wait of zero or less fires on the
    // next turn of the event loop.
    void start(double seconds);
    // After this, `fired` does not come for the current arming.
    void cancel();
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void fired();

private:
    void expired();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Stands in where the kernel offers no boot-time timer.
    QTimer* m_fallback = nullptr;
    bool m_active = false;
};

// Timers of the running program: each wait is its own BootTimer.
class BootTimerSource final : public TimerSource {
public:
    std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) override;
};

}  // namespace quillmoor
