#!/usr/bin/python3
"""A stand-in for the desktop's notification service on the session bus
(org.freedesktop.Notifications), for the smoke tests: it records every
notification it is sent and clicks one when the test asks.

  notification_listener.py LOG CLICK

Each Notify call is appended to LOG as one JSON line (the call's arguments,
the hints the app sets, and the time it arrived). The service says it reads
body markup, so the app must escape the body. When the file CLICK appears
holding a notification's id, the service clicks it as a user would: the
activation token, then the default action, then the notification's end; the
file is removed. Prints "ready" once it owns the name.
"""
import json
import os
import sys
import time

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'
XML = '''<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface></node>'''

log_path, click_path = sys.argv[1], sys.argv[2]
state = {'next': 1, 'bus': None}


def record(entry):
    with open(log_path, 'a', encoding='utf-8') as f:
        f.write(json.dumps(entry, ensure_ascii=False) + '\n')


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (['body', 'body-markup', 'actions'],)))
    elif method == 'Notify':
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = state['next']
        state['next'] += 1
        record({'id': nid, 'app': app, 'icon': icon, 'summary': summary, 'body': body, 'actions': actions,
                'hints': {k: hints[k] for k in ('urgency', 'sound-name', 'desktop-entry') if k in hints},
                'time': time.time()})
        invocation.return_value(GLib.Variant('(u)', (nid,)))
    elif method == 'CloseNotification':
        invocation.return_value(None)
    elif method == 'GetServerInformation':
        invocation.return_value(GLib.Variant('(ssss)', ('tovra-smoke', 'tovra', '1', '1.2')))


def emit(signal, signature, values):
    state['bus'].emit_signal(None, PATH, NAME, signal, GLib.Variant(signature, values))


def look_for_click():
    if os.path.exists(click_path):
        with open(click_path, encoding='utf-8') as f:
            text = f.read().strip()
        if text:
            os.remove(click_path)
            nid = int(text)
            emit('ActivationToken', '(us)', (nid, 'smoke-token'))
            emit('ActionInvoked', '(us)', (nid, 'default'))
            emit('NotificationClosed', '(uu)', (nid, 2))
            record({'clicked': nid})
    return True


def on_bus(connection, name):
    state['bus'] = connection
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object(PATH, info.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print('ready', flush=True)


def on_lost(connection, name):
    print('name lost', file=sys.stderr, flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.timeout_add(100, look_for_click)
GLib.MainLoop().run()
