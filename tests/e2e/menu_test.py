"""The real dq2270 in an 80x25 tmux pane: start-up, menu, error screen, endings."""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Pane, run_cases  # noqa: E402

MENU_PROMPT = "Enter choice (1 to 10): ?"


def start_none(pane_args=()):
    pane = Pane(["--gpib", "none"] + list(pane_args))
    pane.wait_for("GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 6")
    pane.wait_for("Press <Space Bar> to continue")
    pane.send("Space")
    pane.wait_for(MENU_PROMPT)
    return pane


def test_start_up_reports_the_missing_driver_and_shows_the_menu():
    with start_none() as pane:
        lines = [line.rstrip() for line in pane.lines()]
        assert lines[0] == "                         *** DQ2270 MAIN MENU ***", lines[0]
        assert lines[11] == "10. Exit program", lines[11]
        assert lines[14].startswith(MENU_PROMPT), lines[14]


def test_choice_ten_ends_with_status_zero_and_restores_the_terminal():
    with start_none() as pane:
        pane.type("10")
        pane.send("Enter")
        assert pane.exit_status() == 0
        restored, before, after = pane.stty_restored()
        assert restored, (before, after)
        # The farewell stays on the normal screen once the program's screen is gone.
        pane.wait_for("Program ended. ")
        assert "MAIN MENU" not in pane.screen()


def test_overflow_shows_the_error_screen_and_a_key_restarts():
    with start_none() as pane:
        pane.type("40000")
        pane.send("Enter")
        pane.wait_for("Unexpected Error # 6 ")
        pane.wait_for("Press any key to restart the program...")
        pane.send("x")
        pane.wait_for("GPIB error on write")  # start-up runs again
        pane.send("Space")
        pane.wait_for(MENU_PROMPT)


def test_ctrl_c_at_a_prompt_breaks_with_status_130():
    with start_none() as pane:
        pane.type("12")
        pane.send("C-c")
        assert pane.exit_status() == 130
        restored, before, after = pane.stty_restored()
        assert restored, (before, after)
        pane.wait_for("*Break*")


def test_signals_restore_the_terminal():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        with start_none() as pane:
            pid = pane.pid()
            assert pid, "no dq2270 process found"
            os.kill(pid, sig)
            status = pane.exit_status()
            assert status == 128 + sig, (sig, status)
            restored, before, after = pane.stty_restored()
            assert restored, (sig, before, after)


def test_bad_option_exits_2_with_usage():
    with Pane(["--frobnicate"]) as pane:
        assert pane.exit_status() == 2
        time.sleep(0.1)
        err = pane.stderr()
        assert "unknown option '--frobnicate'" in err, err
        assert "usage: dq2270" in err, err


if __name__ == "__main__":
    run_cases([
        test_start_up_reports_the_missing_driver_and_shows_the_menu,
        test_choice_ten_ends_with_status_zero_and_restores_the_terminal,
        test_overflow_shows_the_error_screen_and_a_key_restarts,
        test_ctrl_c_at_a_prompt_breaks_with_status_130,
        test_signals_restore_the_terminal,
        test_bad_option_exits_2_with_usage,
    ])
