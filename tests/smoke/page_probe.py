#!/usr/bin/python3
"""Reads the real window's page through the accessibility bus (AT-SPI), which
WebKitGTK serves for every element it shows.

  page_probe.py text ID     prints the text of the element with that id
                            (a text box's value, a heading's text)
  page_probe.py center ID   prints the screen position of its centre, "X Y",
                            once it is shown and enabled
  page_probe.py has TEXT    succeeds when some element's text contains TEXT
  page_probe.py find REGEX  prints the first match of REGEX (Python's re; its
                            first group when it has one) in an element's text,
                            for text the page shows in no element of its own
  page_probe.py focused ID  succeeds when the element with that id has the focus
  page_probe.py focused-name
                            prints the accessible name of the element that
                            has the focus (a button's or a picture's label)
  page_probe.py pressed NAME
                            prints the names of the pressed toggle buttons
                            in the group whose accessible name is NAME
  page_probe.py box-direction TEXT
                            prints "rtl" or "ltr": the text direction of the
                            message box whose text holds TEXT

Exits 1 when the app, the element or the text is not (yet) there, so the
smoke script can wait on it with a time limit.
"""
import re
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

APP = 'tovra-journal'


def nodes(node, depth=0):
    """Every node under node, depth first; a node that vanishes midway is skipped."""
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from nodes(child, depth + 1)


def apps():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == APP:
            yield child


def app():
    return next(apps(), None)


def role(node):
    try:
        return node.get_role()
    except Exception:
        return None


def box_direction(text):
    """The direction a message box lays its text out in."""
    for root in apps():
        for box in nodes(root):
            if role(box) not in (Atspi.Role.ALERT, Atspi.Role.DIALOG):
                continue
            for node in nodes(box):
                if text in (node.get_name() or '') and 'Text' in node.get_interfaces():
                    return Atspi.Text.get_default_attributes(node).get('direction')
    return None


def element_id(node):
    try:
        return (node.get_attributes() or {}).get('id')
    except Exception:
        return None


def text_of(node):
    try:
        if 'Text' in node.get_interfaces():
            return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        return node.get_name() or ''
    except Exception:
        return ''


def enabled(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.ENABLED)
    except Exception:
        return False


def focused(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


def pressed(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.PRESSED) or states.contains(Atspi.StateType.CHECKED)
    except Exception:
        return False


def main(argv):
    if not (len(argv) == 3 and argv[1] in ('text', 'center', 'has', 'find', 'focused', 'box-direction', 'pressed')
            or len(argv) == 2 and argv[1] == 'focused-name'):
        print(__doc__, file=sys.stderr)
        return 2
    command, arg = argv[1], argv[2] if len(argv) == 3 else None
    if command == 'focused-name':
        # The window and the document hold the focus too: the element is the deepest one.
        node = None
        for n in nodes(app()) if app() else ():
            if focused(n):
                node = n
        if node is None:
            return 1
        print(node.get_name() or '')
        return 0
    if command == 'pressed':
        group = next((n for n in nodes(app()) if n.get_name() == arg), None) if app() else None
        if group is None:
            return 1
        print(' '.join(n.get_name() for n in nodes(group) if n is not group and pressed(n)))
        return 0
    if command == 'box-direction':
        direction = box_direction(arg)
        if direction is None:
            return 1
        print(direction)
        return 0
    root = app()
    if root is None:
        return 1
    pattern = re.compile(arg) if command == 'find' else None
    for node in nodes(root):
        if command == 'has':
            if arg in text_of(node):
                return 0
            continue
        if command == 'find':
            found = pattern.search(text_of(node))
            if found:
                print(found.group(1) if pattern.groups else found.group(0))
                return 0
            continue
        if element_id(node) != arg:
            continue
        if command == 'text':
            print(text_of(node))
        elif command == 'focused':
            return 0 if focused(node) else 1
        else:
            box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
            if box.width <= 0 or box.height <= 0 or not enabled(node):
                return 1
            print(box.x + box.width // 2, box.y + box.height // 2)
        return 0
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
