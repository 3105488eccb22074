#include "app/platform/system_wake.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

namespace quillmoor {
namespace {

Q_LOGGING_CATEGORY(lcWake, "app.quillmoor.Wake")

const QString kWakeLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kWakeLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");

}  // namespace

SystemWake::SystemWake(const QDBusConnection& system, QObject* parent) : QObject(parent), m_bus(system) {
    // The match names logind's well-known name, so only logind's own signal counts.
    if (m_bus.isConnected())
        m_listening = m_bus.connect(kWakeLogin, kLoginPath, kWakeLoginManager, kPrepareForSleep, this,
                                    SLOT(prepareForSleep(bool)));
    if (!m_listening)
        qCDebug(lcWake) << "Not listening for wake-ups: no system bus";
}

SystemWake::~SystemWake() {
    if (m_listening)
        m_bus.disconnect(kWakeLogin, kLoginPath, kWakeLoginManager, kPrepareForSleep, this, SLOT(prepareForSleep(bool)));
}

SystemWake& SystemWake::shared() {
    // Parented to the application, so it goes before the bus connections are torn down.
    static SystemWake* instance = new SystemWake(QDBusConnection::systemBus(), QCoreApplication::instance());
    return *instance;
}

void SystemWake::prepareForSleep(bool sleeping) {
    if (!sleeping)
        Q_EMIT woke();
    else
        Q_EMIT goingToSleep();
}

}  // namespace quillmoor

#include "moc_system_wake.cpp"
