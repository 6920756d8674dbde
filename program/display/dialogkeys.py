#!/usr/bin/env python3
"""The dialogs worked by the keyboard alone, through the window: Tab reaches
their option menus, and one Escape closes them.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 and -s 1600x1000 in the tests) on the audio device layer's dummy
driver, and drives it only through X input (xdotool; the window helpers are
mainjob.py's):

  a new project; Settings (F2): Tab pressed again and again goes round every
  control that takes the keyboard; each of the dialog's option menus (the
  driver, the sample rate, the block size, the audio priority, the
  project's sample rate, bit depth and frame rate, the time code's MIDI
  input, the output mode; each beside a label of its own) takes the focus
  on the way and shows it (its field's edge drawn in the focus colour,
  pictured). On the block size menu, Space opens its menu (pictured) and
  Escape shuts the menu alone; Down steps the menu, Up steps it back.
  A click into the pre-record field and Escape with nothing typed close
  Settings at once (a second Escape was needed: the first only ended the
  field's edit); with a digit typed the first Escape drops it and leaves
  Settings open, the second closes it. The add-track dialog (a modal
  dialog): its count field clicked, one Escape closes it. Project Setup
  from the Project menu, its start time holding the focus: one Escape
  closes it (the time field took the first). Our floating
  windows in front close on one Escape as the dialogs do: the record panel
  with its Artist field clicked (a second Escape was needed), the marker
  window and the performance window (both stayed open).

Which control holds the focus is read from the window's pictures: a menu
has it when the top edge of its field differs from the picture taken before
the first Tab. The pictures stay in the test's folder (VD_KEEP_RUN keeps
them). Usage: dialogkeys.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window's pictures
import transportkeys  # noqa: E402  the dummy driver's settings

# The option menus of the Settings dialog: the audio system page's (placed
# in the page) and the dialog's own.
PAGE_MENUS = ("qdrvDriver", "selectSampleRate", "blockSize", "audioPriority")
DIALOG_MENUS = ("samplerate", "samplesize", "framerate", "panlaw", "inputPort", "outputMode")
# More than the dialog's controls that take the keyboard: a walk round.
TABS = 45


def settings_menus():
    """Each option menu's field in the Settings window: name -> (x, y, w, h)."""
    dialog, page = job.skin_places("VXSettingsDialog"), job.skin_places("AudioSystemSetup")
    base = dialog["AudioSystemSetup"]
    menus = {name: (base[0] + page[name][0], base[1] + page[name][1], page[name][2], page[name][3])
             for name in PAGE_MENUS}
    menus.update({name: dialog[name] for name in DIALOG_MENUS})
    return menus


def edge_differs(picture, before, place):
    """Whether most of the top edge of the field differs from the picture
    before: the focus ring is drawn there."""
    x, y, w, _ = place
    if y >= picture.height or x + w > picture.width:
        return False
    changed = sum(1 for xx in range(x, x + w) if picture.at(xx, y) != before.at(xx, y))
    return changed > w // 2


def open_settings(main):
    for _ in range(3):
        job.activate(main)
        job.keys("F2")
        try:
            wid = job.wait_for("Settings", lambda: job.window("Settings"), 15)
            time.sleep(1.0)
            return wid
        except RuntimeError:
            job.keys("Escape")
    raise RuntimeError("Settings did not open")


def closed_by_escapes(wid, name, most=2):
    """Escape pressed until the window goes: how many it took (None: still
    open after most)."""
    for count in range(1, most + 1):
        job.keys("Escape")
        try:
            job.wait_for(name + " closed", lambda: job.window(name) is None, 3)
            return count
        except RuntimeError:
            pass
    return None


def tab_round(main):
    """Settings walked by Tab: the first Tab each menu took the focus at."""
    wid = open_settings(main)
    # The pointer off the window: no tip, no hover changes the pictures.
    job.run("xdotool", "mousemove", "0", "0")
    time.sleep(0.5)
    menus = settings_menus()
    before = headers.Picture(wid, "settings-keys-0")
    reached = {}
    for tab in range(1, TABS + 1):
        job.keys("Tab")
        time.sleep(0.3)
        picture = headers.Picture(wid, "settings-tab")
        for name, place in menus.items():
            if name not in reached and edge_differs(picture, before, place):
                # Pictured as it shows the focus.
                reached[name] = tab
                os.replace(os.path.join(job.work, "settings-tab.png"),
                           os.path.join(job.work, "settings-focused-%s.png" % name))
                break
        if len(reached) == len(menus):
            break
    print("Tab reached the menus at %s" % sorted(reached.items(), key=lambda item: item[1]), flush=True)
    for name in menus:
        if name not in reached:
            job.fail("Tab never reached the Settings option menu %s in %d presses" % (name, TABS))
    return wid, reached


def menu_by_keys(wid):
    """The block size menu focused by Tab: Space opens its menu, Escape
    shuts the menu alone; Down and Up step it."""
    menus = settings_menus()
    place = menus["blockSize"]
    before = headers.Picture(wid, "block-size-before")
    for _ in range(TABS):
        job.keys("Tab")
        time.sleep(0.3)
        if edge_differs(headers.Picture(wid, "block-size-tab"), before, place):
            break
    else:
        job.fail("Tab did not come round to the block size menu again")
        return
    shown = set(job.search("--onlyvisible", "--name", "."))
    job.keys("space")
    try:
        popup = job.wait_for("the block size menu open by Space", lambda: next(
            iter(set(job.search("--onlyvisible", "--name", ".")) - shown), None), 10)
    except RuntimeError:
        job.fail("Space on the focused block size menu did not open its menu")
        popup = None
    if popup:
        time.sleep(0.5)
        job.run("import", "-window", "root", os.path.join(job.work, "block-size-menu-open.png"), timeout=30)
        job.keys("Escape")
        try:
            job.wait_for("the menu shut by Escape",
                         lambda: popup not in job.search("--onlyvisible", "--name", "."), 10)
        except RuntimeError:
            job.fail("Escape did not shut the block size menu")
        time.sleep(0.5)
        if job.window("Settings") is None:
            job.fail("the Escape that shut the block size menu closed Settings too")
            return
    # Down steps the menu (its field's text changes), Up steps it back.
    # Each key's step waited for in the field's text (a loaded machine
    # draws it later than any fixed pause).
    x, y, w, h = place

    def text(picture):
        return [picture.at(xx, y + h // 2) for xx in range(x + 2, x + w - 16)]

    shown = text(headers.Picture(wid, "block-size-focused"))
    job.keys("Down")
    try:
        job.wait_for("Down stepping the focused block size menu",
                     lambda: text(headers.Picture(wid, "block-size-stepped")) != shown, 10)
    except RuntimeError:
        job.fail("Down on the focused block size menu did not step it")
        return
    job.keys("Up")
    try:
        job.wait_for("Up stepping the block size menu back",
                     lambda: text(headers.Picture(wid, "block-size-back")) == shown, 10)
    except RuntimeError:
        job.fail("Up on the focused block size menu did not step it back")


def escape_in_field(main):
    """Settings' pre-record field: nothing typed, one Escape closes
    Settings; a digit typed, the first drops it, the second closes."""
    dialog, page = job.skin_places("VXSettingsDialog"), job.skin_places("AudioSystemSetup")
    base = dialog["AudioSystemSetup"]
    x, y, w, h = page["preRecordTime"]
    for typed, wanted in (("", 1), ("7", 2)):
        wid = open_settings(main)
        job.activate(wid)
        job.click(wid, base[0] + x + w // 2, base[1] + y + h // 2)
        if typed:
            job.keys(typed)
        time.sleep(0.5)
        job.run("import", "-window", wid, os.path.join(job.work, "pre-record-%s.png" % (typed or "untouched")),
                timeout=30)
        took = closed_by_escapes(wid, "Settings", 3)
        if took != wanted:
            job.fail("Settings with %s in the pre-record field closed after %s Escapes, not %d"
                     % ("a digit typed" if typed else "nothing typed", took, wanted))
            if took is None:
                job.click_view(wid, dialog, "cancel")


def add_track_escape(main):
    """The add-track dialog: a click into its count field, one Escape
    closes it."""
    dialog = job.menu(main, "pa", "Add Audio Tracks")
    job.activate(dialog)
    time.sleep(0.8)
    job.click(dialog, 126 + 40, 12 + 12)
    time.sleep(0.5)
    took = closed_by_escapes(dialog, "Add Audio Tracks", 3)
    if took != 1:
        job.fail("the add-track dialog with its count field clicked closed after %s Escapes, not 1" % took)


def project_setup_escape(main):
    """Project Setup opened from the Project menu, its start time holding
    the focus: one Escape closes it (the time field took the first)."""
    dialog = job.menu(main, "pj", "Project Setup")
    job.wait_active(dialog, "Escape in Project Setup")
    time.sleep(0.5)
    job.run("import", "-window", dialog, os.path.join(job.work, "escape-project-setup.png"), timeout=30)
    took = closed_by_escapes(dialog, "Project Setup", 3)
    if took != 1:
        job.fail("Project Setup, its start time focused, closed after %s Escapes, not 1" % took)


def panels_escape(main, project):
    """Our floating windows close on one Escape while they have the focus,
    as the dialogs do: the record panel with its Artist field clicked (a
    second Escape was needed), the marker window and the performance
    window (Escape left both open)."""
    places = job.skin_places("VXRecordPanel")
    x, y, w, h = places["artist"]
    for title, letters, click in (("Record Panel", "pr", (x + w // 2, y + h // 2)),
                                  ("Marker - " + project, "pm", None),
                                  ("KPX Performance", "pk", None)):
        wid = job.menu(main, letters, title)
        job.wait_active(wid, "Escape in " + title)
        if click:
            job.click(wid, *click)
        time.sleep(0.5)
        job.run("import", "-window", wid, os.path.join(job.work, "escape-%s.png" % letters), timeout=30)
        took = closed_by_escapes(wid, title, 2)
        if took != 1:
            job.fail("the window %s in front closed after %s Escapes, not 1" % (title, took))
            if took is None:
                job.activate(wid)
                job.keys("ctrl+w")


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 2)
    env = job.dummy_environment(home, "vd-dialogkeys-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version), 120)
    folder = os.path.join(job.work, "Keys")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Keys"), 60)

    wid, _ = tab_round(main)
    if job.window("Settings"):
        menu_by_keys(wid)
        job.activate(wid)
        if closed_by_escapes(wid, "Settings", 3) != 1:
            job.fail("Settings with the focus on an option menu did not close by one Escape")
    escape_in_field(main)
    add_track_escape(main)
    project_setup_escape(main)
    panels_escape(main, "Keys")

    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
