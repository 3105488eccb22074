#!/usr/bin/env python3
"""A stand-in Secret Service (org.freedesktop.secrets) for the tests' private bus.

Sessions use the "plain" algorithm only. One collection, "login", is the default
alias unless --no-default is given; --locked starts it (and its items) locked, and
--item "k=v,k=v" puts one item with those attributes in it. Deleting a locked item
fails as locked, or with --prompt-to-delete returns a prompt that, once shown, stands
for a user who types the password: it unlocks the collection and deletes the item.
--failing-search answers every search with a plain failure, as a broken service would.
--prompt-to-create answers a new item with a prompt that, once shown, stands for a user who
dismisses it.
Every method call is appended to the --log file by name, with the attributes of
searches and new items, never a secret value. Prints "ready" once the name is owned.
"""

import argparse
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE_IFACE = "org.freedesktop.Secret.Service"
COLLECTION_IFACE = "org.freedesktop.Secret.Collection"
ITEM_IFACE = "org.freedesktop.Secret.Item"
PROMPT_IFACE = "org.freedesktop.Secret.Prompt"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
BASE = "/org/freedesktop/secrets"


class NotSupported(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.NotSupported"


class NoSuchObject(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.Secret.Error.NoSuchObject"


class IsLocked(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.Secret.Error.IsLocked"


class Failed(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.Failed"


class Log:
    def __init__(self, path):
        self.path = path

    def write(self, line):
        if self.path:
            with open(self.path, "a", encoding="utf-8") as out:
                out.write(line + "\n")


def attributes_text(attributes):
    return ",".join(f"{k}={attributes[k]}" for k in sorted(attributes))


class Properties(dbus.service.Object):
    iface = ""

    def properties(self):
        return {}

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        self.log.write(f"Get {name}")
        return self.properties()[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface in ("", self.iface) else {}

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, interface, name, value):
        self.log.write(f"Set {name}")


class Prompt(dbus.service.Object):
    def __init__(self, bus, path, log, action, dismissed=False):
        super().__init__(bus, path)
        self.log, self.action, self.dismissed = log, action, dismissed

    def finish(self, dismissed):
        self.Completed(dismissed, dbus.String("", variant_level=1))
        self.remove_from_connection()
        return False

    @dbus.service.method(PROMPT_IFACE, in_signature="s")
    def Prompt(self, window_id):
        self.log.write("Prompt")
        self.action()
        GLib.idle_add(self.finish, self.dismissed)

    @dbus.service.method(PROMPT_IFACE)
    def Dismiss(self):
        self.log.write("Dismiss")
        GLib.idle_add(self.finish, True)

    @dbus.service.signal(PROMPT_IFACE, signature="bv")
    def Completed(self, dismissed, result):
        pass


class Item(Properties):
    iface = ITEM_IFACE

    def __init__(self, bus, path, log, collection, attributes, label, value):
        super().__init__(bus, path)
        self.path, self.log, self.collection = path, log, collection
        self.attributes, self.label, self.value = dict(attributes), label, bytes(value)
        self.created = int(time.time())

    def properties(self):
        return {
            "Locked": dbus.Boolean(self.collection.locked),
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Label": dbus.String(self.label),
            "Created": dbus.UInt64(self.created),
            "Modified": dbus.UInt64(self.created),
        }

    def secret(self, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(self.value), "text/plain"),
                           signature="oayays")

    @dbus.service.method(ITEM_IFACE, in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        self.log.write("GetSecret")
        if self.collection.locked:
            raise IsLocked("locked")
        return self.secret(session)

    @dbus.service.method(ITEM_IFACE, in_signature="(oayays)")
    def SetSecret(self, secret):
        self.log.write("SetSecret")
        if self.collection.locked:
            raise IsLocked("locked")
        self.value = bytes(secret[2])

    def delete(self):
        self.collection.items.remove(self)
        self.remove_from_connection()

    @dbus.service.method(ITEM_IFACE, out_signature="o")
    def Delete(self):
        self.log.write("Delete")
        if self.collection.locked:
            if not self.collection.prompt_to_delete:
                raise IsLocked("locked")

            def unlock_and_delete():
                self.collection.locked = False
                self.delete()

            path = f"{BASE}/prompt/delete{self.collection.counter}"
            Prompt(self.collection.bus, path, self.log, unlock_and_delete)
            return dbus.ObjectPath(path)
        self.delete()
        return dbus.ObjectPath("/")


class Collection(Properties):
    iface = COLLECTION_IFACE

    def __init__(self, bus, path, log, locked):
        super().__init__(bus, path)
        self.bus, self.path, self.log, self.locked = bus, path, log, locked
        self.prompt_to_delete = False
        self.refuse_prompts = False
        self.items = []
        self.counter = 0

    def properties(self):
        return {
            "Items": dbus.Array([dbus.ObjectPath(i.path) for i in self.items], signature="o"),
            "Label": dbus.String("Login"),
            "Locked": dbus.Boolean(self.locked),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    def matching(self, attributes):
        return [i for i in self.items if all(i.attributes.get(k) == v for k, v in attributes.items())]

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{ss}", out_signature="ao")
    def SearchItems(self, attributes):
        self.log.write("Collection.SearchItems " + attributes_text(attributes))
        return dbus.Array([dbus.ObjectPath(i.path) for i in self.matching(attributes)], signature="o")

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{sv}(oayays)b", out_signature="oo")
    def CreateItem(self, properties, secret, replace):
        attributes = dict(properties.get(ITEM_IFACE + ".Attributes", {}))
        self.log.write("CreateItem " + attributes_text(attributes))
        if self.locked:
            raise IsLocked("locked")
        if self.refuse_prompts:
            self.counter += 1
            path = f"{BASE}/prompt/create{self.counter}"
            Prompt(self.bus, path, self.log, lambda: None, dismissed=True)
            return (dbus.ObjectPath("/"), dbus.ObjectPath(path))
        existing = self.matching(attributes) if replace else []
        if existing:
            existing[0].value = bytes(secret[2])
            return (dbus.ObjectPath(existing[0].path), dbus.ObjectPath("/"))
        self.counter += 1
        item = Item(self.bus, f"{self.path}/{self.counter}", self.log, self,
                    attributes, str(properties.get(ITEM_IFACE + ".Label", "")), secret[2])
        self.items.append(item)
        return (dbus.ObjectPath(item.path), dbus.ObjectPath("/"))

    @dbus.service.method(COLLECTION_IFACE, out_signature="o")
    def Delete(self):
        self.log.write("Collection.Delete")
        return dbus.ObjectPath("/")


class Service(Properties):
    iface = SERVICE_IFACE

    def __init__(self, bus, log, collection, has_default):
        super().__init__(bus, BASE)
        self.bus, self.log, self.collection, self.has_default = bus, log, collection, has_default
        self.sessions = 0
        self.failing_search = False

    def properties(self):
        return {"Collections": dbus.Array([dbus.ObjectPath(self.collection.path)], signature="o")}

    @dbus.service.method(SERVICE_IFACE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, argument):
        self.log.write("OpenSession " + algorithm)
        if algorithm != "plain":
            raise NotSupported("only plain")
        self.sessions += 1
        return (dbus.String("", variant_level=1), dbus.ObjectPath(f"{BASE}/session/s{self.sessions}"))

    @dbus.service.method(SERVICE_IFACE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        self.log.write("SearchItems " + attributes_text(attributes))
        if self.failing_search:
            raise Failed("the search failed")
        found = [dbus.ObjectPath(i.path) for i in self.collection.matching(attributes)]
        empty = dbus.Array([], signature="o")
        if self.collection.locked:
            return (empty, dbus.Array(found, signature="o"))
        return (dbus.Array(found, signature="o"), empty)

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        self.log.write("Unlock")
        return (dbus.Array([], signature="o"), dbus.ObjectPath(f"{BASE}/prompt/p1"))

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Lock(self, objects):
        self.log.write("Lock")
        return (dbus.Array([], signature="o"), dbus.ObjectPath("/"))

    @dbus.service.method(SERVICE_IFACE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        self.log.write("GetSecrets")
        if self.collection.locked:
            raise IsLocked("locked")
        result = {}
        for item in self.collection.items:
            if item.path in items:
                result[dbus.ObjectPath(item.path)] = item.secret(session)
        return dbus.Dictionary(result, signature="o(oayays)")

    @dbus.service.method(SERVICE_IFACE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        self.log.write("ReadAlias " + name)
        if name == "default" and self.has_default:
            return dbus.ObjectPath(self.collection.path)
        return dbus.ObjectPath("/")

    @dbus.service.method(SERVICE_IFACE, in_signature="a{sv}s", out_signature="oo")
    def CreateCollection(self, properties, alias):
        self.log.write("CreateCollection")
        return (dbus.ObjectPath("/"), dbus.ObjectPath(f"{BASE}/prompt/p2"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", default="")
    parser.add_argument("--locked", action="store_true")
    parser.add_argument("--no-default", action="store_true")
    parser.add_argument("--item", default="")
    parser.add_argument("--prompt-to-delete", action="store_true")
    parser.add_argument("--failing-search", action="store_true")
    parser.add_argument("--prompt-to-create", action="store_true")
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(options.log)
    collection = Collection(bus, f"{BASE}/collection/login", log, options.locked)
    collection.prompt_to_delete = options.prompt_to_delete
    collection.refuse_prompts = options.prompt_to_create
    if options.item:
        attributes = dict(pair.split("=", 1) for pair in options.item.split(","))
        collection.counter += 1
        collection.items.append(Item(bus, f"{collection.path}/{collection.counter}", log, collection,
                                     attributes, "stored", b"stored"))
    service = Service(bus, log, collection, not options.no_default)
    service.failing_search = options.failing_search
    name = dbus.service.BusName("org.freedesktop.secrets", bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, service


if __name__ == "__main__":
    sys.exit(main())
