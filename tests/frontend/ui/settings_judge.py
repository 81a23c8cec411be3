#!/usr/bin/env python3
"""The settings menus' roads in a real window: zelk_settings_test (the program's real entry with
General Settings opened over the running uiplain) under Xvfb with -video gdi, keys from xdotool.

Colours: Customize UI, Colors, "Normal text", "Choose from palette", "Orange", then leaving the
editor and the colour menu: the captured window shows the menu text in orange (0xFFA500), and
the ui.ini that leaving General Settings writes holds "ui_text_color" "ffffa500", by grep and as
the UI option parser reads it back.

Folders: Configure Folders, "ROMs", "Add Folder", typing the first letters of a test folder,
Return into it, Tab:
the menus stay open (Tab is the UI configure key too, but the typed character claims the
frame), the folder display is on top again, "rompath" ends with the folder at priority 151, and
ui.ini holds no core option.

At each step the window captured with ImageMagick's import matches (compare -metric AE, no
fuzz: gdi draws through the software renderer) the software renderer's drawing of the same
primitive list, which the probe writes at the frame after a trigger file appears.

    settings_judge.py ZELK_SETTINGS_TEST DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402
from xcapture import capture  # noqa: E402

PROBE, DISPLAY = os.path.abspath(sys.argv[1]), sys.argv[2]


def status(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def frames(path):
    words = status(path).split()
    return int(words[1]) if len(words) > 1 and words[0] == "frames" else 0


def wait_frames(path, count, seconds=30):
    start = frames(path)
    end = time.time() + seconds
    while time.time() < end and frames(path) < start + count:
        time.sleep(0.02)


def press(key, path):
    # Held across a few frames so that the frame's key sampling sees it once, released before
    # the key repeat starts.
    subprocess.run(["xdotool", "keydown", key], capture_output=True, timeout=30)
    wait_frames(path, 3)
    time.sleep(0.05)
    subprocess.run(["xdotool", "keyup", key], capture_output=True, timeout=30)
    wait_frames(path, 4)


def wait_for(path, text, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if text in status(path):
            return True
        time.sleep(0.05)
    return False


def orange_pixels(shot):
    image = Image.open(shot).convert("RGB")
    count = 0
    for n, colour in image.getcolors(maxcolors=1 << 22) or []:
        if abs(colour[0] - 0xff) <= 12 and abs(colour[1] - 0xa5) <= 12 and colour[2] <= 12:
            count += n
    return count


def matches(step, work, window, log):
    """The window against the probe's software drawing of the frame after the trigger."""
    def shots():
        log.flush()
        with open(log.name, errors="replace") as f:
            return f.read().splitlines().count("shot")
    before = shots()
    open(os.path.join(work, "trigger"), "w").close()
    end = time.time() + 10
    while time.time() < end and shots() <= before:
        time.sleep(0.05)
    picture = os.path.join(work, step + ".png")
    capture(picture, window, display=DISPLAY)
    compared = subprocess.run(["compare", "-metric", "AE", picture, os.path.join(work, "soft.png"), "null:"],
                              capture_output=True, text=True)
    check(step + " matches the software drawing", compared.stderr.strip() == "0", compared.stderr.strip())


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "zfolder"))
    os.makedirs(os.path.join(work, "other"))
    path = os.path.join(work, "status")
    env = dict(os.environ, DISPLAY=DISPLAY, TZ="UTC", ZELK_SETTINGS_STATUS=path,
               ZELK_PROBE_SHOT_FILE=os.path.join(work, "trigger"), ZELK_PROBE_SHOT_PNG=os.path.join(work, "soft.png"))
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    env.pop("SDL_VIDEODRIVER", None)
    args = [PROBE, "uiplain", "-video", "gdi", "-window", "-sound", "none", "-seconds_to_run", "60",
            "-skip_gameinfo", "-inipath", work, "-rompath", "roms"]
    with open(os.path.join(work, "log"), "w") as log:
        process = subprocess.Popen(args, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True, timeout=60)
        window = found.stdout.split()[0] if found.stdout.split() else ""
        check("window found", window != "", found.stderr)
        if window:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True, timeout=30)
            check("General Settings open", wait_for(path, "menu_game_options"), status(path))

            # Colours.
            matches("General Settings", work, window, log)
            before = os.path.join(work, "General Settings.png")
            for key in ["Down", "Return"]:
                press(key, path)
            check("Customize UI open", "menu_custom_ui" in status(path), status(path))
            for key in ["Down", "Return"]:
                press(key, path)
            check("UI Colors open", "menu_colors_ui" in status(path), status(path))
            press("Return", path)
            check("editor open", "menu_rgb_ui" in status(path), status(path))
            for _ in range(4):
                press("Down", path)
            check("on the palette row", status(path).endswith("Choose from palette"), status(path))
            press("Return", path)
            for _ in range(5):
                press("Down", path)
            check("on Orange", status(path).endswith("Orange"), status(path))
            for key in ["Return", "Escape", "Escape"]:
                press(key, path)
            check("back in Customize UI", "menu_custom_ui" in status(path), status(path))
            wait_frames(path, 5)
            matches("Customize UI in orange", work, window, log)
            after = os.path.join(work, "Customize UI in orange.png")
            check("no orange text before", orange_pixels(before) < 20, orange_pixels(before))
            check("menu text in orange", orange_pixels(after) > 200, orange_pixels(after))

            # Folders.
            press("Escape", path)
            check("back in General Settings", "menu_game_options" in status(path), status(path))
            press("Down", path)
            check("on Configure Folders", status(path).endswith("Configure Folders"), status(path))
            press("Return", path)
            check("folder list open", "menu_directory" in status(path), status(path))
            for key in ["Return", "Return"]:
                press(key, path)
            check("folder browser open", "menu_add_change_folder" in status(path), status(path))
            for key in ["z", "f"]:
                press(key, path)
            check("type-ahead on the folder", status(path).endswith("zfolder"), status(path))
            matches("folder browser", work, window, log)
            # Into it, then Tab stores the folder being browsed.
            press("Return", path)
            check("browsing the folder", "menu_add_change_folder" in status(path), status(path))
            press("Tab", path)
            wait_frames(path, 5)
            check("Tab stored and the menus stay open", "menu_display_actual" in status(path), status(path))
            matches("folder display", work, window, log)
            for _ in range(3):
                press("Escape", path)
            check("General Settings left", "top" not in status(path), status(path))
        try:
            code = process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            code = -1
    with open(os.path.join(work, "log")) as f:
        console = f.read()
    check("run ends well", code == 0, console[-600:])
    ini = os.path.join(work, "ui.ini")
    text = open(ini).read() if os.path.exists(ini) else ""
    grep = subprocess.run(["grep", "-E", r"^ui_text_color +ffffa500$", ini], capture_output=True, text=True)
    check("ui.ini holds the colour (grep)", grep.returncode == 0, text[:400])
    check("ui.ini read back by the option parser", "probe: ui.ini ui_text_color ffffa500" in console, console[-600:])
    check("ui.ini holds no core option", "rompath" not in text)
    folder = os.path.join(os.path.realpath(work), "zfolder")
    check("rompath gained the folder at 151", f"probe: rompath roms;{folder} priority 151" in console,
          console[-600:])

finish()
