"""A window's picture by ImageMagick's import, for the window judges.

import waits for a click when the window it is given has gone (a program may replace its window
after it starts), so it runs under a time limit; and when the process is known, its visible
window is looked up again before each try."""
import os
import subprocess
import time


def visible_window(pid, env=None):
    """The first visible window of process `pid`, or ""."""
    try:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                               text=True, timeout=10, env=env)
    except subprocess.TimeoutExpired:
        return ""
    words = found.stdout.split()
    return words[0] if words else ""


def capture(path, window="root", pid=None, display=None, env=None, tries=4, seconds=30):
    """Writes the picture of `window` (of the visible window of `pid`, when given, found again
    before each try) to `path`; returns the window captured, or "" when no try wrote a picture."""
    env = dict(env if env is not None else os.environ)
    if display:
        env["DISPLAY"] = display
    for _ in range(tries):
        if pid is not None:
            window = visible_window(pid, env) or window
        if os.path.exists(path):
            os.remove(path)
        try:
            done = subprocess.run(["import", "-window", window or "root", path], capture_output=True, env=env,
                                  timeout=seconds)
            if done.returncode == 0 and os.path.exists(path) and os.path.getsize(path) > 0:
                return window or "root"
        except subprocess.TimeoutExpired:
            pass
        time.sleep(0.5)
    return ""
