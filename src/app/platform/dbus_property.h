#pragma once

// Reads one D-Bus property without starting the service that owns it.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QVariant>

class QDBusConnection;

namespace quillmoor::DBusProperty {

// None when the bus is down, the service is not running, the call fails or takes
// longer than `timeoutMs`.
std::optional<QVariant> read(QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& name, int timeoutMs);

}  // namespace quillmoor::DBusProperty
