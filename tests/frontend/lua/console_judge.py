#!/usr/bin/env python3
"""Uses the shipped console plug-in as a new user would: cv1k_probe runs the homebrew CV1000 set
with -console inside tmux, lines are typed with send-keys and read back with capture-pane; the
terminal's settings (stty -a) must be the same before and after, whether the program ends from
the console or from Ctrl+C.

    console_judge.py CV1K_PROBE ROMPATH PLUGINS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from judging import check, finish, wait_for

PROBE, ROMPATH, PLUGINS = sys.argv[1:4]


def session(work, socket, keys_after_start, end_keys):
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    command = (f"stty -a > {work}/before; TZ=UTC {PROBE} cv1ktest 100000 {out} -rompath {ROMPATH} "
               f"-video none -sound none -console -pluginspath {PLUGINS}; echo $? > {work}/exit; "
               f"stty -a > {work}/after; sleep 30")
    subprocess.run(["tmux", "-L", socket, "new-session", "-d", "-s", "c", "-x", "150", "-y", "40", command], check=True)

    def pane():
        return subprocess.run(["tmux", "-L", socket, "capture-pane", "-p", "-t", "c"], capture_output=True,
                              text=True).stdout

    try:
        check("prompt", wait_for(lambda: "[zelk]>" in pane()), pane())

        # The prompt comes with the plug-in, before the machine has started: wait until the
        # machine's own members answer (the manager knows the machine a little earlier).
        def machine_ready():
            subprocess.run(["tmux", "-L", socket, "send-keys", "-t", "c", "print('ready', (pcall(emu.romname)))", "Enter"])
            time.sleep(0.5)
            return "ready\ttrue".expandtabs() in pane()

        check("machine", wait_for(machine_ready), pane())
        subprocess.run(["tmux", "-L", socket, "send-keys", "-t", "c", "C-l"])
        subprocess.run(["tmux", "-L", socket, "clear-history", "-t", "c"])
        for keys, expect in keys_after_start:
            subprocess.run(["tmux", "-L", socket, "send-keys", "-t", "c", keys, "Enter"], check=True)
            if expect:
                check(f"typed {keys!r}", wait_for(lambda: expect in pane()), pane())
        subprocess.run(["tmux", "-L", socket, "send-keys", "-t", "c", *end_keys], check=True)
        check("ended", wait_for(lambda: os.path.exists(f"{work}/after")), pane())
        with open(f"{work}/exit") as f:
            code = int(f.read())
        with open(f"{work}/before") as f, open(f"{work}/after") as g:
            same = f.read() == g.read()
        return code, same, pane()
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)


if not shutil.which("tmux"):
    print("tmux is missing")
    sys.exit(1)

with tempfile.TemporaryDirectory() as work:
    socket = f"zelk-console-{os.getpid()}"
    code, same, text = session(os.path.join(work, "a"), socket + "a",
                               [("print(emu.romname())", "\ncv1ktest"),
                                ("for i = 1, 2 do", "[zelk]> for i = 1, 2 do\n[zelk]>"), ('print("loop", i) end', "loop    2")],
                               ["manager.machine:exit()", "Enter"])
    check("a two-line loop ran once", text.count("loop    1") == 1 and text.count("loop    2") == 1, text)
    # The probe itself ends with 1 when its frame count was not reached; the machine exited cleanly.
    check("exit from the console", code == 1 and "the run ended after" in text, f"{code}\n{text}")
    check("terminal restored after exit()", same)

    code, same, text = session(os.path.join(work, "b"), socket + "b", [("x = 1", None)], ["C-c"])
    check("Ctrl+C", code == 3 and "Caught Ctrl+C" in text, f"{code}\n{text}")
    check("terminal restored after Ctrl+C", same)

finish()
