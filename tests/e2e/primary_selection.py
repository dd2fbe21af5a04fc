#!/usr/bin/env python3
"""Prints the X PRIMARY selection (the text selected last, in any window) as UTF-8.

Exits 1 when nothing owns the selection or its owner does not answer within two seconds. The end
to end tests read what a text field of the system file dialog holds this way: selecting the
field's text makes the field the owner of PRIMARY.
"""
import ctypes
import select
import sys

SELECTION_NOTIFY = 31
PROPERTY_CHANGE_MASK = 1 << 22
ANY_PROPERTY_TYPE = 0
CURRENT_TIME = 0


class SelectionEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("selection", SelectionEvent), ("pad", ctypes.c_long * 24)]


def main() -> int:
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [
        ctypes.c_uint
    ] * 3 + [ctypes.c_ulong] * 2
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_ulong,
        ctypes.c_long,
        ctypes.c_long,
        ctypes.c_int,
        ctypes.c_ulong,
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_void_p),
    ]
    x11.XFree.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        return 1
    primary = x11.XInternAtom(display, b"PRIMARY", 0)
    if not x11.XGetSelectionOwner(display, primary):
        return 1
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
    into = x11.XInternAtom(display, b"LUMO_E2E_PRIMARY", 0)
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    x11.XSelectInput(display, window, PROPERTY_CHANGE_MASK)
    x11.XConvertSelection(display, primary, utf8, into, window, CURRENT_TIME)
    x11.XFlush(display)

    event = Event()
    connection = x11.XConnectionNumber(display)
    while True:
        if not x11.XPending(display):
            ready, _, _ = select.select([connection], [], [], 2.0)
            if not ready:
                return 1
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == SELECTION_NOTIFY:
            break
    if event.selection.property == 0:
        return 1

    kind = ctypes.c_ulong()
    width = ctypes.c_int()
    count = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    status = x11.XGetWindowProperty(
        display,
        window,
        into,
        0,
        1 << 20,
        1,
        ANY_PROPERTY_TYPE,
        ctypes.byref(kind),
        ctypes.byref(width),
        ctypes.byref(count),
        ctypes.byref(after),
        ctypes.byref(data),
    )
    if status != 0 or not data.value or width.value != 8:
        return 1
    text = ctypes.string_at(data.value, count.value)
    x11.XFree(data)
    sys.stdout.buffer.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
