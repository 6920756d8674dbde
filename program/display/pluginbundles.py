#!/usr/bin/env python3
"""Plug-in bundles that cannot be loaded, as a user meets them.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver and drives it only through X input
(xdotool; the window helpers are mainjob.py's). The user's components
folder (~/.local/share/Korvathen/Components) holds bundles that cannot
load: a damaged library, another machine's library, a damaged Info.plist
and, in a build with the tests' modules, a library built against a
function no host has; the user's KPX3 plug-in folder a truncated library. At the start one notice (no alert) names each once
with its reason; the program's own bundle loads (nothing names it). A
bundle broken since is dropped into the KPX3 folder and Plug-in
Information's Update pressed: a second notice names only that one. A picture of the screen is
kept of each notice for a person to judge.
Usage: pluginbundles.py PROGRAM
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings

MACHINE = "x86_64-linux"
HEADINGS = ("Plug-in bundles that could not be loaded:", "A plug-in bundle could not be loaded:")


def bundle(folder, name, library, machine=MACHINE, info=None):
    """A bundle folder with the library's bytes (or a copy of the file a
    path names) and an information file (the given text, else a good one)."""
    contents = os.path.join(folder, name + ".bundle", "Contents")
    os.makedirs(os.path.join(contents, machine))
    executable = os.path.join(contents, machine, name + ".so")
    if isinstance(library, bytes):
        with open(executable, "wb") as out:
            out.write(library)
    else:
        shutil.copyfile(library, executable)
    with open(os.path.join(contents, "Info.plist"), "w") as out:
        out.write(info if info is not None else
                  '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                  '\t<key>CFBundleIdentifier</key>\n\t<string>org.example.%s</string>\n'
                  '\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n' % name)


def arm_library():
    """The ELF header of a 64-bit ARM shared library."""
    header = bytearray(64)
    header[0:4] = b"\x7fELF"
    header[4], header[5], header[6], header[16], header[18] = 2, 1, 1, 3, 183
    return bytes(header)


def notices():
    """The notice lines of the program's log that tell refused bundles."""
    try:
        with open(os.path.join(job.work, "program.log"), errors="replace") as log:
            return [line.rstrip("\n")[len("notice: "):] for line in log
                    if any(line.startswith("notice: " + heading) for heading in HEADINGS)]
    except OSError:
        return []


def notice_window(version):
    """The shown notice: a window with the program's title that is a notice."""
    return next((w for w in job.windows(version) if job.is_notice(w)), None)


def check_notice(text, expected, absent):
    for name, reason in expected:
        line = "%s.bundle: %s" % (name, reason)
        if text.count(name + ".bundle:") != 1 or line not in text:
            job.fail("the notice should name %s once with %r: %r" % (name, reason, text))
    for name in absent:
        if name in text:
            job.fail("the notice names %s: %r" % (name, text))


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 2)
    env = job.dummy_environment(home, "vd-pluginbundles-none-%d" % os.getpid())
    folder = os.path.join(home, ".local", "share", "Korvathen", "Components")
    os.makedirs(folder)
    bundle(folder, "Broken", b"this is no library")
    bundle(folder, "Arm", arm_library(), machine="aarch64-linux")
    bundle(folder, "Damaged", b"this is no library", info='<?xml version="1.0"?>\n<plist><dict><key>')
    # The user's KPX3 plug-in folder is scanned at the start too.
    plugins = os.path.join(home, ".local", "share", "KPX3")
    os.makedirs(plugins)
    bundle(plugins, "Truncated", b"\x7fELF\x02\x01\x01")
    expected = [("Broken", "its library is damaged or no library of this system"),
                ("Arm", "its library is for another machine (arm64, not x86_64)"),
                ("Damaged", "its description (Contents/Info.plist) cannot be read"),
                ("Truncated", "its library is damaged or no library of this system")]
    # The tests' module built against a function no host has, where the
    # build has the tests.
    unresolved = os.path.join(os.path.dirname(os.path.abspath(job.PROGRAM)), "base", "frame", "vdtestplugin5.so")
    if os.path.exists(unresolved):
        bundle(folder, "Unresolved", unresolved)
        expected.append(("Unresolved",
                         "its library cannot be loaded (undefined symbol: vdtestplugin_function_no_host_has)"))
    else:
        print("NOTE: no vdtestplugin5.so beside the program: the unresolved symbol is left out", flush=True)

    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version), 120)
    shown = job.wait_for("the notice of the bundles that could not be loaded", lambda: notice_window(version), 60)
    job.wait_for("the notice in the program's log", notices, 30)
    time.sleep(0.5)  # drawn
    job.screen_picture("start-notice.png")
    told = notices()
    if len(told) != 1:
        job.fail("the start told the bundles %d times: %r" % (len(told), told))
    check_notice(told[0], expected, ("VdChannelFx",))
    with open(os.path.join(job.work, "program.log"), errors="replace") as log:
        if any(line.startswith("alert:") for line in log):
            job.fail("the start showed an alert beside the notice")
    job.activate(shown)
    job.keys("Escape")

    # A bundle broken since, found by Plug-in Information's Update: told in
    # a notice of its own; those told before are not told again.
    bundle(plugins, "Later", b"\x7fELF this is no library either")
    job.activate(main)
    job.keys("F10", "alt+d", "Down", "l")
    window = job.wait_for("Plug-in Information", lambda: job.window("Plug-in Information"), 30)
    job.activate(window)
    time.sleep(1.0)  # drawn
    job.screen_picture("plugin-information.png")
    # A click a loaded machine took only to activate the window changes
    # nothing: it is given again, which is safe, since a rescan tells
    # nothing it told before.
    for attempt in range(4):
        job.activate(window)
        job.click(window, *UPDATE)
        try:
            job.wait_for("the notice of the bundle broken since", lambda: len(notices()) >= 2, 20)
            break
        except RuntimeError:
            if attempt == 3:
                raise
            print("NOTE: Update's click told nothing in 20 s; clicked again", flush=True)
    time.sleep(2.0)  # a second notice of the same would come by now
    if len(notices()) != 2:
        job.fail("the Update told %d times: %r" % (len(notices()) - 1, notices()[1:]))
    time.sleep(0.5)  # drawn
    job.screen_picture("update-notice.png")
    later = notices()[1]
    check_notice(later, [("Later", "its library is damaged or no library of this system")],
                 [name for name, _ in expected])
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


# Where Plug-in Information's Update button lies in its window.
UPDATE = (78, 86)

if __name__ == "__main__":
    job.run_window_test(session)
