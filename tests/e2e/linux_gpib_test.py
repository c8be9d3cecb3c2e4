"""The real dq2270 on its linux-gpib backend, with the simulated DQ2270 on the bus.

The program loads libgpib.so.0 as it would load the real library, through the dynamic
loader; LD_LIBRARY_PATH points at a stand-in built from tests/gpib/stand_in that carries
the linux-gpib C functions out on the simulator (DQ_GPIB_STAND_IN_SCENARIO names its
scenario file). The stand-in opens the device as a gpib.conf entry with "set-reos = yes"
and "timeout = T10s" would, so the backend's own settings (no end-of-string byte, 3 s)
must take effect. The same operator session is run on --gpib sim:FILE with the same
scenario: the messages, the screens and every driver call of the trace must be the same,
and the calls must be what the instrument expects (the serial polls, the "VS1?" and "HS1?"
answers, the block of 1029 bytes taken in a read of 3 bytes, the counted integer read of
1024 and a read of 4 bytes, the last ending early with END). Without any libgpib.so.0 the
program says so in one line and exits 1.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, Pane, Skip, run_cases  # noqa: E402
from sim_session import Session, writes  # noqa: E402

STAND_IN_DIR = os.environ.get("DQ_GPIB_SIM_STAND_IN_DIR",
                              os.path.join(BUILD, "tests", "gpib_sim_stand_in"))
LIBRARY = "libgpib.so.0"

INSTANT = "[timing]\nfactor = 0\n"
# A ramp through every screen position: the block holds LF (0x0A) bytes, which end nothing
# unless the backend leaves the device's end-of-string mode on.
RAMP = INSTANT + "[signal]\nfile = ramp.txt\nfile-units = counts\n"
RAMP_SAMPLES = "\n".join(str(k) for k in range(512)) + "\n"
SHORT_BLOCK = "[timing]\nfactor = 0\n[faults]\nshort-block = 100\n"

STATUS_ZERO = "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0"
READY_ATC = "Ready to acquire a DQ2270 ATC waveform"
READY_TO_GRAPH = "Ready to graph waveform"

END = 0x2000


class BackendSession(Session):
    """A Session on the built-in simulator ("sim") or on the linux-gpib backend with the
    stand-in library ("linux-gpib"), both on the same scenario text."""

    def __init__(self, backend, scenario, args=(), files=None):
        """files: {name: text} written next to the scenario file."""
        self.dir = tempfile.mkdtemp(prefix="dq2270-linux-gpib-")
        self.scenario = os.path.join(self.dir, "bench.scn")
        self.trace_path = os.path.join(self.dir, "trace.txt")
        for name, text in dict(files or {}, **{"bench.scn": scenario}).items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        if backend == "sim":
            gpib, env = "sim:" + self.scenario, None
        else:
            gpib = "linux-gpib"
            env = {"LD_LIBRARY_PATH": STAND_IN_DIR, "DQ_GPIB_STAND_IN_SCENARIO": self.scenario}
        self.pane = Pane(["--gpib", gpib, "--trace", self.trace_path] + list(args), env=env)
        self.causes = []

    def trace_lines(self):
        """The trace without the clock and the durations: what was called and what came
        back."""
        with open(self.trace_path, encoding="latin-1") as f:
            return [re.sub(r" \([0-9.]+ ms\)( cause=.*)?$", "", line.split(" ", 2)[2])
                    for line in f.read().splitlines() if not line.startswith("#")]

    def end(self):
        self.choose(10)
        status = self.pane.exit_status()
        assert status == 0, "exit status %d; screen:\n%s" % (status, self.pane.screen())
        restored, before, after = self.pane.stty_restored()
        assert restored, (before, after)
        assert self.pane.stderr() == "", "standard error: " + self.pane.stderr()


def require_stand_in():
    path = os.path.join(STAND_IN_DIR, LIBRARY)
    assert os.path.exists(path), "no stand-in %s (build the gpib_sim_stand_in target)" % path


def healthy_session(backend):
    """Start-up, a serial poll, an ATC acquisition and its graph; returns what was seen."""
    with BackendSession(backend, RAMP, ["--graphics", "cells"],
                        files={"ramp.txt": RAMP_SAMPLES}) as s:
        seen = {}
        s.start_up()  # no GPIB error on the way to the menu
        mark = s.mark()
        s.choose(2)
        seen["poll"] = [m for m, _ in s.messages_until_menu()]
        seen["poll calls"] = s.calls_since(mark)
        mark = s.mark()
        s.choose(5)
        seen["acquisition"] = [m for m, _ in s.messages_until_menu()]
        seen["acquisition calls"] = s.calls_since(mark)
        s.choose(7)
        seen["graph message"] = s.wait_continue()
        s.pane.send("Space")
        seen["graph"] = s.wait_until(lambda r: r[24].find("DELTA:") == 55, "the graph")
        s.pane.send("Escape")
        s.wait_menu()
        s.end()
        seen["trace"] = s.trace_lines()
        return seen


def test_start_up_poll_query_block_and_graph_on_linux_gpib():
    require_stand_in()
    seen = healthy_session("linux-gpib")
    assert seen["poll"] == [STATUS_ZERO], seen["poll"]
    polls = [(c.sad, c.result) for c in seen["poll calls"] if c.name == "ibrsp"]
    assert polls == [(96, "spr=0"), (97, "spr=0"), (98, "spr=0")], polls

    assert seen["acquisition"] == [READY_ATC], seen["acquisition"]
    calls = seen["acquisition calls"]
    # The queries go to the unit the poll left selected (the timebase answers them too).
    assert writes(calls) == [(98, "VS1?"), (98, "HS1?"),
                             (96, "MODE DIG;DIG DAT;ATC;READ ATC")], writes(calls)
    reads = [c for c in calls if c.name in ("ibrd", "ibrdi")]
    assert [c.result for c in reads[:2]] == ["VS1 5.0E-2", "HS1 2.0E-4"], reads
    assert all(c.ibsta & END for c in reads[:2]), reads
    # The block: header, data (the counted integer read) and trailer, END only with the
    # trailer's last byte; the data are the ramp, high-order byte first.
    block = [(c.name, c.args[0], c.ibcnt, bool(c.ibsta & END), c.ibsta & 0x8000)
             for c in reads[2:]]
    assert block == [("ibrd", "3", 3, False, 0), ("ibrdi", "1024", 1024, False, 0),
                     ("ibrd", "4", 2, True, 0)], block
    ramp = "".join(chr(2 * k >> 8) + chr(2 * k & 0xFF) for k in range(512))
    assert reads[3].result == ramp, reads[3].result[:40]

    assert seen["graph message"] == READY_TO_GRAPH, seen["graph message"]
    graph = seen["graph"]
    assert graph[0].startswith("mV") and graph[24].rstrip().endswith("mSec"), graph
    assert any(0x2800 <= ord(ch) <= 0x28FF for row in graph[1:23] for ch in row), \
        "no picture:\n" + "\n".join(graph)

    # The built-in simulator, driven the same way, shows and does exactly the same.
    reference = healthy_session("sim")
    for key in ("poll", "acquisition", "graph message", "graph", "trace"):
        assert seen[key] == reference[key], "%s differs from the built-in simulator:\n%r\n%r" % (
            key, seen[key], reference[key])


def short_block_session(backend):
    with BackendSession(backend, SHORT_BLOCK) as s:
        s.start_up()
        mark = s.mark()
        s.choose(5)
        messages = [m for m, _ in s.messages_until_menu(timeout=20)]
        calls = [c for c in s.calls_since(mark) if c.name in ("ibrd", "ibrdi")][2:]
        reads = [(c.args[0], c.ibsta, c.iberr, c.ibcnt) for c in calls]
        s.choose(7)
        no_graph = [m for m, _ in s.messages_until_menu()]
        s.end()
        return messages, reads, no_graph, calls[-1].ms / 1000


def test_block_cut_short_is_a_failed_read_as_on_the_built_in_simulator():
    require_stand_in()
    messages, reads, no_graph, waited = short_block_session("linux-gpib")
    # The data part ends early with END: the block read fails on its count at once, with
    # the data read's status words, and reads no trailer.
    assert reads[0] == ("3", 0x0100, 0, 3), reads
    assert reads[1][0] == "1024" and reads[1][1] & END and reads[1][3] == 100, reads
    assert len(reads) == 2, reads
    assert messages == [READY_ATC, "GPIB error reading waveform, IBSTA=$%X, IBERR= 0, IBCNT= 100"
                        % reads[1][1]], messages
    assert no_graph == ["No waveforms acquired yet"], no_graph
    assert waited < 2.0, waited
    assert (messages, reads, no_graph) == short_block_session("sim")[:3]


def library_installed():
    """Whether the dynamic loader finds a libgpib.so.0 of the machine's own, asked as the
    program asks it (no LD_LIBRARY_PATH), by a user or by root alike."""
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    found = subprocess.run([sys.executable, "-c", "import ctypes; ctypes.CDLL(%r)" % LIBRARY],
                           env=env, capture_output=True)
    return found.returncode == 0


def test_without_the_library_one_line_on_standard_error_and_exit_1():
    if library_installed():
        raise Skip("%s is installed on this machine" % LIBRARY)
    with Pane(["--gpib", "linux-gpib"], env={"LD_LIBRARY_PATH": ""}) as pane:
        try:
            assert pane.exit_status() == 1, pane.screen()
            lines = pane.stderr().splitlines()
            assert len(lines) == 1, lines
            assert lines[0].startswith("dq2270: linux-gpib: cannot load libgpib.so.0"), lines
            restored, before, after = pane.stty_restored()
            assert restored, (before, after)
            assert not pane.screen().strip(), pane.screen()
        finally:
            shutil.rmtree(pane.dir, ignore_errors=True)


if __name__ == "__main__":
    run_cases([
        test_start_up_poll_query_block_and_graph_on_linux_gpib,
        test_block_cut_short_is_a_failed_read_as_on_the_built_in_simulator,
        test_without_the_library_one_line_on_standard_error_and_exit_1,
    ])
