#!/usr/bin/python3
# A stand-in for logind on a private system bus, for the power service's test: it owns
# org.freedesktop.login1 and answers Inhibit with the write end of a pipe, as logind does. After a
# delay lock it sends two PrepareForShutdown signals the client must ignore (one from a connection
# that does not own the name, one with a wrong argument), then PrepareForShutdown(true); once the
# lock's end is closed, PrepareForShutdown(false). Each step is a line in the report file.
#   fake_logind.py REPORT_FILE        (the bus from DBUS_SYSTEM_BUS_ADDRESS)
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
XML = f"""<node><interface name="{MANAGER}">
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="h" direction="out"/>
  </method>
  <signal name="PrepareForShutdown"><arg type="b"/></signal>
</interface></node>"""

report = open(sys.argv[1], "a", buffering=1)
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
# a second client of the bus, which anyone could be
stranger = Gio.DBusConnection.new_for_address_sync(
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)


def emit(connection, args):
    connection.emit_signal(None, PATH, MANAGER, "PrepareForShutdown", args)
    connection.flush_sync(None)


def on_released(fd, condition):
    report.write("released\n")
    os.close(fd)
    emit(bus, GLib.Variant("(b)", (False,)))
    return False


def start_shutdown():
    emit(stranger, GLib.Variant("(b)", (True,)))
    emit(bus, GLib.Variant("(s)", ("yes",)))
    emit(bus, GLib.Variant("(b)", (True,)))
    return False


def on_call(connection, sender, path, interface, method, params, invocation):
    what, who, why, mode = params.unpack()
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)  # a copy goes with the reply
    os.close(write_end)
    invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
    report.write(f"inhibit {what} {mode}\n")
    # the pipe ends when the client has closed its copy of the lock
    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP, on_released)
    if mode == "delay":
        GLib.idle_add(start_shutdown)


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
reply = bus.call_sync(
    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
    GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"), 0, 5000, None)
report.write("ready\n" if reply.unpack()[0] == 1 else "name taken\n")
GLib.MainLoop().run()
