#!/usr/bin/python3
"""sound_probe as a new user would run it: a 1 kHz tone recorded with -wavwrite and reported with
-speaker_report 2, judged by soxi, sox stats and CPython's wave module; then the CV1000-shaped
graph at -samplerate 16000, whose WAV holds the source's values one for one; then a 2 s movie whose
sound, read back by ffmpeg, equals the WAV of the same run, and the same movie at half speed,
whose sound stays two seconds long.
Usage: sound_probe_tone.py PATH_TO_SOUND_PROBE"""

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


def tool(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True, timeout=60)


with tempfile.TemporaryDirectory() as folder:
    run = subprocess.run([PROBE, "tone", "-video", "none", "-wavwrite", "tone.wav", "-speaker_report", "2"],
                         cwd=folder, capture_output=True, text=True, timeout=120)
    check("tone run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    summary = re.search(r'Speaker ":mono" - max = 0\.50000 \(gain \*= 2\.000\) - clipped in 0/(\d+) \(0%\) buckets\n',
                        run.stdout + run.stderr)
    check("tone report", summary is not None, f"stdout {run.stdout!r} stderr {run.stderr!r}")

    wav = os.path.join(folder, "tone.wav")
    info = [tool("soxi", option, "tone.wav", cwd=folder).stdout.strip() for option in ("-r", "-c", "-b", "-s")]
    check("soxi", info[:3] == ["48000", "2", "16"], f"{info}")
    frames = int(info[3]) if info[3].isdigit() else -1
    check("soxi length", 23000 <= frames <= 24000, f"{frames} frames")
    with wave.open(wav) as w:
        check("wave", w.getnframes() == frames and len(w.readframes(frames)) == frames * 4, f"{w.getnframes()}")
    stats = tool("sox", "tone.wav", "-n", "remix", "1", "stats", cwd=folder).stderr
    check("sox stats", re.search(r"Pk lev dB\s+-6\.02", stats) and re.search(r"RMS lev dB\s+-9\.03", stats), stats)
    spectrogram = tool("sox", "tone.wav", "-n", "spectrogram", "-o", "tone.png", cwd=folder)
    check("spectrogram", spectrogram.returncode == 0 and os.path.getsize(os.path.join(folder, "tone.png")) > 0,
          spectrogram.stderr)
    keep = os.environ.get("ZELK_KEEP_SPECTROGRAM")
    if keep:
        os.replace(os.path.join(folder, "tone.png"), keep)

    run = subprocess.run([PROBE, "cv1000", "-video", "none", "-samplerate", "16000", "-wavwrite", "cv.wav"],
                         cwd=folder, capture_output=True, text=True, timeout=120)
    check("cv1000 run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    with wave.open(os.path.join(folder, "cv.wav")) as w:
        check("cv1000 rate", w.getframerate() == 16000, f"{w.getframerate()}")
        data = w.readframes(w.getnframes())
    values = struct.unpack(f"<{len(data) // 2}h", data)
    import numpy
    expected = [int(numpy.float64(numpy.float32(numpy.float32(i) / numpy.float32(320.0)) - numpy.float32(0.25)) * 2
                    * 32767.0) for i in range(160)]
    bad = [n for n in range(min(len(values) // 2, 7000)) if values[2 * n] != expected[n % 160]
           or values[2 * n + 1] != expected[n % 160]]
    check("cv1000 values", len(values) >= 2 * 7000 and not bad, f"{len(bad)} frames differ, first {bad[:5]}")

    # A movie of the same run carries the final mix that the WAV holds, byte for byte, once the
    # sound has outrun the movie's lead.
    run = subprocess.run([PROBE, "tone2", "-video", "none", "-sound", "none", "-aviwrite", "movie.avi",
                          "-wavwrite", "mix.wav", "-snapshot_directory", "snaps"],
                         cwd=folder, capture_output=True, text=True, timeout=120)
    check("movie run", run.returncode == 0, f"exit {run.returncode}; stderr {run.stderr!r}")
    avi = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, "snaps", "movie.avi"),
                          "-map", "0:a", "-f", "s16le", "-"], capture_output=True, timeout=60)
    check("movie sound", avi.returncode == 0, avi.stderr)
    with wave.open(os.path.join(folder, "mix.wav")) as w:
        mix = w.readframes(w.getnframes())
    check("movie sound", len(mix) == 2 * 48000 * 4 and avi.stdout == mix,
          f"{len(avi.stdout)} bytes in the movie, {len(mix)} in the WAV")

    # At half speed the final mix gives every mixed frame twice, and so does the WAV; the movie
    # keeps emulated time: one of each pair, the same two seconds of sound, and no overflow.
    run = subprocess.run([PROBE, "tone2", "-video", "none", "-sound", "none", "-speed", "0.5", "-aviwrite",
                          "slow.avi", "-wavwrite", "slow.wav", "-snapshot_directory", "snaps"],
                         cwd=folder, capture_output=True, text=True, timeout=120)
    check("half-speed movie run", run.returncode == 0 and "Error" not in run.stdout + run.stderr,
          f"exit {run.returncode}; stdout {run.stdout!r} stderr {run.stderr!r}")
    avi = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, "snaps", "slow.avi"),
                          "-map", "0:a", "-f", "s16le", "-"], capture_output=True, timeout=60)
    with wave.open(os.path.join(folder, "slow.wav")) as w:
        slow = w.readframes(w.getnframes())
    second_of_pairs = b"".join(slow[i:i + 4] for i in range(4, len(slow), 8))
    check("half-speed WAV", len(slow) == 2 * len(mix), f"{len(slow)} bytes, {len(mix)} at normal speed")
    check("half-speed movie sound", len(avi.stdout) == len(mix) and avi.stdout == second_of_pairs,
          f"{len(avi.stdout)} bytes in the movie, {len(second_of_pairs)} expected")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
