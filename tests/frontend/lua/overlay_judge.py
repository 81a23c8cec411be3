#!/usr/bin/env python3
"""A new user's plug-in in a real window: cv1k_probe runs the homebrew CV1000 set under Xvfb with
a plug-in folder written here (plugin.json and init.lua); its frame-done function draws a box
and a text on the first screen and writes the system's names and its frame count to a file.
ImageMagick captures the window; PIL judges the box's fill and border, and the text row against
the same capture without the plug-in. Run for -video opengl and -video gdi.

    overlay_judge.py CV1K_PROBE ROMPATH BOOT_LUA DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

from judging import check, finish, window_env, write_plugin

PROBE, ROMPATH, BOOT, DISPLAY = sys.argv[1:5]

INIT = """local exports = {}
function exports.startplugin()
	local frames = 0
	emu.register_frame_done(function()
		if not manager.machine then return end
		local screen = manager.machine.screens:at(1)
		screen:draw_box(20, 20, 120, 60, 0xffffffff, 0xff2040c0)
		screen:draw_text("center", 200, "zelk lua")
		frames = frames + 1
		local f = io.open(os.getenv("OVERLAY_OUT"), "w")
		f:write(emu.romname(), "\\n", manager.machine.system.description, "\\n", frames, "\\n")
		f:close()
	end)
end
return exports
"""


def capture(work, video, plugin):
    out = os.path.join(work, f"{video}-{plugin}")
    os.makedirs(out)
    env = window_env(DISPLAY, OVERLAY_OUT=os.path.join(out, "info.txt"))
    args = [PROBE, "cv1ktest", "600", out, "-rompath", ROMPATH, "-video", video, "-window", "-sound", "none",
            "-pluginspath", os.path.join(work, "plugins"), plugin, "overlay"]
    with open(os.path.join(out, "log"), "w") as log:
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=out)
        time.sleep(6)
        shot = os.path.join(out, "shot.png")
        subprocess.run(["import", "-display", DISPLAY, "-window", "root", shot], check=True)
        code = process.wait(timeout=60)
    check(f"{video} {plugin} run", code == 0, open(os.path.join(out, "log")).read()[-500:])
    return Image.open(shot).convert("RGB"), out


def near(pixel, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, want))


with tempfile.TemporaryDirectory() as work:
    write_plugin(os.path.join(work, "plugins"), BOOT, "overlay", INIT)
    for video in ("opengl", "gdi"):
        shown, out = capture(work, video, "-plugin")
        bare, _ = capture(work, video, "-noplugin")
        w, h = shown.size
        sx, sy = w / 320.0, h / 240.0
        inside = shown.getpixel((int(70 * sx), int(40 * sy)))
        check(f"{video} box fill", near(inside, (0x20, 0x40, 0xc0), 2), inside)
        top = [shown.getpixel((int(70 * sx), y)) for y in range(int(20 * sy) - 3, int(20 * sy) + 4)]
        # A line of 0.002 of the height: filtered by OpenGL, so the brightest pixel across it is
        # judged (white on the blue fill and the black background).
        check(f"{video} box border", max(min(p) for p in top) >= 180, top)
        row = (0, int(200 * sy), w, int(200 * sy) + int(12 * sy))
        differs = ImageChops.difference(shown.crop(row), bare.crop(row)).getbbox() is not None
        check(f"{video} text row", differs)
        check(f"{video} untouched without the plug-in", near(bare.getpixel((int(70 * sx), int(40 * sy))), inside, 2) is False)
        with open(os.path.join(out, "info.txt")) as f:
            lines = f.read().split("\n")
        check(f"{video} names", lines[0] == "cv1ktest" and lines[1] == "CV1000 homebrew test program", lines)
        check(f"{video} frames", int(lines[2]) >= 590, lines)

finish()
