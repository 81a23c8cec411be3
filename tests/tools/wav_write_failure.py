#!/usr/bin/python3
"""A real WAV write failure: sound_probe records under a file-size limit (SIGXFSZ ignored, so
writes fail with EFBIG). "Error writing WAV file" comes once, the run ends normally, and the
patched sizes agree with the bytes on disk. A "wavwrite" into a missing folder is reported and
the run goes on.
Usage: wav_write_failure.py PATH_TO_SOUND_PROBE"""

import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile

PROBE = sys.argv[1]
LIMIT = 50000
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def limited():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))


with tempfile.TemporaryDirectory() as folder:
    run = subprocess.run([PROBE, "tone", "-video", "none", "-wavwrite", "cut.wav"], cwd=folder,
                         capture_output=True, text=True, timeout=120, preexec_fn=limited)
    output = run.stdout + run.stderr
    check("limited run", run.returncode == 0, f"exit {run.returncode}; output {output!r}")
    check("warning", output.count("Error writing WAV file cut.wav\n") == 1, f"output {output!r}")
    with open(os.path.join(folder, "cut.wav"), "rb") as f:
        data = f.read()
    riff, = struct.unpack_from("<I", data, 4)
    size, = struct.unpack_from("<I", data, 40)
    check("sizes", riff == len(data) - 8 and size == len(data) - 44 and len(data) <= LIMIT,
          f"file {len(data)}, RIFF {riff}, data {size}")
    soxi = subprocess.run(["soxi", "-s", "cut.wav"], cwd=folder, capture_output=True, text=True)
    check("soxi", soxi.stdout.strip() == str((len(data) - 44) // 4), f"{soxi.stdout!r} {soxi.stderr!r}")

    run = subprocess.run([PROBE, "tone", "-video", "none", "-wavwrite", "missing/rec.wav"], cwd=folder,
                         capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    check("missing folder", run.returncode == 0 and "Error opening WAV file missing/rec.wav\n" in output,
          f"exit {run.returncode}; output {output!r}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
