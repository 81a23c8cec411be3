#!/usr/bin/env python3
"""The ImGui debugger in a real window, as a new user meets it (run under xvfb-run):

    imgui_window.py ZELK_DEBUG_TEST BGFX_DATA

Captures of the root window are judged by their pixels and by tesseract's reading; keys and
clicks come from xdotool. Keys are held for a fifth of a second, or until their effect shows: the
debugger samples the keyboard at its 20 frames a second, and a loaded host's frames come further
apart. The waits for a picture are bounds, not delays: each ends once its capture shows the
picture."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stubrun import Checks  # noqa: E402

PROGRAM = sys.argv[1]
BGFX_DATA = sys.argv[2]
TOOLS = ("xdotool", "xwininfo", "import", "convert", "tesseract", "fc-match")
missing = [tool for tool in TOOLS if not shutil.which(tool)]
if missing or "DISPLAY" not in os.environ:
    # Installed by scripts/install-deps: a missing judge is a failure, never a pass.
    print(f"missing: {missing or 'DISPLAY'} (scripts/install-deps installs them; run under xvfb-run)")
    raise SystemExit(1)

checks = Checks()
check = checks.check
# tesseract on one thread: on a busy host OpenMP's threads wait for cores in turn, and a reading
# took over a minute in place of two seconds.
os.environ["OMP_THREAD_LIMIT"] = "1"
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy")
# SDL's X11 driver and Mesa leak from libraries they unload again (sanitizer builds).
ENV["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
FONT = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans Mono"], capture_output=True, text=True).stdout

# Colours as they reach the screen: the title bar (0.7, 0.7, 0.95 at 0.8 over black), the window
# background (white at 0.9 over black), and the current and cursor rows at alpha 204 over it.
TITLE = (143, 143, 194)
WINDOW = 230
CURRENT = (250, 250, 46)
SELECTED = (250, 148, 148)
RED = (255, 0, 0)


def near(pixels, colour, slack=3):
    """Where the pixels (an array whose last axis is RGB) are the colour within the slack."""
    return (numpy.abs(pixels.astype(numpy.int16) - numpy.array(colour, dtype=numpy.int16)) <= slack).all(axis=-1)


class Capture:
    def __init__(self, folder):
        path = os.path.join(folder, "shot.png")
        subprocess.run(["import", "-window", "root", path], check=True)
        self.path = path
        self.folder = folder
        size = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True)
        self.width, self.height = map(int, size.stdout.split())
        data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
        self.pixels = numpy.frombuffer(data, dtype=numpy.uint8).reshape(self.height, self.width, 3)
        self.read = None

    def longest_run(self, colour):
        """The longest horizontal run of the colour, as (length, x, y): the first such run, row by
        row from the top."""
        # A column of False after every row keeps runs from joining across rows.
        hit = numpy.zeros((self.height, self.width + 1), dtype=bool)
        hit[:, :self.width] = near(self.pixels, colour)
        edges = numpy.diff(numpy.concatenate(([False], hit.ravel(), [False])).astype(numpy.int8))
        starts = numpy.flatnonzero(edges == 1)
        if not len(starts):
            return (0, 0, 0)
        lengths = numpy.flatnonzero(edges == -1) - starts
        best = int(numpy.argmax(lengths))
        y, x = divmod(int(starts[best]), self.width + 1)
        return (int(lengths[best]), x, y)

    def rows_of(self, colour, x0, x1, minimum=40):
        """The rows in which the colour covers at least `minimum` pixels between x0 and x1."""
        counts = near(self.pixels[:, x0:x1], colour).sum(axis=1)
        return [int(y) for y in numpy.flatnonzero(counts >= minimum)]

    def text(self):
        """What tesseract reads in the capture (read once)."""
        if self.read is None:
            big = os.path.join(self.folder, "big.png")
            subprocess.run(["convert", self.path, "-colorspace", "Gray", "-resize", "300%", big], check=True)
            self.read = subprocess.run(["tesseract", big, "-", "--psm", "11"], capture_output=True,
                                       text=True).stdout
        return self.read


class Debugger:
    def __init__(self, folder, *extra):
        self.folder = folder
        self.process = subprocess.Popen([PROGRAM, "dbgrig", "-debug", "-window", "-nomaximize", "-resolution",
                                         "1024x768", "-sound", "none", *extra], cwd=folder, env=ENV,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = None
        deadline = time.time() + 60
        while time.time() < deadline and not self.window:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
            m = re.search(r'(0x[0-9a-f]+) "Debugger Test Rig', tree)
            self.window = m and m.group(1)
            time.sleep(0.2)
        if self.window:
            # The window opens at the screen's size; the user makes it larger.
            subprocess.run(["xdotool", "windowsize", self.window, "1024", "768"])

    def wait_for(self, test, timeout=60):
        """Captures until the test holds (bounded); returns the last capture."""
        deadline = time.time() + timeout
        while True:
            shot = Capture(self.folder)
            if test(shot) or time.time() > deadline:
                return shot
            time.sleep(0.3)

    def key(self, name, until=None):
        """Holds the key a fifth of a second, or while captures wait for `until` (for keys that act
        once however long they are held); returns the last capture then."""
        subprocess.run(["xdotool", "keydown", name])
        shot = self.wait_for(until) if until else time.sleep(0.2)
        subprocess.run(["xdotool", "keyup", name])
        time.sleep(0.3)
        return shot

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "60", text])
        time.sleep(0.3)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.2)
        subprocess.run(["xdotool", "mousedown", "1"])
        time.sleep(0.2)
        subprocess.run(["xdotool", "mouseup", "1"])
        time.sleep(0.3)

    def finish(self, timeout=60):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            return None, out + err
        return self.process.returncode, out + err


def title_width(shot):
    return shot.longest_run(TITLE)[0]


def layout_colours(folder, label, *extra):
    """Starts the debugger and judges its layout's colours; returns its output once killed."""
    debugger = Debugger(folder, *extra)
    check(f"{label}: window opens", debugger.window is not None)
    shot = debugger.wait_for(lambda s: title_width(s) >= 600)
    width, x0, y0 = shot.longest_run(TITLE)
    # The title colour runs between the window's one-pixel side borders.
    check(f"{label}: main window is 680 wide", width + 2 == 680, f"title run {width} at ({x0}, {y0})")
    current = shot.rows_of(CURRENT, x0, x0 + width)
    check(f"{label}: current row carries the yellow", len(current) >= 8, f"rows {current}")
    debugger.process.kill()
    return debugger.finish()[1]


# The built-in font, taken in place of a file that is not a font: the layout's colours.
with tempfile.TemporaryDirectory() as folder:
    not_a_font = os.path.join(folder, "notafont.ttf")
    with open(not_a_font, "w") as file:
        file.write("plain text\n")
    output = layout_colours(folder, "opengl", "-debugger_font", not_a_font)
    check("font warning", f"Unable to load debugger font '{not_a_font}', using the built-in font" in output, output)

# The bgfx renderer draws the same frame over its own picture.
with tempfile.TemporaryDirectory() as folder:
    layout_colours(folder, "bgfx", "-video", "bgfx", "-bgfx_path", BGFX_DATA)

# DejaVu Sans Mono at 20 pixels: what tesseract reads, and the debugger driven by keys.
with tempfile.TemporaryDirectory() as folder:
    debugger = Debugger(folder, "-debugger_font", FONT, "-debugger_font_size", "20")
    shot = debugger.wait_for(lambda s: title_width(s) >= 600)
    _, x0, y0 = shot.longest_run(TITLE)
    text = shot.text()
    for word in ("ZELK Debugger", "cycles", "00000000"):
        check(f"reads {word}", word in text, text)
    rows = shot.rows_of(CURRENT, x0, x0 + 680)
    top = min(rows, default=0)
    cell = len(rows)
    check("cell height", 15 <= cell <= 30, f"rows {rows}")

    debugger.type("bpset 4")
    debugger.key("Return")
    shot = debugger.wait_for(lambda s: "Breakpoint 1 set" in s.text())
    check("breakpoint message", "Breakpoint 1 set" in shot.text(), shot.text())
    red = shot.rows_of(RED, x0 + 180, x0 + 680, 20)
    check("breakpoint row turns red", any(top + cell <= y < top + 2 * cell for y in red), f"red {red} top {top}")

    shot = debugger.key("F5", lambda s: min(s.rows_of(CURRENT, x0, x0 + 680), default=0) >= top + cell)
    moved = min(shot.rows_of(CURRENT, x0, x0 + 680), default=0)
    check("F5 runs to the breakpoint", moved == top + cell, f"yellow at {moved}, was {top}")
    shot = debugger.key("F11", lambda s: min(s.rows_of(CURRENT, x0, x0 + 680), default=0) >= top + 2 * cell)
    stepped = min(shot.rows_of(CURRENT, x0, x0 + 680), default=0)
    check("F11 steps one line", stepped == top + 2 * cell, f"yellow at {stepped}, was {moved}")

    # A click on the row below the current one puts the cursor there (the first click focuses).
    target_y = stepped + cell + cell // 2
    for _ in range(2):
        debugger.click(x0 + 400, target_y)
    shot = debugger.wait_for(lambda s: len(s.rows_of(SELECTED, x0 + 180, x0 + 680)) >= cell // 2)
    selected = shot.rows_of(SELECTED, x0 + 180, x0 + 680)
    check("click selects the row", selected and min(selected) <= target_y <= max(selected), f"{selected}")

    subprocess.run(["xdotool", "keydown", "ctrl"])
    time.sleep(0.1)
    # The title's collapse arrow abuts the number: tesseract may read "v1" as "vi".
    memory_title = re.compile(r"(1|vi): Memory")
    shot = debugger.key("m", lambda s: memory_title.search(s.text()))
    check("opens 1: Memory", memory_title.search(shot.text()), shot.text())
    shot = debugger.key("d", lambda s: "2: Disassembly" in s.text())
    subprocess.run(["xdotool", "keyup", "ctrl"])
    check("opens 2: Disassembly", "2: Disassembly" in shot.text(), shot.text())

    # Back to the main window's title bar, right of the 500-pixel windows that cover its left:
    # the command line takes the focus again. It does so a frame after the click: on a loaded host
    # the click, or the characters typed after it, can come before that frame, and the line is
    # cleared and typed again until the command line shows it (as a user types it again).
    quit_typed = re.compile(r"\bquit\b")
    for _ in range(5):
        debugger.click(x0 + 600, y0 + 4)
        debugger.type("quit")
        if quit_typed.search(debugger.wait_for(lambda s: quit_typed.search(s.text()), 10).text()):
            break
        for _ in range(6):
            subprocess.run(["xdotool", "key", "BackSpace"])
    debugger.key("Return")
    code, output = debugger.finish()
    check("quit exits 0", code == 0, f"code {code}: {output}")
    check("quit message", "Exited via the debugger" in output, output)

# Typed at 20 keys a second, faster than the stopped debugger's frames: each line runs exactly as
# typed, judged by the console's own text (condump). Return is held once, then only tapped.
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "points.txt"), "w") as file:
        file.write("bpset 4\nbpset 8\nbpset c\nbpset 10\n")
    debugger = Debugger(folder, "-debugscript", "points.txt")
    check("typing: window opens", debugger.window is not None)
    debugger.wait_for(lambda s: title_width(s) >= 600)
    for line, hold in (("bpclear 3", True), ("frobnicate", False), ("bplist", False), ("condump con.txt", False)):
        subprocess.run(["xdotool", "type", "--delay", "50", line])
        if hold:
            debugger.key("Return")
        else:
            subprocess.run(["xdotool", "key", "Return"])
    dump = os.path.join(folder, "con.txt")
    deadline = time.time() + 60
    while time.time() < deadline and not (os.path.exists(dump) and ">condump con.txt" in open(dump).read()):
        time.sleep(0.2)
    lines = open(dump).read().splitlines() if os.path.exists(dump) else []
    check("typing: bpclear 3 as typed", ">bpclear 3" in lines and "Breakpoint 3 cleared" in lines, lines)
    check("typing: no other breakpoint cleared", lines and "Cleared all breakpoints" not in lines, lines)
    check("typing: frobnicate whole", ">frobnicate" in lines and ">frobnica" not in lines, lines)
    listed = lines[lines.index(">bplist") + 1:] if ">bplist" in lines else []
    ids = [int(m.group(1), 16) for m in (re.match(r"\s*([0-9A-F]+)\s", row) for row in listed) if m]
    check("typing: breakpoints 1, 2 and 4 remain", ids[:3] == [1, 2, 4], listed)
    debugger.process.kill()
    debugger.finish()

# Video modes that cannot host it refuse, in the debugger's own words.
for video in ("gdi", "none"):
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([PROGRAM, "dbgrig", "-debug", "-video", video, "-sound", "none"], cwd=folder,
                                env=ENV, capture_output=True, text=True, timeout=60)
        check(f"{video} refused", result.returncode == 3, f"code {result.returncode}: {result.stderr}")
        check(f"{video} message", "Error: ImGui debugger requires the BGFX renderer." in result.stderr,
              result.stderr)

checks.exit()
