#pragma once

// Keeps the screen awake for a while through the session's screen-saver service
// (org.freedesktop.ScreenSaver Inhibit and UnInhibit).

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>

#include "core/presentation/keep_awake.h"

namespace quillmoor {

class KeepAwakeController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeepAwakeController)

public:
    static constexpr char service[] = "org.freedesktop.ScreenSaver";
    static constexpr char path[] = "/org/freedesktop/ScreenSaver";
    // How long one bus call may keep the main thread.
    static constexpr int callTimeoutMs = 1000;

    using Clock = std::function<double()>;  // seconds since 1970

    explicit KeepAwakeController(QDBusConnection bus = QDBusConnection::sessionBus(), Clock clock = {},
                                 QObject* parent = nullptr);
    ~KeepAwakeController() override;

    // Ends any earlier keep-awake, then inhibits; false (and nothing active) when the
    // service is missing or refuses.
    bool start(KeepAwakeDuration duration);
    // Stops the end timer and gives the inhibition back.
    void release();

    const std::optional<KeepAwake>& active() const { return m_active; }
    void clearActive() { m_active.reset(); }
    void setActive(std::optional<KeepAwake> active) { m_active = std::move(active); }

    // A keep-awake ran out.
    std::function<void()> onEnd;

private:
    void expire();

    QDBusConnection m_bus;
    Clock m_clock;
    QTimer m_endTimer;
    std::optional<quint32> m_cookie;
    std::optional<KeepAwake> m_active;
};

}  // namespace quillmoor
