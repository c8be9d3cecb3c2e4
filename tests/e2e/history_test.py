"""The real dq2270 keeping every acquired record in its history: menu choices 5 and 6 each
leave a waveform file of their kind in $XDG_STATE_HOME/dq2270/history, which "dq2270
history" lists; the commands keep theirs too, --history N keeps the newest N and
--history 0 none, a replayed run none; a history folder that takes no files leaves the acquisitions working and
is said once (a notice on the menu's second row, or one line on standard error).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from filesystem_test import MountRefused, SmallDisk  # noqa: E402
from harness import DQ2270, Skip, run_cases  # noqa: E402
from sim_session import Session  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
NOT_KEPT = "History not kept: permission denied (error 70)"


def history_dir(state):
    return os.path.join(state, "dq2270", "history")


def run(args, state, **kw):
    env = dict(os.environ, XDG_STATE_HOME=state)
    return subprocess.run([DQ2270] + args, env=env, capture_output=True, text=True, timeout=60,
                          **kw)


def listed(state):
    """The lines of "dq2270 history": (file name, time, kind)."""
    result = run(["history"], state)
    assert result.returncode == 0 and result.stderr == "", result
    rows = []
    for line in result.stdout.splitlines():
        path, time, kind = line.split("  ")
        assert os.path.dirname(path) == history_dir(state), line
        assert time.endswith(" UTC") and len(time) == len("2026-12-30 10:42:07 UTC"), line
        rows.append((os.path.basename(path), kind))
    return rows


def test_choices_5_and_6_each_keep_a_waveform_file_of_their_kind():
    state = tempfile.mkdtemp(prefix="dq2270-state-")
    try:
        with Session(INSTANT, env={"XDG_STATE_HOME": state}) as s:
            s.start_up()
            s.choose(5)
            s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
            s.choose(6)
            s.wait_for("Enter number of averages")
            s.enter("16")
            rows = s.wait_menu()
            assert rows[1] == "", rows  # nothing to say
        # Each is a waveform file that reads back (history lists only those).
        assert listed(state) == [("000001.csv", "ATC"), ("000002.csv", "averaged 16")]
        with open(os.path.join(history_dir(state), "000002.csv")) as f:
            head = f.read().split("\n")[:5]
        assert head[0] == "# dq2270 waveform 1" and "# acquisition: averaged 16" in head, head
    finally:
        shutil.rmtree(state, ignore_errors=True)


def test_commands_keep_their_records_and_history_n_sets_the_depth():
    state = tempfile.mkdtemp(prefix="dq2270-state-")
    try:
        out = os.path.join(state, "w{n}.csv")
        assert run(["acquire", "atc", "--count", "2", "-o", out], state).returncode == 0
        assert run(["--history", "3", "acquire", "average", "4", "--count", "3", "-o", out],
                   state).returncode == 0
        assert listed(state) == [("000003.csv", "averaged 4"), ("000004.csv", "averaged 4"),
                                 ("000005.csv", "averaged 4")]
        # The history's file is the written one, byte for byte.
        with open(os.path.join(history_dir(state), "000005.csv")) as a, \
                open(os.path.join(state, "w3.csv")) as b:
            assert a.read() == b.read()
        assert run(["--history", "0", "acquire", "atc", "-o", out], state).returncode == 0
        assert len(listed(state)) == 3
        for bad in ("-1", "100001", "x", ""):
            result = run(["--history", bad, "history"], state)
            assert result.returncode == 2 and "for --history" in result.stderr, (bad, result)
    finally:
        shutil.rmtree(state, ignore_errors=True)


class ReadOnlyHistory:
    """A history folder that takes no new files: a read-only mount as root (the mode bits do
    not stop root), else a folder without write permission."""

    def __init__(self):
        self.disk = None
        if os.geteuid() == 0:
            try:
                self.disk = SmallDisk()
            except MountRefused as e:
                raise Skip("a read-only history folder for root needs a mount: %s" % e)
            self.state = self.disk.path("state")
            os.makedirs(history_dir(self.state))
            self.disk.remount_read_only()
        else:
            self.state = tempfile.mkdtemp(prefix="dq2270-state-")
            os.makedirs(history_dir(self.state))
            os.chmod(history_dir(self.state), stat.S_IRUSR | stat.S_IXUSR)

    def close(self):
        if self.disk:
            self.disk.unmount()
        else:
            os.chmod(history_dir(self.state), stat.S_IRWXU)
            shutil.rmtree(self.state, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def test_a_read_only_history_leaves_the_acquisitions_working_and_is_said_once():
    with ReadOnlyHistory() as ro:
        with Session(INSTANT, ["--graphics", "cells"], env={"XDG_STATE_HOME": ro.state}) as s:
            s.start_up()
            s.choose(5)
            s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
            rows = s.wait_menu()
            assert rows[1] == NOT_KEPT, rows
            s.choose(5)
            s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
            rows = s.wait_menu()
            assert rows[1] == "", rows  # said once
            s.choose(7)  # the record is in memory: the graph takes it
            s.wait_for("Ready to graph waveform")
        out = os.path.join(tempfile.mkdtemp(prefix="dq2270-out-"), "w{n}.csv")
        result = run(["acquire", "atc", "--count", "2", "-o", out], ro.state)
        assert result.returncode == 0, result
        line = "dq2270: history not kept in %s: permission denied (error 70)\n" % (
            history_dir(ro.state))
        assert result.stderr.count("history not kept") == 1 and line in result.stderr, result
        assert os.path.exists(out.replace("{n}", "2"))
        assert os.listdir(history_dir(ro.state)) == []
        shutil.rmtree(os.path.dirname(out), ignore_errors=True)


def test_a_replayed_run_keeps_no_history():
    state = tempfile.mkdtemp(prefix="dq2270-state-")
    try:
        trace = os.path.join(state, "series.trace")
        out = os.path.join(state, "w{n}.csv")
        assert run(["--trace", trace, "acquire", "atc", "--count", "2", "-o", out],
                   state).returncode == 0
        assert len(listed(state)) == 2
        result = run(["--gpib", "replay:" + trace, "acquire", "atc", "--count", "2", "-o", out],
                     state)
        assert result.returncode == 0, result
        assert len(listed(state)) == 2, listed(state)
    finally:
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    run_cases([
        test_choices_5_and_6_each_keep_a_waveform_file_of_their_kind,
        test_commands_keep_their_records_and_history_n_sets_the_depth,
        test_a_read_only_history_leaves_the_acquisitions_working_and_is_said_once,
        test_a_replayed_run_keeps_no_history,
    ])
