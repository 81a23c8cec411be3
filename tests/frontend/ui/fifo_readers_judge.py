#!/usr/bin/env python3
"""Files named from outside that are no regular files, as a user meets them: zelk_browser_test
(the program's real entry over the UI and floppy test systems) is run once per reader with the
file it reads being a FIFO that nobody writes, then /dev/zero (the device itself where the file
is named on the command line, a link to it where a search path finds it). Each run must end by
itself, status as expected, with the lines that name the file and say why it is refused, and the
FIFO or link must still be there as it was. A run that does not end is killed by a watchdog and
fails its case: a guard, not a measure of speed.

Writes aimed at a FIFO on purpose (-wavwrite, -mngwrite, -aviwrite, a snapshot named with
-snapname) still reach the reader on the other end, and the free-name search of the final
snapshot passes a FIFO that nobody reads over for the next name; PIL decodes the pictures.

    fifo_readers_judge.py ZELK_BROWSER_TEST BGFX_DATA

The OpenGL and bgfx cases need an X display (run under xvfb-run); the others run headless.
"""
import os
import select
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402

PROBE, BGFX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WATCHDOG = 90
REFUSED = "{p}: not a regular file"


def env_for(video):
    env = dict(os.environ, TZ="UTC")
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    if video == "none":
        env["SDL_VIDEODRIVER"] = "dummy"
    return env


def run(work, system, args, video="none"):
    """(exit status, output lines) of one run in `work`, or (None, lines) when the watchdog
    killed it."""
    command = [PROBE, system, "-sound", "none", "-seconds_to_run", "1", "-skip_gameinfo", "-video", video]
    if video != "none":
        command += ["-window", "-resolution", "320x240"]
    process = subprocess.Popen(command + args, cwd=work, env=env_for(video), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True, errors="replace")
    try:
        out, _ = process.communicate(timeout=WATCHDOG)
        return process.returncode, out.splitlines()
    except subprocess.TimeoutExpired:
        process.kill()
        out, _ = process.communicate()
        return None, out.splitlines()


def bgfx_folder(work):
    """A bgfx_path of links to the shipped shaders, effects and chains, and a chain "via" that
    draws through the effect "evil"."""
    root = os.path.join(work, "bgfx")
    for part in ("effects", "chains"):
        os.makedirs(os.path.join(root, part))
        for name in os.listdir(os.path.join(BGFX, part)):
            os.symlink(os.path.join(BGFX, part, name), os.path.join(root, part, name))
    os.symlink(os.path.join(BGFX, "shaders"), os.path.join(root, "shaders"))
    with open(os.path.join(BGFX, "chains", "default.json")) as f:
        chain = f.read().replace('"bilinear"', '"evil"')
    with open(os.path.join(root, "chains", "via.json"), "w") as f:
        f.write(chain)


# reader, system, arguments, the file it reads (relative to the work folder), whether the
# file is named on the command line, the lines expected, the exit status, the video driver.
READERS = [
    ("cartridge", "flopcart", ["-cart", "{p}"], "cart.bin", True,
     ["Fatal error: Device Test Image Device load (-cartridge {p}) failed: not a regular file"], 4, "none"),
    ("floppy disk", "flopcart", ["-flop1", "{p}"], "disk.img", True,
     ['Fatal error: Device 3.5" high density floppy drive load (-floppydisk1 {p}) failed: not a regular file'],
     4, "none"),
    ("ROM", "uiroms", ["-rompath", "roms"], "roms/uiroms/a.bin", False,
     [REFUSED, "a.bin NOT FOUND (tried in uiroms)"], 2, "none"),
    ("ROM archive", "uiroms", ["-rompath", "roms"], "roms/uiroms.zip", False, [REFUSED], 2, "none"),
    ("cheats", "flopcart", ["-cheat", "-cheatpath", "cheat"], "cheat/flopcart.xml", False, [REFUSED], 0, "none"),
    ("layout", "flopcart", ["-artpath", "art"], "art/flopcart/default.lay", False, [REFUSED], 0, "none"),
    ("artwork archive", "flopcart", ["-artpath", "art"], "art/flopcart.zip", False, [REFUSED], 0, "none"),
    ("configuration", "flopcart", ["-cfg_directory", "cfg"], "cfg/flopcart.cfg", False,
     [REFUSED, "Error opening configuration file flopcart.cfg (osd_file:1 not a regular file)"], 0, "none"),
    ("controller configuration", "flopcart", ["-ctrlr", "evil", "-ctrlrpath", "ctrlr"], "ctrlr/evil.cfg", False,
     [REFUSED, "Fatal error: Could not load controller configuration file evil.cfg"], 3, "none"),
    ("INI", "flopcart", ["-inipath", "ini"], "ini/flopcart.ini", False,
     ["While parsing {p}:", "not a regular file"], 0, "none"),
    ("translation", "flopcart", ["-language", "Evil", "-languagepath", "lang"], "lang/Evil/strings.mo", False,
     [REFUSED, "Error opening translation file Evil"], 0, "none"),
    ("UI font", "flopcart", ["-fontpath", "fonts", "-uifont", "evil.bdf"], "fonts/evil.bdf", False, [REFUSED], 0,
     "none"),
    ("saved state", "flopcart", ["-state", "slot", "-state_directory", "sta"], "sta/flopcart/slot.sta", False,
     [REFUSED], 0, "none"),
    ("plugin bootstrap", "flopcart", ["-pluginspath", "plugins"], "plugins/boot.lua", False, [REFUSED], 0, "none"),
    ("autoboot script", "flopcart", ["-autoboot_script", "{p}"], "boot.lua", True,
     ["Fatal error: Error loading autoboot script {p}: file error", "cannot open {p}: not a regular file"], 3,
     "none"),
    ("debugger script", "flopcart", ["-debug", "-debugger", "none", "-debugscript", "{p}"], "script.txt", True,
     ["Fatal error: Cannot open command file '{p}': not a regular file"], 3, "none"),
    ("GLSL shader", "flopcart", ["-gl_glsl", "-glsl_shader_zelk0", "glsl/evil"], "glsl/evil.vsh", False,
     [REFUSED, "cannot open shader_file: {p}"], 0, "opengl"),
    ("bgfx effect", "flopcart", ["-bgfx_path", "bgfx", "-bgfx_screen_chains", "via"], "bgfx/effects/evil.json",
     False, [REFUSED, "Unable to open effect file {p}"], 0, "bgfx"),
    # A chain that is no file is not offered: nothing names it, nothing waits.
    ("bgfx chain", "flopcart", ["-bgfx_path", "bgfx", "-bgfx_screen_chains", "evil"], "bgfx/chains/evil.json",
     False, [], 0, "bgfx"),
]


def make(path, kind):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "FIFO":
        os.mkfifo(path)
    else:
        os.symlink("/dev/zero", path)


def unchanged(path, kind):
    try:
        mode = os.lstat(path).st_mode
    except OSError:
        return False
    return stat.S_ISFIFO(mode) if kind == "FIFO" else stat.S_ISLNK(mode) and os.readlink(path) == "/dev/zero"


for reader, system, args, fixture, named, expected, status, video in READERS:
    for kind in ("FIFO", "/dev/zero"):
        with tempfile.TemporaryDirectory() as work:
            if video == "bgfx":
                bgfx_folder(work)
            path = os.path.join(work, fixture)
            make(path, kind)
            # Named on the command line, /dev/zero is given as it is.
            shown = "/dev/zero" if named and kind == "/dev/zero" else fixture
            code, lines = run(work, system, [a.replace("{p}", shown) for a in args], video)
            name = "%s that is %s" % (reader, "a FIFO" if kind == "FIFO" else "/dev/zero")
            check(name + ": the run ends by itself", code is not None, lines[-5:])
            if code is None:
                continue
            check(name + ": status %d" % status, code == status, (code, lines[-5:]))
            wanted = [line.replace("{p}", shown) for line in expected]
            check(name + ": names the file and why", all(line in lines for line in wanted),
                  (wanted, [line for line in lines if "regular" in line or "rror" in line]))
            check(name + ": the file is left as it was", unchanged(path, kind))


class FifoReader:
    """Reads a FIFO from before the run to its end, however often the writer opens it."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.data = bytearray()
        self.done = False
        self.thread = threading.Thread(target=self.loop)
        self.thread.start()

    def loop(self):
        while not self.done:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            try:
                chunk = os.read(self.fd, 1 << 16) if ready else b""
            except BlockingIOError:
                continue
            if chunk:
                self.data += chunk
            elif ready:
                time.sleep(0.05)  # no writer at the moment: the next open of the program writes on

    def close(self):
        self.done = True
        self.thread.join()
        os.close(self.fd)
        return bytes(self.data)


def png_size(data):
    """The size of a PNG as PIL decodes it, or None."""
    try:
        import io
        from PIL import Image
        image = Image.open(io.BytesIO(data))
        image.load()
        return image.size
    except Exception:  # noqa: BLE001 -- anything PIL refuses is no picture
        return None


# writer, arguments, the FIFO (relative to the work folder), a judge of what it received.
WRITERS = [
    ("-wavwrite", ["-wavwrite", "sound.wav"], "sound.wav", lambda d: d[:4] == b"RIFF" and d[8:12] == b"WAVE"),
    ("-mngwrite", ["-mngwrite", "movie.mng", "-snapshot_directory", "snap"], "snap/movie.mng",
     lambda d: d[:8] == b"\x8aMNG\r\n\x1a\n"),
    ("-aviwrite", ["-aviwrite", "movie.avi", "-snapshot_directory", "snap"], "snap/movie.avi",
     lambda d: d[:4] == b"RIFF" and d[8:12] == b"AVI "),
    ("-snapname", ["-snapname", "named", "-snapshot_directory", "snap"], "snap/named.png",
     lambda d: png_size(d) is not None),
]

for writer, args, fifo, judged in WRITERS:
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, fifo)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.mkfifo(path)
        reader = FifoReader(path)
        code, lines = run(work, "flopcart", args)
        received = reader.close()
        name = "a FIFO named by %s" % writer
        check(name + ": the run ends well", code == 0, (code, lines[-5:]))
        check(name + ": its reader gets the file (%d bytes)" % len(received), judged(received), received[:16])

# Nobody reads the FIFO that holds the first free name: the search passes it over.
with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "snap", "flopcart"))
    os.mkfifo(os.path.join(work, "snap", "flopcart", "0000.png"))
    code, lines = run(work, "flopcart", ["-snapshot_directory", "snap"])
    check("the final snapshot passes an unread FIFO over: the run ends well", code == 0, (code, lines[-5:]))
    written = os.path.join(work, "snap", "flopcart", "0001.png")
    data = open(written, "rb").read() if os.path.exists(written) else b""
    check("the final snapshot passes an unread FIFO over: 0001.png decodes", png_size(data) is not None,
          sorted(os.listdir(os.path.join(work, "snap", "flopcart"))))

finish()
