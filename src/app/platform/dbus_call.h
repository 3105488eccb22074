#pragma once

// Sends a D-Bus call whose answer always comes. Qt's own asynchronous call on a bus that
// is not connected (no system bus, a session bus that went away) hands back a call whose
// watcher never reports, which leaves whoever waits for it busy for ever; here such a
// call has already failed with org.freedesktop.DBus.Error.Disconnected, so a
// QDBusPendingCallWatcher on it reports on the next turn of the event loop.

#include <QtDBus/QDBusPendingCall>

class QDBusConnection;
class QDBusMessage;

namespace quillmoor::DBusCall {

// `timeoutMs` -1 is D-Bus's own default.
QDBusPendingCall send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs = -1);

}  // namespace quillmoor::DBusCall
