#!/usr/bin/env python3
"""The debugger module registry as a user meets it in zelk_debug_test:

    debugger_modules.py ZELK_DEBUG_TEST

the verbose registration lines and the option's help, names that warn and fall back, and
"-debugger none" running a debugged machine to its end."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stubrun import ENV, Checks  # noqa: E402

PROGRAM = sys.argv[1]
checks = Checks()
check = checks.check


def run(*args, timeout=60):
    with tempfile.TemporaryDirectory() as folder:
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=timeout, env=ENV, cwd=folder)


usage = run("-verbose", "-showusage")
lines = usage.stdout.splitlines() + usage.stderr.splitlines()
start = next((i for i, line in enumerate(lines) if "Windows debugger" in line), None)
expected = ["The Windows debugger is not available on this host",
            "===> not supported windows debugger",
            "===> not supported qt debugger",
            "===> registered module imgui debugger",
            "===> registered module gdbstub debugger",
            "===> registered module none debugger"]
check("verbose registration lines", start is not None and lines[start:start + len(expected)] == expected,
      "\n".join(lines[:40]))
help_line = next((line for line in lines if line.startswith("-debugger ")), "")
check("option help", help_line.endswith("debugger used: imgui, gdbstub or none"), help_line)

# Selection happens at every machine start, with or without the debugger.
for value, warned in (("qt", True), ("windows", True), ("auto", False), ("none", False)):
    result = run("dbgm68k", "-debugger", value, "-video", "none", "-sound", "none", "-seconds_to_run", "1")
    warning = f"Value {value} not supported for option debugger - falling back to auto"
    check(f"{value} start", result.returncode == 0, result.stderr)
    check(f"{value} warning", (warning in result.stderr + result.stdout) == warned, result.stderr)

# "auto" under the debugger is the ImGui debugger: without a window to draw in it refuses.
result = run("dbgm68k", "-debug", "-video", "none", "-sound", "none", "-seconds_to_run", "1")
check("auto selects imgui", result.returncode == 3 and "Error: ImGui debugger requires the BGFX renderer." in result.stderr,
      f"code {result.returncode}: {result.stderr}")

# "none": the machine starts stopped at its first instruction and runs to its end.
result = run("dbgm68k", "-debug", "-debugger", "none", "-video", "none", "-sound", "none", "-seconds_to_run", "1")
check("none runs to the end", result.returncode == 0, f"code {result.returncode}: {result.stderr}")

checks.exit()
