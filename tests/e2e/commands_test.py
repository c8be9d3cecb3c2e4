"""The real dq2270's commands for scripts, run with no terminal at all (standard input
/dev/null, output to pipes) on the built-in simulator: what they print, the files they
write, the driver calls of the trace, their exit statuses and their ending on a signal;
and --address at the start-up and the restart of the interactive program, in tmux."""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from adapter_link_test import SimServer  # noqa: E402
from harness import Pane, run_cases  # noqa: E402
from sim_session import Session, read_trace, writes  # noqa: E402
from waveform_file_test import graph_in_view, graph_of_an_acquisition, picture_in, walk  # noqa: E402

DQ2270 = os.path.abspath(os.environ.get("DQ2270", "build/dq2270"))
INSTANT = "[timing]\nfactor = 0\n"


class Bench:
    """A directory with a scenario file and a trace file, and the program run in it."""

    def __init__(self, scenario=INSTANT):
        self.tmp = tempfile.TemporaryDirectory(prefix="dq2270-commands-")
        self.dir = self.tmp.name
        self.scenario = self.path("bench.scn")
        self.trace = self.path("trace.txt")
        with open(self.scenario, "w") as f:
            f.write(scenario)

    def path(self, name):
        return os.path.join(self.dir, name)

    def args(self, *args):
        return [DQ2270, "--gpib", "sim:" + self.scenario, "--trace", self.trace] + list(args)

    def run(self, *args):
        return subprocess.run(self.args(*args), stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60, cwd=self.dir)

    def calls(self):
        return read_trace(self.trace)

    def wait_for_completion_poll(self, timeout=10):
        """Until the trace shows the first serial poll of a completion wait."""
        deadline = time.monotonic() + timeout
        while not [c for c in self.calls() if c.name == "ibrsp"]:
            assert time.monotonic() < deadline, "no completion poll came"
            time.sleep(0.02)

    def close(self):
        self.tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def test_poll_json_parses():
    with Bench() as bench:
        result = bench.run("poll", "--json")
        assert result.returncode == 0, result
        assert result.stderr == "", result.stderr
        assert json.loads(result.stdout) == {"mainframe": 0, "vertical": 0, "timebase": 0}, \
            result.stdout
        plain = bench.run("poll")
        assert plain.stdout == "mainframe 0\nvertical 0\ntimebase 0\n", plain.stdout
        # The three polls at 96, 97 and 98, after the start-up's first command.
        polls = [c.sad for c in bench.calls() if c.name == "ibrsp"]
        assert polls == [96, 97, 98, 96, 97, 98], polls


def test_settings_store_then_recall_sends_back_the_same_settings():
    scenario = INSTANT + "[vertical]\nvolts-per-division = 0.2\ncoupling = AC\n" \
                         "[timebase]\nmode = PPA\n"
    with Bench(scenario) as bench:
        stored = bench.path("bench.set")
        result = bench.run("settings", "store", stored)
        assert result.returncode == 0 and result.stdout == "" and result.stderr == "", result
        answers = [(c.sad, c.result) for c in bench.calls() if c.name == "ibrd"]
        assert [sad for sad, _ in answers] == [96, 97, 98], answers
        content = open(stored, "rb").read().decode("latin-1")
        assert content == "".join(a + "\r\n" for _, a in answers), content
        assert "VS1 2.0E-1;CPL AC" in content, content
        os.remove(bench.trace)
        result = bench.run("settings", "recall", stored)
        assert result.returncode == 0 and result.stderr == "", result
        sent = writes(bench.calls())[1:]  # after the start-up's first command
        assert sent == answers, (sent, answers)
        # No temporary file stays beside the settings file.
        assert sorted(os.listdir(bench.dir)) == ["bench.scn", "bench.set", "trace.txt"]


def test_failures_are_one_line():
    with Bench() as bench:
        cases = [
            # arguments, exit status, the line on standard error
            (["--gpib", "none", "poll"], 1,
             "dq2270: GPIB error on write: no GPIB driver answering "
             "(IBSTA=$8000, IBERR= 0, IBCNT= 6)"),
            (["--gpib", "none", "acquire", "atc", "-o", bench.path("x.csv")], 1,
             "dq2270: GPIB error on write: no GPIB driver answering "
             "(IBSTA=$8000, IBERR= 0, IBCNT= 6)"),
            (["--gpib", "none", "init"], 1,
             "dq2270: GPIB error on write: no GPIB driver answering "
             "(IBSTA=$8000, IBERR= 0, IBCNT= 6)"),
            (["--gpib", "sim:" + bench.scenario, "settings", "recall", bench.path("nope")], 1,
             "dq2270: %s: file not found" % bench.path("nope")),
            (["--gpib", "sim:" + bench.scenario, "settings", "store",
              bench.path("no/such/file")], 1,
             "dq2270: %s: no folder %s (No such file or directory)"
             % (bench.path("no/such/file"), bench.path("no/such"))),
        ]
        for args, status, line in cases:
            result = subprocess.run([DQ2270] + args, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=30)
            assert result.returncode == status, (args, result)
            assert result.stderr == line + "\n", (args, result.stderr)
            assert result.stdout == "", (args, result.stdout)
    with Bench("[faults]\ndevice-absent = yes\n[timing]\ntransfer-timeout = 0.05\n") as bench:
        result = bench.run("poll")
        assert result.returncode == 1, result
        assert result.stderr == ("dq2270: GPIB error on write: No listener at GPIB address 0: "
                                 "is the DQ2270 on and set to that address? (--address sets "
                                 "it) (IBSTA=$8000, IBERR= 2, IBCNT= 0)\n"), result.stderr


def test_bad_arguments_give_the_usage():
    cases = [
        (["poll", "--xml"], "dq2270: poll: unknown option '--xml'"),
        (["poll", "now"], "dq2270: poll: unexpected argument 'now'"),
        (["init", "--timeout", "soon"],
         "dq2270: init: bad value 'soon' for --timeout (expected seconds above 0)"),
        (["settings", "save", "x"], "dq2270: settings: expected store FILE or recall FILE"),
        (["settings", "store"], "dq2270: settings: store takes one FILE"),
        (["acquire"], "dq2270: acquire: expected atc or average N"),
        (["acquire", "average", "3"],
         "dq2270: acquire: bad number of averages '3' (expected 1, 2, 4, 8, 16, 32 or 64)"),
        (["acquire", "atc", "--count", "2"],
         "dq2270: acquire: --count 2 needs -o FILE with {n} in it"),
        (["acquire", "atc", "--count", "2", "-o", "w.csv"],
         "dq2270: acquire: --count 2 needs -o FILE with {n} in it"),
        (["acquire", "atc", "--ground", "--ground"],
         "dq2270: acquire: option --ground given twice"),
        (["acquire", "atc", "--count", "2", "-o", "-"],
         "dq2270: acquire: --count 2 needs -o FILE with {n} in it (- is standard output, one "
         "record)"),
        (["acquire", "atc", "-o", "w{n:4}.csv"],
         "dq2270: acquire: bad value 'w{n:4}.csv' for -o: the number mark '{n:4}' is neither "
         "{n} nor {n:0W} (W digits, W 1 to 9)"),
        (["acquire", "atc", "--interval", "-1"],
         "dq2270: acquire: bad value '-1' for --interval (expected seconds)"),
    ]
    for args, line in cases:
        result = subprocess.run([DQ2270, "--gpib", "none"] + args, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        assert result.returncode == 2, (args, result)
        first, rest = result.stderr.split("\n", 1)
        assert first == line, (args, result.stderr)
        assert rest.startswith("usage: dq2270 [OPTION...] " + args[0]), (args, rest)
    for args in (["help", "poll"], ["poll", "--help"], ["settings", "-h"], ["init", "--help"],
                 ["help", "acquire"], ["acquire", "--help"]):
        name = args[1] if args[0] == "help" else args[0]
        result = subprocess.run([DQ2270] + args, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=30)
        assert result.returncode == 0 and result.stderr == "", (args, result)
        assert result.stdout.startswith("usage: dq2270 [OPTION...] " + name), result.stdout


def test_a_signal_during_the_completion_wait():
    """SIGTERM (and SIGINT) while the defect removal is awaited: the wait ends, the device
    is cleared, exit 128 + the signal."""
    for sig in (signal.SIGTERM, signal.SIGINT):
        with Bench("[timing]\ndefect-removal = 2\n") as bench:
            process = subprocess.Popen(bench.args("init"), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True)
            bench.wait_for_completion_poll()
            started = time.monotonic()
            process.send_signal(sig)
            out, err = process.communicate(timeout=10)
            assert time.monotonic() - started < 1.0, "the wait went on after the signal"
            assert process.returncode == 128 + sig, (sig, process.returncode, err)
            assert out == "" and err == "", (out, err)
            calls = bench.calls()
            # The start-up's clear, the ended wait's, and the last call's.
            clears = [i for i, c in enumerate(calls) if c.name == "ibclr"]
            assert len(clears) == 3 and clears[-1] == len(calls) - 1, calls


def waveform_file(path):
    """The header lines (name: value) and the rows of a waveform file."""
    header, rows = {}, []
    with open(path) as f:
        lines = f.read().split("\n")
    assert lines[0] == "# dq2270 waveform 1" and lines[-1] == "", lines[:2]
    for line in lines[1:-1]:
        if line.startswith("# "):
            name, value = line[2:].split(": ", 1)
            header[name] = value
        elif line != "index,time_s,volts,counts":
            rows.append(line.split(","))
    assert [int(r[0]) for r in rows] == list(range(512)), "not 512 rows in order"
    return header, rows


def test_acquire_writes_the_record_that_view_shows_as_choice_7():
    """acquire atc with no terminal; the menu's choice 5 and 7 on the same simulator; the
    command's file holds the record the menu saves with S, and dq2270 view of it shows the
    same graph and F12 picture."""
    work = tempfile.mkdtemp(prefix="dq2270-acquire-")
    home = os.getcwd()
    try:
        with Bench() as bench:
            acquired = os.path.join(work, "atc.csv")
            result = bench.run("acquire", "atc", "-o", acquired)
            assert result.returncode == 0 and result.stdout == "" and result.stderr == "", result
            header, rows = waveform_file(acquired)
            assert header["acquisition"] == "ATC" and header["ground_reference"] == "none", header
            # To standard output without -o, the same record.
            piped = bench.run("acquire", "atc")
            assert piped.returncode == 0 and piped.stderr == "", piped
            assert piped.stdout.split("index,", 1)[1] == open(acquired).read().split("index,", 1)[1]
        drive = os.path.join(work, "C")
        for d in (drive, os.path.join(work, "menu"), os.path.join(work, "view")):
            os.mkdir(d)
        os.chdir(os.path.join(work, "menu"))
        with Session(INSTANT, ["--graphics", "cells", "--drive", "C=" + drive]) as s:
            graph_of_an_acquisition(s)
            original = walk(s.rows, s.pane.send)
            s.pane.send("F12")
            original_picture = picture_in(os.path.join(work, "menu"))
            s.pane.send("s")
            s.wait_until(lambda r: r[1] == "Saved C:\\DQ22WFM1.CSV", "the notice")
            s.pane.send("Escape")
            s.choose(10)
        menu_header, menu_rows = waveform_file(os.path.join(drive, "DQ22WFM1.CSV"))
        assert menu_rows == rows
        del menu_header["acquired"], header["acquired"]
        # Both on the simulator, each with its own scenario file.
        assert menu_header.pop("backend").startswith("sim /"), menu_header
        assert header.pop("backend") == "sim " + bench.scenario, header
        assert menu_header == header, (menu_header, header)
        os.chdir(os.path.join(work, "view"))
        with Pane(["--graphics", "cells", "view", acquired]) as p:
            screen = graph_in_view(p)
            viewed = walk(screen, p.send)
            assert viewed == original, "\n".join(viewed) + "\n--- menu:\n" + "\n".join(original)
            p.send("F12")
            assert picture_in(os.path.join(work, "view")) == original_picture
            p.send("Enter")
            assert p.exit_status() == 0
    finally:
        os.chdir(home)
        shutil.rmtree(work, ignore_errors=True)


def test_acquire_a_series_of_averages():
    with Bench() as bench:
        result = bench.run("acquire", "average", "16", "--count", "3", "-o", "w{n}.csv")
        assert result.returncode == 0 and result.stdout == "" and result.stderr == "", result
        assert sorted(os.listdir(bench.dir)) == ["bench.scn", "trace.txt", "w1.csv", "w2.csv",
                                                 "w3.csv"], os.listdir(bench.dir)
        for n in (1, 2, 3):
            header, _ = waveform_file(bench.path("w%d.csv" % n))
            assert header["acquisition"] == "averaged 16", header
        sent = [text for _, text in writes(bench.calls())]
        assert sent.count("MODE DIG;DIG SA,16;READ SA") == 3 and sent.count("XYZ SA") == 3, sent
        # --ground first: the ground record's level in every file, ATC records after it.
        result = bench.run("acquire", "atc", "--ground", "--count", "2", "--interval", "0.2",
                           "-o", "g{n}.csv")
        assert result.returncode == 0 and result.stderr == "", result
        for n in (1, 2):
            header, _ = waveform_file(bench.path("g%d.csv" % n))
            assert header["acquisition"] == "ATC" and header["ground_reference"] == "256", header
        starts = [c.stamp for c in bench.calls()
                  if c.name == "ibwrt" and c.args[0] == "MODE DIG;DIG DAT;ATC;READ ATC"]
        assert len(starts) == 3, starts  # the ground record, then the two acquisitions
        assert 0.19 <= starts[2] - starts[1] < 0.5, starts


def test_a_failed_acquisition_stops_the_series():
    scenario = INSTANT + "[faults]\nsilent-mainframe = 6\n[timing]\ntransfer-timeout = 0.05\n"
    with Bench(scenario) as bench:
        result = bench.run("acquire", "atc", "--count", "5", "-o", "w{n}.csv")
        assert result.returncode == 1, result
        # The simulator words the cause of its timeout itself.
        assert result.stderr.startswith(
            "dq2270: GPIB error on read: No answer from the DQ2270 within 0.05 s (IBSTA=$C"), \
            result.stderr
        assert result.stderr.count("\n") == 1, result.stderr
        written = sorted(f for f in os.listdir(bench.dir) if f.endswith(".csv"))
        assert written and len(written) < 5, written
        assert not glob.glob(bench.path(".*.tmp")), os.listdir(bench.dir)


def test_sigterm_during_an_acquisition_leaves_no_file():
    """SIGTERM in a 2 s completion wait: exit 143, the device cleared, no file."""
    with Bench("[timing]\natc = 2\n") as bench:
        out = bench.path("out.csv")
        process = subprocess.Popen(bench.args("acquire", "atc", "-o", out),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        bench.wait_for_completion_poll()
        process.send_signal(signal.SIGTERM)
        stdout, stderr = process.communicate(timeout=10)
        assert process.returncode == 143, (process.returncode, stderr)
        assert stdout == "" and stderr == "", (stdout, stderr)
        calls = bench.calls()
        assert calls[-1].name == "ibclr", calls[-5:]
        assert sorted(os.listdir(bench.dir)) == ["bench.scn", "trace.txt"], os.listdir(bench.dir)


def test_commands_through_the_adapter_backend():
    """The same commands through the Prologix-style backend against dq2270-sim: the
    record and the settings as on the built-in simulator, and a SIGTERM in a completion
    wait clears the device through the adapter."""
    with Bench() as bench:
        server = SimServer(bench.scenario)
        try:
            adapter = "prologix:127.0.0.1:%d" % server.port
            here = bench.run("acquire", "average", "4")
            run = [DQ2270, "--gpib", adapter, "--trace", bench.trace]
            there = subprocess.run(run + ["acquire", "average", "4"], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=60)
            assert there.returncode == 0 and there.stderr == "", there
            assert there.stdout.split("index,", 1)[1] == here.stdout.split("index,", 1)[1]
            result = subprocess.run(run + ["poll", "--json"], stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=60)
            assert json.loads(result.stdout) == {"mainframe": 0, "vertical": 0, "timebase": 0}
        finally:
            server.close()
    with Bench("[timing]\ndefect-removal = 2\n") as bench:
        server = SimServer(bench.scenario)
        try:
            process = subprocess.Popen(
                [DQ2270, "--gpib", "prologix:127.0.0.1:%d" % server.port, "--trace",
                 bench.trace, "init"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, text=True)
            bench.wait_for_completion_poll()
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=10)
            assert process.returncode == 143 and out == "" and err == "", (out, err)
            calls = bench.calls()
            assert calls[-1].name == "ibclr" and calls[-1].ibsta & 0x8000 == 0, calls[-3:]
        finally:
            server.close()


ADDRESS = re.compile(r"\b(ibpad|ibsad)\(ud\S*, (\d+)\)")


def test_address_at_start_up_and_after_a_restart():
    with Session("primary-address = 7\n", args=["--address", "7,2"]) as s:
        s.wait_menu()
        s.enter("40000")  # an overflow: the unexpected-error screen
        s.wait_for("Press any key to restart the program...")
        s.pane.send("x")
        s.wait_menu()
        s.enter("10")
        assert s.pane.exit_status() == 0
        with open(s.trace_path) as f:
            addressing = [m.groups() for m in map(ADDRESS.search, f) if m]
        assert addressing == [("ibpad", "7"), ("ibsad", "98")] * 2, addressing


if __name__ == "__main__":
    run_cases([test_poll_json_parses, test_settings_store_then_recall_sends_back_the_same_settings,
               test_failures_are_one_line, test_bad_arguments_give_the_usage,
               test_a_signal_during_the_completion_wait,
               test_acquire_writes_the_record_that_view_shows_as_choice_7,
               test_acquire_a_series_of_averages, test_a_failed_acquisition_stops_the_series,
               test_sigterm_during_an_acquisition_leaves_no_file,
               test_commands_through_the_adapter_backend,
               test_address_at_start_up_and_after_a_restart])
