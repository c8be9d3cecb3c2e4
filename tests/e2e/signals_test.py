"""The terminal given back when dq2270 is ended by a signal wherever it is: at the menu, in a
prompt, during a completion wait and in the graph; and taken back when the shell of choice 8
is killed.

After every signal: the program gone with the status the shell reports for that signal
(128 + N), the terminal settings as before (stty -g), the main screen back with its cursor,
and nothing of the program's screen left on it. Cases run in parallel threads.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, Pane, run_cases_parallel  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios_faults")
MENU_PROMPT = "Enter choice (1 to 10): ?"
PRESS_SPACE = "Press <Space Bar> to continue"

SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGSEGV,
           signal.SIGABRT)

# Every other signal whose default action ends the program ends it the same way, with the
# terminal given back first: the ones sent by other programs, a crash signal, and SIGPIPE
# (which the program's own writes only make fail). Tried at the menu.
MORE_SIGNALS = (signal.SIGUSR1, signal.SIGALRM, signal.SIGXCPU, signal.SIGILL, signal.SIGPIPE,
                signal.SIGUSR2, signal.SIGTRAP, signal.SIGSYS, signal.SIGVTALRM, signal.SIGPROF,
                signal.SIGPWR, signal.SIGXFSZ, signal.SIGRTMIN + 2)

# What the shell that started the program says about its end by each signal.
SHELL_REPORTS = {signal.SIGTERM: "Terminated", signal.SIGHUP: "Hangup", signal.SIGINT: "",
                 signal.SIGQUIT: "Quit", signal.SIGSEGV: "Segmentation fault",
                 signal.SIGABRT: "Aborted"}


def flags(pane):
    """(alternate screen on, cursor visible) as tmux sees the pane."""
    out = pane.tmux("display-message", "-p", "#{alternate_on} #{cursor_flag}").stdout.split()
    return out[0] == "1", out[1] == "1"


def wait_until(what, test, timeout=10.0, pane=None):
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %.1fs%s" % (
                what, timeout, "; screen:\n" + pane.screen() if pane else ""))
        time.sleep(0.05)


@contextlib.contextmanager
def start(scenario, env=None):
    # Crash signals would leave core files: none are written.
    pane = Pane(["--gpib", "sim:" + os.path.join(SCENARIOS, scenario + ".scn")], env=env,
                core_dumps=False)
    try:
        pane.wait_for(MENU_PROMPT)
        yield pane
    finally:
        pane.close()
        shutil.rmtree(pane.dir, ignore_errors=True)


def choose(pane, choice):
    pane.type(str(choice))
    pane.send("Enter")


# --- the places where a signal finds the program; each returns texts of the program's own
# --- screen there, which must be gone from the terminal afterwards.

def at_menu(pane):
    wait_until("cursor at the menu prompt", lambda: flags(pane) == (True, True), pane=pane)
    return ["MAIN MENU"]


def in_prompt(pane):
    choose(pane, 9)
    pane.wait_for("Enter selection, <Enter> for main menu:")
    pane.type("3")  # half an entry, with the cursor after it
    pane.wait_for("Enter selection, <Enter> for main menu:3")
    return ["PROGRAM DEFAULTS"]


def in_completion_wait(pane):
    choose(pane, 5)
    pane.wait_for(PRESS_SPACE)
    pane.send("Space")
    pane.wait_for("Reading a 512 point waveform")

    def dots():
        rows = [r.rstrip() for r in pane.lines() if r.strip()]
        return rows and set(rows[-1]) == {"."} and len(rows[-1])

    wait_until("completion dots", lambda: (dots() or 0) >= 3, pane=pane)
    first = dots()
    wait_until("more dots", lambda: (dots() or 0) > first, pane=pane)  # still polling
    return ["Reading a 512 point waveform", "MAIN MENU"]


def in_graph(pane):
    choose(pane, 5)
    pane.wait_for(PRESS_SPACE)
    pane.send("Space")
    pane.wait_for(MENU_PROMPT)
    choose(pane, 7)
    pane.wait_for("Ready to graph waveform")
    pane.send("Space")
    pane.wait_for("CRSR1:")
    return ["CRSR1:", "CRSR2:"]


PLACES = {
    "menu": ("healthy", at_menu),
    "prompt": ("healthy", in_prompt),
    "completion wait": ("hang", in_completion_wait),
    "graph": ("healthy", in_graph),
}


def signal_case(place, sig):
    scenario, reach = PLACES[place]
    with start(scenario) as pane:
        program_texts = reach(pane)
        pid = pane.pid()
        assert pid, "no dq2270 process found"
        os.kill(pid, sig)
        status = pane.exit_status()
        assert status == 128 + sig, "status %d, wanted %d" % (status, 128 + sig)
        assert not os.path.exists("/proc/%d" % pid), "dq2270 still there"
        restored, before, after = pane.stty_restored()
        assert restored, (before, after)
        wait_until("main screen with its cursor", lambda: flags(pane) == (False, True), pane=pane)
        screen = pane.screen()
        for text in program_texts:
            assert text not in screen, "%r left on the main screen:\n%s" % (text, screen)
        # Standard error holds at most the shell's report of the signal, and no core dump.
        err = pane.stderr().strip()
        assert err in ("", SHELL_REPORTS.get(sig, err)), "standard error: %r" % err
        assert "core dumped" not in err, err


def signal_name(sig):
    try:
        return signal.Signals(sig).name
    except ValueError:
        return "SIGRTMIN+%d" % (sig - signal.SIGRTMIN)


def descendants(pid):
    found = []
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    for child in children.stdout.split():
        found.append(int(child))
        found.extend(descendants(int(child)))
    return found


def shell_killed_case(sig):
    workdir = tempfile.mkdtemp(prefix="dq2270-shell-")
    shell = os.path.join(workdir, "stuck-shell")
    with open(shell, "w") as f:
        f.write("#!/bin/sh\nexec sleep 60\n")
    os.chmod(shell, 0o755)
    try:
        with start("healthy", env={"SHELL": shell}) as pane:
            choose(pane, 8)
            pane.wait_for("Type 'EXIT' to return to DQ2270 program")
            wait_until("main screen for the shell", lambda: flags(pane)[0] is False, pane=pane)
            pid = pane.pid()
            sleepers = []
            wait_until("the shell running", lambda: sleepers.extend(
                p for p in descendants(pid)
                if os.path.realpath("/proc/%d/exe" % p).endswith("/sleep")) or sleepers)
            os.kill(sleepers[0], sig)
            # The program takes the terminal back: its own screen and the menu again.
            screen = pane.wait_for(MENU_PROMPT)
            assert "MAIN MENU" in screen, screen
            wait_until("alternate screen again", lambda: flags(pane) == (True, True), pane=pane)
            choose(pane, 10)
            status = pane.exit_status()
            assert status == 0, "status %d after choice 10" % status
            restored, before, after = pane.stty_restored()
            assert restored, (before, after)
            pane.wait_for("Program ended. ")
            wait_until("main screen with its cursor", lambda: flags(pane) == (False, True), pane=pane)
    finally:
        os.unlink(shell)
        os.rmdir(workdir)


def ignored_hangup_case():
    """Started with SIGHUP ignored (nohup, a shell that ignores it for its jobs), the program
    leaves it ignored: a SIGHUP finds it at its menu, which still takes a choice."""
    args = ["-c", 'trap "" HUP; exec "$0" "$@"', os.path.abspath(DQ2270), "--gpib",
            "sim:" + os.path.join(SCENARIOS, "healthy.scn")]
    pane = Pane(args, program="/bin/sh")
    try:
        pane.wait_for(MENU_PROMPT)
        at_menu(pane)
        pid = pane.pid()
        assert pid, "no dq2270 process found"
        os.kill(pid, signal.SIGHUP)
        time.sleep(0.3)
        assert os.path.exists("/proc/%d" % pid), "SIGHUP ended the program"
        choose(pane, 2)
        pane.wait_for(PRESS_SPACE)
        pane.send("Space")
        pane.wait_for(MENU_PROMPT)
        choose(pane, 10)
        status = pane.exit_status()
        assert status == 0, "status %d after choice 10" % status
    finally:
        pane.close()
        shutil.rmtree(pane.dir, ignore_errors=True)


def cases():
    found = [("SIGHUP ignored at start stays ignored", ignored_hangup_case)]
    for place in PLACES:
        for sig in SIGNALS:
            found.append(("%s in the %s" % (signal.Signals(sig).name, place),
                          lambda p=place, s=sig: signal_case(p, s)))
    for sig in MORE_SIGNALS:
        found.append(("%s at the menu" % signal_name(sig),
                      lambda s=sig: signal_case("menu", s)))
    for sig in (signal.SIGKILL, signal.SIGTERM):
        found.append(("shell of choice 8 ended by %s" % signal.Signals(sig).name,
                      lambda s=sig: shell_killed_case(s)))
    return found


def main():
    jobs = int(os.environ.get("DQ_E2E_JOBS", "6"))
    return run_cases_parallel(cases(), jobs, "signals")


if __name__ == "__main__":
    sys.exit(main())
