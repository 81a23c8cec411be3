#!/usr/bin/env python3
"""A user's road in a real window: zelk_browser_test (the program's real entry over the UI test
systems) runs uiplain under Xvfb with -video gdi, from a working folder whose ui.ini names a
system names file with a duplicate line, an empty description and an empty reading. The console
must show the system list's three warnings byte for byte while the machine runs (the list is
built at every machine start), and the captured window must show the running system's stripes
(not black), so the build never stalls the machine.

    browser_judge.py ZELK_BROWSER_TEST DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402

PROBE, DISPLAY = os.path.abspath(sys.argv[1]), sys.argv[2]


WARNINGS = [
    "Multiple translated descriptions for system 'uiplain' ('Plain One' and 'Plain Two')\n",
    "Empty translated description for system 'uidips'\n",
    "Empty translated description reading for system 'uikbd'\n",
]

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "ui.ini"), "w") as f:
        f.write(f"historypath {work}\nsystem_names names.lst\n")
    with open(os.path.join(work, "names.lst"), "wb") as f:
        f.write(b"uiplain\tPlain One\nuiplain\tPlain Two\nuidips\t\nuikbd\tKeyboard\t\n")
    env = dict(os.environ, DISPLAY=DISPLAY, TZ="UTC")
    # SDL's X11 driver leaks from libraries it unloads again (sanitizer builds).
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    env.pop("SDL_VIDEODRIVER", None)
    args = [PROBE, "uiplain", "-video", "gdi", "-window", "-sound", "none", "-seconds_to_run", "10",
            "-skip_gameinfo"]
    with open(os.path.join(work, "log"), "w") as log:
        process = subprocess.Popen(args, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
        time.sleep(5)
        shot = os.path.join(work, "shot.png")
        running = process.poll() is None
        subprocess.run(["import", "-display", DISPLAY, "-window", "root", shot], check=True)
        try:
            code = process.wait(timeout=90)
        except subprocess.TimeoutExpired:
            process.kill()
            code = -1
    with open(os.path.join(work, "log")) as f:
        console = f.read()
    check("still running at the capture", running, console[-400:])
    check("run ends well", code == 0, console[-400:])
    for warning in WARNINGS:
        check("warning " + warning.strip(), warning in console, console[-600:])
    image = Image.open(shot).convert("RGB")
    colours = image.getcolors(maxcolors=1 << 20) or []
    def seen(want):
        return any(all(abs(a - b) <= 8 for a, b in zip(colour, want)) and count > 500 for count, colour in colours)
    check("the frame's blue stripes", seen((0x20, 0x60, 0xa0)), sorted(colours, reverse=True)[:5])
    check("the frame's grey stripes", seen((0xc0, 0xc0, 0xc0)), sorted(colours, reverse=True)[:5])

finish()
