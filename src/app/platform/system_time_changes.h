#pragma once

// The two ways the meaning of "now" changes under a running program: the wall clock is
// set (by hand or by time synchronisation), and the time zone changes (timedate1's
// "Timezone" property on the system bus). Without a system bus only clock sets are
// reported.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

class QSocketNotifier;

namespace quillmoor {

class SystemTimeChanges : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTimeChanges)

public:
    // Listens for zone changes on `system` (the system bus, or a test's own bus).
    explicit SystemTimeChanges(const QDBusConnection& system, QObject* parent = nullptr);
    ~SystemTimeChanges() override;

    // The app's instance, on the system bus; made on first use.
    static SystemTimeChanges& shared();

    bool watchesTimeZone() const { return m_listening; }

Q_SIGNALS:
    void clockSet();
    void timeZoneChanged();

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void armClockWatch();
    void clockReadable();

    QDBusConnection m_bus;
    bool m_listening = false;
    int m_clockFd = -1;
    QSocketNotifier* m_clockNotifier = nullptr;
};

}  // namespace quillmoor
