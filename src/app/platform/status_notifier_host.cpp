#include "app/platform/status_notifier_host.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

#include "app/platform/dbus_call.h"

namespace quillmoor {

namespace {
const QString kWatcherInterface = QString::fromLatin1(StatusNotifierHost::kWatcherService);
}

StatusNotifierHost::StatusNotifierHost(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_watching(bus.isConnected()) {
    if (!m_watching)
        return;
    const QString service = QString::fromLatin1(kWatcherService);
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHost::check);
    // A panel that comes up after the watcher registers its host then.
    m_bus.connect(QString(), QString::fromLatin1(kWatcherPath), kWatcherInterface,
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    check();
}

void StatusNotifierHost::check() {
    if (m_present)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
                                                      QString::fromLatin1(kWatcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    // Asked without waiting: the answer comes back through the event loop.
    auto* pending = new QDBusPendingCallWatcher(DBusCall::send(m_bus, get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (m_present || reply.isError() || !reply.value().variant().toBool())
            return;
        m_present = true;
        Q_EMIT appeared();
    });
}

}  // namespace quillmoor

#include "moc_status_notifier_host.cpp"
