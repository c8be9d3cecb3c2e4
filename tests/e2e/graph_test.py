"""The real dq2270 on its simulator: the graph of menu choice 7.

In a tmux pane with --graphics cells the picture is made of braille characters while the
labels and readouts stay text, so they can be read off rows 1, 24 and 25: the cursor keys,
zoom and whole view are checked there. In xterm (vt340, sixel) under Xvfb the picture is
real pixels: a screenshot is compared at sampled pixels with where the border, the trace
and the labels must stand for the terminal's cell size, and with the screen's own picture
that F12 writes (each 8x14 cell of it scaled to one terminal cell).
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DQ2270, Skip, run_cases  # noqa: E402
from xvfb import Xvfb  # noqa: E402
from png_reader import read_png  # noqa: E402
from sim_session import Session, read_trace  # noqa: E402

INSTANT = "[timing]\nfactor = 0\n"

KEY_HELP = [
    "Position the CURSORS to set the time window for analysis:",
    "",
    "       F1 - Select CURSOR 1",
    "       F2 - Select CURSOR 2",
    "       F3 - Hide CURSORS",
    "",
    "       \u2190\u2192 - Move the selected CURSOR by 1 point",
    "       \u2191\u2193 - Move the selected CURSOR by 10 points",
    "PgUp PgDn - Move the selected CURSOR by 100 points",
    " Home End - Move the selected CURSOR to beginning or end",
    "",
    "    Enter - Return to main menu",
    "",
    "      ESC - Return to main menu",
    "",
    "        z - Zoom time zone",
    "        w - Whole time zone",
    "        d - Dots",
    "        v - Vectors",
    "        s - Save waveform to file",
    "  m r [ ] - Measurements, reference, older and newer records",
    "",
    "Ready to graph waveform",
    "Press <Space Bar> to continue",
]
# The view of a waveform file has no menu to return to.
VIEW_KEY_HELP = [row.replace("Return to main menu", "End the view") for row in KEY_HELP]

# Time labels of row 24 (column of the label's leading blank, text) for the whole record
# and for the range 2 to 510 that z makes of cursors at 2 and 510.
WHOLE_LABELS = [(8, " 0"), (20, " .390"), (32, " .781"), (45, " 1.171"), (57, " 1.562"),
                (69, " 1.953")]
ZOOMED_LABELS = [(20, " .388"), (32, " .776"), (44, " 1.165"), (57, " 1.553"), (69, " 1.941")]
# Level labels, right-aligned in columns 1 to 8, at rows 3 to 23 (ground level 0).
LEVEL_LABELS = [(3, " 399.218"), (7, " 319.374"), (11, " 239.530"), (15, " 159.688"),
                (19, "  79.843"), (23, "       0")]


def field(row, column, width):
    return row[column - 1:column - 1 + width]


def readout(row, column):
    """The label and the 10 characters of the reading at a column (both rows)."""
    return field(row, column, 6), field(row, column + 6, 10).rstrip()


def labels(row):
    """The time labels of row 24: (column of the label's leading blank, text)."""
    found = []
    for i, ch in enumerate(row):
        if ch != " " and (i == 0 or row[i - 1] == " "):
            # Index i is the column (from 1) of the blank before the digits.
            found.append((i, " " + row[i:].split(" ")[0]))
    return found


def braille(rows):
    return any(0x2800 <= ord(ch) <= 0x28FF for r in rows for ch in r)


def open_graph(s):
    s.start_up()
    s.choose(7)
    s.acknowledge("No waveforms acquired yet")
    s.choose(5)
    s.acknowledge("Ready to acquire a DQ2270 ATC waveform")
    s.choose(7)
    s.wait_until(lambda r: r[:len(KEY_HELP)] == KEY_HELP, "the key help")


def test_graph_in_cells_shows_labels_and_readouts_as_text():
    with Session(INSTANT, ["--graphics", "cells"]) as s:
        open_graph(s)
        s.pane.send("Space")
        rows = s.wait_until(lambda r: r[24].find("DELTA:") == 55, "the graph's readouts")
        top, bottom = rows[0], rows[24]
        assert field(top, 1, 2) == "mV", top
        assert field(bottom, 73, 4) == "mSec", bottom
        assert readout(top, 10) == ("CRSR1:", " 200"), top
        assert field(top, 33, 6) == "CRSR2:" and field(top, 56, 6) == "DELTA:", top
        assert [readout(bottom, c) for c in (10, 33, 56)] == [
            ("CRSR1:", " 0"), ("CRSR2:", " 1.999"), ("DELTA:", " 1.999")], bottom
        assert labels(rows[23]) == WHOLE_LABELS, rows[23]
        for row, text in LEVEL_LABELS:
            assert field(rows[row - 1], 1, 8) == text, (row, rows[row - 1])
        assert braille(rows[1:23]), "no picture in cells"

        # Two steps right move cursor 1 to index 2: its voltage and time change.
        s.pane.send("Right", "Right")
        rows = s.wait_until(lambda r: readout(r[24], 10) == ("CRSR1:", " .007"), "cursor 1 at 2")
        assert readout(rows[0], 10) == ("CRSR1:", " 204.688"), rows[0]
        assert readout(rows[24], 56) == ("DELTA:", " 1.992"), rows[24]
        # F2 selects cursor 2; one step left puts it on 510.
        s.pane.send("F2", "Left")
        rows = s.wait_until(lambda r: readout(r[24], 33) == ("CRSR2:", " 1.996"), "cursor 2 at 510")
        picture = rows[1:23]
        # z shows 2 to 510: the time ticks fall elsewhere, the readouts stay.
        s.pane.send("z")
        rows = s.wait_until(lambda r: labels(r[23]) == ZOOMED_LABELS, "the zoomed labels")
        assert readout(rows[24], 10) == ("CRSR1:", " .007"), rows[24]
        # w shows the whole record again.
        s.pane.send("w")
        rows = s.wait_until(lambda r: labels(r[23]) == WHOLE_LABELS, "the whole record")
        assert rows[1:23] == picture, "w did not bring the whole record's picture back"
        # v joins the points: the picture changes, the labels do not.
        s.pane.send("v")
        rows = s.wait_until(lambda r: r[1:23] != picture, "the vector picture")
        assert labels(rows[23]) == WHOLE_LABELS, rows[23]
        # Esc leaves the graph: the menu in text mode.
        s.pane.send("Escape")
        rows = s.wait_menu()
        assert not braille(rows), "\n".join(rows)


def test_escape_at_ready_to_graph_stays_in_text_mode():
    with Session(INSTANT, ["--graphics", "cells"]) as s:
        open_graph(s)
        s.pane.send("Escape")
        rows = s.wait_menu()
        assert not braille(rows)


# ---- sixel in xterm under Xvfb ------------------------------------------------------

TOOLS = ("xterm", "Xvfb", "xdotool", "import")
SOURCE_CELL = (8, 14)


def read_ppm(path):
    """(width, height, rgb bytes) of a binary PPM of depth 8 or 16."""
    with open(path, "rb") as f:
        data = f.read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    pixels = data[i:]
    if maxval > 255:  # two bytes per sample, high-order first
        pixels = pixels[::2]
    return width, height, pixels


class Shot:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)
        k = 3 * (y * self.width + x)
        return tuple(self.pixels[k:k + 3])


PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
XTERM_ANSI = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
              (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
              (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
REFERENCES = ([(rgb, k) for k, rgb in enumerate(PALETTE)]
              + [(XTERM_ANSI[(k & 8) | ((k & 1) << 2) | (k & 2) | ((k & 4) >> 2)], k)
                 for k in range(16)])
FAR = 40 * 40  # squared distance beyond which a pixel is no screen colour (a blend)


def colour_of(c, known={}):  # noqa: B006 - the cache of the few colours a screen holds
    """The screen colour (0..15) a pixel shows, or None for a blend of the text's edges."""
    if c not in known:
        best, index = min((sum((a - b) ** 2 for a, b in zip(c, rgb)), k) for rgb, k in REFERENCES)
        known[c] = index if best <= FAR else None
    return known[c]


class Model:
    """The screen's own 640x350 picture (F12) as colour indices."""

    def __init__(self, path):
        width, height, rgb = read_png(path)
        assert (width, height) == (640, 350), (width, height)
        lookup = {bytes(c): k for k, c in enumerate(PALETTE)}
        self.index = [lookup[rgb[i:i + 3]] for i in range(0, len(rgb), 3)]

    def at(self, x, y):
        return self.index[y * 640 + x]

    def cell_colours(self, row, column):
        x0, y0 = (column - 1) * SOURCE_CELL[0], (row - 1) * SOURCE_CELL[1]
        return {self.at(x, y) for y in range(y0, y0 + SOURCE_CELL[1])
                for x in range(x0, x0 + SOURCE_CELL[0])}


def shot_cell_colours(shot, box):
    """The screen colours of a terminal cell's pixels, and whether any pixel is a blend."""
    x0, y0, x1, y1 = box
    found, blends = set(), False
    for y in range(y0, y1):
        for x in range(x0, x1):
            k = colour_of(shot.at(x, y))
            if k is None:
                blends = True
            else:
                found.add(k)
    return found, blends


# The graph's text: the unit and cursor readouts of rows 1 and 25, the time labels of row 24
# and the level labels left of the plot area. Everything else is picture.
def text_cell(row, column):
    return row in (1, 24, 25) or column <= 8


def compare_with_model(shot, geometry, model):
    """What differs between the terminal and the screen's picture: per cell, the colours
    (the text cells through xterm's text colours), and at sampled pixels of the border and
    the trace, the place within the cell."""
    misses = []
    for row in range(1, 26):
        for column in range(1, 81):
            wanted = model.cell_colours(row, column)
            shown, blends = shot_cell_colours(shot, geometry.cell_box(row, column))
            if wanted == {0}:
                if shown != {0} or blends:
                    misses.append(("blank cell shows something", row, column, shown))
            elif not wanted - {0} <= shown:
                misses.append(("colour missing", row, column, wanted, shown))
            elif not text_cell(row, column) and (blends or not shown <= wanted):
                misses.append(("colour not in the picture", row, column, wanted, shown))
    # Every 9th pixel of the border (colour 1) and of the trace (colour 14) in the plot area.
    samples = [(x, y) for y in range(2 * SOURCE_CELL[1], 23 * SOURCE_CELL[1])
               for x in range(8 * SOURCE_CELL[0], 72 * SOURCE_CELL[0])
               if model.at(x, y) in (1, 14) and (x + 3 * y) % 9 == 0]
    for x, y in samples:
        k = model.at(x, y)
        if not near(shot, geometry.pixel(x, y), lambda c: colour_of(c) == k):
            misses.append(("pixel", (x, y), k, geometry.pixel(x, y)))
    return misses, len(samples)


def is_blue(c):
    return c[2] > 120 and c[0] < 80 and c[1] < 80


def is_yellow(c):
    return c[0] > 180 and c[1] > 180 and c[2] < 140


def is_green(c):
    return c[1] > 120 and c[0] < 100 and c[2] < 100


class Geometry:
    """Where a pixel of the 640x350 screen lands in the terminal: each 8x14 cell of it
    becomes one terminal cell of W x H pixels, the nearest source pixel taken."""

    def __init__(self, origin, cell):
        self.origin = origin
        self.cell = cell

    def _axis(self, value, source, target, offset):
        cell, inside = divmod(value, source)
        hits = [t for t in range(target) if int((t + 0.5) * source / target) == inside]
        local = hits[len(hits) // 2] if hits else int(inside * target / source)
        return offset + cell * target + local

    def pixel(self, x, y):
        return (self._axis(x, SOURCE_CELL[0], self.cell[0], self.origin[0]),
                self._axis(y, SOURCE_CELL[1], self.cell[1], self.origin[1]))

    def cell_box(self, row, column, columns=1):
        """Terminal pixels of text cells (row and column from 1)."""
        x0 = self.origin[0] + (column - 1) * self.cell[0]
        y0 = self.origin[1] + (row - 1) * self.cell[1]
        return x0, y0, x0 + columns * self.cell[0], y0 + self.cell[1]


def near(shot, point, test, reach=1):
    x, y = point
    return any(test(shot.at(x + dx, y + dy))
               for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))


def any_in_box(shot, box, test):
    x0, y0, x1, y1 = box
    return any(test(shot.at(x, y)) for y in range(y0, y1) for x in range(x0, x1))


def default_sample(k):
    """Sample k of the simulator's default record: a 1 kHz sine of 0.1 V on 50 mV/div
    at 0.2 ms/div, taken as an ATC record and halved."""
    position = 256 + 0.1 * math.sin(2 * math.pi * 1000 * k * 2.0e-4 / 51.2) * 64 / 0.05
    atc = min(1023, max(0, round(2 * position)))
    return round(atc / 2)


class Display:
    """An Xvfb server of its own (a free display number) and an xterm on it."""

    def __init__(self, command, workdir):
        self.xvfb = Xvfb(screen="1024x768x24")
        self.env = self.xvfb.env()
        self.xterm = subprocess.Popen(
            ["xterm", "-ti", "vt340", "-xrm", "XTerm*allowWindowOps: true",
             "-xrm", "XTerm*numColorRegisters: 256", "-b", "0", "-bw", "0",
             "-geometry", "80x25+0+0", "-fa", "Monospace", "-fs", "10",
             "-e", "sh", "-c", command], env=self.env, cwd=workdir,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.workdir = workdir

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              text=True)

    def window(self, timeout=10.0):
        """(x, y, width, height) of the xterm window once it is mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = self.xdotool("search", "--onlyvisible", "--class", "xterm").stdout.split()
            if ids:
                out = self.xdotool("getwindowgeometry", "--shell", ids[0]).stdout
                values = dict(line.split("=") for line in out.split())
                return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            time.sleep(0.1)
        raise AssertionError("no xterm window")

    def keys(self, *names):
        for name in names:
            self.xdotool("key", name)
            time.sleep(0.15)

    def screenshot(self):
        path = os.path.join(self.workdir, "shot.ppm")
        subprocess.run(["import", "-window", "root", "-depth", "8", path], env=self.env,
                       check=True, capture_output=True)
        return Shot(path)

    def close(self):
        self.xterm.terminate()
        try:
            self.xterm.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.xterm.kill()
        self.xvfb.close()


def wait_for_pictures(directory, count, timeout=10.0):
    """The names of the F12 pictures in the directory once there are `count` of them."""
    deadline = time.monotonic() + timeout
    while True:
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(directory, "*.png")))
        pictures = [n for n in names if re.fullmatch(r"dq2270-\d{8}-\d{6}(-\d+)?\.png", n)]
        if len(pictures) >= count:
            return pictures
        if time.monotonic() > deadline:
            raise AssertionError("no F12 picture in %s: %r" % (directory, os.listdir(directory)))
        time.sleep(0.1)


def wait_for_report(path, timeout=10.0):
    """The lines of the program's standard error once there are any: the program writes
    its closing report in one piece as it ends."""
    deadline = time.monotonic() + timeout
    while True:
        with open(path) as f:
            lines = f.read().splitlines()
        if lines:
            return lines
        if time.monotonic() > deadline:
            raise AssertionError("nothing on standard error")
        time.sleep(0.1)


def wait_for_trace(path, predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate(read_trace(path)):
        if time.monotonic() > deadline:
            raise AssertionError("the trace never showed " + what)
        time.sleep(0.05)


def test_sixel_graph_in_xterm_matches_the_screen_geometry_and_picture():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        raise Skip("the sixel check needs %s" % ", ".join(missing))
    work = tempfile.mkdtemp(prefix="dq2270-sixel-")
    scenario = os.path.join(work, "instant.scn")
    trace = os.path.join(work, "trace.txt")
    with open(scenario, "w") as f:
        f.write(INSTANT)
    command = "%s --graphics sixel --gpib sim:%s --trace %s 2>%s/stderr" % (
        DQ2270, scenario, trace, work)
    display = Display(command, work)
    try:
        x, y, width, height = display.window()
        cell = (width // 80, height // 25)
        geometry = Geometry((x, y), cell)
        display.xdotool("mousemove", str(x + 100), str(y + 100))  # keys go to the pointer's window
        wait_for_trace(trace, lambda calls: any(c.name == "ibwrt" for c in calls), "start-up")
        time.sleep(0.5)
        display.keys("5", "Return")
        time.sleep(0.3)
        display.keys("space")
        wait_for_trace(trace, lambda calls: sum(c.name in ("ibrd", "ibrdi") for c in calls) >= 5,
                       "the waveform block")
        display.keys("7", "Return")
        time.sleep(0.3)
        display.keys("space")

        # Wait for the picture: the plot area's border present and the screen settled.
        deadline = time.monotonic() + 15
        previous = None
        while True:
            shot = display.screenshot()
            bordered = sum(is_blue(shot.at(px, py)) for py in range(shot.height)
                           for px in range(0, shot.width, 7))
            if bordered > 50 and previous is not None and shot.pixels == previous.pixels:
                break
            if time.monotonic() > deadline:
                raise AssertionError("no settled graph in xterm (%d blue samples)" % bordered)
            previous = shot
            time.sleep(0.3)

        misses = []
        # The border of the plot area, colour 1, from (69, 34) to (571, 316).
        border = ([(sx, 34) for sx in range(90, 560, 40)] + [(sx, 316) for sx in range(90, 560, 40)]
                  + [(69, sy) for sy in range(50, 310, 30)] + [(571, sy) for sy in range(50, 310, 30)])
        for point in border:
            if not near(shot, geometry.pixel(*point), is_blue):
                misses.append(("border", point, geometry.pixel(*point)))
        # The trace, colour 14, where no cursor marker crosses it.
        for k in (30, 60, 90, 160, 200, 230, 290, 330, 360, 420, 450, 480):
            sx = 70 + round(k * 500 / 511)
            sy = 35 + round((514 - default_sample(k)) * 280 / 517)
            if not near(shot, geometry.pixel(sx, sy), is_yellow, reach=2):
                misses.append(("trace", k, (sx, sy), geometry.pixel(sx, sy)))
        # Labels are text in the terminal's cells: the volt unit and a level label in
        # yellow, the time unit in green.
        for name, box, test in (("mV", geometry.cell_box(1, 1, 2), is_yellow),
                                ("399.218", geometry.cell_box(3, 2, 7), is_yellow),
                                ("mSec", geometry.cell_box(25, 73, 4), is_green)):
            if not any_in_box(shot, box, test):
                misses.append(("label", name, box))
        if misses:
            # Say how far the border's top edge stands from where the text grid wants it.
            column, expected = geometry.pixel(300, 34)
            found = [py for py in range(shot.height) if is_blue(shot.at(column, py))]
            raise AssertionError(
                "cell %r, origin %r: border top expected at y=%d, found at %r; misses %r"
                % (cell, (x, y), expected, found[:1], misses))

        # F12: the screen's own picture, compared with what xterm shows.
        display.keys("F12")
        pictures = wait_for_pictures(work, 1)
        model = Model(os.path.join(work, pictures[0]))
        # A notice names the picture on row 2 for a moment; then the screen is as it was.
        deadline = time.monotonic() + 15
        after = display.screenshot()
        while after.pixels != shot.pixels:
            assert time.monotonic() < deadline, "F12 left the terminal's screen changed"
            time.sleep(0.5)
            after = display.screenshot()
        misses, sampled = compare_with_model(shot, geometry, model)
        assert sampled > 150, "only %d border and trace pixels in the picture" % sampled
        assert not misses, "cell %r, origin %r: %d differences from %s, the first %r" % (
            cell, (x, y), len(misses), pictures[0], misses[:12])

        # Leave the graph and end the program: the picture is named on standard error.
        display.keys("Escape")
        time.sleep(0.5)
        display.keys("1", "0", "Return")
        report = wait_for_report(os.path.join(work, "stderr"))
        assert report == ["dq2270: wrote " + pictures[0]], report
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_cases([
        test_graph_in_cells_shows_labels_and_readouts_as_text,
        test_escape_at_ready_to_graph_stays_in_text_mode,
        test_sixel_graph_in_xterm_matches_the_screen_geometry_and_picture,
    ])
