#!/usr/bin/env python3
"""Runs machine_probe scenarios as real processes and judges each by its exit status and its
error output. Usage: exit_codes.py PATH_TO_MACHINE_PROBE"""

import os
import signal
import subprocess
import sys
import tempfile

PROBE = sys.argv[1]
HOST = ["-video", "none", "-sound", "none"]
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(scenario, folder, *extra):
    return subprocess.run([PROBE, scenario, *HOST, "-nvram_directory", os.path.join(folder, "nvram"), *extra],
                          cwd=folder, capture_output=True, text=True, timeout=120)


def expect(name, scenario, code, stderr_part, *extra, prepare=None):
    with tempfile.TemporaryDirectory() as folder:
        if prepare:
            extra = prepare(folder, extra)
        result = run(scenario, folder, *extra)
        check(name, result.returncode == code, f"exit code {result.returncode}, wanted {code}; stderr {result.stderr!r}")
        if stderr_part is not None:
            check(name, stderr_part in result.stderr, f"stderr {result.stderr!r} lacks {stderr_part!r}")
        return result


expect("normal", "normal", 0, None)
expect("fatal with code", "fatal2", 2, "Fatal error: device :bad gave up\n")
expect("fatal without code", "fatal", 3, "Fatal error: device :bad gave up\n")
expect("runtime error", "runtime", 3, "Caught unhandled std::runtime_error exception: device start went wrong\n")
expect("circular", "circular", 3, "Fatal error: Circular dependency in device startup!\n")
expect("missing controller file", "normal", 3, "Fatal error: Could not load controller configuration file nosuch.cfg\n",
       "-ctrlr", "nosuch")


def error_log_folder(folder, extra):
    os.mkdir(os.path.join(folder, "error.log"))
    return (*extra, "-log")


expect("error.log is a folder", "normal", 3, "Fatal error: running_machine::run: unable to open error.log file\n",
       prepare=error_log_folder)


def bad_script(folder, extra):
    path = os.path.join(folder, "boot.lua")
    with open(path, "w") as f:
        f.write("print('never runs')\nthis is not lua\n")
    return (*extra, "-autoboot_script", path)


result = expect("bad autoboot script", "normal", 3, "Fatal error: Error loading autoboot script ", prepare=bad_script)
check("bad autoboot script", ": syntax error\n" in result.stderr, f"stderr {result.stderr!r}")
check("bad autoboot script", "never runs" not in result.stdout, f"stdout {result.stdout!r}")


def signalled(name, signo, code, nvram_written):
    with tempfile.TemporaryDirectory() as folder:
        proc = subprocess.Popen([PROBE, "wait", *HOST, "-nvram_directory", os.path.join(folder, "nvram")], cwd=folder,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline()
            check(name, line == "running\n", f"first line {line!r}")
            proc.send_signal(signo)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        check(name, proc.returncode == code, f"exit code {proc.returncode}, wanted {code}; stderr {err!r}")
        nvram = os.path.join(folder, "nvram", "testsys", "nvram")
        check(name, os.path.exists(nvram) == nvram_written, f"NVRAM file present: {os.path.exists(nvram)}")
        if nvram_written and os.path.exists(nvram):
            with open(nvram, "rb") as f:
                check(name, f.read() == b"\xa5" * 8, "NVRAM contents")


signalled("SIGTERM", signal.SIGTERM, 0, True)
signalled("SIGINT", signal.SIGINT, 3, False)

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
