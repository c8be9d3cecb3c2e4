"""The real dq2270 on its simulator: acquisitions, ground reference, defect removal and the
serial poll as the operator sees them, and exactly what each sent to which unit."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import run_cases  # noqa: E402
from sim_session import Session, writes  # noqa: E402

# Operations slow enough that their messages and completion dots can be watched.
WATCHABLE = """
name = watchable
[timing]
atc = 1.0
average-per-record = 0.0625
defect-removal = 1.0
"""
INSTANT = "[timing]\nfactor = 0\n"
HANG = "[timing]\nfactor = 0\n[faults]\nnever-complete = acquisition\n"

ZERO_STATUS = "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0"
AVERAGES_PROMPT = "Enter number of averages (1, 2, 4, 8, 16, 32 or 64, 0 to exit): ?"
GROUND_PROMPT = "Define & use a ground reference for all subsequent acquisitions (Y/N)?"
DOTS = re.compile(r"^\.+$")


def rows_in_order(*patterns):
    """A screen predicate: consecutive rows matching the patterns (text or regex)."""
    def matches(row, pattern):
        return pattern.match(row) if hasattr(pattern, "match") else row == pattern

    def predicate(rows):
        for i in range(len(rows) - len(patterns) + 1):
            if all(matches(rows[i + k], p) for k, p in enumerate(patterns)):
                return True
        return False
    return predicate


def polls(calls):
    return [c for c in calls if c.name == "ibrsp"]


def check_polls_until(calls, done_byte):
    """The completion polls: at the mainframe, not done until the last, 0.1 s apart."""
    waits = polls(calls)
    assert len(waits) >= 3, waits
    assert all(c.sad == 96 for c in waits), waits
    assert all(c.result == "spr=0" for c in waits[:-1]), waits
    assert waits[-1].result == "spr=%d" % done_byte, waits[-1]
    gaps = [b.stamp - a.stamp for a, b in zip(waits, waits[1:])]
    assert min(gaps) >= 0.08, gaps  # the poll sleeps between its tries


def test_atc_acquisition_reads_scale_factors_and_one_block():
    with Session(WATCHABLE) as s:
        s.start_up()
        mark = s.mark()
        s.choose(5)
        s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
        s.wait_until(rows_in_order("Reading scale factors", "Reading a 512 point waveform",
                                   DOTS), "the waveform message and its dots")
        s.wait_menu()
        calls = s.calls_since(mark)
        assert writes(calls) == [(96, "VS1?"), (96, "HS1?"),
                                 (96, "MODE DIG;DIG DAT;ATC;READ ATC")], writes(calls)
        answers = [c.result for c in calls if c.name == "ibrd"]
        assert answers[:2] == ["VS1 5.0E-2", "HS1 2.0E-4"], answers
        block = [(c.sad, c.name, c.ibcnt) for c in calls if c.name in ("ibrd", "ibrdi")][2:]
        assert block == [(96, "ibrd", 3), (96, "ibrdi", 1024), (96, "ibrd", 2)], block
        check_polls_until(calls, 82)


def test_averaged_acquisition_of_16_records_then_xyz_sa():
    with Session(WATCHABLE) as s:
        s.start_up()
        mark = s.mark()
        s.choose(6)
        s.wait_until(rows_in_order(AVERAGES_PROMPT), "the averages prompt")
        s.enter("3")  # not a count: asked again, nothing sent
        s.wait_until(rows_in_order(AVERAGES_PROMPT + " 3", "", AVERAGES_PROMPT), "the prompt again")
        assert writes(s.calls_since(mark)) == []
        s.enter("16")
        s.wait_until(rows_in_order("Reading scale factors",
                                   re.compile(r"^Reading a 512 point waveform averaged 16 "
                                              r"times\.+$")), "the message and its dots")
        s.wait_menu()
        calls = s.calls_since(mark)
        assert writes(calls) == [(96, "VS1?"), (96, "HS1?"), (96, "MODE DIG;DIG SA,16;READ SA"),
                                 (96, "XYZ SA")], writes(calls)
        check_polls_until(calls, 82)


def test_ground_reference_switches_plug_ins_and_puts_them_back_then_a_no_disables_it():
    with Session(WATCHABLE) as s:
        s.start_up()
        mark = s.mark()
        s.choose(4)
        s.wait_until(rows_in_order(GROUND_PROMPT), "the ground prompt")
        s.enter("y")
        s.wait_for("Reading ground reference.....")
        s.acknowledge("Ground reference is enabled")
        s.wait_menu()
        yes = s.calls_since(mark)
        assert writes(yes) == [
            (97, "CPL?"), (97, "CPL GND"),
            (98, "MOD?"), (98, "MOD PPA"),
            (96, "MAI?"),
            (96, "MODE DIG;DIG DAT;ATC;READ ATC"),
            (97, "CPL DC"), (98, "MOD NORM"),
            (96, "MAI DIG;" + " " * 12 + "MODE DIG;DIG DAT;ATC;XYZ ATC"),
        ], writes(yes)
        answers = [(c.sad, c.result) for c in yes if c.name == "ibrd"][:3]
        assert answers == [(97, "CPL DC"), (98, "MOD NORM"), (96, "MAI DIG;")], answers
        stamp = {c.args[0]: c.stamp for c in yes if c.name == "ibwrt"}
        assert stamp["MAI?"] - stamp["MOD PPA"] >= 0.45, stamp  # the plug-ins settle first
        check_polls_until(yes, 82)

        mark = s.mark()
        s.choose(4)
        s.wait_until(rows_in_order(GROUND_PROMPT), "the ground prompt")
        s.enter("n")
        s.acknowledge("Ground reference is disabled")
        s.wait_menu()
        assert writes(s.calls_since(mark)) == [(96, "MODE DIG;DIG DAT;ATC;XYZ ATC")]


def test_serial_poll_then_defect_removal_at_the_mainframe():
    with Session(WATCHABLE) as s:
        s.start_up()
        mark = s.mark()
        s.choose(2)
        s.acknowledge(ZERO_STATUS)
        s.wait_menu()
        status = [(c.sad, c.result) for c in s.calls_since(mark) if c.name == "ibrsp"]
        assert status == [(96, "spr=0"), (97, "spr=0"), (98, "spr=0")], status

        mark = s.mark()
        s.choose(3)
        s.wait_until(rows_in_order("", re.compile(r"^Removing any defects from DQ2270 CRT\.{3,}$")),
                     "the defect removal message and its dots")
        s.wait_menu()
        calls = s.calls_since(mark)
        # The timebase was left selected by the poll: the removal selects the mainframe.
        assert [c.args[0] for c in calls if c.name == "ibsad"][:1] == ["96"], calls[:3]
        assert writes(calls) == [(96, "DIG DEF,1024;DEF ON"), (96, "XYZ ATC;DIG DAT;ATC"),
                                 (96, "XYZ ATC")], writes(calls)
        check_polls_until(calls, 66)

        # The completion poll took the request-service bit: the mainframe now shows 2.
        s.choose(2)
        s.acknowledge("MAINFRAME SRQ: 2, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0")
        s.wait_menu()


def test_scale_factor_queries_go_to_the_unit_left_selected():
    with Session(INSTANT) as s:
        s.start_up()
        s.choose(2)
        s.acknowledge(ZERO_STATUS)
        mark = s.mark()
        s.choose(5)
        s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
        s.wait_menu()
        assert writes(s.calls_since(mark)) == [(98, "VS1?"), (98, "HS1?"),
                                               (96, "MODE DIG;DIG DAT;ATC;READ ATC")]


def test_completion_that_never_comes_is_cancelled_with_esc():
    with Session(HANG) as s:
        s.start_up()
        mark = s.mark()
        s.choose(5)
        s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
        s.wait_until(rows_in_order("Reading a 512 point waveform", re.compile(r"^\.{3,}$")),
                     "the completion dots")
        s.pane.send("Escape")
        s.acknowledge("Wait for DQ2270 completion cancelled")
        s.acknowledge("GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0")
        s.wait_menu()
        calls = s.calls_since(mark)
        names = [c.name for c in calls]
        # The running acquisition is stopped by a device clear; no block is read.
        assert names[-1] == "ibclr", names
        assert all(c.result == "spr=0" for c in polls(calls)), polls(calls)
        assert [c for c in calls if c.name in ("ibrd", "ibrdi")][2:] == [], calls
        # The program still works afterwards.
        s.choose(2)
        s.acknowledge(ZERO_STATUS)
        s.wait_menu()


if __name__ == "__main__":
    run_cases([
        test_atc_acquisition_reads_scale_factors_and_one_block,
        test_averaged_acquisition_of_16_records_then_xyz_sa,
        test_ground_reference_switches_plug_ins_and_puts_them_back_then_a_no_disables_it,
        test_serial_poll_then_defect_removal_at_the_mainframe,
        test_scale_factor_queries_go_to_the_unit_left_selected,
        test_completion_that_never_comes_is_cancelled_with_esc,
    ])
