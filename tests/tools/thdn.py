#!/usr/bin/python3
"""THD+N of a float32 tone: the residual of a least-squares fit of a sine at the given frequency
(with DC), skipping 50 ms at each end. Prints the figure in dB and the fitted amplitude for each
file named on the command line.

usage: thdn.py RATE FREQUENCY FILE...
"""
import sys

import numpy


def measure(samples, rate, frequency):
    skip = int(rate * 0.05)
    x = samples[skip:len(samples) - skip].astype(numpy.float64)
    t = (numpy.arange(len(x)) + skip) / rate
    basis = numpy.stack([numpy.sin(2 * numpy.pi * frequency * t), numpy.cos(2 * numpy.pi * frequency * t),
                         numpy.ones_like(t)], axis=1)
    coef, _, _, _ = numpy.linalg.lstsq(basis, x, rcond=None)
    fit = basis @ coef
    residual = x - fit
    signal = numpy.mean((fit - coef[2]) ** 2)
    noise = numpy.mean(residual ** 2)
    db = 10 * numpy.log10(signal / noise) if noise > 0 else 999.0
    return db, float(numpy.hypot(coef[0], coef[1]))


def main():
    rate = float(sys.argv[1])
    frequency = float(sys.argv[2])
    for name in sys.argv[3:]:
        db, amplitude = measure(numpy.fromfile(name, dtype='<f4'), rate, frequency)
        print(f'{db:.3f} {amplitude:.6f}')


if __name__ == '__main__':
    main()
