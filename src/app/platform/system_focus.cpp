#include "app/platform/system_focus.h"

#include <gio/gio.h>

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include "app/platform/dbus_property.h"

namespace quillmoor {

namespace {

// Asked while a sound is being decided, on the main thread: a slow server must not
// stall it.
constexpr int kFocusCallTimeoutMs = 200;

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// One method call that never starts the service it asks; its answers, if any.
QVariantList answers(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                     const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFocusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments();
}

// GNOME Shell's do-not-disturb switch turns its notification banners off.
bool gnomeBannersOff() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications", TRUE);
    if (!schema)
        return false;
    bool off = false;
    if (g_settings_schema_has_key(schema, "show-banners")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        off = !g_settings_get_boolean(settings, "show-banners");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return off;
}

// xfce4-notifyd keeps its switch in its channel of Xfce's settings store.
bool xfceDoNotDisturb(QDBusConnection& bus) {
    const QVariantList value = answers(bus, QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"),
                                       {QStringLiteral("xfce4-notifyd"), QStringLiteral("/do-not-disturb")});
    if (value.isEmpty())
        return false;
    const QVariant inner = qvariant_cast<QDBusVariant>(value.constFirst()).variant();
    return inner.metaType().id() == QMetaType::Bool && inner.toBool();
}

}  // namespace

bool SystemFocus::read() {
    return readOn(QDBusConnection::sessionBus());
}

bool SystemFocus::readOn(QDBusConnection bus) {
    if (!bus.isConnected())
        return false;
    const auto inhibited = DBusProperty::read(bus, kNotifications, kNotificationsPath, kNotifications,
                                              QStringLiteral("Inhibited"), kFocusCallTimeoutMs);
    if (inhibited && inhibited->metaType().id() == QMetaType::Bool)
        return inhibited->toBool();
    // Servers without the property: the desktop the server belongs to keeps the switch.
    // GetServerInformation answers name, vendor, version and the protocol's version.
    const QVariantList server = answers(bus, kNotifications, kNotificationsPath, kNotifications,
                                        QStringLiteral("GetServerInformation"), {});
    if (server.size() < 2)
        return false;
    const QString name = server.at(0).toString();
    const QString vendor = server.at(1).toString();
    if (name == QLatin1StringView("gnome-shell") || vendor == QLatin1StringView("GNOME"))
        return gnomeBannersOff();
    if (name == QLatin1StringView("Xfce Notify Daemon") || vendor == QLatin1StringView("Xfce"))
        return xfceDoNotDisturb(bus);
    return false;
}

}  // namespace quillmoor
