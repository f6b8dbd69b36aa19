#!/usr/bin/python3
"""With "Keep playing after leaving the play screen" on, a user plays an item, goes Back to the list
and the item sounds on; the program is killed there. The next start must resume it within five
seconds of the point heard.

Driven as a user (through a screen reader's bus, AT-SPI): the home menu's "Resume", Play, Back. (A
catalogue row is chosen, not opened, by its accessible action, so the way in is "Resume".) Run by atspi_walk.sh, which provides the display and the buses. Exits 0 when it holds, 1 with
what went wrong, 77 when the bindings are missing (CTest counts that as skipped).
"""
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from atspi_walk import find, press, pyatspi, showing, walk

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "src", "dataobj", "samples", "S-1-1.mp3")
DATABASE = os.path.join("com.orbekin.vr", "com.orbekin.vr.db")
HEARD_S = 12

BITRATES = [[0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0],
            [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0]]
RATES = [[11025, 12000, 8000], [0, 0, 0], [22050, 24000, 16000], [44100, 48000, 32000]]


def frames(data):
    """The MPEG layer III frames of a file, without its ID3v2 tag and its Xing/Info frame."""
    at = 0
    if data[:3] == b"ID3":
        at = 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F))
    out = []
    while at + 4 <= len(data):
        b1, b2 = data[at + 1], data[at + 2]
        if data[at] != 0xFF or (b1 & 0xE0) != 0xE0:
            at += 1
            continue
        version = (b1 >> 3) & 3
        bitrate = BITRATES[0 if version == 3 else 1][b2 >> 4] * 1000
        rate = RATES[version][(b2 >> 2) & 3]
        if not bitrate or not rate:
            at += 1
            continue
        size = (144 if version == 3 else 72) * bitrate // rate + ((b2 >> 1) & 1)
        frame = data[at:at + size]
        if not out and (b"Xing" in frame or b"Info" in frame):
            at += size
            continue
        out.append(frame)
        at += size
    return out


def application(timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is not None and (candidate.name or "").lower().startswith("varelta"):
                return candidate
        time.sleep(0.3)
    return None


def named(role, name):
    return lambda n: n.getRole() == role and (n.name or "").startswith(name)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def button(name):
    return lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name


def shown(app):
    """The roles and names on show, for a failure's message."""
    if app is None:
        return "nothing"
    return ", ".join(f"{n.getRoleName()} {n.name!r}" for n in walk(app) if showing(n) and n.name)


def choose(app, predicate, then, attempts=3):
    """Presses what `predicate` finds until what `then` finds shows. A list still filling in may
    hand out a row that is gone by the time it is pressed: it is looked up again."""
    for _ in range(attempts):
        node = find(app, predicate) if app is not None else None
        if node is None:
            return False
        press(node)
        if find(app, then, timeout=4) is not None:
            return True
    return False


def gone(app, predicate, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if find(app, predicate, timeout=0.2) is None:
            return True
        time.sleep(0.2)
    return False


class Program:
    def __init__(self, data):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", LANGUAGE="en", LC_ALL="C.UTF-8")
        self.proc = subprocess.Popen([sys.argv[1], "--data-dir", data, "--download-host", "http://127.0.0.1:9"],
                                     env=env)
        self.app = application()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)  # no chance to save anything
            self.proc.wait(10)
        # The bus forgets the program a little later.
        end = time.time() + 10
        while application(timeout=0.5) is not None and time.time() < end:
            time.sleep(0.3)


def prepare(path):
    """The first sermon gets a minute of recording, starts at 0 and is the last one played; the setting
    is on."""
    minute = frames(open(SAMPLE, "rb").read())
    minute = b"".join(minute[i % len(minute)] for i in range(2297))
    db = sqlite3.connect(path)
    uid, = db.execute("SELECT uid FROM empThree WHERE type = 'S' ORDER BY seq, part LIMIT 1").fetchone()
    db.execute("DELETE FROM recordingPiece WHERE et_id = ?", (uid,))
    db.execute("DELETE FROM recording WHERE et_id = ?", (uid,))
    db.execute("UPDATE empDetail SET position = 0 WHERE et_id = ?", (uid,))
    db.execute("INSERT INTO recording (et_id, expected, complete) VALUES (?, ?, 1)", (uid, len(minute)))
    db.execute("INSERT INTO recordingPiece (et_id, offset, bytes) VALUES (?, 0, ?)", (uid, minute))
    db.execute("UPDATE empThree SET hasFile = 'TRUE' WHERE uid = ?", (uid,))
    db.execute("INSERT OR REPLACE INTO sysParam (uid, version, id, paramvalue, type) "
               "VALUES (lower(hex(randomblob(16))), 0, 'KEEP_PLAYING', 'TRUE', 'STRING')")
    db.execute("INSERT OR REPLACE INTO sysParam (uid, version, id, paramvalue, type) "
               "VALUES (lower(hex(randomblob(16))), 0, 'LAST_PLAYED_EMPTHREE_UID', ?, 'STRING')", (uid,))
    db.commit()
    db.close()
    return uid


def main():
    with tempfile.TemporaryDirectory() as data:
        path = os.path.join(data, DATABASE)
        first = Program(data)
        if first.app is None or find(first.app, lambda n: n.getRole() == pyatspi.ROLE_LIST) is None:
            first.kill()
            print("FAILED: the program never showed its home menu on the accessibility bus")
            return 1
        first.kill()
        if not os.path.exists(path):
            print(f"FAILED: no {DATABASE} in the data folder")
            return 1
        uid = prepare(path)

        second = Program(data)
        try:
            app = second.app
            # Sounding, the play screen's Play is disabled.
            steps = [("the home menu's Resume", named(pyatspi.ROLE_LIST_ITEM, "Resume"), button("Play")),
                     ("Play", button("Play"), lambda n: button("Play")(n) and not enabled(n))]
            for what, predicate, then in steps:
                if not choose(app, predicate, then):
                    print(f"FAILED: {what} led nowhere; shown: {shown(app)}")
                    return 1
            started = time.time()
            time.sleep(2)
            back = find(app, button("Back"))
            if back is None:
                print("FAILED: no Back on the play screen")
                return 1
            press(back)
            # Back on the list (after the play screen's leave delay), the strip's own button says the
            # sound goes on.
            if not gone(app, button("Stop")):
                print(f"FAILED: Back did not leave the play screen; shown: {shown(app)}")
                return 1
            if find(app, button("Pause")) is None or find(app, button("Play"), timeout=0.5) is not None:
                print(f"FAILED: after Back nothing sounds on; shown: {shown(app)}")
                return 1
            time.sleep(max(0.0, started + HEARD_S - time.time()))
            heard_ms = (time.time() - started) * 1000
        finally:
            second.kill()

        third = Program(data)
        try:
            # The start applies what the killed one left before the home menu shows "Resume".
            if third.app is None or find(third.app, named(pyatspi.ROLE_LIST_ITEM, "Resume")) is None:
                print("FAILED: the next start offers no Resume")
                return 1
            db = sqlite3.connect(path)
            position, = db.execute("SELECT position FROM empDetail WHERE et_id = ?", (uid,)).fetchone()
            db.close()
        finally:
            third.kill()
        print(f"heard {heard_ms:.0f} ms, resumes at {position:.0f} ms")
        if not heard_ms - 5000 <= position <= heard_ms + 1000:
            print("FAILED: the resume point is not within five seconds of the point heard")
            return 1
        print("PASSED")
        return 0


if __name__ == "__main__":
    sys.exit(main())
