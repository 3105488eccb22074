#pragma once

// Keeps the screen awake for a while through the session's screen-saver service
// (org.freedesktop.ScreenSaver Inhibit and UnInhibit). The end of a timed period is a
// boot-clock wait, so an hour that passed while the machine slept is over on waking.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

class QTimeZone;

#include "core/foundation/timer_source.h"
#include "core/palette/keep_awake.h"

namespace quillmoor {

struct ModuleNotice;

class KeepAwakeController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeepAwakeController)

public:
    static constexpr char service[] = "org.freedesktop.ScreenSaver";
    static constexpr char path[] = "/org/freedesktop/ScreenSaver";
    // How long one bus call may keep the main thread.
    static constexpr int callTimeoutMs = 1000;
    // What the screen-saver service is told: who asks, and why.
    static constexpr char applicationName[] = "Quillmoor";
    static constexpr char inhibitReason[] = "Keep this computer awake (Quillmoor)";

    using Clock = std::function<double()>;  // seconds since 1970

    // Without `timers`, each end is a BootTimer.
    explicit KeepAwakeController(QDBusConnection bus = QDBusConnection::sessionBus(), Clock clock = {},
                                 std::shared_ptr<TimerSource> timers = {}, QObject* parent = nullptr);
    ~KeepAwakeController() override;

    // Ends any earlier keep-awake, then inhibits; false (and nothing active) when the
    // service is missing or refuses, with the reason in `failure()`.
    bool start(KeepAwakeDuration duration);
    // Starts as `start` does and tells `say` how it went: the period with its end as a
    // time of day in `zone`, or why it could not start. A bare window manager has nothing
    // to ask, so the user hears that instead of a switch that seems to work.
    void startAndTell(KeepAwakeDuration duration, const QTimeZone& zone,
                      const std::function<void(const ModuleNotice&)>& say);
    // What the crown says when a period ran out.
    static ModuleNotice endedNotice();
    // Why the last start failed, as a sentence for the user; empty after a good start.
    const QString& failure() const { return m_failure; }
    // Stops the end timer and gives the inhibition back.
    void release();

    const std::optional<KeepAwake>& active() const { return m_active; }
    void clearActive() { setActive(std::nullopt); }
    // Tells `activeChanged` only when the period differs.
    void setActive(std::optional<KeepAwake> active);
    bool isTimerRunning() const { return m_endTimer != nullptr; }

    // A keep-awake ran out.
    std::function<void()> onEnd;

Q_SIGNALS:
    void activeChanged();

private:
    void expire();

    QDBusConnection m_bus;
    Clock m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_endTimer;
    std::optional<quint32> m_cookie;
    std::optional<KeepAwake> m_active;
    QString m_failure;
};

}  // namespace quillmoor
