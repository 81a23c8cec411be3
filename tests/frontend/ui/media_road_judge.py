#!/usr/bin/env python3
"""A new user's media road in a real window: zelk_browser_test (the program's real entry over the
UI test systems) under Xvfb, once with -video gdi and once with -video opengl (unfiltered, as the
software drawing it is judged against).

Each run starts flopcart (two floppy drives and a cartridge slot taking .bin files) and takes
both flows in one session, as a user would. The cartridge: xdotool opens the menus with Tab, goes
to File Manager and picks the cartridge; the file selector shows the working folder, its FIFO
pipe.bin as "[OTHER]", and Return on the FIFO leaves the selector drawn as it was; typing "dis"
moves the selection to disk.bin, Return mounts it, and Media Image Information then names it.
Back in the file manager, the first floppy drive: "[create]", typing new.img, Create, the PC
format and the first blank contents write new.img into the working folder, which libdsk's
dsktrans reads whole as a raw disk of the 3.5" high-density drive's geometry that the file's size
names; Media Image Information then names both images.

Every step's window is captured with ImageMagick's import and compared (compare -metric AE) with
the software renderer's drawing of the same primitive list, which the probe writes at the frame
after a trigger file appears; with it the probe prints the top menu's title, rows and selection.

    media_road_judge.py ZELK_BROWSER_TEST DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402
from xcapture import capture, visible_window  # noqa: E402

PROBE, DISPLAY = os.path.abspath(sys.argv[1]), sys.argv[2]
WIDTH, HEIGHT = 640, 480
# gdi draws through the software renderer itself: not one pixel may differ. OpenGL rasterises
# the boxes' 0.002-wide outlines its own way (fills and text match): with up to five boxes
# shown (the file manager, its path box and the search pop-up), at most 2% of the pixels.
LIMITS = {"gdi": ("0", 0), "opengl": ("1%", WIDTH * HEIGHT * 2 // 100)}


class Road:
    def __init__(self, video, system, work, seconds):
        # The probe runs in work/files, the folder its file selector shows; the log, the
        # trigger and the pictures stay beside it.
        self.video, self.system, self.work = video, system, work
        self.files = os.path.join(work, "files")
        os.makedirs(self.files, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=DISPLAY, TZ="UTC",
                        ZELK_PROBE_SHOT_FILE=os.path.join(work, "trigger"),
                        ZELK_PROBE_SHOT_PNG=os.path.join(work, "soft.png"))
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        self.env.pop("SDL_VIDEODRIVER", None)
        args = [PROBE, system, "-video", video, "-window", "-resolution", "%dx%d" % (WIDTH, HEIGHT),
                "-sound", "none", "-skip_gameinfo", "-seconds_to_run", str(seconds)]
        if video == "opengl":
            args.append("-nofilter")
        self.log_path = os.path.join(work, "log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(args, cwd=self.files, env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = self.settled_window()
        time.sleep(2)
        subprocess.run(["xdotool", "mousemove", "1", "1"], env=self.env, check=True)

    def find_window(self):
        # Only a mapped window: the program's hidden helper windows, or one it replaced while
        # starting, would leave import waiting for a click.
        return visible_window(self.process.pid, self.env) or None

    def settled_window(self):
        """The program's mapped window once it has kept the same id for a second (a drive's flux
        screen may make the window layer replace its first window), or None after 30 s."""
        seen, since = None, time.monotonic()
        deadline = since + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            window = self.find_window()
            if window != seen:
                seen, since = window, time.monotonic()
            elif window and time.monotonic() - since >= 1:
                return window
            time.sleep(0.1)
        return None

    def name(self, what):
        return "%s %s: %s" % (self.video, self.system, what)

    def keys(self, *names):
        # Held for a while each: the program samples its keys once a frame.
        for name in names:
            subprocess.run(["xdotool", "keydown", name], env=self.env, check=True)
            time.sleep(0.1)
            subprocess.run(["xdotool", "keyup", name], env=self.env, check=True)
            time.sleep(0.3)

    def console(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def shot(self, step, judged=True):
        """The menu the probe printed with its drawing: (title, [(text, subtext)], selected)."""
        before = self.console().splitlines().count("shot")
        open(self.env["ZELK_PROBE_SHOT_FILE"], "w").close()
        answered = False
        for _ in range(200):
            if self.console().splitlines().count("shot") > before:
                answered = True
                break
            time.sleep(0.05)
        if not answered:
            check(self.name("%s: the probe answers the trigger" % step), False, self.console()[-400:])
            return None, [], None
        lines = self.console().splitlines()
        shots = [i for i, line in enumerate(lines) if line == "shot"]
        report = lines[shots[-2] + 1 if len(shots) > 1 else 0:shots[-1] if shots else 0]
        title, rows, selected = None, [], None
        for line in report:
            if line.startswith("menu "):
                title, rows = line[5:], []
            elif line.startswith("row "):
                text_part, _, sub = line[4:].partition("|")
                rows.append((text_part, sub))
            elif line.startswith("selected "):
                selected = line[9:]
        if judged:
            picture = os.path.join(self.work, step + ".png")
            self.window = capture(picture, self.window, pid=self.process.pid, env=self.env) or self.window
            fuzz, limit = LIMITS[self.video]
            drawn = os.path.join(self.work, step + ".soft.png")
            os.replace(os.path.join(self.work, "soft.png"), drawn)
            compared = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, picture, drawn, "null:"],
                                      capture_output=True, text=True)
            try:
                differing = float(compared.stderr.split()[0])
            except (IndexError, ValueError):
                differing = None
            check(self.name("%s matches the software drawing (%s pixels differ)" % (step, differing)),
                  differing is not None and differing <= limit, compared.stderr.strip())
        return title, rows, selected

    def go_to(self, text):
        for _ in range(40):
            title, _, selected = self.shot("seek", judged=False)
            if selected == text:
                return True
            if title is None:
                return False  # no menu shows
            self.keys("Down")
        return False

    def end(self):
        # Out of the menus, then Escape ends the run as a user ends it.
        for _ in range(8):
            title, _, _ = self.shot("leaving", judged=False)
            if title is None:
                break
            self.keys("Escape")
        self.keys("Escape")
        try:
            code = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = -1
        self.log.close()
        check(self.name("run ends well"), code == 0, self.console()[-400:])


def cartridge_road(road):
    road.shot("running")
    road.keys("Tab")
    _, rows, _ = road.shot("main menu")
    check(road.name("Tab shows the main menu"), ("File Manager", "") in rows, rows)
    check(road.name("the file manager is reached"), road.go_to("File Manager"))
    road.keys("Return")
    _, rows, _ = road.shot("file manager")
    check(road.name("the file manager lists the cartridge and both floppy drives"),
          {"cartridge (cart)", "floppydisk1 (flop1)", "floppydisk2 (flop2)"} <= {t for t, _ in rows}, rows)
    check(road.name("the cartridge is reached"), road.go_to("cartridge (cart)"))
    road.keys("Return")
    selector, rows, _ = road.shot("file selector")
    names = [t for t, _ in rows]
    check(road.name("the file selector lists the working folder"),
          [n for n in names if n.endswith(".bin")] == ["alpha.bin", "disk.bin", "pipe.bin", "zeta.bin"], rows)
    # A FIFO is shown for what it is; picking it opens nothing (the program would wait there for
    # a writer) and the program goes on drawing the same menu.
    check(road.name("the FIFO is listed as [OTHER]"), ("pipe.bin", "[OTHER]") in rows, rows)
    check(road.name("the FIFO is reached"), road.go_to("pipe.bin"))
    road.keys("Return")
    title, rows, _ = road.shot("FIFO picked")
    check(road.name("picking the FIFO keeps the file selector"),
          title == selector and ("pipe.bin", "[OTHER]") in rows, (title, rows))
    road.keys("d", "i", "s")
    _, _, selected = road.shot("typed")
    check(road.name("typing moves the selection"), selected == "disk.bin", selected)
    road.keys("Return")
    title, rows, _ = road.shot("mounted")
    check(road.name("back in the file manager with the file mounted"),
          ("cartridge (cart)", "disk.bin") in rows, (title, rows))
    road.keys("Escape")
    check(road.name("Media Image Information is reached"), road.go_to("Media Image Information"))
    road.keys("Return")
    title, rows, _ = road.shot("media image information")
    check(road.name("Media Image Information names the mounted file"),
          title == "Media Image Information" and ("cart", "disk.bin") in rows, (title, rows))
    road.keys("Escape")


def floppy_road(road, work):
    check(road.name("the file manager is reached again"), road.go_to("File Manager"))
    road.keys("Return")
    _, rows, _ = road.shot("file manager again")
    check(road.name("the file manager still shows the mounted cartridge"),
          ("cartridge (cart)", "disk.bin") in rows, rows)
    check(road.name("the first floppy drive is reached"), road.go_to("floppydisk1 (flop1)"))
    road.keys("Return")
    _, rows, _ = road.shot("floppy file selector")
    check(road.name("the selector offers [create]"), any(t == "[create]" for t, _ in rows), rows)
    check(road.name("[create] is reached"), road.go_to("[create]"))
    road.keys("Return")
    road.keys("n", "e", "w", "period", "i", "m", "g", "Return")
    road.shot("formats")
    road.keys("Return")  # the PC format stands first for .img
    road.shot("contents")
    road.keys("Return")  # the first blank contents
    created = os.path.join(road.files, "new.img")
    for _ in range(20):
        if os.path.exists(created) and os.path.getsize(created) > 0:
            break
        time.sleep(0.1)
    check(road.name("new.img written"), os.path.exists(created) and os.path.getsize(created) > 0,
          sorted(os.listdir(road.files)))
    # The drive takes the new image in the frame that writes it, so the list the window drew last
    # may still show the empty drive: judged once the menu names the image.
    for _ in range(20):
        _, rows, _ = road.shot("loading", judged=False)
        if ("floppydisk1 (flop1)", "new.img") in rows:
            break
    _, rows, _ = road.shot("created")
    check(road.name("the file manager shows new.img in the first drive"),
          ("floppydisk1 (flop1)", "new.img") in rows, rows)
    road.keys("Escape")
    check(road.name("Media Image Information is reached again"), road.go_to("Media Image Information"))
    road.keys("Return")
    title, rows, _ = road.shot("media image information after creating")
    check(road.name("Media Image Information names both images"),
          title == "Media Image Information" and {("flop1", "new.img"), ("cart", "disk.bin")} <= set(rows),
          (title, rows))
    road.end()
    # Blank contents hold no file system for minfo to read, and an unlabelled raw file tells
    # dskid nothing of its geometry: libdsk copies the image sector by sector with the IBM
    # geometry of a 3.5" high-density drive's disks that its size names, and the copy must
    # equal it (a file of any other size, or one short of a geometry, fails).
    size = os.path.getsize(created) if os.path.exists(created) else -1
    geometries = {720 * 1024: "ibm720", 15 * 80 * 2 * 512: "ibm1200", 1440 * 1024: "ibm1440"}
    copied = os.path.join(work, "copied.img")
    name = geometries.get(size)
    transferred = subprocess.run(["dsktrans", "-itype", "raw", "-format", name, created,
                                  "-otype", "raw", copied],
                                 capture_output=True, text=True) if name else None
    same = bool(transferred) and transferred.returncode == 0 and os.path.exists(copied) and \
        open(copied, "rb").read() == open(created, "rb").read()
    check(road.name("libdsk reads new.img whole as a disk of the drive's kind"), same,
          (size, name, transferred.stderr[-200:] if transferred else None))


for video in ("gdi", "opengl"):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "files"))
        for name in ("alpha.bin", "disk.bin", "zeta.bin"):
            with open(os.path.join(work, "files", name), "wb") as f:
                f.write(b"\0" * 16)
        os.mkfifo(os.path.join(work, "files", "pipe.bin"))
        road = Road(video, "flopcart", work, 200)
        check(road.name("the window is found"), road.window is not None)
        cartridge_road(road)
        floppy_road(road, work)

finish()
