#!/usr/bin/env python3
"""The walks' window search (mainjob.search) on a display whose windows
come and go: a search that meets a window closing while it walks the
tree must never answer "no window" for one that stands open.

One window stands open (xlogo, titled "steady") while others are opened
and closed beside it as fast as the X server takes them (as a stop's busy
popup or a message that times out opens and closes beside the program's
notice); meanwhile the standing window is searched for by its title,
again and again, for some seconds (VD_SEARCH_SECONDS, 8 by default). Each
answer must name it: an xdotool search that met a closing window ended
with an X error and no ids, which a walk took for the window gone. The
same search made by xdotool alone is counted beside it and printed
(those that came back empty), as the race this guards against.

Beside it, a wait (mainjob.wait_for) whose look got no answer in its
tool's own bound past the wait's limit (a loaded machine's picture that
hung longer than the whole wait) asks again and takes the answer, and
gives up on a look that answered "not yet".
Runs on the display it is given (scripts/xvfb-run). Usage: searchrace.py
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the window search

SECONDS = float(os.environ.get("VD_SEARCH_SECONDS", "8"))
CRITERIA = ("--onlyvisible", "--name", "^steady$")


def churn(stop):
    """Windows opened and closed beside the standing one until stop is set:
    three at a time, ended a moment after they show."""
    while not stop.is_set():
        brief = [subprocess.Popen(["xlogo", "-title", "brief", "-geometry", "40x40+%d+0" % (50 * i)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for i in range(3)]
        time.sleep(0.1)
        for process in brief:
            process.kill()
        for process in brief:
            process.wait()
        time.sleep(0.05)


def check_wait_past_limit():
    looks = []

    def late(answer):
        looks.append(answer)
        if len(looks) == 1:
            time.sleep(0.3)  # the tool's bound, past the wait's limit
            raise subprocess.TimeoutExpired(["import", "-window"], 0.3)
        return answer

    try:
        if job.wait_for("an answer after a look that got none", lambda: late("drawn"), 0.1) != "drawn":
            job.fail("the wait did not return the answer that came after a look with none")
    except RuntimeError as error:
        job.fail("a look with no answer past the limit ended the wait: %s" % error)
    looks.clear()
    try:
        job.wait_for("a look that answers not yet", lambda: late(None), 0.1)
        job.fail("the wait took a look that answered not yet for an answer")
    except RuntimeError:
        pass
    if len(looks) != 2:
        job.fail("the wait made %d looks, not the one with no answer and one more" % len(looks))


def main():
    check_wait_past_limit()
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    steady = subprocess.Popen(["xlogo", "-title", "steady", "-geometry", "100x100+300+300"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    job.processes.append(steady)
    stop = threading.Event()
    churner = threading.Thread(target=churn, args=(stop,))
    try:
        wid = job.wait_for("the standing window", lambda: job.search(*CRITERIA), 30)[0]
        churner.start()
        searches = missed = raw = raw_missed = 0
        end = time.monotonic() + SECONDS
        while time.monotonic() < end:
            searches += 1
            if wid not in job.search(*CRITERIA):
                missed += 1
            result = job.run("xdotool", "search", *CRITERIA)
            raw += 1
            if wid not in result.stdout.split():
                raw_missed += 1
        print("searches: %d, the standing window missed by %d; by xdotool alone: %d of %d" %
              (searches, missed, raw_missed, raw), flush=True)
        if missed:
            job.fail("the window search answered %d of %d times without the window that stood open" %
                     (missed, searches))
    except Exception as error:
        job.fail(str(error))
    finally:
        stop.set()
        if churner.is_alive():
            churner.join()
        job.stop_all()
    job.report()


if __name__ == "__main__":
    main()
