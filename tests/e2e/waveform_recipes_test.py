"""The recipes of docs/waveform-file.md, each run as the document gives it on a record
that the real dq2270 acquired, where its tool is installed (a recipe whose tool is
missing reports itself skipped): what each prints or makes agrees with the file."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import Skip, run_cases  # noqa: E402

DQ2270 = os.path.abspath(os.environ.get("DQ2270", "build/dq2270"))
DOC = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "waveform-file.md")
# The Debian packages' Python, whose modules python3-numpy and python3-pandas are.
PYTHON = "/usr/bin/python3"


def recipes():
    """The code blocks of the document's Recipes section: [(language, text)]."""
    with open(DOC) as f:
        text = f.read()
    section = text.split("\n## Recipes\n", 1)[1]
    return re.findall(r"```(python|sh)\n(.*?)```", section, flags=re.S)


def recipe(words):
    """The one recipe whose text holds all the words."""
    found = [r for r in recipes() if all(w in r[1] for w in words)]
    assert len(found) == 1, (words, found)
    return found[0]


class Record:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="dq2270-recipes-")
        with open(os.path.join(self.dir, "bench.scn"), "w") as f:
            f.write("[timing]\nfactor = 0\n")
        made = subprocess.run([DQ2270, "--gpib", "sim:bench.scn", "acquire", "atc", "-o",
                               "run.csv"], cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        assert made.returncode == 0, made
        with open(os.path.join(self.dir, "run.csv")) as f:
            lines = f.read().split("\n")
        self.header = dict(x[2:].split(": ", 1) for x in lines if x.startswith("# ") and ": " in x)
        self.rows = [x.split(",") for x in lines if x[:1].isdigit()]

    def run(self, words, tool, module=None):
        language, text = recipe(words)
        if language == "python":
            if not os.access(PYTHON, os.X_OK):
                raise Skip("no %s" % PYTHON)
            if module and subprocess.run([PYTHON, "-c", "import " + module],
                                         capture_output=True).returncode != 0:
                raise Skip("no Python module %s (Debian package python3-%s)" % (module, module))
            args = [PYTHON, "-c", text]
        else:
            if shutil.which(tool) is None:
                raise Skip("no %s" % tool)
            args = ["sh", "-c", text]
        result = subprocess.run(args, cwd=self.dir, capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, (words, result)
        return result.stdout

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


RECORD = None


def record():
    global RECORD
    if RECORD is None:
        RECORD = Record()
    return RECORD


def first_volts():
    return float(record().rows[0][2])


def test_python_csv():
    count, volts = record().run(["import csv"], "python3").split()
    assert int(count) == 512 and float(volts) == first_volts(), (count, volts)


def test_numpy():
    count, volts = record().run(["import numpy"], "python3", "numpy").split()
    assert int(count) == 512 and float(volts) == first_volts(), (count, volts)


def test_pandas():
    count, volts = record().run(["import pandas"], "python3", "pandas").split()
    assert int(count) == 512 and float(volts) == first_volts(), (count, volts)


def test_awk():
    count, mean = record().run(["awk "], "awk").split()
    expected = sum(float(r[2]) for r in record().rows) / 512
    assert int(count) == 512 and abs(float(mean) - expected) <= 1e-6 * max(1, abs(expected)), \
        (count, mean, expected)


def test_gnuplot():
    record().run(["gnuplot "], "gnuplot")
    with open(os.path.join(record().dir, "run.png"), "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n", "no PNG picture"


def test_sigrok_cli():
    shown = record().run(["sigrok-cli "], "sigrok-cli")
    assert "Analog sample count: 512" in shown, shown
    rate = round(1 / float(record().header["seconds_per_point"]))
    assert "Samplerate: %d" % rate in shown, (rate, shown)


def test_ngscopeclient_columns():
    record().run(["run-scope.csv"], "cut")
    with open(os.path.join(record().dir, "run-scope.csv")) as f:
        lines = f.read().split("\n")
    assert lines[0] == "time_s,volts" and len(lines) == 1 + 512 + 1, lines[:2]
    assert lines[1].split(",") == record().rows[0][1:3], lines[1]


if __name__ == "__main__":
    try:
        run_cases([test_python_csv, test_numpy, test_pandas, test_awk, test_gnuplot,
                   test_sigrok_cli, test_ngscopeclient_columns])
    finally:
        if RECORD is not None:
            RECORD.close()
