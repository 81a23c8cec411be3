"""A window's picture by ImageMagick's import, for the window judges.

import waits for a click when the window it is given has gone (a program may replace its window
after it starts), so a window is checked to exist first, import runs under a time limit, and when
the process is known its visible window is looked up again before each try (and a process that
has ended gets no more tries)."""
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


def running(pid):
    """Whether process `pid` exists and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def window_exists(window, env):
    if window == "root":
        return True
    try:
        return subprocess.run(["xwininfo", "-id", window], capture_output=True, env=env, timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def capture(path, window="root", pid=None, display=None, env=None, tries=4, seconds=20):
    """Writes the picture of `window` (of the visible window of `pid`, when given, found again
    before each try) to `path`; returns the window captured, or "" when no try wrote a picture."""
    env = dict(env if env is not None else os.environ)
    if display:
        env["DISPLAY"] = display
    window = window or "root"
    for attempt in range(tries):
        if attempt:
            time.sleep(0.5)
        if pid is not None:
            if not running(pid):
                return ""
            window = visible_window(pid, env) or window
        if not window_exists(window, env):
            continue
        if os.path.exists(path):
            os.remove(path)
        try:
            done = subprocess.run(["import", "-window", window, path], capture_output=True, env=env, timeout=seconds)
            if done.returncode == 0 and os.path.exists(path) and os.path.getsize(path) > 0:
                return window
        except subprocess.TimeoutExpired:
            pass
    return ""
