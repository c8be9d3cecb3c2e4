"""The real dq2270 saving the graph's record as waveform files and viewing them again: S
in the graph writes C:\\DQ22WFM1.CSV, then DQ22WFM2.CSV, each with a notice on row 2 that
covers neither the trace nor the readouts and goes at the next key; onto a full or
read-only disk (small file systems mounted for the test, which needs root) S gives a
notice with the error number, leaves no file and keeps the graph, without a restart.
"dq2270 view FILE" shows the saved record with the same labels and readouts, and its F12
picture equals the original graph's pixel for pixel; files it cannot show are refused
before the screen is taken, each with one line and its status.
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from filesystem_test import SmallDisk, cannot_mount  # noqa: E402
from graph_test import KEY_HELP, LEVEL_LABELS, VIEW_KEY_HELP, WHOLE_LABELS, braille, field, labels, readout  # noqa: E402,E501
from harness import DQ2270, Pane, Skip, run_cases  # noqa: E402
from png_reader import read_png  # noqa: E402
from sim_session import Session  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"


def graph_of_an_acquisition(s):
    """Menu choice 5, then 7 up to the graph with its readouts written."""
    s.start_up()
    s.choose(5)
    s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
    s.choose(7)
    s.wait_until(lambda r: r[:len(KEY_HELP)] == KEY_HELP, "the key help")
    s.pane.send("Space")
    return s.wait_until(lambda r: r[24].find("DELTA:") == 55, "the graph's readouts")


def expect_graph_intact(rows):
    """The labels and readouts of the whole record, cursors at the ends, and the picture."""
    top, bottom = rows[0], rows[24]
    assert field(top, 1, 2) == "mV", top
    assert readout(top, 10) == ("CRSR1:", " 200"), top
    assert [readout(bottom, c) for c in (10, 33, 56)] == [
        ("CRSR1:", " 0"), ("CRSR2:", " 1.999"), ("DELTA:", " 1.999")], bottom
    assert labels(rows[23]) == WHOLE_LABELS, rows[23]
    for row, text in LEVEL_LABELS:
        assert field(rows[row - 1], 1, 8) == text, (row, rows[row - 1])
    assert braille(rows[2:23]), "no picture in cells"


def files_in(directory):
    return sorted(os.listdir(directory))


def test_s_twice_saves_two_numbered_files_with_a_notice_until_the_next_key():
    drive = tempfile.mkdtemp(prefix="dq2270-wfm-")
    try:
        with Session(INSTANT, ["--graphics", "cells", "--drive", "C=" + drive]) as s:
            before = graph_of_an_acquisition(s)
            expect_graph_intact(before)
            assert before[1] == "", before[1]
            s.pane.send("s")
            rows = s.wait_until(lambda r: r[1] == "Saved C:\\DQ22WFM1.CSV", "the first notice")
            expect_graph_intact(rows)
            assert rows[2:] == before[2:] and rows[0] == before[0]
            s.pane.send("S")
            rows = s.wait_until(lambda r: r[1] == "Saved C:\\DQ22WFM2.CSV", "the second notice")
            assert rows[2:] == before[2:]
            assert files_in(drive) == ["DQ22WFM1.CSV", "DQ22WFM2.CSV"], files_in(drive)
            # The next key takes the notice away and moves cursor 1 as always.
            s.pane.send("Right")
            rows = s.wait_until(lambda r: readout(r[24], 10) == ("CRSR1:", " .003"), "cursor 1 at 1")
            assert rows[1] == "", rows[1]
            s.pane.send("Escape")
            s.wait_menu()
        with open(os.path.join(drive, "DQ22WFM1.CSV")) as f:
            first = f.read()
        with open(os.path.join(drive, "DQ22WFM2.CSV")) as f:
            second = f.read()
        assert first == second
        lines = first.split("\n")
        assert lines[0] == "# dq2270 waveform 1", lines[0]
        assert lines[1].startswith("# program: dq2270 "), lines[1]
        # The backend the record came through: the simulator with the session's scenario.
        assert lines[2].startswith("# backend: sim /") and lines[2].endswith(".scn"), lines[2]
        assert re.fullmatch(r"# acquired: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", lines[3]), \
            lines[3]
        assert lines[4:9] == ["# acquisition: ATC", "# volts_per_count: 0.00078125",
                              "# seconds_per_point: 3.90624994179234e-06",
                              "# ground_reference: none", "index,time_s,volts,counts"], lines[4:9]
        # The first point's voltage is the 200 mV that cursor 1 reads.
        assert lines[9] == "0,0,0.2,256", lines[9]
        assert len(lines) == 9 + 512 + 1 and lines[-1] == ""
    finally:
        shutil.rmtree(drive, ignore_errors=True)


def save_onto_a_broken_disk(spoil, notice):
    with SmallDisk() as disk, Session(INSTANT, ["--graphics", "cells", "--drive",
                                                "C=" + disk.root]) as s:
        before = graph_of_an_acquisition(s)
        spoil(disk)
        listing = disk.listing()
        mark = s.mark()
        s.pane.send("s")
        rows = s.wait_until(lambda r: r[1] == notice, "the notice")
        assert rows[2:] == before[2:] and rows[0] == before[0]
        assert disk.listing() == listing, disk.listing()
        # Still the graph: the cursor moves, nothing was sent to the instrument again.
        s.pane.send("End")
        rows = s.wait_until(lambda r: readout(r[24], 10) == ("CRSR1:", " 1.992"), "cursor 1 at 510")
        assert rows[1] == ""
        assert s.calls_since(mark) == []
        s.pane.send("Escape")
        s.wait_menu()


def test_s_onto_a_full_disk_gives_its_notice_and_keeps_the_graph():
    save_onto_a_broken_disk(lambda disk: disk.fill("filler"), "Not saved: disk full (error 61)")


def test_s_onto_a_read_only_disk_gives_its_notice_and_keeps_the_graph():
    save_onto_a_broken_disk(lambda disk: disk.remount_read_only(),
                            "Not saved: permission denied (error 70)")


def picture_in(directory, timeout=10.0):
    """The one F12 picture the program wrote into the directory, as (width, height, rgb)."""
    deadline = time.monotonic() + timeout
    while True:
        found = glob.glob(os.path.join(directory, "dq2270-*.png"))
        if len(found) == 1:
            try:
                return read_png(found[0])
            except Exception:  # noqa: BLE001 - still being written
                pass
        assert time.monotonic() < deadline, "F12 wrote %d pictures into %s" % (len(found), directory)
        time.sleep(0.05)


# Keys that leave the graph in a state of its own: cursor 1 at 3, cursor 2 at 505, the
# zone between them zoomed, vectors.
STEPS = [("Right", "Right", "Right"), ("F2",) + ("Left",) * 6, ("z",), ("v",)]


def walk(rows_of, send):
    """Sends the steps one batch at a time, each once the screen has shown the last."""
    for keys in STEPS:
        before = rows_of()
        send(*keys)
        deadline = time.monotonic() + 10
        while rows_of() == before:
            assert time.monotonic() < deadline, "no change after %s" % (keys,)
            time.sleep(0.03)
    time.sleep(0.3)  # the readouts are written once the keys stop
    return rows_of()


def graph_in_view(p):
    """Waits for view's key help in pane p, then a key, then its graph: the pane's 25 rows
    as a function, for walk."""
    def rows():
        return [r.rstrip() for r in p.lines()[:25]]
    deadline = time.monotonic() + 10
    while rows()[:len(VIEW_KEY_HELP)] != VIEW_KEY_HELP:
        assert time.monotonic() < deadline, "no key help:\n" + "\n".join(rows())
        time.sleep(0.05)
    p.send("Space")
    while rows()[24].find("DELTA:") != 55:
        assert time.monotonic() < deadline, "no graph:\n" + "\n".join(rows())
        time.sleep(0.05)
    return rows


def test_view_of_a_saved_file_shows_the_same_graph_and_picture():
    work = tempfile.mkdtemp(prefix="dq2270-view-")
    drive = os.path.join(work, "C")
    original_dir = os.path.join(work, "original")
    view_dir = os.path.join(work, "view")
    for d in (drive, original_dir, view_dir):
        os.mkdir(d)
    home = os.getcwd()
    try:
        # The F12 pictures go into the current directory of each program.
        os.chdir(original_dir)
        with Session(INSTANT, ["--graphics", "cells", "--drive", "C=" + drive]) as s:
            graph_of_an_acquisition(s)
            original = walk(s.rows, s.pane.send)
            s.pane.send("F12")
            original_picture = picture_in(original_dir)
            s.pane.send("s")
            s.wait_until(lambda r: r[1] == "Saved C:\\DQ22WFM1.CSV", "the notice")
            s.pane.send("Escape")
            s.choose(10)
            assert s.pane.exit_status() == 0
        saved = os.path.join(drive, "DQ22WFM1.CSV")

        os.chdir(view_dir)
        with Pane(["--graphics", "cells", "--drive", "C=" + drive, "view", saved]) as p:
            rows = graph_in_view(p)
            viewed = walk(rows, p.send)
            assert viewed == original, "\n".join(viewed) + "\n--- original:\n" + "\n".join(original)
            p.send("F12")
            assert picture_in(view_dir) == original_picture, "the F12 pictures differ"
            # S saves the viewed record as the next file, the same bytes: the backend line
            # too is the file's ("sim FILE"), not this run's ("sim").
            p.send("s")
            while rows()[1] != "Saved C:\\DQ22WFM2.CSV":
                assert time.monotonic() < deadline + 10, "no notice:\n" + "\n".join(rows())
                time.sleep(0.05)
            p.send("Enter")
            assert p.exit_status() == 0, p.stderr()
            assert "dq2270-" in p.stderr(), p.stderr()  # the picture is named at the end
        with open(saved) as f:
            first = f.read()
        with open(os.path.join(drive, "DQ22WFM2.CSV")) as f:
            second = f.read()
        assert first == second
    finally:
        os.chdir(home)
        shutil.rmtree(work, ignore_errors=True)


def test_view_ends_with_escape_at_the_key_help_and_needs_no_instrument():
    work = tempfile.mkdtemp(prefix="dq2270-view-")
    try:
        path = os.path.join(work, "w.csv")
        lines = ["# dq2270 waveform 1", "# volts_per_count: 0.015625",
                 "# seconds_per_point: 3.90625e-06", "# ground_reference: 100",
                 "index,time_s,volts,counts"]
        lines += ["%d,0,0,%d" % (i, 100 + i % 50) for i in range(512)]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        # A backend that cannot be opened does not matter: none is opened.
        with Pane(["--gpib", "prologix:/nonexistent/tty", "--graphics", "cells", "view", path]) as p:
            deadline = time.monotonic() + 10
            while "Ready to graph waveform" not in p.screen():
                assert time.monotonic() < deadline, p.screen()
                time.sleep(0.05)
            p.send("Escape")
            assert p.exit_status() == 0, p.stderr()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_view_of_standard_input_takes_its_keys_from_the_terminal():
    """dq2270 view - reads the record from a pipe, then shows it with the terminal's keys;
    a refused text is named as standard input."""
    work = tempfile.mkdtemp(prefix="dq2270-view-")
    try:
        path = os.path.join(work, "w.csv")
        lines = ["# dq2270 waveform 1", "# volts_per_count: 0.015625",
                 "# seconds_per_point: 3.90625e-06", "# ground_reference: none",
                 "index,time_s,volts,counts"]
        lines += ["%d,0,0,%d" % (i, i % 50) for i in range(512)]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        command = "cat %s | exec %s --graphics cells view -" % (shlex.quote(path),
                                                                 shlex.quote(DQ2270))
        with Pane(["-c", command], program="/bin/sh") as p:
            rows = graph_in_view(p)
            p.send("Enter")
            assert p.exit_status() == 0, p.stderr()
        refused = subprocess.run([DQ2270, "view", "-"], input="# dq2270 waveform 1\nx\n",
                                 capture_output=True, text=True, timeout=20)
        assert refused.returncode == 2, refused
        assert refused.stderr.startswith("dq2270: standard input:2: "), refused.stderr
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_view(args):
    return subprocess.run([DQ2270] + args, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=20)


def test_view_refuses_what_it_cannot_show_before_taking_the_screen():
    work = tempfile.mkdtemp(prefix="dq2270-view-")
    try:
        bad = os.path.join(work, "bad.csv")
        with open(bad, "w") as f:
            f.write("# dq2270 waveform 1\n# volts_per_count: 1\nindex,time_s,volts,counts\n")
        missing = os.path.join(work, "missing.csv")
        cases = [
            (["view", bad], 2, "dq2270: %s:3: no '# seconds_per_point:' line before the rows" % bad),
            (["view", missing], 1, "dq2270: %s: No such file or directory" % missing),
            (["view", work], 1, "dq2270: %s: Is a directory" % work),
        ]
        for args, status, line in cases:
            result = run_view(args)
            assert result.returncode == status, (args, result.returncode, result.stderr)
            assert result.stderr == line + "\n", (args, result.stderr)
            assert result.stdout == "", (args, result.stdout)
        for args in (["view"], ["view", bad, bad]):
            result = run_view(args)
            assert result.returncode == 2, (args, result)
            assert result.stderr.startswith("dq2270: view takes one waveform file\nusage:"), result
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    reason = cannot_mount()

    def on_a_small_disk(case):
        """The case, or one that says why it cannot run here."""
        def cannot():
            raise Skip(reason)
        if not reason:
            return case
        cannot.__name__ = case.__name__
        return cannot

    run_cases([
        test_s_twice_saves_two_numbered_files_with_a_notice_until_the_next_key,
        test_view_of_a_saved_file_shows_the_same_graph_and_picture,
        test_view_ends_with_escape_at_the_key_help_and_needs_no_instrument,
        test_view_of_standard_input_takes_its_keys_from_the_terminal,
        test_view_refuses_what_it_cannot_show_before_taking_the_screen,
        on_a_small_disk(test_s_onto_a_full_disk_gives_its_notice_and_keeps_the_graph),
        on_a_small_disk(test_s_onto_a_read_only_disk_gives_its_notice_and_keeps_the_graph),
    ])
