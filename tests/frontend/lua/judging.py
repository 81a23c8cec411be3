"""What the Lua judges share: a tally of named checks, a plug-in folder written for a probe, the
environment of a probe that opens a window on an X display, the probe's window, and a wait for a
condition."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402,F401
from xcapture import capture  # noqa: E402,F401


def window_env(display, **extra):
    env = dict(os.environ, DISPLAY=display, TZ="UTC", **extra)
    # SDL's X11 driver and Mesa leak from libraries they unload again (sanitizer builds).
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    env.pop("SDL_VIDEODRIVER", None)
    return env


def write_plugin(plugins, boot, name, init):
    """The plug-in folder `plugins` with the shipped boot.lua and one plug-in of that name."""
    os.makedirs(os.path.join(plugins, name))
    shutil.copy(boot, os.path.join(plugins, "boot.lua"))
    with open(os.path.join(plugins, name, "plugin.json"), "w") as f:
        f.write('{"plugin":{"name":"%s","description":"%s","version":"1","author":"t",'
                '"type":"plugin","start":"false"}}' % (name, name))
    with open(os.path.join(plugins, name, "init.lua"), "w") as f:
        f.write(init)


def find_window(pid, display):
    """The id of the visible window of process `pid` (waiting up to a minute), or ""."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True, timeout=60, env=dict(os.environ, DISPLAY=display))
    return found.stdout.split()[0] if found.stdout.split() else ""


def wait_for(predicate, seconds=20.0):
    """True once predicate() is, False when `seconds` pass first."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False
