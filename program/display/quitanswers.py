#!/usr/bin/env python3
"""A session's end as an engineer meets it, walked through X input
(xdotool; the window helpers are mainjob.py's), on the screen it is given
(scripts/xvfb-run -s 1366x768 or 1600x1000) and the audio device layer's
dummy driver:

  a new project "Show"; a marker set (Shift+M): the title marks the change;
  saved (Ctrl+S): the mark goes; Quit asks nothing; the program started
  again without a project: the start view lists "Show" under "New
  Project...", its row double-clicked opens it (the title unmarked);
  a marker set again, Quit: the question "Do you want to save the project
  "Show.vxpr"?" asks once, in front and active, its buttons "Save", "Don't
  Save" and "Cancel" in words (pictured); each answer clicked with the
  mouse:
    Cancel: the program runs on, the project still open and marked, the
      file untouched;
    Don't Save: the program ends with 0, the file untouched; started again
      with the project, it opens unmarked, asking nothing (no backup of the
      dropped change offered);
    Save: the program ends with 0, the file written; started again, it
      opens unmarked, and Quit asks nothing.
Every question is told once in the program's log. The pictures stay in the
run's folder (VD_KEEP_RUN keeps them). Usage: quitanswers.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window's pictures
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings
import mixerscreen as screen  # noqa: E402  the window manager's stacking
import laptopjob as laptop  # noqa: E402  the numbered pictures

INPUTS = 2
QUESTION = 'Do you want to save the project "Show.vxpr"?'
# The start view's list in its template (VXStartView): its left edge.
LIST = (40, 96)


shot = laptop.shot  # a numbered picture of the whole screen


def file_state(path):
    stat = os.stat(path)
    return stat.st_mtime_ns, stat.st_size, open(path, "rb").read()


def opened_unmarked(main, title, what):
    """An opened project's title settles unmarked (a mark seen first while
    it loads is said in a NOTE line)."""
    marked = [job.title_of(main)]
    try:
        job.wait_for(what + " unmarked", lambda: marked.append(job.title_of(main)) or job.titled(main, title, False), 30)
    except RuntimeError:
        job.fail("%s is marked as changed (%r)" % (what, marked[-1]))
        return
    if any(t.startswith(job.EDITED_MARK) for t in marked):
        print("NOTE: %s showed its title marked first (%d looks of %d)" %
              (what, sum(t.startswith(job.EDITED_MARK) for t in marked), len(marked)), flush=True)


def set_marker(main, version):
    """Shift+M at the cursor; the title marks the change."""
    if not job.press_until(main, "shift+m", "the title's mark of the marker set",
                           lambda: job.titled(main, version + " - Show", True)):
        raise RuntimeError("Shift+M set no marker: the title shows no change" + job.program_cause())


def ask_quit(main, version, alerts):
    """File / Quit by the menu: the question's window (once)."""
    before = job.told(QUESTION)
    for _ in range(5):
        job.activate(main)
        job.keys("F10", "alt+f", "Down", "q")
        try:
            return job.wait_for("the question to save", alerts.find, 15), before
        except RuntimeError:
            job.keys("Escape", "Escape")
    raise RuntimeError("Quit asked nothing" + job.program_cause())


def buttons(question):
    """The question's buttons from left to right ("Don't Save", "Cancel",
    "Save"), as (left, right) columns
    of their frames on the row above the window's bottom margin."""
    picture = headers.Picture(question, "question")
    y = picture.height - 10 - 10  # the middle of the buttons' row
    runs, start = [], None
    for x in range(picture.width):
        dark = sum(picture.at(x, y)) < 60 and sum(picture.at(x, y - 9)) < 60
        if dark and start is None:
            start = x
        elif not dark and start is not None:
            runs.append((start, x))
            start = None
    # A frame's left and right edges are each a run of one or two columns.
    edges = [r for r in runs if r[1] - r[0] <= 3]
    return [(edges[i][0], edges[i + 1][1]) for i in range(0, len(edges) - 1, 2)]


def answer(question, index, alerts, what):
    """The question's button clicked (0 the leftmost)."""
    found = buttons(question)
    if len(found) != 3:
        raise RuntimeError("the question shows %d buttons, not Save, Don't Save and Cancel (%s)" % (len(found), found))
    left, right = found[index]
    job.click(question, (left + right) // 2, headers.Picture(question, "question").height - 20)
    job.wait_for("the question to close after " + what, lambda: alerts.find() is None, 30)


def answer_ending(question, index, alerts, what, program):
    """The answer clicked; the program ends with 0 after it."""
    answer(question, index, alerts, what)
    job.wait_for("the program to end after " + what, lambda: program.poll() is not None, 60)
    if program.returncode != 0:
        job.fail("the program ended with %d after %s" % (program.returncode, what))


def check_question(question, main, before, name):
    shot(name)
    if job.told(QUESTION) != before + 1:
        job.fail("the question to save was told %d times, not once" % (job.told(QUESTION) - before))
    screen.above_and_active(question, main, "the question to save", "the project window")


def session(version):
    home = os.path.join(job.work, "home")
    keysjob.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-quitanswers-none-%d" % os.getpid())
    title = version + " - Show"

    job.step("a new project, saved, quit")
    program, main, alerts, folder = job.start_new_project(version, env, "Show")
    project = os.path.join(folder, "Show.vxpr")
    set_marker(main, version)
    job.keys("ctrl+s")
    job.wait_for("the saved project's unmarked title", lambda: job.titled(main, title, False), 30)
    shot("saved")
    if job.menu_quit(main, program) != 0:
        job.fail("the saved project's Quit did not end the program cleanly")
    if job.told(QUESTION):
        job.fail("Quit of a saved project asked to save it")

    job.step("the start view's recent list")
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    shot("start-view")
    job.activate(main)
    # The list's second row, below "New Project...": the project saved.
    row = job.wait_for("the start view's project row", lambda: recent_row(main), 30)
    job.run("xdotool", "mousemove", "--window", main, str(LIST[0] + 20), str(row))
    time.sleep(0.2)
    job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    main = job.wait_for("the project opened from the recent list", lambda: job.project_window(title), 60)
    alerts.main = main
    opened_unmarked(main, title, "the project opened from the recent list")
    shot("reopened")

    job.step("Quit with a change: Cancel")
    set_marker(main, version)
    saved = file_state(project)
    question, before = ask_quit(main, version, alerts)
    check_question(question, main, before, "question")
    answer(question, 1, alerts, "Cancel")
    time.sleep(1)
    if program.poll() is not None:
        job.fail("Cancel on the question to save ended the program (%s)" % program.returncode)
        return
    if not job.titled(main, title, True) or file_state(project) != saved:
        job.fail("after Cancel the project is %s and its file %s" % (
            job.title_of(main), "untouched" if file_state(project) == saved else "written"))
    shot("cancelled")

    job.step("Quit with a change: Don't Save")
    question, before = ask_quit(main, version, alerts)
    check_question(question, main, before, "question-again")
    answer_ending(question, 0, alerts, "Don't Save", program)
    if file_state(project) != saved:
        job.fail("Don't Save wrote the project file")
    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the project again", lambda: job.project_window(title), 60)
    opened_unmarked(main, title, "the project reopened after Don't Save")
    if alerts.find():
        job.fail("the project reopened after Don't Save asks %r" % job.title_of(alerts.find()))
    shot("not-saved-reopened")

    job.step("Quit with a change: Save")
    set_marker(main, version)
    question, before = ask_quit(main, version, alerts)
    check_question(question, main, before, "question-save")
    answer_ending(question, 2, alerts, "Save", program)
    if file_state(project)[2] == saved[2]:
        job.fail("Save on the question left the project file as it was")
    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the saved project again", lambda: job.project_window(title), 60)
    opened_unmarked(main, title, "the project saved on Quit")
    shot("saved-reopened")
    before = job.told(QUESTION)
    if job.menu_quit(main, program) != 0:
        job.fail("the program did not end cleanly")
    if job.told(QUESTION) != before:
        job.fail("Quit of the project saved on Quit asked to save it")


def recent_row(main):
    """The middle of the start view's project row in the main window: the
    first row of bright text below the selected row ("New Project...", in
    the selection's blue) and the line under it, else None."""
    picture = headers.Picture(main, "start-list")
    x = LIST[0] + 20
    blue = [y for y in range(picture.height) if picture.at(x, y)[2] > picture.at(x, y)[0] + 80]
    if not blue:
        return None
    # The selection's rows alone (its title's white breaks them for a few
    # rows; the list's blue frame lies far further down).
    selected = [blue[0]]
    for y in blue[1:]:
        if y - selected[-1] > 4:
            break
        selected.append(y)
    text = [y for y in range(selected[-1] + 1, min(picture.height, selected[-1] + 120))
            if any(sum(picture.at(xx, y)) > 600 for xx in range(LIST[0], LIST[0] + 60))]
    return (text[0] + text[-1]) // 2 if text and text[-1] - text[0] < 30 and text[-1] < selected[-1] + 100 else None


if __name__ == "__main__":
    job.run_window_test(session)
