#!/usr/bin/env python3
"""The expanded mixer window on the screen it is given: within the screen,
its faders always reachable.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 in the test; any size by hand) on the audio device layer's dummy
driver with 8 inputs, and drives it only through X input (xdotool; the
window helpers are mainjob.py's):

  a new project; Devices / Mixer; "Expanded" chosen from the control
  strip's "Sections" box (the strips grow by their extended section); the
  window's frame then lies within the screen, below the project window's
  transport bar (its Record button shows where it did before), and the
  first strip's fader shows at once. Where the screen is too low for the
  strips (below 900 pixels), they are cut short and show their foot:
  clicks on the vertical bar's trough above its handle scroll them, and
  the wheel over a strip's top label brings them back.
  The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: mixerscreen.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import transportkeys  # noqa: E402  the dummy driver's settings
import mixerlevels as levels  # noqa: E402  the control strip's boxes

INPUTS = 8
# The first strip's fader (KPXChannelMeterStrip's "volume" slider, whose
# handle has a white line across its middle), right of the control strip.
FADER_LEFT, FADER_WIDTH = levels.LEFT + 72, 28
SCROLL_BAR = 16  # the vertical bar's width at the window's right edge


def handle_row(picture, left=FADER_LEFT):
    """The row of the white line across a strip's fader handle (the fader's
    column starting at left; the texts there are never as wide), or None
    where no handle shows."""
    for y in range(picture.height):
        if sum(1 for x in range(left, left + FADER_WIDTH) if min(picture.at(x, y)) > 200) >= 18:
            return y
    return None


# The first strip's meter ground (the skin's "#0A0B0D" behind the meter,
# as tall as the fader beside it): a column of it left of the meter.
METER_GROUND_X, METER_GROUND = levels.METER_GROUND_X, levels.METER_GROUND


def fader_length(picture, x=METER_GROUND_X):
    """The first strip's fader length in pixels: the longest run of the
    meter's ground down its column (0 where none shows)."""
    ground = levels.meter_ground(picture, x)
    return ground[1] - ground[0] if ground else 0


def messages():
    """(x, y, width, height) of each low window of its own shown on the
    root (override-redirect: a transient message, a tip), as the X server
    has them."""
    out = job.run("xwininfo", "-root", "-children").stdout
    found = []
    for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M):
        info = job.run("xwininfo", "-id", wid).stdout
        if "Override Redirect State: yes" not in info or "IsViewable" not in info:
            continue
        place = geometry(wid)
        if 10 <= place[3] <= 60 and place[2] >= 40:
            found.append(place)
    return found


def notes():
    """(id, (x, y, width, height)) of each transient message of ours shown:
    an untitled window of the program's, low and wide, either
    override-redirect (a message of no window) or framed by nothing and
    transient for the project window (its note in the info line), which
    the window manager stacks with that window."""
    out = job.run("xwininfo", "-root", "-tree").stdout
    found = []
    for match in re.finditer(r"^\s+(0x[0-9a-f]+) \(has no name\): \(\"velora-dozu\".*?\)\s+(\d+)x(\d+)", out, re.M):
        width, height = int(match.group(2)), int(match.group(3))
        if height < 80 and width > 200 and "IsViewable" in job.run("xwininfo", "-id", match.group(1)).stdout:
            found.append((match.group(1), geometry(match.group(1))))
    return found


def above(upper, lower):
    """Whether the window manager stacks the window upper over lower (both
    windows it keeps: _NET_CLIENT_LIST_STACKING, bottom to top). An
    override-redirect window is none it keeps: False."""
    out = job.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    order = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", out)]
    upper, lower = int(upper, 0), int(lower, 0)
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def above_and_active(upper, lower, name, beneath):
    """The window upper (named name: an alert, a question) stacked over
    lower (beneath: its name) and taking the keys unasked within 30 s;
    each miss a failure of the walk."""
    if not above(upper, lower):
        job.fail("%s lies under %s" % (name, beneath))
    active = lambda: job.run("xdotool", "getactivewindow").stdout.strip()
    try:
        job.wait_for(name + " to take the keys unasked", lambda: active() == upper, 30)
    except RuntimeError:
        job.fail("%s is not the active window (%s is)" % (name, active()))


def fader_seen(picture):
    """Whether the first strip's fader handle shows."""
    return handle_row(picture) is not None


def geometry(wid):
    """(x, y, width, height) of the window's content on the screen, as the
    X server has it (xwininfo: xdotool's position counts the frame twice)."""
    out = job.run("xwininfo", "-id", wid).stdout
    at = {}
    for line in out.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            at[key.strip()] = value.strip()
    return (int(at["Absolute upper-left X"]), int(at["Absolute upper-left Y"]), int(at["Width"]),
            int(at["Height"]))


def wheel(wid, x, y, button, times):
    """The wheel turned at a point of the window: button 4 up, 5 down."""
    job.run("xdotool", "mousemove", "--window", wid, str(x), str(y))
    time.sleep(0.2)
    for _ in range(times):
        job.run("xdotool", "click", str(button))
        time.sleep(0.1)
    time.sleep(0.5)


def expanded_mixer(version, title):
    """The program on the dummy driver with a new project of that title,
    its mixer window opened and "Expanded" chosen (the whole screen
    pictured): (program, main window, mixer window)."""
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-mixer%s-none" % title.lower())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, title)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - " + title))

    # The transport bar's Record button, found before the mixer opens; the
    # mixer opens below the bar and keeps to the room there when its
    # strips grow: Record still shows where it was.
    job.activate(main)
    time.sleep(0.5)
    seen = record_middle(main)
    if seen is None:
        job.fail("no Record button in the project window's transport bar")
    mixer = job.menu(main, "dm", "Mixer")
    time.sleep(1)
    s = levels.Session.__new__(levels.Session)
    s.mixer = mixer
    s.choose(levels.SECTIONS_BOX, levels.EXPANDED)
    time.sleep(1)
    job.screen_picture("screen-expanded.png")
    still = record_middle(main)
    if seen is not None and (still is None or abs(still[0] - seen[0]) > 3 or abs(still[1] - seen[1]) > 3):
        job.fail("the expanded mixer covers the transport bar's Record button (%s, then %s)" % (seen, still))
    return program, main, mixer


def record_middle(main, limit=20):
    """The middle of the transport bar's Record button (its red disc) in
    the project window's picture as the screen shows it, or None where
    nothing red shows there (another window covers it) within the limit
    (seconds): a window just opened or uncovered is drawn later on a
    loaded machine."""
    x, _, w, _ = job.skin_places("TransportBar")["record"]
    deadline = time.monotonic() + limit
    while True:
        picture = headers.Picture(main, "record")
        xs, ys = [], []
        for y in range(min(200, picture.height)):
            for px in range(max(0, x - 10), min(picture.width, x + w + 10)):
                r, g, b = picture.at(px, y)
                if r > 70 and r > 2 * g and r > 2 * b:
                    xs.append(px)
                    ys.append(y)
        if len(ys) >= 50:
            return sum(xs) // len(xs), sum(ys) // len(ys)
        if time.monotonic() > deadline:
            return None
        time.sleep(0.5)


def session(version):
    program, main, mixer = expanded_mixer(version, "Screen")
    screen = [int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split()]
    x, y, width, height = geometry(mixer)
    if y + height > screen[1] or x + width > screen[0] or y < 0:
        job.fail("the mixer window (%d, %d, %d x %d) leaves the %d x %d screen" % (x, y, width, height, *screen))

    picture = headers.Picture(mixer, "expanded")
    if not fader_seen(picture):
        job.fail("the first strip's fader does not show at once")
    elif screen[1] < 900:
        # Below the transport bar the strips are cut short and show their
        # foot: clicks on the vertical bar's trough above its handle take
        # them down (the fader out of its place), the wheel over the first
        # strip's top label (no control there) brings them back.
        before = handle_row(picture)
        for _ in range(12):
            job.click(mixer, picture.width - SCROLL_BAR // 2, SCROLL_BAR + 8)
            time.sleep(0.3)
        job.screen_picture("screen-scrolled.png")
        if handle_row(headers.Picture(mixer, "scrolled")) == before:
            job.fail("the trough above the vertical bar's handle did not scroll the strips")
        wheel(mixer, levels.LEFT + 60, 8, 5, 15)
        back = handle_row(headers.Picture(mixer, "wheel-5"))
        if back != before:
            job.fail("the wheel over a strip's label did not bring the fader back (%s, then %s)" % (before, back))
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
