"""The tuned PyVISA script of bench/run writes the same files as dq2270 acquire atc.

bench/pyvisa_tuned_client.py and dq2270 through its adapter backend each acquire 2
records from a dq2270-sim of their own on the default scenario (a record takes its time,
so the serial polls repeat); the files must be the same byte for byte but for the lines
naming the writer and the time, which both must have.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, DQ2270, run_cases, skip  # noqa: E402

PYTHON = "/usr/bin/python3"  # the Debian interpreter, where python3-pyvisa-py installs
SCRIPT = os.path.join(os.path.dirname(__file__), "../../bench/pyvisa_tuned_client.py")
WRITER_LINES = ("# program: ", "# backend: ", "# acquired: ")


def acquired(command, folder):
    """Runs command (given the adapter's HOST:PORT) against a fresh dq2270-sim; the files."""
    server = subprocess.Popen([os.path.join(BUILD, "dq2270-sim"), "--listen", "127.0.0.1:0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        words = server.stdout.readline().split()
        assert words[:2] == ["listening", "on"], words
        subprocess.run(command(words[2]), check=True, timeout=60, stdin=subprocess.DEVNULL)
    finally:
        server.terminate()
        server.wait(timeout=10)
    files = []
    for n in (1, 2):
        with open(os.path.join(folder, "w%d.csv" % n), "rb") as f:
            files.append(f.read().decode())
    return files


def test_same_files_as_dq2270():
    ours_folder, theirs_folder = tempfile.mkdtemp(), tempfile.mkdtemp()
    ours = acquired(lambda target: [DQ2270, "--history", "0", "--gpib", "prologix:" + target,
                                    "acquire", "atc", "--count", "2", "-o",
                                    os.path.join(ours_folder, "w{n}.csv")], ours_folder)
    theirs = acquired(lambda target: [PYTHON, SCRIPT, target, "2",
                                      os.path.join(theirs_folder, "w{n}.csv")], theirs_folder)
    for mine, script in zip(ours, theirs):
        for text in (mine, script):
            head = text.split("\n")[:9]
            assert all(any(line.startswith(w) for line in head) for w in WRITER_LINES), head
        kept = [[line for line in text.split("\n") if not line.startswith(WRITER_LINES)]
                for text in (mine, script)]
        assert len(kept[0]) == 6 + 512 + 1, len(kept[0])  # the header, the rows, the end
        assert kept[0] == kept[1], [(a, b) for a, b in zip(*kept) if a != b][:5]


if __name__ == "__main__":
    if subprocess.run([PYTHON, "-c", "import pyvisa, pyvisa_py"], capture_output=True).returncode:
        skip("PyVISA with pyvisa-py is not installed for %s (python3-pyvisa-py)" % PYTHON)
    if not os.access(os.path.join(BUILD, "dq2270-sim"), os.X_OK):
        skip("needs the built dq2270-sim")
    run_cases([test_same_files_as_dq2270])
