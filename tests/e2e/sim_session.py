"""dq2270 on its built-in simulated DQ2270, driven in a tmux pane as an operator would.

A Session writes the test's scenario file into a temporary directory, starts the program
with --gpib sim:FILE and --trace FILE, and offers the operator's steps: choose at the main
menu, answer a prompt, acknowledge "Press <Space Bar> to continue". The driver trace tells
exactly what was sent to which unit: every ibsad line selects the secondary address that
the following writes, reads and serial polls reach.
"""
import os
import re
import shutil
import tempfile
import time

from harness import Pane

MENU_TITLE = "                         *** DQ2270 MAIN MENU ***"
MENU_PROMPT = "Enter choice (1 to 10): ?"
CONTINUE = "Press <Space Bar> to continue"


class Call:
    """One driver call of the trace."""

    def __init__(self, stamp, name, args, result, ibsta, iberr, ibcnt, ms, sad, cause=None):
        self.stamp = stamp      # wall-clock seconds since midnight when the call began
        self.name = name        # "ibwrt", "ibrd", "ibrsp", "ibsad", ...
        self.args = args        # arguments after ud=, data as text (bytes as latin-1)
        self.result = result    # the text after " -> " (a read's data as text, "spr=82")
        self.ibsta = ibsta
        self.iberr = iberr
        self.ibcnt = ibcnt
        self.ms = ms            # how long the call took
        self.sad = sad          # the secondary address selected when the call was made
        self.cause = cause      # the backend's words for a failure, or None

    def __repr__(self):
        return "%s@%s(%r)->%r" % (self.name, self.sad, self.args, self.result)


_TAIL = re.compile(r" ibsta=0x([0-9A-F]{4}) iberr=(-?\d+) ibcnt=(-?\d+) \(([0-9.]+) ms\)"
                   r'( cause="(?:[^"\\]|\\.)*")?$')
_UNESCAPE = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def _quoted(text, i):
    """The quoted text starting at text[i] == '"': (its content, index after it)."""
    out = []
    i += 1
    while text[i] != '"':
        if text[i] == "\\" and text[i + 1] == "x":
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 3
        elif text[i] == "\\":
            i += 1
            out.append(_UNESCAPE[text[i]])
        else:
            out.append(text[i])
        i += 1
    return "".join(out), i + 1


def _hex(text, i):
    """The bytes written "<25 04 01>" starting at text[i] == '<', as a latin-1 text: (the
    bytes, index after them)."""
    end = text.index(">", i)
    return bytes.fromhex(text[i + 1:end]).decode("latin-1"), end + 1


def parse_line(line):
    tail = _TAIL.search(line)
    if not tail:
        raise ValueError("not a trace line: %r" % line)
    _, clock, rest = line[:tail.start()].split(" ", 2)
    h, m, s = clock.split(":")
    stamp = int(h) * 3600 + int(m) * 60 + float(s)
    name, rest = rest.split("(", 1)
    args = []
    i = 0
    while rest[i] != ")":
        if rest[i] == '"':
            value, i = _quoted(rest, i)
        elif rest[i] == "<":
            value, i = _hex(rest, i)
        else:
            j = i
            while rest[j] not in ",)":
                j += 1
            value, i = rest[i:j], j
        args.append(value)
        if rest[i] == ",":
            i += 2
    rest = rest[i + 1:]
    result = None
    if rest.startswith(" -> "):
        rest = rest[4:]
        if rest.startswith('"'):
            result = _quoted(rest, 0)[0]
        elif rest.startswith("<"):
            result = _hex(rest, 0)[0]
        else:
            result = rest
    if args and args[0].startswith("ud="):
        args = args[1:]
    cause = _quoted(tail.group(5), len(" cause="))[0] if tail.group(5) else None
    return Call(stamp, name, args, result, int(tail.group(1), 16), int(tail.group(2)),
                int(tail.group(3)), float(tail.group(4)), None, cause)


def read_trace(path):
    """Every call of the trace file, each with the secondary address it went to (the lines
    that start runs, and notes, left out)."""
    calls = []
    sad = None
    if not os.path.exists(path):
        return calls
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            call = parse_line(line)
            if call.name == "ibsad":
                sad = int(call.args[0])
            call.sad = sad
            calls.append(call)
    return calls


def writes(calls):
    """(secondary address, command text) of every ibwrt, in order."""
    return [(c.sad, c.args[0]) for c in calls if c.name == "ibwrt"]


class Session:
    def __init__(self, scenario="", args=(), env=None, width=80, height=25, gpib=None):
        """gpib: another backend than the simulator on the scenario (replay:FILE)."""
        self.dir = tempfile.mkdtemp(prefix="dq2270-sim-")
        self.scenario = os.path.join(self.dir, "bench.scn")
        self.trace_path = os.path.join(self.dir, "trace.txt")
        with open(self.scenario, "w") as f:
            f.write(scenario)
        self.pane = Pane(["--gpib", gpib or "sim:" + self.scenario, "--trace", self.trace_path]
                         + list(args), width=width, height=height, env=env)
        self.causes = []  # (message, the cause under it or None) of every message seen

    def close(self):
        self.pane.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The screen.
    def rows(self):
        """The 25 rows of the pane, without trailing blanks."""
        return [r.rstrip() for r in self.pane.lines()[:25]]

    def text(self):
        return "\n".join(self.rows())

    def wait_until(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("waited %.1fs for %s; screen:\n%s"
                                     % (timeout, what, "\n".join(rows)))
            time.sleep(0.03)

    def wait_for(self, text, timeout=10.0):
        return self.wait_until(lambda rows: text in "\n".join(rows), repr(text), timeout)

    @staticmethod
    def at_menu(rows):
        """The menu drawn afresh, waiting for a choice with nothing typed yet."""
        return (rows[0] == MENU_TITLE and rows[14] == MENU_PROMPT
                and not any(rows[15:]))

    @staticmethod
    def last_row(rows):
        filled = [r for r in rows if r]
        return filled[-1] if filled else ""

    def wait_menu(self, timeout=10.0):
        return self.wait_until(self.at_menu, "the main menu", timeout)

    @staticmethod
    def message_of(rows):
        """(message, cause) of a screen that waits for a message's key: the message is the
        row above CONTINUE, or above the rows of a GPIB error's cause, which begin with
        two blanks; the cause is their text (None when there is none)."""
        filled = [r for r in rows if r]
        at = len(filled) - 2
        while at > 0 and filled[at].startswith("  "):
            at -= 1
        cause_rows = [r[2:] for r in filled[at + 1:-1]]
        return filled[at], (" ".join(cause_rows) if cause_rows else None)

    def wait_continue(self, timeout=10.0):
        """Waits for a message to acknowledge; returns the message (the row above, or the
        GPIB error line above its cause, which self.causes records)."""
        rows = self.wait_until(lambda r: self.last_row(r) == CONTINUE, CONTINUE, timeout)
        message, cause = self.message_of(rows)
        self.causes.append((message, cause))
        return message

    # The operator's steps.
    def enter(self, text):
        """Types a reply and Enter."""
        if text:
            self.pane.type(text)
        self.pane.send("Enter")

    def choose(self, choice):
        self.wait_menu()
        self.enter(str(choice))

    def press(self, key, timeout=20.0):
        """Sends one key (a tmux key name) and waits until the screen shows its effect."""
        before = self.rows()
        self.pane.send(key)
        self.wait_until(lambda rows: rows != before, "the screen to change after " + key,
                        timeout)

    def acknowledge(self, expected=None, timeout=10.0):
        """Waits for a message, checks it when given, and acknowledges it with Space."""
        message = self.wait_continue(timeout)
        if expected is not None:
            assert message == expected, "message %r, expected %r" % (message, expected)
        self.press("Space")
        return message

    def messages_until_menu(self, timeout=15.0):
        """Acknowledges every message until the menu is back.

        Returns (message, seconds it took to appear after the previous key) in order."""
        seen = []
        start = time.monotonic()
        while True:
            rows = self.wait_until(
                lambda r: self.at_menu(r) or self.last_row(r) == CONTINUE,
                "a message or the menu", timeout)
            if self.at_menu(rows):
                return seen
            message, cause = self.message_of(rows)
            self.causes.append((message, cause))
            seen.append((message, time.monotonic() - start))
            start = time.monotonic()
            self.press("Space")

    def start_up(self, messages=()):
        """Acknowledges the start-up messages (GPIB errors) and waits for the menu."""
        got = [m for m, _ in self.messages_until_menu()]
        assert got == list(messages), got

    # The driver trace.
    def calls(self):
        return read_trace(self.trace_path)

    def mark(self):
        """The number of calls so far, to look at what a later step sent."""
        return len(self.calls())

    def calls_since(self, mark):
        return self.calls()[mark:]
