#!/usr/bin/env python3
"""The mixer window beside the project's window, as an engineer meets it.

Runs the built program on the display it is given (scripts/xvfb-run -s
1366x768 in the test: a window manager; a screen too low for the expanded
strips, wide enough to leave some of the project's window uncovered) on
the audio device layer's dummy driver with 8 inputs, and drives it only
through X input (xdotool; the window helpers are mainjob.py's):

  a new project; Devices / Mixer; "Expanded" chosen from the control
  strip's "Sections" box. Then:
  - the mixer opens below the project window's transport bar (its Record
    button still shows), lower than the expanded strips: their faders
    shortened, they show their foot, every fader at once; the vertical
    bar's trough scrolls them and the wheel over a strip's top label
    brings them back; the wheel over the first fader moves that fader and
    not the strips;
  - a click into the main (project) window brings it in front of the
    mixer (the window manager's stacking order, _NET_CLIENT_LIST_STACKING),
    and Devices / Mixer brings the mixer back in front (on a screen as
    narrow as the mixer, 1024 pixels, the click goes to the project
    window's menu bar above the mixer, right of its menus);
  - minimising the mixer leaves the main window shown;
  - File / Close of the project leaves no mixer window mapped;
  - the project (saved as it closed, its mixer open) opened again from its
    file in a new run opens its mixer window where it was, as wide.
The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: mixerwindow.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import mixerlevels as levels  # noqa: E402  the control strip's boxes
import mixerscreen as screen  # noqa: E402  the fader's look

# A point on the first strip's top label (the extended section's title,
# "Input Filter" for the EQs shown at first): no control lies there.
LABEL = (levels.LEFT + 60, 8)
STRIP = 120  # a wide strip's width


def stacking():
    """The client windows from bottom to top, as the window manager has them."""
    out = job.run("xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING").stdout
    text = out.split("#", 1)[1] if "#" in out else ""
    return [int(w, 16) for w in text.replace(",", " ").split()]


def above(upper, lower):
    """Whether the first window lies above the second in the stacking order."""
    order = stacking()
    return int(upper) in order and int(lower) in order and order.index(int(upper)) > order.index(int(lower))


def mapped(wid):
    out = job.run("xwininfo", "-id", wid).stdout
    return "IsViewable" in out


def session(version):
    program, main, mixer = screen.expanded_mixer(version, "Stack")

    # Below the transport bar the expanded strips are cut short (their
    # faders shorter) and show their foot: every fader shows at once; the
    # trough above the vertical bar's handle scrolls them, and the wheel
    # over a strip's top label brings them back.
    picture = headers.Picture(mixer, "expanded")
    first, second = screen.FADER_LEFT, screen.FADER_LEFT + STRIP
    before = screen.handle_row(picture, first)
    for _ in range(12):
        job.click(mixer, picture.width - screen.SCROLL_BAR // 2, screen.SCROLL_BAR + 8)
        time.sleep(0.3)
    job.screen_picture("screen-wheeled.png")
    scrolled = screen.handle_row(headers.Picture(mixer, "wheeled"), first)
    screen.wheel(mixer, LABEL[0], LABEL[1], 5, 15)
    picture = headers.Picture(mixer, "wheeled-back")
    row, beside = screen.handle_row(picture, first), screen.handle_row(picture, second)
    if before is None or row is None or beside is None:
        job.fail("the expanded strips do not show their faders on the 1366 x 768 screen (%s, then %s)" % (before, row))
    elif scrolled == before or row != before:
        job.fail("the strips cut short did not scroll and come back (%s, %s, then %s)"
                 % (before, scrolled, row))
    else:
        # Over the fader the wheel moves that fader (down: lower), and the
        # strips stay where they are (the next strip's fader has not moved).
        screen.wheel(mixer, first + screen.FADER_WIDTH // 2, row, 5, 5)
        picture = headers.Picture(mixer, "fader-wheeled")
        moved, still = screen.handle_row(picture, first), screen.handle_row(picture, second)
        if moved is None or moved <= row:
            job.fail("the wheel over the fader did not lower it (%s, then %s)" % (row, moved))
        if still != beside:
            job.fail("the wheel over the fader scrolled the strips (%s, then %s)" % (beside, still))

    # The project's window clicked comes in front of the mixer; the menu
    # brings the mixer back.
    if not above(mixer, main):
        job.fail("the mixer did not open in front of the project's window")
    x, y, width, height = screen.geometry(main)
    mx, my, mwidth, mheight = screen.geometry(mixer)
    # A point of the main window's work area that the mixer leaves uncovered.
    spot = None
    for px in (width - 60, 40):
        if not mx <= x + px < mx + mwidth:
            spot = (px, height // 2)
            break
    if spot is None and my > y + 24:
        # A screen as narrow as the mixer (1024 pixels): it covers the
        # project window's whole width below the transport bar, and the
        # user clicks the part still in sight above it, the menu bar right
        # of its menus (no menu opens there).
        spot = (width - 60, 10)
    if spot is None:
        job.fail("the mixer covers the whole project window")
    else:
        job.click(main, *spot)
        try:
            job.wait_for("the project window in front", lambda: above(main, mixer), 10)
        except RuntimeError as error:
            job.fail(str(error))
        job.screen_picture("screen-main-front.png")
    job.menu(main, "dm", "Mixer")
    try:
        job.wait_for("the mixer in front again", lambda: above(mixer, main), 10)
    except RuntimeError as error:
        job.fail(str(error))

    # Minimised, the mixer goes alone; the menu shows it again.
    job.run("xdotool", "windowminimize", "--sync", mixer, timeout=10)
    time.sleep(0.5)
    if mapped(mixer):
        job.fail("the mixer did not minimise")
    if not mapped(main):
        job.fail("minimising the mixer hid the project's window")
    job.menu(main, "dm", "Mixer")

    # File / Close (the fader moved: the question to save, answered with
    # Return, saves): the mixer goes with the project.
    placed = screen.geometry(mixer)
    alerts = job.Alerts(version)
    alerts.main = main
    job.activate(main)
    job.keys("F10", "alt+f", "Down", "c")
    job.dismiss_alert(alerts, "the question to save", "screen-close-question.png")
    try:
        job.wait_for("the project to close", lambda: job.title_of(main) == version, 30)
        job.wait_for("the mixer window to go", lambda: not job.windows("Mixer"), 15)
    except RuntimeError as error:
        job.fail(str(error))
    job.screen_picture("screen-closed.png")
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)
    reopened(version, placed)


def reopened(version, placed):
    """The project saved with its mixer open, opened again from its file in
    a new run: the mixer window opens with it, where it was and as wide."""
    env = job.dummy_environment(os.path.join(job.work, "home"), "vd-mixerstack-none")
    program = job.start_program(env, os.path.join(job.work, "Stack", "Stack.vxpr"))
    title = version + " - Stack"
    main = job.wait_for("the project's window again", lambda: next(
        (w for w in job.project_windows(title) if job.titled(w, title)), None))
    try:
        mixer = job.wait_for("the mixer window with the project", lambda: next(
            (w for w in job.windows("Mixer") if mapped(w)), None), 20)
    except RuntimeError as error:
        job.fail(str(error))
        mixer = None
    time.sleep(2)
    job.screen_picture("screen-reopened.png")
    if mixer:
        # Its strips drawn: the first fader's handle shows.
        if not screen.fader_seen(headers.Picture(mixer, "reopened")):
            job.fail("the reopened mixer shows no fader of its first strip")
        x, y, width, height = screen.geometry(mixer)
        # The window manager places the frame; the content lies where it
        # was within the frame's few pixels.
        if abs(x - placed[0]) > 8 or abs(y - placed[1]) > 40 or width != placed[2]:
            job.fail("the mixer opened at (%d, %d), %d wide, not at (%d, %d), %d wide as it was saved"
                     % (x, y, width, placed[0], placed[1], placed[2]))
        if not above(mixer, main):
            job.fail("the reopened mixer is not in front of the project's window")
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
