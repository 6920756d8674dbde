#!/usr/bin/env python3
"""What the program costs while it waits: CPU-seconds per second of the
built program on a JACK dummy server, beside a plain capture client of our
own on the same server, in one run.

  idlecpu.py PROGRAM COUNTERSOURCE JACKCAPTURE_CLIENT

Run it on a display of its own (scripts/xvfb-run -s 1600x1000). A JACK
dummy server at VD_IDLE_PERIOD frames (64) with VD_IDLE_INPUTS capture
ports (64); the plain client (jackcapture_client plain N: N input ports, a
ring each, its writer thread) measured alone for VD_IDLE_SECONDS (20);
then the program, a new project of one track per input (its window and the
meter bridge shown), measured with nothing armed, then with every track
armed ("r") and the transport standing. Each figure is the whole process
and its threads by name (from /proc), the load (uptime) beside it:

  FIGURE plain: 0.0021 CPU-s/s (main 0.0001, ...)
  FIGURE program idle: ...
  FIGURE program armed: ...
  RATIO program / plain: idle ..., armed ...

The numbers in docs/engine.md (the idle figures) come from it.
VD_IDLE_PERF=FOLDER records the program with perf meanwhile (every
thread: perf report --sort tid,symbol). VD_IDLE_CALLGRIND=1, with PROGRAM
a script that runs the program under callgrind (collecting, say, the
driver's callback: --toggle-collect), zeroes its counts before each of
the program's figures and dumps them after, a part each ("program-idle",
"program-armed"), so each part's instructions are that stretch's alone.
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "program", "display"))
PLAIN = sys.argv[3] if len(sys.argv) >= 4 else None
os.environ.setdefault("VD_MAINJOB_INPUTS", os.environ.get("VD_IDLE_INPUTS", "64"))
import mainjob as job  # noqa: E402  the shared window and JACK helpers
import transportkeys as keysjob  # noqa: E402  the takes' files

SECONDS = float(os.environ.get("VD_IDLE_SECONDS", "20"))
PERIOD = os.environ.get("VD_IDLE_PERIOD", "64")
TICKS = os.sysconf("SC_CLK_TCK")


def threads(pid):
    """CPU seconds of every thread of the process, by (tid, name)."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        found[(int(tid), name)] = (int(fields[11]) + int(fields[12])) / TICKS
    return found


def measure(what, pid):
    before, start = threads(pid), time.monotonic()
    counted = os.environ.get("VD_IDLE_CALLGRIND") and what.startswith("program")
    if counted:
        job.run("callgrind_control", "-z", str(pid))
    if os.environ.get("VD_IDLE_PERF") and what.startswith("program"):
        out = os.path.join(os.environ["VD_IDLE_PERF"], what.replace(" ", "-") + ".data")
        job.run("perf", "record", "-q", "-p", str(pid), "-o", out, "--", "sleep", str(SECONDS))
    else:
        time.sleep(SECONDS)
    after, elapsed = threads(pid), time.monotonic() - start
    if counted:
        job.run("callgrind_control", "--dump=" + what.replace(" ", "-"), str(pid))
    names = {}
    # Threads that kept the process's name (libjack's, the loaders) by
    # their place among them.
    comm = open("/proc/%d/comm" % pid).read().strip()
    unnamed = sorted(tid for tid, name in after if name == comm and tid != pid)
    for key, seconds in after.items():
        tid, name = key
        label = "main" if tid == pid else "%s#%d" % (name, unnamed.index(tid) + 1) if tid in unnamed else name
        names[label] = names.get(label, 0.0) + (seconds - before.get(key, 0.0)) / elapsed
    total = sum(names.values())
    parts = ", ".join("%s %.4f" % (n, c) for n, c in sorted(names.items(), key=lambda i: -i[1]) if c > 0)
    load = open("/proc/loadavg").read().split()[:3]
    print("FIGURE %s: %.4f CPU-s/s (%s) load %s" % (what, total, parts, " ".join(load)), flush=True)
    return total


def start_jack(env):
    log = open(os.path.join(job.work, "jackd.log"), "w")
    jack = subprocess.Popen(["jackd", "--no-realtime", "-t", "5000", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy",
                             "-r", str(job.RATE), "-p", PERIOD, "-C", str(job.INPUTS), "-P", "2"], env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    job.processes.append(jack)
    job.wait_for("the JACK server", lambda: "system:capture_%d" % job.INPUTS in job.jack_ports(env))


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    version = job.run(job.PROGRAM, "--version").stdout.strip()
    env = job.jack_environment(os.path.join(job.work, "home"))
    start_jack(env)

    plain = subprocess.Popen([PLAIN, "plain", str(job.INPUTS)], env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    job.processes.append(plain)
    if not plain.stdout.readline().startswith("ready"):
        raise RuntimeError("the plain client did not start")
    time.sleep(2)
    plain_cpu = measure("plain", plain.pid)
    plain.stdin.write("quit\n")
    plain.stdin.close()
    plain.wait(30)

    alerts = job.Alerts(version)
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Idle")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Idle"))
    audio = os.path.join(folder, "Audio")
    time.sleep(5)
    idle = measure("program idle", program.pid)
    job.activate(main)
    job.keys("r")
    job.wait_for("every track armed", lambda: len(keysjob.takes_of(audio, 1)) >= job.INPUTS, 60)
    time.sleep(5)
    armed = measure("program armed", program.pid)
    print("RATIO program / plain: idle %.1f, armed %.1f" % (idle / plain_cpu, armed / plain_cpu), flush=True)
    job.run("import", "-window", "root", os.path.join(job.work, "armed.png"))


if __name__ == "__main__":
    job.own_shared_memory(__file__)
    try:
        main()
    except Exception as error:
        job.fail(str(error))
    finally:
        job.stop_all()
    job.report()
