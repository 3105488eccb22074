#pragma once

// Whether the desktop's "do not disturb" is on, read where the desktop keeps it: the
// notification server's Inhibited property where the server has one (KDE Plasma), GNOME
// Shell's notification banners setting (org.gnome.desktop.notifications show-banners),
// and xfce4-notifyd's /do-not-disturb in Xfce's settings store.

class QDBusConnection;

namespace quillmoor {

class SystemFocus {
public:
    // Read anew on every call and never cached. False when there is no session bus, no
    // notification server, or neither the server nor its desktop reports the state. Each
    // call to the bus waits at most a fifth of a second.
    static bool read();
    // The same, asking on `bus`.
    static bool readOn(QDBusConnection bus);
};

}  // namespace quillmoor
