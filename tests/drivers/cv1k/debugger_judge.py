#!/usr/bin/env python3
"""The debugger as a user meets it, through cv1k_probe running the homebrew set as a real process:

    debugger_judge.py CV1K_PROBE SET_FOLDER COMPARE [window]

Without "window": "-debug" with the "none" front end draws what a run without it draws (screen
and target pictures byte for byte, recompiled and interpreted); a missing "-debugscript" ends
with exit code 3 and the console's message; a script's reads and writes of on-chip register
bytes that hold no register answer and the run goes on; a machine stopped in the debugger with
no front end to resume it ends at Ctrl+C with exit code 3, and at a shutdown request in order.

With "window" (under an X server: xdotool and ImageMagick's import): the break key in the
window writes "User-initiated break" to debug.log after the banner and the run goes on, and a
capture of the window shows the target's final picture.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

PROBE, SET, COMPARE = sys.argv[1:4]
WINDOW = len(sys.argv) > 4 and sys.argv[4] == "window"
ENV = dict(os.environ, TZ="UTC", OSDWORKQUEUEMAXTHREADS="1")
if WINDOW:
    # SDL's X11 driver and Mesa leak from libraries they unload again (sanitizer builds).
    ENV["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def probe_args(frames, out, *extra):
    return [PROBE, "cv1ktest", str(frames), out, "-rompath", SET, "-sound", "none", *extra]


def run(folder, frames, *extra):
    out = os.path.join(folder, "out")
    os.makedirs(out, exist_ok=True)
    result = subprocess.run(probe_args(frames, out, *extra), cwd=folder, capture_output=True, text=True, timeout=600,
                            env=ENV)
    return result, out


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def same_pictures(name, plain, debugged):
    for picture in ("screen.ppm", "target.ppm"):
        a, b = read(os.path.join(plain, picture), "rb"), read(os.path.join(debugged, picture), "rb")
        check(f"{name} {picture}", a != b"" and a == b, f"{len(a)} and {len(b)} bytes, equal {a == b}")


def headless():
    host = ["-video", "none", "-nothrottle"]
    for drc in ("-drc", "-nodrc"):
        with tempfile.TemporaryDirectory() as folder:
            plain, plain_out = run(os.path.join(folder, "plain"), 300, *host, drc)
            debugged, debugged_out = run(os.path.join(folder, "debug"), 300, *host, drc, "-debug", "-debugger", "none",
                                         "-debuglog")
            check(f"plain run {drc}", plain.returncode == 0, plain.stderr)
            check(f"debugged run {drc}", debugged.returncode == 0, debugged.stderr)
            same_pictures(drc, plain_out, debugged_out)
            log = read(os.path.join(folder, "debug", "debug.log"))
            check(f"banner {drc}", "ZELK debugger version " in log and "Currently targeting cv1ktest (" in log, log)

    with tempfile.TemporaryDirectory() as folder:
        result, _ = run(folder, 30, *host, "-debug", "-debugger", "none", "-debugscript", "missing.txt")
        check("missing script code", result.returncode == 3, f"code {result.returncode}")
        check("missing script message", "Cannot open command file 'missing.txt'" in result.stderr, result.stderr)

    # A debug script's peeks and pokes of on-chip register bytes that hold no register: each
    # line answers, the next one runs and the machine reaches its frames.
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "script.txt"), "w") as f:
            f.write("print b@0x04000005\nb@0x04000005 = 0x12\nprint d@0xfffffe90\n"
                    "dump irr.txt,0x04000004,4,1\nfind 0x04000000,8,0x12\nprint 1234\ngo\n")
        os.makedirs(os.path.join(folder, "out"))
        env = dict(ENV, ZELK_PROBE_SILENT_DEBUGGER="1")
        result = subprocess.run(probe_args(30, os.path.join(folder, "out"), *host, "-debug", "-debugger", "none",
                                           "-debuglog", "-debugscript", "script.txt"),
                                cwd=folder, capture_output=True, text=True, timeout=600, env=env)
        check("register script run", result.returncode == 0, f"code {result.returncode}: {result.stderr}")
        log = read(os.path.join(folder, "debug.log"))
        for answer in (">print b@0x04000005\n0\n", ">b@0x04000005 = 0x12\n>print d@0xfffffe90\n0\n",
                       ">dump irr.txt,0x04000004,4,1\nData dumped successfully\n",
                       ">find 0x04000000,8,0x12\nFound at 04000005\n", ">print 1234\n1234\n>go"):
            check(f"register script {answer.splitlines()[0]}", answer in log, log)
        dumped = read(os.path.join(folder, "irr.txt"))
        check("register script dump", dumped.startswith("04000004:  00 12 00 00 "), dumped)

    # The GDB stub has no register map for the SH-3: the first stop ends the run.
    with tempfile.TemporaryDirectory() as folder:
        result, _ = run(folder, 30, *host, "-debug", "-debugger", "gdbstub", "-debugger_port", "0")
        check("gdbstub refusal code", result.returncode == 3, f"code {result.returncode}: {result.stderr}")
        check("gdbstub refusal message", "gdbstub: cpuname sh3be not found in gdb stub descriptions" in result.stderr,
              result.stderr)

    # Stopped in the debugger with nothing to resume it: Ctrl+C ends the run with code 3, a
    # shutdown request ends it in order (the machine's clean exit, which the probe reports as a
    # run short of its frames).
    for sig, code, text in ((signal.SIGINT, 3, "Caught Ctrl+C, exiting"),
                            (signal.SIGTERM, 1, "Caught shutdown, exit requested")):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            os.makedirs(out)
            env = dict(ENV, ZELK_PROBE_SILENT_DEBUGGER="1")
            process = subprocess.Popen(probe_args(300, out, *host, "-debug", "-debugger", "none", "-debuglog"),
                                       cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            started = wait_for(lambda: "Currently targeting" in read(os.path.join(folder, "debug.log")), 60)
            time.sleep(1)
            check(f"{sig.name} still stopped", process.poll() is None, "the run ended by itself")
            process.send_signal(sig)
            try:
                stdout, stderr = process.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                stdout, stderr = process.communicate()
                failures.append(f"{sig.name}: the run did not end")
            check(f"{sig.name} started", started, read(os.path.join(folder, "debug.log")))
            check(f"{sig.name} code", process.returncode == code, f"code {process.returncode}: {stderr}")
            check(f"{sig.name} message", text in stderr, stderr)
            if sig == signal.SIGTERM:
                check("SIGTERM in order", "the run ended after 0 of 300 frames" in stderr, stderr)
            check(f"{sig.name} no frames", not os.path.exists(os.path.join(out, "screen.ppm")))


def window():
    for drc in ("-drc", "-nodrc"):
        with tempfile.TemporaryDirectory() as folder:
            # Unfiltered, the window shows the target's pixels as the software renderer draws them.
            host = ["-video", "opengl", "-window", "-frameskip", "0", "-nofilter", drc]
            plain, plain_out = run(os.path.join(folder, "plain"), 300, *host, "-nothrottle")
            check(f"plain window run {drc}", plain.returncode == 0, plain.stderr)

            debug_folder = os.path.join(folder, "debug")
            out = os.path.join(debug_folder, "out")
            os.makedirs(out)
            # Throttled: 300 frames take five seconds, time to find the window and press the key.
            process = subprocess.Popen(probe_args(300, out, *host, "-debug", "-debugger", "none", "-debuglog"),
                                       cwd=debug_folder, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True)
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                                   capture_output=True, text=True, timeout=60)
            window_id = found.stdout.split()[0] if found.stdout.split() else ""
            check(f"window found {drc}", window_id != "", found.stderr)
            captures = []
            if window_id:
                subprocess.run(["xdotool", "windowfocus", "--sync", window_id], capture_output=True, timeout=30)
                # Held across a few frames, slow ones too (a loaded host): input is read once a frame.
                # Pressed again until the log has the break (it is written as it happens) or the run
                # ends: on a loaded host the window may take a while to get its first frame.
                log_path = os.path.join(debug_folder, "debug.log")
                while process.poll() is None and "User-initiated break\n" not in read(log_path):
                    subprocess.run(["xdotool", "keydown", "grave"], capture_output=True, timeout=30)
                    time.sleep(0.3)
                    subprocess.run(["xdotool", "keyup", "grave"], capture_output=True, timeout=30)
                    time.sleep(0.2)
                # The window is captured until the run ends (a slower build reaches the final
                # picture later); the captures are judged once it has.
                while process.poll() is None and len(captures) < 400:
                    capture = os.path.join(folder, f"window{len(captures)}.png")
                    try:
                        # A window closing under import can leave it waiting.
                        taken = subprocess.run(["import", "-window", window_id, capture], capture_output=True,
                                               timeout=10)
                    except subprocess.TimeoutExpired:
                        continue
                    if taken.returncode == 0:
                        captures.append(capture)
                    time.sleep(0.25)
            try:
                stdout, stderr = process.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                process.kill()
                stdout, stderr = process.communicate()
                failures.append(f"the debugged window run {drc} did not end")
            check(f"debugged window run {drc}", process.returncode == 0, stderr)
            log = read(os.path.join(debug_folder, "debug.log"))
            banner = log.find("Currently targeting cv1ktest (")
            brk = log.find("User-initiated break\n")
            check(f"break after the banner {drc}", banner >= 0 and brk > banner, log)
            same_pictures(f"window {drc}", plain_out, out)
            # Some capture shows the target's final picture exactly.
            differences = []
            for capture in captures:
                compared = subprocess.run([COMPARE, "-metric", "AE", capture, os.path.join(out, "target.ppm"), "null:"],
                                          capture_output=True, text=True)
                differences.append(compared.stderr.strip())
                if compared.returncode == 0 and differences[-1] == "0":
                    break
            check(f"captured window {drc}", differences and differences[-1] == "0",
                  f"{len(captures)} captures, differences {differences[-5:]}")


if WINDOW:
    window()
else:
    headless()
for failure in failures:
    print(failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
