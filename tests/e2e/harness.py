"""Drives the real dq2270 binary in a tmux pane of its own, as an operator would.

Each Pane runs on its own tmux server (tmux -L NAME), so tests can run in parallel.
The program is started through a small wrapper that records the terminal settings
(stty -g) before and after the run and the exit status, then keeps the pane open so
that the normal screen can be read after the program has gone.
"""
import atexit
import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

DQ2270 = os.environ.get("DQ2270", os.path.join(os.path.dirname(__file__), "../../build/dq2270"))
BUILD = os.environ.get("DQ2270_BUILD", os.path.dirname(DQ2270))

# Everything a test script makes in temporary folders, its own and its programs' (TMPDIR),
# goes into one folder of the script's own, removed with the tmux servers it started when
# the script ends, whether its cases passed or failed, or it was stopped by SIGTERM, SIGINT
# or SIGHUP.
SCRATCH = tempfile.mkdtemp(prefix="dq2270-e2e-")
# The tests choose the terminal their programs run in: not the one the tests run in.
for _variable in ("TMUX", "STY"):
    os.environ.pop(_variable, None)
tempfile.tempdir = SCRATCH
os.environ["TMPDIR"] = SCRATCH
# tmux leaves each server's socket behind when the server is killed: the sockets go into
# the scratch folder too, so that no run leaves files in the shared /tmp/tmux-UID.
os.environ["TMUX_TMPDIR"] = SCRATCH
_servers = set()


def _clean_up():
    for server in list(_servers):
        subprocess.run(["tmux", "-L", server, "kill-server"], capture_output=True, check=False)
    _servers.clear()
    shutil.rmtree(SCRATCH, ignore_errors=True)


def _stopped(signum, frame):
    raise SystemExit(128 + signum)


atexit.register(_clean_up)
for _signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(_signal, _stopped)


class Pane:
    def __init__(self, args, width=80, height=25, env=None, program=None, core_dumps=True,
                 options=(), cwd=None):
        """core_dumps=False runs the program with "ulimit -c 0", for tests that crash it.
        options: (name, value) pairs of tmux options set before the program starts, such as
        ("alternate-screen", "off"). cwd: the program's current directory."""
        self.server = "dq-" + uuid.uuid4().hex[:10]
        _servers.add(self.server)
        self.dir = tempfile.mkdtemp(prefix="pane-")
        self.status_file = os.path.join(self.dir, "status")
        self.before_file = os.path.join(self.dir, "stty-before")
        self.after_file = os.path.join(self.dir, "stty-after")
        program = program or DQ2270
        command = " ".join(shlex.quote(a) for a in [program] + list(args))
        exports = " ".join(
            "%s=%s" % (k, shlex.quote(v)) for k, v in (env or {}).items())
        wrapper = (
            "{limit}stty -g > {before}; {exports} {command} 2>{dir}/stderr; echo $? > {status}.tmp; "
            "mv {status}.tmp {status}; stty -g > {after}.tmp; mv {after}.tmp {after}; "
            "exec sleep 600"
        ).format(limit="" if core_dumps else "ulimit -c 0; ", before=self.before_file,
                 after=self.after_file, status=self.status_file, dir=self.dir, command=command,
                 exports=("env " + exports) if exports else "")
        settings = []
        for name, value in options:
            settings += ["set-option", "-g", name, value, ";"]
        where = ["-c", cwd] if cwd else []
        self.tmux(*settings, "new-session", "-d", *where, "-x", str(width), "-y", str(height),
                  "sh", "-c", wrapper)
        self.tmux("set-option", "-g", "remain-on-exit", "on")

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              check=check, capture_output=True, text=True)

    def send(self, *keys):
        """tmux key names: 'Enter', 'Escape', 'F1', 'Left', 'C-c', or literal text."""
        self.tmux("send-keys", *keys)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-N").stdout

    def lines(self):
        return self.screen().split("\n")

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if text in screen:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("did not see %r within %.1fs; screen:\n%s" % (text, timeout, screen))
            time.sleep(0.05)

    def pid(self):
        """The process id of dq2270 running inside the pane (a child of the pane's shell)."""
        pane_pid = self.tmux("display-message", "-p", "#{pane_pid}").stdout.strip()
        children = subprocess.run(["pgrep", "-P", pane_pid], capture_output=True, text=True)
        for child in children.stdout.split():
            try:
                with open("/proc/%s/exe" % child, "rb"):
                    pass
                if os.path.realpath("/proc/%s/exe" % child) == os.path.realpath(DQ2270):
                    return int(child)
            except OSError:
                pass
        return None

    def exit_status(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.status_file):
            if time.monotonic() > deadline:
                raise AssertionError("program did not end; screen:\n" + self.screen())
            time.sleep(0.05)
        with open(self.status_file) as f:
            return int(f.read().strip())

    def stty_restored(self):
        self.exit_status()
        deadline = time.monotonic() + 5
        while not os.path.exists(self.after_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(self.before_file) as f:
            before = f.read().strip()
        with open(self.after_file) as f:
            after = f.read().strip()
        return before == after, before, after

    def stderr(self):
        try:
            with open(os.path.join(self.dir, "stderr")) as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        self.tmux("kill-server", check=False)
        _servers.discard(self.server)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The exit status of a test script that could not run here; tests/CMakeLists.txt gives it
# to ctest as SKIP_RETURN_CODE, so that ctest counts the script as skipped, not passed.
SKIPPED = 77


class Skip(Exception):
    """Raised by a case that cannot run on this machine, with the reason."""


def skip(reason):
    """Ends a test script that cannot run here (a missing tool, a build of another kind, no
    rights to mount): it says why and exits with SKIPPED."""
    import sys
    print("skip: " + reason)
    print("0 passed, 0 failed")
    sys.exit(SKIPPED)


def run_cases(cases):
    """Runs test functions, prints a closing line the CI can read, exits non-zero on failure:
    1 when any case failed, else SKIPPED when any case could not run here (raised Skip)."""
    import sys
    import traceback
    passed = failed = skipped = 0
    for case in cases:
        try:
            case()
            passed += 1
            print("ok   %s" % case.__name__)
        except Skip as reason:
            skipped += 1
            print("skip %s: %s" % (case.__name__, reason))
        except Exception:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print("FAIL %s" % case.__name__)
            traceback.print_exc()
    print("%d passed, %d failed" % (passed, failed) + (", %d skipped" % skipped if skipped else ""))
    sys.exit(1 if failed else SKIPPED if skipped else 0)


def run_cases_parallel(cases, jobs, label):
    """Runs (name, function) cases on `jobs` threads, each case its own panes; prints a line
    per case with its time, the total, and the closing line the CI can read. Returns the
    exit status (1 when any case failed)."""
    import concurrent.futures
    import traceback
    start = time.monotonic()
    passed = failed = 0

    def timed(case):
        name, run = case
        began = time.monotonic()
        try:
            run()
            return name, None, time.monotonic() - began
        except Exception:  # noqa: BLE001 - report every failure and go on
            return name, traceback.format_exc(), time.monotonic() - began

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, error, took in pool.map(timed, cases):
            if error is None:
                passed += 1
                print("ok   %s (%.1fs)" % (name, took), flush=True)
            else:
                failed += 1
                print("FAIL %s (%.1fs)\n%s" % (name, took, error), flush=True)
    print("%s: %.1fs" % (label, time.monotonic() - start))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
