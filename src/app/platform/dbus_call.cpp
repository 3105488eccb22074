/*
 * Passes the message to asyncCall, or returns a call that has already failed when the bus is down,
 * so callers handle both cases alike.
 */
#include "app/platform/dbus_call.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>

namespace quillmoor::DBusCall {

QDBusPendingCall send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    if (!bus.isConnected())
        return QDBusPendingCall::fromError(
            QDBusError(QDBusError::Disconnected, QStringLiteral("The message bus is not connected.")));
    return bus.asyncCall(call, timeoutMs);
}

}  // namespace quillmoor::DBusCall
