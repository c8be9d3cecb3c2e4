"""The real dq2270's commands for scripts stopped by a signal at each moment where they
wait: in a completion wait, in the pause of a timed series, and in a GPIB read that the
DQ2270 does not answer (on the built-in simulator and through the adapter backend against
dq2270-sim). SIGINT, SIGTERM and SIGHUP each end the moment at once, the device is cleared
and the exit status is the one a shell gives for the signal (128 + N); a SIGHUP that the
command was started to ignore (nohup) stays ignored."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from adapter_link_test import SimServer  # noqa: E402
from harness import run_cases_parallel  # noqa: E402
from sim_session import read_trace  # noqa: E402

DQ2270 = os.path.abspath(os.environ.get("DQ2270", "build/dq2270"))
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# Limits far beyond the moment a signal comes: a moment that ran to its end instead of
# ending on the signal is plain to see.
LONG = 60
SILENT_MAINFRAME = ("[timing]\nfactor = 0\ntransfer-timeout = %d\n[faults]\nsilent-mainframe = 0\n"
                    % LONG)


def wait_until(what, test, timeout=15):
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, "no %s" % what
        time.sleep(0.02)


class Run:
    """The program started in a directory of its own with a scenario and a trace."""

    def __init__(self, scenario, args, backend=None, ignore_hangup=False):
        self.tmp = tempfile.TemporaryDirectory(prefix="dq2270-stops-")
        self.dir = self.tmp.name
        self.trace = os.path.join(self.dir, "trace.txt")
        path = os.path.join(self.dir, "bench.scn")
        with open(path, "w") as f:
            f.write(scenario)
        self.server = SimServer(path) if backend == "adapter" else None
        gpib = "prologix:127.0.0.1:%d" % self.server.port if self.server else "sim:" + path

        def start():
            # The default dispositions, or SIGHUP ignored as under nohup.
            for sig in SIGNALS:
                signal.signal(sig, signal.SIG_DFL)
            if ignore_hangup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        self.process = subprocess.Popen(
            [DQ2270, "--gpib", gpib, "--trace", self.trace] + list(args), cwd=self.dir,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            preexec_fn=start)

    def calls(self):
        return read_trace(self.trace)

    def files(self):
        return sorted(set(os.listdir(self.dir)) - {"bench.scn", "trace.txt"})

    def stop(self, sig):
        """Sends the signal; (exit status, stdout, stderr, seconds until the end)."""
        sent = time.monotonic()
        self.process.send_signal(sig)
        out, err = self.process.communicate(timeout=LONG / 2)
        return self.process.returncode, out, err, time.monotonic() - sent

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        if self.server:
            self.server.close()
        self.tmp.cleanup()


# --- the moments: each starts the command, waits until it is there and returns the Run.

def completion_wait(backend):
    run = Run("[timing]\ndefect-removal = %d\n" % LONG, ["init"], backend)
    wait_until("completion poll", lambda: any(c.name == "ibrsp" for c in run.calls()))
    return run


def series_pause(backend):
    run = Run("[timing]\nfactor = 0\n",
              ["acquire", "atc", "--count", "3", "--interval", str(LONG), "-o", "w{n}.csv"],
              backend)
    wait_until("the first file", lambda: "w1.csv" in run.files())
    return run


def unanswered_read(backend):
    run = Run(SILENT_MAINFRAME, ["settings", "store", "bench.set"], backend)
    wait_until("the query", lambda: any(c.name == "ibwrt" and c.args == ["SET?"]
                                        for c in run.calls()))
    time.sleep(0.2)  # the read is under way
    return run


MOMENTS = {
    "completion wait": (completion_wait, []),
    "pause of a series": (series_pause, ["w1.csv"]),
    "unanswered read": (unanswered_read, []),
}


def stop_case(moment, backend, sig):
    reach, files = MOMENTS[moment]
    run = reach(backend)
    try:
        status, out, err, took = run.stop(sig)
        assert status == 128 + sig, (status, err)
        assert out == "" and err == "", (out, err)
        # The moment ended on the signal, long before its own end.
        assert took < LONG / 4, took
        calls = run.calls()
        assert calls[-1].name == "ibclr" and calls[-1].ibsta & 0x8000 == 0, calls[-3:]
        # No call ran to its own time limit: the adapter backend's reads have 3 s, the
        # simulator's the scenario's.
        limit_ms = 3000 if backend == "adapter" else LONG * 1000
        waits = [c for c in calls if c.name in ("ibrd", "ibrsp")]
        assert all(c.ms < limit_ms * 0.8 for c in waits), waits[-1:]
        # Nothing half-done stays: only the files written before the signal.
        assert run.files() == files, run.files()
    finally:
        run.close()


def ignored_hangup_case():
    """Under nohup a SIGHUP in the pause changes nothing: the series runs to its end."""
    run = Run("[timing]\nfactor = 0\n",
              ["acquire", "atc", "--count", "2", "--interval", "1", "-o", "w{n}.csv"],
              ignore_hangup=True)
    try:
        wait_until("the first file", lambda: "w1.csv" in run.files())
        status, out, err, _ = run.stop(signal.SIGHUP)
        assert status == 0 and out == "" and err == "", (status, out, err)
        assert run.files() == ["w1.csv", "w2.csv"], run.files()
    finally:
        run.close()


def cases():
    found = [("SIGHUP ignored at start in the pause of a series", ignored_hangup_case)]
    for moment in MOMENTS:
        for backend in ("sim", "adapter"):
            for sig in SIGNALS:
                found.append(("%s in the %s (%s)" % (signal.Signals(sig).name, moment, backend),
                              lambda m=moment, b=backend, s=sig: stop_case(m, b, s)))
    return found


if __name__ == "__main__":
    sys.exit(run_cases_parallel(cases(), int(os.environ.get("DQ_E2E_JOBS", "6")), "stops"))
