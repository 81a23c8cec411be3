#!/usr/bin/env python3
"""The browsers' roads as a new user meets them, in a real window: zelk_browser_test with no
system named, keys typed with xdotool (each held 150 ms), the window captured with import.

- Each captured browser picture equals the software renderer's drawing of the same frame's
  primitive list (the probe writes it when a trigger file appears) within compare -metric AE
  -fuzz 3% of at most 0.5 % of the pixels with gdi. OpenGL (unfiltered) rasterises the boxes'
  0.002-wide outlines its own way, and the browser's frame is mostly outlined boxes: the text,
  fills and pictures match and at most 6 % of the pixels differ, all on the outlines.
- Texts are read by tesseract from the captures scaled x2 and thresholded with ImageMagick.
- Road 2: a typed short name comes first and Enter launches it (its stripes fill the window,
  the verbose output names it); the two-BIOS system offers "Select System BIOS" with the
  default first, and the other choice is the BIOS the running machine reports.
- Road 3: the software list system opens the software browser; an alternate title puts its
  item first; its part menu launches with list:item:part on the cartridge.
- The error box of a system without its ROMs and the media audit menu are judged the same way.
- Road 5: xclip's clipboard pasted with Shift+Scroll Lock joins the search; a favourite added
  with Alt+F and ui.ini at exit are written under temporary names and renamed (strace).

Road 1 (the last argument "road1", with the shipped zelk): in an empty folder the browser lists
the 29 systems, the 22 filters with Unfiltered marked and the no-image picture; "espgal" ranks
the Espgaluda II sets first; Enter on one without its ROMs shows the error box, any key removes
it; Esc clears the search; Tab twice and the filter panel's Down and Enter choose "Available",
which lists nothing; Esc exits 0; ui.ini keeps the filter and the next run opens on it.

Road 4 (the last argument "road4"): the toolbar with the mouse. The star adds the selected
system to the favourites (the pop-up, favorites.ini); the magnifier opens the media audit, whose
run writes the available-systems file; the next run's Favorites and Available filters list them,
the file's names in the order of the Available list.

Road 6 (the last argument "road6"): the simple chooser over a ROM folder naming every system:
its picture, at most 15 systems offered, typing ranks a folder in capitals and a ZIP archive's
system first, Enter on the typed generated-ROM system launches it.

The media audit's progress and cancel boxes (the last argument "audit"): see audit_phases.

The files the browsers keep (the last argument "files"): both custom filter files and ui.ini's
five browser settings, byte for byte and traced; see road_files.

Road 7 (the last argument "road7"): a system named on the command line runs; Tab opens the main
menu, whose last rows are "Select New System" and "Close Menu"; the first opens the system
browser over the running system, and a system chosen there starts in its place.

    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO
    browser_roads_judge.py ZELK DISPLAY VIDEO road1
    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO road4
    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO road6
    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO audit
    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO files
    browser_roads_judge.py ZELK_BROWSER_TEST DISPLAY VIDEO road7
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402
from xcapture import capture  # noqa: E402

# No outside tool may stall the judge.
_run_tool = subprocess.run


def run_tool(*args, **kwargs):
    kwargs.setdefault("timeout", 60)
    return _run_tool(*args, **kwargs)


subprocess.run = run_tool
PROBE, DISPLAY, VIDEO = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
ROAD = sys.argv[4] if len(sys.argv) > 4 else ""
ENV = dict(os.environ, DISPLAY=DISPLAY, TZ="UTC")
# SDL's X11 driver leaks from libraries it unloads again (sanitizer builds).
ENV["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
ENV.pop("SDL_VIDEODRIVER", None)

ZERO = bytes(256)
LIST = """<softwarelist name="uilista" description="List A">
<software name="item"><description>Item</description><year>1994</year><part name="c1" interface="swa"/></software>
<software name="two"><description>Two Parts</description><year>1991</year><info name="alt_title" value="Zanzibar Quest"/>
<part name="p1" interface="swa"><feature name="part_id" value="First Disk"/>
<dataarea name="rom" size="256"><rom name="two.bin" size="256" crc="0d968558"
 sha1="b376885ac8452b6cbf9ced81b1080bfd570d9b91"/></dataarea></part>
<part name="p2" interface="swa"><dataarea name="rom" size="256"><rom name="two.bin" size="256" crc="0d968558"
 sha1="b376885ac8452b6cbf9ced81b1080bfd570d9b91"/></dataarea></part></software>
</softwarelist>
"""


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Run:
    """One run of the probe in the work folder, its window found by its title."""

    def __init__(self, work, extra, wrap=(), shipped=False):
        self.work = work
        self.wrapped = bool(wrap)
        self.out = os.path.join(work, "out.txt")
        env = dict(ENV, ZELK_PROBE_SHOT_FILE=os.path.join(work, "trigger"),
                   ZELK_PROBE_SHOT_PNG=os.path.join(work, "soft.png"))
        # The shipped program is started as a user would, with only the window's size given.
        args = list(wrap) + [PROBE, "-video", VIDEO, "-window", "-resolution", "800x600", "-sound", "none"] + \
            ([] if shipped else ["-skip_gameinfo", "-rompath", "roms", "-hashpath", "hash", "-verbose"]) + \
            (["-nofilter"] if VIDEO == "opengl" else []) + extra
        self.log = open(self.out, "w")
        self.process = subprocess.Popen(args, cwd=work, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None
        for _ in range(100):
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=ENV, capture_output=True, text=True).stdout
            found = re.search(r"^\s*(0x[0-9a-f]+) \"[^\"]*ZELK", tree, re.M)
            if found:
                self.window = found.group(1)
                break
            time.sleep(0.1)
        time.sleep(2)

    def program_pid(self):
        """The program's process: under strace its child, whose windows are the program's."""
        pid = self.process.pid
        if not self.wrapped:
            return pid
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = f.read().split()
        except OSError:
            children = []
        return int(children[0]) if children else pid

    def console(self):
        with open(self.out, errors="replace") as f:
            return f.read()

    def key(self, name, hold=0.15, settle=0.25):
        subprocess.run(["xdotool", "keydown", name], env=ENV)
        time.sleep(hold)
        subprocess.run(["xdotool", "keyup", name], env=ENV)
        time.sleep(settle)

    def click(self, x, y):
        """A left click at a point of the window, the button held 150 ms."""
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y)], env=ENV)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mousedown", "1"], env=ENV)
        time.sleep(0.15)
        subprocess.run(["xdotool", "mouseup", "1"], env=ENV)
        time.sleep(0.7)

    def chord(self, modifier, name):
        subprocess.run(["xdotool", "keydown", modifier], env=ENV)
        time.sleep(0.05)
        self.key(name, settle=0.05)
        subprocess.run(["xdotool", "keyup", modifier], env=ENV)
        time.sleep(0.5)

    def type(self, text):
        for ch in text:
            self.key(ch)
        time.sleep(0.4)

    def capture(self, name):
        path = os.path.join(self.work, name + ".png")
        if self.process.poll() is not None:
            # A program that has ended leaves nothing to capture: the checks fail at once
            # instead of waiting out the test's time.
            print(f"note {name}: the program ended with status {self.process.returncode}; its last output:\n" +
                  self.console()[-600:])
            if os.path.exists(path):
                os.remove(path)
            return path
        self.window = capture(path, self.window, pid=self.program_pid(), env=ENV) or self.window
        if os.environ.get("ZELK_ROADS_KEEP"):
            subprocess.run(["cp", path, os.environ["ZELK_ROADS_KEEP"]])
        return path

    def soft_shot(self):
        before = self.console().count("shot\n")
        open(os.path.join(self.work, "trigger"), "w").close()
        for _ in range(100):
            if self.console().count("shot\n") > before:
                break
            time.sleep(0.05)

    def top_menu(self):
        """The top menu as the program lists it with its next drawing: its title, its rows
        (text, sub-text) and the selected row's text."""
        before = len(self.console())
        self.soft_shot()
        lines = self.console()[before:].splitlines()
        title = next((line[5:] for line in lines if line.startswith("menu ")), None)
        rows = [tuple(line[4:].split("|", 1)) for line in lines if line.startswith("row ") and "|" in line]
        selected = next((line[9:] for line in lines if line.startswith("selected ")), None)
        return title, rows, selected

    def menu_rows(self):
        """The rows of the top menu as the program lists them with its next drawing: (text, sub-text)."""
        return self.top_menu()[1]

    def judged_shot(self, name):
        """The window and the software drawing of the same frame; the share of pixels that differ."""
        bound = (0.06 if VIDEO == "opengl" else 0.005) * 800 * 600
        tries = []
        # Right after the part menu opens, the window's held list is empty for a while (noted);
        # the drawing is taken again until it settles.
        for _ in range(10):
            self.soft_shot()
            path = self.capture(name)
            result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", path,
                                     os.path.join(self.work, "soft.png"), "null:"], capture_output=True, text=True)
            try:
                differing = float(result.stderr.split()[0])
            except (ValueError, IndexError):
                differing = float("inf")
            tries.append(differing)
            if differing <= bound or self.process.poll() is not None:
                break
            time.sleep(0.5)
        if len(tries) > 1:
            print(f"note {name}: pixels differing at each try {tries}")
        check(f"{name}: the window equals the software drawing", differing <= bound,
              f"{differing} pixels differ")
        if os.environ.get("ZELK_ROADS_KEEP"):
            subprocess.run(["cp", os.path.join(self.work, "soft.png"), os.environ["ZELK_ROADS_KEEP"]])
            os.replace(os.path.join(os.environ["ZELK_ROADS_KEEP"], "soft.png"),
                       os.path.join(os.environ["ZELK_ROADS_KEEP"], name + "-soft.png"))
        return path

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def shows_error_box(text):
    """The missing-ROM error box's words in OCR text read without blanks."""
    return "RequiredROM/diskimagesfortheselectedsystemaremissingorincorrect" in text and \
        "Pressanykeytocontinue." in text


def ocr(path, crop=None, threshold="50%"):
    """The text tesseract reads from the picture (or a part "WxH+X+Y"), scaled x2, thresholded."""
    if not os.path.exists(path):
        return ""
    scaled = path + ".ocr.png"
    args = ["convert", path] + (["-crop", crop] if crop else []) + ["-resize", "200%", "-colorspace", "Gray",
                                                                      "-negate", "-threshold", threshold, scaled]
    subprocess.run(args, check=True)
    # One thread: several judges reading at once on a busy machine made OpenMP's threads crawl.
    text = subprocess.run(["tesseract", scaled, "-"], capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    # The font's capital I beside an l reads either way.
    return re.sub(r"\bUl\b", "UI", text)


def stripes(path):
    histogram = subprocess.run(["convert", path, "-format", "%c", "histogram:info:"], capture_output=True,
                               text=True).stdout
    def count(hex_colour):
        found = re.search(r"^\s*(\d+):[^#]*#" + hex_colour, histogram, re.M | re.I)
        return int(found.group(1)) if found else 0
    return count("2060A0"), count("C0C0C0")


def roads_probe():
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        write(os.path.join(work, "roms/uigenbios/early.bin"), bytes([0x11]) * 256)
        write(os.path.join(work, "roms/uigenbios/late.bin"), bytes([0x22]) * 256)
        write(os.path.join(work, "roms/uilista/two/two.bin"), ZERO)
        write(os.path.join(work, "hash/uilista.xml"), LIST.encode())

        # Road 2: a generated-ROM system, then the two-BIOS one.
        run = Run(work, [])
        check("the window opened", run.window is not None)
        shot = run.judged_shot("system-browser")
        header = ocr(shot, "800x60+0+0")
        check("header names the program, systems and BIOS",
              all(word in header for word in ("ZELK", "systems", "BIOS")), header)
        # A system without its ROMs: the error box, dismissed by any key; then the media audit menu.
        run.type("uiroms")
        run.key("Return")
        time.sleep(0.5)
        # Compared without blanks: tesseract sometimes splits a word.
        text = "".join(ocr(run.judged_shot("error-box")).split())
        check("the error box's text", shows_error_box(text), text)
        run.key("space", settle=0.5)
        run.key("Escape", settle=0.5)
        run.key("F1", settle=0.7)
        text = ocr(run.judged_shot("audit-menu"))
        check("the audit menu", "Audit Media" in text and "Audit media for all" in text, text)
        run.key("Escape", settle=0.7)
        run.type("uigenrom")
        shot = run.judged_shot("searched")
        check("the search shows in the header", "Search: uigenrom_" in ocr(shot, "800x60+0+0"),
              ocr(shot, "800x60+0+0"))
        text = ocr(shot)
        check("the short name ranks its system first",
              0 <= text.find("UI Generated ROM") < text.find("UI Generated BIOS ROMs") < text.find("UI ROMs"), text)
        run.key("Return")
        time.sleep(3)
        blue, grey = stripes(run.capture("launched"))
        check("the launched system's stripes fill the window", blue > 20000 and grey > 20000, (blue, grey))
        check("the verbose output names the system", "uigenrom" in run.console(), run.console()[-400:])
        run.key("Escape")
        time.sleep(3)
        run.type("uigenbios")
        run.key("Return")
        time.sleep(0.5)
        text = ocr(run.judged_shot("bios-menu"))
        check("the BIOS menu's title", "Select System BIOS" in text, text)
        late, early = text.find("Late BIOS (default)"), text.find("Early BIOS")
        check("the default BIOS first, marked", 0 <= late < early, text)
        run.key("Down")
        run.key("Return")
        time.sleep(3)
        run.key("Tab")
        for _ in range(3):
            run.key("Down")
        run.key("Return")
        time.sleep(0.5)
        text = ocr(run.capture("bios-running"))
        check("the system runs with the BIOS chosen", "BIOS Selection" in text and "Early BIOS" in text, text)
        for _ in range(3):
            run.key("Escape", settle=0.5)
        time.sleep(3)

        # Road 3: the software browser, an alternate title and the part menu.
        run.type("uiswlist")
        run.key("Return")
        time.sleep(1)
        shot = run.judged_shot("software-browser")
        text = ocr(shot)
        check("the software browser's header", "UI Software Lists - select software" in text, text)
        check("start empty first", text.find("[Start empty]") >= 0 and text.find("[Start empty]") < text.find("Item"),
              text)
        run.type("zanzibar")
        text = ocr(run.capture("alt-title"))
        check("the alternate title ranks its item first", 0 <= text.find("Two Parts") < text.find("Item"), text)
        run.key("Return")
        time.sleep(0.5)
        text = ocr(run.judged_shot("part-menu"))
        check("the part menu", "Select Software Package Part" in text and "First Disk" in text, text)
        run.key("Down")
        run.key("Return")
        run.wait(20)
        check("the launch sets list:item:part on the cartridge", "-cartridge uilista:two:p2" in run.console(),
              run.console()[-400:])

        # Road 5: paste, a favourite and the settings file, traced.
        run = Run(work, [], wrap=["strace", "-f", "-o", os.path.join(work, "trace.txt"), "-e", "trace=openat,rename"])
        # xclip stays behind to serve the selection: it must not hold the judge's output open.
        subprocess.run(["xclip", "-selection", "clipboard"], input=b"uigen", env=ENV, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        run.chord("shift", "Scroll_Lock")
        header = ocr(run.capture("pasted"), "800x60+0+0")
        check("the clipboard joins the search", "Search: uigen_" in header, header)
        run.chord("alt", "f")
        run.key("Escape", settle=0.5)
        run.key("Escape")
        started = time.time()
        code = run.wait(20)
        check("Esc twice leaves, status 0, within five seconds", code == 0 and time.time() - started < 5,
              (code, time.time() - started))
        check_renamed(os.path.join(work, "trace.txt"), ("favorites.ini", "ui.ini"))
        with open(os.path.join(work, "ui", "favorites.ini") if os.path.exists(os.path.join(work, "ui", "favorites.ini"))
                  else os.path.join(work, "favorites.ini"), errors="replace") as f:
            check("the favourite is the first found system", "uigenrom" in f.read())


def check_renamed(trace_path, names):
    """Each file of `names` was created under a temporary name and renamed over its own in the
    strace -f -e trace=openat,rename output."""
    with open(trace_path) as f:
        trace = f.read()
    for name in names:
        renamed = re.search(r'rename\("([^"]+)", "((?:[^"]*/)?' + re.escape(name) + r')"\) = 0', trace)
        check(f"{name} written under a temporary name and renamed",
              renamed is not None and renamed.group(1) != renamed.group(2) and
              re.search(r'openat\([^)]*"' + re.escape(renamed.group(1)) + r'"[^)]*O_CREAT', trace) is not None,
              "\n".join(line for line in trace.splitlines() if name in line)[-600:])


def list_rows(path, threshold="50%", rows=16):
    """The system list's rows as tesseract reads them, blank lines dropped (clones are drawn grey:
    a higher threshold keeps them, and loses the selected row's bar); the first 16 rows, or 17 to
    take the last row where the down arrow would be."""
    return [line for line in ocr(path, "390x%d+160+95" % (rows * 20 + 2 * (rows > 16)), threshold).splitlines()
            if line.strip()]


# The system filters in the panel's order; a row too wide for the panel ends in "...".
FILTER_NAMES = ["Unfiltered", "Available", "Unavailable", "Working", "Not Working", "Mechanical", "Not Mechanical",
                "Category", "Favorites", "BIOS", "Not BIOS", "Parents", "Clones", "Manufacturer", "Year",
                "Save Supported", "Save Unsupported", "CHD Required", "No CHD Required", "Vertical Screen",
                "Horizontal Screen", "Custom Filter"]


def filter_rows(path):
    """The filter panel's rows as tesseract reads them: for each, whether a mark stands before
    the name (the current filter's) and the name; None when the rows are not the filters."""
    rows = [line.strip() for line in ocr(path, "140x335+6+93").splitlines() if line.strip()]
    if len(rows) != len(FILTER_NAMES):
        return None
    found = []
    for row, name in zip(rows, FILTER_NAMES):
        shortened = row.rstrip(".,;: ")
        if row.lower() == name.lower():
            found.append((False, name))
        elif row.lower().endswith(" " + name.lower()):
            found.append((True, name))
        elif len(shortened) >= 8 and row.endswith((".", ",")) and name.startswith(shortened):
            found.append((False, name))
        else:
            return None
    return found


def current_filter(path):
    """The one marked filter of the panel, or None."""
    rows = filter_rows(path) or []
    marked = [name for mark, name in rows if mark]
    return marked[0] if len(marked) == 1 else None


def shows_placeholder(path):
    """The right panel holds the no-image picture: its words and its dark square with the white
    camera."""
    crop = "234x250+566+190"
    words = ocr(path, crop)
    histogram = subprocess.run(["convert", path, "-crop", crop, "+repage", "-format", "%c", "histogram:info:"],
                               capture_output=True, text=True).stdout
    dark = white = 0
    for count, r, g, b in re.findall(r"^\s*(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", histogram, re.M):
        colour = (int(r), int(g), int(b))
        if all(abs(c - 0x26) <= 3 for c in colour):
            dark += int(count)
        elif all(c >= 0xf8 for c in colour):
            white += int(count)
    return "No image" in words and "Available" in words and dark > 20000 and white > 3000, (words, dark, white)


def road1():
    with tempfile.TemporaryDirectory() as work:
        # The pointer off the list: a hovered row is drawn in another colour.
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=ENV)
        run = Run(work, [], shipped=True)
        check("the window opened", run.window is not None)
        shot = run.capture("shipped-browser")
        header = ocr(shot, "800x60+0+0")
        check("the header counts 29 systems and 0 BIOS", re.search(r"29 ?/ ?29 systems \(0 BIOS\)", header), header)
        rows = list_rows(shot)
        check("the list starts with the first set", rows and rows[0].startswith("Deathsmiles"), rows)
        check("the 22 filter rows, Unfiltered marked", filter_rows(shot) is not None and
              current_filter(shot) == "Unfiltered", ocr(shot, "140x335+6+93"))
        shown, seen = shows_placeholder(shot)
        check("the first set without artwork shows the no-image picture", shown, seen)
        run.type("espgal")
        shot = run.capture("shipped-searched")
        header = ocr(shot, "800x60+0+0")
        check("the search shows in the header", "Search: espgal_" in header, header)
        rows, clones = list_rows(shot), list_rows(shot, "70%")
        # espgal2 selected first ("14.MASTER"), then its two grey clones ("14 MASTER VER,"), whose
        # shortened titles read alike.
        check("espgal2, espgal2a and espgal2b rank first",
              rows and rows[0].startswith("Espgaluda") and "14.MASTER" in rows[0] and len(clones) >= 2 and
              all(row.startswith("Espgaluda") and "14 MASTER VER," in row for row in clones[:2]) and
              not any("Espgaluda" in row for row in clones[2:]), (rows, clones))
        run.key("Return")
        time.sleep(0.5)
        text = "".join(ocr(run.capture("shipped-error-box")).split())
        check("Enter shows the error box", shows_error_box(text), text)
        run.key("space", settle=0.5)
        shot = run.capture("shipped-dismissed")
        text = "".join(ocr(shot).split())
        check("any key removes the box without acting", "RequiredROM" not in text and
              "Search: espgal_" in ocr(shot, "800x60+0+0") and run.process.poll() is None, text)
        run.key("Escape", settle=0.5)
        shot = run.capture("shipped-cleared")
        header = ocr(shot, "800x60+0+0")
        rows = list_rows(shot)
        check("Esc clears the search", "Search: _" in header and "espgal" not in header, header)
        check("the whole list is back", len(rows) >= 10 and rows[0].startswith("Deathsmiles"), rows)
        # The panel below names the selected set's year: 2005 for espgal2, 2007 for the first row.
        details = ocr(shot, "800x100+0+500")
        check("the selection stays on espgal2", "2005, Cave" in details, details)
        run.key("Tab")
        run.key("Tab")
        run.key("Down")
        run.key("Return", settle=0.7)
        shot = run.capture("shipped-available")
        header = ocr(shot, "800x60+0+0")
        check("Available lists nothing", list_rows(shot) == [] and re.search(r"\(0 ?/ ?29 systems", header),
              (header, list_rows(shot)))
        check("the filter panel marks Available", current_filter(shot) == "Available", ocr(shot, "140x335+6+93"))
        run.key("Escape")
        started = time.time()
        code = run.wait(20)
        check("Esc leaves, status 0, within five seconds", code == 0 and time.time() - started < 5,
              (code, time.time() - started))
        settings = [os.path.join(work, "ui.ini"), os.path.join(work, "ui", "ui.ini")]
        found = [path for path in settings if os.path.exists(path)]
        text = open(found[0], errors="replace").read() if found else ""
        check("ui.ini keeps the filter", re.search(r"^last_used_filter\s+Available\s*$", text, re.M), text)
        run = Run(work, [], shipped=True)
        shot = run.capture("shipped-second-run")
        header = ocr(shot, "800x60+0+0")
        check("the second run opens on Available", list_rows(shot) == [] and re.search(r"\(0 ?/ ?29 systems", header),
              (header, list_rows(shot)))
        check("the second run marks Available in the filter panel", current_filter(shot) == "Available",
              ocr(shot, "140x335+6+93"))
        run.key("Escape")
        check("the second run leaves with Esc", run.wait(20) == 0)


def system_titles(work):
    """Each short name the program lists with -listfull, with its title."""
    listed = subprocess.run([PROBE, "-listfull"], cwd=work, capture_output=True, text=True).stdout
    return dict(re.findall(r'^(\S+)\s+"(.*)"$', listed, re.M))


def road6():
    """The simple chooser over a ROM folder naming every system but one (one as a ZIP archive, two
    as folders in capitals): the prompt, at most 15 systems, typing ranks the folder's systems
    (never the one left out), Enter launches."""
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        titles = system_titles(work)
        for name in titles:
            if name == "uidips":
                with zipfile.ZipFile(os.path.join(work, "roms", "UIDIPS.zip"), "w") as archive:
                    archive.writestr("dip.bin", ZERO)
            elif name != "uinosnd" and not os.path.exists(os.path.join(work, "roms", name)):
                os.makedirs(os.path.join(work, "roms", name.upper() if name in ("uiplain", "uikbd") else name))
        run = Run(work, ["-ui", "simple"])
        shot = run.judged_shot("simple-chooser")
        text = " ".join(ocr(shot).split())
        check("the simple chooser's prompt", "Type name or select: (random)" in text, text)

        def offered(path):
            """The short names tesseract reads at the right of the chooser's rows, in order."""
            return [line.strip() for line in ocr(path, "150x400+430+85").splitlines() if line.strip() in titles]

        def program_rows():
            """The short names of the chooser's rows as the program lists them."""
            return [sub for _, sub in run.menu_rows() if sub in titles]

        shown = program_rows()
        check("at most 15 systems offered, each with a folder", len(shown) == 15 and len(titles) > 15 and
              "uinosnd" not in shown, (shown, len(titles)))
        run.type("uipla")
        shot = run.capture("simple-typed")
        check("typing ranks the names: the folder in capitals first", offered(shot)[:1] == ["uiplain"], ocr(shot))
        for _ in range(5):
            run.key("BackSpace")
        run.type("uidips")
        shot = run.capture("simple-typed-archive")
        check("the archive's system is offered", offered(shot)[:1] == ["uidips"], ocr(shot))
        for _ in range(6):
            run.key("BackSpace")
        run.type("uinosn")
        shown = program_rows()
        check("a system without a folder is never offered", shown and "uinosnd" not in shown, shown)
        for _ in range(6):
            run.key("BackSpace")
        run.type("uigenrom")
        shot = run.capture("simple-generated")
        text = " ".join(ocr(shot).split())
        check("the typed name shows and ranks its system first",
              "Type name or select: uigenrom_" in text and offered(shot)[:1] == ["uigenrom"], text)
        run.key("Return")
        time.sleep(3)
        blue, grey = stripes(run.capture("simple-launched"))
        check("Enter launches the generated-ROM system", blue > 20000 and grey > 20000 and
              "Starting UI Generated ROM" in run.console(), (blue, grey, run.console()[-400:]))
        run.key("Escape", settle=2)
        run.key("Escape")
        check("the simple chooser leaves with Esc", run.wait(20) == 0)


def audit_phases():
    """The media audit's progress and cancel boxes. One task (the program held to one CPU) opens a
    ROM whose open the preloaded holdopen.c holds until the judge lets it go, so the progress box
    stays while it is captured; Esc asks to cancel, Esc again goes on, Esc and Enter cancel: the
    task ends after its system, the menu closes and no available-systems file is written."""
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        write(os.path.join(work, "roms/uiroms/a.bin"), ZERO)
        held, release = os.path.join(work, "held"), os.path.join(work, "release")
        run = Run(work, [], wrap=["env", "LD_PRELOAD=" + os.environ["ZELK_HOLDOPEN"],
                                  "ASAN_OPTIONS=" + ENV["ASAN_OPTIONS"] + ":verify_asan_link_order=0",
                                  "ZELK_HOLD_OPEN=/uiroms/a.bin", "ZELK_HOLD_RELEASE=" + release,
                                  "ZELK_HOLD_MARK=" + held, "taskset", "-c", "0"])
        try:
            check("the window opened", run.window is not None)
            counted = re.search(r"/ ?(\d+) systems", ocr(run.capture("audit-browser"), "800x60+0+0"))
            total = int(counted.group(1)) if counted else -1
            run.key("F1", settle=0.7)
            run.key("Down")
            run.key("Return", settle=1)
            text = ocr(run.judged_shot("audit-progress"))
            check("the progress box names the system audited and the total",
                  re.search(r"Auditing media for system \d+ of %d\.\.\." % total, text) is not None and
                  "UI ROMs" in text and "to cancel" in text, text)
            run.key("Escape", settle=0.7)
            text = ocr(run.judged_shot("audit-confirm"))
            check("Esc asks whether to cancel", "Cancel audit?" in text and "to cancel" in text and
                  "to continue" in text, text)
            run.key("Escape", settle=0.7)
            text = ocr(run.capture("audit-continued"))
            check("Esc again goes on with the audit", "Auditing media for system" in text and
                  "Cancel audit?" not in text, text)
            run.key("Escape", settle=0.7)
            run.key("Return", settle=0.5)
            check("the task was waiting on its ROM", os.path.exists(held))
            write(release, b"")
            time.sleep(1)
            text = ocr(run.capture("audit-cancelled"))
            check("the cancelled audit closes its menu", "systems" in text and "Audit" not in text, text)
            check("a cancelled audit writes no available-systems file",
                  not os.path.exists(os.path.join(work, "ui", "zelk_avail.ini")))
            run.key("Escape")
            check("Esc leaves, status 0", run.wait(20) == 0)
        finally:
            write(release, b"")
            run.wait(20)


def star_position(path):
    """The centre of the toolbar's yellow star in a capture, or None."""
    strip = subprocess.run(["convert", path, "-crop", "800x40+0+50", "+repage", "txt:-"], capture_output=True,
                           text=True).stdout
    points = [(int(x), int(y)) for x, y, r, g, b in
              re.findall(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", strip, re.M)
              if int(r) > 200 and int(g) > 170 and int(b) < 90]
    if not points:
        return None
    return (sum(x for x, _ in points) // len(points), 50 + sum(y for _, y in points) // len(points))


def choose_filter(run, downs, ups=0, tabs=2):
    """From the list, the filter panel's focus (Tab twice), moved and chosen with Enter; the
    focus stays on the filters."""
    for _ in range(tabs):
        run.key("Tab")
    for _ in range(downs):
        run.key("Down", settle=0.1)
    for _ in range(ups):
        run.key("Up", settle=0.1)
    run.key("Return", settle=0.7)


def whole_list(run, name, pages=4):
    """Every row of the system list from the top, read page by page: the list's down arrow row
    clicked between captures, each page's rows joined where they overlap the rows read before."""
    rows = []
    for page in range(pages):
        # The pointer off the list: the hovered row carries an arrow.
        subprocess.run(["xdotool", "mousemove", "--window", run.window, "0", "0"], env=ENV)
        time.sleep(0.3)
        shot = run.capture("%s-%d" % (name, page))
        # Grey clone rows read at the higher threshold as well as the others.
        seen = list_rows(shot, "70%", rows=17)
        if all(row in rows for row in seen):
            break
        overlap = max(k for k in range(min(len(rows), len(seen)) + 1) if rows[len(rows) - k:] == seen[:k])
        rows += seen[overlap:]
        run.click(355, 424)
    return rows


def road4():
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=ENV)
        run = Run(work, [])
        check("the window opened", run.window is not None)
        toolbar = run.capture("toolbar")
        star = star_position(toolbar)
        check("the toolbar's star is drawn", star is not None)
        counted = re.search(r"/ ?(\d+) systems", ocr(toolbar, "800x60+0+0"))
        check("the header counts the systems", counted is not None)
        total = int(counted.group(1)) if counted else -1
        star = star or (355, 70)
        run.click(*star)
        text = "".join(ocr(run.capture("star-clicked")).split())
        check("the star's pop-up", "FloppyTestSystemaddedtofavoriteslist." in text, text)
        favorites = os.path.join(work, "ui", "favorites.ini")
        data = open(favorites, "rb").read() if os.path.exists(favorites) else b""
        check("favorites.ini holds the first system",
              data.startswith(b"\xef\xbb\xbf[ROOT_FOLDER]\r\n[Favorite]\r\n\r\nfloptest\r\nFloppy Test System\r\n"),
              data[:120])
        # The magnifier sits two icons right of the star (the save icon between them).
        run.click(star[0] + 60, star[1])
        text = ocr(run.capture("magnifier-clicked"))
        check("the magnifier opens the media audit", "Audit Media" in text and "Audit media for all %d systems" % total in text,
              text)
        run.key("Down")
        run.key("Return")
        avail = os.path.join(work, "ui", "zelk_avail.ini")
        for _ in range(100):
            if os.path.exists(avail):
                break
            time.sleep(0.2)
        time.sleep(0.5)
        lines = open(avail, "rb").read().decode("utf-8", "replace").split("\r\n") if os.path.exists(avail) else []
        check("the available-systems file's header", lines[:4] == ["\ufeff#", "# UI INFO 0.1", "#", ""], lines[:4])
        names = lines[4:]
        check("the audit lists the systems found, not those missing their ROMs",
              "uigenrom" in names and "floptest" in names and "uiroms" not in names and "uigenbios" not in names,
              names)
        run.key("Escape")
        check("Esc leaves, status 0", run.wait(20) == 0)

        run = Run(work, [])
        choose_filter(run, 8)
        shot = run.capture("favorites-filter")
        rows = list_rows(shot)
        check("the next run's Favorites filter lists the favourite", rows == ["Floppy Test System"], rows)
        choose_filter(run, 0, 7, tabs=0)
        shot = run.capture("available-filter")
        rows = list_rows(shot) + list_rows(shot, "70%")
        # The BIOS system missing its ROMs would sit between these two rows.
        # A row's end may carry the hover arrow OCR reads as a letter.
        check("the Available filter lists the generated-ROM system, not the one missing its ROMs",
              any(r.startswith("UI Generated ROM") for r in rows) and "UI Features" in rows and
              not any(r.startswith("UI Generated BIOS") for r in rows), rows)
        header = ocr(shot, "800x60+0+0")
        check("the header counts the systems the audit found",
              re.search(r"\( ?%d ?/ ?%d systems" % (len([name for name in names if name]), total), header), header)
        # The file lists the available systems in the browser's order: the Available filter's rows.
        titles = system_titles(work)
        expected = [titles.get(name, name) for name in names if name]
        rows = whole_list(run, "available-list")
        check("the available-systems file lists the systems in the browser's order",
              [re.sub(r"\W", "", row).lower() for row in rows] == [re.sub(r"\W", "", t).lower() for t in expected],
              (rows, expected))
        run.key("Escape")
        check("the next run leaves with Esc", run.wait(20) == 0)


def system_records(work):
    """Each system's short name with its manufacturer as the Manufacturer filter reduces it (the
    text before a " (" note) and whether it works, from -listxml."""
    import xml.etree.ElementTree as ElementTree
    listed = subprocess.run([PROBE, "-listxml"], cwd=work, capture_output=True, text=True).stdout
    records = {}
    for machine in ElementTree.fromstring(listed).iter("machine"):
        maker = machine.findtext("manufacturer") or ""
        paren = maker.find("(")
        driver = machine.find("driver")
        records[machine.get("name")] = (maker[:paren - 1] if paren > 0 else maker,
                                        driver is None or driver.get("emulation") != "preliminary")
    return records


def step_to(run, row, wanted, order):
    """Left or Right on the top menu's row `row` until its sub-text reads `wanted`, looking at the
    menu after each key as a user looks at the screen; the sub-text last seen."""
    seen = None
    for _ in range(len(order) + 4):
        rows = run.menu_rows()
        seen = rows[row][1] if row < len(rows) else None
        if seen == wanted or seen not in order:
            break
        run.key("Right" if order.index(seen) < order.index(wanted) else "Left", settle=0.1)
    return seen


def wait_menu(run, title, tries=20):
    """The top menu once its title is `title` (the program may be slow to open it)."""
    for _ in range(tries):
        menu = run.top_menu()
        if menu[0] == title:
            return menu
        time.sleep(0.2)
    return menu


def open_custom_filter(run, tabs, browser):
    """From the list, the filter panel's focus (Tab `tabs` times), End on its last row, Custom
    Filter, and Enter: its "Select Filters" menu with the one condition a new custom filter has."""
    for _ in range(tabs):
        run.key("Tab")
    run.key("End")
    run.key("Return", settle=0.7)
    title, rows, _ = wait_menu(run, "Select Filters")
    check(f"the {browser} Custom Filter row opens Select Filters", title == "Select Filters" and
          rows[:1] == [("Filter 1", "Available")], (title, rows))


def ini_values(path):
    """The settings of an INI file the program wrote: name to value."""
    if not os.path.exists(path):
        return {}
    with open(path, errors="replace") as f:
        return {name: value[1:-1] if len(value) > 1 and value[0] == value[-1] == '"' else value
                for name, value in re.findall(r"^(\w+)(?:\([^)\s]*\))?[ \t]+(.*?)\s*$", f.read(), re.M)}


def road_files():
    """The files the browsers keep, traced: in the software browser a custom filter of one Year
    condition, in the system browser one of the second manufacturer and Working, each confirmed
    in its "Select Filters" menu and written byte for byte; then another image view, the Info tab,
    a system typed and kept, and the left panel folded by a click on its divider. ui.ini at exit
    holds all five settings as left, and strace shows each file written under a temporary name
    and renamed."""
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        write(os.path.join(work, "hash/uilista.xml"), LIST.encode())
        records = system_records(work)
        makers = sorted({maker for maker, _ in records.values() if maker})
        check("the test systems have two manufacturers or more", len(makers) >= 2, makers)
        maker = makers[1] if len(makers) > 1 else ""
        chosen = sorted(name for name, (m, working) in records.items() if m == maker and working)
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=ENV)
        run = Run(work, [], wrap=["strace", "-f", "-o", os.path.join(work, "trace.txt"), "-e", "trace=openat,rename"])
        check("the window opened", run.window is not None)

        # The software browser's custom filter: Tab gives the filter panel the focus, End its last
        # row, Enter the "Select Filters" menu; its first condition stepped to Year keeps the
        # first year; Esc confirms it.
        run.type("uiswlist")
        run.key("Return", settle=1)
        text = ocr(run.capture("files-software"))
        check("the software browser opens", "- select software" in text, text)
        open_custom_filter(run, 1, "software")
        software_types = ["Available", "Unavailable", "Favorites", "Parents", "Clones", "Year"]
        seen = step_to(run, 0, "Year", software_types)
        rows = run.menu_rows()
        check("the condition steps to Year, its first year beside it", seen == "Year" and len(rows) > 1 and
              rows[1][1] == "1991", rows)
        run.key("Escape", settle=0.7)
        software_filter = os.path.join(work, "ui", "custom_uiswlist_filter.ini")
        data = open(software_filter, "rb").read() if os.path.exists(software_filter) else b""
        check("custom_uiswlist_filter.ini byte for byte", data == b"\xef\xbb\xbfCustom Filter = 1\r\n  Year = 1991\r\n",
              data)
        header = ocr(run.capture("files-software-filtered"), "800x80+0+0")
        # The system holds the list twice: the year's item is listed from both.
        check("the software browser lists the year's item", re.search(r"\( ?2 ?/ ?4 software", header), header)
        run.key("Escape", settle=1)
        run.key("Escape", settle=0.5)

        # The system browser: Right shows the next image view; the custom filter of the second
        # manufacturer and Working, made in its menu: the first condition stepped to
        # Manufacturer and its value to the second, "Add filter", the new condition stepped to
        # Working.
        run.key("Right")
        run.key("Right")
        text = ocr(run.capture("files-image-view"), "234x50+566+120")
        check("Right twice shows the control panel view", "Control Panel" in text, text)
        open_custom_filter(run, 2, "system")
        system_types = [name for name in FILTER_NAMES[1:-1] if name != "Favorites"]
        seen = step_to(run, 0, "Manufacturer", system_types)
        run.key("Down")
        seen_maker = step_to(run, 1, maker, makers)
        rows = run.menu_rows()
        check("the conditions read Manufacturer and the second manufacturer",
              seen == "Manufacturer" and seen_maker == maker, rows)
        for _ in range(len(rows)):
            _, rows, selected = run.top_menu()
            if selected == "Add filter":
                break
            run.key("Down", settle=0.1)
        check("Add filter is selected", selected == "Add filter", (selected, rows))
        run.key("Return", settle=0.5)
        _, rows, selected = run.top_menu()
        check("Add filter adds a second condition, selected", selected == "Filter 2", (selected, rows))
        second = next((i for i, (text, _) in enumerate(rows) if text == "Filter 2"), 0)
        seen = step_to(run, second, "Working", system_types)
        check("the second condition steps to Working", seen == "Working", run.menu_rows())
        run.key("Escape", settle=0.7)
        system_filter = os.path.join(work, "ui", "custom_zelk_filter.ini")
        data = open(system_filter, "rb").read() if os.path.exists(system_filter) else b""
        expected = ("\ufeffCustom Filter = 2\r\n  Manufacturer = %s\r\n  Working = 1\r\n" % maker).encode()
        check("custom_zelk_filter.ini byte for byte", data == expected, (data, expected))
        header = ocr(run.capture("files-custom"), "800x60+0+0")
        check("the custom filter lists the manufacturer's working systems",
              re.search(r"\( ?%d ?/ ?\d+ systems" % len(chosen), header), (header, chosen))

        # The Info tab: Tab from the filters to the tabs, Right; Tab twice back to the list.
        run.key("Tab")
        run.key("Right")
        run.key("Tab")
        run.key("Tab")
        # A system of the filter typed and kept: Esc clears the search.
        last = chosen[0] if chosen else ""
        run.type(last)
        run.key("Escape", settle=0.5)
        # The left panel folded by a click on its divider strip, between the filters and the list.
        shot = run.capture("files-before-fold")
        check("the filter panel shows before the click", filter_rows(shot) is not None, ocr(shot, "140x335+6+93"))
        run.click(153, 300)
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=ENV)
        time.sleep(0.5)
        shot = run.capture("files-folded")
        check("the click folds the filter panel", filter_rows(shot) is None, ocr(shot, "140x335+6+93"))
        run.key("Escape")
        check("Esc leaves, status 0", run.wait(20) == 0)

        settings = ini_values(os.path.join(work, "ui.ini"))
        left = {key: settings.get(key) for key in ("last_used_machine", "last_used_filter", "system_right_panel",
                                                   "system_right_image", "hide_main_panel")}
        check("ui.ini holds the five settings as left", left == {
            "last_used_machine": last, "last_used_filter": "Custom Filter", "system_right_panel": "info",
            "system_right_image": "cpanel", "hide_main_panel": "1"}, left)
        check_renamed(os.path.join(work, "trace.txt"),
                      ("custom_uiswlist_filter.ini", "custom_zelk_filter.ini", "ui.ini"))


def road7():
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "roms/uigenrom/zero.bin"), ZERO)
        run = Run(work, ["uigenrom"])
        check("the window opened", run.window is not None)
        time.sleep(1)
        blue, grey = stripes(run.capture("named-running"))
        check("the named system runs", blue > 20000 and grey > 20000, (blue, grey))
        run.key("Tab", settle=0.5)
        title, rows, selected = run.top_menu()
        texts = [row[0] for row in rows]
        check("the main menu ends with Select New System, then Close Menu",
              texts[-2:] == ["Select New System", "Close Menu"], texts)
        for _ in range(len(texts)):
            if selected == "Select New System":
                break
            run.key("Up")
            selected = run.top_menu()[2]
        check("the last-but-one row is selected", selected == "Select New System", selected)
        text = ocr(run.capture("main-menu"))
        check("the window shows Select New System above Close Menu",
              0 <= text.find("Select New System") < text.find("Close Menu"), text)
        run.key("Return", settle=1.0)
        shot = run.capture("browser-over-system")
        header = ocr(shot, "800x60+0+0")
        check("the system browser is shown", all(word in header for word in ("ZELK", "systems")), header)
        run.type("uiplain")
        text = ocr(run.capture("browser-searched"))
        check("the typed system comes first", "UI Plain" in text, text)
        before = len(run.console())
        run.key("Return")
        time.sleep(3)
        started = run.console()[before:]
        check("the chosen system starts", "uiplain" in started, started[-400:])
        blue, grey = stripes(run.capture("new-running"))
        check("the new system runs in the window", blue > 20000 and grey > 20000, (blue, grey))
        check("no menu is left over it", run.top_menu()[0] is None, run.top_menu())
        run.process.kill()
        run.wait(20)


{"road1": road1, "road4": road4, "road6": road6, "audit": audit_phases, "files": road_files,
 "road7": road7}.get(ROAD, roads_probe)()
finish()
