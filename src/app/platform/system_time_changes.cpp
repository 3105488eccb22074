#include "app/platform/system_time_changes.h"

#include <cerrno>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSocketNotifier>

namespace quillmoor {
namespace {

Q_LOGGING_CATEGORY(lcSystemTime, "app.quillmoor.SystemTime")

const QString kTimedateService = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString kTimedateProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kTimedatePropertiesChanged = QStringLiteral("PropertiesChanged");
const QString kTimedateInterface = QStringLiteral("org.freedesktop.timedate1");

}  // namespace

SystemTimeChanges::SystemTimeChanges(const QDBusConnection& system, QObject* parent)
    : QObject(parent), m_bus(system) {
    // Only timedate1's own signal counts: the match names its well-known name.
    if (m_bus.isConnected())
        m_listening = m_bus.connect(kTimedateService, kTimedatePath, kTimedateProperties, kTimedatePropertiesChanged,
                                    this, SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
    if (!m_listening)
        qCDebug(lcSystemTime) << "Not listening for time zone changes: no system bus";
    armClockWatch();
}

SystemTimeChanges::~SystemTimeChanges() {
    if (m_listening)
        m_bus.disconnect(kTimedateService, kTimedatePath, kTimedateProperties, kTimedatePropertiesChanged, this,
                         SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

SystemTimeChanges& SystemTimeChanges::shared() {
    // Parented to the application, so it goes before the bus connections are torn down.
    static SystemTimeChanges* instance =
        new SystemTimeChanges(QDBusConnection::systemBus(), QCoreApplication::instance());
    return *instance;
}

void SystemTimeChanges::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                          const QStringList& invalidated) {
    const QString zone = QStringLiteral("Timezone");
    if (interface == kTimedateInterface && (changed.contains(zone) || invalidated.contains(zone)))
        Q_EMIT timeZoneChanged();
}

// A realtime timer far in the future that the kernel cancels whenever the clock is set;
// it never fires on its own.
void SystemTimeChanges::armClockWatch() {
    if (m_clockFd < 0) {
        m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_clockFd < 0) {
            qCDebug(lcSystemTime) << "Not watching clock sets: no timerfd";
            return;
        }
        m_clockNotifier = new QSocketNotifier(m_clockFd, QSocketNotifier::Read, this);
        connect(m_clockNotifier, &QSocketNotifier::activated, this, &SystemTimeChanges::clockReadable);
    }
    itimerspec arming{};
    arming.it_value.tv_sec = std::time_t(1) << 40;
    ::timerfd_settime(m_clockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arming, nullptr);
}

void SystemTimeChanges::clockReadable() {
    quint64 expirations = 0;
    const ssize_t got = ::read(m_clockFd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    armClockWatch();
    if (got < 0 && errno == ECANCELED)
        Q_EMIT clockSet();
}

}  // namespace quillmoor

#include "moc_system_time_changes.cpp"
