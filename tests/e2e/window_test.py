"""The real dq2270 in its desktop window on a virtual X server (Xvfb), driven by real X key
events (xdotool): the menu, an acquisition on the simulator and the graph. What the window
shows (read back from the X server with xwd) must be the program's own F12 picture of its
screen, each pixel as a 2x2 block, apart from the blinking cursor.

Skipped (exit 77, with the reason) when Xvfb, xdotool or xwd is missing, or when the
program finds no window plugin (built without SDL2).
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, BUILD, run_cases, skip  # noqa: E402
from png_reader import read_png_rows as read_png  # noqa: E402
from xvfb import Xvfb  # noqa: E402

MENU_PROMPT = "Enter choice (1 to 10): ?"
SCALE = 2
F12_NOTICE_SECONDS = 2.0  # how long the program shows "Picture saved as ..."
WIDTH, HEIGHT = 640, 350


# ---------------------------------------------------------------- pictures

def read_xwd(data):
    """An X window dump (xwd) of a 24/32-bit visual as rows of (r, g, b)."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _, _, ncolors) = fields[:20]
    assert bits_per_pixel == 32, bits_per_pixel
    colours = {}
    for i in range(ncolors):
        pixel, r, g, b = struct.unpack(">IHHH", data[header_size + 12 * i:header_size + 12 * i + 10])
        colours[pixel] = (r >> 8, g >> 8, b >> 8)
    offset = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"

    def channel(value, mask, which):
        shift = (mask & -mask).bit_length() - 1
        index = (value & mask) >> shift
        if visual_class == 5 and index in colours:  # DirectColor: through the colour map
            return colours[index][which]
        return index

    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line:offset + y * bytes_per_line + 4 * width]
        values = struct.unpack(order + "%dI" % width, line)
        rows.append([(channel(v, red_mask, 0), channel(v, green_mask, 1), channel(v, blue_mask, 2))
                     for v in values])
    return rows


def load_font():
    """The program's 8x14 glyphs, from the table generated into the build directory."""
    path = os.path.join(BUILD, "generated", "font8x14_data.cpp")
    with open(path) as f:
        text = f.read()
    glyphs = re.findall(r"\{\{((?:0x[0-9A-Fa-f]{2},?\s*){14})\}\}", text)
    assert len(glyphs) == 256, len(glyphs)
    by_bits = {}
    # Printable ASCII first, so that a glyph shared by several codes reads as the plain one.
    for code in list(range(32, 127)) + list(range(0, 32)) + list(range(127, 256)):
        bits = tuple(int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{2}", glyphs[code]))
        by_bits.setdefault(bits, code)
    return by_bits


FONT = None


def screen_text(rows):
    """The 25 text rows of a screen picture, reading each 8x14 cell against the font."""
    global FONT
    if FONT is None:
        FONT = load_font()
    lines = []
    for row in range(25):
        chars = []
        for column in range(80):
            bits = []
            for dy in range(14):
                line = rows[row * 14 + dy]
                byte = 0
                for dx in range(8):
                    if line[column * 8 + dx] != (0, 0, 0):
                        byte |= 0x80 >> dx
                bits.append(byte)
            code = FONT.get(tuple(bits))
            chars.append("?" if code is None else
                         " " if code == 0 else bytes([code]).decode("cp437"))
        lines.append("".join(chars).rstrip())
    return lines


def scaled(rows, scale):
    out = []
    for line in rows:
        wide = [p for p in line for _ in range(scale)]
        out.extend([wide] * scale)
    return out


def differences(shown, expected):
    """The (x, y) positions where two pictures differ (all of them when the sizes differ)."""
    if len(shown) != len(expected) or len(shown[0]) != len(expected[0]):
        return None
    return [(x, y) for y, (a, b) in enumerate(zip(shown, expected)) if a != b
            for x, (p, q) in enumerate(zip(a, b)) if p != q]


# ---------------------------------------------------------------- the X server and the program

class Display(Xvfb):
    """The X server of the window tests."""

    def __init__(self):
        super().__init__(screen="1600x1000x24")

    def env(self, **extra):
        # In sanitizer builds: libdbus, which the window library loads on X, keeps an
        # allocation to the end by design; it is not the program's.
        suppressions = "suppressions=" + LSAN_SUPPRESSIONS + ":" + os.environ.get("LSAN_OPTIONS", "")
        return super().env(LSAN_OPTIONS=suppressions, **extra)

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True)


class Window:
    """dq2270 in its window, with no terminal: standard input and output are files."""

    def __init__(self, display, args=("--display", "window")):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="dq2270-window-e2e-")
        self.stdout = open(os.path.join(self.dir, "stdout"), "wb")
        self.stderr = open(os.path.join(self.dir, "stderr"), "wb")
        self.process = subprocess.Popen(
            [DQ2270] + list(args), cwd=self.dir, env=display.env(), stdin=subprocess.DEVNULL,
            stdout=self.stdout, stderr=self.stderr)
        self.id = self.find_window()
        self.display.run("xdotool", "windowfocus", "--sync", self.id)
        self.pictures_taken = set()
        self.last_picture_at = 0.0

    def find_window(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("dq2270 ended at once: " + self.err())
            found = self.display.run("xdotool", "search", "--name", "^DQ2270$", check=False)
            ids = found.stdout.decode().split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError("no DQ2270 window appeared; stderr: " + self.err())

    def key(self, *names):
        self.display.run("xdotool", "key", "--delay", "30", *names)

    def type(self, text):
        self.display.run("xdotool", "type", "--delay", "30", text)

    def shown(self):
        dump = self.display.run("xwd", "-silent", "-id", self.id).stdout
        return read_xwd(dump)

    def picture(self, timeout=10.0):
        """Presses F12 and reads the picture of the screen that the program writes."""
        self.key("F12")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            new = sorted(n for n in os.listdir(self.dir)
                         if re.fullmatch(r"dq2270-\d{8}-\d{6}(-\d+)?\.png", n)
                         and n not in self.pictures_taken)
            if new:
                try:  # the file is written in place: it may not be complete yet
                    rows = read_png(os.path.join(self.dir, new[0]))
                except (AssertionError, ValueError, KeyError, IndexError, struct.error,
                        zlib.error, UnboundLocalError):
                    rows = None
                if rows is not None:
                    self.pictures_taken.add(new[0])
                    self.last_picture_at = time.monotonic()
                    return rows
            time.sleep(0.05)
        raise AssertionError("F12 wrote no picture; stderr: " + self.err())

    def wait_for_text(self, text, absent=None, timeout=20.0):
        """Takes pictures until one shows text (and not the text absent)."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.picture()
            lines = screen_text(rows)
            if any(text in line for line in lines) and not (
                    absent and any(absent in line for line in lines)):
                return rows, lines
            if time.monotonic() > deadline:
                raise AssertionError("did not see %r%s; screen:\n%s" % (
                    text, " without %r" % absent if absent else "", "\n".join(lines)))
            time.sleep(0.2)

    def assert_shows(self, rows, cursor_blinks):
        """The window equals the picture scaled up, except for the cursor while it is on;
        with cursor_blinks, a frame with the cursor on (and only it) must also be seen."""
        expected = scaled(rows, SCALE)
        exact = cursor_seen = False
        last = None
        # F12's notice covers the bottom row for a while after each picture: the 6 s of
        # looking start when it has gone.
        deadline = max(time.monotonic(), self.last_picture_at + F12_NOTICE_SECONDS) + 6
        while time.monotonic() < deadline and not (exact and (cursor_seen or not cursor_blinks)):
            diff = differences(self.shown(), expected)
            if diff is None:
                raise AssertionError("window is not %dx%d" % (WIDTH * SCALE, HEIGHT * SCALE))
            if not diff:
                exact = True
            else:
                xs = {x // (8 * SCALE) for x, _ in diff}
                ys = {y // SCALE for _, y in diff}
                # The underline cursor: one cell, its pixel lines 11 and 12.
                if len(xs) == 1 and len(diff) == 8 * 2 * SCALE * SCALE and \
                        {y % 14 for y in ys} == {11, 12}:
                    cursor_seen = True
                else:
                    last = diff
            time.sleep(0.07)
        assert exact, "window differs from the picture at %d pixels, first %s" % (
            len(last or []), (last or [None])[0])
        if cursor_blinks:
            assert cursor_seen, "the cursor did not show"

    def exit_status(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("dq2270 did not end; stderr: " + self.err())

    def out(self):
        self.stdout.flush()
        with open(os.path.join(self.dir, "stdout"), "rb") as f:
            return f.read().decode(errors="replace")

    def err(self):
        self.stderr.flush()
        with open(os.path.join(self.dir, "stderr"), "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


DISPLAY = None
LSAN_SUPPRESSIONS = os.path.join(tempfile.gettempdir(), "dq2270-window-lsan-%d.supp" % os.getpid())


def test_menu_acquisition_and_graph_in_the_window():
    with Window(DISPLAY) as w:
        rows, lines = w.wait_for_text(MENU_PROMPT)
        assert lines[0] == "                         *** DQ2270 MAIN MENU ***", lines[0]
        assert lines[11] == "10. Exit program", lines[11]
        w.assert_shows(rows, cursor_blinks=True)

        w.type("5")
        w.key("Return")
        rows, lines = w.wait_for_text("Ready to acquire a DQ2270 ATC waveform")
        w.assert_shows(rows, cursor_blinks=False)
        w.key("space")
        # The menu comes back on a cleared screen once the waveform is in memory.
        w.wait_for_text(MENU_PROMPT, absent="Ready to acquire")

        w.type("7")
        w.key("Return")
        w.wait_for_text("Ready to graph waveform")
        w.key("space")
        rows, lines = w.wait_for_text("CRSR1:")
        colours = {p for line in rows for p in line}
        assert len(colours) >= 4, colours  # the graph in colour, not the text screen
        w.assert_shows(rows, cursor_blinks=False)

        # The cursor keys reach the graph as extended keys: cursor 1 moves from point 0 by
        # 1, 1 and 10 points, and its time reading on the bottom row follows (12 x 3.9 uSec).
        assert lines[24].split()[:2] == ["CRSR1:", "0"], lines[24]
        w.key("Right", "Right", "Down")
        deadline = time.monotonic() + 10
        while True:
            bottom = screen_text(w.picture())[24]
            if bottom.split()[:2] == ["CRSR1:", ".046"]:
                break
            assert time.monotonic() < deadline, "cursor 1 did not move to point 12: " + bottom
            time.sleep(0.2)

        w.key("Escape")
        w.wait_for_text(MENU_PROMPT, absent="CRSR1:")
        w.type("10")
        w.key("Return")
        assert w.exit_status() == 0, w.err()
        assert "Program ended. " in w.out(), w.out()
        # Every F12 picture is listed at the end.
        for name in w.pictures_taken:
            assert "wrote " + name in w.err(), (name, w.err())


def test_auto_display_without_a_terminal_opens_the_window_and_ctrl_c_breaks():
    with Window(DISPLAY, args=()) as w:
        w.wait_for_text(MENU_PROMPT)
        w.type("12")
        w.key("ctrl+c")
        assert w.exit_status() == 130, w.err()
        assert "*Break*" in w.out(), w.out()


def test_auto_display_without_terminal_or_desktop_says_which_option_to_use():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    done = subprocess.run([DQ2270], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=20)
    assert done.returncode == 1, done
    lines = [l for l in done.stderr.decode().splitlines() if "simulated" not in l]
    assert len(lines) == 1 and "--display" in lines[0], lines


def test_sigterm_ends_the_program_in_the_window():
    with Window(DISPLAY) as w:
        w.wait_for_text(MENU_PROMPT)
        w.process.send_signal(signal.SIGTERM)
        assert w.exit_status() == -signal.SIGTERM, w.err()


def test_s_saves_from_the_window_graph_and_view_shows_the_file_in_the_window():
    drive = tempfile.mkdtemp(prefix="dq2270-window-drive-")
    try:
        with Window(DISPLAY, args=("--display", "window", "--drive", "C=" + drive)) as w:
            w.wait_for_text(MENU_PROMPT)
            w.type("5")
            w.key("Return")
            w.wait_for_text("Ready to acquire a DQ2270 ATC waveform")
            w.key("space")
            w.wait_for_text(MENU_PROMPT, absent="Ready to acquire")
            w.type("7")
            w.key("Return")
            w.wait_for_text("Ready to graph waveform")
            w.key("space")
            graph, _ = w.wait_for_text("CRSR1:")
            w.key("s")
            rows, lines = w.wait_for_text("Saved C:\\DQ22WFM1.CSV")
            assert lines[1].rstrip() == "Saved C:\\DQ22WFM1.CSV", lines[1]
            w.assert_shows(rows, cursor_blinks=False)
            w.key("Escape")
            w.wait_for_text(MENU_PROMPT, absent="CRSR1:")
            w.type("10")
            w.key("Return")
            assert w.exit_status() == 0, w.err()
        saved = os.path.join(drive, "DQ22WFM1.CSV")
        assert os.path.exists(saved), os.listdir(drive)
        # The file in the window again: the same graph, pixel for pixel.
        with Window(DISPLAY, args=("--display", "window", "view", saved)) as w:
            w.wait_for_text("Ready to graph waveform")
            w.key("space")
            rows, _ = w.wait_for_text("CRSR1:")
            assert rows == graph, "the viewed graph differs from the original"
            w.assert_shows(rows, cursor_blinks=False)
            w.key("Return")
            assert w.exit_status() == 0, w.err()
    finally:
        shutil.rmtree(drive, ignore_errors=True)


def main():
    global DISPLAY
    for tool in ("Xvfb", "xdotool", "xwd"):
        if shutil.which(tool) is None:
            skip("%s is not installed (scripts/setup --tests)" % tool)
    probe = subprocess.run([DQ2270, "--display", "window", "--gpib", "none"],
                           env={**os.environ, "DISPLAY": ":nowhere"}, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
    if b"the window display is not installed" in probe.stderr:
        skip("dq2270 has no window plugin beside it (built without SDL2, or dq2270-window "
             "not installed)")
    with open(LSAN_SUPPRESSIONS, "w") as f:
        f.write("leak:libdbus-1.so\n")
    DISPLAY = Display()
    try:
        run_cases([
            test_menu_acquisition_and_graph_in_the_window,
            test_auto_display_without_a_terminal_opens_the_window_and_ctrl_c_breaks,
            test_auto_display_without_terminal_or_desktop_says_which_option_to_use,
            test_sigterm_ends_the_program_in_the_window,
            test_s_saves_from_the_window_graph_and_view_shows_the_file_in_the_window,
        ])
    finally:
        DISPLAY.close()
        os.remove(LSAN_SUPPRESSIONS)


if __name__ == "__main__":
    main()
