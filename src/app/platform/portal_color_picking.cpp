#include "app/platform/portal_color_picking.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <QtGui/QGuiApplication>

#include "app/platform/x11_color_picker.h"
#include "app/platform/dbus_call.h"
#include "app/platform/own_pasteboard.h"
#include "core/palette/keep_awake.h"

namespace quillmoor {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

}  // namespace

PortalColorPicking::PortalColorPicking(QObject* parent) : PortalColorPicking(QDBusConnection::sessionBus(), parent) {}

PortalColorPicking::PortalColorPicking(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {
    if (QGuiApplication::platformName() == QLatin1StringView("xcb")) {
        auto* picker = new X11ColorPicker(this);
        fallback = [picker](std::function<void(const QString&)> completion) { picker->pick(std::move(completion)); };
    }
}

void PortalColorPicking::fallBack() {
    std::function<void(const QString&)> completion = std::exchange(m_completion, nullptr);
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(kPortal, m_requestPath, kRequest, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    m_requestPath.clear();
    if (completion && fallback)
        fallback(std::move(completion));
}

std::optional<QString> PortalColorPicking::hexOfResponse(uint code, const QVariantMap& results) {
    if (code != 0)
        return std::nullopt;
    const QVariant color = results.value(QStringLiteral("color"));
    if (!color.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = color.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("(ddd)"))
        return std::nullopt;
    double red = 0, green = 0, blue = 0;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    return ColorHex::string(red, green, blue);
}

void PortalColorPicking::pick(std::function<void(const QString& hex)> completion) {
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected()) {
        m_completion = std::move(completion);
        fallBack();
        return;
    }
    // A new pick replaces an earlier one still on screen.
    if (!m_requestPath.isEmpty())
        bus.disconnect(kPortal, m_requestPath, kRequest, QStringLiteral("Response"), this,
                       SLOT(response(uint, QVariantMap)));
    m_completion = std::move(completion);
    // The request's path is known before the call, so its answer cannot be missed.
    const QString token = QStringLiteral("quillmoor_color_%1").arg(++m_serial);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(kPortal, m_requestPath, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("PickColor"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(bus, call, 5000), this);
    const quint64 serial = m_serial;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        // No portal, or one without a picker: the app's own picker takes over.
        if (watcher->isError() && serial == m_serial)
            fallBack();
    });
}

void PortalColorPicking::response(uint code, const QVariantMap& results) {
    // Code 2: the portal could not pick (a backend without a picker).
    if (code == 2) {
        fallBack();
        return;
    }
    m_bus.disconnect(kPortal, m_requestPath, kRequest, QStringLiteral("Response"), this,
                                             SLOT(response(uint, QVariantMap)));
    m_requestPath.clear();
    std::function<void(const QString&)> completion = std::exchange(m_completion, nullptr);
    const std::optional<QString> hex = hexOfResponse(code, results);
    if (!hex || !completion)
        return;
    // Recorded in the clipboard history like any copy.
    OwnPasteboard::writeRecordedText(*hex);
    completion(*hex);
}

}  // namespace quillmoor

#include "moc_portal_color_picking.cpp"
