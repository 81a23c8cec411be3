#!/usr/bin/python3
"""Judges the board's WAV against mpg123's decode of the phrase's MP2: both channels equal,
channel 1 aligned on the reference by the lag of the largest cross-correlation, within 2 LSB over
the phrase (one for the decoder's rounding against mpg123, one for the final mix's truncation
toward zero), exact silence after it.

    sound_judge.py OUT.wav REF.wav
"""
import sys
import wave

import numpy as np


def read(path):
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
        return data.reshape(-1, w.getnchannels())


out = read(sys.argv[1])
ref = read(sys.argv[2])[:, 0]
if not np.array_equal(out[:, 0], out[:, 1]):
    sys.exit("the two channels differ")
left = out[:, 0]
nonzero = np.flatnonzero(left)
if nonzero.size == 0:
    sys.exit("the output is silent")
# The lag of the largest cross-correlation over the first part of the phrase.
window = min(4000, ref.size)
start = nonzero[0]
best, lag = None, 0
for candidate in range(max(0, start - 2000), start + 2000):
    piece = left[candidate:candidate + window]
    if piece.size < window:
        break
    score = float(np.dot(piece, ref[:window]))
    if best is None or score > best:
        best, lag = score, candidate
phrase = left[lag:lag + ref.size]
error = np.abs(phrase - ref[:phrase.size])
print(f"lag {lag}, phrase {ref.size} samples, largest error {error.max()}")
if error.max() > 2:
    sys.exit(f"error {error.max()} LSB at sample {int(error.argmax())}")
after = left[lag + ref.size:]
if np.any(after != 0):
    sys.exit(f"not silent after the phrase: {int(np.count_nonzero(after))} samples")
