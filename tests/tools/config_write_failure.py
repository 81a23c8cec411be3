#!/usr/bin/env python3
"""Configuration files under a real write failure: machine_probe runs its save scenario under a
tiny file-size limit (SIGXFSZ ignored, so writes fail with EFBIG). The run reports each file it
could not write, the previous configuration files stay byte for byte, and no temporary file is
left behind. Usage: config_write_failure.py PATH_TO_MACHINE_PROBE"""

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
                           "-state_directory", os.path.join(folder, "sta"),
                           "-cfg_directory", os.path.join(folder, "cfg")],
                          cwd=folder, capture_output=True, text=True, timeout=120,
                          preexec_fn=limited if limit else None)


with tempfile.TemporaryDirectory() as folder:
    result = run(folder, False)
    check("first run", result.returncode == 0, f"exit code {result.returncode}; stderr {result.stderr!r}")
    cfg = os.path.join(folder, "cfg")
    names = ("default.cfg", "testsave.cfg")
    for name in names:
        check("first run", os.path.exists(os.path.join(cfg, name)), f"{name} missing")

    old = {}
    for name in names:
        old[name] = f"<!-- previous {name} -->\n".encode()
        with open(os.path.join(cfg, name), "wb") as f:
            f.write(old[name])

    result = run(folder, True)
    check("limited run", result.returncode == 0, f"exit code {result.returncode}; stderr {result.stderr!r}")
    for name in names:
        check("limited run", f"Error writing configuration file {name}\n" in result.stderr + result.stdout,
              f"no error for {name}; stderr {result.stderr!r}")
        with open(os.path.join(cfg, name), "rb") as f:
            check("kept", f.read() == old[name], f"{name} changed")
    left = sorted(os.listdir(cfg))
    # The unusable old files are kept aside only when a new file replaces them; none did.
    check("no temporaries", left == sorted(names), f"cfg holds {left}")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
