"""The real dq2270 comparing records in its graph: [ and ] step through the history of
acquisitions with a notice and the older record's own readouts; "view FILE --ref REF"
draws the reference in cyan (and only then), its third strip (dVmax, dVrms, at) against
the test's own calculation, "dV n/a" for another time scale, and the notice for a
reference that lies outside the shown time.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from diff_test import SPP, VPC, volts, waveform_file  # noqa: E402
from graph_test import KEY_HELP, VIEW_KEY_HELP  # noqa: E402
from harness import DQ2270, Pane, run_cases  # noqa: E402
from sim_session import Session  # noqa: E402
from waveform_file_test import picture_in  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
CYAN = (0x00, 0xAA, 0xAA)
PREFIXES = {-12: "p", -9: "n", -6: "\u00b5", -3: "m", 0: "", 3: "k", 6: "M", 9: "G"}


def value_text(value, unit):
    """4 significant digits as %.3e rounds them, with the SI prefix that leaves 1 to 3
    digits before the point."""
    if math.isnan(value) or math.isinf(value):
        return "n/a"
    text = "%.3e" % value
    mantissa, exponent = text.split("e")
    exponent = int(exponent)
    prefix = (exponent // 3) * 3
    if prefix not in PREFIXES:
        return text + " " + unit
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "")
    before = exponent - prefix + 1
    return "%s%s.%s %s%s" % (sign, digits[:before], digits[before:], PREFIXES[prefix], unit)


def rows_of(pane):
    return [r.rstrip() for r in pane.lines()[:25]]


def wait_rows(pane, predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        rows = rows_of(pane)
        if predicate(rows):
            return rows
        assert time.monotonic() < deadline, "waited for %s:\n%s" % (what, "\n".join(rows))
        time.sleep(0.03)


def open_view(pane):
    wait_rows(pane, lambda r: r[:len(VIEW_KEY_HELP)] == VIEW_KEY_HELP, "the key help")
    pane.send("Space")
    return wait_rows(pane, lambda r: r[24].find("DELTA:") == 55, "the readouts")


def graph_readouts(path, state):
    """Rows 1 and 25 of a view of the file as it starts (cursors at the ends)."""
    with Pane(["--graphics", "cells", "view", path], env={"XDG_STATE_HOME": state}) as p:
        rows = open_view(p)
        p.send("Enter")
        return rows[0], rows[24]


def test_brackets_step_through_the_history_with_notices_and_each_records_readouts():
    state = tempfile.mkdtemp(prefix="dq2270-state-")
    try:
        with Session(INSTANT, ["--graphics", "cells"], env={"XDG_STATE_HOME": state}) as s:
            s.start_up()
            s.choose(5)
            s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
            s.choose(4)  # a ground record in memory, another kind of record
            s.wait_for("Define & use a ground reference")
            s.enter("Y")
            s.acknowledge("Ground reference is enabled", timeout=20)
            s.choose(7)
            s.wait_until(lambda r: r[:len(KEY_HELP)] == KEY_HELP, "the key help")
            s.pane.send("Space")
            first = s.wait_until(lambda r: r[24].find("DELTA:") == 55, "the readouts")
            listing = subprocess.run([DQ2270, "history"], capture_output=True, text=True,
                                     env=dict(os.environ, XDG_STATE_HOME=state)).stdout
            (older, older_time, older_kind), (_, newer_time, newer_kind) = [
                line.split("  ") for line in listing.splitlines()]
            assert (older_kind, newer_kind) == ("ATC", "ground record"), listing

            s.pane.send("[")
            rows = s.wait_until(lambda r: r[1].startswith("Record 1 of 2"), "the older record")
            assert rows[1] == "Record 1 of 2  %s  ATC" % older_time, rows[1]
            rows = s.wait_until(lambda r: r[0] != first[0], "the older record's readouts")
            assert (rows[0], rows[24]) == graph_readouts(older, state), rows
            s.pane.send("[")  # nothing older: a beep, and the notice goes with the key
            s.wait_until(lambda r: r[1] == "", "the notice to go")
            s.pane.send("]")
            rows = s.wait_until(lambda r: r[1].startswith("Record 2 of 2"), "the newer record")
            assert rows[1] == "Record 2 of 2  %s  ground record" % newer_time, rows[1]
            rows = s.wait_until(lambda r: r[0] == first[0], "the first readouts again")
            assert rows[24] == first[24]
            s.pane.send("Escape")
            s.choose(10)
    finally:
        shutil.rmtree(state, ignore_errors=True)


BASE = [int(200 + 150 * math.sin(i / 20.0)) for i in range(512)]


def cyan_pixels(picture):
    _, _, rgb = picture
    return sum(1 for at in range(0, len(rgb), 3) if tuple(rgb[at:at + 3]) == CYAN)


def test_the_reference_is_drawn_in_cyan_only_when_held():
    work = tempfile.mkdtemp(prefix="dq2270-ref-")
    try:
        shown = waveform_file(os.path.join(work, "shown.csv"), BASE)
        ref = waveform_file(os.path.join(work, "ref.csv"), [c + 40 for c in BASE])
        pictures = {}
        for name, args in (("alone", []), ("held", ["--ref", ref])):
            where = os.path.join(work, name)
            os.mkdir(where)
            with Pane(["--graphics", "cells", "view", shown] + args, cwd=where) as p:
                open_view(p)
                p.send("F12")
                pictures[name] = picture_in(where)
                p.send("Enter")
                assert p.exit_status() == 0, p.stderr()
        assert cyan_pixels(pictures["alone"]) == 0
        assert cyan_pixels(pictures["held"]) > 300, cyan_pixels(pictures["held"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def third_strip(shown_counts, ref_counts, first, last, ref_vpc=VPC, ref_ground=None):
    differences = [a - b for a, b in zip(volts(shown_counts), volts(ref_counts, ref_vpc,
                                                                     ref_ground))]
    span = differences[first:last + 1]
    at = first + max(range(len(span)), key=lambda i: abs(span[i]))
    rms = math.sqrt(sum(d * d for d in span) / len(span))
    return "dVmax %s  dVrms %s  at %s" % (value_text(differences[at], "V"),
                                          value_text(rms, "V"), value_text(at * SPP, "s"))


def test_the_third_strip_compares_with_the_reference_between_the_cursors():
    work = tempfile.mkdtemp(prefix="dq2270-ref-")
    try:
        changed = list(BASE)
        changed[100] -= 9
        changed[400] += 30
        shown = waveform_file(os.path.join(work, "shown.csv"), changed)
        # The same volts as BASE by other factors, so that only the changes differ.
        ref = waveform_file(os.path.join(work, "ref.csv"), [2 * c + 50 for c in BASE],
                            vpc=VPC / 2, ground=50)
        ref_counts = [2 * c + 50 for c in BASE]
        with Pane(["--graphics", "cells", "view", shown, "--ref", ref]) as p:
            open_view(p)
            for _ in range(3):
                p.send("m")
                time.sleep(0.2)
            expected = third_strip(changed, ref_counts, 0, 511, VPC / 2, 50)
            wait_rows(p, lambda r: r[1] == expected, expected)
            # Cursor 2 to 300: the largest difference is the one at 100 now.
            p.send("F2")
            for _ in range(2):
                p.send("PageUp")
            expected = third_strip(changed, ref_counts, 0, 311, VPC / 2, 50)
            wait_rows(p, lambda r: r[1] == expected, expected)
            assert "dVmax -" in expected
            p.send("m")  # the cycle comes back to none
            wait_rows(p, lambda r: r[1] == "", "no strip")
            p.send("Enter")
            assert p.exit_status() == 0, p.stderr()

        slower = waveform_file(os.path.join(work, "slower.csv"), BASE, spp=SPP * 2)
        with Pane(["--graphics", "cells", "view", shown, "--ref", slower]) as p:
            open_view(p)
            for _ in range(3):
                p.send("m")
            wait_rows(p, lambda r: r[1] == "dV n/a: other time scale", "dV n/a")
            p.send("Enter")

        # A reference of a much shorter record lies outside the zoomed end of this one.
        short = waveform_file(os.path.join(work, "short.csv"), BASE, spp=SPP / 10)
        with Pane(["--graphics", "cells", "view", shown, "--ref", short]) as p:
            rows = open_view(p)
            assert rows[1] == "", rows[1]
            p.send("F2")
            p.send("End")
            p.send("F1")
            p.send("End")  # cursor 1 at 510, cursor 2 at 511
            time.sleep(0.3)
            p.send("z")
            wait_rows(p, lambda r: r[1] == "The reference lies outside this time range",
                      "the notice")
            p.send("Enter")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_cases([
        test_brackets_step_through_the_history_with_notices_and_each_records_readouts,
        test_the_reference_is_drawn_in_cyan_only_when_held,
        test_the_third_strip_compares_with_the_reference_between_the_cursors,
    ])
