#!/usr/bin/env python3
"""Each of the program's windows shows first where it stays, through the
window, on the screen the test is given (scripts/xvfb-run -s 1024x768 or
1600x1000).

A window seen for a moment at the screen's middle or its corner and then
moved (the transient message showed centred for 10-20 ms before it went to
the project window's info line) is a flash no look from outside catches
reliably. So the X server's own account is read: xev listens on the root
window's children (the window manager's frames round our windows, our
override-redirect windows) from before the program starts, and hears each
created, configured and mapped in the server's order. For every window the
walk opens, the place and size its outer window had when it was mapped must
be the ones it rests at.

The walk, on the dummy driver with 8 inputs and 2 outputs: a new project
(its note that tracks 3-8 have no output, in the info line, a window of the
project window's: transient for it, never override-redirect, so no other
window lies under it); Settings (F2),
Device Setup from it and the question Reset Port Names asks; Restore
Default Setup's message that there is nothing to do; the record panel, the
marker window, the performance window (these two and the notepad below
the project window's transport bar and tool rows, where the screen has
room), Project Setup, Synchronization
Setup, the notepad, Key Commands, Plug-in Information and the mixer
(twice: its close box only hides it), each opened as a user opens it and
closed; the project saved, the program started again with it: its note. A picture of the
screen is kept of each (VD_KEEP_RUN keeps the run's folder) for a person
to judge. Usage: firstshown.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings
import windowplaces as places  # noqa: E402  frames, visible windows
import mixerscreen as screen  # noqa: E402  the transient messages shown

PROJECT = "Shown"


class RootEvents:
    """The root window's children as the X server tells of them (xev on
    its substructure), read back from xev's log."""

    def __init__(self):
        self.path = os.path.join(job.work, "root-events.txt")
        self.root = int(re.search(r"Window id: (0x[0-9a-f]+)", job.run("xwininfo", "-root").stdout).group(1), 16)
        log = open(self.path, "w")
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], stdout=log,
                                    stderr=subprocess.DEVNULL)
        job.processes.append(self.xev)
        # Listening once a window made now is heard of. A probe mapped
        # before xev has selected the root's events is never heard of (a
        # loaded machine starts xev late), so one unheard within a few
        # seconds gives way to another until the wait's bound.
        end = time.monotonic() + 30
        while True:
            probe = subprocess.Popen(["xmessage", "-geometry", "+0+0", "probe"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                job.wait_for("xev to listen on the root window", lambda: "MapNotify" in self.text(),
                             max(0.5, min(4, end - time.monotonic())))
                break
            except RuntimeError:
                if time.monotonic() >= end:
                    raise
                print("NOTE: xev heard no probe window yet; another one", flush=True)
            finally:
                probe.kill()
                probe.wait()

    def text(self):
        with open(self.path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def mark(self):
        """Where the log stands now: maps after it are the next window's."""
        return len(self.text())

    def account(self, since):
        """Each child of the root: (where it first mapped after the mark,
        where it is now), as (x, y, width, height) with the border."""
        now, first = {}, {}
        text = self.text()
        offset = 0
        for block in text.split("\n\n"):
            start, offset = offset, offset + len(block) + 2
            kind = block.strip().split(" ", 1)[0]
            ids = [int(v, 16) for v in re.findall(r"window (0x[0-9a-f]+)", block)]
            if len(ids) < 2:
                continue
            wid = ids[-1]
            geometry = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", block)
            border = re.search(r"border_width (\d+)", block)
            if kind in ("CreateNotify", "ConfigureNotify") and geometry:
                b = int(border.group(1)) if border else 0
                x, y, w, h = map(int, geometry.groups())
                now[wid] = (x, y, w + 2 * b, h + 2 * b)
            elif kind == "ReparentNotify":
                parent = re.search(r"parent (0x[0-9a-f]+)", block)
                if parent and int(parent.group(1), 16) != self.root:
                    now.pop(wid, None)
            elif kind == "MapNotify" and start >= since and wid not in first and wid in now:
                first[wid] = now[wid]
            elif kind == "DestroyNotify":
                now.pop(wid, None)
        return first, now


def outer(wid):
    """The child of the root that holds the window: the window manager's
    frame round it, else the window."""
    wid = int(wid)
    for _ in range(10):
        out = job.run("xwininfo", "-tree", "-id", str(wid)).stdout
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", out)
        if not parent or parent.group(2):
            return wid
        wid = int(parent.group(1), 16)
    return wid


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


# The tool windows whose first place is (100, 100), moved below the main
# window's transport bar and tool rows (status line and info line) where
# the screen has room: there they lay over the Punch buttons and Signature.
CLEAR_OF_ROWS = ("the marker window", "the performance window", "the notepad")


def tool_rows_bottom(main):
    """Where the main window's transport bar, status line and info line end
    on the screen: the menu bar, the bar, the status view and the info
    line from the top of the window's content (xwininfo's place: xdotool's
    counts the frame twice)."""
    _, number = job.skin_template("VXMainWindow")
    status, _ = job.skin_template("ArrangeStatusView")
    height = number(status.get("size").split(",")[3])
    content = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", job.run("xwininfo", "-id", main).stdout).group(1))
    return content + number("def.menubar.height") + number("def.bar.height") + height + number("def.infoview.h")


class Walk:
    def __init__(self, version):
        self.version = version
        self.count = 0
        home = os.path.join(job.work, "home")
        transportkeys.settings(home, 8)
        self.env = job.dummy_environment(home, "vd-firstshown-none")
        self.events = RootEvents()

    def check(self, name, wid, since, held=None):
        """The window's outer window showed first where it rests now."""
        if held is None:
            places.settled(wid)
        target = outer(wid) if held is None else held
        rest = None
        for _ in range(40):  # the log holds what the server told by now
            first, now = self.events.account(since)
            if target in first and target in now and now[target] == rest:
                break
            rest = now.get(target)
            time.sleep(0.25)
        self.count += 1
        shot("%02d-%s" % (self.count, name.replace(" ", "-").lower()))
        first, now = self.events.account(since)
        if target not in first:
            job.fail("%s: its window's mapping was not heard of" % name)
            return
        print("%s: first shown at %s, rests at %s" % (name, first[target], now.get(target)), flush=True)
        if first[target] != now.get(target):
            job.fail("%s showed first at %d,%d %dx%d, then went to %s: it was not placed before it showed"
                     % (name, *first[target], "%d,%d %dx%d" % now[target] if target in now else "nowhere"))

    def opened(self, name, keys, title=None):
        """Opens a window by its keys (after the main window is activated),
        checks where it first showed; its id."""
        before = places.visible()
        since = self.events.mark()
        job.activate(self.main)
        job.keys(*keys)
        if title:
            wid = job.wait_for(name, lambda: job.window(title), 20)
        else:
            wid = job.wait_for(name, lambda: next((w for w in places.visible() - before if places.managed(w)), None),
                               20)
        self.check(name, wid, since)
        return wid

    def closed(self, wid, name):
        """Closed by Escape, after a click on the window's margin (the keys
        are its own then; dialogkeys.py checks the Escape of a window just
        opened), else by Ctrl+W (the notepad keeps Escape)."""
        job.activate(wid)
        job.click(wid, 4, 4)
        job.keys("Escape")
        try:
            job.wait_for(name + " closed by Escape", lambda: wid not in places.visible(), 10)
        except RuntimeError:
            job.activate(wid)
            job.keys("ctrl+w")
            job.wait_for(name + " closed", lambda: wid not in places.visible(), 10)

    def note(self, since, name, owned=False):
        """A transient message: an override-redirect window of ours, or,
        told in the project window's info line (owned), the project
        window's own: transient for it, framed by nothing, so the window
        manager keeps it above that window alone (over every window, it
        lay over the mixer and the Save dialog)."""
        def find():
            mapped = self.events.account(since)[0]  # an earlier message may still show
            return next((int(wid, 16) for wid, _ in screen.notes() if outer(int(wid, 16)) in mapped), None)
        try:
            note = job.wait_for(name, find, 60)
        except RuntimeError as error:
            job.fail(str(error))
            return
        redirect = "Override Redirect State: yes" in job.run("xwininfo", "-id", str(note)).stdout
        transient = re.search(r"window id # (0x[0-9a-f]+)", job.run("xprop", "-id", str(note), "WM_TRANSIENT_FOR").stdout)
        if owned and (redirect or not transient or int(transient.group(1), 16) != int(self.main)):
            job.fail("%s is no window of the project window's (override-redirect: %s, transient for %s, the project "
                     "window %#x): it shows over every window" % (name, redirect, transient.group(1) if transient else
                                                                    "none", int(self.main)))
        self.check(name, None, since, held=outer(note))

    def settings_and_question(self):
        dialog, audio = job.skin_places("VXSettingsDialog"), job.skin_places("AudioSystemSetup")
        setup = job.skin_places("QdrvDeviceSetup")
        base = dialog["AudioSystemSetup"]
        wid = self.opened("Settings", ("F2",), "Settings")
        x, y, w, h = audio["qdrvDeviceSetup"]
        since = self.events.mark()
        job.activate(wid)
        job.click(wid, base[0] + x + min(20, w // 2), base[1] + y + h // 2)
        device = job.wait_for("Device Setup", lambda: job.window("Device Setup"), 20)
        self.check("Device Setup", device, since)
        since = self.events.mark()
        job.activate(device)
        job.click_view(device, setup, "resetPorts")
        alert = job.wait_for("the question to reset the port names",
                             lambda: next((w for w in job.windows(self.version) if w != self.main), None), 20)
        self.check("the question to reset the port names", alert, since)
        job.activate(alert)
        job.keys("Escape")
        job.wait_for("the question answered", lambda: alert not in job.windows(self.version), 20)
        self.closed(device, "Device Setup")
        self.closed(wid, "Settings")

    def run(self):
        program = job.start_program(self.env)
        self.main = job.wait_for("the main window", lambda: job.main_window_of(self.version), 120)
        folder = os.path.join(job.work, PROJECT)
        os.makedirs(folder, exist_ok=True)
        since = self.events.mark()
        job.new_project(self.main, folder)
        job.wait_for("the project's title", lambda: job.titled(self.main, self.version + " - " + PROJECT), 60)
        self.note(since, "the new project's note that tracks 3-8 have no output", owned=True)
        self.settings_and_question()
        # Restore Default Setup on the new project: a transient message
        # that there is nothing to restore, centred.
        since = self.events.mark()
        job.activate(self.main)
        job.keys("F10", "alt+p", "Down", "s")
        self.note(since, "the message that the setup is the default")
        for name, keys, title in (("the record panel", ("ctrl+r",), "Record Panel"),
                                  ("the marker window", ("ctrl+shift+m",), "Marker - " + PROJECT),
                                  ("the performance window", ("F10", "alt+p", "Down", "k"), "KPX Performance"),
                                  ("Project Setup", ("F10", "alt+p", "Down", "j"), "Project Setup"),
                                  ("Synchronization Setup", ("F10", "alt+p", "Down", "y"), None),
                                  ("the notepad", ("F10", "alt+p", "Down", "n"), None),
                                  ("Key Commands", ("F10", "alt+f", "Down", "k"), "Key Commands"),
                                  ("Plug-in Information", ("F10", "alt+d", "Down", "l"), None),
                                  ("the mixer", ("F10", "alt+d", "Down", "m"), None),
                                  ("the mixer shown again", ("F10", "alt+d", "Down", "m"), None)):
            wid = self.opened(name, keys, title)
            if name in CLEAR_OF_ROWS:
                top, bottom = places.frame(wid)[1], tool_rows_bottom(self.main)
                if top < bottom and bottom + places.frame(wid)[3] <= places.screen()[1]:
                    job.fail("%s opened at the top %d, over the project window's transport bar and tool rows "
                             "(they end at %d)" % (name, top, bottom))
            self.closed(wid, name)
        job.activate(self.main)
        job.keys("ctrl+s")
        path = os.path.join(folder, PROJECT + ".vxpr")
        job.wait_for("the project saved", lambda: os.path.exists(path), 30)
        code = job.menu_quit(self.main, program)
        if code != 0:
            job.fail("the program ended with %d" % code)
        # Started with the project: its note waits for the project's view
        # and opens in the info line (it was once seen at the screen's
        # corner or middle first).
        since = self.events.mark()
        program = job.start_program(self.env, path)
        self.main = job.wait_for("the project's window", lambda: job.project_window(self.version + " - " + PROJECT),
                                 120)
        self.note(since, "the opened project's note that tracks 3-8 have no output", owned=True)
        code = job.menu_quit(self.main, program)
        if code != 0:
            job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(lambda version: Walk(version).run())
