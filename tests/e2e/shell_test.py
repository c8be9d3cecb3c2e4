"""The real dq2270: menu choice 8 hands the terminal to the operator's shell ($SHELL) and
takes it back; a shell that cannot be started is an unexpected error."""
import os
import shutil
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Pane, run_cases  # noqa: E402
from sim_session import Session  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"

# Stands in for the shell: notes how it was started and in which terminal mode, then
# leaves when the operator types a line (EXIT).
SHELL = """#!/bin/sh
echo "args:$#" > "{dir}/marker"
stty -g > "{dir}/stty-during"
read line
echo "line:$line" >> "{dir}/marker"
exit 0
"""


def alternate_screen_on(s):
    return s.pane.tmux("display-message", "-p", "#{alternate_on}").stdout.strip() == "1"


def test_shell_runs_on_the_normal_screen_and_the_menu_comes_back():
    work = tempfile.mkdtemp(prefix="dq2270-shell-")
    shell = os.path.join(work, "shell.sh")
    with open(shell, "w") as f:
        f.write(SHELL.format(dir=work))
    os.chmod(shell, stat.S_IRWXU)
    with Session(INSTANT, env={"SHELL": shell}) as s:
        marker = os.path.join(work, "marker")
        s.start_up()
        s.choose(8)
        s.wait_for("Type 'EXIT' to return to DQ2270 program")
        s.wait_until(lambda rows: os.path.exists(marker), "the shell to start")
        assert not alternate_screen_on(s), "the shell did not get the normal screen"
        assert "MAIN MENU" not in s.text(), s.text()
        s.enter("EXIT")
        s.wait_menu()
        assert alternate_screen_on(s)
        with open(marker) as f:
            assert f.read().split() == ["args:0", "line:EXIT"], "started with arguments"
        with open(os.path.join(work, "stty-during")) as f, open(s.pane.before_file) as g:
            assert f.read().strip() == g.read().strip(), "the shell did not get cooked mode"
        s.enter("10")
        assert s.pane.exit_status() == 0
        restored, before, after = s.pane.stty_restored()
        assert restored, (before, after)
    shutil.rmtree(work, ignore_errors=True)


def test_the_message_shows_once_where_the_alternate_screen_is_ignored_or_missing():
    """Without a working alternate screen the program's screen stays when the shell gets
    the terminal: the message is on it, and is not written again below."""
    message = "Type 'EXIT' to return to DQ2270 program"
    for options, env in [([("alternate-screen", "off")], {}), ([], {"TERM": "linux"})]:
        with Pane(["--gpib", "none"], options=options, env=dict(env, SHELL="/bin/sh")) as pane:
            pane.wait_for("Press <Space Bar> to continue")
            pane.send("Space")
            pane.wait_for("Enter choice (1 to 10): ?")
            pane.type("8")
            pane.send("Enter")
            pane.wait_for(message)
            pane.type("echo in the shell")
            pane.send("Enter")
            deadline = time.monotonic() + 10
            while "in the shell" not in [row.rstrip() for row in pane.lines()]:
                assert time.monotonic() < deadline, pane.screen()
                time.sleep(0.05)
            screen = pane.screen()
            assert screen.count(message) == 1, (options, env, screen)
            pane.type("exit")
            pane.send("Enter")
            pane.wait_for("MAIN MENU")
            pane.type("10")
            pane.send("Enter")
            assert pane.exit_status() == 0


def test_a_shell_that_cannot_start_is_error_5_and_a_key_restarts():
    with Session(INSTANT, env={"SHELL": "/nonexistent/dq2270-shell"}) as s:
        s.start_up()
        s.choose(8)
        s.wait_for("Unexpected Error # 5")
        s.wait_for("Press any key to restart the program...")
        s.pane.send("x")
        s.wait_menu()
        s.enter("10")
        assert s.pane.exit_status() == 0
        restored, before, after = s.pane.stty_restored()
        assert restored, (before, after)


if __name__ == "__main__":
    run_cases([
        test_shell_runs_on_the_normal_screen_and_the_menu_comes_back,
        test_the_message_shows_once_where_the_alternate_screen_is_ignored_or_missing,
        test_a_shell_that_cannot_start_is_error_5_and_a_key_restarts,
    ])
