#!/usr/bin/env python3
"""A real write failure: machine_probe saves a state and its NVRAM under a tiny file-size limit
(SIGXFSZ ignored, so writes fail with EFBIG). The save reports the write error, the previous
state and NVRAM files stay byte for byte, and no temporary file is left behind.
Usage: write_failure.py PATH_TO_MACHINE_PROBE"""

import os
import resource
import signal
import subprocess
import sys
import tempfile

PROBE = sys.argv[1]
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def limited():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4, 4))


def run(folder, limit):
    return subprocess.run([PROBE, "save", "-video", "none", "-sound", "none",
                           "-nvram_directory", os.path.join(folder, "nvram"),
                           "-state_directory", os.path.join(folder, "sta")],
                          cwd=folder, capture_output=True, text=True, timeout=120,
                          preexec_fn=limited if limit else None)


with tempfile.TemporaryDirectory() as folder:
    # A first run without a limit writes both files.
    result = run(folder, False)
    check("first run", result.returncode == 0, f"exit code {result.returncode}; stderr {result.stderr!r}")
    check("first run", "popup: State successfully saved." in result.stdout, f"stdout {result.stdout!r}")
    state = os.path.join(folder, "sta", "testsave", "slot.sta")
    nvram = os.path.join(folder, "nvram", "testsave", "nvram")
    check("first run", os.path.exists(state) and os.path.exists(nvram), "files missing")

    # Different old contents, so that a rewrite could not pass for the old file.
    with open(state, "wb") as f:
        f.write(b"previous state bytes")
    with open(nvram, "wb") as f:
        f.write(b"previous nvram")

    result = run(folder, True)
    check("limited run", result.returncode == 0, f"exit code {result.returncode}; stderr {result.stderr!r}")
    check("limited run",
          "popup: Error: Unable to save state due to a write error. Verify there is enough disk space." in result.stdout,
          f"stdout {result.stdout!r}")
    check("limited run", "Error writing NVRAM file testsave/nvram" in result.stderr, f"stderr {result.stderr!r}")
    with open(state, "rb") as f:
        check("state kept", f.read() == b"previous state bytes", "state file changed")
    with open(nvram, "rb") as f:
        check("nvram kept", f.read() == b"previous nvram", "NVRAM file changed")
    for sub in ("sta/testsave", "nvram/testsave"):
        names = sorted(os.listdir(os.path.join(folder, sub)))
        check("no temporaries", len(names) == 1, f"{sub} holds {names}")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
