#include "app/platform/workspace.h"

#include <xcb/xcb.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>

#include "app/platform/x11_connection.h"
#include "app/platform/x11_windows.h"

namespace quillmoor {

namespace {

constexpr int kQueryBound = 2000;  // ms; xdg-mime is a shell script

// The desktop entry that handles the scheme, as xdg-mime names it; empty when none.
QString schemeHandler(const QString& scheme) {
    if (scheme.isEmpty())
        return {};
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(kQueryBound)) {
        query.kill();
        query.waitForFinished(500);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString desktopEntry(const QString& applicationID) {
    if (applicationID.isEmpty() || applicationID.contains(QLatin1Char('/')))
        return {};
    const QString name = applicationID.endsWith(QStringLiteral(".desktop")) ? applicationID
                                                                              : applicationID + QStringLiteral(".desktop");
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

class SystemWorkspace final : public Workspace {
public:
    bool canOpen(const QUrl& url) override { return !schemeHandler(url.scheme()).isEmpty(); }

    QString handler(const QUrl& url) override { return schemeHandler(url.scheme()); }

    bool open(const QUrl& url) override {
        if (!url.isValid() || !canOpen(url))
            return false;
        // An argument list, never a shell line; the URL in its encoded form.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    }

    bool openFolder(const QString& applicationID, const QString& path) override {
        const QString entry = desktopEntry(applicationID);
        if (entry.isEmpty())
            return false;
        return QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), entry, path});
    }

    bool activate(const QString& applicationID) override {
        xcb_connection_t* connection = X11Connection::get();
        if (!connection || applicationID.isEmpty())
            return false;
        const xcb_window_t root = X11Connection::root();
        // The terminal jumper names a terminal by the process that owns its window.
        if (const auto owner = X11Windows::ownerFromID(applicationID)) {
            const xcb_window_t window = X11Windows::clientOf(connection, root, *owner);
            if (window == XCB_WINDOW_NONE)
                return false;
            X11Windows::activate(connection, root, window);
            return true;
        }
        const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
        const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
        if (clientList == XCB_ATOM_NONE || active == XCB_ATOM_NONE)
            return false;
        // The window class is compared with the id's last part ("org.gnome.Terminal" →
        // "gnome-terminal" does not match; "org.wezfurlong.wezterm" → "wezterm" does).
        const QString wanted = applicationID.section(QLatin1Char('.'), -1).toLower();
        auto* list = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!list)
            return false;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / int(sizeof(xcb_window_t));
        xcb_window_t found = XCB_WINDOW_NONE;
        for (int i = 0; i < count && found == XCB_WINDOW_NONE; ++i) {
            auto* wmClass = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr);
            if (!wmClass)
                continue;
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(wmClass)),
                                   xcb_get_property_value_length(wmClass));
            for (const QByteArray& part : bytes.split('\0')) {
                if (!part.isEmpty() && QString::fromUtf8(part).toLower() == wanted)
                    found = windows[i];
            }
            free(wmClass);
        }
        free(list);
        if (found == XCB_WINDOW_NONE)
            return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = found;
        event.type = active;
        event.data.data32[0] = 2;  // a pager's request: honoured even without a timestamp
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        return true;
    }
};

}  // namespace

Workspace& Workspace::system() {
    static SystemWorkspace workspace;
    return workspace;
}

}  // namespace quillmoor
