#!/usr/bin/python3
"""A stand-in for the desktop's tray on the session bus, as KDE Plasma's or GNOME's
AppIndicator extension would be: a StatusNotifierWatcher that records the items
registering with it, and the calls a host makes on an item and its menu.

  sni_host.py watch FILE            own the watcher's name; write "service path" of
                                    each registered item to FILE; serve until killed
  sni_host.py menu SERVICE PATH     print the item's menu labels, '|' between them
  sni_host.py click SERVICE PATH L  send "clicked" to the menu item labelled L
  sni_host.py secondary SERVICE PATH  a middle click on the item
  sni_host.py get SERVICE PATH PROP   print one of the item's properties
"""
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

WATCHER_XML = """
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def watch(record):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (name,) = params.unpack()
            service, item_path = (sender, name) if name.startswith("/") else (name, "/StatusNotifierItem")
            items.append(service + item_path)
            with open(record, "a") as out:
                out.write(f"{service} {item_path}\n")
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service + item_path,)))
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    bus.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, None, None)
    GLib.MainLoop().run()


def call(bus, service, path, interface, method, args, reply=None):
    return bus.call_sync(service, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


def item_property(bus, service, path, prop):
    (value,) = call(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (ITEM, prop)), "(v)").unpack()
    return value


def menu_items(bus, service, path):
    menu_path = item_property(bus, service, path, "Menu")
    _, layout = call(bus, service, menu_path, MENU, "GetLayout",
                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    found = []

    def walk(node):
        ident, props, children = node
        if ident != 0:
            if props.get("type") == "separator":
                found.append((ident, "-"))
            else:
                found.append((ident, props.get("label", "").replace("_", "")))
        for child in children:
            walk(child)

    walk(layout)
    return menu_path, found


def main():
    command = sys.argv[1]
    if command == "watch":
        watch(sys.argv[2])
        return
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service, path = sys.argv[2], sys.argv[3]
    if command == "menu":
        print("|".join(label for _, label in menu_items(bus, service, path)[1]))
    elif command == "click":
        menu_path, found = menu_items(bus, service, path)
        ident = next(i for i, label in found if label == sys.argv[4])
        call(bus, service, menu_path, MENU, "Event",
             GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)))
        print("clicked")
    elif command == "secondary":
        call(bus, service, path, ITEM, "SecondaryActivate", GLib.Variant("(ii)", (0, 0)))
        print("activated")
    elif command == "get":
        print(item_property(bus, service, path, sys.argv[4]))


if __name__ == "__main__":
    main()
