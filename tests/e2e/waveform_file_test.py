"""The real dq2270 saving the graph's record as waveform files: S in the graph writes
C:\\DQ22WFM1.CSV, then DQ22WFM2.CSV, each with a notice on row 2 that covers neither the
trace nor the readouts and goes at the next key; onto a full or read-only disk (small file
systems mounted for the test, which needs root) S gives a notice with the error number,
leaves no file and keeps the graph, without a restart.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from filesystem_test import MountRefused, SmallDisk  # noqa: E402
from graph_test import KEY_HELP, LEVEL_LABELS, WHOLE_LABELS, braille, field, labels, readout  # noqa: E402,E501
from harness import run_cases  # noqa: E402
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
        assert lines[3:8] == ["# acquisition: ATC", "# volts_per_count: 0.00078125",
                              "# seconds_per_point: 3.90624994179234e-06",
                              "# ground_reference: none", "index,time_s,volts,counts"], lines[3:8]
        # The first point's voltage is the 200 mV that cursor 1 reads.
        assert lines[8] == "0,0,0.2,256", lines[8]
        assert len(lines) == 8 + 512 + 1 and lines[-1] == ""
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


def cannot_mount():
    """Why the small-disk cases cannot run here, or None."""
    if os.geteuid() != 0:
        return "mounting a small file system needs root"
    try:
        SmallDisk().unmount()
    except MountRefused as e:
        return "the kernel refused a tmpfs mount (%s)" % e
    return None


if __name__ == "__main__":
    cases = [test_s_twice_saves_two_numbered_files_with_a_notice_until_the_next_key]
    reason = cannot_mount()
    if reason:
        print("skip: the full and read-only disk cases: %s" % reason)
    else:
        cases += [test_s_onto_a_full_disk_gives_its_notice_and_keeps_the_graph,
                  test_s_onto_a_read_only_disk_gives_its_notice_and_keeps_the_graph]
    run_cases(cases)
