#!/usr/bin/env python3
"""Idle CPU of dq2270 in its window, waiting at the main menu (the cursor blinking).

Starts a virtual X server of its own (Xvfb), runs the program in its window with the
default simulated instrument, waits for the menu, then measures the process's CPU time
(user + system, from /proc) and its wake-ups (voluntary context switches) over 10 s.
Goal: under 0.5 % of one CPU.

    DQ2270=build/dq2270 python3 bench/window_idle_bench.py [seconds]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from xvfb import Xvfb  # noqa: E402

DQ2270 = os.environ.get("DQ2270", os.path.join(os.path.dirname(__file__), "../build/dq2270"))
SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
GOAL_PERCENT = 0.5


def cpu_seconds(pid):
    try:  # nanoseconds on a CPU, all threads
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except OSError:
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def main():
    try:
        xvfb = Xvfb(screen="1600x1000x24")
    except AssertionError as e:
        sys.exit(str(e))
    env = xvfb.env()
    workdir = tempfile.mkdtemp(prefix="dq2270-idle-")
    program = subprocess.Popen([DQ2270, "--display", "window"], cwd=workdir, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 15
        while subprocess.run(["xdotool", "search", "--name", "^DQ2270$"], env=env,
                             capture_output=True).returncode != 0:
            if time.monotonic() > deadline or program.poll() is not None:
                sys.exit("no DQ2270 window appeared")
            time.sleep(0.1)
        time.sleep(2.0)  # start-up done, the menu waits for a choice
        cpu0, wake0, t0 = cpu_seconds(program.pid), wakeups(program.pid), time.monotonic()
        time.sleep(SECONDS)
        cpu1, wake1, t1 = cpu_seconds(program.pid), wakeups(program.pid), time.monotonic()
        elapsed = t1 - t0
        percent = 100.0 * (cpu1 - cpu0) / elapsed
        print("window idle at the menu: %.4f %% CPU over %.1f s (%.4f s CPU), %.1f wake-ups/s"
              % (percent, elapsed, cpu1 - cpu0, (wake1 - wake0) / elapsed))
        print("goal: under %.1f %%: %s" % (GOAL_PERCENT, "met" if percent < GOAL_PERCENT
                                            else "NOT met"))
        return 0 if percent < GOAL_PERCENT else 1
    finally:
        program.kill()
        program.wait()
        xvfb.close()


if __name__ == "__main__":
    sys.exit(main())
