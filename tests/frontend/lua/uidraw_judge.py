#!/usr/bin/env python3
"""A plug-in's drawing on the UI container in a real window, against the software renderer:
cv1k_probe runs the homebrew CV1000 set under an X server with a plug-in written here whose
frame function draws a box, a line, a text and two quads: one with a texture made from a 64 x 64
checkerboard bitmap_argb32, one with a texture freed before it is drawn (a plain quad of its
colour). The plug-in pauses the machine at frame 60; ImageMagick captures the window while the
paused frame shows, and at frame 200 the probe writes target.ppm, the software renderer's picture
of the same primitive list. -video gdi draws the list with the software renderer itself: equal
pixel for pixel; -video opengl (no filtering) within 2 per channel away from the lines (which
OpenGL rasterises a pixel off) but for texel-edge rounding in 0.5 % of the pixels, the bound the
OpenGL renderer's own tests hold.

    uidraw_judge.py CV1K_PROBE ROMPATH BOOT_LUA DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from judging import capture, check, find_window, finish, wait_for, window_env, write_plugin

PROBE, ROMPATH, BOOT, DISPLAY = sys.argv[1:5]

INIT = """local exports = {}
function exports.startplugin()
	local frames, checker, freed = 0, nil, nil
	emu.register_frame_done(function()
		local m = manager.machine
		if not m then return end
		if not checker then
			local bitmap = emu.bitmap_argb32(64, 64)
			for y = 0, 63 do
				for x = 0, 63 do
					bitmap:plot(x, y, ((x // 8 + y // 8) % 2 == 0) and 0xffffffff or 0xff1030d0)
				end
			end
			checker = m.render:texture_alloc(bitmap)
			freed = m.render:texture_alloc(emu.bitmap_argb32(8, 8))
			freed:free()
		end
		local c = m.render.ui_container
		c:draw_box(0.05, 0.05, 0.30, 0.25, 0xffffffff, 0xff20c040)
		c:draw_line(0.05, 0.95, 0.95, 0.70, 0xffff4000)
		c:draw_text(0.05, 0.5, "zelk quad", 0xffffff00, 0xff000000)
		c:draw_quad(checker, 0.5, 0.05, 0.9, 0.45)
		c:draw_quad(freed, 0.5, 0.55, 0.7, 0.65, 0xffc000c0)
		frames = frames + 1
		if frames == 60 then
			emu.pause()
			local f = io.open(os.getenv("JUDGE_DIR") .. "/paused", "w")
			f:write(tostring(freed.valid), " ", tostring(checker.valid), "\\n")
			f:close()
		end
	end)
end
return exports
"""


def run(work, video):
    out = os.path.join(work, video)
    os.makedirs(out)
    env = window_env(DISPLAY, JUDGE_DIR=out)
    args = [PROBE, "cv1ktest", "200", out, "-rompath", ROMPATH, "-video", video, "-window", "-resolution", "640x480",
            "-nofilter", "-pause_brightness", "1", "-sound", "none", "-pluginspath", os.path.join(work, "plugins"),
            "-plugin", "uidraw"]
    with open(os.path.join(out, "log"), "w") as log:
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=out)
        window = find_window(process.pid, DISPLAY) or "root"
        paused = os.path.join(out, "paused")
        check(f"{video}: paused", wait_for(lambda: os.path.exists(paused) and os.path.getsize(paused) > 0, 60))
        time.sleep(0.5)
        shot = os.path.join(out, "shot.png")
        check(f"{video}: captured", capture(shot, window, pid=process.pid, display=DISPLAY) != "")
        code = process.wait(timeout=120)
    check(f"{video}: the probe's run", code == 0, open(os.path.join(out, "log")).read()[-500:])
    with open(os.path.join(out, "paused")) as f:
        check(f"{video}: the freed texture is no longer valid", f.read() == "false true\n")
    return Image.open(shot).convert("RGB"), Image.open(os.path.join(out, "target.ppm")).convert("RGB")


def near_line(x, y, w, h):
    """Within 2 pixels of a line the plug-in drew: the box's outline or the diagonal. OpenGL
    rasterises lines on its own rules, a pixel off the software renderer's."""
    x0, y0, x1, y1 = 0.05 * w, 0.05 * h, 0.30 * w, 0.25 * h
    on_box = ((abs(x - x0) <= 3 or abs(x - x1) <= 3) and y0 - 3 <= y <= y1 + 3) or \
             ((abs(y - y0) <= 3 or abs(y - y1) <= 3) and x0 - 3 <= x <= x1 + 3)
    ax, ay, bx, by = 0.05 * w, 0.95 * h, 0.95 * w, 0.70 * h
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    on_diagonal = ((x - ax - t * (bx - ax)) ** 2 + (y - ay - t * (by - ay)) ** 2) ** 0.5 <= 3
    return on_box or on_diagonal


def compare(video, shot, soft):
    check(f"{video}: window and target sizes", shot.size == soft.size, (shot.size, soft.size))
    if shot.size != soft.size:
        return
    a, b = shot.load(), soft.load()
    w, h = shot.size
    worst, off, lines_off = 0, 0, 0
    for y in range(h):
        for x in range(w):
            d = max(abs(p - q) for p, q in zip(a[x, y], b[x, y]))
            worst = max(worst, d)
            if d > 2:
                if near_line(x, y, w, h):
                    lines_off += 1
                else:
                    off += 1
    if video == "gdi":
        check(f"{video}: equal to the software renderer", worst == 0, (worst, off, lines_off))
    else:
        check(f"{video}: within 2 away from lines but for texel edges", off <= w * h // 200, (worst, off, lines_off))
    # What the plug-in drew shows in the software picture itself: the box's fill, both checker
    # colours, the freed texture's plain quad, the text's colour on its background.
    def near(pixel, want):
        return all(abs(p - q) <= 2 for p, q in zip(pixel, want))

    check(f"{video}: box fill", near(b[int(0.175 * w), int(0.15 * h)], (0x20, 0xc0, 0x40)), b[int(0.175 * w), int(0.15 * h)])
    cell = [b[int(0.5 * w + (i + 0.5) * 0.4 * w / 8), int(0.05 * h + 0.5 * 0.4 * h / 8)] for i in range(8)]
    check(f"{video}: checkerboard", all(near(c, (0xff, 0xff, 0xff) if i % 2 == 0 else (0x10, 0x30, 0xd0))
                                        for i, c in enumerate(cell)), cell)
    plain = {b[x, y] for x in range(int(0.52 * w), int(0.68 * w)) for y in range(int(0.56 * h), int(0.64 * h))}
    check(f"{video}: the freed texture's quad is plain", plain == {(0xc0, 0x00, 0xc0)}, list(plain)[:4])
    row = {b[x, y] for x in range(int(0.05 * w), int(0.4 * w)) for y in range(int(0.5 * h), int(0.55 * h))}
    check(f"{video}: the text's colour", any(near(p, (0xff, 0xff, 0x00)) for p in row), list(row)[:6])


with tempfile.TemporaryDirectory() as work:
    write_plugin(os.path.join(work, "plugins"), BOOT, "uidraw", INIT)
    for video in ("gdi", "opengl"):
        shot, soft = run(work, video)
        compare(video, shot, soft)

finish()
