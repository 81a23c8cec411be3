#!/usr/bin/env python3
"""Records and plays back the empty system with the program itself, as a new user would, and
judges the INP file with Python's zlib and struct; the fatal cases exit with code 3, and file
size limits below the header and at exit end the recording with a clean exit.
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
    # Every VBLANK of the 30 Hz screen, at k periods, up to the first at or after 2 s, whose
    # frame ends the run.
    period = ATTO // 30
    last = -(-2 * ATTO // period)
    check("frame times", times[1:] == [k * period for k in range(1, last + 1)],
          f"{len(times)} frames: {times[1:3]} ... {times[-2:]}, expected 1 to {last} periods")

    play = run(folder, "-playback", "run.inp", "-exit_after_playback")
    check("playback exit", play.returncode == 0, f"exit {play.returncode}: {play.stderr}")
    lines = play.stdout
    for part in ["Input file: run.inp\n", "INP version 3.0\n", "Created ", "\n\nRecorded using ZELK ",
                 f"Total playback frames: {len(times)}\n", "Exiting ZELK now...\n"]:
        check("playback text", part in lines, f"{part!r} missing from {lines!r}")
    speed = [line for line in lines.splitlines() if line.startswith("Average recorded speed: ")]
    check("average speed", speed and 90 <= int(speed[0].split(": ")[1].rstrip("%")) <= 101, speed)

    # Each fatal case exits with code 3 and its text.
    inp = os.path.join(folder, "inp")
    os.makedirs(os.path.join(inp, "folder.inp"), exist_ok=True)
    open(os.path.join(inp, "blocker"), "w").write("x")
    damaged = {"short.inp": data[:63], "magic.inp": b"ZELKINQ" + data[7:],
               "major2.inp": data[:16] + b"\x02" + data[17:]}
    for name, content in damaged.items():
        open(os.path.join(inp, name), "wb").write(content)
    fatal = [
        (["-playback", "nosuch.inp"], "Input file nosuch.inp not found\n"),
        (["-playback", "folder.inp"], "Input file folder.inp not found\n"),
        (["-playback", "short.inp"], "Input file is corrupt or invalid (missing header)\n"),
        (["-playback", "magic.inp"], "Input file invalid or in an older, unsupported format\n"),
        (["-playback", "major2.inp"], "Input file format version mismatch\n"),
        (["-record", "blocker/x.inp", "-seconds_to_run", "1"],
         "ioport_manager::record_init: Failed to open file for recording (generic:20 Not a directory)"),
        (["-playback", "run.inp", "-record", "run.inp"],
         "Input file run.inp is being played back and cannot be recorded over\n"),
    ]

    def sha256(path):
        return subprocess.run(["sha256sum", path], capture_output=True, text=True, check=True).stdout.split()[0]

    before = sha256(os.path.join(inp, "run.inp"))
    for args, text in fatal:
        result = run(folder, *args)
        check(f"fatal {args}", result.returncode == 3, f"exit {result.returncode}")
        check(f"fatal {args}", "Fatal error: " + text in result.stderr, repr(result.stderr))
    check("played file kept", sha256(os.path.join(inp, "run.inp")) == before, "run.inp changed")

    # A size limit below the header: recording ends there, and the run goes on to a clean exit.
    small = run(folder, "-record", "small.inp", "-seconds_to_run", "1", limit=40)
    check("small limit", small.returncode == 0, f"exit {small.returncode}: {small.stderr}")
    check("small file", os.path.getsize(os.path.join(folder, "inp", "small.inp")) <= 40, "grew past the limit")

    # A short run whose frames all wait in the stream's buffer: the write fails at exit, which
    # says so, and the run still exits cleanly.
    tiny = run(folder, "-record", "tiny.inp", "-seconds_to_run", "1", limit=100)
    check("limit at exit", tiny.returncode == 0, f"exit {tiny.returncode}: {tiny.stderr}")
    check("limit at exit", "Error finishing input recording tiny.inp (generic:27 File too large)\n" in tiny.stderr,
          repr(tiny.stderr))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
