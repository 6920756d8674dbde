#!/usr/bin/env python3
"""What the program tells where it cannot do what was asked, in its window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver, with no file browser to be had (the
session bus call and the folder opener both fail, as on a machine without a
desktop), and drives it only through X input (xdotool; the window helpers
are mainjob.py's): a new project, changed (the production typed in the
record panel); a click on the record panel's folder tells on the status
line where the record folder is; File / Open of a copy of the project whose
body is damaged (its version record reads) tells once in our alert that
the open project stays, and it does, with its unsaved change; Quit saves.
Usage: openkeeps.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers


def damaged_body(saved):
    """The project file's bytes with the middle half of its project archive
    (the second root's) overwritten; every chunk's header and the version
    record kept."""
    damaged = bytearray(saved)
    place, roots = 12, 0
    while place + 8 <= len(damaged):
        chunk, size = bytes(damaged[place:place + 4]), int.from_bytes(damaged[place + 4:place + 8], "big")
        roots += chunk == b"ROOT"
        if chunk == b"ARCH" and roots == 2:
            begin, end = place + 8 + size // 4, place + 8 + size - size // 4
            damaged[begin:end] = b"\xa5" * (end - begin)
            return bytes(damaged)
        place += 8 + size
    job.fail("the project file holds no project archive")
    return saved


def no_file_browser(home):
    """A folder of helper programs that fail as without a desktop: the bus
    call finds no file manager, the opener no handler."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder, exist_ok=True)
    for name, status in (("dbus-send", 1), ("xdg-open", 3)):
        path = os.path.join(folder, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\nexit %d\n" % status)
        os.chmod(path, 0o755)
    return folder


def session(version):
    home = os.path.join(job.work, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = job.dummy_environment(home, "vd-openkeeps-none-%d" % os.getpid())
    env["PATH"] = no_file_browser(home) + os.pathsep + env.get("PATH", "")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    alerts = job.Alerts(version)
    alerts.main = main
    folder = os.path.join(job.work, "Keep")
    os.makedirs(folder)
    job.new_project(main, folder)
    title = version + " - Keep"
    job.wait_for("the project's title", lambda: job.titled(main, title))
    project = os.path.join(folder, "Keep.vxpr")
    job.wait_for("the project's file", lambda: os.path.exists(project) and os.path.getsize(project) > 0)

    # Changed: the production typed in the record panel.
    job.step("the record panel")
    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    job.activate(panel)
    job.click_view(panel, places, "production")
    job.keys("ctrl+a")
    job.run("xdotool", "type", "--delay", "20", "Concert")
    job.keys("Return")
    job.wait_for("the mark of unsaved changes", lambda: job.titled(main, title, True))

    # The record folder clicked: no file browser shows it, the status line
    # tells where it is.
    job.step("the record folder clicked")
    audio = os.path.join(folder, "Audio")
    where = "The record folder is %s (no file browser could show it)" % audio
    job.activate(panel)
    job.click_view(panel, places, "recordFolder")
    job.wait_for("the record folder told", lambda: job.told(where) > 0, 60)
    time.sleep(0.5)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "recordfolder.png"))
    job.activate(panel)
    job.click_view(panel, places, "close")
    job.wait_for("the record panel to close", lambda: job.window("Record Panel") is None, 30)

    # File / Open of a copy whose body is damaged: told once, the open
    # project stays with its change.
    job.step("a damaged project opened")
    broken = os.path.join(job.work, "Broken", "Broken.vxpr")
    os.makedirs(os.path.dirname(broken))
    with open(project, "rb") as whole, open(broken, "wb") as out:
        out.write(damaged_body(whole.read()))
    dialog = job.menu(main, "fo", "Open")
    job.activate(dialog)
    job.keys("ctrl+l")
    job.put_clipboard(broken)
    job.keys("ctrl+a", "ctrl+v")
    time.sleep(0.3)
    job.keys("Return")
    refused = "This file cannot be opened as a project: Broken The open project stays as it is."
    job.dismiss_alert(alerts, "the alert that Broken.vxpr cannot be opened", "openrefused.png")
    time.sleep(1)
    if alerts.find():
        job.fail("the damaged project was told more than once")
    if job.told(refused) != 1:
        job.fail("told %d times: %s" % (job.told(refused), refused))
    if not job.titled(main, title, True):
        job.fail("the open project did not stay with its change: %s" % job.title_of(main))
    if job.told("Invalid project file \"Broken\" !"):
        job.fail("the reader's own alert was told too")

    job.quit_saving(main, program, version)
    with open(project, "rb") as saved:
        if b"Concert" not in saved.read():
            job.fail("the saved project lacks its change")


if __name__ == "__main__":
    job.run_window_test(session)
