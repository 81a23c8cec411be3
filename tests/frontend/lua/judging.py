"""What the Lua judges share: a tally of named checks, a plug-in folder written for a probe, and
the environment of a probe that opens a window on an X display."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tally import check, finish  # noqa: E402,F401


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
