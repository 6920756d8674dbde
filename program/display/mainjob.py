#!/usr/bin/env python3
"""The recorder's main job as a user does it, through the program's window.

Runs the built program (not a fixture) on the display it is given (Xvfb
with a window manager, scripts/xvfb-run) beside a JACK server of its own
(dummy backend, 8 inputs, 44.1 kHz) and drives it only through X input
(xdotool) and the JACK ports, where our counter client (countersource.cpp)
feeds every input its counter signal:

  new project in a temporary folder through the folder dialog; the record
  panel through the Project menu; the record data typed; every track armed;
  about five seconds recorded; stopped; the mixdown through the File menu;
  Quit through the menu; the program started again with the project's path
  (with --failures, a second new project there starts with the time
  display at zero, as the first one did).

Then libsndfile (python3-soundfile) reads the takes and the mixdown: each
take holds its own input's counter without a step from the punch-in to
the stop and ends there, and the mixdown is the sum of the takes over that
stretch at one gain, to 24 bits; the takes' broadcast-wave texts (read
here byte by byte) carry the production, artist, director and engineer
typed. The window titles are read through the X server. Usage: mainjob.py PROGRAM COUNTERSOURCE
"""
import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

# Other window tests import this module for its helpers (transportkeys.py):
# they give the program alone. Run as the program, it is that module too
# (trackheaders.py's helpers then share this run's state).
sys.modules.setdefault("mainjob", sys.modules[__name__])
PROGRAM, COUNTER = (sys.argv[1:3] + [None, None])[:2]
# "--failures" also tries the start without a server, the server's death
# during a take and again while nothing records (the removed-device dialog
# closing by itself at its return), a read-only project, a damaged project
# file and a full disk (a test of its own: it takes twice as long).
FAILURES = "--failures" in sys.argv[3:]
SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "share", "Skins", "skin", "skin.xml")
# A longer session of more inputs is run by hand: VD_MAINJOB_INPUTS=32
# VD_MAINJOB_SECONDS=30 (the test's own run is 8 inputs, about 5 s).
INPUTS = int(os.environ.get("VD_MAINJOB_INPUTS", "8"))
SECONDS = max(5, int(os.environ.get("VD_MAINJOB_SECONDS", "5")))
RATE = 44100
# A new project's stereo pan law is "Equal Power" (the cosine law): at the
# centre each side of a mono channel carries cos(pi/4), in single precision
# 0.70710677, as under -3 dB.
CENTRE_GAIN = 0.70710677
# The record data typed into the record panel, and what every take's
# broadcast-wave texts ("bext", and the same in its iXML) then say.
# The track muted in its header before the second mixdown (its index),
# and the one soloed beside it before the save.
MUTED = 1
SOLOED = 2
RECORD_DATA = (("production", "Concert"), ("artist", "Band"), ("engineer", "Sam Okafor"),
               ("director", "Ines Varga"))
DESCRIPTION = "Concert - Band - Director: Ines Varga"
ORIGINATOR = "Sam Okafor"
# A name of its own for every run, so that runs side by side never meet
# on one server; the server is always ended with SIGTERM, which frees its
# place in the registry (a killed one would keep it).
SERVER = "vd-mainjob-%d" % os.getpid()
# libjack names a client's notification socket after the client alone, on
# any server: runs side by side that opened clients of one name at once
# would take each other's socket. The counter client's name is the run's
# own (our program's client is always "Velora Dozu").
COUNTER_CLIENT = "vdcounter-%d" % os.getpid()
# Every wait polls; the limits only end a run that went wrong.
LIMIT = 120.0

failures = []
work = tempfile.mkdtemp(prefix="vd-mainjob-")
processes = []


def forget_work():
    """At the process's end, however it ends (report, a skip without a
    display, a walk of its own that never reports), a passing run's folder
    goes; a failed run's stays, and report() says where."""
    if not failures and not os.environ.get("VD_KEEP_RUN"):
        shutil.rmtree(work, ignore_errors=True)


atexit.register(forget_work)
# The longest the first recording may have run (seconds): its Stop may be
# clicked again after a wait, so the recorded stretch is bounded by the
# time the test took between Record and the Stop the program heard.
recorded_at_most = [SECONDS + 25]
first_takes = []  # the first recording's take files, mixed down
mounts = []


def fail(text):
    failures.append(text)
    print("FAILED: " + text, flush=True)


def run(*args, check=False, timeout=30):
    # A tool slow to answer (the X server or JACK of a loaded machine) is
    # said so: a walk that fails later shows where its time went.
    began = time.monotonic()
    try:
        result = subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)
    finally:
        took = time.monotonic() - began
        if took > 5:
            print("NOTE: %s took %.1f s" % (" ".join(str(a) for a in args[:3]), took), flush=True)
    if check and result.returncode != 0:
        raise RuntimeError(" ".join(args) + ": " + result.stderr.strip())
    return result


def capture(wid, path, tries=3):
    """The window (or "root") kept as the picture PATH. On a loaded machine
    import now and then fails at once (the window being redrawn or
    restacked as it reads it): it is asked again, twice, half a second
    apart; a picture never had is an error naming import's own words."""
    for attempt in range(tries):
        result = run("import", "-window", wid, path, timeout=30)
        if result.returncode == 0 and os.path.exists(path):
            return
        if attempt + 1 < tries:
            print("NOTE: import of %s failed (%s); asked again" % (os.path.basename(path),
                                                                    result.stderr.strip() or result.returncode),
                  flush=True)
            time.sleep(0.5)
    raise RuntimeError("no picture %s of window %s: %s" % (os.path.basename(path), wid,
                                                           result.stderr.strip() or "import failed"))


# The program logs each alert and notice it shows ("alert: TEXT",
# "notice: TEXT"); its errors are lines that say so, but for the settings
# store's warnings that no session bus is there to take GTK's settings
# (a run outside scripts/xvfb-run, which keeps them in memory, has them:
# they name no cause).
TOLD_LINE = re.compile(r"^(alert|notice): ")
ERROR_LINE = re.compile(r"error|could not|cannot|failed|refused|full|aborted|stopped:", re.I)
NO_CAUSE_LINE = re.compile(r"dconf-WARNING")


def program_cause():
    """What the program's log says of a step that never came: the last
    alert or notice it showed the user and its last error line ("" when
    the run has no log)."""
    try:
        with open(os.path.join(work, "program.log"), errors="replace") as log:
            lines = log.read().splitlines()
    except OSError:
        return ""
    told = next((line for line in reversed(lines) if TOLD_LINE.match(line)), None)
    error = next((line for line in reversed(lines)
                  if ERROR_LINE.search(line) and not TOLD_LINE.match(line) and not NO_CAUSE_LINE.search(line)), None)
    # The last program started, when it ended cleanly without the walk's
    # signal (a failure status fails the wait at once, check_programs).
    started = [p for p in processes if isinstance(p, Program)]
    ended = started[-1] if started and not started[-1].ending and started[-1].status() is not None else None
    # The window holding the keyboard names a question the log does not
    # (a rename asked by a double click once stood in front of the main
    # window, and the alert named was an earlier run's save question).
    return "; the program's last %s; the log's last error: %s%s; the active window: %s" % (
        told if told else "alert or notice: none", error.strip() if error else "none",
        "; the program had ended with status %d" % ended.returncode if ended else "", active_window())


def active_window():
    """The active window's id and title, "none" when no window is, for a
    step that never came."""
    try:
        active = run("xdotool", "getactivewindow", timeout=10).stdout.strip()
        return '%s "%s"' % (active, title_of(active)) if active else "none"
    except (subprocess.TimeoutExpired, OSError):
        return "unknown (xdotool gave no answer)"


def wait_for(what, condition, limit=LIMIT):
    """condition() polled until it gives a value, returned; a wait that
    gives up says what the program told the user and logged last. A look
    whose tool got no answer within its own bound (an xdotool search of a
    loaded machine's X server once took over 30 s as the sixteen-input
    program started) is no answer yet: asked again, and said so, even past
    the limit (an import of the window that hung 30 s outlasted a 20 s
    wait with no answer at all), up to three such looks in a row there; the
    wait gives up on a look that answered "not yet"."""
    end = time.monotonic() + limit
    unanswered = in_a_row = 0
    # No look at the programs before the first condition: a wait for the
    # program's end (its poll in the condition) must see it first, however
    # soon it ended.
    while True:
        try:
            value = condition()
        except subprocess.TimeoutExpired as error:
            unanswered += 1
            in_a_row += 1
            print("NOTE: waiting for %s, %s got no answer in %d s; asked again" %
                  (what, " ".join(str(a) for a in error.cmd[:2]), error.timeout), flush=True)
            check_programs(what)
            if time.monotonic() >= end and in_a_row >= 3:
                break
            continue
        in_a_row = 0
        if value:
            return value
        # Asked after the condition: a wait for the program's end (its poll
        # in the condition) has its answer before this looks.
        check_programs(what)
        if time.monotonic() >= end:
            break
        time.sleep(0.1)
    raise RuntimeError("gave up waiting for " + what +
                       (" (%d looks got no answer)" % unanswered if unanswered else "") + program_cause())


class ProgramEnded(Exception):
    """A program the walk started ended by itself while the walk waited for
    something of it (a crash, an abort, an exit with a failure status). No
    RuntimeError: the walks' own handlers of a wait that gave up (a failure
    noted, the walk going on) never take it, so the run fails at once."""


class Program(subprocess.Popen):
    """A program the walk started (start_program). Its end is the walk's own
    when the walk signalled it (send_signal, terminate, kill) or saw the end
    itself (its poll or wait answered the status); any other end of a failure
    status is found by the next wait (check_programs), which then fails at
    once saying how it ended, instead of waiting until its limit for a
    window that is gone. A clean end (status 0) is left to the walk: a Quit
    may end the program while it waits for something else (a file written),
    and a wait that gives up then says that the program had ended."""
    ending = False  # the walk signalled it
    seen = False    # the walk's own poll or wait answered its end
    lost = None     # how it ended, once a wait found it gone by itself
    cores = False   # started with core files allowed (VD_WALK_CORES)
    folder = None   # where it runs (a core file lands there)

    def send_signal(self, sig):
        self.ending = True
        super().send_signal(sig)

    def poll(self):
        status = super().poll()
        self.seen = self.seen or status is not None
        return status

    def wait(self, timeout=None):
        status = super().wait(timeout)
        self.seen = True
        return status

    def status(self):
        """The harness's look: the status or None, the end not taken as
        seen by the walk."""
        return subprocess.Popen.poll(self)


# The lines of the log that begin a sanitizer's report, and its last one.
SANITIZER_LINE = re.compile(r"==\d+==(ERROR|WARNING): \w+Sanitizer|^\S+:\d+:\d+: runtime error: |^WARNING: ThreadSanitizer")
SANITIZER_END = re.compile(r"^SUMMARY: ")


def log_lines():
    try:
        with open(os.path.join(work, "program.log"), errors="replace") as log:
            return log.read().splitlines()
    except OSError:
        return []


def sanitizer_report(lines, most=40):
    """The first sanitizer report in the lines (at most so many of its
    lines, its summary last), or []."""
    first = next((i for i, line in enumerate(lines) if SANITIZER_LINE.search(line)), None)
    if first is None:
        return []
    last = next((i for i in range(first, len(lines)) if SANITIZER_END.match(lines[i])), len(lines) - 1)
    report = lines[first:last + 1]
    return report if len(report) <= most else report[:most - 1] + ["...", report[-1]]


def core_backtrace(program):
    """gdb's backtrace of the program's core file, where it was started with
    cores allowed and left one in its folder ([] otherwise)."""
    if not program.cores:
        return []
    folder = program.folder
    names = [n for n in ("core.%d" % program.pid, "core") if os.path.exists(os.path.join(folder, n))]
    if not names or not shutil.which("gdb"):
        return []
    core = os.path.join(folder, names[0])
    result = subprocess.run(["gdb", "-batch", "-nx", "-ex", "bt 25", program.args[0], core],
                            capture_output=True, text=True, timeout=120)
    frames = [line for line in result.stdout.splitlines() if line.startswith("#")]
    return ["the core (%s), its crashing thread:" % core] + frames


def how_it_ended(program):
    """The program's end in words: its status or signal, the last lines it
    wrote, a sanitizer's report and a core's backtrace where there are."""
    status = program.returncode
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = "signal %d" % -status
        how = "was killed by %s (signal %d)" % (name, -status)
    else:
        how = "ended with exit status %d" % status
    lines = log_lines()
    parts = ["the program (pid %d) %s in the step \"%s\"" % (program.pid, how, step_now[0])]
    report = sanitizer_report(lines)
    if report:
        parts.append("its sanitizer's report:\n  " + "\n  ".join(report))
    tail = [line for line in lines[-12:] if line not in report]
    parts.append("its last output:\n  " + ("\n  ".join(tail) if tail else "(none)"))
    backtrace = core_backtrace(program)
    if backtrace:
        parts.append("\n  ".join(backtrace))
    return "; ".join(parts[:1]) + "\n" + "\n".join(parts[1:])


def check_programs(what):
    """Raises ProgramEnded when a program the walk started has ended by
    itself with a failure status (once found, every later wait raises at
    once as well)."""
    for program in processes:
        if not isinstance(program, Program) or program.ending:
            continue
        if program.lost is None:
            if program.seen or program.status() in (None, 0):
                continue
            program.lost = how_it_ended(program)
        raise ProgramEnded("while waiting for %s, %s" % (what, program.lost))


def told(text):
    """How many times the program's log says it showed the text (an alert,
    a notice or a message: "KIND: TEXT")."""
    try:
        with open(os.path.join(work, "program.log"), errors="replace") as log:
            return sum(1 for line in log if line.rstrip("\n").endswith(": " + text))
    except OSError:
        return 0


def told_once(text, what, missing):
    """Waits until the program told the text, then a second for a repeat:
    fails with missing when it never came, and when it came more than once."""
    try:
        wait_for(what, lambda: told(text) > 0, 30)
    except RuntimeError:
        fail(missing)
    time.sleep(1)
    if told(text) > 1:
        fail("%s: told %d times" % (what, told(text)))


def frames_of(path):
    """The bytes of sound a take holds (its "data" chunk), 0 for none."""
    try:
        with open(path, "rb") as data:
            if data.read(12)[8:12] != b"WAVE":
                return 0
            while True:
                chunk = data.read(8)
                if len(chunk) < 8:
                    return 0
                size = int.from_bytes(chunk[4:], "little")
                if chunk[:4] == b"data":
                    return size
                data.seek(size + (size & 1), 1)
    except OSError:
        return 0


def takes_sounding(audio):
    """The takes in the folder that hold sound: arming a track makes its
    take file already, so only sound shows that a recording runs."""
    if not os.path.isdir(audio):
        return []
    return [f for f in os.listdir(audio) if f.endswith(".wav") and frames_of(os.path.join(audio, f)) > 0]


def search(*criteria, timeout=30):
    """The ids of the windows an xdotool search with the criteria finds. A
    search that meets a window closing while it walks the tree (the busy
    popup "Finishing Record..." that a stop shows for a moment, a message
    that times out) ends with an X error ("BadWindow") and no ids at all,
    which a caller would take for no window: searched again until it
    answers (a window closes in a moment); one that keeps failing is
    raised, never taken for an answer."""
    end = time.monotonic() + 10
    while True:
        result = run("xdotool", "search", *criteria, timeout=timeout)
        if "X Error" not in result.stderr:
            return result.stdout.split()
        if time.monotonic() > end:
            break
        print("NOTE: xdotool search %s met a window closing; searched again" % criteria[-1], flush=True)
        time.sleep(0.02)
    raise RuntimeError("xdotool search %s kept failing: %s" % (" ".join(criteria), result.stderr.strip()))


def windows(name):
    """The ids of the visible windows whose title is exactly the name."""
    return search("--onlyvisible", "--name", "^" + re.escape(name) + "$")


def window(name):
    """The id of the visible window whose title is exactly the name, or None."""
    ids = windows(name)
    return ids[0] if ids else None


def is_notice(wid):
    """Whether the window is one of the program's notices (a floating panel,
    a utility window to the window manager, that takes no keys), not an
    alert (a dialog)."""
    return "_NET_WM_WINDOW_TYPE_UTILITY" in run("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE").stdout


def shown_windows():
    """The ids of the visible windows that carry a title (the program's
    menus and popups among them)."""
    return set(search("--onlyvisible", "--name", "."))


def popup_since(before, what, limit=10.0, right_of=None, taller_than=0):
    """A menu (or other popup: a window the window manager leaves alone)
    that opened since before (shown_windows()), its left edge right of
    right_of where given, taller than taller_than pixels (a list rather
    than a tip): waited for, its id and frame (x, y, width, height); None
    when none came in the limit. A menu's keys or click
    given before it shows go to the window under it."""
    def opened():
        for wid in shown_windows() - before:
            info = run("xwininfo", "-id", wid).stdout
            at = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
            try:
                frame = tuple(int(at[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                   "Width", "Height"))
            except (KeyError, ValueError):
                continue  # closed meanwhile
            if "yes" in at.get("Override Redirect State", "") and frame[0] >= 0 and frame[2] > 20 and \
                    frame[3] > taller_than and (right_of is None or frame[0] > right_of):
                return wid, frame
        return None
    try:
        return wait_for(what, opened, limit)
    except RuntimeError:
        print("NOTE: %s: none came in %g s" % (what, limit), flush=True)
        return None


def notice_of(version, main):
    """The program's notice standing open (a window with the program's
    title that is a notice, not the main window nor an alert), or None."""
    ids = [w for w in windows(version) if w != main and is_notice(w)]
    return ids[0] if ids else None


class Alerts:
    """Our alerts carry the program's title; the main window does too
    while no project is open, so it is left out by its id. So do the
    notices (a loaded machine's skipped samples while recording): they are
    no alerts, and left out too."""

    def __init__(self, title):
        self.title = title
        self.main = None

    def find(self):
        ids = [w for w in windows(self.title) if w != self.main and not is_notice(w)]
        return ids[0] if ids else None


def main_window_of(version):
    """The main window: the wide window with the program's title (the splash
    screen and the alerts carry the title too), or a project's title, with
    the mark of unsaved changes or without it. An alert of a long text is
    as wide: no dialog is taken for it."""
    for wid in project_windows(version):
        geometry = run("xdotool", "getwindowgeometry", "--shell", wid).stdout
        width = re.search(r"WIDTH=(\d+)", geometry)
        if width and int(width.group(1)) >= 800 and \
                "_NET_WM_WINDOW_TYPE_DIALOG" not in run("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE").stdout:
            return wid
    return None


def title_of(wid):
    return run("xdotool", "getwindowname", wid).stdout.strip()


# The mark before the project window's title while the project has unsaved
# changes, as GTK desktops show it ("*Velora Dozu 1 - Gig").
EDITED_MARK = "*"


def titled(wid, title, edited=None):
    """Whether the window is titled so: with the mark of unsaved changes or
    without it (edited None, for a project that may be unsaved), only with
    it (True) or only without it (False)."""
    shown = title_of(wid)
    if edited is None:
        return shown in (title, EDITED_MARK + title)
    return shown == (EDITED_MARK + title if edited else title)


def project_windows(title):
    """The ids of the visible windows titled so, with the mark of unsaved
    changes or without it (a project window)."""
    pattern = "^" + re.escape(EDITED_MARK) + "?" + re.escape(title) + "$"
    return search("--onlyvisible", "--name", pattern)


def project_window(title):
    """The id of the visible project window titled so, marked or not, or None."""
    ids = project_windows(title)
    return ids[0] if ids else None


def origin(wid):
    """The window's top left corner on the screen."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", wid).stdout
    return int(re.search(r"X=(-?\d+)", geometry).group(1)), int(re.search(r"Y=(-?\d+)", geometry).group(1))


def activate(wid):
    # A window behind a modal one may never become active: the keys that
    # follow then show what happens.
    try:
        run("xdotool", "windowactivate", "--sync", wid, timeout=10)
    except subprocess.TimeoutExpired:
        pass


def keys(*names):
    names = list(names)
    # A menu chosen by its keys (F10, Alt with the menu's letter, then the
    # entries' keys): those wait for the menu's window. Given before it
    # showed, on a loaded machine, an arrow went to the window below and
    # moved its choice (Fill Loop then filled the other track's take).
    if len(names) > 2 and names[0] == "F10" and names[1].startswith("alt+"):
        before = shown_windows()
        for name in names[:2]:
            run("xdotool", "key", "--clearmodifiers", name)
            time.sleep(0.25)
        popup_since(before, "the menu of %s open" % names[1])
        names = names[2:]
    for name in names:
        run("xdotool", "key", "--clearmodifiers", name)
        time.sleep(0.25)


def wait_active(wid, what, limit=30.0):
    """The window made active and waited for until it is (a modal window
    may keep it from becoming so: said so in a NOTE line)."""
    try:
        wait_for("the window active before " + what,
                 lambda: run("xdotool", "getactivewindow").stdout.strip() == wid or activate(wid), limit)
    except RuntimeError:
        # Which window held the keyboard tells a question or an editor in
        # front from a window manager that never moved the focus.
        print("NOTE: the window was not active before %s (the active one: %s)" % (what, active_window()),
              flush=True)


def press_until(wid, key, what, reached, limit=30.0):
    """A key pressed in the window and its step waited for, never a fixed
    pause: the window active before the key (a key sent while another
    window is active goes there), then reached() polled until it gives a
    value, which is returned. A key a loaded machine lost (nothing reached
    in the limit) is pressed once more and said so in a NOTE line; None if
    that reached nothing either (the caller's own check then fails)."""
    wait_active(wid, what, limit)
    for attempt in range(2):
        activate(wid)
        keys(key)
        try:
            return wait_for(what, reached, limit)
        except RuntimeError:
            print("NOTE: %s (%s): not so in %g s%s" %
                  (what, key, limit, ", pressed once more" if attempt == 0 else ""), flush=True)
    return None


def click_until(wid, place, what, reached, limit=10.0, tries=3):
    """A click at the place (x, y) in the window and its step waited for,
    never a fixed pause: reached() polled until it gives a value, which is
    returned. A click a loaded machine lost (nothing reached in the limit)
    is given again while the window is still shown, said so in a NOTE
    line, up to tries clicks; None if none reached it (the caller's own
    check then fails). A window gone by then is never clicked again: the
    click would land on the window beneath."""
    for attempt in range(tries):
        if attempt and wid not in search("--onlyvisible", "--name", "."):
            try:
                return wait_for(what, reached, limit)
            except RuntimeError:
                return None
        activate(wid)
        click(wid, *place)
        try:
            return wait_for(what, reached, limit)
        except RuntimeError:
            print("NOTE: %s: not so in %g s after the click%s" %
                  (what, limit, ", clicked again" if attempt + 1 < tries else ""), flush=True)
    return None


def menu(main, letters, appears):
    """Chooses a menu item through the keyboard (F10, Alt with the menu's letter,
    the first item, the item's letter) until the window named appears."""
    for _ in range(5):
        activate(main)
        keys("F10", "alt+" + letters[0], "Down", letters[1])
        try:
            return wait_for(appears, lambda: window(appears), 10)
        except RuntimeError:
            keys("Escape", "Escape")
    raise RuntimeError("the menu did not open " + appears)


def menu_quit(main, program):
    for _ in range(5):
        activate(main)
        keys("F10", "alt+f", "Down", "q")
        try:
            wait_for("the program to end", lambda: program.poll() is not None, 30)
            return program.returncode
        except RuntimeError:
            keys("Escape", "Escape")
    raise RuntimeError("Quit did not end the program")


def quit_saving(main, program, version):
    """File / Quit on a changed project: the program asks to save, Return
    saves, and it ends with 0."""
    # A notice (a loaded machine's skipped samples while recording) carries
    # the program's title too and is no question: left out.
    for _ in range(5):
        activate(main)
        keys("F10", "alt+f", "Down", "q")
        try:
            question = wait_for("the question to save", lambda: next(
                (w for w in windows(version) if w != main and title_of(w) == version and not is_notice(w)), None), 15)
            break
        except RuntimeError:
            keys("Escape", "Escape")
    else:
        raise RuntimeError("Quit asked nothing")
    # A Return the program gets while the question runs is the question's,
    # in whichever of its windows the window manager left the keyboard. The
    # window manager may still have it on its own frame while it moves the
    # focus under load (the key then reaches no window of ours): the
    # question is waited for until it is active, and answered once more
    # while it still shows.
    for attempt in range(2):
        wait_active(question, "Return on the question to save", 60)
        keys("Return")
        try:
            wait_for("the program to end after Return on the question to save",
                     lambda: program.poll() is not None, 60)
            break
        except RuntimeError:
            if attempt or question not in windows(version):
                raise
            print("NOTE: the question to save still shows 60 s after Return; answered once more", flush=True)
    if program.returncode != 0:
        fail("the program ended with %d" % program.returncode)


def choose_pan_law(main, downs, what):
    """Settings (F2), the project's stereo pan law chosen from its menu
    ("-6 dB", "-4.5 dB", "-3 dB", "0 dB", "Equal Power"), OK. The menu opens
    with no entry picked: the first Down picks the first entry. It is
    waited for where it opens (the field's surroundings change), and the
    field must then show another law."""
    import mixerscreen as screen  # the windows' places on the screen
    import trackheaders as headers  # the screen's pictures
    dialog = skin_places("VXSettingsDialog")
    fx, fy, fw, fh = dialog["panlaw"]
    wid = None
    for _ in range(3):
        activate(main)
        keys("F2")
        try:
            wid = wait_for("Settings", lambda: window("Settings"), 20)
            break
        except RuntimeError:
            keys("Escape")
    if wid is None:
        raise RuntimeError("Settings did not open")
    wait_for("Settings drawn", lambda: window("Settings") == wid and screen.geometry(wid)[2] > fx + fw, 10)

    def parts():
        """The field's pixels and those around it (a focus ring's margin left out)."""
        ox, oy, _, _ = screen.geometry(wid)
        picture = headers.Picture("root", "panlaw")
        field, around = [], []
        for y in range(max(0, oy + fy - 140), min(picture.height, oy + fy + fh + 140)):
            for x in range(max(0, ox + fx - 10), min(picture.width, ox + fx + fw + 40)):
                inside = ox + fx <= x < ox + fx + fw and oy + fy <= y < oy + fy + fh
                near = ox + fx - 4 <= x < ox + fx + fw + 4 and oy + fy - 4 <= y < oy + fy + fh + 4
                if inside:
                    field.append(picture.at(x, y))
                elif not near:
                    around.append(picture.at(x, y))
        return field, around

    before = parts()
    for attempt in range(2):
        activate(wid)
        click_view(wid, dialog, "panlaw")
        try:
            wait_for("the pan law menu open", lambda: parts()[1] != before[1], 10)
            break
        except RuntimeError:
            if attempt:
                raise
            print("NOTE: the click on the pan law opened no menu in 10 s; clicked once more", flush=True)
    keys(*(["Down"] * downs + ["Return"]))
    try:
        wait_for("the pan law field showing another law", lambda: parts()[0] != before[0], 10)
    except RuntimeError:
        fail("the pan law field shows the same law after %s was chosen" % what)
    run("import", "-window", wid, os.path.join(work, "settings-panlaw.png"))
    click_view(wid, dialog, "ok")
    wait_for("Settings closed by OK", lambda: window("Settings") is None, 20)


def put_clipboard(text):
    """The text put on the clipboard, and waited for until the clipboard
    gives it back: xclip takes the selection in a child of its own after it
    read its input, so a paste right after it pasted what the clipboard held
    before on a loaded machine (a folder path pasted into a record field)."""
    paste = subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    paste.communicate(text.encode("utf-8"), timeout=10)
    wait_for("the clipboard to hold the text put on it",
             lambda: run("xclip", "-o", "-selection", "clipboard").stdout == text, 30)


# What the clipboard holds while a copy is awaited: no field of ours reads so.
NOTHING_COPIED = "(nothing copied yet)"


def copied(copy, what, limit=10.0):
    """The text a copy gesture (copy(), the field's click and Ctrl+C) puts
    on the clipboard, waited for, never read once after a fixed pause: the
    clipboard first holds a mark of its own (waited for: xclip takes it in
    a child after it read its input, which on a loaded machine came after
    the program's copy and emptied the clipboard), then the gesture, then
    the clipboard read until it holds something else. A gesture whose keys
    reached nothing in the limit (the field was still taking the click) is
    made once more, said so; "" when that copied nothing either."""
    put_clipboard(NOTHING_COPIED)
    for attempt in range(2):
        copy()
        try:
            return wait_for("the clipboard to take %s" % what, lambda: (lambda text: None if text == NOTHING_COPIED else
                            text)(run("xclip", "-o", "-selection", "clipboard").stdout), limit).strip()
        except RuntimeError:
            print("NOTE: copying %s put nothing on the clipboard in %g s%s" %
                  (what, limit, ", copied once more" if attempt == 0 else ""), flush=True)
    return ""


def new_project(main, folder):
    """File / New Project..., the folder typed into the folder dialog."""
    dialog = menu(main, "fn", "Select Project Folder")
    activate(dialog)
    keys("ctrl+l")
    # Pasted whole: typed key by key, the dialog's completion of the path
    # lost the keys after it once in a few runs on a loaded machine.
    put_clipboard(folder)
    keys("ctrl+a", "ctrl+v")
    time.sleep(0.3)
    keys("Return")


def start_new_project(version, env, name):
    """The program started on env and a new project made in the test's
    folder of that name, its title waited for: (the program, its main
    window, its alerts, the project's folder)."""
    program = start_program(env)
    main = wait_for("the main window", lambda: main_window_of(version))
    alerts = Alerts(version)
    alerts.main = main
    folder = os.path.join(work, name)
    os.makedirs(folder)
    new_project(main, folder)
    wait_for("the project's title", lambda: titled(main, version + " - " + name))
    return program, main, alerts, folder


def dismiss_alert(alerts, what, shot):
    """Waits for one of our alerts, keeps a picture of the screen, answers
    it with Return; a missing alert is a failure."""
    try:
        alert = wait_for(what, alerts.find, 60)
        if shot:
            time.sleep(0.5)  # drawn
            run("import", "-window", "root", os.path.join(work, shot))
        # Return goes to the window with the keys: under load the window
        # manager may hand them to the alert seconds after it was asked to
        # (and a Return to the window under it does something else), so
        # the alert is waited for until it is the active window.
        wait_active(alert, "Return on " + what, 60)
        keys("Return")
        try:
            wait_for("the alert to close", lambda: alerts.find() is None, 60)
        except RuntimeError:
            active = run("xdotool", "getactivewindow").stdout.strip()
            raise RuntimeError("gave up waiting for the alert to close after Return (alert %s, active window %s"
                               " \"%s\")" % (alert, active, title_of(active) if active else ""))
        return True
    except RuntimeError as error:
        fail(str(error))
        return False


def click(wid, x, y):
    run("xdotool", "mousemove", "--window", wid, str(x), str(y))
    time.sleep(0.2)  # the pointer is there before the button goes down
    run("xdotool", "click", "1")
    time.sleep(0.25)


def skin_template(template):
    """A template of the shipped skin and the reader of its numbers, which
    may name the skin's defines ("def.x")."""
    root = ElementTree.parse(SKIN).getroot()
    defines = {d.get("name"): d.get("value") for d in root.iter("define")}
    node = next(t for t in root.iter("template") if t.get("name") == template)

    def number(text):
        text = text.strip()
        for _ in range(5):
            if text.startswith("def."):
                text = defines.get(text[4:], "0")
        return int(float(text))

    return node, number


def skin_places(template):
    """The named views of a template of the shipped skin: name -> (x, y, w, h)
    in the window's content. Sizes may name the skin's defines ("def.x");
    rows lay out their views by margin and spacing; fonts and elements
    without a size only group theirs; a dependent content view's template
    lies at its place (its views named as the template names them)."""
    node, number = skin_template(template)
    places = {}

    def size(element):
        return [number(v) for v in element.get("size", "0,0,0,0").split(",")]

    def walk(parent):
        for child in parent:
            if child.tag == "row":
                rx, ry, _, _ = size(child)
                margin, spacing = number(child.get("margin", "0")), number(child.get("spacing", "0"))
                x = rx + margin
                for item in child:
                    _, _, w, h = size(item)
                    if item.get("name"):
                        places[item.get("name")] = (x, ry + margin, w, h)
                    x += w + spacing
            elif child.tag == "font" or child.get("size") is None:
                walk(child)  # (a font's size is its type's)
            elif child.tag == "dependentcontentview" and child.get("template"):
                cx, cy, _, _ = size(child)
                for name, (x, y, w, h) in skin_places(child.get("template")).items():
                    places[name] = (cx + x, cy + y, w, h)
            elif child.get("name"):
                places[child.get("name")] = tuple(size(child))

    walk(node)
    return places


def view_point(places, name):
    """The point a click on the skin's view of the name goes to."""
    x, y, w, h = places[name]
    return x + min(20, w // 2), y + h // 2


def click_view(wid, places, name):
    click(wid, *view_point(places, name))


def reclaim_jack_servers(env):
    """The registry JACK servers share has eight places; a server killed
    without its clean end keeps its place until a server of its name starts
    again. Each place whose server no longer runs is freed so: its name
    started on the dummy driver and ended at once."""
    try:
        with open("/dev/shm/jack-shm-registry", "rb") as registry:
            names = re.findall(rb"jack-%d:([\x21-\x39\x3b-\x7e]+):" % os.getuid(), registry.read(65536))
    except OSError:
        return
    running = run("ps", "-eo", "args").stdout
    for name in sorted(set(n.decode() for n in names)):
        if re.search(r"jackd .*-n %s( |$)" % re.escape(name), running, re.M):
            continue
        server = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", str(RATE), "-p", "256"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            server.wait(timeout=3)  # it has its place once it runs; a start that fails ends by itself
        except subprocess.TimeoutExpired:
            server.terminate()
            server.wait()
        print("freed the JACK server place of " + name, flush=True)


def start_jack(env):
    """Our JACK server (synchronous: each cycle waits for every client, so
    the counter client is never left out of one on a loaded machine) and
    the counter client on it."""
    # Servers started at once beside ours (other display tests on this
    # machine) share the server registry; a server that finds it busy ends
    # at once. It is started again, at most three times, its output kept.
    for attempt in range(1, 4):
        log = open(os.path.join(work, "jackd-%d.log" % attempt), "w")
        jack = subprocess.Popen(["jackd", "--no-realtime", "--sync", "-t", "5000", "-n", env["JACK_DEFAULT_SERVER"],
                                 "-d", "dummy", "-r", str(RATE), "-p", "256", "-C", str(INPUTS), "-P", "2"], env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        log.close()
        processes.append(jack)
        state = wait_for("the JACK server", lambda: ("up" if "system:capture_%d" % INPUTS in jack_ports(env)
                                                     else "ended" if jack.poll() is not None else None))
        if state == "up":
            break
        with open(os.path.join(work, "jackd-%d.log" % attempt)) as ended:
            output = ended.read()
        print("the JACK server ended at its start (%d): %s" % (jack.returncode, output[-400:]), flush=True)
        if "Too many servers" in output:
            reclaim_jack_servers(env)
        time.sleep(attempt)
    else:
        raise RuntimeError("the JACK server did not start")
    counter = subprocess.Popen([COUNTER, COUNTER_CLIENT, str(INPUTS)], env=env, stdout=subprocess.PIPE, text=True)
    processes.append(counter)
    if counter.stdout.readline().strip() != "ready":
        raise RuntimeError("the counter client did not start")
    return jack, counter


def connect_counter(i):
    """The counter's output i to our input i. jack_connect's own client
    ("jack_connect") meets those of runs side by side as the counter's
    would: an open that fails is tried again; one that connected is done."""
    for attempt in range(10):
        result = run("jack_connect", "%s:out_%d" % (COUNTER_CLIENT, i), "Velora Dozu:in_%d" % i)
        if result.returncode == 0 or "already" in result.stderr:
            return
        time.sleep(0.5 + attempt * 0.5)
    raise RuntimeError("jack_connect %s:out_%d: %s" % (COUNTER_CLIENT, i, result.stderr.strip()))


def check_cut_takes(names):
    """The takes of the recording the server's death cut: readable, each
    its own input's counter without a step up to its last frame."""
    script = r"""
import re, sys, soundfile, numpy as np
for take in sys.argv[1:]:
    import os
    if os.path.getsize(take) == 0 or soundfile.info(take).frames == 0:
        continue  # an empty file made for the next take
    index = int(re.search(r"(\d+)_\d+\.wav$", take).group(1)) - 1
    d, r = soundfile.read(take, dtype="float64", always_2d=True)
    x = np.rint(d[:, 0] * 32768).astype(np.int64)
    pins = ",".join(str(p) for p in sorted(set((x >> 10).tolist())))
    steps = int((np.diff(x & 1023) % (1024 - index) != 1).sum())
    print(index, len(x), pins, steps)
"""
    paths = [os.path.join(work, "Gig", "Audio", n) for n in names if n.endswith(".wav")]
    result = run("/usr/bin/python3", "-c", script, *paths, timeout=120)
    lines = result.stdout.strip().split("\n") if result.stdout.strip() else []
    if result.returncode != 0 or len(lines) != INPUTS:
        fail("the cut takes do not read back (%d of %d): %s" % (len(lines), INPUTS, result.stderr.strip()))
        return
    for line in lines:
        index, frames, pins, steps = line.split()
        index = int(index)
        if int(frames) < RATE:
            fail("cut take %d holds %s frames, not the seconds recorded" % (index, frames))
        # Its own counter; the frames the server never delivered are not
        # there at all (no silence, no repeat).
        if pins != str(index) or steps != "0":
            fail("cut take %d: inputs %s, %s frames missing or repeated" % (index, pins, steps))


def wave_chunks(path):
    """The chunks of a wave file ahead of its sound, read here byte by byte:
    {name: body} (empty for a file that is no wave)."""
    chunks = {}
    with open(path, "rb") as data:
        head = data.read(12)
        if head[:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
            return chunks
        while True:
            chunk = data.read(8)
            if len(chunk) < 8 or chunk[:4] == b"data":
                return chunks
            size = int.from_bytes(chunk[4:], "little")
            chunks[chunk[:4]] = data.read(size)
            data.seek(size & 1, 1)


def broadcast_texts(path):
    """A take's description and originator as its "bext" chunk and its iXML
    say them: (bext description, bext originator, iXML description, iXML
    originator), None for a chunk not there."""
    chunks = wave_chunks(path)
    bext = chunks.get(b"bext")
    bext = bext if bext and len(bext) >= 288 else None
    ixml = chunks[b"iXML"].decode("utf-8", "replace") if b"iXML" in chunks else None

    def field(text):
        return text.split(b"\0", 1)[0].decode("ascii", "replace")

    def element(name):
        found = re.search(r"<%s>(.*?)</%s>" % (name, name), ixml or "", re.S)
        return found.group(1) if found else None

    return (field(bext[:256]) if bext else None, field(bext[256:288]) if bext else None,
            element("BWF_DESCRIPTION"), element("BWF_ORIGINATOR"))


def check_record_data(paths):
    """Every take carries the record data typed into the record panel:
    production, artist and director in its description, the engineer as
    its originator, alike in its "bext" chunk and its iXML."""
    expected = (DESCRIPTION, ORIGINATOR, DESCRIPTION, ORIGINATOR)
    for path in paths:
        texts = broadcast_texts(path)
        if texts != expected:
            fail("%s carries the texts %s, not %s" % (os.path.basename(path), texts, expected))


def check_mixdown_names(path, project):
    """The mixdown's iXML names the project it is a mix of, the moment it was
    made and the program's version as the program tells it ("Version ...",
    once a fixed "0.1.0"), read with an XML parser."""
    body = wave_chunks(path).get(b"iXML")
    if body is None:
        fail("%s has no iXML chunk" % os.path.basename(path))
        return
    root = ElementTree.fromstring(body.rstrip(b"\0"))
    version = [a.findtext("VALUE") for a in root.iter("ATTR") if a.findtext("NAME") == "ProgramVersion"]
    found = (root.findtext("PROJECT"), bool(root.findtext("BEXT/BWF_ORIGINATION_DATE")), version)
    if found[0] != project or not found[1] or len(version) != 1 or not re.match(r"Version \d", version[0]):
        fail("%s names (project, dated, version) %s, not %s, a date and the program's version" %
             (os.path.basename(path), found, project))


def project_takes(project, audio):
    """The files of the Audio folder the saved project names."""
    with open(project, "rb") as file:
        saved = file.read()
    return [f for f in os.listdir(audio) if f.endswith(".wav") and f.encode() in saved]


def jack_environment(home):
    """The program's environment for a run on our JACK server: its own home
    and settings folders (made), the server's name set here too for the
    JACK tools this run calls."""
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               JACK_DEFAULT_SERVER=SERVER, JACK_NO_AUDIO_RESERVATION="1")
    os.environ.update({k: env[k] for k in ("JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION")})
    return env


def dummy_environment(home, server):
    """The program's environment for a run on the dummy driver: its own
    home and settings folders, no JACK server found or started (the server
    name is the test's own), the leak check left to the main job."""
    os.makedirs(home, exist_ok=True)
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1",
                ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")


def view_look(wid, place):
    """The pixels of a view of the window (x, y, w, h in its content) as
    they show now, as bytes; None when no picture was had."""
    x, y, w, h = place
    shot = os.path.join(work, "look.png")
    if run("import", "-window", wid, shot, timeout=30).returncode != 0:
        return None
    result = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                             "ppm:-"], capture_output=True, timeout=30)
    return result.stdout if result.returncode == 0 and result.stdout else None


def click_record_switch(panel, places, stopped, start, took=lambda: False):
    """The record panel's switch clicked to start (start) or stop the
    recording, and waited for on the panel's own word: its state text
    ("Stopped", "Recording") leaves the look it had while stopped, or
    comes back to it (or took() tells that the step was taken, such as
    takes that grow). A click the panel took only to become active (a
    loaded machine) changes nothing: it is given again, but only while the
    panel still says what it said before the click. A second click on a
    click heard would undo it (a recording stopped at once), so none is
    given while the panel's word and took() are unknown; a loaded machine
    is given half a minute before each."""

    def done():
        look = view_look(panel, places["recordState"])
        if look is None:
            return False
        return (look != stopped) == start or took()

    for attempt in range(3):
        activate(panel)
        click_view(panel, places, "record")
        try:
            return wait_for("the record panel to say it %s" % ("records" if start else "stopped"), done, 30)
        except RuntimeError:
            if attempt == 2:
                raise
            print("NOTE: the record switch's click changed nothing in 30 s; clicked again", flush=True)


def arm_and_record(main, panel, places):
    """Every track armed by its key in the main window, then the record
    panel's Record: X input comes to the program in order, so the tracks
    are armed by the click."""
    activate(main)
    keys("r")
    activate(panel)
    click_view(panel, places, "record")


class OutOfTime(Exception):
    """The run's own bound passed (run_test's limit): no wait that gives up
    with a RuntimeError takes it for its own."""


began = time.monotonic()
step_now = ["the start"]


def step(name):
    """A step of the walk begins: said with the run's time so far, so that a
    run that fails (or runs out of time) shows where its time went."""
    step_now[0] = name
    print("step: %s (at %.0f s)" % (name, time.monotonic() - began), flush=True)


def run_test(body, limit=None):
    """Runs a test's steps: a step that never came is a failure too, with a
    picture of the screen; stops what the run started and reports. With a
    limit (seconds, below the test's own time-out) a run still going then is
    stopped where it stands and fails saying in which step, with what the
    program told last and its output, where a time-out of the test's runner
    would end it without a word."""
    def out_of_time(signum, frame):
        raise OutOfTime("the run went on for %d s: stopped in the step \"%s\"%s" %
                        (limit, step_now[0], program_cause()))
    if limit:
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(int(limit))
    try:
        body()
    except Exception as error:
        signal.alarm(0)
        fail(str(error))
        run("import", "-window", "root", os.path.join(work, "failed.png"))
    finally:
        signal.alarm(0)
        stop_all()
    report()


def run_window_test(session, limit=None):
    """A window test's run: skipped without a display, else its session
    with the program's version (the main window's title); limit as
    run_test's."""
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    version = run(PROGRAM, "--version").stdout.strip()
    run_test(lambda: session(version), limit)


def start_program(env, *args, cwd=None, command=None):
    """The program started with the arguments (in the folder cwd names,
    else the test's; command, when given, runs in its place with the
    arguments after it), watched while the walk waits (Program). With
    VD_WALK_CORES=1 it may leave a core file, whose backtrace a crash's
    failure then shows (off by default: a core is large)."""
    log = open(os.path.join(work, "program.log"), "a")
    cores = os.environ.get("VD_WALK_CORES") == "1"

    def allow_cores():
        import resource
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    program = Program([*(command or [PROGRAM]), *args], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=cwd,
                      preexec_fn=allow_cores if cores else None)
    program.cores = cores
    program.folder = cwd or os.getcwd()
    processes.append(program)
    return program


def jack_ports(env):
    # A server on its way up or down may keep a client waiting: asked again.
    try:
        return run("jack_lsp", timeout=10).stdout.split("\n") if env else []
    except subprocess.TimeoutExpired:
        return []


def read_audio(first_takes, mix="Gig.wav", muted=()):
    """What libsndfile reads of the first recording's takes and of the
    mixdown made from them (in a reader of its own), the muted tracks'
    takes (indices) left out of the sum."""
    script = r"""
import glob, os, sys, soundfile, numpy as np
folder, inputs, mixname = sys.argv[1], int(sys.argv[2]), sys.argv[3]
muted = set(int(i) for i in sys.argv[4].split(",") if i)
takes = sorted(folder + "/Audio/" + name for name in sys.argv[5:])
# Every file the program left in the folder reads back and holds frames.
for left in sorted(glob.glob(folder + "/Audio/*")):
    try:
        if soundfile.info(left).frames == 0:
            print("left empty", os.path.basename(left))
    except Exception:
        print("left unreadable", os.path.basename(left))
full = [t for t in takes if os.path.exists(t) and soundfile.info(t).frames > 0]
print("takes", len(takes), "recorded", len(full))
mix, rate = soundfile.read(folder + "/" + mixname, dtype="float64", always_2d=True)
info = soundfile.info(folder + "/" + mixname)
# The whole project: silent from its start to the punch-in, then the takes
# to their end (no sum of counters is ever 0).
lead = int(np.argmax(np.abs(mix[:, 0]) > 0)) if mix.size else 0
n = mix.shape[0] - lead
print("mix", n, mix.shape[1], rate, info.subtype, lead)
total = None
for index, take in enumerate(full):
    d, r = soundfile.read(take, dtype="float64", always_2d=True)
    x = np.rint(d[:, 0] * 32768).astype(np.int64)
    # From the punch-in to the stop: the take's last n frames (the mix
    # covers exactly the recorded stretch, the take ends with the stop).
    part = x[len(x) - n:] if n <= len(x) else x
    pins = ",".join(str(p) for p in sorted(set((part >> 10).tolist())))
    period = 1024 - index
    steps = int((np.diff(part & 1023) % period != 1).sum())
    exact = int((np.abs(d[:, 0] * 32768 - x) > 1e-9).sum())
    print("take", index, len(x), r, soundfile.info(take).subtype, pins, steps, exact)
    if total is None:
        total = np.zeros(len(x))
    if index not in muted:
        total[:min(len(x), len(total))] += x[:len(total)] / 32768.0
total = np.zeros(n) if total is None else total
# One gain for the whole mix (the faders and the pan law's centre), both
# sides; where the takes lie in it: the shift (in frames) at which the mix
# is their sum, searched two blocks of 1024 either way (0: in place).
got = np.concatenate([mix[lead:, 0], mix[lead:, 1]])
best = (-1, 0, 0.0)
end = len(total)
for shift in [0] + [s for d in range(1, 2049) for s in (d, -d)]:
    # The takes' frames end - n - shift .. end - shift against the mix.
    first, last = end - n - shift, end - shift
    if first < 0 or last > end:
        continue
    moved = total[first:last]
    both = np.concatenate([moved, moved])
    gain = float(np.dot(both, got) / np.dot(both, both)) if np.dot(both, both) > 0 else 0.0
    expect = np.rint(both * gain * 8388608) / 8388608
    worst = int(np.ceil(np.abs(got - expect).max() * 8388608)) if got.size else -1
    if 0 <= worst <= 1:
        best = (worst, shift, gain)
        break
print("gain", best[2], "worst", best[0], "shift", best[1])
"""
    folder = os.path.join(work, "Gig")
    result = run("/usr/bin/python3", "-c", script, folder, str(INPUTS), mix, ",".join(str(i) for i in muted),
                 *sorted(first_takes), timeout=120)
    if result.returncode != 0:
        fail("reading the audio: " + result.stderr.strip())
    return result.stdout


def check_audio(text, what="the mixdown", takes_too=True, centre=CENTRE_GAIN):
    lines = [line.split() for line in text.strip().split("\n") if line]
    by = {}
    for words in lines:
        by.setdefault(words[0], []).append(words[1:])
    if not takes_too:
        by["left"], by["take"] = [], []
    for words in by.get("left", []):
        fail("the program left an %s file in the project's Audio folder: %s" % (words[0], " ".join(words[1:])))
    takes = by.get("takes", [["0", "recorded", "0"]])[0]
    if takes_too and int(takes[2]) != INPUTS:
        fail("recorded takes: %s of %d (%s files)" % (takes[2], INPUTS, takes[0]))
    mix = by.get("mix", [[]])[0]
    if mix[1:4] != ["2", str(RATE), "PCM_24"]:
        fail("%s is %s, not stereo 24-bit at %d Hz" % (what, " ".join(mix[1:4]), RATE))
    frames = int(mix[0]) if mix else 0
    # About five seconds of the clock between Record and Stop; the JACK
    # dummy server waits for its clients, so on a machine loaded many times
    # over it runs slower than the clock and the stretch holds fewer frames.
    # Whether the mix is exactly the takes' stretch is checked below.
    # A Stop clicked again after a wait (the first click only made the
    # panel active) leaves a longer stretch: bounded by the test's own time.
    if not (1 * RATE <= frames <= recorded_at_most[0] * RATE):
        fail("%s holds %d frames, not the recorded stretch of about %d s" % (what, frames, SECONDS))
    for words in by.get("take", []):
        index, length, rate, subtype, pins, steps, inexact = int(words[0]), words[1], words[2], words[3], words[4], words[5], words[6]
        if int(length) < frames:
            fail("take %d is shorter (%s) than the recorded stretch (%d)" % (index, length, frames))
        if pins != str(index):
            fail("take %d holds the counters of inputs %s, not of its own input %d" % (index, pins, index))
        if steps != "0":
            fail("take %d: %s frames of the counter missing or repeated from the punch-in to the stop" % (index, steps))
        if inexact != "0":
            fail("take %d: %s samples not the counter's exact values" % (index, inexact))
    words = by.get("gain", [["0", "worst", "-1", "shift", "0"]])[0]
    gain, worst, shift = words[0], words[2], words[4]
    if INPUTS > 8:
        # The sum of more than eight counters at unity faders is past full
        # scale: that mixdown is clipped throughout, nothing to compare.
        print("NOTE: %s of %d inputs is not compared with its takes" % (what, INPUTS))
    elif not (0 <= int(worst) <= 1):
        fail("%s is not the sum of its takes at any place near theirs" % what)
    elif abs(float(gain) - centre) > 1e-5:
        # Unity faders and centred mono channels: each side carries the
        # take at the centre gain of the project's pan law. A project mixing
        # under another law (0 dB: 1, -6 dB: 0.5, -4.5 dB: 0.5946) fails here.
        fail("the gain %s of %s is not the centre gain %s of the project's pan law at unity faders" %
             (gain, what, centre))
    elif shift != "0":
        # The mix places every take where its event lies: any shift from
        # there (the server's latencies counted twice, or not at all) is a fault.
        fail("%s holds the takes %s frames from the place their files give" % (what, shift))


def main():
    for tool in ("jackd", "jack_lsp", "jack_connect", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is missing (scripts/setup installs it)")
            return
    if not os.environ.get("DISPLAY"):
        fail("no display (run it through scripts/xvfb-run)")
        return
    version = run(PROGRAM, "--version").stdout.strip()
    alerts = Alerts(version)

    def environment(home):
        os.makedirs(home)
        # The leak check stays on: what GTK and its libraries keep until the
        # process ends is suppressed by the program itself, line by line
        # (platform/linux/graphics/leaksuppressions.cpp); a leak ends the
        # program with a failure status, which every run checks.
        return dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                    JACK_DEFAULT_SERVER=SERVER, JACK_NO_AUDIO_RESERVATION="1")

    home = os.path.join(work, "home")
    env = environment(home)
    os.environ.update({k: env[k] for k in ("JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION")})

    # No JACK server yet: a first start says that it takes the dummy driver.
    if FAILURES:
        no_jack(environment, version, alerts)
    jack, counter = start_jack(env)
    main_job(env, home, version, alerts, jack, counter)


def server_dies(env, alerts, audio, project, panel, places, mixed, jack, counter):
    """The JACK server dies during a second recording: told once, every
    take finished with the frames it got; the server started again is found.
    Every step waits on what the program shows or writes, never on time."""

    # The files made ready for the second takes, their header alone so far.
    def prepared():
        return {f: os.path.getsize(os.path.join(audio, f)) for f in os.listdir(audio)
                if f.endswith(".wav") and f not in mixed}

    ready = wait_for("the files made ready for the next takes", lambda: len(prepared()) >= INPUTS and prepared())
    saved = os.path.getmtime(project)

    # Two seconds of 24-bit frames in every take before the server goes.
    def recorded():
        sizes = prepared()
        return all(sizes.get(f, 0) - size >= 2 * RATE * 3 for f, size in ready.items())

    def started():
        sizes = prepared()
        return any(sizes.get(f, 0) > size for f, size in ready.items())

    # A click the panel took only to become active (a loaded machine) is
    # given again while the panel still says it is stopped; a heard one
    # never is.
    activate(panel)
    stopped = wait_for("the record panel's state", lambda: view_look(panel, places["recordState"]), 30)
    click_record_switch(panel, places, stopped, True, started)
    wait_for("two seconds in the second takes", recorded)
    jack.terminate()  # ends its clients' connections as a crash does, and frees its place
    jack.wait()
    counter.wait()
    # Told once, in an alert: the takes are finished and saved while it shows.
    dismiss_alert(alerts, "the alert that the audio device went away", "jackgone.png")
    # The cut recording is finished once the project is saved with its takes.
    try:
        wait_for("the save after the cut recording", lambda: os.path.getmtime(project) > saved)
    except RuntimeError as error:
        fail(str(error))
    if alerts.find():
        fail("the server's death was told more than once")
    jack, counter = start_jack(env)
    if dismiss_alert(alerts, "the alert that the audio device is back", "jackback.png"):
        try:
            wait_for("our input ports again", lambda: "Velora Dozu:in_%d" % INPUTS in jack_ports(env), 60)
        except RuntimeError as error:
            fail(str(error))
    # The server gone while nothing records: the removed-device dialog names
    # it and closes by itself once the server runs again, then the return is
    # told once. (It once stayed open, saying the device was removed: opened
    # from the pass of the loop's tick, it never saw an idle step.)
    jack.terminate()
    jack.wait()
    counter.wait()
    try:
        wait_for("the removed-device dialog", lambda: window("Audio Device Removed"), 60)
        time.sleep(0.5)  # drawn
        run("import", "-window", "root", os.path.join(work, "jackremoved.png"))
    except RuntimeError as error:
        fail(str(error))
    jack, counter = start_jack(env)
    try:
        wait_for("the removed-device dialog to close by itself", lambda: window("Audio Device Removed") is None, 60)
    except RuntimeError as error:
        fail(str(error))
    dismiss_alert(alerts, "the alert that the audio device is back again", "jackbackagain.png")
    check_cut_takes(sorted(ready))
    return jack, counter


def folder_state(folder):
    """Every file below the folder with its size and time of change."""
    state = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            state[path] = (os.path.getsize(path), os.path.getmtime(path))
    return state


def readonly_project(env, version, alerts, project, places):
    """The project's folder made read-only (a read-only bind mount over
    it, where mounting is allowed), the project opened and Record pressed:
    told once in our alert, and nothing in the folder changes."""
    folder = os.path.dirname(project)
    if run("mount", "--bind", folder, folder).returncode != 0:
        print("NOTE: no read-only mount here; a read-only project is not tried")
        return
    mounts.insert(0, folder)
    try:
        if run("mount", "-o", "remount,bind,ro", folder).returncode != 0:
            print("NOTE: no read-only mount here; a read-only project is not tried")
            return
        before = folder_state(folder)
        program = start_program(env, project)
        main = alerts.main = wait_for("the read-only project's title", lambda: project_window(version + " - Gig"), LIMIT)
        arm_and_record(main, menu(main, "pr", "Record Panel"), places)
        dismiss_alert(alerts, "the alert that the project's folder cannot be written", "readonlyrecord.png")
        if alerts.find():
            fail("the read-only folder was told more than once")
        # A mixdown into the read-only folder: told once, with the system's
        # reason (it was "Unexpected Error" and then a disk overload that
        # never was).
        log = os.path.join(work, "program.log")
        logged = os.path.getsize(log)
        activate(main)
        mixdown = menu(main, "fu", "Export Audio Mixdown")
        activate(mixdown)
        keys("Return")
        dismiss_alert(alerts, "the alert that the mixdown cannot be written", "readonlymixdown.png")
        wait_for("the mixdown's progress window to close", lambda: window("Audio Mixdown...") is None, 60)
        status = menu_quit(main, program)
        with open(log, errors="replace") as read:
            read.seek(logged)
            said = read.read()
        if said.count("alert: ") != 1 or "could not create the file" not in said or \
                "Read-only file system" not in said:
            fail("the mixdown into the read-only folder was told as %r, not once with its reason" %
                 [line for line in said.splitlines() if not NO_CAUSE_LINE.search(line) and line.strip()])
        if status != 0:
            fail("the run on the read-only project ended with %d" % status)
        if folder_state(folder) != before:
            fail("the read-only project's folder changed")
    finally:
        run("umount", folder)
        mounts.remove(folder)


def time_display(main, what):
    """The transport bar's time display's place (x, y, w, h and the bar's
    top) and its pixels once they show the same for a second (as
    reopenstate.py reads them)."""
    import reopenstate  # the bar's time display found and read

    place, top = reopenstate.the_bar(main)
    return (place, top), reopenstate.settled_display(main, place, top, what)


def mute_track(main, index):
    """A click on the track's Mute switch in its header; the switch must
    change."""
    import trackheaders  # the header rows read from a picture
    header_switch(main, index, trackheaders.MUTE_SWITCH, "Mute switch to light")


def solo_track(main, index, what="Solo switch to light"):
    """A click on the track's Solo switch in its header; the switch must
    change."""
    import trackheaders  # the header rows read from a picture
    header_switch(main, index, trackheaders.SOLO_SWITCH, what)


def header_switch(main, index, switch, what):
    import trackheaders  # the header rows read from a picture

    def headers():
        # The title comes before the project's view: the headers are waited for.
        shot = trackheaders.Picture(main, "unmuted")
        return (shot, shot.rows()) if len(shot.rows()) > index else None

    picture, rows = wait_for("the header of track %d" % (index + 1), headers, 60)
    x, y, w, h = switch
    top = rows[index][0]
    before = picture.at(x + 3, top + y + 3)
    activate(main)
    click(main, x + w // 2, top + y + h // 2)
    wait_for("track %d's %s" % (index + 1, what),
             lambda: trackheaders.Picture(main, "switched").at(x + 3, top + y + 3) != before, 20)


def export_mixdown(main, folder, alerts):
    """File / Export Audio Mixdown with its dialog's default button: beside
    a mixdown already there the dialog offers a name of the new file's own
    (Gig-01.wav). The new file's name."""
    before = set(os.listdir(folder))
    dialog = menu(main, "fu", "Export Audio Mixdown")
    activate(dialog)
    keys("Return")

    def made():
        new = [f for f in os.listdir(folder) if f.endswith(".wav") and f not in before]
        return new[0] if new and window("Export Audio Mixdown") is None and not alerts.find() else None

    name = wait_for("the mixdown beside the first", made)
    # The file is there as soon as the export starts; under load its last
    # pass (the header and the iXML ahead of the sound) comes later.
    wait_for("the mixdown %s finished" % name, lambda: finished_wave(os.path.join(folder, name)))
    return name


def finished_wave(path):
    """Whether a wave file is written to its end: its RIFF size states the
    file's, it names its metadata, and it stays so for a moment."""
    def state():
        with open(path, "rb") as data:
            head = data.read(8)
        size = os.path.getsize(path)
        whole = len(head) == 8 and head[:4] == b"RIFF" and int.from_bytes(head[4:], "little") + 8 == size
        return size if whole and b"iXML" in wave_chunks(path) else None

    first = state()
    time.sleep(0.3)
    return first is not None and state() == first


def damaged_project(env, version, alerts, project):
    """A copy of the project cut short (a disk that filled while another
    program copied it) and one with bytes overwritten, each given on the
    command line: told once in our alert, no project opens, and neither
    the file nor its folder changes."""
    with open(project, "rb") as whole:
        saved = whole.read()
    overwritten = bytearray(saved)
    for place in range(64, len(overwritten), max(1, len(overwritten) // 200)):
        overwritten[place] ^= 0x5A
    for name, damaged in (("Cut", saved[:len(saved) // 2]), ("Scrambled", bytes(overwritten))):
        folder = os.path.join(work, name)
        os.makedirs(folder)
        path = os.path.join(folder, name + ".vxpr")
        with open(path, "wb") as out:
            out.write(damaged)
        before = folder_state(folder)
        program = start_program(env, path)
        main = alerts.main = wait_for("the main window", lambda: main_window_of(version))
        dismiss_alert(alerts, "the alert that %s.vxpr cannot be read" % name, "damaged%s.png" % name.lower())
        time.sleep(1)
        if alerts.find():
            fail("the damaged project %s was told more than once" % name)
        if title_of(main) != version:
            fail("the damaged project %s opened: %s" % (name, title_of(main)))
        status = menu_quit(main, program)
        if status != 0:
            fail("the run on the damaged project %s ended with %d" % (name, status))
        if folder_state(folder) != before:
            fail("the damaged project's folder %s changed" % name)


NO_JACK_TEXT = ("No JACK server is running: the dummy driver was taken, and it records no outside audio. Start JACK,"
                " then choose it in Settings.")


def no_jack(environment, version, alerts):
    program = start_program(environment(os.path.join(work, "nojack")))
    main_window = alerts.main = wait_for("the main window", lambda: main_window_of(version))
    dismiss_alert(alerts, "the alert that no JACK server runs", 'nojack.png')
    # Told once, with what to do about it.
    if told(NO_JACK_TEXT) != 1:
        fail("the alert that no JACK server runs was told %d times as %r" % (told(NO_JACK_TEXT), NO_JACK_TEXT))
    status = menu_quit(main_window, program)
    if status != 0:
        fail("the run without JACK ended with %d" % status)


def main_job(env, home, version, alerts, jack, counter):

    # The first run: the start view, then a new project in a folder chosen
    # through the folder dialog ("Gig", so the project is "Gig.vxpr").
    program = start_program(env)
    main_window = alerts.main = wait_for("the main window", lambda: main_window_of(version))
    for i in range(1, INPUTS + 1):
        wait_for("our input port %d" % i, lambda: "Velora Dozu:in_%d" % i in jack_ports(env))
        connect_counter(i)
    # A folder on a read-only file system is refused when it is chosen,
    # with a message, and nothing is made there (where this machine lets
    # us mount one: root with the right to mount).
    readonly = os.path.join(work, "ReadOnly")
    os.makedirs(readonly)
    if run("mount", "--bind", readonly, readonly).returncode == 0:
        mounts.append(readonly)
        if run("mount", "-o", "remount,bind,ro", readonly).returncode == 0:
            new_project(main_window, readonly)
            if dismiss_alert(alerts, "the alert that the folder cannot be written", "readonly.png"):
                # Asked again: cancelled, no project.
                dialog = wait_for("the folder dialog again", lambda: window("Select Project Folder"), 30)
                activate(dialog)
                keys("Escape")
                wait_for("the dialog to close", lambda: window("Select Project Folder") is None, 30)
            if os.listdir(readonly):
                fail("files were made in the read-only folder: %s" % os.listdir(readonly))
            if title_of(main_window) != version:
                fail("a project opened in the read-only folder: " + title_of(main_window))
    else:
        print("NOTE: no read-only mount here; that case is not tried")

    folder = os.path.join(work, "Gig")
    os.makedirs(folder)
    new_project(main_window, folder)
    wait_for("the project's title", lambda: titled(main_window, version + " - Gig"))
    project = os.path.join(folder, "Gig.vxpr")
    if not os.path.exists(project):
        fail("the new project was not written when it was made")
    # What the bar's time display shows at zero, for the next new project.
    _, at_zero = time_display(main_window, "the new project")

    # The record panel through the Project menu, the record data typed.
    panel = menu(main_window, "pr", "Record Panel")
    places = skin_places("VXRecordPanel")
    for field, text in RECORD_DATA:
        activate(panel)
        click_view(panel, places, field)
        keys("ctrl+a")
        run("xdotool", "type", "--delay", "20", text)
        keys("Return")

    # Every track armed from the main window, then about five seconds
    # recorded from the record panel.
    activate(main_window)
    keys("r")
    activate(panel)
    audio = os.path.join(folder, "Audio")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    # What the panel's state text shows while nothing records ("Stopped").
    stopped = wait_for("the record panel's state", lambda: view_look(panel, places["recordState"]), 30)
    recording_began = time.monotonic()
    # Given again only while the panel still says it is stopped: a take's
    # header tells its sound about once a second, late on a loaded machine,
    # and a second click on a recording that began meanwhile stopped it.
    click_record_switch(panel, places, stopped, True, lambda: takes_sounding(audio))
    wait_for("the takes", lambda: len(takes_sounding(audio)) >= INPUTS)
    time.sleep(2)
    # Still recording, as the panel says: a recording that stopped by
    # itself says why in an alert.
    if view_look(panel, places["recordState"]) == stopped and not alerts.find():
        fail("the recording stopped by itself before the Quit, and nothing said why")
        run("import", "-window", "root", os.path.join(work, "stoppedbyitself.png"))
    # Quit while recording: refused in a notice, which takes no keys (the
    # stop key still reaches the transport), and the recording goes on.
    refusal = "A recording is running. Stop it before you quit."
    try:
        for _ in range(5):
            activate(main_window)
            keys("F10", "alt+f", "Down", "q")
            try:
                wait_for("the notice that a recording runs", lambda: told(refusal) > 0, 10)
                break
            except RuntimeError:
                keys("Escape", "Escape")
    except RuntimeError as error:
        fail(str(error))
    if told(refusal) == 0:
        fail("Quit while recording was refused untold")
    if alerts.find():
        fail("Quit while recording was told in an alert, which keeps the transport's keys")
    time.sleep(0.5)  # drawn
    run("import", "-window", "root", os.path.join(work, "quitwhilerecording.png"))
    if program.poll() is not None:
        raise RuntimeError("Quit ended the program while it recorded")
    time.sleep(3 + SECONDS - 5)
    # The project window while it records: the takes growing on their
    # tracks, the meters moving.
    run("import", "-window", "root", os.path.join(work, "recording.png"))
    # Stopped by the record switch; the recording is finished once the
    # project is saved with its takes. A click the window took only to
    # become active after the alert is given again, only while the panel
    # still says it records.
    if program.poll() is not None:
        raise RuntimeError("the program ended while it recorded")
    click_record_switch(panel, places, stopped, False,
                        lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    recorded_at_most[0] = max(recorded_at_most[0], time.monotonic() - recording_began + 5)
    wait_for("the save after the recording", lambda: os.path.exists(project) and os.path.getmtime(project) > saved)

    # The mixdown through the File menu (its dialog's default button).
    mixdown = menu(main_window, "fu", "Export Audio Mixdown")
    activate(mixdown)
    keys("Return")
    mix = os.path.join(folder, "Gig.wav")
    wait_for("the mixdown", lambda: os.path.exists(mix) and window("Export Audio Mixdown") is None)
    # The takes so far: those the saved project names. The files made ready
    # for the next takes (a header, no frames yet) are in the folder too:
    # they belong to the next recording, or are gone once the program ends.
    mixed = set(project_takes(project, audio))
    first_takes[:] = sorted(mixed)
    if FAILURES:
        jack, counter = server_dies(env, alerts, audio, project, panel, places, mixed, jack, counter)
    status = menu_quit(main_window, program)
    if status != 0:
        fail("the first run ended with %d" % status)
    if FAILURES:
        readonly_project(env, version, alerts, project, places)
        damaged_project(env, version, alerts, project)

    # Started again with the project's path: it opens, titled with its name.
    program = start_program(env, project)
    try:
        reopened = alerts.main = wait_for("the reopened project's title", lambda: project_window(version + " - Gig"), LIMIT)
    except RuntimeError as error:
        fail(str(error))
        reopened = alerts.main = wait_for("the main window", lambda: main_window_of(version))
    # The mix as the engineer leaves it: a track muted in its header, a
    # mixdown without it; saved, quit and started again, the track is
    # still muted and the mixdown made then is the same. (Not in the
    # failures' run: the server's death adds a second recording to the mix.)
    # A track soloed in its header beside the muted one, saved so and
    # reopened; its solo switched off again, the mixdown is the muted one's
    # (the mute held through the solo, the save and the reopening, and no
    # other track is left muted). While the solo holds, before the save and
    # after the reopening, the mixdown is the soloed track's alone.
    muted_mixes = []
    centre = CENTRE_GAIN
    if not FAILURES:
        others = tuple(i for i in range(INPUTS) if i != SOLOED)
        try:
            mute_track(reopened, MUTED)
            muted_mixes.append((export_mixdown(reopened, folder, alerts), (MUTED,), centre))
            solo_track(reopened, SOLOED)
            muted_mixes.append((export_mixdown(reopened, folder, alerts), others, centre))
            # The project's own law, saved: opened again, the mixer takes it
            # (it kept the law it started with, -3 dB, before), and the
            # mixdowns carry the takes at its centre gain.
            choose_pan_law(reopened, 1, "-6 dB")
            centre = 0.5
            quit_saving(reopened, program, version)
            program = start_program(env, project)
            reopened = alerts.main = wait_for("the project's title again", lambda: project_window(version + " - Gig"), LIMIT)
            muted_mixes.append((export_mixdown(reopened, folder, alerts), others, centre))
            solo_track(reopened, SOLOED, "Solo switch to go dark")
            # The changed mix marks the title as unsaved ("*" before it).
            wait_for("the mark of unsaved changes in the title",
                     lambda: titled(reopened, version + " - Gig", True), 30)
            muted_mixes.append((export_mixdown(reopened, folder, alerts), (MUTED,), centre))
            # Saved (Ctrl+S): the mark goes, and the Quit below asks nothing.
            activate(reopened)
            keys("ctrl+s")
            wait_for("the title without the mark after Ctrl+S",
                     lambda: titled(reopened, version + " - Gig", False), 30)
        except RuntimeError as error:
            fail(str(error))
    # A nearly full disk (a small memory file system, where mounting is
    # allowed): Record is refused with the disk-full message, and no empty
    # take file is left.
    small = os.path.join(work, "Small")
    os.makedirs(small)
    if FAILURES and run("mount", "-t", "tmpfs", "-o", "size=40m", "tmpfs", small).returncode == 0:
        mounts.insert(0, small)
        full = os.path.join(small, "Full")
        os.makedirs(full)
        import transportbar  # the time display's pixels
        (place, top), before = time_display(reopened, "the project before the new one")
        if (before == at_zero).all():
            print("NOTE: the project before the new one stood at zero: the new one's zero tells little")
        new_project(reopened, full)
        # Under ten minutes of recording left there: asked first, and
        # continued (the question's default button).
        dismiss_alert(alerts, "the question of little recording time left", "littleroom.png")
        wait_for("the new project's title", lambda: titled(reopened, version + " - Full"))
        # A new project starts at zero, not where the last one stood.
        try:
            wait_for("the new project's time display at zero",
                     lambda: (transportbar.region(reopened, place, top) == at_zero).all(), 30)
        except RuntimeError:
            run("import", "-window", "root", os.path.join(work, "newnotzero.png"))
            fail("the second new project's time display is not at zero (the last project's place)")
        panel = menu(reopened, "pr", "Record Panel")
        arm_and_record(reopened, panel, places)
        dismiss_alert(alerts, "the alert that the disk is full", "diskfull.png")
        # The armed tracks keep their files made ready for the next take
        # (a header, no frame); the refused recording wrote nothing into
        # them, and they go with the program.
        full_audio = os.path.join(full, "Audio")
        ready = sorted(os.path.join(full_audio, f) for f in os.listdir(full_audio) if f.endswith(".wav"))
        if ready:
            check = run("/usr/bin/python3", "-c", "import sys, soundfile\n"
                        "print(sum(soundfile.info(f).frames for f in sys.argv[1:]))", *ready, timeout=60)
            if check.stdout.strip() != "0":
                fail("the refused recording wrote into the take files: %s" % (check.stdout + check.stderr).strip())
    else:
        full_audio = None
        print("NOTE: a full disk is not tried (--failures, and a small file system)")
    status = menu_quit(reopened, program)
    if status != 0:
        fail("the second run ended with %d" % status)
    if full_audio and os.listdir(full_audio):
        fail("the refused recording left files behind: %s" % sorted(os.listdir(full_audio)))
    recent = open(os.path.join(home, ".config", "Velora Dozu 1", "Defaults.xml"), errors="replace").read()
    if "Gig.vxpr" not in recent:
        fail("the project is not in the recent list of the settings")

    check_audio(read_audio(first_takes))
    for mix, muted, gain in muted_mixes:
        check_audio(read_audio(first_takes, mix, muted), "the mixdown %s without tracks %s" %
                    (mix, ", ".join(str(i + 1) for i in muted)), takes_too=False, centre=gain)
    check_record_data([os.path.join(folder, "Audio", take) for take in first_takes])
    check_mixdown_names(os.path.join(folder, "Gig.wav"), "Gig")


def stop_all():
    for mount in mounts:
        run("umount", mount)
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def drawn(wid):
    """Whether the window shows more than one colour: a window mapped a
    moment ago is black until its first frame reaches the screen, and a
    picture taken then shows it empty."""
    shot = os.path.join(work, "drawn.png")
    if run("import", "-window", wid, shot, timeout=30).returncode != 0:
        return False
    colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True, text=True,
                             timeout=30)
    return colours.returncode == 0 and colours.stdout.strip().isdigit() and int(colours.stdout) > 1


def drawn_picture(name, windows, what):
    """The whole screen kept as the run's NAME once each of the windows is
    drawn (waited for as long as any state: one that stays black fails the
    walk, as an engineer would see an empty window)."""
    for wid in windows:
        wait_for(what + " drawn", lambda: drawn(wid))
    run("import", "-window", "root", os.path.join(work, name))


def screen_picture(name):
    """The whole screen kept as the run's NAME, the pointer parked in the
    screen's bottom right corner first: no tip of the control it rested on
    shows in the picture."""
    size = run("xdotool", "getdisplaygeometry").stdout.split()
    if len(size) == 2:
        run("xdotool", "mousemove", str(int(size[0]) - 1), str(int(size[1]) - 1))
        time.sleep(1.0)  # a shown tip goes, the view under the pointer redrawn
    run("import", "-window", "root", os.path.join(work, name))


def keep_pictures():
    """With VD_DISPLAY_PICTURES naming a folder (scripts/screens-display
    sets it), the run's pictures are copied there by their names before the
    run's files go; the caller reads the verdict before it takes them."""
    folder = os.environ.get("VD_DISPLAY_PICTURES")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    for place, _, names in os.walk(work):
        for name in names:
            if name.endswith(".png"):
                shutil.copyfile(os.path.join(place, name), os.path.join(folder, name))


def report():
    """The end of a run: the program's output and the run's files when
    something failed (or VD_KEEP_RUN asks), the verdict as the exit code."""
    keep_pictures()
    log = os.path.join(work, "program.log")
    if failures or os.environ.get("VD_KEEP_RUN"):
        if os.path.exists(log):
            print("--- the program's output ---")
            print(open(log, errors="replace").read()[-6000:])
        print("the run's files are kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)


def own_shared_memory(script=None):
    """Runs this test again in a mount namespace of its own whose /dev/shm
    is a new memory file system, where the machine allows it (root): libjack
    keeps there the registry that all of a user's servers share (eight
    places) and every client's notification socket, named after the client
    alone, so the JACK window tests side by side (this one and the failures'
    run) took each other's sockets at their clients' opens, and the server
    lost the client. Elsewhere the test runs here, on the shared one.
    Another test that runs a JACK server names its own script."""
    if os.environ.get("VD_MAINJOB_OWN_SHM") or not shutil.which("unshare"):
        return
    mount = "mount -t tmpfs -o size=256m,mode=1777 tmpfs /dev/shm"
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", mount],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("NOTE: no mount namespace here; the shared /dev/shm is used", flush=True)
        return
    os.environ["VD_MAINJOB_OWN_SHM"] = "1"
    shutil.rmtree(work, ignore_errors=True)  # the run in the namespace makes its own
    result = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", mount + ' && exec "$@"', "sh",
                             sys.executable, os.path.abspath(script or __file__), *sys.argv[1:]])
    sys.exit(result.returncode)


if __name__ == "__main__":
    own_shared_memory()
    try:
        main()
    except Exception as error:  # a step that never came is a failure too
        fail(str(error))
        run("import", "-window", "root", os.path.join(work, "failed.png"))
    finally:
        stop_all()
    report()
