"""The terminal around the real dq2270: given back on every way out, handed to a shell and
taken again, a too-small pane waited out, a stop and continue redrawn, Ctrl+Z and fg at an
interactive shell."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, Pane, run_cases  # noqa: E402

MENU_PROMPT = "Enter choice (1 to 10): ?"


def start(pane_args=(), **kwargs):
    pane = Pane(["--gpib", "none"] + list(pane_args), **kwargs)
    pane.wait_for("Press <Space Bar> to continue")
    pane.send("Space")
    pane.wait_for(MENU_PROMPT)
    return pane


def flags(pane):
    """(alternate screen on, cursor visible) as tmux sees the pane."""
    out = pane.tmux("display-message", "-p", "#{alternate_on} #{cursor_flag}").stdout.split()
    return out[0] == "1", out[1] == "1"


def wait_for_flags(pane, wanted, timeout=5.0):
    deadline = time.monotonic() + timeout
    while flags(pane) != wanted:
        if time.monotonic() > deadline:
            raise AssertionError("pane flags %r, wanted %r" % (flags(pane), wanted))
        time.sleep(0.05)


def test_program_runs_on_the_alternate_screen_with_the_cursor_only_at_a_prompt():
    with start() as pane:
        # At the menu prompt a line is typed: the cursor shows after "? ".
        wait_for_flags(pane, (True, True))
        pane.type("10")
        pane.send("Enter")
        assert pane.exit_status() == 0
        wait_for_flags(pane, (False, True))


def test_every_ending_signal_and_crash_gives_the_terminal_back():
    for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS,
                signal.SIGFPE):
        with start() as pane:
            pid = pane.pid()
            assert pid, "no dq2270 process found"
            os.kill(pid, sig)
            status = pane.exit_status()
            assert status == 128 + sig, (sig, status)
            restored, before, after = pane.stty_restored()
            assert restored, (sig, before, after)
            wait_for_flags(pane, (False, True))
            assert "MAIN MENU" not in pane.screen(), pane.screen()


def test_shell_gets_the_normal_terminal_and_the_menu_comes_back():
    with start(env={"SHELL": "/bin/sh"}) as pane:
        pane.type("8")
        pane.send("Enter")
        # The shell's standard error is a file here, so it prompts for nothing.
        pane.wait_for("Type 'EXIT' to return to DQ2270 program")
        wait_for_flags(pane, (False, True))
        during = os.path.join(pane.dir, "stty-during")
        pane.type("stty -g > %s; exit" % during)
        pane.send("Enter")
        pane.wait_for(MENU_PROMPT)
        wait_for_flags(pane, (True, True))
        with open(during) as f, open(pane.before_file) as g:
            assert f.read().strip() == g.read().strip(), "the shell did not get cooked mode"
        pane.type("10")
        pane.send("Enter")
        assert pane.exit_status() == 0
        restored, before, after = pane.stty_restored()
        assert restored, (before, after)


def test_too_small_pane_shows_a_notice_then_the_screen_again():
    with start() as pane:
        pane.tmux("resize-window", "-x", "70", "-y", "20")
        pane.wait_for("needs at least 80x25")
        # Keys typed meanwhile are refused (the operator cannot see what they would do).
        pane.type("9")
        time.sleep(0.5)
        pane.tmux("resize-window", "-x", "90", "-y", "30")
        screen = pane.wait_for("MAIN MENU")
        assert "needs at least" not in screen, screen
        assert MENU_PROMPT + " 9" not in screen, screen
        # Keys act again once the screen shows.
        pane.type("9")
        pane.wait_for(MENU_PROMPT + " 9")


def test_stop_and_continue_redraw_the_screen():
    with start() as pane:
        pid = pane.pid()
        os.kill(pid, signal.SIGSTOP)
        pane.tmux("send-keys", "-R")  # wipe the pane while the program is stopped
        pane.tmux("clear-history")
        os.kill(pid, signal.SIGCONT)
        pane.wait_for("MAIN MENU")
        pane.type("10")
        pane.send("Enter")
        assert pane.exit_status() == 0
        restored, before, after = pane.stty_restored()
        assert restored, (before, after)


def tty_settings(pane):
    """stty -g of the pane's terminal, read from outside."""
    tty = pane.tmux("display-message", "-p", "#{pane_tty}").stdout.strip()
    with open(tty) as terminal:
        return subprocess.run(["stty", "-g"], stdin=terminal, capture_output=True, text=True,
                              check=True).stdout.strip()


def program_below(pane):
    """The process id of dq2270 anywhere below the pane's own process."""
    todo = [pane.tmux("display-message", "-p", "#{pane_pid}").stdout.strip()]
    while todo:
        parent = todo.pop()
        children = subprocess.run(["pgrep", "-P", parent], capture_output=True, text=True)
        for child in children.stdout.split():
            try:
                if os.path.realpath("/proc/%s/exe" % child) == os.path.realpath(DQ2270):
                    return int(child)
            except OSError:
                pass
            todo.append(child)
    raise AssertionError("no dq2270 in the pane")


def process_state(pid):
    """The process's state letter, or None once it is gone (it may go while it is read)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def wait_until(condition, what, timeout=5.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited %.1fs for %s" % (timeout, what))
        time.sleep(0.05)


def test_ctrl_z_gives_the_shell_its_terminal_and_fg_takes_it_again():
    # dash, interactive: job control, and it leaves the terminal's modes as they are (bash
    # would put its own back when a job stops, hiding what the program did).
    with Pane(["-i"], program="/bin/dash", env={"PS1": "$ "}) as pane:
        pane.type("echo sh''ell ready")  # the prompt goes to the pane's standard error file
        pane.send("Enter")
        pane.wait_for("shell ready")
        shell_modes = tty_settings(pane)
        pane.type("%s --gpib none" % DQ2270)
        pane.send("Enter")
        pane.wait_for("Press <Space Bar> to continue")
        pane.send("Space")
        pane.wait_for(MENU_PROMPT)
        pid = program_below(pane)
        raw = tty_settings(pane)
        assert raw != shell_modes, raw

        pane.send("C-z")  # raw mode: a key, which stops the job as the terminal would
        wait_until(lambda: process_state(pid) == "T", "dq2270 stopped")
        wait_for_flags(pane, (False, True))  # the normal screen, the cursor shown
        assert tty_settings(pane) == shell_modes
        pane.wait_for("shell ready")  # the shell's screen as it was

        pane.type("fg")
        pane.send("Enter")
        wait_until(lambda: process_state(pid) not in ("T", None), "dq2270 going on")
        pane.wait_for("MAIN MENU")
        wait_for_flags(pane, (True, True))
        assert tty_settings(pane) == raw
        pane.type("10")
        pane.send("Enter")
        wait_until(lambda: process_state(pid) in (None, "Z"), "dq2270 ended")
        assert tty_settings(pane) == shell_modes


if __name__ == "__main__":
    run_cases([
        test_program_runs_on_the_alternate_screen_with_the_cursor_only_at_a_prompt,
        test_every_ending_signal_and_crash_gives_the_terminal_back,
        test_shell_gets_the_normal_terminal_and_the_menu_comes_back,
        test_too_small_pane_shows_a_notice_then_the_screen_again,
        test_stop_and_continue_redraw_the_screen,
        test_ctrl_z_gives_the_shell_its_terminal_and_fg_takes_it_again,
    ])
