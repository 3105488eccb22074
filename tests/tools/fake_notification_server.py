#!/usr/bin/env python3
"""A stand-in desktop notification server (org.freedesktop.Notifications) for the tests'
private bus, and optionally Xfce's settings store beside it.

--name NAME and --vendor VENDOR are what GetServerInformation answers ("gnome-shell" and
"GNOME", "Plasma" and "KDE", "Xfce Notify Daemon" and "Xfce"). --inhibited true|false adds the Inhibited property KDE Plasma's server has;
without it a Get of that property fails as GNOME Shell's does. --xfconf-dnd true|false
also owns org.xfce.Xfconf and answers xfce4-notifyd's /do-not-disturb with that value.
Every call is appended to the --log file. Prints "ready" once the names are owned.
"""

import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
XFCONF = "org.xfce.Xfconf"


class UnknownProperty(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.UnknownProperty"


class InvalidProperty(dbus.DBusException):
    _dbus_error_name = "org.xfce.Xfconf.Error.PropertyNotFound"


class Log:
    def __init__(self, path):
        self.path = path

    def write(self, line):
        if self.path:
            with open(self.path, "a", encoding="utf-8") as log:
                log.write(line + "\n")


class Server(dbus.service.Object):
    def __init__(self, bus, log, name, vendor, inhibited):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log, self.name, self.vendor, self.inhibited = log, name, vendor, inhibited

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        self.log.write("GetServerInformation")
        return (self.name, self.vendor, "1.0", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        self.log.write(f"Get {name}")
        if interface == NOTIFICATIONS and name == "Inhibited" and self.inhibited is not None:
            return dbus.Boolean(self.inhibited)
        raise UnknownProperty(f"No such property {name}")


class Xfconf(dbus.service.Object):
    def __init__(self, bus, log, dnd):
        super().__init__(bus, "/org/xfce/Xfconf")
        self.log, self.dnd = log, dnd

    @dbus.service.method(XFCONF, in_signature="ss", out_signature="v")
    def GetProperty(self, channel, prop):
        self.log.write(f"GetProperty {channel} {prop}")
        if channel == "xfce4-notifyd" and prop == "/do-not-disturb":
            return dbus.Boolean(self.dnd)
        raise InvalidProperty(f"Property {prop} does not exist on channel {channel}")


def flag(text):
    return None if text is None else text == "true"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", default="")
    parser.add_argument("--name", default="notification-daemon")
    parser.add_argument("--vendor", default="Test")
    parser.add_argument("--inhibited", choices=["true", "false"])
    parser.add_argument("--xfconf-dnd", choices=["true", "false"])
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(options.log)
    server = Server(bus, log, options.name, options.vendor, flag(options.inhibited))
    names = [dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True)]
    xfconf = None
    if options.xfconf_dnd is not None:
        xfconf = Xfconf(bus, log, flag(options.xfconf_dnd))
        names.append(dbus.service.BusName(XFCONF, bus, do_not_queue=True))
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del names, server, xfconf


if __name__ == "__main__":
    sys.exit(main())
