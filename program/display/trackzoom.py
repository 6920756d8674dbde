#!/usr/bin/env python3
"""The track zoom button's number dialogs, through the program's window.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 in the test; 1920x1080 by hand) on the audio device layer's dummy
driver with 4 inputs, and drives it only through X input (xdotool; the
window helpers are mainjob.py's, the headers read back as trackheaders.py
reads them):

  a new project of 4 tracks; the track zoom button (the arrow at the foot
  of the track area's vertical scroll bar) opens its menu; "Zoom Tracks N
  Rows" asks in the dialog "Type in number of rows" (pictured), 3 typed over
  its 4 makes every header three rows high (taller than before, all alike);
  "Zoom N Tracks" asks in "Type in number of tracks" (pictured), 2 typed
  over its 8 makes the first two headers fill the track area (each about
  half of it); Escape in the rows dialog changes nothing.

The pictures stay in the test's folder (VD_KEEP_RUN keeps them;
VD_TRACKZOOM_SHOTS=FOLDER copies the dialogs' pictures there).
Usage: trackzoom.py PROGRAM
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the headers read from a picture
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 4


def shot(name):
    path = os.path.join(job.work, name + ".png")
    job.run("import", "-window", "root", path, timeout=30)
    folder = os.environ.get("VD_TRACKZOOM_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shutil.copy(path, os.path.join(folder, name + ".png"))


def heights(main, name):
    """The headers' heights, top to bottom, as the window shows them."""
    return [bottom - top for top, bottom, _ in headers.Picture(main, name).rows()]


def zoom_button(main):
    """The track zoom button in the window: the lowest dark arrow in the
    column of the vertical scroll bar (its centre), above the horizontal
    bar at the foot of the track area. None while not drawn."""
    picture = headers.Picture(main, "zoom-button")
    x = picture.width - 9
    dark = [y for y in range(picture.height // 8, picture.height * 7 // 10) if sum(picture.at(x, y)) < 40]
    return (x, dark[-1]) if dark else None


def dialog_answered(main, button, item, title, typed, name):
    """The zoom menu's item chosen by keys (Down as often as its place),
    the dialog's picture kept, the number typed over its own and
    confirmed (or Escape)."""
    for _ in range(3):
        job.activate(main)
        job.click(main, *button)
        job.keys(*(["Down"] * item), "Return")
        try:
            dialog = job.wait_for("the dialog " + title, lambda: job.window(title), 15)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    else:
        job.fail("the track zoom menu did not open \"%s\"" % title)
        return False
    job.activate(dialog)
    shot(name)
    if typed is None:
        job.keys("Escape", "Escape")
    else:
        job.keys("BackSpace", *typed, "Return")
    job.wait_for("the dialog %s to close" % title, lambda: job.window(title) is None, 30)
    return True


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-trackzoom-%d" % os.getpid())
    job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Zoom")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Zoom"))
    first = job.wait_for("the four headers", lambda: (lambda h: h if len(h) == INPUTS else None)(
        heights(main, "headers")))
    button = job.wait_for("the track zoom button", lambda: zoom_button(main))
    shot("project")

    # "Zoom Tracks N Rows" (the menu's fifth item): 3 rows for every track.
    if not dialog_answered(main, button, 5, "Type in number of rows", "3", "zoom-rows-dialog"):
        return
    three = job.wait_for("every header three rows high", lambda: (lambda h: h if len(h) == INPUTS and len(set(h)) == 1
                                                                  and h[0] > first[0] else None)(
        heights(main, "three-rows")))
    print("headers %s, three rows %s" % (first, three), flush=True)

    # Escape in the dialog: nothing changes.
    if not dialog_answered(main, button, 5, "Type in number of rows", None, "zoom-rows-cancelled"):
        return
    after = heights(main, "cancelled")
    if after != three:
        job.fail("Escape in \"Type in number of rows\" changed the headers: %s, were %s" % (after, three))

    # "Zoom N Tracks" (the ninth item): two tracks fill the track area.
    if not dialog_answered(main, button, 9, "Type in number of tracks", "2", "zoom-tracks-dialog"):
        return
    area = button[1]  # the track area's foot, below the last header at most
    two = job.wait_for("two headers filling the track area", lambda: (lambda h: h if h and h[0] > three[0] * 2 and
                                                                      abs(h[0] - h[1]) <= 2 else None)(
        heights(main, "two-tracks")))
    print("two tracks %s, the track area's foot at %d" % (two, area), flush=True)
    shot("two-tracks")


if __name__ == "__main__":
    job.run_window_test(session)
