#!/usr/bin/env python3
"""Input bindings judged from outside: luatest_probe runs luatest in a real window under an X
server (SDL's keyboard), with a plug-in written here. xdotool holds and types keys:
code_pressed of KEYCODE_A is true only while "xdotool keydown a" holds it, and so is the A key
of luatest's keyboard in its port (the key's default sequence); a switch sequence
poller started by the plug-in ends one second after the last key, with "KEYCODE_A KEYCODE_B" for
a then b and "NOT KEYCODE_A" for a typed twice.

    input_judge.py LUATEST_PROBE BOOT_LUA DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from judging import check, find_window, finish, wait_for, window_env, write_plugin

PROBE, BOOT, DISPLAY = sys.argv[1:4]

INIT = """local exports = {}
function exports.startplugin()
	local folder = os.getenv("JUDGE_DIR")
	local input, code, keys, poller, last
	local function put(name, text)
		local f = io.open(folder .. "/" .. name, "a")
		f:write(text, "\\n")
		f:close()
	end
	local function take(name)
		local f = io.open(folder .. "/" .. name)
		if not f then return false end
		f:close()
		os.remove(folder .. "/" .. name)
		return true
	end
	emu.register_frame_done(function()
		if not manager.machine then return end
		-- The ports exist once the machine's start is over.
		keys = keys or manager.machine.ioport.ports[":kbd:keys"]
		if not keys then return end
		if not input then
			input = manager.machine.input
			code = input:code_from_token("KEYCODE_A")
		end
		local pressed = tostring(input:code_pressed(code)) .. " " .. (keys:read() & 1)
		if pressed ~= last then
			last = pressed
			put("pressed", pressed)
		end
		if take("poll") then
			poller = input:switch_sequence_poller()
			poller:start()
			put("polling", "")
		end
		if poller and poller:poll() then
			put("sequence", input:seq_to_tokens(poller.sequence))
			poller = nil
		end
	end)
end
return exports
"""


def lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except OSError:
        return []


def settled(states):
    """The states with the port's one-frame lag taken out: a port is sampled once a frame, so a
    key that lands between the sample and the frame's end is seen by code_pressed one frame
    before the port ("true 0" just before "true 1", "false 1" just before "false 0")."""
    lagging = {"true 0": "true 1", "false 1": "false 0"}
    return [s for i, s in enumerate(states) if not (s in lagging and states[i + 1:i + 2] == [lagging[s]])]


def xdotool(*words):
    subprocess.run(["xdotool", *words], capture_output=True, timeout=30, env=dict(os.environ, DISPLAY=DISPLAY))


with tempfile.TemporaryDirectory() as work:
    write_plugin(os.path.join(work, "plugins"), BOOT, "inputjudge", INIT)
    env = window_env(DISPLAY, JUDGE_DIR=work)
    pressed = os.path.join(work, "pressed")
    sequence = os.path.join(work, "sequence")
    args = [PROBE, "-window", "-video", "gdi", "-sound", "none", "-pluginspath", os.path.join(work, "plugins"),
            "-plugin", "inputjudge", "-seconds_to_run", "120"]
    with open(os.path.join(work, "log"), "w") as log:
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
        window = find_window(process.pid, DISPLAY)
        check("the probe's window", window != "")
        xdotool("windowfocus", "--sync", window)
        check("released at first", wait_for(lambda: lines(pressed) == ["false 0"], 30),
              (lines(pressed), "".join(lines(os.path.join(work, "log"))[-5:])))

        xdotool("keydown", "a")
        check("pressed while held", wait_for(lambda: settled(lines(pressed))[-1:] == ["true 1"], 10), lines(pressed))
        time.sleep(0.3)
        check("still pressed", settled(lines(pressed)) == ["false 0", "true 1"], lines(pressed))
        xdotool("keyup", "a")
        check("released after", wait_for(lambda: settled(lines(pressed)) == ["false 0", "true 1", "false 0"], 10),
              lines(pressed))

        for keys, want in ((["a", "b"], "KEYCODE_A KEYCODE_B"), (["a", "a"], "NOT KEYCODE_A")):
            before = len(lines(sequence))
            open(os.path.join(work, "poll"), "w").close()
            check("%s: poller started" % want, wait_for(lambda: os.path.exists(os.path.join(work, "polling")), 10))
            os.remove(os.path.join(work, "polling"))
            started = time.monotonic()
            for key in keys:
                # Held a few frames, so that each frame's poll sees it down.
                last_key = time.monotonic()
                xdotool("keydown", key)
                time.sleep(0.15)
                xdotool("keyup", key)
                time.sleep(0.3)
            done = wait_for(lambda: len(lines(sequence)) > before, 10)
            check("%s: poller ended" % want, done)
            # It ends a second after the last key went down, not before.
            check("%s: after the pause" % want, time.monotonic() - last_key >= 0.9, time.monotonic() - last_key)
            check("%s: sequence" % want, lines(sequence)[before:] == [want], (lines(sequence), started))
        process.terminate()
        process.wait(timeout=30)

finish()
