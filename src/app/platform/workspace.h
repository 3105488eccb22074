#pragma once

// Opening links and bringing other applications forward. The store talks to this
// interface so tests can stand in for the desktop; `Workspace::system()` is the Linux
// form: xdg-mime and xdg-open for links, gio for folders, the window manager's
// _NET_ACTIVE_WINDOW for activation.

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

class Workspace {
public:
    virtual ~Workspace() = default;

    // Whether an application is registered for the link's scheme.
    virtual bool canOpen(const QUrl& url) = 0;
    // Hands the link to its application; false when none takes it.
    virtual bool open(const QUrl& url) = 0;
    // Opens the folder with the application of that desktop id; false when that
    // application is not installed.
    virtual bool openFolder(const QString& applicationID, const QString& path) = 0;
    // Raises a window of the running application of that desktop id; false when none.
    // "x11-pid:<N>" raises the top-level window that process N owns.
    virtual bool activate(const QString& applicationID) = 0;

    static Workspace& system();

    // The desktop id of the application registered for the link's scheme
    // ("org.example.App.desktop"), empty when none (or unknown to this workspace).
    virtual QString handler(const QUrl& url) {
        Q_UNUSED(url);
        return {};
    }
};

}  // namespace quillmoor
