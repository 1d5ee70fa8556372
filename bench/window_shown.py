#!/usr/bin/env python3
"""When the first top-level window is mapped on an X display.

    window_shown.py DIR [LIMIT_SECONDS]

Used by bench/server.sh. Listens on DISPLAY's root window for structure changes, creates
DIR/ready once it listens, and writes the wall-clock time (seconds since the epoch, as
bash's $EPOCHREALTIME) at which the first window that is not override-redirect (a menu
or tooltip) is mapped into DIR/shown, or "-" when none is within LIMIT_SECONDS (default
20). Talks to libX11 through ctypes, so it needs nothing beyond the X libraries.
"""
import ctypes
import ctypes.util
import os
import select
import sys
import time

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", MapEvent), ("pad", ctypes.c_long * 24)]


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text + "\n")
    os.replace(path + ".tmp", path)


def main():
    out = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XDefaultRootWindow", "XConnectionNumber", "XPending", "XFlush"):
        getattr(x, name).argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    display = x.XOpenDisplay(None)
    if not display:
        write(os.path.join(out, "shown"), "-")
        return 1
    x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x.XFlush(display)
    write(os.path.join(out, "ready"), "")
    fd = x.XConnectionNumber(display)
    give_up = time.monotonic() + limit
    event = Event()
    while time.monotonic() < give_up:
        while x.XPending(display):
            x.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY and not event.map.override_redirect:
                write(os.path.join(out, "shown"), "%.6f" % time.time())
                return 0
        select.select([fd], [], [], 0.05)
    write(os.path.join(out, "shown"), "-")
    return 0


if __name__ == "__main__":
    sys.exit(main())
