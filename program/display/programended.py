#!/usr/bin/env python3
"""The walks' waits (mainjob.wait_for) beside a program that ends: one that
ends by itself with a failure (a signal, a failure status) ends the wait at
once, saying how it ended, the last lines it wrote and a sanitizer's
report, and every later wait as well (a walk that notes a failed wait and
goes on never waits out its limits for a window that is gone); one the walk
signalled, or whose end the walk saw itself, fails nothing; one that ended
cleanly is left to the wait, whose giving up says so.

Stand-ins (sh) take the program's place: no display, no program.
Usage: programended.py
"""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the waits and the started programs

ENV = dict(os.environ)
REPORT = ("==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010",
          "    #0 0x55 in KpxOpTrack::copyInput",
          "SUMMARY: AddressSanitizer: heap-use-after-free in KpxOpTrack::copyInput")


def stand_in(script):
    """A stand-in for the program running the shell script."""
    return job.start_program(ENV, "-c", script, command=["sh"])


def never():
    return None


def outcome(limit=60):
    """What a wait for a window that never comes ends with: the exception's
    class name and text."""
    try:
        job.wait_for("the main window", never, limit)
    except (job.ProgramEnded, RuntimeError) as error:
        return type(error).__name__, str(error)
    return "nothing", ""


def check(case, got, kind, *words):
    name, text = got
    if name != kind:
        job.fail("%s: the wait ended with %s, not %s: %s" % (case, name, kind, text))
        return
    for word in words:
        if word not in text:
            job.fail("%s: %r is not in %r" % (case, word, text))


def main():
    job.step("the program crashed")
    stand_in("echo 'opening the project' >&2; echo 'the last words' >&2; kill -SEGV $$")
    check("a crash", outcome(), "ProgramEnded", "SIGSEGV", "signal 11", "the last words",
          "the main window", "the step \"the program crashed\"")
    # The walk took the failure and went on: its next wait fails at once too.
    check("a wait after the crash", outcome(), "ProgramEnded", "SIGSEGV")
    job.stop_all()
    job.processes.clear()

    job.step("the sanitizer's report")
    stand_in("printf '%s\\n' " + " ".join("'%s'" % line for line in REPORT) + "; echo 'after it' >&2; exit 3")
    check("a sanitizer's report", outcome(), "ProgramEnded", "exit status 3", "its sanitizer's report",
          REPORT[0], REPORT[2], "after it")
    job.stop_all()
    job.processes.clear()

    job.step("ended cleanly")
    program = stand_in("exit 0")
    program.wait()
    program.seen = False  # as if the walk had not looked
    check("a clean end", outcome(2), "RuntimeError", "gave up waiting for the main window",
          "had ended with status 0")
    job.stop_all()
    job.processes.clear()

    job.step("signalled by the walk")
    program = stand_in("sleep 60")
    program.send_signal(signal.SIGTERM)
    job.subprocess.Popen.wait(program)  # the end not seen through the walk's own wait
    check("an end the walk asked for", outcome(2), "RuntimeError", "gave up waiting")
    job.stop_all()
    job.processes.clear()

    job.step("seen by the walk")
    program = stand_in("exit 1")
    job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    check("an end the walk saw", outcome(2), "RuntimeError", "gave up waiting")
    job.stop_all()
    job.processes.clear()


if __name__ == "__main__":
    job.run_test(main)
