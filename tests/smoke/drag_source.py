#!/usr/bin/python3
"""A drag source for the smoke tests, as a file manager offers files: a small
window, kept above the others in the screen's lower left corner, whose button
offers the files named on the command line as a text/uri-list when dragged.

  drag_source.py FILE...    prints "X Y", the button's centre on the screen,
                            once the window is shown, then serves drags until killed

Each drag's course goes to standard error, a line per step: "begin", then
"failed REASON" (no window took the drop, or it was cancelled) or "end".
"""
import os
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(os.path.abspath(name), None) for name in sys.argv[1:]]

window = Gtk.Window(title='drag source')
window.set_keep_above(True)
window.set_default_size(140, 70)
button = Gtk.Button(label='files')
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.connect('drag-data-get', lambda widget, context, data, info, time: data.set_uris(uris))

def note(line):
    print(line, file=sys.stderr, flush=True)


button.connect('drag-begin', lambda widget, context: note('begin'))
button.connect('drag-failed', lambda widget, context, result: note('failed ' + result.value_nick) or False)
button.connect('drag-end', lambda widget, context: note('end'))
window.add(button)
window.connect('destroy', Gtk.main_quit)
window.show_all()
window.move(0, Gdk.Screen.get_default().get_height() - 120)


# The button's centre, printed once the window stands where it was moved
# and has stayed there for two looks: on a busy machine the window manager
# places it late, and a centre read before that is the press's miss.
last = [None]


def report():
    origin = button.get_window().get_origin()
    box = button.get_allocation()
    centre = (origin.x + box.x + box.width // 2, origin.y + box.y + box.height // 2)
    moved = origin.y >= Gdk.Screen.get_default().get_height() - 200
    if not moved or centre != last[0]:
        last[0] = centre
        return True
    print(*centre, flush=True)
    return False


GLib.timeout_add(250, report)
Gtk.main()
