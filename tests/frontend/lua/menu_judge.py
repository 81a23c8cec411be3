#!/usr/bin/env python3
"""A plug-in's own menu in a real window: cv1k_probe runs the homebrew CV1000 set under Xvfb with
a plug-in folder written here that registers the menu "Demo" (three items, the third disabled by the flag "off")
and logs every event its menu function receives. Keys come from xdotool as taps, each followed by
some of the plug-in's periodic calls (one a frame), so that a slow run still sees each once.

A road opens the main menu with Tab, points at "Plugin Options" where tesseract finds it on the
screen (the main menu's rows vary with the system), clicks it to select it and takes Return to
the plug-in menus and Return again into "Demo", the only one; or lets a periodic function's
emu.show_menu open the menu, which must pause the machine. In the menu, Down, Return and Escape must reach the
menu function as "down", "select" and "cancel" with the selected item's index (the second: Down
moves onto it first); tesseract reads the items from ImageMagick's capture of the window.

    menu_judge.py CV1K_PROBE ROMPATH BOOT_LUA DISPLAY
"""
import os
import subprocess
import sys
import tempfile
import time

from judging import capture as capture_window, check, finish, window_env, write_plugin

PROBE, ROMPATH, BOOT, DISPLAY = sys.argv[1:5]
os.environ["DISPLAY"] = DISPLAY
# tesseract on one thread: on a busy host OpenMP's threads wait for cores in turn, and a reading
# took over a minute in place of two seconds.
os.environ["OMP_THREAD_LIMIT"] = "1"

INIT = """local exports = {}
function exports.startplugin()
	local log = io.open(os.getenv("MENU_OUT"), "w")
	local function note(text) log:write(text, "\\n") log:flush() end
	local calls, shown_at, cancelled = 0, nil, nil
	emu.register_menu(function(index, event)
		note("event " .. index .. " " .. event)
		if event == "cancel" then cancelled = calls end
		return false
	end, function()
		return {{"First demo item", "one", ""}, {"Second demo item", "two", ""}, {"Third demo item", "", "off"}}, 0, ""
	end, "Demo")
	emu.register_periodic(function()
		if not manager.machine then return end
		calls = calls + 1
		local status = io.open(os.getenv("MENU_STATUS"), "w")
		status:write(calls, " ", tostring(manager.ui and manager.ui.menu_active))
		status:close()
		if os.getenv("MENU_SHOW") == "1" and calls == 120 then
			emu.show_menu("Demo")
			shown_at = calls
		end
		if shown_at and calls == shown_at + 30 then
			note("paused " .. tostring(manager.machine.paused))
		end
		if cancelled and calls > cancelled + 30 then
			manager.machine:exit()
		end
	end)
end
return exports
"""


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def calls(status):
    try:
        return int(read(status).split()[0])
    except (IndexError, ValueError):
        return -1


def menu_active(status):
    return read(status).split()[1:2] == ["true"]


def advance(status, count, seconds=20):
    """Waits until the plug-in's periodic function has run `count` more times (a loaded host runs
    the machine slowly; real time says nothing)."""
    start = calls(status)
    end = time.time() + seconds
    while time.time() < end and calls(status) < start + count:
        time.sleep(0.02)


def press(key, status):
    # A tap: the UI keeps a press it saw in the host's events until a menu takes it, so the key
    # is seen once however slow the frames are. A key held for some frames instead was held past
    # the menu's key repeat (0.3 s) on a loaded host, where three frames take that long, and
    # Down then moved twice.
    subprocess.run(["xdotool", "key", key], capture_output=True, timeout=30)
    advance(status, 6)


def wait_for(path, text, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if text in read(path):
            return True
        time.sleep(0.2)
    return False


def capture(work, window, name, centre=False):
    """The window's picture enlarged for tesseract; with centre, only its middle third across and
    middle quarter down, where a short menu stands, without the game's picture around it."""
    shot = os.path.join(work, name + ".png")
    capture_window(shot, window, display=DISPLAY)
    big = os.path.join(work, name + "-big.png")
    crop = ["-gravity", "center", "-crop", "34%x26%+0+0", "+repage"] if centre else []
    subprocess.run(["convert", shot, *crop, "-resize", "300%", big], capture_output=True, timeout=30)
    return big


def screen_text(work, window, name, *options, centre=False):
    read_out = subprocess.run(["tesseract", capture(work, window, name, centre), "-", *options], capture_output=True,
                              text=True, timeout=60)
    return read_out.stdout


def read_until(wanted, work, window, name, *options, centre=False, seconds=60):
    """Reads the window until wanted(text) holds, and returns the last reading: the picture after a
    key can come frames after the plug-in's count of them on a loaded host, and a capture taken
    as the window redraws reads nothing."""
    end = time.time() + seconds
    while True:
        seen = screen_text(work, window, name, *options, centre=centre)
        if wanted(seen) or time.time() > end:
            return seen
        time.sleep(0.2)


def screen_words(work, window, name):
    """The words tesseract reads, each with the centre of its box in window pixels."""
    tsv = subprocess.run(["tesseract", capture(work, window, name), "-", "tsv"], capture_output=True, text=True,
                         timeout=60).stdout
    words = []
    for line in tsv.splitlines():
        f = line.split("\t")
        if len(f) == 12 and f[11].strip() and f[6].isdigit():
            left, top, width, height = (int(v) for v in f[6:10])
            words.append((f[11].strip(), (left + width // 2) // 3, (top + height // 2) // 3))
    return words


def click_row(work, window, name, first, second, status):
    """Points at the row whose text is the two words and clicks it; false when it is not seen."""
    # The UI draws the pointer over whatever lies under it: out of the way first.
    subprocess.run(["xdotool", "mousemove", "--window", window, "2", "2"], capture_output=True, timeout=30)
    advance(status, 6)
    words = screen_words(work, window, name)
    for (w1, x, y), (w2, _, y2) in zip(words, words[1:]):
        if w1 == first and w2 == second and abs(y - y2) < 8:
            subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y)], capture_output=True, timeout=30)
            advance(status, 3)
            subprocess.run(["xdotool", "mousedown", "1"], capture_output=True, timeout=30)
            advance(status, 3)
            subprocess.run(["xdotool", "mouseup", "1"], capture_output=True, timeout=30)
            advance(status, 3)
            # And out of the way again: the next menu's rows may lie under it.
            subprocess.run(["xdotool", "mousemove", "--window", window, "2", "2"], capture_output=True, timeout=30)
            advance(status, 6)
            return True
    return False


def road(work, name, show, keys_to_menu, pointer=False):
    out = os.path.join(work, name)
    os.makedirs(out)
    log_path = os.path.join(out, "events.txt")
    status = os.path.join(out, "calls.txt")
    env = window_env(DISPLAY, MENU_OUT=log_path, MENU_STATUS=status, MENU_SHOW="1" if show else "0")
    args = [PROBE, "cv1ktest", "100000", out, "-rompath", ROMPATH, "-video", "opengl", "-window", "-sound", "none",
            "-pluginspath", os.path.join(work, "plugins"), "-plugin", "menudemo"]
    with open(os.path.join(out, "log"), "w") as log:
        # Run in the road's own folder: the machine writes its NVRAM below the working folder.
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=out)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True, timeout=60)
        window = found.stdout.split()[0] if found.stdout.split() else ""
        check(f"{name}: window found", window != "", found.stderr)
        if window:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True, timeout=30)
            # The machine has run a while (its start-up screens are over).
            end = time.time() + 90
            while time.time() < end and calls(status) < 90:
                time.sleep(0.1)
            if show:
                check(f"{name}: paused by show_menu", wait_for(log_path, "paused true", 60), read(log_path))
            if keys_to_menu:
                # Tab again while the main menu has not opened (a key early in a slow start).
                for _ in range(5):
                    press(keys_to_menu[0], status)
                    if menu_active(status):
                        break
                check(f"{name}: main menu opened", menu_active(status), read(status))
            if pointer:
                check(f"{name}: Plugin Options clicked", click_row(work, window, name + "-main", "Plugin", "Options", status))
                press("Return", status)
                # "Demo" is the first row, selected (drawn highlighted, which OCR does not read):
                # seen once the selection moves on, and opened by Return once it is back.
                press("Down", status)
                # A short menu over the picture: its middle read as sparse text.
                def listed(text):
                    return "Demo" in text and "Return to Previous Menu" not in text and "Input Settings" not in text

                seen = read_until(listed, work, window, name + "-plugins", "--psm", "11", centre=True)
                check(f"{name}: plug-in menus listed", listed(seen), seen)
                press("Up", status)
                press("Return", status)
            for key in keys_to_menu[1:]:
                press(key, status)
            # The selected row (the first) is drawn highlighted, which OCR does not read.
            def drawn(text):
                return all(item in text for item in ("Second demo item", "two", "Third demo item",
                                                     "Return to Previous Menu"))

            seen = read_until(drawn, work, window, name)
            check(f"{name}: items drawn", drawn(seen), seen)
            for key in ("Down", "Return", "Escape"):
                press(key, status)
        try:
            code = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
    # The probe ends with 1 when its frame count was not reached: the plug-in ended the machine.
    text = read(os.path.join(out, "log"))
    check(f"{name}: ended by the plug-in", code == 1 and "the run ended after" in text, f"{code}\n{text[-500:]}")
    # Down moves the selection to the second item before the event reaches the menu function.
    # Return and Escape also type their characters (13 and 27), which reach the menu function
    # as typed characters before the keys' own events.
    events = [line for line in read(log_path).split("\n") if line.startswith("event ")]
    check(f"{name}: events", events == ["event 2 down", "event 2 13", "event 2 select", "event 2 27", "event 2 cancel"],
          events)


with tempfile.TemporaryDirectory() as scratch:
    work = os.environ.get("MENU_JUDGE_KEEP") or scratch
    write_plugin(os.path.join(work, "plugins"), BOOT, "menudemo", INIT)
    road(work, "keys", False, ["Tab"], pointer=True)
    road(work, "show_menu", True, [])

finish()
