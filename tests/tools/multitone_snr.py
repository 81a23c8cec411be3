#!/usr/bin/python3
"""SNR of a converted multitone against a reference conversion, after aligning the two by the
best fractional delay (an FFT phase shift searched to 1/100 sample) and gain, skipping 50 ms at
each end. Prints the SNR in dB and the delay in samples.

usage: multitone_snr.py RATE OURS REFERENCE
"""
import sys

import numpy


def shifted(x, delay):
    n = len(x)
    spectrum = numpy.fft.rfft(x)
    frequencies = numpy.fft.rfftfreq(n)
    return numpy.fft.irfft(spectrum * numpy.exp(-2j * numpy.pi * frequencies * delay), n)


def main():
    rate = float(sys.argv[1])
    ours = numpy.fromfile(sys.argv[2], dtype='<f4').astype(numpy.float64)
    reference = numpy.fromfile(sys.argv[3], dtype='<f4').astype(numpy.float64)
    n = min(len(ours), len(reference))
    ours, reference = ours[:n], reference[:n]
    skip = int(rate * 0.05)
    window = slice(skip, n - skip)
    best = None
    for delay in numpy.arange(-8.0, 8.0001, 0.01):
        candidate = shifted(reference, delay)[window]
        target = ours[window]
        gain = numpy.dot(candidate, target) / numpy.dot(candidate, candidate)
        error = numpy.sum((target - gain * candidate) ** 2)
        snr = 10 * numpy.log10(numpy.sum((gain * candidate) ** 2) / error)
        if best is None or snr > best[0]:
            best = (snr, delay)
    print(f'{best[0]:.3f} {best[1]:.2f}')


if __name__ == '__main__':
    main()
