#!/usr/bin/env python3
"""Settings left open follows the project's setup, through the window.

Runs the built program on the display it is given on the audio device
layer's dummy driver and drives it only through X input (xdotool; the
window helpers are mainjob.py's):

  a new project; Settings (F2) opened and left open; Project Setup from the
  Project menu, its stereo pan law and bit depth chosen from their menus
  ("-3 dB", "16 Bit"), OK: the open Settings' pan law and bit depth fields
  show another law and size (they kept the values read when Settings
  opened); pictured. The project closed (File / Close, saved) while
  Settings stays open: Settings is still there, its project pane saying
  "No project is open." where the fields stood (it kept them, greyed;
  pictured). A second project made (File / New Project...): the pane shows
  its fields again (pictured). The first project opened over it (File /
  Open, the open project switches): the pane shows the first project's
  pan law again (pictured); Settings' OK closes it and the program quits
  cleanly (an OK after the close wrote into the freed project).

The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: settingsfollow.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogkeys  # noqa: E402  Settings opened by F2
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window's pictures
import transportkeys  # noqa: E402  the dummy driver's settings


def field(picture, place):
    """The pixels of a field's middle row (its text), the arrow left out."""
    x, y, w, h = place
    return [picture.at(xx, y + h // 2) for xx in range(x + 2, x + w - 16)]


def shown_windows():
    return set(job.search("--onlyvisible", "--name", "."))


def choose(dialog, places, name, downs):
    """The option menu clicked open (a new window appears), Down pressed
    downs times, Return."""
    for attempt in range(2):
        before = shown_windows()
        job.activate(dialog)
        job.click_view(dialog, places, name)
        try:
            job.wait_for("the %s menu open" % name, lambda: shown_windows() - before, 10)
            break
        except RuntimeError:
            if attempt:
                raise
    time.sleep(0.3)
    job.keys(*(["Down"] * downs + ["Return"]))
    job.wait_for("the %s menu shut" % name, lambda: not (shown_windows() - before), 10)


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 2)
    env = job.dummy_environment(home, "vd-settingsfollow-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version), 120)
    folder = os.path.join(job.work, "Follow")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Follow"), 60)

    settings = dialogkeys.open_settings(main)
    places = job.skin_places("VXSettingsDialog")
    opened = headers.Picture(settings, "settings-opened")

    dialog = job.menu(main, "pj", "Project Setup")
    job.wait_active(dialog, "Project Setup")
    # Its menus are clicked once the dialog shows its first frame.
    job.wait_for("Project Setup drawn", lambda: job.drawn(dialog), 20)
    setup = job.skin_places("ArrangementSetupDialog")
    choose(dialog, setup, "panlaw", 3)      # "-3 dB" (the menu opens with none picked)
    choose(dialog, setup, "samplesize", 1)  # "16 Bit"
    job.run("import", "-window", dialog, os.path.join(job.work, "project-setup.png"), timeout=30)
    job.wait_active(dialog, "Return in Project Setup")
    job.keys("Return")
    job.wait_for("Project Setup closed by OK", lambda: job.window("Project Setup") is None, 20)

    first = {}

    def followed():
        now = headers.Picture(settings, "settings-followed")
        first["project"] = now
        return all(field(now, places[name]) != field(opened, places[name]) for name in ("panlaw", "samplesize"))
    try:
        job.wait_for("Settings showing the new pan law and bit depth", followed, 20)
    except RuntimeError:
        job.fail("Settings, left open, still shows the pan law and bit depth it opened with after Project Setup")

    job.activate(main)
    job.keys("ctrl+w")
    try:
        question = job.wait_for("the save question", lambda: next(
            (w for w in job.windows(version) if w != main), None), 30)
        job.wait_active(question, "Return on the save question", 60)
        job.keys("Return")  # "Save"
        job.wait_for("the project closed", lambda: not job.titled(main, version + " - Follow"), 60)
    except RuntimeError as error:
        job.fail(str(error))
    if job.window("Settings") != settings:
        job.fail("Settings did not stay open when the project closed")
        return

    # The pane says that no project is open: the fields are gone (their
    # place is the pane's colour), the text stands where the first was.
    def blank(picture, name):
        x, y, w, h = places[name]
        colours = {picture.at(xx, yy) for xx in range(x, x + w) for yy in range(y, y + h)}
        return len(colours) == 1

    def lit(picture, name):
        x, y, w, h = places[name]
        return any(min(picture.at(xx, y + h // 2)) > 150 for xx in range(x, x + w))

    def no_project():
        now = headers.Picture(settings, "settings-after-close")
        return blank(now, "panlaw") and blank(now, "framerate") and lit(now, "No project is open.")
    try:
        job.wait_for("Settings saying that no project is open", no_project, 20)
    except RuntimeError:
        job.fail("Settings, left open, kept its project fields when the project closed")

    # A second project: its fields again.
    second = os.path.join(job.work, "Second")
    os.makedirs(second)
    job.new_project(main, second)
    try:
        job.wait_for("the second project's title", lambda: job.titled(main, version + " - Second"), 60)
    except RuntimeError as error:
        job.fail(str(error))
        return
    shown = {}

    def fields_back():
        now = headers.Picture(settings, "settings-second")
        shown["second"] = now
        return not blank(now, "panlaw") and not blank(now, "framerate")
    try:
        job.wait_for("Settings showing the second project's format", fields_back, 20)
    except RuntimeError:
        job.fail("Settings, left open, did not show the project opened next")

    # A pan law chosen in the pane for the second project ("0 dB", the
    # first project's is "-3 dB") and not applied.
    choose(settings, places, "panlaw", 4)
    chosen = headers.Picture(settings, "settings-second-chosen")
    if field(chosen, places["panlaw"]) == field(shown["second"], places["panlaw"]):
        job.fail("the pan law chosen in Settings does not show")

    # The first project opened over the second: the open project switches,
    # and the pane shows the first one's pan law ("-3 dB"); the choice made
    # for the second is not applied to it, and that is told once.
    dialog = job.menu(main, "fo", "Open")
    job.activate(dialog)
    job.keys("ctrl+l")
    job.put_clipboard(os.path.join(folder, "Follow.vxpr"))
    job.keys("ctrl+a", "ctrl+v")
    time.sleep(0.3)
    job.keys("Return")

    dropped = "The format chosen in Settings for the project that closed was not applied."
    answered = []
    drop_answered = []

    def opened():
        # The second project's close may ask whether to save it ("Save");
        # the drop is told in an alert (pictured). Each answered by Return,
        # once: one answered may still be listed a moment. The drop's line
        # is logged before its alert maps, and the main window may carry the
        # first project's title before the window manager maps the alert (a
        # loaded machine's openbox): the switch is done only once the alert
        # found after that line was answered, never on its absence (Settings'
        # OK then met the alert's modal loop and did nothing).
        question = next((w for w in job.windows(version) if w not in (main, settings) and w not in answered), None)
        if question:
            drop_up = job.told(dropped) >= 1
            time.sleep(0.5)  # drawn
            job.run("import", "-window", "root", os.path.join(job.work, "switch-alert-%d.png" % len(answered)),
                    timeout=30)
            job.wait_active(question, "Return on the question", 60)
            job.keys("Return")
            answered.append(question)
            if drop_up:
                drop_answered.append(question)
            time.sleep(0.5)
        return job.titled(main, version + " - Follow") and drop_answered and not job.windows(version)
    try:
        job.wait_for("the first project's title again and the drop told", opened, 60)
    except RuntimeError as error:
        job.fail(str(error))
        return
    if job.told(dropped) != 1:
        job.fail("told %d times: %s" % (job.told(dropped), dropped))

    # The first project's pan law as Settings showed it after Project Setup
    # ("-3 dB"): a picture that only differs from the choice may still hold
    # another window's pixels (the Open dialog's, not yet painted over).
    def switched():
        now = headers.Picture(settings, "settings-switched")
        return field(now, places["panlaw"]) == field(first["project"], places["panlaw"])
    try:
        job.wait_for("Settings showing the first project's pan law and bit depth", switched, 20)
    except RuntimeError:
        job.fail("Settings, left open, did not follow the switch to the first project")

    # OK clicked until Settings closes: a click a loaded machine lost is
    # given again while the dialog still shows (never once it is gone).
    if job.click_until(settings, job.view_point(places, "ok"), "Settings closed by OK",
                       lambda: job.window("Settings") is None) is None:
        job.fail("Settings' OK after the switch did not close it")

    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
