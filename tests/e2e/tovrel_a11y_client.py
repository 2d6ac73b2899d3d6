#!/usr/bin/python3
"""An assistive-technology client of Tovrel's window, on pyatspi.

    tovrel_a11y_client.py dump
        prints the application's tree, one object a line:
        depth, role, name, text, states, screen extents x,y,w,h
    tovrel_a11y_client.py action NAME
        runs the first action of the showing object whose name starts with NAME
    tovrel_a11y_client.py cache
        checks that the window and every object in it came in the
        application's cache, with their parent, children, name, role, states
        and interfaces, before any of them was asked for one

It waits up to 20 seconds for the application to appear on the desktop, and
ends with 1 when it does not, or when there is no such object.
"""

import sys
import time

import pyatspi
from gi.repository import Atspi

APPLICATION = "Tovrel"
WAIT_SECONDS = 20


def find_application():
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APPLICATION and app.childCount > 0:
                return app
        time.sleep(0.1)
    sys.exit(f"no application {APPLICATION} on the desktop")


def text_of(obj):
    try:
        text = obj.queryText()
    except NotImplementedError:
        return "-"
    return text.getText(0, -1)


def states_of(obj):
    names = [pyatspi.stateToString(s) for s in obj.getState().getStates()]
    return ",".join(sorted(names))


def extents_of(obj):
    try:
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return "-"
    return f"{box.x},{box.y},{box.width},{box.height}"


def walk(obj, depth=0):
    yield depth, obj
    for child in obj:
        yield from walk(child, depth + 1)


def dump(app):
    print(f"toolkit|{app.toolkitName}|{app.toolkitVersion}|{app.atspiVersion}")
    for depth, obj in walk(app):
        print("|".join([str(depth), obj.getRoleName(), obj.name, text_of(obj), states_of(obj), extents_of(obj)]))


def action(app, name):
    for _, obj in walk(app):
        if obj.name.startswith(name) and obj.getState().contains(pyatspi.STATE_SHOWING):
            act = obj.queryAction()
            print(f"{obj.name}: {act.getName(0)} -> {act.doAction(0)}")
            return
    sys.exit(f"no showing object named {name}")


def cache(app):
    wanted = int(Atspi.Cache.DEFAULT)
    missing = []
    # Each object is looked at before anything is asked of it; walking on
    # asks its children, which the cache holds too.
    for depth, obj in walk(app):
        if depth > 0 and int(obj.cached_properties) & wanted != wanted:
            missing.append(f"{obj.name} ({int(obj.cached_properties)})")
    if missing:
        sys.exit("not in the cache: " + ", ".join(missing))
    print("all in the cache")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("dump", "action", "cache"):
        sys.exit(__doc__)
    app = find_application()
    if sys.argv[1] == "dump":
        dump(app)
    elif sys.argv[1] == "cache":
        cache(app)
    else:
        action(app, sys.argv[2])


if __name__ == "__main__":
    main()
