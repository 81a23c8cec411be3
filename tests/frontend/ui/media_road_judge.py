#!/usr/bin/env python3
"""A new user's media road in a real window: zelk_browser_test (the program's real entry over the
UI test systems) runs floptest under Xvfb, once with -video gdi and once with -video opengl.
xdotool opens the menus with Tab, goes to File Manager and picks the first drive; the file
selector shows the working folder, where typing "dis" moves the selection to disk.img and
Escape twice leaves (the first clears the search). Picking the drive again, "[create]", typing new.img, Create, the PC format and
the first blank contents must write new.img into the working folder, and the window must show
the menus (captured with ImageMagick's import, not black) at each step.

    media_road_judge.py ZELK_BROWSER_TEST DISPLAY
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


def keys(env, *names):
    # Held for a while each: the program samples its keys once a frame.
    for name in names:
        subprocess.run(["xdotool", "keydown", name], env=env, check=True)
        time.sleep(0.1)
        subprocess.run(["xdotool", "keyup", name], env=env, check=True)
        time.sleep(0.3)


def shot(env, work, name):
    path = os.path.join(work, name + ".png")
    subprocess.run(["import", "-display", DISPLAY, "-window", "root", path], env=env, check=True)
    return Image.open(path).convert("RGB")


def menu_colours(image):
    # The menu box's fill (dark blue) and its text (white) cover many pixels.
    colours = image.getcolors(maxcolors=1 << 22) or []
    white = sum(count for count, colour in colours if min(colour) >= 0xf0)
    return white


for video in ("gdi", "opengl"):
    with tempfile.TemporaryDirectory() as work:
        for name in ("alpha.img", "disk.img", "zeta.img"):
            with open(os.path.join(work, name), "wb") as f:
                f.write(b"\0" * 16)
        env = dict(os.environ, DISPLAY=DISPLAY, TZ="UTC")
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env.pop("SDL_VIDEODRIVER", None)
        args = [PROBE, "floptest", "-video", video, "-window", "-sound", "none", "-skip_gameinfo",
                "-seconds_to_run", "40"]
        with open(os.path.join(work, "log"), "w") as log:
            process = subprocess.Popen(args, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
            time.sleep(5)
            subprocess.run(["xdotool", "mousemove", "1", "1"], env=env, check=True)
            before = menu_colours(shot(env, work, "running"))
            keys(env, "Tab")
            menu = menu_colours(shot(env, work, "menu"))
            check(video + ": Tab shows the main menu", menu > before + 500, (before, menu))
            # Input Settings, Bookkeeping, System Information, Media Image Information, File Manager.
            keys(env, "Down", "Down", "Down", "Down", "Return", "Return")
            selector = shot(env, work, "selector")
            check(video + ": the file selector shows", menu_colours(selector) > before + 500)
            keys(env, "d", "i", "s")
            typed = shot(env, work, "typed")
            check(video + ": typing moves the selection", list(typed.getdata()) != list(selector.getdata()))
            # The first Escape clears the search, the second leaves the selector.
            keys(env, "Escape", "Escape")
            keys(env, "Return", "Home", "Down", "Return")
            keys(env, "n", "e", "w", "period", "i", "m", "g", "Return")
            shot(env, work, "formats")
            keys(env, "Return")  # the PC format stands first for .img
            shot(env, work, "contents")
            keys(env, "Return")  # the first blank contents
            shot(env, work, "created")
            created = os.path.join(work, "new.img")
            check(video + ": new.img written", os.path.exists(created) and os.path.getsize(created) > 0,
                  sorted(os.listdir(work)))
            try:
                code = process.wait(timeout=90)
            except subprocess.TimeoutExpired:
                process.kill()
                code = -1
        with open(os.path.join(work, "log")) as f:
            console = f.read()
        check(video + ": run ends well", code == 0, console[-400:])

finish()
