#!/usr/bin/python3
"""Walks the program's accessibility tree as a screen reader sees it, over the AT-SPI bus.

Run inside a session bus with a display (the wrapper atspi_walk.sh provides both). Starts the
program on a data folder of its own, and on the home menu, the Sermons list and the new-playlist
editor checks that every control shown has a name and a role. Then, as a screen reader user: a
question is a dialog named by its question; a catalogue row takes the focus and opens by its own
action; on the play screen the position reads as a time and setting it seeks; after Back the strip
is a control that opens the play screen again; the rows of a covered screen or a closed menu are
not reported as showing. Exits 0 when all holds, 1 with the list of faults,
77 when the bindings are missing (CTest counts that as skipped).
"""
import re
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
        try:
            if not showing(node):
                continue
            role = node.getRole()
            if role not in CONTROLS and role not in UNNAMED_ROLES:
                continue
            if role == pyatspi.ROLE_SCROLL_BAR:
                continue  # part of its list
            name, role_name = node.name, node.getRoleName()
        except Exception:
            continue  # gone while the walk ran: a list that refills makes its rows anew
        controls += 1
        if role in UNNAMED_ROLES:
            faults.append(f"{screen}: a control without a role ({name!r})")
        elif not (name or "").strip():
            faults.append(f"{screen}: a {role_name} without a name")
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


def act(node, name):
    """Does the node's action of that name; False when it has none."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            action.doAction(i)
            return True
    return False


def role_named(role, name):
    return lambda n: n.getRole() == role and (n.name or "").startswith(name)


def question_faults(app):
    """The home's Exit asks; the box is a dialog whose name is the question."""
    exit_button = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Exit")
    if exit_button is None:
        return ["home: no Exit button"]
    press(exit_button)
    box = find(app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT))
    if box is None:
        return ["Exit: the question is no dialog or alert"]
    faults = []
    if not (box.name or "").startswith("Exit?"):
        faults.append(f"Exit: the dialog is named {box.name!r}, not by its question")
    no = find(box, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "No")
    if no is None:
        faults.append("Exit: the question has no No")
    else:
        press(no)
    return faults


def catalogue_row_faults(app):
    """A catalogue row takes the focus and opens its play screen by its own action."""
    row = find(app, role_named(pyatspi.ROLE_LIST_ITEM, "Sermon 1"))
    if row is None:
        return ["Sermons list: no Sermon 1 row"]
    faults = []
    grabbed = row.queryComponent().grabFocus()
    time.sleep(0.3)
    if os.environ.get("ATSPI_DEBUG"):
        print("grab", grabbed, [pyatspi.stateToString(s) for s in row.getState().getStates()])
    if not row.getState().contains(pyatspi.STATE_FOCUSED):
        faults.append("Sermons list: a row does not take the focus")
    if not act(row, "Press"):
        return faults + ["Sermons list: a row has no Press action"]
    slider = find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER and n.name == "Position")
    if slider is None:
        faults.append("Sermons list: Press on a row did not open its play screen")
    back = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Back")
    if back is not None:
        press(back)
    # The play screen leaves after a short delay; the list's own Back comes after it.
    end = time.time() + 10
    while time.time() < end and find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER, timeout=0.2):
        time.sleep(0.2)
    return faults


def playing_faults(program):
    """With a stored recording sounding: the slider reads and sets a time; after Back the strip is a
    control that opens the play screen."""
    import atspi_kill_resume as kr  # its program, fixture and steps; it imports this file itself

    faults = []
    with tempfile.TemporaryDirectory() as data:
        first = kr.Program(data)
        ready = first.app is not None and find(first.app, lambda n: n.getRole() == pyatspi.ROLE_LIST) is not None
        first.kill()
        if not ready:
            return ["playing: the program never showed its home menu"]
        kr.prepare(os.path.join(data, kr.DATABASE))
        second = kr.Program(data)
        try:
            app = second.app
            if not kr.choose(app, role_named(pyatspi.ROLE_LIST_ITEM, "Resume"), kr.button("Play")) or \
                    not kr.choose(app, kr.button("Play"), lambda n: kr.button("Play")(n) and not kr.enabled(n)):
                return [f"playing: Resume and Play led nowhere; shown: {kr.shown(app)}"]
            slider = find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER and n.name == "Position")
            if slider is None:
                return ["play screen: no Position slider"]
            value = slider.queryValue()
            if not re.search(r"\d\d:\d\d of \d\d:\d\d", slider.description or ""):
                faults.append(f"play screen: the position reads {slider.description!r}, not as a time")
            if not 55 <= value.maximumValue <= 65:
                faults.append(f"play screen: the position's end is {value.maximumValue}, not the minute's seconds")
            value.currentValue = 30.0
            time.sleep(0.5)
            if not 29 <= value.currentValue <= 33:
                faults.append(f"play screen: setting the position to 30 s left it at {value.currentValue}")
            back = find(app, kr.button("Back"))
            if back is None:
                return faults + ["play screen: no Back"]
            press(back)
            strip = find(app, role_named(pyatspi.ROLE_PUSH_BUTTON, "Now playing"))
            if strip is None:
                return faults + [f"list: the strip is no control; shown: {kr.shown(app)}"]
            if not strip.getState().contains(pyatspi.STATE_FOCUSABLE):
                faults.append("list: the strip cannot take the focus")
            press(strip)
            if find(app, lambda n: n.getRole() == pyatspi.ROLE_SLIDER and n.name == "Position") is None:
                faults.append("list: the strip did not open the play screen")
        finally:
            second.kill()
    return faults


def main():
    program = sys.argv[1]
    faults = []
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
            home = find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST)
            if home is None:
                print("FAILED: no home menu")
                return 1
            faults += faults_of(app, "home menu")
            faults += question_faults(app)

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
                    # The home menu under the list and the closed options menu are not on show.
                    strays = []
                    for n in walk(app):
                        try:
                            if showing(n) and n.getRole() == pyatspi.ROLE_LIST_ITEM and \
                                    not (n.name or "").startswith("Sermon"):
                                strays.append(n.name)
                        except Exception:
                            pass  # gone while the walk ran
                    if strays:
                        faults.append(f"Sermons list: rows not on show are reported showing: {strays}")
                    faults += catalogue_row_faults(app)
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
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
    # One program at a time holds a data folder's lock: the playing checks start their own.
    faults += playing_faults(program)
    for fault in faults:
        print(fault)
    print("FAILED" if faults else "PASSED: every control shown has a name, a role and its actions")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
