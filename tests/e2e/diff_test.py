"""The real dq2270's diff command: two waveform files compared point by point in volts,
each by its own scale factors and ground level, against the test's own calculation; exit
0 within the tolerance, 1 beyond it, 2 for every kind of trouble.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, run_cases  # noqa: E402

VPC = 0.00078125
SPP = 3.90625e-06


def waveform_file(path, counts, vpc=VPC, spp=SPP, ground=None):
    zero = ground if ground is not None and ground >= 0 else 0
    lines = ["# dq2270 waveform 1", "# program: test", "# acquisition: ATC",
             "# volts_per_count: %r" % vpc, "# seconds_per_point: %r" % spp,
             "# ground_reference: %s" % ("none" if ground is None else ground),
             "index,time_s,volts,counts"]
    lines += ["%d,%r,%r,%d" % (i, i * spp, (c - zero) * vpc, c) for i, c in enumerate(counts)]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def volts(counts, vpc=VPC, ground=None):
    zero = ground if ground is not None and ground >= 0 else 0
    return [(c - zero) * vpc for c in counts]


def diff(*args):
    return subprocess.run([DQ2270, "diff"] + list(args), capture_output=True, text=True,
                          timeout=30)


class Files:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="dq2270-diff-")

    def __call__(self, name, counts, **kw):
        return waveform_file(os.path.join(self.dir, name), counts, **kw)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


BASE = [int(200 + 150 * math.sin(i / 20.0)) for i in range(512)]


def test_identical_records_and_the_same_volts_by_other_factors_agree():
    with Files() as f:
        a = f("a.csv", BASE)
        result = diff(a, f("b.csv", BASE))
        assert result.returncode == 0, result
        assert result.stdout == "max_abs_diff 0.000 V\nindex 0\nrms_diff 0.000 V\n", result
        # Twice the counts at half the volts per count, measured from a ground of 100.
        other = f("c.csv", [2 * c + 100 for c in BASE], vpc=VPC / 2, ground=100)
        result = diff(a, other, "--json")
        assert result.returncode == 0, result
        assert json.loads(result.stdout) == {"max_abs_diff": 0, "index": 0, "rms_diff": 0}


def test_a_changed_count_is_found_with_its_index_and_values():
    with Files() as f:
        changed = list(BASE)
        changed[300] += 7
        changed[40] -= 3
        a, b = f("a.csv", BASE), f("b.csv", changed, ground=-1)
        got = json.loads(diff(a, b, "--json").stdout)
        differences = [y - x for x, y in zip(volts(BASE), volts(changed))]
        rms = math.sqrt(sum(d * d for d in differences) / 512)
        largest = max(range(512), key=lambda i: abs(differences[i]))
        assert got == {"max_abs_diff": abs(differences[largest]), "index": 300,
                       "rms_diff": rms}, got
        assert largest == 300 and abs(differences[largest] - 7 * VPC) < 1e-12
        result = diff(a, b)
        assert result.returncode == 1, result
        assert result.stdout == "max_abs_diff 5.469 mV\nindex 300\nrms_diff %s\n" % (
            "%.1f \u00b5V" % (rms * 1e6)), result.stdout
        # Within a tolerance: 0; just below the difference: 1.
        assert diff(a, b, "--tolerance", "0.0055").returncode == 0
        assert diff(a, b, "--tolerance=0.005").returncode == 1


def test_every_kind_of_trouble_is_2():
    with Files() as f:
        a = f("a.csv", BASE)
        slower = f("s.csv", BASE, spp=SPP * 2)
        broken = os.path.join(f.dir, "broken.csv")
        with open(broken, "w") as out:
            out.write("# dq2270 waveform 1\nno more\n")
        cases = [
            ([a, slower], "other time scales"),
            ([a, os.path.join(f.dir, "missing.csv")], "missing.csv"),
            ([a, broken], "broken.csv:2:"),
            ([a, f.dir], f.dir),
            ([a], "expected two waveform files"),
            ([a, a, a], "expected two waveform files"),
            ([a, a, "--tolerance", "-0.1"], "--tolerance"),
            ([a, a, "--tolerance", "nan"], "--tolerance"),
            ([a, a, "--tolerance", "inf"], "--tolerance"),
            ([a, a, "--tolerance"], "--tolerance"),
            ([a, a, "--frobnicate"], "--frobnicate"),
        ]
        for args, said in cases:
            result = diff(*args)
            assert result.returncode == 2, (args, result)
            assert said in result.stderr and result.stdout == "", (args, result)


if __name__ == "__main__":
    run_cases([
        test_identical_records_and_the_same_volts_by_other_factors_agree,
        test_a_changed_count_is_found_with_its_index_and_values,
        test_every_kind_of_trouble_is_2,
    ])
