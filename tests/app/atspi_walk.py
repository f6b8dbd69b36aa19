#!/usr/bin/python3
"""Walks the program's accessibility tree as a screen reader sees it, over the AT-SPI bus.

Run inside a session bus with a display (the wrapper atspi_walk.sh provides both). Starts the
program on a data folder of its own, and on the home menu, the Sermons list and the new-playlist
editor checks that every control shown has a name and a role. Exits 0 when all have, 1 with the
list of faults, 77 when the bindings are missing (CTest counts that as skipped).
"""
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIPPED: the Python AT-SPI bindings are missing (Debian python3-pyatspi)")
    sys.exit(77)

# What a user acts on; containers and plain texts are checked through their children.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SCROLL_BAR,
}
UNNAMED_ROLES = {pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID}


def showing(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    # A long list exposes its shown rows; a few are enough to judge it.
    for i in range(min(count, 30)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def faults_of(app, screen):
    faults, controls = [], 0
    for node in walk(app):
        if not showing(node):
            continue
        role = node.getRole()
        if role not in CONTROLS and role not in UNNAMED_ROLES:
            continue
        if role == pyatspi.ROLE_SCROLL_BAR:
            continue  # part of its list
        controls += 1
        if role in UNNAMED_ROLES:
            faults.append(f"{screen}: a control without a role ({node.name!r})")
        elif not (node.name or "").strip():
            faults.append(f"{screen}: a {node.getRoleName()} without a name")
    if controls == 0:
        faults.append(f"{screen}: no control found at all")
    print(f"{screen}: {controls} controls")
    return faults


def find(app, predicate, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        for node in walk(app):
            try:
                if showing(node) and predicate(node):
                    return node
            except Exception:
                pass
        time.sleep(0.2)
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "SetFocus", "Toggle"):
            action.doAction(i)
            return True
    return action.nActions > 0 and action.doAction(0)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", LANGUAGE="en", LC_ALL="C.UTF-8")
        proc = subprocess.Popen([program, "--data-dir", data], env=env)
        try:
            app = None
            end = time.time() + 20
            while app is None and time.time() < end:
                desktop = pyatspi.Registry.getDesktop(0)
                for i in range(desktop.childCount):
                    candidate = desktop.getChildAtIndex(i)
                    if candidate is not None and (candidate.name or "").lower().startswith("varelta"):
                        app = candidate
                time.sleep(0.3)
            if app is None:
                print("FAILED: the program never appeared on the accessibility bus")
                return 1
            faults = []
            home = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST)
            if home is None:
                print("FAILED: no home menu")
                return 1
            faults += faults_of(app, "home menu")

            # The Sermons list: its row chosen through the row's own action, as a screen reader does.
            sermons = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name.startswith("Sermons"))
            if sermons is None:
                faults.append("home menu: no Sermons row")
            else:
                press(sermons)
                rows = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name.startswith("Sermon 1"))
                if rows is None:
                    faults.append("the Sermons list never showed its rows")
                else:
                    faults += faults_of(app, "Sermons list")
                back = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Back")
                if back is not None:
                    press(back)

            # The editor form of a new playlist, reached through the playlists' add button.
            menu = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST)
            playlists = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name.startswith("Playlists"))
            if menu is None or playlists is None:
                faults.append("home menu: no Playlists row after going back")
            else:
                press(playlists)
                add = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Add")
                if add is None:
                    faults.append("playlists: no add button")
                else:
                    press(add)
                    form = find(app, lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
                    if form is None:
                        faults.append("the editor form never opened")
                    else:
                        faults += faults_of(app, "editor form")
            for fault in faults:
                print(fault)
            print("FAILED" if faults else "PASSED: every control shown has a name and a role")
            return 1 if faults else 0
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    sys.exit(main())
