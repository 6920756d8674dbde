#!/usr/bin/env python3
"""Where the program's windows land, through the window, on the screen the
test is given (scripts/xvfb-run -s 1024x768 or 1600x1000) after a larger
one left them.

First a session on a screen of its own of 1920 x 1080 (a second Xvfb with
the window manager, scripts/xvfb-run), with the home this run keeps: a new
project; Settings, the mixer, the record panel, the marker window and
Plug-in Information opened as a user opens them, each moved low on the
right of that screen and made as large as the window manager lets it, then
closed; the project saved, the program quit. Then, on the given screen,
the program started again with the project: each window opens whole on the
screen (its frame inside the screen, the title bar on it), moved by the
user to a place of this screen, closed and opened again: where it was
left; the program quit and started again: there once more.

A frame is read from the X server: the content's place (xwininfo) less the
decorations the window manager names (_NET_FRAME_EXTENTS); xdotool's
position counts the frame twice. The meter bridge is part of the main
window, placed with it. The pictures stay in the run's folder
(VD_KEEP_RUN) for a person to judge. Usage: windowplaces.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings

WIDE = (1920, 1080)
XVFB_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "xvfb-run")
PROJECT = "Places"
# Each window as the user opens it: its name here, the keys (a menu walked
# with the keyboard, else the window's key command). The new window is the
# one that appears.
WINDOWS = (
    ("settings", ("F2",)),
    ("mixer", ("F10", "alt+d", "Down", "m")),
    ("record-panel", ("ctrl+r",)),
    ("markers", ("ctrl+shift+m",)),
    ("plug-in-information", ("F10", "alt+d", "Down", "l")),
)
# Windows laid out to fit a screen of 1024 x 768 whole: on such a screen
# or a larger one each lies inside it, never at its edge with a part off.
FITS_SMALL_SCREEN = ("settings",)


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


def screen():
    return tuple(int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split())


def frame(wid):
    """(x, y, width, height) of the window's frame on the screen."""
    out = job.run("xwininfo", "-id", wid).stdout
    at = dict(line.split(":", 1) for line in out.splitlines() if ":" in line)
    x, y = int(at["  Absolute upper-left X"]), int(at["  Absolute upper-left Y"])
    w, h = int(at["  Width"]), int(at["  Height"])
    extents = job.run("xprop", "-id", wid, "_NET_FRAME_EXTENTS").stdout
    left, right, top, bottom = ([int(v) for v in re.findall(r"\d+", extents.split("=", 1)[1])]
                                if "=" in extents else (0, 0, 0, 0))
    return x - left, y - top, w + left + right, h + top + bottom


def visible():
    return set(job.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split())


def settled(wid):
    """The frame once it stays the same for half a second."""
    last = None
    for _ in range(40):
        now = frame(wid)
        if now == last:
            return now
        last = now
        time.sleep(0.25)
    return last


def open_window(main, name, keys, known):
    """Opens the window by its keys; its id (a new visible window)."""
    before = visible() | known
    for attempt in range(3):
        job.activate(main)
        job.keys(*keys)
        try:
            wid = job.wait_for(name, lambda: next(iter(visible() - before), None), 15)
            time.sleep(0.5)
            return wid
        except RuntimeError:
            job.keys("Escape", "Escape")
    raise RuntimeError("%s did not open" % name)


def close_window(wid, name):
    """Closed as the user closes it: the close box at the right end of its
    title bar, else Escape (a dialog has no close box)."""
    x, y, w, _ = frame(wid)
    job.run("xdotool", "mousemove", str(x + w - 10), str(y + 10))
    time.sleep(0.2)
    job.run("xdotool", "click", "1")
    try:
        job.wait_for(name + " closed", lambda: wid not in visible(), 5)
    except RuntimeError:
        job.activate(wid)
        job.keys("Escape")
        job.wait_for(name + " closed", lambda: wid not in visible(), 20)


def quit_program(main, program, version):
    """File / Quit; a question to save is answered with Return."""
    for _ in range(5):
        job.activate(main)
        job.keys("F10", "alt+f", "Down", "q")
        try:
            job.wait_for("the program to end or ask", lambda: program.poll() is not None or next(
                (w for w in job.windows(version) if w != main), None), 20)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    if program.poll() is None:
        question = next((w for w in job.windows(version) if w != main), None)
        if question:
            job.activate(question)
            job.keys("Return")
        job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    if program.returncode != 0:
        job.fail("the program ended with %d" % program.returncode)


def environment():
    home = os.path.join(job.work, "home")
    if not os.path.exists(os.path.join(home, ".config")):
        transportkeys.settings(home, 2)
    return job.dummy_environment(home, "vd-places-none")


def wide_session(version):
    """On the 1920 x 1080 screen: the windows left low on the right, large."""
    env = environment()
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version), 120)
    folder = os.path.join(job.work, PROJECT)
    os.makedirs(folder, exist_ok=True)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.title_of(main) == version + " - " + PROJECT, 60)
    known = set()
    for name, keys in WINDOWS:
        wid = open_window(main, name, keys, known)
        job.run("xdotool", "windowsize", wid, "1500", "950")
        time.sleep(0.5)
        x, y, w, h = settled(wid)
        job.run("xdotool", "windowmove", wid, str(WIDE[0] - w - 10), str(WIDE[1] - h - 10))
        time.sleep(0.5)
        print("%s left on %d x %d at %s" % (name, WIDE[0], WIDE[1], settled(wid)), flush=True)
        shot("wide-" + name)
        close_window(wid, name)
        known.add(wid)
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(1)
    quit_program(main, program, version)


def whole(name, place, size, what):
    """The frame inside the screen; a window of a fixed size larger than the
    screen at the screen's left or top edge (its title bar on the screen)."""
    x, y, w, h = place
    inside_x = x >= 0 and x + w <= size[0] if w <= size[0] else x == 0
    inside_y = y >= 0 and y + h <= size[1] if h <= size[1] else y == 0
    if not (inside_x and inside_y):
        job.fail("%s %s: its frame %d, %d, %d x %d leaves the %d x %d screen" % (name, what, x, y, w, h, *size))
    elif (w > size[0] or h > size[1]) and name in FITS_SMALL_SCREEN and size[0] >= 1024 and size[1] >= 768:
        job.fail("%s is %d x %d, larger than the %d x %d screen it should fit" % (name, w, h, *size))
    elif w > size[0] or h > size[1]:
        print("NOTE: %s is %d x %d, larger than the %d x %d screen: at its edge" % (name, w, h, *size), flush=True)


def start_with_project(version):
    program = job.start_program(environment(), os.path.join(job.work, PROJECT, PROJECT + ".vxpr"))
    main = job.wait_for("the project's window", lambda: job.window(version + " - " + PROJECT), 120)
    return program, main


def session(version):
    if not os.environ.get("VD_PLACES_WIDE_DONE"):
        # The first session on a 1920 x 1080 screen of its own.
        result = subprocess.run([XVFB_RUN, "-s", "%dx%d" % WIDE, sys.executable, os.path.abspath(__file__),
                                 job.PROGRAM, "--wide", job.work], timeout=900)
        if result.returncode != 0:
            raise RuntimeError("the session on the 1920 x 1080 screen failed")
    size = screen()
    program, main = start_with_project(version)
    known, placed = set(), {}
    for index, (name, keys) in enumerate(WINDOWS):
        wid = open_window(main, name, keys, known)
        opened = settled(wid)
        print("%s from 1920 x 1080 on %d x %d at %s" % (name, size[0], size[1], opened), flush=True)
        shot("%s-from-1920x1080" % name)
        whole(name, opened, size, "left on 1920 x 1080")
        # Moved by the user to a place of this screen, closed, opened again.
        target = (max(0, min(40 + 30 * index, size[0] - opened[2])), max(0, min(60 + 20 * index, size[1] - opened[3])))
        job.run("xdotool", "windowmove", wid, str(target[0]), str(target[1]))
        job.wait_for(name + " moved", lambda: settled(wid)[:2] != opened[:2] or opened[:2] == target, 10)
        placed[name] = settled(wid)
        print("%s moved to %s" % (name, placed[name]), flush=True)
        close_window(wid, name)
        known.add(wid)
        wid = open_window(main, name, keys, known - {wid})
        again = settled(wid)
        if abs(again[0] - placed[name][0]) > 2 or abs(again[1] - placed[name][1]) > 2:
            job.fail("%s opened again at %s, not where it was left (%s)" % (name, again[:2], placed[name][:2]))
        close_window(wid, name)
    quit_program(main, program, version)

    # Started again: each window where it was left.
    program, main = start_with_project(version)
    known = set()
    for name, keys in WINDOWS:
        wid = open_window(main, name, keys, known)
        again = settled(wid)
        shot("%s-reopened" % name)
        whole(name, again, size, "after the restart")
        if abs(again[0] - placed[name][0]) > 2 or abs(again[1] - placed[name][1]) > 2:
            job.fail("%s came back at %s after the restart, not where it was left (%s)" %
                     (name, again[:2], placed[name][:2]))
        close_window(wid, name)
        known.add(wid)
    quit_program(main, program, version)


if __name__ == "__main__":
    if "--wide" in sys.argv:
        # The nested session: the outer run's folder, its home with it.
        job.work = sys.argv[sys.argv.index("--wide") + 1]
        os.environ["VD_KEEP_RUN"] = "1"  # the outer run cleans up
        job.run_window_test(wide_session)
    else:
        job.run_window_test(session)
