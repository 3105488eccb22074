#include "app/palette/air_drop_sender.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>

namespace quillmoor {

AirDropSender::AirDropSender(QObject* parent) : QObject(parent) {}

AirDropSender::~AirDropSender() = default;

void AirDropSender::send(const QVariantList& items) {
    ++m_sends;
    if (onResult)
        onResult(false, int(items.size()), std::nullopt);
}

void AirDropSender::send(const QList<QUrl>& items) {
    QVariantList values;
    for (const QUrl& url : items)
        values.append(url);
    send(values);
}

void AirDropSender::watch(const QDBusConnection& bus) {
    m_bus = bus;
    delete m_watcher;
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(daemonService), bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { refreshAvailability(); });
    refreshAvailability();
}

void AirDropSender::refreshAvailability() {
    if (!m_bus || !m_bus->isConnected()) {
        setAvailable(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(daemonService), QString::fromLatin1(daemonPath),
                                                       QString::fromLatin1(daemonInterface), QStringLiteral("devices"));
    // Reachable and paired devices only.
    call << true << true;
    const quint64 question = ++m_question;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, daemonTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // Only the newest question counts.
        if (question != m_question)
            return;
        const QDBusPendingReply<QStringList> reply = *done;
        setAvailable(!reply.isError() && !reply.value().isEmpty());
    });
}

void AirDropSender::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    Q_EMIT availabilityChanged();
}

}  // namespace quillmoor
