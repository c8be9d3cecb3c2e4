"""The real dq2270 in terminals as operators meet them: a pane too small for the screen
(keys refused until it is large enough, the notice whole at any width from 20 columns), the
farewell written once where the alternate screen is missing or ignored, and the graph's
colours exact where the terminal can show them."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, Pane, Skip, run_cases  # noqa: E402
from sim_session import Session  # noqa: E402

MENU_PROMPT = "Enter choice (1 to 10): ?"
INSTANT = "[timing]\nfactor = 0\n"


def at_menu(pane):
    pane.wait_for("Press <Space Bar> to continue")
    pane.send("Space")
    pane.wait_for(MENU_PROMPT)


def test_keys_typed_while_the_pane_is_too_small_are_refused():
    with Pane(["--gpib", "sim"], width=60, height=20) as pane:
        pane.wait_for("needs at least 80x25")
        # Today's road to an acquisition and the end of the program, typed unseen.
        pane.type("5")
        pane.send("Enter")
        pane.send("Space")
        pane.type("10")
        pane.send("Enter")
        time.sleep(1.0)  # time to read them: refused, the program still waits at its menu
        assert not os.path.exists(pane.status_file), "the program acted on keys it could not show"
        pane.tmux("resize-window", "-x", "80", "-y", "25")
        screen = pane.wait_for("MAIN MENU")
        assert "Ready to acquire" not in screen, screen
        line = [row for row in screen.split("\n") if MENU_PROMPT in row][0]
        assert line.rstrip().endswith("?"), line
        # Large enough: the keys act again.
        pane.type("10")
        pane.send("Enter")
        assert pane.exit_status() == 0


def test_the_notice_fits_any_pane_from_twenty_columns():
    with Pane(["--gpib", "none"]) as pane:
        at_menu(pane)
        for columns, rows, lines in [
                (49, 15, ["The terminal is 49x15; dq2270 needs at least", "80x25."]),
                (20, 10, ["The terminal is", "20x10; dq2270 needs", "at least 80x25."]),
                (30, 1, ["Terminal 30x1; needs 80x25."])]:
            pane.tmux("resize-window", "-x", str(columns), "-y", str(rows))
            deadline = time.monotonic() + 10
            while [row.rstrip() for row in pane.lines()[:len(lines)]] != lines:
                assert time.monotonic() < deadline, (columns, rows, pane.lines())
                time.sleep(0.05)
        pane.tmux("resize-window", "-x", "80", "-y", "25")
        pane.wait_for("MAIN MENU")


def farewell_rows(pane, farewell):
    return [i for i, row in enumerate(pane.lines()) if farewell.rstrip() in row]


def end_and_check(pane, keys, farewell, status, below):
    """Ends the program with keys; the farewell shows once, on the row below `below`'s
    row when the program's screen stays, and the program's status is `status`."""
    for key in keys:
        pane.send(key)
    assert pane.exit_status() == status
    deadline = time.monotonic() + 5
    while not farewell_rows(pane, farewell) and time.monotonic() < deadline:
        time.sleep(0.05)
    screen = pane.screen()
    assert screen.count(farewell.rstrip()) == 1, screen
    if below is not None:
        lines = pane.lines()
        entry = [i for i, row in enumerate(lines) if below in row]
        assert entry, screen
        row = farewell_rows(pane, farewell)[0]
        assert row > entry[-1], screen
        assert lines[row].strip() == farewell.strip(), lines[row]


def test_the_farewell_shows_once_where_the_alternate_screen_is_ignored_or_missing():
    for options, env in [([("alternate-screen", "off")], None), ([], {"TERM": "linux"})]:
        # Choice 10.
        with Pane(["--gpib", "none"], options=options, env=env) as pane:
            at_menu(pane)
            pane.type("10")
            end_and_check(pane, ["Enter"], "Program ended. ", 0, MENU_PROMPT + " 10")
        # Ctrl+C at a typed line.
        with Pane(["--gpib", "none"], options=options, env=env) as pane:
            at_menu(pane)
            pane.type("12")
            end_and_check(pane, ["C-c"], "*Break*", 130, MENU_PROMPT + " 12")


def test_the_farewell_shows_once_in_gnu_screen():
    """GNU screen keeps its alternate screen off by default. The program runs inside it, in
    a tmux pane; a shell after it keeps screen's window open to be read. The session has
    its own socket folder and ends with the pane (no detaching on hangup)."""
    if shutil.which("screen") is None:
        raise Skip("GNU screen is not installed")
    sockets = tempfile.mkdtemp(prefix="screen-")
    os.chmod(sockets, 0o700)  # screen refuses a socket folder others can read
    config = os.path.join(sockets, "screenrc")
    with open(config, "w") as f:
        f.write("autodetach off\n")
    session = "dq2270-farewell"
    try:
        with Pane(["-c", config, "-S", session, "sh", "-c",
                   "\"$0\" --gpib none; echo after; exec sleep 600", DQ2270],
                  program="screen", env={"SCREENDIR": sockets}) as pane:
            at_menu(pane)
            pane.type("10")
            pane.send("Enter")
            screen = pane.wait_for("after")
            assert screen.count("Program ended.") == 1, screen
            lines = [row.rstrip() for row in pane.lines()]
            row = [i for i, line in enumerate(lines) if line == "Program ended."][0]
            assert lines[row - 2].endswith(MENU_PROMPT + " 10"), screen
            assert lines[row + 1] == "after", screen
    finally:
        subprocess.run(["screen", "-S", session, "-X", "quit"],
                       env=dict(os.environ, SCREENDIR=sockets), capture_output=True, check=False)


def test_the_farewell_shows_once_on_the_normal_screen_where_the_alternate_screen_works():
    with Pane(["--gpib", "none"]) as pane:
        at_menu(pane)
        pane.type("10")
        end_and_check(pane, ["Enter"], "Program ended. ", 0, None)
        assert "MAIN MENU" not in pane.screen(), pane.screen()


def wait_gone(pane, text, timeout=10.0):
    deadline = time.monotonic() + timeout
    while text in pane.screen():
        assert time.monotonic() < deadline, pane.screen()
        time.sleep(0.05)


def test_f12_says_what_became_of_the_picture():
    here = tempfile.mkdtemp(prefix="dq2270-f12-")
    try:
        with Pane(["--gpib", "none"], cwd=here) as pane:
            at_menu(pane)
            pane.send("F12")
            screen = pane.wait_for("Picture saved as dq2270-")
            name = re.search(r"Picture saved as (dq2270-\S+\.png)", screen).group(1)
            assert os.path.exists(os.path.join(here, name)), os.listdir(here)
            assert screen.split("\n")[24].startswith("Picture saved as"), screen
            # For a moment: then the screen is as it was, the typed line goes on.
            wait_gone(pane, "Picture saved as")
            pane.type("1")
            pane.wait_for(MENU_PROMPT + " 1")
            # A current directory that is gone refuses the picture: the notice says why.
            shutil.rmtree(here)
            pane.send("F12")
            pane.wait_for("Picture not saved: path not found")
            # A key takes it away sooner.
            pane.send("BSpace")
            wait_gone(pane, "Picture not saved")
            pane.type("10")
            pane.send("Enter")
            assert pane.exit_status() == 0
    finally:
        shutil.rmtree(here, ignore_errors=True)


def test_tmux_keeps_its_pane_title_with_automatic_graphics():
    """tmux takes the text of an APC string it does not know as the pane's title: the
    automatic choice sends no kitty query there (also under another TERM: $TMUX says)."""
    for env in [None, {"TERM": "xterm-256color"}]:
        with Pane(["--gpib", "none"], env=env) as pane:
            at_menu(pane)
            pane.type("10")
            pane.send("Enter")
            assert pane.exit_status() == 0
            title = pane.tmux("display-message", "-p", "#{pane_title}").stdout
            assert "a=" not in title and "i=3" not in title, (env, title)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def graph_colours(env):
    """The SGR parameters that tmux holds for the graph's cells (capture-pane -e), and for
    the menu's."""
    with Session(INSTANT, ["--graphics", "cells"], env=env) as s:
        s.start_up()
        s.choose(5)
        s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
        menu = s.pane.tmux("capture-pane", "-p", "-e").stdout
        s.choose(7)
        s.wait_for("Return to main menu")
        s.pane.send("Space")
        s.wait_until(lambda r: "DELTA:" in r[24], "the graph's readouts")
        graph = s.pane.tmux("capture-pane", "-p", "-e").stdout
        return set(SGR.findall(menu)), set(SGR.findall(graph))


def test_graph_colours_are_exact_in_direct_and_256_colour_terminals():
    # Light grey text on black; yellow (14) for the level labels, among others. With direct
    # colour the menu takes the same exact colours, so that every screen shares one black.
    for env, grey, black, yellow, exact_menu in [
            ({"TERM": "tmux-256color", "COLORTERM": "truecolor"},
             "38;2;170;170;170", "48;2;0;0;0", "38;2;255;255;85", True),
            ({"TERM": "tmux-256color", "COLORTERM": ""}, "38;5;248", "48;5;16", "38;5;227",
             False)]:
        menu, graph = graph_colours(env)
        parameters = ";".join(sorted(graph))
        assert black in parameters, (env, graph)
        assert yellow in parameters or grey in parameters, (env, graph)
        # No basic colour on the graph screen: tmux would show 30..37, 40..47, 90..97.
        basic = [p for p in graph for n in p.split(";") if n.isdigit() and (
            30 <= int(n) <= 37 or 40 <= int(n) <= 47 or 90 <= int(n) <= 97)
            and "38;" not in p and "48;" not in p]
        assert not basic, (env, basic)
        if exact_menu:
            assert grey in ";".join(menu) and black in ";".join(menu), (env, menu)
            assert not [p for p in menu for n in p.split(";") if n in ("37", "40")], (env, menu)
        else:
            # The menu keeps the terminal's own colours.
            assert not [p for p in menu if "38;" in p or "48;" in p], (env, menu)


if __name__ == "__main__":
    run_cases([
        test_keys_typed_while_the_pane_is_too_small_are_refused,
        test_the_notice_fits_any_pane_from_twenty_columns,
        test_the_farewell_shows_once_where_the_alternate_screen_is_ignored_or_missing,
        test_the_farewell_shows_once_in_gnu_screen,
        test_the_farewell_shows_once_on_the_normal_screen_where_the_alternate_screen_works,
        test_f12_says_what_became_of_the_picture,
        test_tmux_keeps_its_pane_title_with_automatic_graphics,
        test_graph_colours_are_exact_in_direct_and_256_colour_terminals,
    ])
