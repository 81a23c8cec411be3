#!/usr/bin/env python3
"""Judges a recording of the floppy sounds: in each window "start:end:hz" (seconds, seconds,
Hz) the strongest frequency of the spectrum (numpy's FFT over a Hann window, left channel) must
lie within 2 % of the one expected.

Prints one line per window and "<n> mismatches". Exits 77 when numpy is missing.
"""
import sys
import wave

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def main():
    with wave.open(sys.argv[1], 'rb') as w:
        rate = w.getframerate()
        channels = w.getnchannels()
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, channels)
    left = frames[:, 0].astype(np.float64)
    mismatches = 0
    for spec in sys.argv[2:]:
        start, end, hz = (float(x) for x in spec.split(':'))
        part = left[int(start * rate):int(end * rate)]
        if len(part) < rate // 10 or not np.any(part):
            print(f'{spec}: no sound')
            mismatches += 1
            continue
        spectrum = np.abs(np.fft.rfft(part * np.hanning(len(part))))
        freqs = np.fft.rfftfreq(len(part), 1.0 / rate)
        spectrum[freqs < 50] = 0
        peak = freqs[int(np.argmax(spectrum))]
        ok = abs(peak - hz) <= 0.02 * hz
        print(f'{spec}: peak at {peak:.1f} Hz' + ('' if ok else ' (mismatch)'))
        mismatches += 0 if ok else 1
    print(f'{len(sys.argv) - 2} windows, {mismatches} mismatches')


if __name__ == '__main__':
    main()
