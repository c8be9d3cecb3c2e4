"""The real dq2270 on its replay backend (--gpib replay:TRACE): a trace recorded through the
adapter against dq2270-sim, on the built-in simulator in a terminal, or on a faulty bench
(the traces of tests/replay/) answers as the instrument did, with the same files and
screens; a program that leaves the recorded run stops with the line that says where."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from adapter_link_test import SimServer  # noqa: E402
from graph_test import KEY_HELP, readout  # noqa: E402
from harness import run_cases, skip  # noqa: E402
from sim_session import CONTINUE, Session, read_trace  # noqa: E402

DQ2270 = os.path.abspath(os.environ.get("DQ2270", "build/dq2270"))
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDED = os.path.join(HERE, "..", "replay")
TRACE_DOC = os.path.join(HERE, "..", "..", "docs", "trace.md")
INSTANT = "[timing]\nfactor = 0\n"


class Work:
    """A directory of the case's own; the program runs in it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="dq2270-replay-")

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, *args):
        return subprocess.run([DQ2270] + list(args), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60, cwd=self.dir)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def record_atc(self):
        """One acquire atc on the instant built-in simulator, traced into t.trace: its text."""
        recorded = self.run("--gpib", "sim:" + self.write("bench.scn", INSTANT), "--trace",
                            "t.trace", "acquire", "atc")
        assert recorded.returncode == 0, recorded
        return self.read("t.trace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def compare_runs(first, second):
    """The one command line of docs/trace.md that compares two runs, run as written there:
    (its exit status, its output)."""
    with open(TRACE_DOC) as f:
        doc = f.read()
    section = doc[doc.index("## Replaying a trace"):]
    command = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    command = command.replace("recorded.trace", "'%s'" % first)
    command = command.replace("replayed.trace", "'%s'" % second)
    done = subprocess.run(["bash", "-c", command], capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr


def rows_of(waveform_file):
    """A waveform file's lines but the ones that say when and with what it was made."""
    return [line for line in waveform_file.splitlines()
            if not line.startswith(("# acquired:", "# backend:", "# program:"))]


def line_of(path, text, after=0):
    """The number of the first line of the file after line `after` that holds text."""
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if number > after and text in line:
                return number
    raise AssertionError("%r not in %s" % (text, path))


def polls_as_one(path):
    """The calls of a trace, each row of the same poll with the same answer as one."""
    calls = []
    for call in read_trace(path):
        key = (call.name, call.args, call.result, call.ibsta, call.iberr, call.ibcnt, call.cause)
        if not (calls and call.name == "ibrsp" and calls[-1] == key):
            calls.append(key)
    return calls


def test_an_atc_through_the_adapter_replays_as_recorded():
    with Work() as work:
        server = SimServer(work.write("bench.scn", INSTANT))
        try:
            recorded = work.run("--gpib", "prologix:127.0.0.1:%d" % server.port, "--trace",
                                "recorded.trace", "acquire", "atc", "-o", "recorded.csv")
        finally:
            server.close()
        assert recorded.returncode == 0 and recorded.stderr == "", recorded
        replayed = work.run("--gpib", "replay:recorded.trace", "--trace", "replayed.trace",
                            "acquire", "atc", "-o", "replayed.csv")
        assert replayed.returncode == 0 and replayed.stderr == "", replayed
        assert rows_of(work.read("replayed.csv")) == rows_of(work.read("recorded.csv"))
        # The replay's own trace is the recorded run again, apart from its times.
        status, said = compare_runs(work.path("recorded.trace"), work.path("replayed.trace"))
        assert status == 0 and said == "", said
        assert len(read_trace(work.path("replayed.trace"))) > 10
        # The compared lines are the call lines: an edited byte is a difference.
        work.write("edited.trace", work.read("replayed.trace").replace('"HS1?"', '"HS2?"'))
        status, said = compare_runs(work.path("recorded.trace"), work.path("edited.trace"))
        assert status == 1 and '"HS2?"' in said, said


def test_a_program_that_leaves_the_run_stops_with_the_line_that_says_where():
    with Work() as work:
        text = work.record_atc()
        lines = text.splitlines(True)
        work.write("edited.trace", text.replace('"VS1?"', '"VS2?"'))
        polled = lines.index(next(l for l in lines if " ibrsp(" in l))
        work.write("short.trace", "".join(lines[:polled + 1]))
        vs1 = line_of(work.path("t.trace"), 'ibwrt(ud=1, "VS1?")')
        cases = [
            (["poll"], "t.trace",
             't.trace:%d: expected ibwrt(ud=1, "VS1?"), got ibsad(ud=1, 96)' % vs1),
            (["acquire", "atc", "-o", "w.csv"], "edited.trace",
             'edited.trace:%d: expected ibwrt(ud=1, "VS2?"), got ibwrt(ud=1, "VS1?")' % vs1),
            (["--address", "3", "poll"], "t.trace",
             "t.trace:3: expected ibpad(ud=1, 0), got ibpad(ud=1, 3)"),
            (["acquire", "atc", "-o", "w.csv"], "short.trace",
             "short.trace:%d: the recorded run ends here; got ibrd(ud=1, 3)" % (polled + 1)),
        ]
        for args, trace, said in cases:
            done = work.run("--gpib", "replay:" + trace, *args)
            assert (done.returncode, done.stdout, done.stderr) == (2, "", said + "\n"), \
                (args, trace, done)
            assert not os.path.exists(work.path("w.csv")), "a file from a replay that stopped"


def test_a_trace_that_cannot_be_read_is_refused_with_its_line():
    with Work() as work:
        text = work.record_atc()
        block = line_of(work.path("t.trace"), " ibrdi(")
        cut = text.index(" ibrdi(") + 40
        work.write("cut.trace", text[:cut])
        lines = text.splitlines(True)
        lines[3] = "ibclr(ud=1) somewhere\n"
        work.write("garbled.trace", "".join(lines))
        cases = [
            ("cut.trace", "cut.trace:%d: expected a blank or > after a byte in <...>" % block),
            ("garbled.trace", "garbled.trace:4: expected the date and time of a call"),
            ("none.trace", "cannot read the trace none.trace: No such file or directory"),
            ("t.trace#2", "t.trace: no run 2 in it (it holds 1)"),
        ]
        for trace, said in cases:
            done = work.run("--gpib", "replay:" + trace, "acquire", "atc")
            assert (done.returncode, done.stderr) == (2, "dq2270: " + said + "\n"), (trace, done)
        done = work.run("--gpib", "replay:t.trace", "--trace", "./t.trace", "acquire", "atc")
        assert (done.returncode, done.stderr) == (
            2, "dq2270: --trace ./t.trace is the trace being replayed\n"), done
        assert work.read("t.trace") == text


def test_the_recorded_fault_traces_give_their_failures_again():
    with Work() as work:
        def replay(name, *args):
            return work.run("--gpib", "replay:" + os.path.join(RECORDED, name), *args)

        done = replay("short_block.trace", "acquire", "atc", "-o", "short.csv")
        assert (done.returncode, done.stderr) == (
            1, "dq2270: GPIB error reading waveform: The block's data ended after 100 of its"
               " 1024 bytes (IBSTA=$2100, IBERR= 0, IBCNT= 100)\n"), done
        done = replay("silent_mainframe.trace", "acquire", "atc", "-o", "silent.csv")
        assert (done.returncode, done.stderr) == (
            1, "dq2270: GPIB error on read: No answer from the DQ2270 within 3 s"
               " (IBSTA=$C000, IBERR= 6, IBCNT= 0)\n"), done
        assert sorted(os.listdir(work.dir)) == [], os.listdir(work.dir)
        done = replay("average_ground.trace", "acquire", "average", "4", "--ground", "-o",
                      "average.csv")
        assert (done.returncode, done.stderr) == (0, ""), done
        with open(os.path.join(RECORDED, "average_ground.csv")) as f:
            expected = rows_of(f.read())
        assert "# ground_reference: 256" in expected
        assert rows_of(work.read("average.csv")) == expected


def test_a_refused_start_up_replays_with_its_cause():
    trace = os.path.join(RECORDED, "refused_start_up.trace")
    with Session(gpib="replay:" + trace) as s:
        s.start_up(["GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 111"])
        assert s.causes == [("GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 111",
                             "Connection refused by 127.0.0.1:1")], s.causes
        s.choose(10)
        assert s.pane.exit_status() == 0
        assert s.pane.stderr() == "", s.pane.stderr()


# An operator's session: choice 5, choice 7 with the cursor keys, an average whose
# completion wait is ended with Esc, and choice 1 storing the settings.
SLOW_AVERAGE = "[timing]\natc = 0\naverage-per-record = 100\n"
STORE_PROMPT = "Store or Recall DQ2270/vert/timbase settings (Enter S, R, or E for exit):"
NUMBER_PROMPT = "Enter file number (1 to 100): ?"
AVERAGES_PROMPT = "Enter number of averages (1, 2, 4, 8, 16, 32 or 64, 0 to exit): ?"


def operator_session(s):
    """Runs the session's keys; the screens it met, each as the operator saw it when the
    program waited for the next key."""
    screens = []

    def seen(rows):
        # A completion wait prints a dot a poll: how many depends on when Esc came.
        screens.append([re.sub(r"\.+$", "", r) for r in rows])
        return rows

    def messages():
        while True:
            rows = s.wait_until(lambda r: s.at_menu(r) or s.last_row(r) == CONTINUE,
                                "a message or the menu")
            if s.at_menu(rows):
                return
            seen(rows)
            s.press("Space")

    s.start_up()
    s.choose(5)
    messages()
    s.choose(7)
    seen(s.wait_until(lambda r: r[:len(KEY_HELP)] == KEY_HELP, "the key help"))
    s.pane.send("Space")
    seen(s.wait_until(lambda r: r[24].find("DELTA:") == 55, "the graph's readouts"))
    s.pane.send("Right", "Right")
    seen(s.wait_until(lambda r: readout(r[24], 10) == ("CRSR1:", " .007"), "cursor 1 at 2"))
    s.pane.send("F2", "Left")
    seen(s.wait_until(lambda r: readout(r[24], 33) == ("CRSR2:", " 1.996"), "cursor 2 at 510"))
    s.pane.send("Escape")
    s.choose(6)
    s.wait_until(lambda r: AVERAGES_PROMPT in r, "the averages prompt")
    s.enter("4")
    s.wait_until(lambda r: s.last_row(r).endswith("times.."), "the completion wait's dots")
    s.pane.send("Escape")
    messages()
    s.choose(1)
    s.wait_until(lambda r: STORE_PROMPT in r, "the store/recall prompt")
    s.enter("S")
    s.wait_until(lambda r: NUMBER_PROMPT in r, "the file number prompt")
    s.enter("7")
    messages()
    s.choose(10)
    assert s.pane.exit_status() == 0
    return screens


def test_an_operators_session_replays_with_the_same_screens():
    with Work() as work:
        drives = [work.path("C1"), work.path("C2")]
        for drive in drives:
            os.mkdir(drive)
        with Session(SLOW_AVERAGE, ["--graphics", "cells", "--drive", "C=" + drives[0]]) as s:
            recorded = operator_session(s)
            shutil.copy(s.trace_path, work.path("session.trace"))
        with Session(args=["--graphics", "cells", "--drive", "C=" + drives[1]],
                     gpib="replay:" + work.path("session.trace")) as s:
            replayed = operator_session(s)
            assert s.pane.stderr() == "", s.pane.stderr()
            # The replay's trace is the recorded run, but for how many times the wait
            # ended by Esc polled.
            assert polls_as_one(s.trace_path) == polls_as_one(work.path("session.trace"))
        assert len(recorded) == len(replayed) and len(recorded) >= 8, (len(recorded),
                                                                       len(replayed))
        for k, (first, second) in enumerate(zip(recorded, replayed)):
            assert first == second, "screen %d:\n%s\n---\n%s" % (k, "\n".join(first),
                                                                 "\n".join(second))
        assert any("cancelled" in row for screen in recorded for row in screen)
        with open(os.path.join(drives[0], "DQ22SET.7"), "rb") as a, \
                open(os.path.join(drives[1], "DQ22SET.7"), "rb") as b:
            assert a.read() == b.read()


def test_an_interactive_replay_that_leaves_the_run_gives_the_terminal_back():
    with Work() as work:
        with Session(INSTANT) as s:
            s.start_up()
            s.choose(2)
            s.messages_until_menu()
            s.choose(10)
            assert s.pane.exit_status() == 0
            shutil.copy(s.trace_path, work.path("poll.trace"))
        trace = work.path("poll.trace")
        with Session(gpib="replay:" + trace) as s:
            s.start_up()
            s.choose(5)  # an acquisition where the operator polled
            s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
            assert s.pane.exit_status() == 2
            restored, before, after = s.pane.stty_restored()
            assert restored, (before, after)
            assert s.pane.stderr() == '%s:%d: expected ibsad(ud=1, 96), got ibwrt(ud=1, "VS1?")\n' % (
                trace, line_of(trace, "ibsad(ud=1, 96)", after=6)), s.pane.stderr()


if __name__ == "__main__":
    if not os.path.exists(DQ2270) or shutil.which("tmux") is None:
        skip("needs the built dq2270 and tmux")
    run_cases([
        test_an_atc_through_the_adapter_replays_as_recorded,
        test_a_program_that_leaves_the_run_stops_with_the_line_that_says_where,
        test_a_trace_that_cannot_be_read_is_refused_with_its_line,
        test_the_recorded_fault_traces_give_their_failures_again,
        test_a_refused_start_up_replays_with_its_cause,
        test_an_operators_session_replays_with_the_same_screens,
        test_an_interactive_replay_that_leaves_the_run_gives_the_terminal_back,
    ])
