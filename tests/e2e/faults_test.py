"""The real dq2270 against a faulty simulated DQ2270 at every menu choice that talks to it:
the device absent, a unit that stops answering, a block cut short, a dropped link. Each
case checks the messages the operator acknowledges, in order, with the cause in words
under each GPIB error line, that the menu comes back, and that no wait lasts longer than
its bound: a transfer times out after the scenario's transfer timeout, and the completion
poll gives up after three failed polls in a row.
"""
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import run_cases  # noqa: E402
from sim_session import Session, writes  # noqa: E402

W2 = "GPIB error on write, IBSTA=$8000, IBERR= 2, IBCNT= 0"
R6 = "GPIB error on read, IBSTA=$C000, IBERR= 6, IBCNT= 0"
SRQ = "ERROR HANDLING SRQ, IBSTA= $C000, IBERR= 6, IBCNT= 0"
NO_COMPLETION = "No completion reported by DQ2270"
WAVE6 = "GPIB error reading waveform, IBSTA=$C000, IBERR= 6, IBCNT= 0"
# A data part that ends early with END: a failed read, reported with its count.
WAVE_SHORT = "GPIB error reading waveform, IBSTA=$2100, IBERR= 0, IBCNT= 100"
READY = "Ready to acquire a DQ2270 ATC waveform"
ZERO_STATUS = "MAINFRAME SRQ: 0, VERTICAL PLUGGIN SRQ: 0, TIMEBASE SRQ: 0"
DISABLED = "Ground reference is disabled"
NO_LISTENER = ("No listener at GPIB address 0: is the DQ2270 on and set to that address? "
               "(choice 9 sets the address)")

AVERAGES = ("Enter number of averages", "16")
GROUND_YES = ("Define & use a ground reference", "y")
STORE = [("Store or Recall", "S"), ("Enter file number", "3")]
RECALL = [("Store or Recall", "R"), ("Enter file number", "3")]
SETTINGS = b"MODE DIG\r\nVS1 5.0E-2\r\nHS1 2.0E-4\r\n"

MARGIN = 4.0  # seconds of slack for a loaded machine, over a whole menu choice


def scenario(timeout, faults):
    return "[timing]\nfactor = 0\ntransfer-timeout = %s\n[faults]\n%s\n" % (timeout, faults)


class Case:
    def __init__(self, name, faults, timeout, choice, replies, messages, timeouts,
                 start=(), before=(), check=None):
        self.name = name
        self.faults = faults
        self.timeout = timeout      # the scenario's transfer timeout, seconds
        self.choice = choice
        self.replies = replies      # (text of the prompt, reply) in order
        self.messages = messages    # every message acknowledged, in order
        self.timeouts = timeouts    # transfers that must wait out the timeout
        self.start = start          # the messages of the start-up
        self.before = before        # choices made first, each a (choice, replies, messages)
        self.check = check          # more checks on the calls of the choice


def run(case):
    drive = tempfile.mkdtemp(prefix="dq2270-drive-")
    try:
        with open(os.path.join(drive, "DQ22SET.3"), "wb") as f:
            f.write(SETTINGS)
        with Session(scenario(case.timeout, case.faults), ["--drive", "C=" + drive]) as s:
            s.start_up(list(case.start))
            for choice, replies, messages in case.before:
                got = make_choice(s, choice, replies)
                assert [m for m, _ in got] == messages, got
            mark = s.mark()
            seen_causes = len(s.causes)
            began = time.monotonic()
            got = make_choice(s, case.choice, case.replies)
            took = time.monotonic() - began
            calls = s.calls_since(mark)
            assert [m for m, _ in got] == case.messages, "%s: %r" % (case.name, got)
            check_causes(case, s.causes[seen_causes:])
            check_bounds(case, got, took, calls)
            if case.check:
                case.check(calls)
    finally:
        shutil.rmtree(drive, ignore_errors=True)


def make_choice(s, choice, replies):
    s.choose(choice)
    for prompt, reply in replies:
        s.wait_for(prompt)
        s.enter(reply)
    # No message may take longer than three failed polls of the longest timeout in use.
    return s.messages_until_menu(timeout=3 * 3.0 + MARGIN)


def expected_cause(line, timeout):
    """The cause the built-in simulator gives under a GPIB error line."""
    if "IBERR= 2," in line:
        return NO_LISTENER
    short = re.match(r"GPIB error reading waveform, IBSTA=\$2100, IBERR= 0, IBCNT= (\d+)$", line)
    if short:
        return "The block's data ended after %s of its 1024 bytes" % short.group(1)
    if "IBCNT= 104" in line:
        return "Connection reset by peer (system error 104)"
    if "IBSTA=$C000" in line or "IBSTA= $C000" in line:
        return "No answer from the DQ2270 within %g s" % timeout
    raise AssertionError("no cause known for %r" % line)


def check_causes(case, causes):
    """Every GPIB error line has its cause under it; no other message has one."""
    for message, cause in causes:
        if message.startswith(("GPIB error", "ERROR HANDLING SRQ")):
            assert cause == expected_cause(message, case.timeout), (case.name, message, cause)
        else:
            assert cause is None, (case.name, message, cause)


def check_bounds(case, got, took, calls):
    limit = case.timeout
    # Every driver call ends within the transfer timeout.
    slow = [c for c in calls if c.ms > limit * 1000 + 500]
    assert not slow, "%s: calls beyond the timeout: %r" % (case.name, slow)
    # Exactly the expected transfers wait the timeout out; everything else is at once.
    waited = [c for c in calls if c.ms >= limit * 1000 * 0.8]
    assert len(waited) == case.timeouts, "%s: %r" % (case.name, waited)
    # Between two messages at most the three failed polls of a completion wait.
    longest = max(t for _, t in got) if got else 0.0
    assert longest <= 3 * limit + 2.0, "%s: %r" % (case.name, got)
    # The whole choice: its timeouts, with some slack for each key and for the machine.
    bound = case.timeouts * limit + MARGIN + 0.3 * len(got)
    assert took <= bound, "%s took %.1fs, bound %.1fs" % (case.name, took, bound)


def no_write_of(*texts):
    def check(calls):
        sent = [t for _, t in writes(calls)]
        for text in texts:
            assert text not in sent, "%r was sent: %r" % (text, sent)
    return check


def all_of(*checks):
    def check(calls):
        for one in checks:
            one(calls)
    return check


def last_write(expected):
    def check(calls):
        assert writes(calls)[-1] == expected, writes(calls)
    return check


def ground_restores(expected):
    def check(calls):
        sent = writes(calls)
        restores = [(sad, t) for sad, t in sent if t in ("CPL DC", "MOD NORM")]
        assert restores == expected, sent
        assert sent[-1][1].endswith("MODE DIG;DIG DAT;ATC;XYZ ATC"), sent
    return check


ABSENT = "device-absent = yes"
START_ABSENT = [W2]

CASES = [
    # The device switched off: writes find no listener, reads and polls time out.
    Case("absent: serial poll", ABSENT, 3, 2, [], [SRQ, SRQ, SRQ, ZERO_STATUS], 3,
         start=START_ABSENT),
    Case("absent: defect removal", ABSENT, 0.5, 3, [], [W2, NO_COMPLETION, W2, W2], 3,
         start=START_ABSENT),
    Case("absent: ground reference", ABSENT, 0.5, 4, [GROUND_YES],
         [W2, R6, W2, R6, W2, R6, W2, NO_COMPLETION, WAVE6, DISABLED, W2], 6,
         start=START_ABSENT, check=no_write_of("CPL GND", "MOD PPA")),
    Case("absent: ATC acquisition", ABSENT, 0.5, 5, [],
         [READY, W2, R6, W2, R6, W2, NO_COMPLETION, WAVE6], 5, start=START_ABSENT),
    Case("absent: averaged acquisition", ABSENT, 0.5, 6, [AVERAGES],
         [W2, R6, W2, R6, W2, NO_COMPLETION, WAVE6, W2], 5, start=START_ABSENT),
    Case("absent: settings store", ABSENT, 0.5, 1, STORE,
         [W2, "Error when trying to save settings to/from DQ2270"], 0, start=START_ABSENT),
    Case("absent: settings recall", ABSENT, 0.5, 1, RECALL,
         [W2, "Error when trying to send settings to/from DQ2270"], 0, start=START_ABSENT),
    # A mainframe that answers two queries (the first acquisition) and then no more.
    Case("mainframe stops answering: ATC acquisition", "silent-mainframe = 2", 3, 5, [],
         [READY, R6, R6], 2, before=[(5, [], [READY])]),
    # A vertical plug-in that never answers: its coupling is neither read nor changed.
    Case("silent vertical: ground reference", "silent-vertical = 0", 0.5, 4, [GROUND_YES],
         [R6, DISABLED], 1,
         check=all_of(no_write_of("CPL GND"), ground_restores([(98, "MOD NORM")]))),
    Case("silent timebase: settings store", "silent-timebase = 0", 0.5, 1, STORE,
         [R6, "Error when trying to save settings to/from DQ2270"], 1),
    # The block stops after 100 data bytes: the short data part is a failed read at once.
    Case("short block: ATC acquisition", "short-block = 100", 3, 5, [], [READY, WAVE_SHORT],
         0),
    Case("short block: averaged acquisition", "short-block = 100", 0.5, 6, [AVERAGES],
         [WAVE_SHORT], 0, check=last_write((96, "XYZ SA"))),
    Case("short block: ground reference", "short-block = 100", 0.5, 4, [GROUND_YES],
         [WAVE_SHORT, DISABLED], 0,
         check=ground_restores([(97, "CPL DC"), (98, "MOD NORM")])),
    # The link drops in the middle of the block.
    Case("link drop: ATC acquisition", "drop-after-bytes = 600", 0.5, 5, [],
         [READY, "GPIB error reading waveform, IBSTA=$8000, IBERR= 0, IBCNT= 104"], 0),
]


def make_test(case):
    def test():
        run(case)
    test.__name__ = "test_" + "".join(ch if ch.isalnum() else "_" for ch in case.name)
    return test


if __name__ == "__main__":
    run_cases([make_test(case) for case in CASES])
