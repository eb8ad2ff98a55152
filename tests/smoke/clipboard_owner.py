#!/usr/bin/python3
"""A clipboard owner for the smoke tests, as other programs fill the clipboard:

  clipboard_owner.py image FILE.png   the image as a screenshot tool offers it: image/png and image/jpeg
  clipboard_owner.py bmp FILE.png     the image as image/bmp only
  clipboard_owner.py files FILE...    the files as a file manager copies them: a text/uri-list
                                      (and GNOME's x-special/gnome-copied-files)
  clipboard_owner.py text TEXT        plain text

Prints "ready" once it owns the CLIPBOARD selection, then serves it until killed.
"""
import os
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

kind, args = sys.argv[1], sys.argv[2:]
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def encoded(path, form):
    ok, data = GdkPixbuf.Pixbuf.new_from_file(path).save_to_bufferv(form, [], [])
    assert ok
    return data


if kind == 'text':
    clipboard.set_text(args[0], -1)
    owner = None
else:
    if kind == 'image':
        offers = {'image/png': open(args[0], 'rb').read(), 'image/jpeg': encoded(args[0], 'jpeg')}
    elif kind == 'bmp':
        offers = {'image/bmp': encoded(args[0], 'bmp')}
    elif kind == 'files':
        uris = [GLib.filename_to_uri(os.path.abspath(name), None) for name in args]
        offers = {'text/uri-list': ''.join(u + '\r\n' for u in uris).encode(),
                  'x-special/gnome-copied-files': ('copy\n' + '\n'.join(uris)).encode()}
    else:
        sys.exit('unknown kind ' + kind)
    names = list(offers)
    owner = Gtk.Invisible()
    owner.realize()
    Gtk.selection_add_targets(owner, Gdk.SELECTION_CLIPBOARD, [Gtk.TargetEntry.new(n, 0, i) for i, n in enumerate(names)])
    owner.connect('selection-get', lambda widget, data, info, time: data.set(data.get_target(), 8, offers[names[info]]))
    if not Gtk.selection_owner_set(owner, Gdk.SELECTION_CLIPBOARD, Gdk.CURRENT_TIME):
        sys.exit('could not own the clipboard')


def report():
    print('ready', flush=True)
    return False


GLib.idle_add(report)
Gtk.main()
