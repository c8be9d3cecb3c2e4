"""The real dq2270's commands and where their output goes, as scripts meet it: standard
descriptors closed at the start, outputs that cannot be written, paths that cannot take a
file or be read, settings files that are not settings files, and a record kept when its
final write fails. Each refusal comes before anything is sent to the digitizer."""
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from adapter_link_test import SimServer  # noqa: E402
from harness import run_cases  # noqa: E402
from sim_session import read_trace, writes  # noqa: E402

DQ2270 = os.path.abspath(os.environ.get("DQ2270", "build/dq2270"))
INSTANT = "[timing]\nfactor = 0\n"


class Folder:
    """A temporary folder with an instant scenario and a trace file beside it."""

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="dq2270-output-")
        self.dir = self.tmp.name
        self.scenario = self.path("bench.scn")
        self.trace = self.path("trace.txt")
        with open(self.scenario, "w") as f:
            f.write(INSTANT)

    def path(self, name):
        return os.path.join(self.dir, name)

    def command(self, *args):
        return [DQ2270, "--gpib", "sim:" + self.scenario, "--trace", self.trace] + list(args)

    def sent(self):
        """What the program sent the digitizer, or [] when it never opened it."""
        if not os.path.exists(self.trace):
            return []
        sent = writes(read_trace(self.trace))
        os.remove(self.trace)
        return sent

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.tmp.cleanup()


def run_with_closed(closed, args, cwd):
    """The command run with the descriptors of `closed` (0, 1, 2) closed at its start;
    standard output and error captured where open."""
    def close_them():
        for fd in closed:
            os.close(fd)
    result = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=close_them, cwd=cwd,
                            timeout=60)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def test_closed_standard_descriptors_by_command():
    with Folder() as f:
        record = f.path("r.csv")
        stored = f.path("s.set")
        closed_out = "dq2270: standard output is closed"
        cases = [
            # descriptors closed, arguments, exit status, first line on standard error,
            # whether the digitizer is reached
            ((0, 1), ["poll"], 1, closed_out, False),
            ((1,), ["poll", "--json"], 1, closed_out, False),
            ((0, 1), ["acquire", "atc"], 1,
             closed_out + " (-o FILE writes the record to a file)", False),
            ((1,), ["acquire", "atc", "-o", "-"], 1,
             closed_out + " (-o FILE writes the record to a file)", False),
            ((0, 1), ["acquire", "atc", "-o", record], 0, "", True),
            ((0, 1), ["settings", "store", stored], 0, "", True),
            ((0, 1), ["help"], 1, closed_out, False),
            ((1,), ["--version"], 1, closed_out, False),
            ((0,), ["poll"], 0, "", True),
            ((0, 2), ["acquire", "atc", "-o", record], 0, "", True),
        ]
        for closed, args, status, line, reached in cases:
            code, out, err = run_with_closed(closed, f.command(*args), f.dir)
            where = (closed, args)
            assert code == status, (where, code, err)
            if 2 not in closed:
                assert err.split("\n")[0] == line, (where, err)
            assert out == "" or 1 not in closed, (where, out)
            assert bool(f.sent()) == reached, where
            if args[-1] == record and status == 0:
                with open(record) as r:
                    assert r.readline() == "# dq2270 waveform 1\n", where
                os.remove(record)
        # With standard input open the poll's lines arrive as they do with none closed.
        code, out, _ = run_with_closed((0,), f.command("poll"), f.dir)
        assert out == "mainframe 0\nvertical 0\ntimebase 0\n", out


def test_output_that_cannot_be_written_fails_with_its_cause():
    """A full disk or a reader gone (with SIGPIPE ignored, as scripts often start
    programs) is exit 1 with the cause; the record of an acquisition is kept."""
    with Folder() as f, tempfile.TemporaryDirectory() as kept:
        env = dict(os.environ, TMPDIR=kept)
        for args in (["poll"], ["poll", "--json"], ["help"], ["acquire", "atc"]):
            with open("/dev/full", "w") as full:
                result = subprocess.run(f.command(*args), stdin=subprocess.DEVNULL,
                                        stdout=full, stderr=subprocess.PIPE, text=True,
                                        env=env, timeout=60)
            assert result.returncode == 1, (args, result)
            assert result.stderr.startswith(
                "dq2270: standard output: No space left on device"), (args, result.stderr)
        line = result.stderr.strip()
        names = os.listdir(kept)
        assert len(names) == 1 and line.endswith("; the record is kept in " +
                                                 os.path.join(kept, names[0])), (line, names)
        assert names[0].startswith("dq2270-unsaved-") and names[0].endswith(".csv"), names
        assert len(names[0]) == len("dq2270-unsaved-YYYYMMDDTHHMMSS-XXXXXX.csv"), names
        # The kept record is the whole waveform file.
        with open(os.path.join(kept, names[0])) as k:
            lines = k.read().split("\n")
        assert lines[0] == "# dq2270 waveform 1" and lines[-2].startswith("511,"), lines[:2]
        assert os.stat(os.path.join(kept, names[0])).st_mode & 0o077 == 0

        def ignore_pipe():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        for args in (["poll"], ["poll", "--json"]):
            reader = subprocess.Popen(["true"], stdin=subprocess.PIPE)
            reader.wait()
            result = subprocess.run(f.command(*args), stdin=subprocess.DEVNULL,
                                    stdout=reader.stdin, stderr=subprocess.PIPE, text=True,
                                    preexec_fn=ignore_pipe, timeout=60)
            reader.stdin.close()
            assert result.returncode == 1, (args, result)
            assert result.stderr == "dq2270: standard output: Broken pipe\n", result.stderr


def test_bad_paths_by_command():
    with Folder() as f:
        os.mkdir(f.path("dir"))
        os.mkfifo(f.path("fifo"))
        with open(f.path("plain"), "w") as p:
            p.write("x\n")
        nodir = f.path("nodir/x.csv")
        under_file = f.path("plain/x.csv")
        folder = "dq2270: %s: a folder, not a file"
        special = "dq2270: %s: not a plain file (a device, FIFO or socket)"
        missing = "dq2270: %s: no folder %s (No such file or directory)"
        not_folder = "dq2270: %s: %s is not a folder"
        cases = []
        for command in (["acquire", "atc", "-o"], ["settings", "store"]):
            cases += [
                (command + [f.path("dir")], 1, folder % f.path("dir")),
                (command + ["/dev/null"], 1, special % "/dev/null"),
                (command + [f.path("fifo")], 1, special % f.path("fifo")),
                (command + [nodir], 1, missing % (nodir, f.path("nodir"))),
                (command + [under_file], 1, not_folder % (under_file, f.path("plain"))),
            ]
        series = f.path("nodir/w{n:03}.csv")
        cases += [
            (["acquire", "atc", "--count", "2", "-o", series], 1,
             missing % (f.path("nodir/w001.csv"), f.path("nodir"))),
            (["settings", "recall", f.path("dir")], 1, folder % f.path("dir")),
            (["settings", "recall", f.path("fifo")], 1, special % f.path("fifo")),
            (["settings", "recall", f.path("none.set")], 1,
             "dq2270: %s: file not found" % f.path("none.set")),
        ]
        if os.geteuid() != 0:  # root writes into any folder
            os.mkdir(f.path("locked"), 0o555)
            locked = f.path("locked/x.csv")
            cases.append((["acquire", "atc", "-o", locked], 1,
                          "dq2270: %s: the folder %s takes no new files (Permission denied)"
                          % (locked, f.path("locked"))))
        for args, status, line in cases:
            result = subprocess.run(f.command(*args), stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=60, cwd=f.dir)
            assert result.returncode == status, (args, result)
            assert result.stderr == line + "\n", (args, result.stderr)
            assert f.sent() == [], (args, "sent before refusing")
        assert stat.S_ISFIFO(os.stat(f.path("fifo")).st_mode)
        assert sorted(os.listdir(f.dir)) == sorted(
            ["bench.scn", "dir", "fifo", "plain"] +
            (["locked"] if os.geteuid() != 0 else [])), os.listdir(f.dir)


def test_settings_recall_sends_nothing_from_a_file_that_is_not_one():
    with Folder() as f:
        good = b"MODE DIG;DIG DAT\r\nVS1 5.0E-2;CPL DC\r\nTB1 2.0E-4\r\n"
        cases = [
            # the file's bytes, the line and reason of the refusal
            (os.urandom(1) + b"x" * 200000, 1, "longer than the 100 bytes of a unit's settings"),
            (b"A" * 101 + b"\r\nB\r\nC\r\n", 1, "longer than the 100 bytes of a unit's settings"),
            (b"A\r\nB\x00C\r\nD\r\n", 2, "a NUL byte in column 2"),
            (b"A\r\nB\nC\r\nD\r\n", 2, "a LF without a CR in column 2"),
            (b"A\r\nB\r\nC\rD\r\n", 3, "a CR without a LF in column 2"),
            (b"A\r\nB\r\n", 3, "only 2 lines; a settings file holds three, one per unit"),
            (b"A\r\nB\r\nC", 3, "the line has no line end: the file is cut short"),
            (good + b"D\r\n", 4, "more than three lines; a settings file holds one per unit"),
            (b"", 1, "only 0 lines; a settings file holds three, one per unit"),
        ]
        name = f.path("bad.set")
        for content, line, reason in cases:
            with open(name, "wb") as out:
                out.write(content)
            result = subprocess.run(f.command("settings", "recall", name),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            assert result.returncode == 2, (content[:20], result)
            assert result.stderr.decode() == "dq2270: %s:%d: %s\n" % (name, line, reason), \
                (content[:20], result.stderr)
            assert f.sent() == [], content[:20]
        with open(name, "wb") as out:
            out.write(good)
        result = subprocess.run(f.command("settings", "recall", name), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        assert result.returncode == 0, result
        assert [text for _, text in f.sent()][1:] == good.decode().split("\r\n")[:3]


def test_view_gives_each_malformed_file_its_own_cause():
    with Folder() as f:
        record = f.path("r.csv")
        made = subprocess.run(f.command("acquire", "atc", "-o", record), timeout=60,
                              stdin=subprocess.DEVNULL, capture_output=True)
        assert made.returncode == 0, made
        with open(record, "rb") as r:
            good = r.read().decode().split("\n")  # rows from line 10 on
        body = good.index("index,time_s,volts,counts")

        def edited(edit):
            lines = list(good)
            edit(lines)
            return "\n".join(lines).encode()

        def header(name, value):
            return edited(lambda l: l.__setitem__(
                next(i for i, x in enumerate(l) if x.startswith("# %s:" % name)),
                "# %s: %s" % (name, value)))
        row = body + 2  # the 0-based index of row 1
        cases = [
            # the file's bytes, the line and the reason
            (header("seconds_per_point", "1e308"), None,
             "seconds_per_point 1e+308 is outside 1e-15 to 1e+06, the factors a record can have"),
            (header("volts_per_count", "0"), None,
             "volts_per_count 0 is outside 1e-12 to 1e+06, the factors a record can have"),
            (header("acquisition", "averaged 3"), None,
             "averaged N takes N 1, 2, 4, 8, 16, 32 or 64, not '3'"),
            ("\r".join(good).encode(), 1,
             "the lines end in CR alone; a waveform file's lines end in LF or CR LF"),
            (edited(lambda l: l.__setitem__(row, "1,0,x\r,5")), row + 1,
             "a CR inside the line in column 6 (lines end in LF or CR LF)"),
            (edited(lambda l: l.__setitem__(row, "1,0,0,256.0")), row + 1,
             "counts must be written as a whole number, without a point or an exponent, "
             "not '256.0'"),
            (edited(lambda l: l.__setitem__(row, "1,0,nan,5")), row + 1,
             "volts is not a finite decimal number: 'nan'"),
            (edited(lambda l: l.__setitem__(row, "1,0,0," + "5" * 300)), row + 1,
             "a row longer than 256 bytes"),
        ]
        name = f.path("bad.csv")
        for content, line, reason in cases:
            with open(name, "wb") as out:
                out.write(content)
            if line is None:  # the line of the header that was edited
                line = 1 + next(i for i, x in enumerate(content.decode().split("\n"))
                                if reason.split(" ")[0] in x or "averaged" in x and "averaged"
                                in reason)
            result = subprocess.run([DQ2270, "view", name], stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=20)
            assert result.returncode == 2, (reason, result)
            assert result.stderr == "dq2270: %s:%d: %s\n" % (name, line, reason), \
                (reason, result.stderr)
        # Saved back by a spreadsheet, with a long comment line: taken as it was.
        lines = [x + ",,," if x.startswith("#") else x for x in good]
        lines.insert(2, '"# operator: A. Person, bench 3",,,')
        lines.insert(2, "# notes: " + "x" * 2000000)
        with open(name, "w") as out:
            out.write("\n".join(lines))
        result = subprocess.run([DQ2270, "--display", "terminal", "view", name],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        assert name not in result.stderr, result.stderr  # read; only the screen is missing


def header_of(text):
    return dict(line[2:].split(": ", 1) for line in text.split("\n")
                if line.startswith("# ") and ": " in line)


def test_records_name_their_backend_and_time_to_the_millisecond():
    with Folder() as f:
        server = SimServer(f.scenario)
        try:
            cases = [
                (["--gpib", "sim"], "sim"),
                (["--gpib", "sim:" + f.scenario], "sim " + f.scenario),
                (["--gpib", "prologix:127.0.0.1:%d" % server.port],
                 "prologix 127.0.0.1:%d" % server.port),
            ]
            for gpib, line in cases:
                for output in ([], ["-o", "-"]):
                    result = subprocess.run([DQ2270] + gpib + ["acquire", "atc"] + output,
                                            stdin=subprocess.DEVNULL, capture_output=True,
                                            text=True, timeout=60, cwd=f.dir)
                    assert result.returncode == 0, (gpib, result)
                    header = header_of(result.stdout)
                    assert header["backend"] == line, (gpib, header)
                    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z",
                                        header["acquired"]), header
        finally:
            server.close()
        # A series numbered in four digits, each file with its own time stamp line.
        result = subprocess.run(f.command("acquire", "atc", "--count", "3", "--interval",
                                          "0.01", "-o", "w{n:04}.csv"),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                cwd=f.dir)
        assert result.returncode == 0, result
        times = []
        for n in (1, 2, 3):
            with open(f.path("w%04d.csv" % n)) as w:
                times.append(header_of(w.read())["acquired"])
        assert len(set(times)) == 3, times


if __name__ == "__main__":
    run_cases([test_closed_standard_descriptors_by_command,
               test_output_that_cannot_be_written_fails_with_its_cause,
               test_bad_paths_by_command,
               test_settings_recall_sends_nothing_from_a_file_that_is_not_one,
               test_view_gives_each_malformed_file_its_own_cause,
               test_records_name_their_backend_and_time_to_the_millisecond])
