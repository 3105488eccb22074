#pragma once

// logind's sleep signal as a test sends it on its own bus: the connection takes logind's
// name, then says the machine goes to sleep (true) or woke (false).

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace quillmoor::testing {

inline bool takeLogindName(QDBusConnection& bus) {
    return bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

inline bool sendPrepareForSleep(QDBusConnection& bus, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return bus.send(signal);
}

}  // namespace quillmoor::testing
