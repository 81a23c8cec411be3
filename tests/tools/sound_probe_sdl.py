#!/usr/bin/python3
"""sound_probe's tone played through "-sound sdl" into SDL's own disk driver: the capture, zero
frames removed from both, equals the frames the WAV writer recorded, in order; "-volume -6"
scales them and sox measures 6.02 dB less RMS; the UI's mute plays digital silence; an output
that cannot start prints its error once and the run goes on.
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


def run_tone(folder, extra, driver, scenario="tone"):
    env = dict(os.environ, SDL_AUDIODRIVER=driver, SDL_DISKAUDIOFILE=os.path.join(folder, "disk.raw"))
    return subprocess.run([PROBE, scenario, "-video", "none", "-sound", "sdl", "-verbose", "-wavwrite", "tone.wav"]
                          + extra, cwd=folder, capture_output=True, text=True, timeout=120, env=env)


def sox(folder, *args):
    run = subprocess.run(["sox", *args], cwd=folder, capture_output=True, text=True, timeout=60)
    check(f"sox {' '.join(args)}", run.returncode == 0, run.stderr)
    return run.stderr


def captured_wav(folder):
    """sox's WAV of the raw capture, and its frames."""
    sox(folder, "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c", "2", "disk.raw", "disk.wav")
    with wave.open(os.path.join(folder, "disk.wav")) as w:
        check("capture format", (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (48000, 2, 2),
              f"{w.getparams()}")
        data = w.readframes(w.getnframes())
    values = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 4 * 4])
    return [values[i : i + 2] for i in range(0, len(values), 2)]


def rms_db(folder, frames, name):
    """sox's RMS level of frames (silent ones left out: the output inserts silence where it runs
    dry), written raw and converted by sox."""
    with open(os.path.join(folder, f"{name}.raw"), "wb") as f:
        f.write(struct.pack(f"<{len(frames) * 2}h", *(v for frame in frames for v in frame)))
    sox(folder, "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c", "2", f"{name}.raw", f"{name}.wav")
    stats = sox(folder, f"{name}.wav", "-n", "stats")
    level = re.search(r"^RMS lev dB\s+(-?[\d.]+)", stats, re.M)
    check(f"sox RMS {name}", level, stats)
    return float(level.group(1)) if level else None


with tempfile.TemporaryDirectory() as folder:
    rms = {}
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
        captured = captured_wav(folder)
        played = [f for f in captured if f[0] or f[1]]
        rms[volume] = rms_db(folder, played, f"played{volume}")
        if volume == "0":
            rms["made"] = rms_db(folder, made, "made")
        check(f"frames {volume}", len(made) > 10000, f"{len(made)} frames made")
        if overflows and int(overflows.group(1)) != 0:
            # Skips drop frames: what is left is still in order.
            it = iter(made)
            check(f"order {volume}", all(f in it for f in played), "played frames out of order")
        else:
            check(f"capture {volume}", played == made, f"{len(played)} played, {len(made)} made")

    if None not in rms.values():
        check("volume 0 RMS", abs(rms["0"] - rms["made"]) <= 0.01, f"{rms['made']} dB made, {rms['0']} dB played")
        check("volume -6 RMS", abs(rms["-6"] - rms["0"] + 6.02) <= 0.1, f"{rms['0']} dB, then {rms['-6']} dB")

    # The UI's mute sends -32, which the output plays as digital silence.
    run = run_tone(folder, [], "disk", "tone_muted")
    check("muted run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    captured = captured_wav(folder)
    check("muted capture", len(captured) > 10000 and not any(f[0] or f[1] for f in captured),
          f"{len(captured)} frames, {sum(1 for f in captured if f[0] or f[1])} not silent")
    with wave.open(os.path.join(folder, "tone.wav")) as w:
        check("muted recording", len(nonzero_frames(w.readframes(w.getnframes()))) > 10000, "the mix itself is silent")

    run = run_tone(folder, [], "nosuch")
    check("failure run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    check("failure line", run.stderr.count("Sound: SDL could not open audio: ") == 1, run.stderr)

if failures:
    print("\n".join(failures))
    sys.exit(1)
