#!/usr/bin/env python3
"""A layout script as a new user meets it: luatest_probe runs luatest in a real window (software
renderer) with an artwork folder written here, "-artpath" pointing at it and the shipped layout
plug-in. The layout "luatest.lay" has a view with an element item "lamp" and a script that moves
the item by the screen's frame count (luatest's output "frame") and colours it orange. A helper
plug-in pauses the machine at frames 60 and 90; ImageMagick captures the window at each pause
and PIL finds the item, which must have moved by 30 frames' worth of pixels. Then scripts that
reach for files, programs, other code or the machine's devices each fail with their Lua error in
the "[LUA ERROR] in layout script" line while the layout still loads, and strace shows no file of
theirs opened; endless loops at the top level, in a coroutine or in a callback end with "layout
script ran too long", an allocation loop with "not enough memory", and the machine runs on.

    layout_judge.py LUATEST_PROBE PLUGINS DISPLAY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

from judging import capture, check, find_window, finish, wait_for, window_env

PROBE, PLUGINS, DISPLAY = sys.argv[1:4]
STEP = 0.005  # of the view's width per frame

LAYOUT = """<?xml version="1.0"?>
<zelklayout version="2">
<element name="lampe"><rect><color red="1" green="1" blue="1"/></rect></element>
<view name="Lamp">
<bounds x="0" y="0" width="400" height="300"/>
<element ref="lampe" id="lamp"><bounds x="20" y="120" width="40" height="40"/></element>
</view>
<script><![CDATA[%s]]></script>
</zelklayout>
"""

MOVING = """
-- luatest publishes its frame count as the output "frame".
file:set_resolve_tags_callback(function()
	local lamp = file.views.Lamp.items.lamp
	lamp:set_bounds_callback(function()
		local x = 0.05 + (file.device.output:get_value("frame") %% 150) * %r
		return emu.render_bounds(x, 0.4, x + 0.1, 0.4 + 0.4 / 3)
	end)
	lamp:set_color_callback(function() return emu.render_color(1, 1, 0.5, 0) end) -- alpha, red, green, blue
end)
""" % STEP

# Pauses at the frames it is given and resumes when the judge asks; writes the frame count and
# the first target's view names when the machine stops.
HELPER = """local exports = {}
function exports.startplugin()
	local folder = os.getenv("JUDGE_DIR")
	local stops, done = {}, {}
	for n in string.gmatch(os.getenv("JUDGE_STOPS") or "", "%d+") do stops[tonumber(n)] = true end
	local function exists(path) local f = io.open(path) if f then f:close() return true end return false end
	emu.register_frame_done(function()
		local n = manager.machine.screens[":screen"]:frame_number()
		if stops[n] and not done[n] then
			done[n] = true
			emu.pause()
			local f = io.open(folder .. "/paused-" .. n, "w") f:close()
		end
	end)
	emu.register_periodic(function()
		if manager.machine.paused and exists(folder .. "/go") then
			os.remove(folder .. "/go")
			emu.unpause()
		end
	end)
	emu.register_stop(function()
		local t = manager.machine.render.targets[1]
		local names = {}
		for i = 1, #t.view_names do names[#names + 1] = t.view_names[i] end
		local f = io.open(folder .. "/stopped", "w")
		f:write(manager.machine.screens[":screen"]:frame_number(), "\\n", table.concat(names, "|"), "\\n")
		f:close()
	end)
end
return exports
"""


def setup(work, script):
    art = os.path.join(work, "art", "luatest")
    os.makedirs(art)
    with open(os.path.join(art, "luatest.lay"), "w") as f:
        f.write(LAYOUT % script)
    plugins = os.path.join(work, "plugins")
    os.makedirs(os.path.join(plugins, "judgehelp"))
    shutil.copy(os.path.join(PLUGINS, "boot.lua"), plugins)
    shutil.copytree(os.path.join(PLUGINS, "layout"), os.path.join(plugins, "layout"))
    with open(os.path.join(plugins, "judgehelp", "plugin.json"), "w") as f:
        f.write('{"plugin":{"name":"judgehelp","description":"judgehelp","version":"1","author":"t",'
                '"type":"plugin","start":"false"}}')
    with open(os.path.join(plugins, "judgehelp", "init.lua"), "w") as f:
        f.write(HELPER)


def args(work, *extra):
    return [PROBE, "-artpath", os.path.join(work, "art"), "-pluginspath", os.path.join(work, "plugins"),
            "-plugin", "layout,judgehelp", "-view", "Lamp", "-pause_brightness", "1", "-window", "-video", "gdi", "-sound", "none", "-resolution", "800x600",
            *extra]


def lamp_box(image):
    """The box of orange pixels (the lamp's colour, filtered or not)."""
    w, h = image.size
    pixels = image.load()
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            r, g, b = pixels[x, y]
            if r > 200 and 100 < g < 160 and b < 40:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


# The moving lamp, captured at two pauses 30 frames apart.
with tempfile.TemporaryDirectory() as work:
    setup(work, MOVING)
    env = window_env(DISPLAY, JUDGE_DIR=work, JUDGE_STOPS="60 90")
    with open(os.path.join(work, "log"), "w") as log:
        process = subprocess.Popen(args(work, "-seconds_to_run", "30"), env=env, stdout=log, stderr=subprocess.STDOUT,
                                   cwd=work)
        window = find_window(process.pid, DISPLAY)
        check("the probe's window", window != "")
        boxes = []
        for frame in (60, 90):
            marker = os.path.join(work, "paused-%d" % frame)
            paused = wait_for(lambda: os.path.exists(marker), 20)
            check("paused at frame %d" % frame, paused)
            time.sleep(0.5)  # a few redraws of the paused frame
            shot = os.path.join(work, "shot-%d.png" % frame)
            check("captured at frame %d" % frame, capture(shot, window, pid=process.pid, display=DISPLAY) != "")
            image = Image.open(shot).convert("RGB")
            boxes.append((image.size, lamp_box(image)))
            open(os.path.join(work, "go"), "w").close()
        process.terminate()
        process.wait(timeout=30)
    log_text = open(os.path.join(work, "log")).read()
    check("no script error", "[LUA ERROR]" not in log_text, log_text[-500:])
    (size, first), (_, second) = boxes
    check("the lamp is drawn at both pauses", first is not None and second is not None, boxes)
    if first and second:
        width = size[0]
        moved = second[0] - first[0]
        want = 30 * STEP * width
        check("moved by 30 frames", abs(moved - want) <= 2, (moved, want, boxes))
        check("only sideways", abs(second[1] - first[1]) <= 1 and abs((second[2] - second[0]) - (first[2] - first[0])) <= 2,
              boxes)
        check("its size is the callback's", abs((first[2] - first[0] + 1) - 0.1 * width) <= 2, (first, width))

# Scripts the restricted environment refuses, each in its own run under strace; the layout loads
# on without its script.
REFUSED = [
    ('io.open("/etc/hostname")', "attempt to index a nil value (global 'io')", "/etc/hostname"),
    ('os.execute("touch judge-made")', "attempt to index a nil value (global 'os')", "judge-made"),
    ('require("judgemod")', "attempt to call a nil value (global 'require')", "judgemod"),
    ('dofile("/etc/hostname")', "attempt to call a nil value (global 'dofile')", "/etc/hostname"),
    ('debug.getinfo(1)', "attempt to index a nil value (global 'debug')", None),
    ('return manager.machine', "attempt to index a nil value (global 'manager')", None),
    ('assert(load(string.dump(function() end)))', "attempt to load a binary chunk (mode is 't')", None),
    ("while true do end", "layout script ran too long", None),
    # The machine's internals are not reachable through the layout file.
    ('file.device:subdevice(":regs").state.R8.value = 1', "attempt to call a nil value (method 'subdevice')", None),
    # Coroutines, callbacks and allocations run out of budget and the machine runs on.
    ("coroutine.wrap(function() while true do end end)()", "layout script ran too long", None),
    ('file:set_resolve_tags_callback(function() file.views.Lamp.items.lamp:set_bounds_callback(function() '
     'while true do end end) end)', "layout script ran too long", None),
    ('local t = {} while true do t[#t + 1] = string.rep("x", 1000000) .. #t end', "not enough memory", None),
]
for script, error, path in REFUSED:
    with tempfile.TemporaryDirectory() as work:
        setup(work, script)
        trace = os.path.join(work, "trace")
        env = window_env(DISPLAY, JUDGE_DIR=work)
        run = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat,execve", "-o", trace] +
                             args(work, "-seconds_to_run", "2"), env=env, capture_output=True, text=True, timeout=120,
                             cwd=work)
        output = run.stdout + run.stderr
        line = "[LUA ERROR] in layout script: "
        shown = [l for l in output.splitlines() if l.startswith(line)]
        # Each target that loads the layout runs its script.
        check("%s: its error line" % script, shown and all(error in l for l in shown), output[-600:])
        check("%s: the run" % script, run.returncode == 0, output[-300:])
        stopped = open(os.path.join(work, "stopped")).read().splitlines() if os.path.exists(
            os.path.join(work, "stopped")) else []
        check("%s: the machine ran with the layout's view" % script,
              len(stopped) == 2 and int(stopped[0]) > 60 and "Lamp" in stopped[1].split("|"), stopped)
        calls = open(trace).read()
        if path:
            check("%s: nothing of its opened" % script, path not in calls,
                  [l for l in calls.splitlines() if path in l][:3])
        started = [l for l in calls.splitlines() if re.search(r'execve\("[^"]*/(sh|bash|dash|touch)"', l)]
        check("%s: no program started" % script, not started, started[:3])
        check("%s: no file made" % script, not os.path.exists(os.path.join(work, "judge-made")))

finish()
