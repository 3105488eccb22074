#include "app/platform/system_focus.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>

#include "app/platform/dbus_property.h"

namespace quillmoor {

namespace {

// Asked while a sound is being decided, on the main thread: a slow server must not
// stall it.
constexpr int kFocusCallTimeoutMs = 200;

}  // namespace

bool SystemFocus::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    const auto value = DBusProperty::read(bus, notifications, QStringLiteral("/org/freedesktop/Notifications"),
                                          notifications, QStringLiteral("Inhibited"), kFocusCallTimeoutMs);
    return value && value->metaType().id() == QMetaType::Bool && value->toBool();
}

}  // namespace quillmoor
