#!/usr/bin/env python3
"""Debug scripts and steps in the program with its ImGui window (run under xvfb-run):

    debugscript_window.py ZELK_DEBUG_TEST

Each case starts dbgrig with -debugscript and checks that the script ends and that SIGTERM
ends the program (the process is gone, as ps sees it): a script that sources itself, step 0,
a script far too long to finish, a step of 7FFFFFFF steps; and the break key (held briefly with
xdotool) stops that long step so that the script's next lines run."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stubrun import Checks  # noqa: E402

PROGRAM = sys.argv[1]
missing = [tool for tool in ("xdotool", "xwininfo", "ps") if not shutil.which(tool)]
if missing or "DISPLAY" not in os.environ:
    print(f"missing: {missing or 'DISPLAY'} (scripts/install-deps installs them; run under xvfb-run)")
    raise SystemExit(1)

checks = Checks()
check = checks.check
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy")
ENV["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
# Far above the second or so an exit takes, far below a hang.
PATIENCE = 5


def start(folder, script):
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write(script)
    process = subprocess.Popen([PROGRAM, "dbgrig", "-debug", "-window", "-nomaximize", "-resolution", "1024x768",
                                "-sound", "none", "-debugscript", "script.txt"], cwd=folder, env=ENV,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    window = None
    deadline = time.time() + 30
    while time.time() < deadline and not window and process.poll() is None:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        m = re.search(r'(0x[0-9a-f]+) "Debugger Test Rig', tree)
        window = m and m.group(1)
        time.sleep(0.2)
    return process, window


def wait_for_file(path, text, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and text in open(path, errors="replace").read():
            return True
        time.sleep(0.1)
    return False


def gone(process):
    return subprocess.run(["ps", "-p", str(process.pid)], capture_output=True).returncode != 0


def terminate(name, process):
    """SIGTERM; the seconds until the process is reaped and ps no longer lists it."""
    began = time.time()
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        check(f"{name}: ends on SIGTERM", False, "still running")
        return
    took = time.time() - began
    print(f"{name}: gone {took:.2f} s after SIGTERM, exit code {process.returncode}")
    check(f"{name}: ps lists it no more", gone(process))


def case_ends(name, script, mark=None):
    """A script that reaches its condump (`mark` in out.txt), or one still running at SIGTERM."""
    with tempfile.TemporaryDirectory() as folder:
        process, window = start(folder, script)
        if not check(f"{name}: window", window is not None, process.stderr.read() if process.poll() else ""):
            process.kill()
            process.wait()
            return
        out = os.path.join(folder, "out.txt")
        if mark:
            check(f"{name}: script ends", wait_for_file(out, mark), open(out).read() if os.path.exists(out) else "")
        else:
            time.sleep(1)
        terminate(name, process)
        if not mark:
            check(f"{name}: still running at SIGTERM", not os.path.exists(out))


case_ends("self-sourcing script", "print 1\nsource script.txt\ncondump out.txt\n",
          "Script script.txt is already running")
case_ends("step 0", "step 0\ncondump out.txt\n", ">condump out.txt")
case_ends("long script", "print 1\n" * 200000 + "condump out.txt\n")
case_ends("long step", "step 7fffffff\ncondump out.txt\n")

# The break key stops the long step: the script's next lines dump the console and quit.
with tempfile.TemporaryDirectory() as folder:
    process, window = start(folder, "step 7fffffff\ncondump out.txt\nquit\n")
    if check("break: window", window is not None):
        time.sleep(1)
        subprocess.run(["xdotool", "windowfocus", window])
        subprocess.run(["xdotool", "keydown", "grave"])
        time.sleep(0.1)
        subprocess.run(["xdotool", "keyup", "grave"])
        out = os.path.join(folder, "out.txt")
        check("break: heard during the step", wait_for_file(out, "User-initiated break"),
              open(out).read() if os.path.exists(out) else "")
    try:
        code = process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    check("break: quit ends the run", code == 0, f"code {code}")

checks.exit()
