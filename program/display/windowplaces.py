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

Before that, on the given screen, Settings is worked as a user works it
(settings_walk): Device Setup's question and word come above Device Setup,
a pre-record time cancelled and one applied with OK (the settings file
holds the applied one after the quit), and Alt+E opens Edit with the
pointer left over another title of the menu bar, on its first enabled
item with that item's submenu shut. Settings (F2) and Key Commands take
the keys when they open: Space typed there leaves the transport stopped, Escape closes
them and the project window has the keys again.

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


def pointer():
    """The pointer's place on the screen."""
    spot = dict(re.findall(r"(\w+):(-?\d+)", job.run("xdotool", "getmouselocation").stdout))
    return int(spot.get("x", -1)), int(spot.get("y", -1))


def visible():
    return set(job.search("--onlyvisible", "--name", "."))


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


def managed(wid):
    """Whether the window is one the window manager frames: a tooltip or a
    menu (override-redirect) is none. A tip that showed under the resting
    pointer once a narrower window left it uncovered was taken for the
    window opened."""
    out = job.run("xwininfo", "-id", wid).stdout
    return "Override Redirect State: yes" not in out


def open_window(main, name, keys, known):
    """Opens the window by its keys; its id (a new visible window the
    window manager frames)."""
    before = visible() | known
    for attempt in range(3):
        job.activate(main)
        job.keys(*keys)
        try:
            wid = job.wait_for(name, lambda: next((w for w in visible() - before if managed(w)), None), 15)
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
    job.wait_for("the project's title", lambda: job.titled(main, version + " - " + PROJECT), 60)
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


def stacking():
    """Our top-level windows from the bottom of the stack to its top, as
    the window manager keeps them (_NET_CLIENT_LIST_STACKING)."""
    out = job.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    return [str(int(v, 16)) for v in re.findall(r"0x[0-9a-fA-F]+", out)]


def alert_over(version, main, below, what):
    """Waits for one of our alerts (the program's title, not the main
    window) and checks that the window manager keeps it above the dialog
    it was asked from: an alert under a modal dialog takes the keys out of
    sight. Answers the alert's id."""
    alert = job.wait_for(what, lambda: next((w for w in job.windows(version) if w != main), None), 20)
    time.sleep(0.5)
    order = stacking()
    if alert not in order or below not in order or order.index(alert) < order.index(below):
        job.fail("%s lies under the dialog it was asked from (stacking %s, alert %s, dialog %s)"
                 % (what, order, alert, below))
    return alert


def settings_path():
    return os.path.join(job.work, "home", ".config", "Velora Dozu 1", "Defaults.xml")


def stored_pre_record():
    """The pre-record time the settings file holds, in ms (None without)."""
    try:
        text = open(settings_path(), encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    group = text.find('value="KPX Multitrack"')
    found = re.search(r'name="PreRecordMilliseconds" value="(\d+)"', text[group:]) if group >= 0 else None
    return int(found.group(1)) if found else None


def settings_walk(main, version, known):
    """Settings as a user works it: Device Setup's Reset Port Names asks
    above Device Setup (Cancel), its Control Panel tells above it that the
    dummy device has none, Device Setup closed; the pre-record time typed
    and Cancel, typed again and OK (the settings file holds it after the
    quit). Then the drawn menu bar: a click on "Devices" and Escape leave
    the pointer over that title; Alt+E opens Edit under it all the same."""
    dialog, audio = job.skin_places("VXSettingsDialog"), job.skin_places("AudioSystemSetup")
    setup = job.skin_places("QdrvDeviceSetup")
    base = dialog["AudioSystemSetup"]

    def click_audio(wid, name):
        x, y, w, h = audio[name]
        job.click(wid, base[0] + x + min(20, w // 2), base[1] + y + h // 2)

    wid = open_window(main, "settings", ("F2",), known)
    shot("settings-walk")
    job.activate(wid)
    click_audio(wid, "qdrvDeviceSetup")
    device = job.wait_for("Device Setup", lambda: job.window("Device Setup"), 20)
    for button, what, answer in (("resetPorts", "the question to reset the port names", "Escape"),
                                 ("controlPanel", "the word that the device has no control panel", "Return")):
        job.activate(device)
        job.click_view(device, setup, button)
        alert = alert_over(version, main, device, what)
        shot("settings-walk-" + button)
        job.activate(alert)
        job.keys(answer)
        job.wait_for(what + " answered", lambda: alert not in job.windows(version), 20)
    job.activate(device)
    job.keys("Escape")
    job.wait_for("Device Setup closed", lambda: job.window("Device Setup") is None, 20)
    for seconds, button in (("7", "cancel"), ("6", "ok")):
        if job.window("Settings") is None:
            wid = open_window(main, "settings", ("F2",), known)
        job.activate(wid)
        click_audio(wid, "preRecordTime")
        job.keys("ctrl+a", seconds, "Tab")
        job.click_view(wid, dialog, button)
        job.wait_for("Settings closed by " + button, lambda: job.window("Settings") is None, 20)
        known.add(wid)

    # Each step waits for the state it leaves: under load the Devices menu
    # may open after the Escape meant for it, and another new window (a
    # menu opening late) is not the one Alt+E asked for.
    job.activate(main)
    bar = job.skin_places("VXMainWindow")["MenuBar"]
    left = job.origin(main)[0]
    before = visible()

    def opened():
        """The new menus on the screen and their left edges in the main
        window (the toolkit's 10 x 10 helper lies off the screen)."""
        places = {}
        for wid in visible() - before:
            try:
                x, _, w, _ = frame(wid)
            except KeyError:
                continue  # closed meanwhile
            if x >= 0 and w > 20:
                places[wid] = x - left
        return places

    job.click(main, bar[0] + 190, bar[1] + bar[3] // 2)  # the "Devices" title
    job.wait_for("the Devices menu open after the click",
                 lambda: next((w for w, x in opened().items() if x > 120), None), 30)
    job.keys("Escape")
    job.wait_for("the Devices menu closed by Escape", lambda: not opened(), 30)
    rest = pointer()
    job.keys("alt+e")
    try:
        menu = job.wait_for("the Edit menu open after Alt+E",
                            lambda: next((w for w, x in opened().items() if x <= 120), None), 30)
        try:
            settled(menu)  # a switch to the title under the pointer, a submenu popping, would come now
        except KeyError:
            pass  # gone: said below
    except RuntimeError:
        menu = None
    now = opened()
    shot("alt-e-under-devices")
    if pointer() != rest:
        job.fail("the pointer moved from Devices during the check (%s, then %s)" % (rest, pointer()))
    elif menu not in now:
        job.fail("Alt+E with the pointer left over Devices did not leave Edit's menu open (new menus at %s,"
                 " the pointer at %s)" % (sorted(now.values()), rest))
    elif len(now) > 1:
        # Edit opens on its first enabled item (Range), its submenu shut.
        job.fail("Alt+E opened %d menus (at %s): the first enabled item's submenu popped by itself"
                 % (len(now), sorted(now.values())))
    job.keys("Escape")
    if menu:
        job.wait_for("the Edit menu closed by Escape", lambda: menu not in visible(), 30)


def transport_look(main):
    """The transport bar's position display as the main window shows it."""
    import transportbar as bar
    record = job.skin_places("TransportBar")["record"]
    middle = bar.red_middle(main, record)
    top = middle[1] - (record[1] + record[3] // 2)
    return bar.region(main, bar.control_place("TransportBar", "time"), top)


def dialog_keys(main, known):
    """Settings (F2) and Key Commands take the keys when they open: Space
    typed there does not start the transport behind them, Escape closes
    them, and the keys go back to the project window."""
    for name, keys, title in (("settings", ("F2",), "Settings"),
                              ("key commands", ("F10", "alt+f", "Down", "k"), "Key Commands")):
        job.activate(main)
        time.sleep(0.5)
        still = transport_look(main)
        wid = open_window(main, name, keys, known)
        try:
            job.wait_for(name + " active", lambda: job.run("xdotool", "getactivewindow").stdout.strip() == wid, 10)
        except RuntimeError:
            job.fail("%s opened without the keys (the active window is %s)"
                     % (title, job.run("xdotool", "getactivewindow").stdout.strip()))
        shot("keys-" + name.replace(" ", "-"))
        job.keys("space")
        time.sleep(1.0)
        job.keys("Escape")  # no activation first: the keys are the dialog's
        try:
            job.wait_for(title + " closed by Escape", lambda: wid not in visible(), 10)
        except RuntimeError:
            job.fail("Escape did not close %s: the keys went to the window behind it" % title)
            close_window(wid, name)
        try:
            job.wait_for("the project window active again",
                         lambda: job.run("xdotool", "getactivewindow").stdout.strip() == main, 10)
        except RuntimeError:
            job.fail("%s closed without giving the keys back to the project window" % title)
        # Read with the dialog gone: on a small screen it covers the display.
        started = (transport_look(main) != still).any()
        if started:
            job.fail("Space typed in %s started the transport behind it" % title)
            job.activate(main)
            job.keys("KP_0")  # stopped for the walk that follows
        known.add(wid)


def main_window_floor(main):
    """The main window asked to be made 500 x 400 stays as wide as the
    transport bar needs and as high as the skin allows (1016 x 520: made
    smaller, the bar's meters lay over its clocks), then goes back."""
    was = frame(main)
    job.run("xdotool", "windowsize", main, "500", "400")
    time.sleep(1.0)
    out = job.run("xwininfo", "-id", main).stdout
    size = [int(re.search(name + r":\s+(\d+)", out).group(1)) for name in ("Width", "Height")]
    shot("main-window-smallest")
    if size[0] < 1016 or size[1] < 520:
        job.fail("the main window was made %d x %d, smaller than its transport bar and rows need (1016 x 520)"
                 % tuple(size))
    job.run("xdotool", "windowmove", main, str(was[0]), str(was[1]))
    out = job.run("xprop", "-id", main, "_NET_FRAME_EXTENTS").stdout
    ext = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else [0, 0, 0, 0]
    job.run("xdotool", "windowsize", main, str(was[2] - ext[0] - ext[1]), str(was[3] - ext[2] - ext[3]))
    time.sleep(0.5)


def start_with_project(version):
    program = job.start_program(environment(), os.path.join(job.work, PROJECT, PROJECT + ".vxpr"))
    main = job.wait_for("the project's window", lambda: job.project_window(version + " - " + PROJECT), 120)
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
    settings_walk(main, version, known)
    dialog_keys(main, known)
    main_window_floor(main)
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
    if stored_pre_record() != 6000:
        job.fail("the settings file holds the pre-record time %s ms, not the 6000 ms OK applied (7 s was cancelled)"
                 % stored_pre_record())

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
        # The folder the import of mainjob made for this process is not used:
        # it goes at once (empty), else every passing run would leave it.
        os.rmdir(job.work)
        job.work = sys.argv[sys.argv.index("--wide") + 1]
        os.environ["VD_KEEP_RUN"] = "1"  # the outer run cleans up
        job.run_window_test(wide_session)
    else:
        job.run_window_test(session)
