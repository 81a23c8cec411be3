#!/usr/bin/python3
"""Writes the 16-bit mono WAV that the sound system should record for a chip played at unity:
mpg123's float samples through the decoder's conversion to int16 (x 32768, clamped, rounded to the
nearest with halves to even), then the sound manager's final step (x 2^-15, then x 32767 truncated
toward zero).

    pcm_judge.py ref.f32 rate ref.wav
"""
import sys
import wave

import numpy as np

ref = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
rate = int(sys.argv[2])
pcm = np.rint(np.clip(ref * 32768.0, -32768.0, 32767.0))
final = np.trunc(np.float32(pcm * 2.0 ** -15).astype(np.float64) * 32767.0).astype('<i2')
with wave.open(sys.argv[3], 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(final.tobytes())
