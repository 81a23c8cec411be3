#!/usr/bin/python3
"""sound_probe's tone played through "-sound sdl" into SDL's own disk driver: the capture, zero
frames removed from both, equals the frames the WAV writer recorded, in order; "-volume -6"
scales them; an output that cannot start prints its error once and the run goes on.
Usage: sound_probe_sdl.py PATH_TO_SOUND_PROBE"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

PROBE = sys.argv[1]
failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def nonzero_frames(data):
    values = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 4 * 4])
    return [values[i : i + 2] for i in range(0, len(values), 2) if values[i] or values[i + 1]]


def run_tone(folder, extra, driver):
    env = dict(os.environ, SDL_AUDIODRIVER=driver, SDL_DISKAUDIOFILE=os.path.join(folder, "disk.raw"))
    return subprocess.run([PROBE, "tone", "-video", "none", "-sound", "sdl", "-verbose", "-wavwrite", "tone.wav"]
                          + extra, cwd=folder, capture_output=True, text=True, timeout=120, env=env)


with tempfile.TemporaryDirectory() as folder:
    for volume, gain in (("0", 32768), ("-6", 16422)):
        run = run_tone(folder, ["-volume", volume], "disk")
        check(f"run {volume}", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
        check(f"driver line {volume}", re.search(r'Sound: SDL driver "disk", 48000 Hz, 512 frames per buffer, '
                                                 r'allowance 1472 frames\n', run.stdout), run.stdout[-2000:])
        overflows = re.search(r"Sound: overflows=(\d+) underflows=\d+\n", run.stdout)
        with wave.open(os.path.join(folder, "tone.wav")) as w:
            made = nonzero_frames(w.readframes(w.getnframes()))
        # The WAV writer records the mix before the volume; the host output applies it.
        made = [tuple(((gain * v) >> 15) for v in f) for f in made]
        made = [f for f in made if f[0] or f[1]]
        with open(os.path.join(folder, "disk.raw"), "rb") as f:
            played = nonzero_frames(f.read())
        check(f"frames {volume}", len(made) > 10000, f"{len(made)} frames made")
        if overflows and int(overflows.group(1)) != 0:
            # Skips drop frames: what is left is still in order.
            it = iter(made)
            check(f"order {volume}", all(f in it for f in played), "played frames out of order")
        else:
            check(f"capture {volume}", played == made, f"{len(played)} played, {len(made)} made")

    run = run_tone(folder, [], "nosuch")
    check("failure run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    check("failure line", run.stderr.count("Sound: SDL could not open audio: ") == 1, run.stderr)

if failures:
    print("\n".join(failures))
    sys.exit(1)
