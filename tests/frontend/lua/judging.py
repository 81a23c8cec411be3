"""What the Lua judges share: a tally of named checks, a plug-in folder written for a probe, and
the environment of a probe that opens a window on an X display."""
import os
import shutil
import sys

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + str(detail)))
    if not ok:
        failures += 1


def finish():
    sys.exit(1 if failures else 0)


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
