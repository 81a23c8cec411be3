#!/usr/bin/env python3
"""Records and plays back the empty system with the program itself, as a new user would, and
judges the INP file with Python's zlib and struct; the fatal cases exit with code 3, and a file
size limit below the header ends the recording with a clean exit.
Usage: inp_new_user.py PATH_TO_ZELK"""

import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

ZELK = sys.argv[1]
HOST = ["-video", "none", "-sound", "none"]
ATTO = 10**18
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(folder, *args, limit=None):
    def preexec():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    env = dict(os.environ, TZ="UTC")
    return subprocess.run([ZELK, "___empty", *HOST, "-input_directory", os.path.join(folder, "inp"), *args],
                          cwd=folder, capture_output=True, text=True, timeout=120, env=env, preexec_fn=preexec)


with tempfile.TemporaryDirectory() as folder:
    rec = run(folder, "-seconds_to_run", "2", "-record", "run.inp")
    check("record", rec.returncode == 0, f"exit {rec.returncode}: {rec.stderr}")
    data = open(os.path.join(folder, "inp", "run.inp"), "rb").read()
    magic, base, major, minor, reserved, name, app = struct.unpack("<8sqBBH12s32s", data[:64])
    check("magic", magic == b"ZELKINP\0", repr(magic))
    check("version", (major, minor, reserved) == (3, 0, 0), f"{major}.{minor} {reserved}")
    check("name", name.rstrip(b"\0") == b"___empty", repr(name))
    check("program", app.startswith(b"ZELK "), repr(app))
    stream = zlib.decompressobj()
    body = stream.decompress(data[64:]) + stream.flush()
    check("stream", stream.eof and not stream.unused_data, f"eof {stream.eof}, {len(stream.unused_data)} after")
    check("frames", len(body) % 16 == 0, f"{len(body)} bytes are no whole number of 16-byte frames")
    times = [struct.unpack_from("<iq", body, i)[0] * ATTO + struct.unpack_from("<iq", body, i)[1]
             for i in range(0, len(body), 16)]
    check("first frame", times and times[0] == 0, times[:2])
    steps = {b - a for a, b in zip(times[1:], times[2:])}
    check("frame period", len(steps) == 1 and abs(steps.pop() - ATTO // 30) <= 1, sorted(steps)[:4])
    check("frame count", 60 <= len(times) <= 63, f"{len(times)} frames for 2 s at 30 Hz")

    play = run(folder, "-playback", "run.inp", "-exit_after_playback")
    check("playback exit", play.returncode == 0, f"exit {play.returncode}: {play.stderr}")
    lines = play.stdout
    for part in ["Input file: run.inp\n", "INP version 3.0\n", "Created ", "\n\nRecorded using ZELK ",
                 f"Total playback frames: {len(times)}\n", "Exiting ZELK now...\n"]:
        check("playback text", part in lines, f"{part!r} missing from {lines!r}")
    speed = [line for line in lines.splitlines() if line.startswith("Average recorded speed: ")]
    check("average speed", speed and 90 <= int(speed[0].split(": ")[1].rstrip("%")) <= 101, speed)

    missing = run(folder, "-playback", "nosuch.inp")
    check("missing file", missing.returncode == 3, f"exit {missing.returncode}")
    check("missing text", "Input file nosuch.inp not found" in missing.stderr, missing.stderr)
    os.makedirs(os.path.join(folder, "inp", "sub"), exist_ok=True)
    open(os.path.join(folder, "inp", "blocker"), "w").write("x")
    blocked = run(folder, "-record", "blocker/x.inp", "-seconds_to_run", "1")
    check("unopenable record", blocked.returncode == 3, f"exit {blocked.returncode}")
    check("unopenable text",
          "ioport_manager::record_init: Failed to open file for recording (generic:20 Not a directory)"
          in blocked.stderr, blocked.stderr)

    # A size limit below the header: recording ends there, and the run goes on to a clean exit.
    small = run(folder, "-record", "small.inp", "-seconds_to_run", "1", limit=40)
    check("small limit", small.returncode == 0, f"exit {small.returncode}: {small.stderr}")
    check("small file", os.path.getsize(os.path.join(folder, "inp", "small.inp")) <= 40, "grew past the limit")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
