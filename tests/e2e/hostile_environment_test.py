"""The real dq2270 in a careless or hostile environment.

FIFOs where files are expected, a trace whose reader goes away, a store and an
acquisition under a file-size limit, a hang-up in the middle of a store, links planted in a shared drive directory, a dangling link, a drive that takes no
files, a home that does not exist, and a character typed that the PC character set does
not hold.

Each case drives the program as a user meets it (a tmux pane, or the command line for what
is refused before the screen is taken). The case of another user's link needs root (to
give the link away with chown -h); without root it prints a skip line and the other cases
run.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, DQ2270, Pane, run_cases_parallel  # noqa: E402

SIM = os.path.join(BUILD, "dq2270-sim")
MENU_PROMPT = "Enter choice (1 to 10): ?"
STORE_PROMPT = "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):"
NUMBER_PROMPT = "Enter file number (1 to 100): ?"
RESTART = "Press any key to restart the program..."
DONE = "Settings transfer complete"
STORED = (b"MODE DIG;DIG DAT;OPC ON;XYZ ATC\r\n"
          b"VS1 5.0E-2;CPL DC;VO1 0.0E+0\r\n"
          b"HS1 2.0E-4;MOD NORM;TRS AUTO\r\n")
NOBODY = 65534


class Workspace:
    """A directory of the case's own: scenario files, FIFOs, drives."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="dq2270-hostile-")
        self.scenario = self.write("instant.scn", "[timing]\nfactor = 0\n")

    def path(self, *names):
        return os.path.join(self.root, *names)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def fifo(self, name):
        os.mkfifo(self.path(name))
        return self.path(name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


def refused_at_once(command):
    """Runs a command that must refuse at once: (exit status, lines on standard error)."""
    done = subprocess.run(command, capture_output=True, text=True, timeout=10,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stderr.strip().split("\n")


def open_pane(work, args, program=None, env=None):
    pane = Pane(["--gpib", "sim:" + work.scenario] + list(args), program=program, env=env)
    pane.wait_for(MENU_PROMPT)
    return pane


def store(pane, number):
    """Menu choice 1, S, the file number; returns what the store ended in."""
    pane.type("1")
    pane.send("Enter")
    pane.wait_for(STORE_PROMPT)
    pane.type("S")
    pane.send("Enter")
    pane.wait_for(NUMBER_PROMPT)
    pane.type(str(number))
    pane.send("Enter")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        screen = pane.screen()
        if DONE in screen:
            return "done"
        if "Unexpected Error #" in screen and RESTART in screen:
            return int(screen.split("Unexpected Error #")[1].split()[0])
        time.sleep(0.05)
    raise AssertionError("the store did not end; screen:\n" + pane.screen())


def end_normally(pane, after_error):
    """Back to the menu (a key restarts after the error screen; Space after the message),
    then choice 10: exit 0 and the terminal as it was."""
    pane.send("x" if after_error else "Space")
    deadline = time.monotonic() + 10
    while pane.screen().rstrip().split("\n")[-1].strip() != MENU_PROMPT.rstrip():
        if time.monotonic() > deadline:
            raise AssertionError("no menu; screen:\n" + pane.screen())
        time.sleep(0.05)
    pane.type("10")
    pane.send("Enter")
    assert pane.exit_status() == 0, pane.screen()
    restored, before, after = pane.stty_restored()
    assert restored, (before, after)


def running(pid):
    """The process is there and not a zombie (its shell, gone too, cannot reap it yet)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def temporaries(directory):
    return [n for n in os.listdir(directory) if n.endswith(".tmp")]


# --- FIFOs where a file is expected -------------------------------------------------------

def test_fifos_given_as_files_are_refused_at_once():
    with Workspace() as work:
        fifo = work.fifo("fifo")
        sample = work.write("sampled.scn", "[signal]\nfile = fifo\n")
        cases = [
            ([DQ2270, "--gpib", "sim:" + fifo], 2, fifo + ": not a regular file"),
            ([DQ2270, "--gpib", "sim:" + sample], 2, "not a regular file"),
            ([SIM, "--scenario", fifo], 2, fifo + ": not a regular file"),
        ]
        for command, status, text in cases:
            got, lines = refused_at_once(command)
            assert got == status, (command, got, lines)
            assert len(lines) == 1 and text in lines[0], (command, lines)
        # A trace into a FIFO that no one reads: one line, refused before the screen.
        got, lines = refused_at_once([DQ2270, "--gpib", "none", "--trace", fifo])
        assert got == 2, (got, lines)
        assert lines == ["dq2270: cannot open trace file %s: it is a FIFO that no process reads"
                         % fifo], lines


def test_a_trace_whose_reader_exits_keeps_the_program_and_the_terminal():
    with Workspace() as work:
        fifo = work.fifo("trace.fifo")
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        got = []
        pane = open_pane(work, ["--trace", fifo])
        try:
            time.sleep(0.2)
            got.append(os.read(reader, 65536))
            os.close(reader)  # the reader exits
            reader = None
            pane.type("2")  # the status poll: driver calls, written into the broken pipe
            pane.send("Enter")
            pane.wait_for("Press <Space Bar> to continue")
            assert pane.pid(), "dq2270 ended"
            end_normally(pane, after_error=False)
            assert b"ibfind" in got[0], got
            err = pane.stderr().strip().split("\n")
            assert err == ["dq2270: the trace %s could not be written (Broken pipe); it ends there"
                           % fifo], err
        finally:
            if reader is not None:
                os.close(reader)
            pane.close()


# --- writes that fail -----------------------------------------------------------------

def test_a_store_under_a_file_size_limit_is_error_61_and_leaves_no_temporary_file():
    with Workspace() as work:
        drive = work.path("C")
        os.mkdir(drive)
        with open(os.path.join(drive, "DQ22SET.1"), "wb") as f:
            f.write(b"old\r\n")
        pane = Pane(["-c", 'ulimit -f 0; exec "$0" "$@"', DQ2270, "--gpib", "sim:" + work.scenario,
                     "--drive", "C=" + drive], program="/bin/sh")
        try:
            pane.wait_for(MENU_PROMPT)
            assert store(pane, 1) == 61, pane.screen()
            assert temporaries(drive) == [], os.listdir(drive)
            with open(os.path.join(drive, "DQ22SET.1"), "rb") as f:
                assert f.read() == b"old\r\n"
            end_normally(pane, after_error=True)
        finally:
            pane.close()


def test_an_acquisition_beyond_the_file_size_limit_fails_with_file_too_large():
    """acquire > FILE and acquire -o FILE under ulimit -f: one line and exit 1, not an end
    by SIGXFSZ; -o keeps the old file and leaves no temporary file."""
    with Workspace() as work:
        old = work.write("kept.csv", "old\n")
        for redirect, args, name in (("> out.csv", [], "standard output"),
                                     ("", ["-o", "kept.csv"], "kept.csv")):
            done = subprocess.run(
                ["/bin/sh", "-c", 'ulimit -f 4; exec "$0" "$@" ' + redirect, DQ2270,
                 "--gpib", "sim:" + work.scenario, "acquire", "atc"] + args,
                cwd=work.root, capture_output=True, text=True, timeout=30,
                stdin=subprocess.DEVNULL)
            # The record kept instead meets the same limit (as the history may, on a line
            # of its own before).
            assert done.returncode == 1 and done.stderr.strip().split("\n")[-1] == (
                "dq2270: %s: file too large; the record is lost: file too large" % name), (
                name, done.returncode, done.stderr)
        with open(old) as f:
            assert f.read() == "old\n"
        assert temporaries(work.root) == [], os.listdir(work.root)


def test_a_store_through_a_dangling_link_or_onto_proc_gives_the_writes_error():
    with Workspace() as work:
        drive = work.path("C")
        os.mkdir(drive)
        os.symlink(os.path.join(drive, "nowhere"), os.path.join(drive, "DQ22SET.1"))
        for mapping, number in (("C=" + drive, 75), ("C=/proc", 70)):
            pane = open_pane(work, ["--drive", mapping])
            try:
                assert store(pane, 1) == number, (mapping, pane.screen())
                end_normally(pane, after_error=True)
            finally:
                pane.close()
        assert sorted(os.listdir(drive)) == ["DQ22SET.1"], os.listdir(drive)


def test_a_hang_up_during_a_store_removes_the_temporary_file_and_ends_the_program():
    with Workspace() as work:
        drive = work.path("C")
        os.mkdir(drive)
        # The timebase does not answer: the store waits 3 s for its settings.
        slow = work.write("slow.scn", "[timing]\nfactor = 0\ntransfer-timeout = 3\n"
                                      "[faults]\nsilent-timebase = 0\n")
        pane = Pane(["--gpib", "sim:" + slow, "--drive", "C=" + drive])
        try:
            pane.wait_for(MENU_PROMPT)
            pid = pane.pid()
            pane.type("1")
            pane.send("Enter")
            pane.wait_for(STORE_PROMPT)
            pane.type("S")
            pane.send("Enter")
            pane.wait_for(NUMBER_PROMPT)
            pane.type("1")
            pane.send("Enter")
            deadline = time.monotonic() + 5
            while not temporaries(drive):
                assert time.monotonic() < deadline, "no store began; screen:\n" + pane.screen()
                time.sleep(0.02)
            time.sleep(0.3)  # the mainframe's and the vertical's lines are written
            pane.tmux("kill-pane")  # the terminal goes: a hang-up
            # The program ends at once (not when the transfer gives up) and leaves nothing.
            deadline = time.monotonic() + 1.5
            while running(pid):
                assert time.monotonic() < deadline, "dq2270 still running after the hang-up"
                time.sleep(0.02)
            assert os.listdir(drive) == [], os.listdir(drive)
        finally:
            pane.close()


# --- links planted in a shared drive directory ----------------------------------------

def test_links_planted_in_a_shared_drive_are_refused_and_own_links_inside_work():
    with Workspace() as work:
        shared = work.path("SHARED")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)  # sticky and world-writable, as /tmp
        victim = work.path("VICTIM")
        with open(victim, "wb") as f:
            f.write(b"the victim's own bytes\n")
        os.chmod(victim, 0o644)
        inside = os.path.join(shared, "mine")
        with open(inside, "wb") as f:
            f.write(b"old\r\n")
        planted = [(1, victim)]  # a link out of the drive, even of the user's own
        if os.geteuid() == 0:
            planted.append((2, inside))  # another user's link, inside the drive
        else:
            print("skip: another user's link needs root (chown -h)")
        for number, target in planted:
            link = os.path.join(shared, "DQ22SET.%d" % number)
            os.symlink(target, link)
            if number == 2:
                os.lchown(link, NOBODY, NOBODY)
        os.symlink(inside, os.path.join(shared, "DQ22SET.3"))  # the user's own, inside
        before = {p: (open(p, "rb").read(), os.stat(p)) for p in (victim, inside)}

        pane = open_pane(work, ["--drive", "C=" + shared])
        try:
            for number, _ in planted:
                assert store(pane, number) == 70, (number, pane.screen())
                pane.send("x")
                pane.wait_for(MENU_PROMPT)
                for path, (data, info) in before.items():
                    assert open(path, "rb").read() == data, path
                    now = os.stat(path)
                    assert (now.st_ino, now.st_mode, now.st_uid) == (
                        info.st_ino, info.st_mode, info.st_uid), path
                assert temporaries(shared) == [], os.listdir(shared)
            assert store(pane, 3) == "done", pane.screen()
            end_normally(pane, after_error=False)
        finally:
            pane.close()
        assert open(inside, "rb").read() == STORED
        assert os.path.islink(os.path.join(shared, "DQ22SET.3"))
        assert open(victim, "rb").read() == b"the victim's own bytes\n"


# --- a home that does not exist ---------------------------------------------------------

def test_a_home_that_does_not_exist_is_not_made_and_is_said():
    with Workspace() as work:
        home = work.path("nonexistent-home")
        env = {"HOME": home, "XDG_DATA_HOME": ""}
        pane = open_pane(work, [], env=env)
        try:
            assert store(pane, 1) == 76, pane.screen()
            assert not os.path.exists(home)
            end_normally(pane, after_error=True)
            err = pane.stderr().strip().split("\n")
            assert err == ["dq2270: drive C cannot be made at %s/.local/share/dq2270/C: %s does "
                           "not exist; map it with --drive C=DIR" % (home, home)], err
        finally:
            pane.close()


# --- a character outside the PC character set -----------------------------------------

def test_a_character_outside_the_pc_set_is_refused_with_the_beep():
    with Workspace() as work:
        bells = work.path("bells")
        open(bells, "w").close()
        pane = open_pane(work, [])
        try:
            pane.tmux("set-option", "-g", "monitor-bell", "on")
            pane.tmux("set-hook", "-g", "alert-bell", "run-shell 'echo bell >> %s'" % bells)
            pane.type("1\u20ac")  # "1" and the euro sign
            deadline = time.monotonic() + 5
            while not open(bells).read():
                if time.monotonic() > deadline:
                    raise AssertionError("no beep; screen:\n" + pane.screen())
                time.sleep(0.05)
            row = [r for r in pane.lines() if r.startswith(MENU_PROMPT)][0]
            assert row.rstrip() == MENU_PROMPT + " 1", row
            pane.type("0")  # the line goes on: "10" ends the program
            pane.send("Enter")
            assert pane.exit_status() == 0, pane.screen()
        finally:
            pane.close()


def cases():
    return [(name, function) for name, function in sorted(globals().items())
            if name.startswith("test_") and callable(function)]


if __name__ == "__main__":
    sys.exit(run_cases_parallel(cases(), int(os.environ.get("DQ_E2E_JOBS", "4")), "hostile"))
