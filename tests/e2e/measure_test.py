"""Measurements between the cursors in the real dq2270: "view FILE" with m cycling row 2
through the two strips and back to nothing while the cursors move, each strip equal to
the text this test computes from the file's volts column; an S notice over the strip and
the strip back after it. "measure FILE" prints the same numbers as lines and as JSON that
parses, refuses bad --points and bad files; "acquire --measure" prints for each record
written what "measure" says of that file."""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from graph_test import VIEW_KEY_HELP  # noqa: E402
from harness import DQ2270, Pane, run_cases  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
PREFIXES = ["p", "n", "\u00b5", "m", "", "k", "M", "G"]


# ---------------------------------------------------------------------------------------
# The measurements from their definitions, on the volts column of a file


def read_file(path):
    """The header's factors and the volts and counts columns."""
    header, volts, counts = {}, [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                name, _, value = line[1:].partition(":")
                header[name.strip()] = value.strip()
            elif line and line[0].isdigit():
                fields = line.split(",")
                volts.append(float(fields[2]))
                counts.append(int(fields[3]))
    return float(header["seconds_per_point"]), volts, counts


def measure(path, a=0, b=511):
    spp, volts, counts = read_file(path)
    v = volts[a:b + 1]
    n = len(v)
    low, high = min(v), max(v)
    mean = sum(v) / n
    m = {"points": [a, b], "n": n, "min": low, "max": high, "peak_to_peak": high - low,
         "mean": mean, "rms": math.sqrt(sum(x * x for x in v) / n),
         "ac_rms": math.sqrt(sum((x - mean) * (x - mean) for x in v) / n),
         "area": sum((v[i] + v[i + 1]) / 2 * spp for i in range(n - 1)),
         "rising_edges": 0, "falling_edges": 0, "rise_time": None, "fall_time": None,
         "period": None, "frequency": None}
    if max(counts[a:b + 1]) - min(counts[a:b + 1]) < 4:
        return m
    pp = high - low
    l10, l50, l90 = low + 0.1 * pp, low + 0.5 * pp, low + 0.9 * pp

    def up(i, level):  # a rising crossing in the interval from point a + i
        return v[i] < level <= v[i + 1]

    def down(i, level):
        return v[i] > level >= v[i + 1]

    def when(i, level):
        return (a + i) * spp + (level - v[i]) / (v[i + 1] - v[i]) * spp

    edges = []  # (interval, rising, time)
    armed_up = armed_down = False
    for i in range(n - 1):
        armed_up = armed_up or v[i] <= l10
        armed_down = armed_down or v[i] >= l90
        if armed_up and up(i, l50):
            edges.append((i, True, when(i, l50)))
            armed_up = False
        elif armed_down and down(i, l50):
            edges.append((i, False, when(i, l50)))
            armed_down = False

    def transition(rising, leaves, reaches):
        crosses = up if rising else down
        for e, (k, kind, _) in enumerate(edges):
            if kind != rising:
                continue
            after = edges[e - 1][0] if e > 0 else -1
            before = edges[e + 1][0] if e + 1 < len(edges) else n - 1
            starts = [when(j, leaves) for j in range(after + 1, k + 1) if crosses(j, leaves)]
            ends = [when(j, reaches) for j in range(k, before) if crosses(j, reaches)]
            return ends[0] - starts[-1] if starts and ends else None
        return None

    m["rising_edges"] = sum(1 for e in edges if e[1])
    m["falling_edges"] = sum(1 for e in edges if not e[1])
    m["rise_time"] = transition(True, l10, l90)
    m["fall_time"] = transition(False, l90, l10)
    for rising in (True, False):
        times = [t for _, kind, t in edges if kind == rising]
        if len(times) >= 2:
            m["period"] = (times[-1] - times[0]) / (len(times) - 1)
            m["frequency"] = 1 / m["period"]
            break
    return m


def value_text(x, unit):
    if x is None or not math.isfinite(x):
        return "n/a"
    scientific = "%.3e" % (x if x != 0 else 0.0)
    mantissa, power = scientific.split("e")
    power = int(power)
    thousands = power // 3
    if not 0 <= thousands + 4 < len(PREFIXES):
        return scientific + " " + unit
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "")
    before = power - 3 * thousands + 1
    return "%s%s.%s %s%s" % (sign, digits[:before], digits[before:], PREFIXES[thousands + 4], unit)


ITEMS = [("Vpp", "peak_to_peak", "V"), ("Vmin", "min", "V"), ("Vmax", "max", "V"),
         ("Vavg", "mean", "V"), ("Vrms", "rms", "V"), ("Vac", "ac_rms", "V"),
         ("Area", "area", "Vs"), ("Rise", "rise_time", "s"), ("Fall", "fall_time", "s"),
         ("Freq", "frequency", "Hz")]


def strip(m, which):
    items = ITEMS[:5] if which == 1 else ITEMS[5:]
    return "  ".join("%s %s" % (label, value_text(m[key], unit)) for label, key, unit in items)


def lines(m):
    return "".join("%s %s\n" % (label, value_text(m[key], unit))
                   for label, key, unit in ITEMS + [("Period", "period", "s")])


# ---------------------------------------------------------------------------------------
# Files


def pulse_counts():
    """A pulse train of 128 points with 8-point edges and 2 counts of noise."""
    counts = []
    for i in range(512):
        x = i % 128
        level = 0 if x < 20 else 40 * (x - 20) if x < 28 else 320 if x < 80 else \
            320 - 40 * (x - 80) if x < 88 else 0
        counts.append(100 + level + (i * 7919) % 5 - 2)
    return counts


def write_file(path, counts, volts_per_count="0.015625", seconds="3.90625e-06", ground="100"):
    zero = int(ground) if ground != "none" and int(ground) >= 0 else 0
    rows = ["# dq2270 waveform 1", "# volts_per_count: " + volts_per_count,
            "# seconds_per_point: " + seconds, "# ground_reference: " + ground,
            "index,time_s,volts,counts"]
    rows += ["%d,%r,%r,%d" % (i, i * float(seconds), (c - zero) * float(volts_per_count), c)
             for i, c in enumerate(counts)]
    with open(path, "w") as f:
        f.write("\n".join(rows) + "\n")


def run(*args):
    return subprocess.run([DQ2270] + list(args), stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60)


# ---------------------------------------------------------------------------------------
# Cases


def test_view_cycles_the_strips_with_the_cursors_and_a_notice_lies_over_them():
    work = tempfile.mkdtemp(prefix="dq2270-measure-")
    try:
        path = os.path.join(work, "pulses.csv")
        write_file(path, pulse_counts())
        with Pane(["--graphics", "cells", "--drive", "C=" + work, "view", path]) as p:
            def rows():
                return [r.rstrip() for r in p.lines()[:25]]

            def wait(what, test):
                deadline = time.monotonic() + 10
                while True:
                    r = rows()
                    if test(r):
                        return r
                    assert time.monotonic() < deadline, "no %s:\n%s" % (what, "\n".join(r))
                    time.sleep(0.05)

            def expect_row2(text, what):
                return wait(what, lambda r: r[1] == text and r[24].find("DELTA:") == 55)

            wait("key help", lambda r: r[:len(VIEW_KEY_HELP)] == VIEW_KEY_HELP)
            assert "  m r [ ] - Measurements, reference, older and newer records" in rows(), rows()
            p.send("Space")
            before = wait("graph", lambda r: r[24].find("DELTA:") == 55)
            assert before[1] == "", before[1]
            p.send("m")
            shown = expect_row2(strip(measure(path), 1), "strip 1 of the whole record")
            # Only row 2 changed.
            assert shown[2:] == before[2:] and shown[0] == before[0]
            p.send("Right")
            expect_row2(strip(measure(path, 1, 511), 1), "strip 1 from point 1")
            p.send("F2", "PageUp", "Left")
            expect_row2(strip(measure(path, 1, 410), 1), "strip 1 of points 1 to 410")
            p.send("M")
            expect_row2(strip(measure(path, 1, 410), 2), "strip 2 of points 1 to 410")
            p.send("F3", "m")
            expect_row2("", "no strip")
            p.send("m")
            expect_row2(strip(measure(path, 1, 410), 1), "strip 1 with the cursors hidden")
            p.send("s")
            wait("the save's notice", lambda r: r[1] == "Saved C:\\DQ22WFM1.CSV")
            p.send("F2", "Right")
            expect_row2(strip(measure(path, 1, 411), 1), "strip 1 back after the notice")
            p.send("Escape")
            assert p.exit_status() == 0, p.stderr()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def expect_same(got, want, where):
    assert set(got) == set(want) | {"file"}, (where, sorted(got))
    for key, value in want.items():
        if isinstance(value, float):
            assert math.isclose(got[key], value, rel_tol=1e-12, abs_tol=1e-300), \
                (where, key, got[key], value)
        else:
            assert got[key] == value, (where, key, got[key], value)


def test_measure_prints_the_numbers_as_lines_and_as_json():
    work = tempfile.mkdtemp(prefix="dq2270-measure-")
    try:
        path = os.path.join(work, "pulses.csv")
        write_file(path, pulse_counts())
        for points, (a, b) in ((None, (0, 511)), ("30:300", (30, 300)), ("0:1", (0, 1)),
                               ("500:511", (500, 511))):
            extra = ["--points", points] if points else []
            want = measure(path, a, b)
            result = run("measure", path, *extra)
            assert result.returncode == 0 and result.stderr == "", result
            assert result.stdout == lines(want), result.stdout + "---\n" + lines(want)
            result = run("measure", path, "--json", *extra)
            assert result.returncode == 0 and result.stderr == "", result
            assert result.stdout.count("\n") == 1, result.stdout
            got = json.loads(result.stdout)
            assert got["file"] == path
            expect_same(got, want, points)
        # Below zero, a runt and a flat stretch: what is not defined is null.
        runt = [0] * 100 + [600] * 30 + [0] * 100 + [1000] * 80 + [0] * 202
        write_file(path, [c - 1100 for c in runt], "0.002", "1e-06", "none")
        got = json.loads(run("measure", path, "--json").stdout)
        expect_same(got, measure(path), "runt")
        assert got["rise_time"] is None and got["rising_edges"] == 2 and got["max"] < 0, got
        got = json.loads(run("measure", path, "--json", "--points", "320:511").stdout)
        assert got["rising_edges"] == 0 and got["period"] is None and got["frequency"] is None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_measure_refuses_bad_points_and_bad_files():
    work = tempfile.mkdtemp(prefix="dq2270-measure-")
    try:
        path = os.path.join(work, "pulses.csv")
        write_file(path, pulse_counts())
        two_numbers = " (expected A:B, two indexes 0 to 511)"
        for points, reason in (("9:3", ": A must be below B"), ("7:7", ": A must be below B"),
                               ("0:512", two_numbers), ("-1:5", two_numbers), ("5", two_numbers),
                               ("a:b", two_numbers), ("1:2:3", two_numbers)):
            result = run("measure", path, "--points", points)
            assert result.returncode == 2 and result.stdout == "", (points, result)
            first = result.stderr.split("\n", 1)[0]
            assert first == "dq2270: measure: bad value '%s' for --points%s" % (points, reason), \
                first
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("\n7,", "\n6,", 1))
        result = run("measure", path)
        assert result.returncode == 2 and result.stdout == "", result
        assert result.stderr == "dq2270: %s:13: index 6 out of order: expected 7\n" % path, \
            result.stderr
        missing = os.path.join(work, "none.csv")
        result = run("measure", missing, "--json")
        assert result.returncode == 1, result
        assert result.stderr == "dq2270: %s: No such file or directory\n" % missing, result.stderr
        result = run("measure")
        assert result.returncode == 2, result
        assert result.stderr.startswith("dq2270: measure: expected FILE\n"), result.stderr
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_acquire_measure_prints_what_measure_says_of_each_file_written():
    work = tempfile.mkdtemp(prefix="dq2270-measure-")
    try:
        scenario = os.path.join(work, "instant.scn")
        with open(scenario, "w") as f:
            f.write(INSTANT)
        gpib = "sim:" + scenario
        output = os.path.join(work, "w{n}.csv")
        result = subprocess.run([DQ2270, "--gpib", gpib, "acquire", "average", "2", "--count",
                                 "3", "-o", output, "--measure"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120)
        assert result.returncode == 0 and result.stderr == "", result
        logged = result.stdout.split("\n")
        assert len(logged) == 4 and logged[-1] == "", result.stdout
        for n, line in enumerate(logged[:3], 1):
            written = os.path.join(work, "w%d.csv" % n)
            got = json.loads(line)
            assert got["file"] == written, got
            assert got == json.loads(run("measure", written, "--json").stdout), (n, line)
            expect_same(got, measure(written), written)
        for where in ([], ["-o", "-"]):
            result = subprocess.run([DQ2270, "--gpib", gpib, "acquire", "atc", "--measure"]
                                    + where, stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True, timeout=60)
            assert result.returncode == 2 and result.stdout == "", result
            assert result.stderr.startswith("dq2270: acquire: --measure needs -o FILE"), \
                result.stderr
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_cases([test_view_cycles_the_strips_with_the_cursors_and_a_notice_lies_over_them,
               test_measure_prints_the_numbers_as_lines_and_as_json,
               test_measure_refuses_bad_points_and_bad_files,
               test_acquire_measure_prints_what_measure_says_of_each_file_written])
