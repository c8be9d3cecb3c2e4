"""Commands through the adapter backend and a relay that upsets the adapter's answers.

The relay between dq2270 and dq2270-sim holds up, moves, drops or doubles the adapter's
confirming answers, pauses after a data byte equal to the end byte, or closes the
connection when it is idle (tests/support/adapter_relay.py).

Every row of modes x commands must end in the bytes the same command writes without the
relay, or in a failed command (exit 1, one line on standard error, no file): never a
different file with exit 0. A connection that the relay closed while it was idle is made
again before the next call, and the trace notes it.
"""
import os
import subprocess
import sys
import tempfile
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from harness import BUILD, run_cases_parallel  # noqa: E402
from adapter_relay import AdapterRelay  # noqa: E402

DQ2270 = os.environ.get("DQ2270", os.path.join(BUILD, "dq2270"))
SIM_SERVER = os.path.join(BUILD, "dq2270-sim")

# (name, relay mode, seconds)
MODES = [
    ("late answer 0.1 s", "late-answer", 0.1),
    ("late answer 1 s", "late-answer", 1.0),
    ("late answer 2 s", "late-answer", 2.0),
    ("late answer 5 s", "late-answer", 5.0),
    ("answer first", "answer-first", 0),
    ("answer dropped", "dropped", 0),
    ("answer duplicated", "duplicated", 0),
    ("pause 0.5 s after a data end byte", "pause-after-end-byte", 0.5),
    ("pause 1.5 s after a data end byte", "pause-after-end-byte", 1.5),
    ("pause 2.5 s after a data end byte", "pause-after-end-byte", 2.5),
    ("closed when idle 1 s", "close-when-idle", 1.0),
]

# (name, arguments with OUT for the output file, the files it writes)
COMMANDS = [
    ("settings store", ["settings", "store", "OUT"], ["OUT"]),
    ("acquire atc", ["acquire", "atc", "-o", "OUT"], ["OUT"]),
    ("acquire average 4", ["acquire", "average", "4", "-o", "OUT"], ["OUT"]),
    ("acquire atc --count 2 --interval 2",
     ["acquire", "atc", "--count", "2", "--interval", "2", "-o", "OUT{n}"], ["OUT1", "OUT2"]),
]


def write_scenario(work):
    """A signal whose ATC record holds data bytes 0xA5 (the low-order byte of twice 82.5
    and so on), instant timing."""
    values = [256] * 512
    for k, v in ((40, 82.5), (150, 210.5), (300, 338.5), (480, 466.5)):
        values[k] = v
    with open(os.path.join(work, "samples.txt"), "w") as f:
        f.write("\n".join(str(v) for v in values) + "\n")
    path = os.path.join(work, "relay.scn")
    with open(path, "w") as f:
        f.write("name = relay\n[timing]\nfactor = 0\n[signal]\nfile = samples.txt\n"
                "file-units = counts\n")
    return path


class SimServer:
    def __init__(self, scenario):
        self.proc = subprocess.Popen([SIM_SERVER, "--listen", "127.0.0.1:0", "--scenario", scenario],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        assert line.startswith("listening on 127.0.0.1:"), line
        self.port = int(line.rsplit(":", 1)[1])

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def without_time(data):
    """A file's bytes without the acquisition time, which differs from run to run, and the
    backend line, which names the port of the adapter (the relay's or the server's)."""
    return b"\n".join(line for line in data.split(b"\n")
                      if not line.startswith((b"# acquired:", b"# backend:")))


def run_command(port, arguments, files, work, trace):
    """Runs one command against the adapter at 127.0.0.1:port in `work`: (exit status,
    standard error, {file: bytes} of the files that exist)."""
    args = [a.replace("OUT", os.path.join(work, "out")) for a in arguments]
    done = subprocess.run([DQ2270, "--gpib", "prologix:127.0.0.1:%d" % port, "--trace", trace]
                          + args, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    found = {}
    for name in files:
        path = os.path.join(work, name.replace("OUT", "out"))
        if os.path.exists(path):
            with open(path, "rb") as f:
                found[name] = without_time(f.read())
    return done.returncode, done.stderr.decode("utf-8", "replace"), found


def first_difference(found, expected):
    for name in sorted(set(found) | set(expected)):
        a = found.get(name, b"").split(b"\n")
        b = expected.get(name, b"").split(b"\n")
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return "%s line %d: %r instead of %r" % (name, k + 1, x, y)
        if len(a) != len(b):
            return "%s: %d lines instead of %d" % (name, len(a), len(b))
    return ""


REFERENCES = {}


def reference(command):
    """What the command writes straight against dq2270-sim."""
    name, arguments, files = command
    if name not in REFERENCES:
        work = tempfile.mkdtemp(prefix="dq2270-relay-ref-")
        server = SimServer(write_scenario(work))
        try:
            status, error, found = run_command(server.port, arguments, files, work,
                                               os.path.join(work, "trace"))
            assert status == 0 and sorted(found) == sorted(files), (status, error)
            REFERENCES[name] = found
        finally:
            server.close()
            shutil.rmtree(work, ignore_errors=True)
    return REFERENCES[name]


def row(mode, command):
    mode_name, relay_mode, seconds = mode
    name, arguments, files = command
    expected = reference(command)
    work = tempfile.mkdtemp(prefix="dq2270-relay-")
    server = SimServer(write_scenario(work))
    relay = AdapterRelay(server.port, relay_mode, seconds)
    trace = os.path.join(work, "trace")
    try:
        status, error, found = run_command(relay.port, arguments, files, work, trace)
        with open(trace, encoding="latin-1") as f:
            notes = [line for line in f if line.startswith("# reconnected")]
        outcome = "%s / %s: exit %d, %d changes by the relay, %d connections%s" % (
            mode_name, name, status, relay.changes, relay.connections,
            (": " + error.strip()) if error.strip() else "")
        print(outcome, flush=True)
        assert status in (0, 1), outcome
        if status == 0:
            assert found == expected, (outcome, first_difference(found, expected))
            assert error == "", outcome
        else:
            # One line with the cause; with -o no file of the failed acquisition is left.
            assert error.startswith("dq2270: ") and error.count("\n") == 1, outcome
            for file_name, data in found.items():
                assert data == expected[file_name], outcome
            if name != "acquire atc --count 2 --interval 2":
                assert not found, outcome
        # A new connection after the first one is always noted in the trace.
        assert len(notes) == relay.connections - 1, (outcome, notes)
        for note in notes:
            assert note == "# reconnected to 127.0.0.1:%d\n" % relay.port, note
        if relay_mode == "close-when-idle" and "--count" in arguments:
            # The connection closed during the interval is made again: the series goes on.
            assert status == 0 and relay.changes >= 1 and notes, outcome
    finally:
        relay.close()
        server.close()
        shutil.rmtree(work, ignore_errors=True)


def cases():
    return [("%s / %s" % (mode[0], command[0]), (lambda m=mode, c=command: row(m, c)))
            for mode in MODES for command in COMMANDS]


if __name__ == "__main__":
    for command in COMMANDS:
        reference(command)
    sys.exit(run_cases_parallel(cases(), 6, "adapter relay"))
