#pragma once

// The one app-wide signal that the machine woke from sleep: logind's PrepareForSleep
// with false on the system bus. Timers that must catch up after a suspend (deadlines on
// the wall clock, morning invitations) listen here. Without a system bus nothing is
// ever reported.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

namespace quillmoor {

class SystemWake : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemWake)

public:
    // Listens on `system` (a connection to the system bus, or a test's own bus).
    explicit SystemWake(const QDBusConnection& system, QObject* parent = nullptr);
    ~SystemWake() override;

    // The app's instance, on the system bus; made on first use.
    static SystemWake& shared();

    // Whether the listener is in place.
    bool listening() const { return m_listening; }

Q_SIGNALS:
    // The machine is awake again after a sleep.
    void woke();
    // The machine is about to sleep (PrepareForSleep with true).
    void goingToSleep();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};

}  // namespace quillmoor
