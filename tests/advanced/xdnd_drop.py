#!/usr/bin/env python3
"""Drags files onto a window from another X client, as a file manager does: the XDND
protocol (version 5) with the files offered as text/uri-list.

Usage: xdnd_drop.py WINDOW-ID PATH...

The pointer position is swept over the window's lower half, row by row from the top and
left to right, until the window accepts the drag there (the first list that takes
files); the drop happens at that point. Exits 0 once the window has finished the drop
and taken the data, 1 on any failure, with the reason on stderr.
"""

import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

XDND_VERSION = 5


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    target_id = int(sys.argv[1], 0)
    uris = "".join("file://" + urllib.parse.quote(path) + "\r\n" for path in sys.argv[2:]).encode()

    d = display.Display()
    root = d.screen().root
    atom = lambda name: d.intern_atom(name)
    aware, enter, position, status, drop, finished, leave = (
        atom("XdndAware"), atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus"),
        atom("XdndDrop"), atom("XdndFinished"), atom("XdndLeave"))
    selection, copy, uri_list = atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")

    target = d.create_resource_object("window", target_id)
    if target.get_full_property(aware, Xatom.ATOM) is None:
        fail("the window is not XDND aware")

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    # A server time stamp, for the selection and for every message of the drag.
    source.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"xdnd source")
    d.flush()
    stamp = None
    while stamp is None:
        event = d.next_event()
        if event.type == X.PropertyNotify:
            stamp = event.time
    source.set_selection_owner(selection, stamp)

    def send(kind, data):
        message = protocol.event.ClientMessage(window=target, client_type=kind, data=(32, data))
        target.send_event(message, event_mask=0)
        d.flush()

    def wait_for(kind, seconds=3.0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    answer_request(event)
                elif event.type == X.ClientMessage and event.client_type == kind:
                    return event
            time.sleep(0.01)
        return None

    def answer_request(request):
        prop = request.property or request.target
        if request.target == uri_list:
            request.requestor.change_property(prop, uri_list, 8, uris)
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                selection=request.selection, target=request.target,
                                                property=prop)
        request.requestor.send_event(notify)
        d.flush()
        answered.append(request.target == uri_list)

    answered = []
    send(enter, [source.id, XDND_VERSION << 24, uri_list, 0, 0])
    geometry = target.get_geometry()
    origin = target.translate_coords(root, 0, 0)
    left, top = -origin.x, -origin.y
    accepted = None
    for y in range(geometry.height // 2, geometry.height, 8):
        for x in range(4, geometry.width, 8):
            send(position, [source.id, 0, ((left + x) << 16) | (top + y), stamp, copy])
            reply = wait_for(status)
            if reply is None:
                fail("no XdndStatus from the window")
            if reply.data[1][1] & 1:
                accepted = (x, y)
                break
        if accepted:
            break
    if not accepted:
        send(leave, [source.id, 0, 0, 0, 0])
        fail("no place in the window accepts the files")

    send(drop, [source.id, 0, stamp, 0, 0])
    if wait_for(finished, 10.0) is None:
        fail("the window did not finish the drop")
    if not any(answered):
        fail("the window never asked for the files")
    print("dropped at %d,%d" % accepted)


if __name__ == "__main__":
    main()
