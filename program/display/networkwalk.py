#!/usr/bin/env python3
"""Network messaging through the preferences, two instances on one machine.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver and drives it only through X input
(xdotool; the window helpers are mainjob.py's):

  - the first instance turns on "Find other instances on the local network"
    (File > Appearance..., the General page, OK): it listens on the message
    port 6991 and the discovery port 6990, and no other process does;
  - a second instance on the same machine (the same settings) starts with
    the choice on: the ports are the first one's, so it tells once that
    network messaging could not start and holds none; its Quit leaves the
    first one's ports;
  - the first instance's Quit closes both ports; started again it listens
    again (the choice kept), and turned off in the preferences it closes
    them; a start after that opens none.
The ports are the program's fixed ones, shared by the whole machine: the
walk runs again in a network namespace of its own (its loopback brought
up), so its instances hold the ports there alone, beside any other run of
it and whatever the machine itself listens on. The display stays reachable
through the X server's socket file. Where no namespace can be made (no
`unshare`, or the machine refuses an unprivileged user one) the walk is
skipped, saying why (exit code 77, CTest's skip). Pictures of the General
page and of the alert stay in the run's folder (VD_KEEP_RUN keeps them).
Usage: networkwalk.py PROGRAM
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the dialog's picture

MESSAGE_PORT = 6991
DISCOVERY_PORT = 6990
SWITCH = "Find other instances on the local network"
NOT_STARTED = ("Network messaging could not start: the ports 6990 and 6991 are in use or the network is not "
               "available. It stays off until you turn it on again (File > Appearance... > General).")
# Places in the preferences dialog (its content, as it opens at
# 684 x 490): the "General" folder's row of the tree, the switch's box on
# its page, OK. The pictures taken show them.
GENERAL_ROW = (81, 233)
SWITCH_BOX = (225, 287)
OK_BUTTON = (627, 467)


def holders(port, udp):
    """The process ids that hold the port (listening TCP, or bound UDP)."""
    out = job.run("ss", "-H", "-n", "-p", "-l", "-u" if udp else "-t", "sport = :%d" % port).stdout
    return sorted({int(p) for p in re.findall(r"pid=(\d+)", out)})


def ports_held():
    return holders(MESSAGE_PORT, False), holders(DISCOVERY_PORT, True)


def wait_ports(expected, what):
    """Both ports held by the process expected (a pid) or by none (None)."""
    want = ([expected], [expected]) if expected else ([], [])
    try:
        job.wait_for(what, lambda: ports_held() == want, 30)
    except RuntimeError:
        job.fail("%s: the ports are held by %r (TCP %d, UDP %d)" % (what, ports_held(), MESSAGE_PORT,
                                                                   DISCOVERY_PORT))


def alert_of(version, mains):
    """One of our alerts (a dialog with the program's title: neither
    instance's main window, nor the splash, nor a notice), or None."""
    ids = [w for w in job.windows(version) if w not in mains and
           "_NET_WM_WINDOW_TYPE_DIALOG" in job.run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE").stdout]
    return ids[0] if ids else None


def answer_alerts(version, mains, shot, first_wait=6):
    """Our alerts answered with Return until none comes for a while (the
    start's own: the dummy driver taken); each kept as a picture."""
    count = 0
    while True:
        try:
            alert = job.wait_for("an alert", lambda: alert_of(version, mains), first_wait if count == 0 else 6)
        except RuntimeError:
            return count
        count += 1
        time.sleep(0.5)  # drawn
        job.run("import", "-window", "root", os.path.join(job.work, "%s-%d.png" % (shot, count)))
        # Return only once the alert is the active window (a key sent
        # before goes to the window beneath); given again where it stays.
        for _ in range(5):
            job.activate(alert)
            if job.run("xdotool", "getactivewindow").stdout.strip() == str(int(alert)):
                job.keys("Return")
            try:
                job.wait_for("the alert to close", lambda: alert_of(version, mains) != alert, 10)
                break
            except RuntimeError:
                print("NOTE: the alert stayed; answered again", flush=True)
        else:
            raise RuntimeError("the alert %s did not close" % shot)


def open_preferences(main):
    """File > Appearance... chosen with the pointer: the preferences dialog."""
    for _ in range(5):
        job.activate(main)
        shown = job.shown_windows()
        job.keys("F10", "alt+f")
        # The click waits for the menu: given before it shows, it went to
        # the main window below it.
        if job.popup_since(shown, "the File menu open") is None:
            job.keys("Escape", "Escape")
            continue
        x, y = job.origin(main)
        # "Appearance..." in the File menu (its place below the menu bar).
        job.run("xdotool", "mousemove", str(x + 76), str(y + 224), "click", "1")
        try:
            return job.wait_for("the preferences dialog", lambda: job.window("Preferences"), 10)
        except RuntimeError:
            job.keys("Escape", "Escape")
    raise RuntimeError("File > Appearance... opened no preferences dialog")


def general_shown(prefs):
    """Whether the dialog shows the General page: the tree's General row
    lit as the one chosen (its selection's blue right of the folder's
    picture) and the switch's box drawn where the page has it (its right
    edge brighter than the page right of it, off or on)."""
    picture = headers.Picture(prefs, "general-page")
    x, y = GENERAL_ROW
    row = picture.at(x + 16, y)
    edge = picture.at(SWITCH_BOX[0] + 7, SWITCH_BOX[1])
    page = picture.at(SWITCH_BOX[0] + 9, SWITCH_BOX[1])
    return row[2] > 150 and row[0] < 80 and sum(edge) > 250 and sum(page) < 200


def switch_network(main, shot):
    """The General page's switch clicked and the dialog closed with OK."""
    prefs = open_preferences(main)
    job.wait_active(prefs, "the General row")
    # The switch is clicked once the page shows it (a click given while
    # the dialog still showed its first page went elsewhere).
    if job.click_until(prefs, GENERAL_ROW, "the General page shown", lambda: general_shown(prefs)) is None:
        raise RuntimeError("a click on the General row did not show the General page")
    job.run("import", "-window", prefs, os.path.join(job.work, shot + "-before.png"))
    job.click(prefs, *SWITCH_BOX)
    time.sleep(0.5)
    job.run("import", "-window", prefs, os.path.join(job.work, shot + "-after.png"))
    job.click(prefs, *OK_BUTTON)
    job.wait_for("the preferences dialog to close", lambda: job.window("Preferences") is None, 30)


def quit_by_key(main, program, what):
    """Ctrl+Q in the instance's own window (two instances' windows stand on
    one screen, and the other must not hear it)."""
    for _ in range(3):
        job.activate(main)
        if job.run("xdotool", "getactivewindow").stdout.strip() != str(int(main)):
            time.sleep(1.0)
            continue
        job.keys("ctrl+q")
        try:
            job.wait_for(what, lambda: program.poll() is not None, 30)
            break
        except RuntimeError:
            pass
    if program.poll() is None:
        job.run("import", "-window", "root", os.path.join(job.work, "not-quit.png"))
        job.fail(what + ": Ctrl+Q did not end it (active: %s)" % job.title_of(
            job.run("xdotool", "getactivewindow").stdout.strip()))
    elif program.returncode != 0:
        job.fail("%s: the program ended with %d" % (what, program.returncode))


def main_window_of(version, pid):
    """The instance's own main window: the program's wide window that is
    no dialog (as mainjob finds it) among the windows of its process."""
    own = set(job.search("--all", "--onlyvisible", "--pid", str(pid), "--name", "."))
    for wid in job.project_windows(version):
        if wid not in own:
            continue
        geometry = job.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
        width = re.search(r"WIDTH=(\d+)", geometry)
        if width and int(width.group(1)) >= 800 and \
                "_NET_WM_WINDOW_TYPE_DIALOG" not in job.run("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE").stdout:
            return wid
    return None


def start(version, env, what, mains):
    """An instance started, its main window added to mains, its start's
    alerts answered."""
    program = job.start_program(env)
    # An alert at the start may come before the main window shows (the
    # network's refusal does): answered meanwhile.
    shots = iter(range(1, 100))
    main = job.wait_for(what + ": the main window", lambda: main_window_of(version, program.pid) or
                        (answer_alerts(version, mains, "%s-early-%d" % (what.replace(" ", "-"), next(shots)), 1)
                         and None))
    mains.add(main)
    answer_alerts(version, mains, what.replace(" ", "-"))
    return program, main


SKIP = 77  # CTest's SKIP_RETURN_CODE for this walk
IN_NAMESPACE = "VD_NETWORKWALK_OWN_NET"


def own_network():
    """Runs this walk again in a network namespace of its own with only its
    loopback up: as root a plain one, else inside a user namespace of its
    own (`unshare -rn`). Where neither can be made, skipped, saying why.
    The X server listens on a socket file (xvfb-run's -nolisten tcp), which
    a new network namespace still reaches."""
    if os.environ.get(IN_NAMESPACE):
        return
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(SKIP)
    unshare = shutil.which("unshare")
    if not unshare or not shutil.which("ip"):
        print("SKIPPED: this walk needs a network namespace of its own, and `unshare` or `ip` is missing")
        sys.exit(SKIP)
    up = "ip link set lo up"
    tried = []
    for flags in (["-n"], ["-r", "-n"]) if os.geteuid() == 0 else (["-r", "-n"],):
        probe = subprocess.run([unshare, *flags, "sh", "-c", up], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        if probe.returncode != 0:
            tried.append("unshare %s: %s" % (" ".join(flags), probe.stderr.strip() or probe.returncode))
            continue
        os.environ[IN_NAMESPACE] = "1"
        shutil.rmtree(job.work, ignore_errors=True)  # the run in the namespace makes its own
        result = subprocess.run([unshare, *flags, "sh", "-c", up + ' && exec "$@"', "sh", sys.executable,
                                 os.path.abspath(__file__), *sys.argv[1:]])
        sys.exit(result.returncode)
    shutil.rmtree(job.work, ignore_errors=True)
    print("SKIPPED: no network namespace can be made here, and the walk's ports are the machine's (%s)" %
          "; ".join(tried))
    sys.exit(SKIP)


def session(version):
    # The namespace is the walk's own: a holder here is a process it left.
    if ports_held() != ([], []):
        job.fail("the ports %d/%d are held before the first start: %r" % (MESSAGE_PORT, DISCOVERY_PORT,
                                                                          ports_held()))
        return
    home = os.path.join(job.work, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = job.dummy_environment(home, "vd-network-none-%d" % os.getpid())

    mains = set()
    job.step("the first instance turns network messaging on")
    first, main = start(version, env, "first start", mains)
    wait_ports(None, "a start with the choice off")
    switch_network(main, "first-on")
    wait_ports(first.pid, "the first instance on")

    # The choice is the settings' (one home): the second instance starts
    # with it on, cannot take the ports, tells so once and stays off.
    job.step("a second instance on the same machine cannot start it")
    second, other = start(version, env, "second start", mains)
    job.told_once(NOT_STARTED, "the second instance's refusal", "the second instance told nothing")
    answer_alerts(version, mains, "second-refused")  # where it came after the main window
    wait_ports(first.pid, "the first instance's ports while the second runs")
    quit_by_key(other, second, "the second instance's Ctrl+Q")
    mains.discard(other)
    wait_ports(first.pid, "the first instance's ports after the second quit")

    job.step("the first instance's quit, a start again, off")
    quit_by_key(main, first, "the first instance's Ctrl+Q")
    mains.discard(main)
    wait_ports(None, "after the first instance quit")
    again, main = start(version, env, "third start", mains)
    wait_ports(again.pid, "a start with the choice the running instance kept on")
    switch_network(main, "third-off")
    wait_ports(None, "turned off")
    quit_by_key(main, again, "the third instance's Ctrl+Q")
    mains.discard(main)
    last, main = start(version, env, "last start", mains)
    time.sleep(2.0)  # a start that kept the choice on would listen by now
    wait_ports(None, "a start after it was turned off")
    quit_by_key(main, last, "the last instance's Ctrl+Q")


if __name__ == "__main__":
    own_network()
    job.run_window_test(session)
