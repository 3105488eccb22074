/*
 * Blocks the calling thread on a single Get of the standard properties interface, for `timeoutMs`
 * at most, and turns a failed call into an empty result.
 */
#include "app/platform/dbus_property.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

namespace quillmoor::DBusProperty {

std::optional<QVariant> read(QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& name, int timeoutMs) {
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    // Otherwise the bus could launch the service just to answer this read.
    get.setAutoStartService(false);
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get returns its value wrapped in a D-Bus variant, which is taken off here.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

}  // namespace quillmoor::DBusProperty
