"""What the Lua judges share: a tally of named checks, and the environment of a probe that opens
a window on an X display."""
import os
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
