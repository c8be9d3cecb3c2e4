"""The real dq2270 through every bench fault at every menu choice that talks to the DQ2270,
on three backends: the built-in simulator, the Prologix-style adapter backend against
dq2270-sim, and the linux-gpib backend on the stand-in libgpib.so.0 that carries the calls
out on the simulator (tests/gpib/stand_in).

Each case starts the program in a tmux pane of its own (and, for the adapter, a dq2270-sim
server on a free loopback port), runs one menu choice under one fault, acknowledges every
message while recording it and the time it took to come, and checks: the messages and GPIB
error lines with the cause in words under each, no driver call beyond the transfer bound
(from --trace), no wait beyond its bound, the menu back afterwards, a settings file that a
failed store leaves as it was, and the terminal given back at the end. A completion wait
has no time limit: one of 75 s whose polls answer ends in a waveform. Independent cases
run in parallel threads.

Timing bounds hold on a release build only; on other builds the script says so and exits
77, which ctest counts as skipped.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, Pane, run_cases_parallel, skip  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios_faults")
SIM_SERVER = os.path.join(BUILD, "dq2270-sim")
STAND_IN_DIR = os.environ.get("DQ_GPIB_SIM_STAND_IN_DIR",
                              os.path.join(BUILD, "tests", "gpib_sim_stand_in"))
BACKENDS = ("sim", "prologix", "linux-gpib")

MENU_TITLE = "*** DQ2270 MAIN MENU ***"
MENU_PROMPT = "Enter choice (1 to 10): ?"
PRESS_SPACE = "Press <Space Bar> to continue"
NO_COMPLETION = "No completion reported by DQ2270"
CANCELLED = "Wait for DQ2270 completion cancelled"
NO_WAVEFORM = "No waveforms acquired yet"
READY_ATC = "Ready to acquire a DQ2270 ATC waveform"
STATUS_ZERO = "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0"
STORED = "Settings transfer complete"
STORE_FAILED = "Error when trying to save settings to/from DQ2270"
RECALL_FAILED = "Error when trying to send settings to/from DQ2270"
GROUND_OFF = "Ground reference is disabled"
GROUND_ON = "Ground reference is enabled"

# The GPIB error lines of the faults: no listener (ENOL), a timed-out read or poll (EABO
# with TIMO), and a dropped link (EDVR with the system's ECONNRESET in IBCNT).
WRITE_NO_LISTENER = "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0"
READ_TIMEOUT = "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0"
POLL_TIMEOUT = "ERROR HANDLING SRQ, IBSTA= $C000, IBERR= 6, IBCNT= 0"
BLOCK_TIMEOUT = "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0"
# The data part of the block ends early with END after 100 bytes: a failed read.
BLOCK_SHORT = "GPIB error reading waveform, IBSTA=$2100, IBERR= 0, IBCNT= 100"
WRITE_DROPPED = "GPIB error on write, IBSTA=$8000, IBERR= 0, IBCNT= 104"
READ_DROPPED = "GPIB error on read, IBSTA=$8000, IBERR= 0, IBCNT= 104"
POLL_DROPPED = "ERROR HANDLING SRQ, IBSTA= $8000, IBERR= 0, IBCNT= 104"
BLOCK_DROPPED = "GPIB error reading waveform, IBSTA=$8000, IBERR= 0, IBCNT= 104"

# The causes under the GPIB error lines: a transfer that timed out, a serial poll that
# timed out and a dropped link, as each backend words them; the others are the same on all.
CAUSE_NO_LISTENER = ("No listener at GPIB address 0: is the DQ2270 on and set to that "
                     "address? (choice 9 sets the address)")
CAUSE_TIMEOUT = "No answer from the DQ2270 within 3 s"
CAUSE_POLL_TIMEOUT = {"sim": CAUSE_TIMEOUT, "linux-gpib": CAUSE_TIMEOUT,
                      "prologix": "No answer from the DQ2270 to a serial poll"}
CAUSE_DROPPED = {"sim": "Connection reset by peer (system error 104)",
                 "linux-gpib": "Connection reset by peer (system error 104)",
                 "prologix": "The adapter closed the connection"}
CAUSE_ESC = "The wait for completion was ended with Esc and the DQ2270 cleared"
CAUSE_SHORT = "The block's data ended after 100 of its 1024 bytes"

TRANSFER_BOUND = 3.0  # seconds a transfer may take before it times out
FAILED_POLLS = 3  # failed polls in a row that end a completion wait
LONG_ACQUISITION = 75.0  # seconds the acquisition of the scenario long_atc takes
MARGIN = 2.5  # seconds of room for a loaded machine

# The settings file that every store case finds on drive C before it starts.
PREVIOUS_SETTINGS = (b"MODE DIG;DIG DAT;OPC ON;XYZ ATC\r\n"
                     b"VS1 1.0E-1;CPL AC;VO1 0.0E+0\r\n"
                     b"HS1 5.0E-4;MOD NORM;TRS AUTO\r\n")
# What a store writes of the simulator's power-up settings.
DEFAULT_SETTINGS = (b"MODE DIG;DIG DAT;OPC ON;XYZ ATC\r\n"
                    b"VS1 5.0E-2;CPL DC;VO1 0.0E+0\r\n"
                    b"HS1 2.0E-4;MOD NORM;TRS AUTO\r\n")


def release_build():
    """True when the binaries come from a release build (the timing bounds assume one)."""
    if "build-asan" in BUILD or "build-debug" in BUILD:
        return False
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            cache = f.read()
    except OSError:
        return True
    build_type = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M)
    sanitized = re.search(r"^DQ_SANITIZE:\w+=(ON|1|TRUE|YES)$", cache, re.M | re.I)
    return bool(build_type and build_type.group(1) == "Release" and not sanitized)


class SimServer:
    """dq2270-sim on a free loopback port (port 0: the server picks one), one scenario."""

    def __init__(self, scenario):
        self.proc = subprocess.Popen(
            [SIM_SERVER, "--listen", "127.0.0.1:0", "--scenario", scenario],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        match = re.match(r"listening on (127\.0\.0\.1:\d+)$", line.strip())
        if not match:
            self.proc.kill()
            raise AssertionError("dq2270-sim did not listen: %r %s" % (line, self.proc.stderr.read()))
        self.address = match.group(1)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        assert self.proc.returncode == 0, "dq2270-sim ended with %r" % self.proc.returncode


class Session:
    """One run of dq2270 on one backend and one scenario, with its own drive C and trace.

    The screen is read in states: a message waiting for a key (its text is the line above
    "Press <Space Bar> to continue", or above the rows of a GPIB error's cause, which begin
    with two blanks), the menu waiting for a choice, a prompt, or a completion wait whose
    dots grow. A state is (kind, text, cause)."""

    def __init__(self, backend, scenario):
        self.server = None
        self.drive = tempfile.mkdtemp(prefix="dq2270-drive-")
        self.trace = self.drive + ".trace"
        path = os.path.join(SCENARIOS, scenario + ".scn")
        env = None
        if backend == "sim":
            gpib = "sim:" + path
        elif backend == "linux-gpib":
            gpib = "linux-gpib"
            env = {"LD_LIBRARY_PATH": STAND_IN_DIR, "DQ_GPIB_STAND_IN_SCENARIO": path}
        else:
            self.server = SimServer(path)
            gpib = "prologix:" + self.server.address
        self.pane = Pane(["--gpib", gpib, "--drive", "C=" + self.drive, "--trace", self.trace],
                         env=env)
        self.messages = []  # (message, seconds from the key before it to its appearance)
        self.causes = []  # (message, the cause in words under it, or None)
        self.waits = []  # (how a completion wait ended, seconds)
        self.last_key_time = time.monotonic()
        self.last_screen = ""

    def close(self):
        try:
            self.pane.close()
            shutil.rmtree(self.pane.dir, ignore_errors=True)
        finally:
            if self.server:
                self.server.close()
            shutil.rmtree(self.drive, ignore_errors=True)
            if os.path.exists(self.trace):
                os.unlink(self.trace)

    # --- reading the screen -------------------------------------------------------------

    def rows(self):
        return [row.rstrip() for row in self.pane.lines()]

    @staticmethod
    def state_of(rows):
        filled = [r for r in rows if r.strip()]
        if not filled:
            return None
        last = filled[-1]
        if last == PRESS_SPACE and len(filled) >= 2:
            at = len(filled) - 2
            while at > 0 and filled[at].startswith("  "):
                at -= 1
            cause = " ".join(r[2:] for r in filled[at + 1:-1])
            return ("message", filled[at], cause or None)
        if last == MENU_PROMPT and rows[0].strip() == MENU_TITLE:
            return ("menu", None, None)
        if last.endswith("."):
            return ("dots", last, None)
        return ("prompt", last, None)

    def key(self, *keys, text=None):
        self.last_screen = self.pane.screen()
        if text is not None:
            self.pane.type(text)
        if keys:
            self.pane.send(*keys)
        self.last_key_time = time.monotonic()

    def next_state(self, timeout):
        """Waits for a screen other than the one of the last key showing a message, the menu
        or a completion wait that polls: dots that grow by two or more within half a
        second (a wait whose polls time out is left to end by itself)."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.pane.screen()
            state = None
            if screen != self.last_screen:
                state = self.state_of([row.rstrip() for row in screen.split("\n")])
            if state is not None and state[0] == "dots":
                time.sleep(0.5)
                later = self.state_of(self.rows())
                if (later and later[0] == "dots" and later[1].startswith(state[1])
                        and len(later[1]) >= len(state[1]) + 2):
                    return later, time.monotonic() - self.last_key_time
            elif state is not None and state[0] in ("message", "menu"):
                # A screen caught in the middle of a frame is seen again unchanged.
                time.sleep(0.05)
                if self.pane.screen() == screen:
                    return state, time.monotonic() - self.last_key_time
            if os.path.exists(self.pane.status_file):
                raise AssertionError("the program ended; stderr: %s\nscreen:\n%s"
                                     % (self.pane.stderr(), screen))
            if time.monotonic() > deadline:
                raise AssertionError("nothing new within %.1fs; screen:\n%s" % (timeout, screen))
            time.sleep(0.1)

    def wait_prompt(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            state = self.state_of(self.rows())
            if state and state[0] == "prompt" and text in state[1]:
                return
            if time.monotonic() > deadline:
                raise AssertionError("no prompt %r; screen:\n%s" % (text, self.pane.screen()))
            time.sleep(0.08)

    def leave_dots(self, timeout):
        """Waits until the completion wait's dots are no longer the last line."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.state_of(self.rows())
            if state and state[0] != "dots":
                self.last_screen = None  # what follows counts as new
                return time.monotonic() - self.last_key_time
            if time.monotonic() > deadline:
                raise AssertionError("the completion wait did not end within %.1fs; screen:\n%s"
                                     % (timeout, self.pane.screen()))
            time.sleep(0.1)

    # --- acting ---------------------------------------------------------------------------

    def to_menu(self, completion="esc"):
        """Acknowledges every message until the menu is back; returns the messages seen. A
        completion wait is ended with Esc, or with completion='self' left to end by itself."""
        seen = []
        while True:
            state, took = self.next_state(FAILED_POLLS * TRANSFER_BOUND + 10)
            if state[0] == "menu":
                return seen
            if state[0] == "message":
                self.messages.append((state[1], took))
                self.causes.append((state[1], state[2]))
                seen.append(state[1])
                self.key("Space")
            elif completion == "esc":
                self.key("Escape")
                self.waits.append(("esc", self.leave_dots(TRANSFER_BOUND + MARGIN)))
            else:
                self.leave_dots(LONG_ACQUISITION + MARGIN + 5)
                self.waits.append(("self", time.monotonic() - self.last_key_time))

    def choose(self, choice, answers=(), completion="esc"):
        """Runs one menu choice, answering its prompts in turn: (prompt text, reply). The
        choice is seen typed before Enter: a choice that comes back to the menu with nothing
        to say then shows a menu other than the one of the key."""
        self.pane.type(str(choice))
        deadline = time.monotonic() + 10
        while not any(row.startswith(MENU_PROMPT) and row[len(MENU_PROMPT):].strip() == str(choice)
                      for row in self.rows()):
            assert time.monotonic() < deadline, "the choice did not show:\n" + self.pane.screen()
            time.sleep(0.02)
        self.key("Enter")
        for prompt, reply in answers:
            self.wait_prompt(prompt)
            self.key("Enter", text=reply)
        return self.to_menu(completion)

    def end(self):
        """Choice 10, then checks that the terminal is given back as it was."""
        self.key("Enter", text="10")
        status = self.pane.exit_status()
        assert status == 0, "exit status %d; screen:\n%s" % (status, self.pane.screen())
        restored, before, after = self.pane.stty_restored()
        assert restored, (before, after)
        self.pane.wait_for("Program ended. ", timeout=5)
        flags = self.pane.tmux("display-message", "-p", "#{alternate_on}").stdout.strip()
        assert flags == "0", "still on the alternate screen"
        assert MENU_TITLE not in self.pane.screen(), self.pane.screen()
        assert self.pane.stderr() == "", "standard error: " + self.pane.stderr()

    def trace_calls(self):
        """The call lines of the trace (notes, starting with "#", left out)."""
        try:
            with open(self.trace) as f:
                return [line for line in f.read().splitlines() if not line.startswith("#")]
        except OSError:
            return []


def check_timing(session, completion):
    """Every driver call within the transfer bound; every message within the bound of what
    came before it; a wait left to itself ended by three failed polls, or by completion
    after the whole long acquisition."""
    for line in session.trace_calls():
        m = re.search(r"\(([0-9.]+) ms\)( cause=.*)?$", line)
        assert m, "trace line without a duration: %r" % line
        assert float(m.group(1)) / 1000 <= TRANSFER_BOUND + 1.0, "call beyond its bound: " + line
    for message, took in session.messages:
        if message == NO_COMPLETION:
            bound = FAILED_POLLS * TRANSFER_BOUND + MARGIN
            assert took <= bound, (message, took, bound)
        elif message.startswith("Ground reference is"):
            # The plug-ins' settings put back, then a second's wait.
            assert took <= 2 * TRANSFER_BOUND + 1 + MARGIN, (message, took)
        else:
            assert took <= TRANSFER_BOUND + MARGIN, (message, took)
    for how, took in session.waits:
        if how == "esc":  # from the Esc to the end of the wait
            bound = TRANSFER_BOUND + MARGIN
        elif completion == "long":  # from the last key to the end of the wait
            assert took >= LONG_ACQUISITION, ("the long wait ended early", took)
            bound = LONG_ACQUISITION + MARGIN
        else:
            bound = FAILED_POLLS * TRANSFER_BOUND + MARGIN
        assert took <= bound, ("completion wait ended by " + how, took, bound)


def expected_cause(backend, message, before):
    """The cause under a GPIB error line on the backend (the message before it tells what
    ended a completion wait); None under other messages."""
    if not message.startswith(("GPIB error", "ERROR HANDLING SRQ")):
        return None
    if "IBERR= 2," in message:
        return CAUSE_NO_LISTENER
    if message == BLOCK_SHORT:
        return CAUSE_SHORT
    if "IBCNT= 104" in message:
        return CAUSE_DROPPED[backend]
    if message == BLOCK_TIMEOUT and before == CANCELLED:
        return CAUSE_ESC
    if message == POLL_TIMEOUT or (message == BLOCK_TIMEOUT and before == NO_COMPLETION):
        return CAUSE_POLL_TIMEOUT[backend]  # the block's line names the last failed poll's
    return CAUSE_TIMEOUT


def check_causes(session, backend):
    """Each GPIB error line has its cause in words under it, nothing else has one."""
    before = None
    for message, cause in session.causes:
        expected = expected_cause(backend, message, before)
        assert cause == expected, "under %r: %r, expected %r" % (message, cause, expected)
        before = message


def check_long_acquisition(session):
    """The long acquisition ended in a block read whole, with no device clear after the
    wait and its completion byte as the last poll's answer."""
    calls = [re.sub(r"^\S+ \S+ ", "", line) for line in session.trace_calls()]
    polls = [i for i, c in enumerate(calls) if c.startswith("ibrsp(")]
    assert polls, calls
    assert any(" -> spr=%d " % done in calls[polls[-1]] for done in (2, 18, 66, 82)), \
        calls[polls[-1]]
    after = calls[polls[-1] + 1:]
    assert not any(c.startswith("ibclr(") for c in after), after
    data = [c for c in after if c.startswith("ibrdi(")]
    assert len(data) == 1 and " ibsta=0x0" in data[0] and "ibcnt=1024 " in data[0], data


def check_cleared_after_wait(session, expected):
    """A completion wait that ended without completion clears the device at once."""
    if NO_COMPLETION not in expected and CANCELLED not in expected:
        return
    calls = [re.sub(r"^\S+ \S+ ", "", line) for line in session.trace_calls()]
    last_poll = max(i for i, c in enumerate(calls) if c.startswith("ibrsp("))
    assert any(c.startswith("ibclr(") for c in calls[last_poll + 1:]), \
        "no device clear after the wait:\n" + "\n".join(calls[last_poll - 2:])


# The commands each choice ends with, sent whatever became of the transfers before them.
CLOSING_COMMANDS = {
    3: ['"XYZ ATC;DIG DAT;ATC"', '"XYZ ATC"'],
    4: ['MODE DIG;DIG DAT;ATC;XYZ ATC"'],
    6: ['"XYZ SA"'],
}


def check_closing_commands(session, choice):
    wanted = CLOSING_COMMANDS.get(choice)
    if not wanted:
        return
    writes = [re.search(r"ibwrt\(ud=-?\d+, (.*)\) ibsta=", line).group(1)
              for line in session.trace_calls() if " ibwrt(" in line]
    last = writes[-len(wanted):]
    assert len(last) == len(wanted) and all(w.endswith(t) for w, t in zip(last, wanted)), \
        "the choice's closing commands: %r" % last


# --- the campaign ---------------------------------------------------------------------------
#
# For every fault and menu choice: the scenario and the messages, in order, one list per
# backend where they differ (linux-gpib, on the stand-in, meets what the built-in
# simulator meets unless it has a list of its own). The built-in driver keeps a dropped link down until the next
# ibfind (at a restart); the adapter backend connects again at its next call, so that only
# the transfer that met the drop fails. The adapter backend polls once after its device
# clear at start-up, one bus byte more than the built-in driver before the same transfer.

def same(messages):
    return {backend: messages for backend in BACKENDS}


def of(table, backend):
    """A backend's entry; linux-gpib's is the built-in simulator's where it has none of its
    own (the stand-in carries its calls out on the same simulator)."""
    if backend == "linux-gpib" and backend not in table:
        return table["sim"]
    return table[backend]


# Choice 1: (scenario, store messages, recall messages, the store keeps the old file).
STORE_RECALL = {
    "absent": ("absent", same([WRITE_NO_LISTENER, STORE_FAILED]),
               same([WRITE_NO_LISTENER, RECALL_FAILED]), True),
    # The vertical plug-in answers no query: the store stops at it.
    "silent": ("silent_vertical_0", same([READ_TIMEOUT, STORE_FAILED]), same([STORED]), True),
    "hang": ("hang", same([STORED]), same([STORED]), False),
    "short-block": ("short_block", same([STORED]), same([STORED]), False),
    # The link drops in the vertical plug-in's answer.
    "drop": ("drop_60", same([READ_DROPPED, STORE_FAILED]),
             {"sim": [WRITE_DROPPED, RECALL_FAILED], "prologix": [STORED]}, True),
}

# Choices 2 to 6: (scenario, messages, how a completion wait ends, then choice 7 shows
# "No waveforms acquired yet" since the acquisition failed).
ABSENT_READS = [WRITE_NO_LISTENER, READ_TIMEOUT, WRITE_NO_LISTENER, READ_TIMEOUT]
OTHER_CHOICES = {
    ("absent", 2): ("absent", same([POLL_TIMEOUT] * 3 + [STATUS_ZERO]), "esc", False),
    ("absent", 3): ("absent", same([WRITE_NO_LISTENER, NO_COMPLETION, WRITE_NO_LISTENER,
                                    WRITE_NO_LISTENER]), "esc", False),
    # No setting that could not be read is changed, so none is put back, and no level is
    # taken from a record that could not be read.
    ("absent", 4): ("absent", same(ABSENT_READS + [WRITE_NO_LISTENER, READ_TIMEOUT,
                                                   WRITE_NO_LISTENER, NO_COMPLETION,
                                                   BLOCK_TIMEOUT, GROUND_OFF,
                                                   WRITE_NO_LISTENER]), "esc", False),
    ("absent", 5): ("absent", same([READY_ATC] + ABSENT_READS + [WRITE_NO_LISTENER, NO_COMPLETION,
                                                                 BLOCK_TIMEOUT]), "esc", True),
    ("absent", 6): ("absent", same(ABSENT_READS + [WRITE_NO_LISTENER, NO_COMPLETION, BLOCK_TIMEOUT,
                                                   WRITE_NO_LISTENER]), "esc", True),
    # Silent units still take commands and answer serial polls.
    ("silent", 2): ("silent_mainframe_0", same([STATUS_ZERO]), "esc", False),
    ("silent", 3): ("silent_mainframe_0", same([]), "esc", False),
    # The timebase does not say its mode: it is left as it is and no level is taken.
    ("silent", 4): ("silent_timebase_0", same([READ_TIMEOUT, GROUND_OFF]), "esc", False),
    # The mainframe answers "VS1?" and then stops answering: "HS1?" times out, the block
    # (not a query's answer) still comes.
    ("silent", 5): ("silent_mainframe_1", same([READY_ATC, READ_TIMEOUT]), "esc", False),
    ("silent", 6): ("silent_mainframe_1", same([READ_TIMEOUT]), "esc", False),
    ("hang", 2): ("hang", same([STATUS_ZERO]), "esc", False),
    ("hang", 3): ("hang", same([CANCELLED]), "esc", False),
    ("hang", 4): ("hang", same([CANCELLED, BLOCK_TIMEOUT, GROUND_OFF]), "esc", False),
    ("hang", 5): ("hang", same([READY_ATC, CANCELLED, BLOCK_TIMEOUT]), "esc", True),
    ("hang", 6): ("hang", same([CANCELLED, BLOCK_TIMEOUT]), "esc", True),
    ("short-block", 2): ("short_block", same([STATUS_ZERO]), "esc", False),
    ("short-block", 3): ("short_block", same([]), "esc", False),
    # The data part ends early with EOI: the block read fails at once on its count.
    ("short-block", 4): ("short_block", same([BLOCK_SHORT, GROUND_OFF]), "esc", False),
    ("short-block", 5): ("short_block", same([READY_ATC, BLOCK_SHORT]), "esc", True),
    ("short-block", 6): ("short_block", same([BLOCK_SHORT]), "esc", True),
    # Built-in: the vertical plug-in's poll meets the drop and the timebase's fails after
    # it. Adapter: the mainframe's poll meets it, the others reconnect.
    ("drop", 2): ("drop_15", {"sim": [POLL_DROPPED, POLL_DROPPED, STATUS_ZERO],
                              "prologix": [POLL_DROPPED, STATUS_ZERO]}, "self", False),
    # The drop comes a few polls into the defect removal. Built-in: three failed polls end
    # the wait. Adapter: the next poll reconnects and the removal completes.
    ("drop", 3): ("drop_40", {"sim": [NO_COMPLETION, WRITE_DROPPED, WRITE_DROPPED],
                              "prologix": []}, "self", False),
    ("drop", 4): ("drop_600", {"sim": [BLOCK_DROPPED, WRITE_DROPPED, WRITE_DROPPED, GROUND_OFF,
                                       WRITE_DROPPED],
                               "prologix": [BLOCK_DROPPED, GROUND_OFF]}, "self", False),
    ("drop", 5): ("drop_600", same([READY_ATC, BLOCK_DROPPED]), "self", True),
    ("drop", 6): ("drop_600", {"sim": [BLOCK_DROPPED, WRITE_DROPPED],
                               "prologix": [BLOCK_DROPPED]}, "self", True),
    # An acquisition of 75 s: its polls answer all along, and the waveform comes.
    ("long", 5): ("long_atc", same([READY_ATC]), "long", False),
}

ANSWERS = {4: [("(Y/N)", "Y")], 6: [("Enter number of averages", "4")]}


def run_store_recall(backend, fault):
    scenario, store, recall, keeps_file = STORE_RECALL[fault]
    session = Session(backend, scenario)
    try:
        stored = os.path.join(session.drive, "DQ22SET.1")
        with open(stored, "wb") as f:
            f.write(PREVIOUS_SETTINGS)
        session.to_menu()
        session.messages.clear()
        seen = session.choose(1, [("Store or Recall", "S"), ("Enter file number", "1")])
        assert seen == of(store, backend), "store: %r" % seen
        with open(stored, "rb") as f:
            content = f.read()
        assert content == (PREVIOUS_SETTINGS if keeps_file else DEFAULT_SETTINGS), content
        assert os.listdir(session.drive) == ["DQ22SET.1"], os.listdir(session.drive)
        seen = session.choose(1, [("Store or Recall", "R"), ("Enter file number", "1")])
        assert seen == of(recall, backend), "recall: %r" % seen
        with open(stored, "rb") as f:
            assert f.read() == content, "the recall changed the file"
        check_timing(session, "esc")
        check_causes(session, backend)
        session.end()
    finally:
        session.close()


def run_choice(backend, fault, choice):
    scenario, expected, completion, acquisition_failed = OTHER_CHOICES[(fault, choice)]
    expected = of(expected, backend)
    session = Session(backend, scenario)
    try:
        session.to_menu()
        session.messages.clear()
        seen = session.choose(choice, ANSWERS.get(choice, ()),
                              "esc" if completion == "esc" else "self")
        assert seen == expected, "messages:\n  %s\nexpected:\n  %s" % (
            "\n  ".join(seen), "\n  ".join(expected))
        check_timing(session, completion)
        check_causes(session, backend)
        check_cleared_after_wait(session, expected)
        check_closing_commands(session, choice)
        if completion == "long":
            check_long_acquisition(session)
        if acquisition_failed:
            assert session.choose(7) == [NO_WAVEFORM]
        session.end()
    finally:
        session.close()


def cases():
    """(name, function, expected seconds) for every backend, fault and choice."""
    found = []
    for backend in BACKENDS:
        for fault in STORE_RECALL:
            found.append(("%s %s choice 1" % (backend, fault),
                          lambda b=backend, f=fault: run_store_recall(b, f), 5))
        for (fault, choice), (_, expected, completion, _) in OTHER_CHOICES.items():
            expected = of(expected, backend)
            # Longest first, so that the long ones overlap the many short ones.
            guess = TRANSFER_BOUND * sum(m in (READ_TIMEOUT, POLL_TIMEOUT, BLOCK_TIMEOUT)
                                         for m in expected)
            if completion == "long":
                guess += LONG_ACQUISITION
            elif fault == "absent" and NO_COMPLETION in expected:
                guess += FAILED_POLLS * TRANSFER_BOUND
            found.append(("%s %s choice %d" % (backend, fault, choice),
                          lambda b=backend, f=fault, c=choice: run_choice(b, f, c), guess))
    return sorted(found, key=lambda case: -case[2])


def main():
    if not release_build():
        skip("the fault campaign's timing bounds need a release build (%s)" % BUILD)
    if not os.path.exists(os.path.join(STAND_IN_DIR, "libgpib.so.0")):
        print("no stand-in libgpib.so.0 in %s (build the gpib_sim_stand_in target)" % STAND_IN_DIR)
        return 1
    jobs = int(os.environ.get("DQ_E2E_JOBS", "10"))
    return run_cases_parallel([(name, run) for name, run, _ in cases()], jobs, "fault campaign")


if __name__ == "__main__":
    sys.exit(main())
