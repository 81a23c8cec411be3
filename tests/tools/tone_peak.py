#!/usr/bin/python3
"""The strongest frequency of a 16-bit WAV file (its first channel) by numpy's FFT, against the
frequency expected: a mismatch when the peak lies more than one bin away.

usage: tone_peak.py FILE FREQUENCY
Prints the peak, the bin width and "tone: <n> mismatches". Exits 77 when numpy is missing.
"""
import sys
import wave

try:
    import numpy
except ImportError:
    sys.exit(77)


def main():
    path, expected = sys.argv[1], float(sys.argv[2])
    with wave.open(path) as w:
        rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
        assert w.getsampwidth() == 2, 'not 16-bit'
        samples = numpy.frombuffer(w.readframes(frames), dtype='<i2').reshape(-1, channels)[:, 0]
    spectrum = numpy.abs(numpy.fft.rfft(samples.astype(numpy.float64)))
    spectrum[0] = 0
    frequencies = numpy.fft.rfftfreq(len(samples), 1 / rate)
    peak = frequencies[numpy.argmax(spectrum)]
    width = frequencies[1]
    print(f'peak {peak:.3f} Hz, bin {width:.3f} Hz')
    print(f'tone: {int(abs(peak - expected) > width)} mismatches')


if __name__ == '__main__':
    main()
