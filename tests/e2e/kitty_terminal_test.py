"""The real dq2270 on a pseudo-terminal whose other end is a fake kitty-graphics terminal
played by this test: it answers the kitty query as Konsole does (and, as kitty does, the
trial frame edit, or not), keeps the image that a=T sends and applies a=f edits only when it
said so. A cursor step in the graph must change the picture it shows either way."""
import base64
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, run_cases  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"
CELL = (8, 14)


class FakeKittyTerminal:
    def __init__(self, args, applies_edits, answer_delay=0.0):
        """answer_delay: seconds before the query's answer, as a terminal on a cold start
        takes (kitty's first answers: 150 to 220 ms)."""
        self.applies_edits = applies_edits
        self.answer_delay = answer_delay
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 25, 80, 80 * CELL[0], 25 * CELL[1]))
        self.output = bytearray()
        self.scanned = 0
        self.pending = None  # keys and payload of a command sent in chunks
        self.image = None    # (width, height, bytearray of RGB)
        self.replacements = 0
        self.edits = 0

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [DQ2270] + args, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
            preexec_fn=controlling_terminal,
            env=dict(os.environ, TERM="xterm-256color", COLORTERM=""))
        os.close(slave)

    def answer(self, data):
        os.write(self.master, data)

    def scan(self):
        """Answers the queries and plays the graphics commands that arrived complete."""
        while True:
            data = bytes(self.output)
            starts = [i for i in (data.find(b"\x1b_G", self.scanned),
                                  data.find(b"\x1b[6n", self.scanned),
                                  data.find(b"\x1b[c", self.scanned)) if i >= 0]
            if not starts:
                return
            at = min(starts)
            if data.startswith(b"\x1b[6n", at):
                self.answer(b"\x1b[5;1R")  # a terminal that switches: the cursor restored
                self.scanned = at + 4
            elif data.startswith(b"\x1b[c", at):
                self.answer(b"\x1b[?62;c")
                self.scanned = at + 3
            else:
                end = data.find(b"\x1b\\", at)
                if end < 0:
                    return
                self.command(data[at + 3:end].decode())
                self.scanned = end + 2

    def command(self, body):
        keys, _, payload = body.partition(";")
        if self.pending is None:
            self.pending = [keys, ""]
        self.pending[1] += payload
        if dict(k.split("=", 1) for k in keys.split(",") if "=" in k).get("m") == "1":
            return
        all_keys, data = self.pending
        self.pending = None
        k = dict(pair.split("=", 1) for pair in all_keys.split(",") if "=" in pair)
        action = k.get("a")
        if action == "q":  # the kitty query: answered, as Konsole answers it
            time.sleep(self.answer_delay)
            self.answer(b"\x1b_Gi=%s;OK\x1b\\" % k["i"].encode())
        elif action == "f" and k.get("i") == "32" and "s" in k and self.image is None:
            # The trial edit of the query (its own 1x1 image): answered only by a
            # terminal that applies edits.
            if self.applies_edits:
                self.answer(b"\x1b_Gi=32;OK\x1b\\")
        elif action == "T":
            self.replacements += 1
            width, height = int(k["s"]), int(k["v"])
            rgb = zlib.decompress(base64.b64decode(data))
            assert len(rgb) == width * height * 3
            self.image = (width, height, bytearray(rgb))
        elif action == "f" and self.image is not None:
            self.edits += 1
            if not self.applies_edits:
                return
            width, _, rgb = self.image
            x0, y0, w, h = int(k["x"]), int(k["y"]), int(k["s"]), int(k["v"])
            patch = zlib.decompress(base64.b64decode(data))
            for row in range(h):
                start = ((y0 + row) * width + x0) * 3
                rgb[start:start + w * 3] = patch[row * w * 3:(row + 1) * w * 3]

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return False
        chunk = os.read(self.master, 65536)
        if not chunk:
            raise AssertionError("the program closed its terminal")
        self.output += chunk
        self.scan()
        return True

    def wait_for(self, text, since=0, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text.encode() not in self.output[since:]:
            assert time.monotonic() < deadline, "did not see %r" % text
            self.read(deadline - time.monotonic())
        return len(self.output)

    def quiet(self, still=0.5, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.read(still):
            pass

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.quiet(0.05, timeout=2)
            except (AssertionError, OSError):
                pass
            self.process.wait(timeout=5)
        os.close(self.master)


def cursor_step_changes_the_picture(graphics, applies_edits, answer_delay=0.0):
    workdir = tempfile.mkdtemp(prefix="dq2270-kitty-")
    scenario = os.path.join(workdir, "instant.scenario")
    with open(scenario, "w") as f:
        f.write(INSTANT)
    t = FakeKittyTerminal(["--gpib", "sim:" + scenario, "--graphics", graphics], applies_edits,
                          answer_delay)
    try:
        at = t.wait_for("Enter choice (1 to 10): ?")
        t.type(b"5\r")
        # A key typed before a message waits is dropped: let the wait begin.
        at = t.wait_for("Press <Space Bar> to continue", at)
        t.quiet()
        t.type(b" ")
        t.quiet()  # the menu again (drawn as what changed: the prompt may not be sent)
        at = len(t.output)
        t.type(b"7\r")
        at = t.wait_for("Ready to graph waveform", at)
        t.quiet()
        t.type(b" ")
        t.wait_for("DELTA:", at)
        t.quiet()
        assert t.image is not None, "no kitty picture"
        before = bytes(t.image[2])
        shown = t.replacements
        t.type(b"\x1b[C" * 5)  # five steps right: cursor 1's line moves
        t.quiet()
        assert bytes(t.image[2]) != before, "the picture did not follow the cursor"
        if applies_edits:
            assert t.edits > 0 and t.replacements == shown, (t.edits, t.replacements)
        else:
            assert t.replacements > shown, "no whole picture sent for the step"
    finally:
        t.close()


def test_a_terminal_that_ignores_frame_edits_gets_whole_pictures():
    for graphics in ("auto", "kitty"):
        cursor_step_changes_the_picture(graphics, applies_edits=False)


def test_a_terminal_that_applies_frame_edits_gets_edits():
    for graphics in ("auto", "kitty"):
        cursor_step_changes_the_picture(graphics, applies_edits=True)


def test_a_terminal_slow_to_answer_on_a_cold_start_gets_kitty_pictures():
    cursor_step_changes_the_picture("auto", applies_edits=True, answer_delay=0.4)


if __name__ == "__main__":
    run_cases([
        test_a_terminal_slow_to_answer_on_a_cold_start_gets_kitty_pictures,
        test_a_terminal_that_ignores_frame_edits_gets_whole_pictures,
        test_a_terminal_that_applies_frame_edits_gets_edits,
    ])
