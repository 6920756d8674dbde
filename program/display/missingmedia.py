#!/usr/bin/env python3
"""A project as it comes back with its media missing, moved or damaged.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver (3 inputs) and drives it only through X
input (xdotool; the window helpers are mainjob.py's):

  a new project "Gig" through the folder dialog, every track armed, two
  recordings (three takes each), saved, Quit. Then, each time from the
  project folder as it was saved:

  - one take deleted and one renamed: the open shows "Resolve Missing
    Files"; Locate for the deleted take, cancelled, changes nothing;
    Locate with the renamed file leaves the window up for the deleted one,
    Close shuts it; the project now counts as changed, Quit asks to save,
    Save: the file names the renamed take and still the deleted one (its
    event kept). Opened again, only the deleted one is asked for, and Quit
    asks nothing.
  - the Audio folder moved beside the project folder: Folder with its new
    place finds all six takes in one step and the window closes; Save on
    Quit, and the file names every take at the new place, none at the old.
  - the Audio folder moved away: Search for the first take in the new
    place finds it (its size shown whole, kept as search-found.png);
    Accept relinks every take and the window closes.
  - a take's header overwritten and another take's peak file deleted: no
    missing-files window, one alert naming the damaged take (kept as
    damaged-take.png); the peak file comes back as it was, and the project
    file keeps its bytes.
  - a take cut to half its samples (its header still counting all): no
    missing-files window, one alert naming it with the time it still
    holds of the time saved (kept as cut-take.png); the project file
    keeps its bytes.
  - a take swapped for a file of as many frames at another sample rate
    (its format chunk says another rate): no missing-files window, one
    alert naming it with the rate it holds and the one recorded (kept as
    swapped-take.png); the project file keeps its bytes.

Usage: missingmedia.py PROGRAM
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 3
MISSING = "Resolve Missing Files"
TAKES = ["Track %03d_%02d.wav" % (track, take) for take in (1, 2) for track in range(1, INPUTS + 1)]
UNREADABLE = "cannot be read: it is damaged or no audio file"
CUT = "shorter than when the project was saved"
SWAPPED = "is not the one the project recorded"


def log_count(pattern):
    """How many lines of the program's log match the pattern."""
    try:
        with open(os.path.join(job.work, "program.log"), errors="replace") as log:
            return sum(1 for line in log if re.search(pattern, line))
    except OSError:
        return 0


def file_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def record(main, folder, number):
    """The record key, the n-th recording's takes placed (the log says
    so) and grown by a second of sound, then the stop key and its
    punch-out waited for."""
    placed, stopped = log_count("takes of the punch-in at"), log_count("the transport punched out")
    job.press_until(main, "KP_Multiply", "recording %d" % number,
                    lambda: log_count("takes of the punch-in at") > placed, 30)
    first = os.path.join(folder, "Audio", "Track 001_%02d.wav" % number)
    start = job.wait_for("the take of recording %d" % number, lambda: job.frames_of(first) or None, 30)
    job.wait_for("a second of recording %d" % number, lambda: job.frames_of(first) >= start + 3 * 44100, 60)
    job.press_until(main, "KP_0", "the stop of recording %d" % number,
                    lambda: log_count("the transport punched out") > stopped, 30)


def stage(env, version, alerts, folder):
    """The project with two recordings on three armed tracks, saved."""
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Gig"))
    job.press_until(main, "r", "every track armed", lambda: os.path.exists(os.path.join(folder, "Audio")), 30)
    record(main, folder, 1)
    record(main, folder, 2)
    job.press_until(main, "ctrl+s", "the save", lambda: job.titled(main, version + " - Gig", edited=False), 30)
    job.menu_quit(main, program)
    audio = os.path.join(folder, "Audio")
    found = sorted(f for f in os.listdir(audio) if job.frames_of(os.path.join(audio, f)) > 0)
    if found != sorted(TAKES):
        job.fail("the two recordings left %s, not the six takes" % found)


def open_project(env, version, alerts, project):
    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    return program, main


def press(window, tag):
    """A button of the missing-files window by its place: four in a row at
    its top right, 62 pixels from the right edge to Locate's middle, 107
    from one middle to the next."""
    width = int(re.search(r"WIDTH=(\d+)", job.run("xdotool", "getwindowgeometry", "--shell", window).stdout).group(1))
    index = ["Locate", "Folder", "Search", "Close"].index(tag)
    job.activate(window)
    job.click(window, width - 62 - 107 * index, 25)


def open_dialog(window, button, title):
    """A button of the missing-files window opens the file dialog titled so."""
    for _ in range(3):
        press(window, button)
        try:
            return job.wait_for("the dialog \"%s\"" % title, lambda: job.window(title), 20)
        except RuntimeError:
            print("NOTE: %s opened no dialog; pressed once more" % button, flush=True)
    raise RuntimeError("%s opened no dialog \"%s\"" % (button, title))


def choose_in_dialog(window, button, title, path):
    """The button's file dialog: the path typed into its location and
    taken with Return."""
    dialog = open_dialog(window, button, title)
    job.wait_active(dialog, "typing the path")
    job.keys("ctrl+l")
    job.put_clipboard(path)
    job.keys("ctrl+a", "ctrl+v")
    if not job.press_until(dialog, "Return", "the dialog to close", lambda: dialog not in job.windows(title), 20):
        raise RuntimeError("the dialog \"%s\" stayed after Return" % title)


def close_window(window):
    """Close clicked (Return would press the button last clicked, which
    has the focus)."""
    for _ in range(3):
        press(window, "Close")
        try:
            job.wait_for("the missing-files window to close", lambda: window not in job.windows(MISSING), 20)
            return
        except RuntimeError:
            print("NOTE: Close left the missing-files window; clicked once more", flush=True)
    raise RuntimeError("the missing-files window stayed after Close")


def only_window(what):
    """The missing-files window, waited for; one of it."""
    window = job.wait_for(what, lambda: job.window(MISSING), 60)
    if len(job.windows(MISSING)) != 1:
        job.fail("%s: %d windows" % (what, len(job.windows(MISSING))))
    return window


def deleted_and_renamed(env, version, alerts, folder, project):
    audio = os.path.join(folder, "Audio")
    os.remove(os.path.join(audio, TAKES[1]))
    renamed = os.path.join(audio, "Kept Take.wav")
    os.rename(os.path.join(audio, TAKES[5]), renamed)
    program, main = open_project(env, version, alerts, project)
    window = only_window("the missing-files window for the deleted and the renamed take")
    job.drawn_picture("missing-two.png", [main, window], "the main and the missing-files window")
    # Locate for the first row, the dialog cancelled: nothing changes.
    dialog = open_dialog(window, "Locate", "Locate File: " + TAKES[1])
    if not job.press_until(dialog, "Escape", "the cancelled dialog to close",
                           lambda: dialog not in job.windows("Locate File: " + TAKES[1]), 20):
        raise RuntimeError("the Locate dialog stayed after Escape")
    if window not in job.windows(MISSING) or job.titled(main, version + " - Gig", edited=True):
        job.fail("a cancelled Locate closed the window or changed the project")
    # The list is sorted: the deleted take's row comes first, so the renamed
    # one's row (16 pixels below it) is clicked before it is located; the
    # dialog's title tells which row was chosen.
    job.activate(window)
    job.click(window, 100, 77)
    choose_in_dialog(window, "Locate", "Locate File: " + TAKES[5], renamed)
    job.wait_for("the located take's project marked changed", lambda: job.titled(main, version + " - Gig", edited=True))
    if window not in job.windows(MISSING):
        job.fail("the window closed with the deleted take still missing")
    job.drawn_picture("missing-one-left.png", [main, window], "the main and the missing-files window")
    close_window(window)
    job.quit_saving(main, program, version)
    saved = file_bytes(project)
    if b"Kept Take.wav" not in saved:
        job.fail("the save did not keep the located take's new name")
    if TAKES[1].encode() not in saved:
        job.fail("the save dropped the deleted take, which the user did not remove")
    # Opened again: the deleted take alone is asked for; nothing changed.
    program, main = open_project(env, version, alerts, project)
    window = only_window("the missing-files window for the deleted take")
    close_window(window)
    job.wait_for("the project shown", lambda: job.titled(main, version + " - Gig"))
    if job.titled(main, version + " - Gig", edited=True):
        job.fail("Close with the deleted take still missing marked the project changed")
    job.menu_quit(main, program)
    if file_bytes(project) != saved:
        job.fail("the project file changed though nothing was done")


def folder_moved(env, version, alerts, folder, project):
    moved = os.path.join(os.path.dirname(folder), "Audio")
    shutil.move(os.path.join(folder, "Audio"), moved)
    program, main = open_project(env, version, alerts, project)
    window = only_window("the missing-files window for the moved Audio folder")
    choose_in_dialog(window, "Folder", "Select folder with file: " + TAKES[0], moved)
    job.wait_for("the window to close with every take found", lambda: window not in job.windows(MISSING), 30)
    job.quit_saving(main, program, version)
    saved = file_bytes(project)
    old = (os.path.join(folder, "Audio") + "/").encode()
    if old in saved:
        job.fail("the save still names the Audio folder's old place")
    if saved.count((moved + "/").encode()) < 1 or any(t.encode() not in saved for t in TAKES):
        job.fail("the save does not name every take at the moved folder")


def finder_click(dialog, x, y):
    """A place in the "Search for File" dialog; a negative x or y counts
    from its right or bottom edge (its buttons follow those edges)."""
    geometry = job.run("xdotool", "getwindowgeometry", "--shell", dialog).stdout
    width = int(re.search(r"WIDTH=(\d+)", geometry).group(1))
    height = int(re.search(r"HEIGHT=(\d+)", geometry).group(1))
    job.activate(dialog)
    job.click(dialog, x if x >= 0 else width + x, y if y >= 0 else height + y)


def found_by_search(env, version, alerts, folder, project):
    """The Audio folder moved away: Search for the first take, its search
    folder set to the new place, Start; the result's row shows the take's
    size whole (kept as search-found.png). Accept relinks it and the other
    takes of the folder with it, and the window closes."""
    moved = os.path.join(os.path.dirname(folder), "Moved")
    shutil.move(os.path.join(folder, "Audio"), moved)
    program, main = open_project(env, version, alerts, project)
    window = only_window("the missing-files window before Search")
    dialog = open_dialog(window, "Search", "Search for File")
    finder_click(dialog, 89, 118)  # "Search Folder", below the name and the case switch
    chooser = job.wait_for("the search folder's dialog", lambda: job.window("Set Search Folder"), 20)
    job.wait_active(chooser, "typing the search folder")
    job.keys("ctrl+l")
    job.put_clipboard(moved)
    job.keys("ctrl+a", "ctrl+v")
    if not job.press_until(chooser, "Return", "the search folder's dialog to close",
                           lambda: chooser not in job.windows("Set Search Folder"), 20):
        raise RuntimeError("the search folder's dialog stayed after Return")
    finder_click(dialog, -61, 22)  # Start
    # Accept does nothing until the search has found the take: the picture
    # taken before the click that closes the dialog shows the result.
    for _ in range(40):
        job.drawn_picture("search-found.png", [main, dialog], "the main window and the Search dialog")
        finder_click(dialog, -168, -30)  # Accept
        try:
            job.wait_for("the Search dialog to close", lambda: dialog not in job.windows("Search for File"), 3)
            break
        except RuntimeError:
            pass
    else:
        raise RuntimeError("Accept never closed the Search dialog")
    job.wait_for("the window to close with every take found", lambda: window not in job.windows(MISSING), 30)
    job.quit_saving(main, program, version)
    saved = file_bytes(project)
    if saved.count((moved + "/").encode()) < 1 or any(t.encode() not in saved for t in TAKES):
        job.fail("the save does not name every take at the folder Search found")


def told_at_open(env, version, alerts, project, text, what, picture):
    """The project opened: one alert with the text, pictured, no
    missing-files window (the take is there); Return closes the alert.
    (the program, its main window)"""
    told = log_count(text)
    program, main = open_project(env, version, alerts, project)
    alert = job.wait_for("the alert naming the %s take" % what, alerts.find, 60)
    job.wait_for("the alert in the log", lambda: log_count(text) > told, 30)
    job.drawn_picture(picture, [main, alert], "the main window and the alert")
    if log_count(text) - told != 1:
        job.fail("the %s take was told %d times" % (what, log_count(text) - told))
    if job.window(MISSING):
        job.fail("the %s take, which is there, was listed as missing" % what)
    if not job.press_until(alert, "Return", "the alert to close", lambda: alerts.find() is None, 20):
        raise RuntimeError("the alert stayed after Return")
    return program, main


def damaged(env, version, alerts, folder, project):
    take = os.path.join(folder, "Audio", TAKES[0])
    with open(take, "r+b") as data:
        data.write(b"no RIFF header here any more, overwritten")
    peak = os.path.join(folder, "Images", TAKES[4][:-4] + ".peak")
    peak_bytes = file_bytes(peak)
    os.remove(peak)
    saved = file_bytes(project)
    program, main = told_at_open(env, version, alerts, project, UNREADABLE, "damaged", "damaged-take.png")
    job.wait_for("the peak file made again", lambda: os.path.exists(peak) and os.path.getsize(peak) == len(peak_bytes))
    if file_bytes(peak) != peak_bytes:
        job.fail("the peak file made again differs from the one the recording wrote")
    job.menu_quit(main, program)
    if file_bytes(project) != saved:
        job.fail("the project file changed though nothing was done")


def cut_short(env, version, alerts, folder, project):
    take = os.path.join(folder, "Audio", TAKES[1])
    # The header still counts every frame; the samples (24-bit mono) stop
    # at half, and whatever followed them goes too.
    with open(take, "r+b") as data:
        head = data.read(1 << 16)
        start = head.find(b"data") + 8
        frames = job.frames_of(take) // 3
        data.truncate(start + frames // 2 * 3)
    saved = file_bytes(project)
    program, main = told_at_open(env, version, alerts, project, CUT, "cut", "cut-take.png")
    if log_count(re.escape(TAKES[1]) + r": \d+\.\d\d s of \d+\.\d\d s") < 1:
        job.fail("the alert does not name the cut take with what is left of it")
    job.menu_quit(main, program)
    if file_bytes(project) != saved:
        job.fail("the project file changed though nothing was done")


def swapped(env, version, alerts, folder, project):
    take = os.path.join(folder, "Audio", TAKES[2])
    # The format chunk's rate and bytes a second: as many frames, another
    # rate (as a file of another session copied in under the take's name).
    with open(take, "r+b") as data:
        head = data.read(1 << 16)
        at = head.find(b"fmt ")
        rate = int.from_bytes(head[at + 12:at + 16], "little")
        align = int.from_bytes(head[at + 20:at + 22], "little")
        other = 44100 if rate != 44100 else 48000
        data.seek(at + 12)
        data.write(other.to_bytes(4, "little") + (other * align).to_bytes(4, "little"))
    saved = file_bytes(project)
    program, main = told_at_open(env, version, alerts, project, SWAPPED, "swapped", "swapped-take.png")
    if log_count(re.escape(TAKES[2]) + ": %d Hz, recorded at %d Hz" % (other, rate)) < 1:
        job.fail("the alert does not name the swapped take with both rates")
    job.menu_quit(main, program)
    if file_bytes(project) != saved:
        job.fail("the project file changed though nothing was done")


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-missingmedia-none-%d" % os.getpid())
    alerts = job.Alerts(version)
    place = os.path.join(job.work, "Place")
    folder = os.path.join(place, "Gig")
    project = os.path.join(folder, "Gig.vxpr")
    kept = os.path.join(job.work, "Kept")
    job.step("the project recorded")
    stage(env, version, alerts, folder)
    shutil.copytree(folder, kept)
    for name, case in (("one take deleted, one renamed", deleted_and_renamed),
                       ("the Audio folder moved", folder_moved),
                       ("a moved take found by Search", found_by_search),
                       ("a damaged take and a deleted peak file", damaged),
                       ("a take cut short", cut_short),
                       ("a take swapped for another rate", swapped)):
        job.step(name)
        shutil.rmtree(place)
        shutil.copytree(kept, folder)
        case(env, version, alerts, folder, project)


if __name__ == "__main__":
    job.run_window_test(session, 540)
