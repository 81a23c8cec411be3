#!/usr/bin/python3
"""A model of the default resampler, written independently of the C++, to judge what a sink
reading a resampled source received.

The chain modelled: a source stream at RATE_IN plays DATA by absolute sample index (looped, as the
test source does) into its ring; the sink's input resampler runs at RATE_OUT (the sink's rate) and
the sink reads it, so the resampler's output view of each update is exactly the view the sink
recorded. Sample arithmetic is float32 (numpy scalars, never promoted); every time is a pair of
Python integers (seconds, attoseconds), so no time is rounded.

usage: resampler_model.py RATE_IN RATE_OUT DATA.f32 VIEWS.txt RECEIVED.f32 [MODEL_OUT.f32]

VIEWS.txt holds one line per update the sink made: "start_s start_as end_s end_as", the start and
end times of the view it read. RECEIVED.f32 is everything the sink received, in order.

Prints "MAXDIFF VIEWS SAMPLES AMBIGUOUS": the largest absolute difference between the received
samples and the model's, the number of views and samples compared, and the number of source reads
that fall on a sample the source may or may not have produced yet (the views give the end of each
update only to within one output sample). When a sample differs by more than 1e-6, a second line
gives the first one: "first VIEW INDEX RECEIVED MODEL". Exits 2 on malformed input.
"""
import sys

import numpy

ATTOS = 10**18
NEVER_SECONDS = 1_000_000_000

F32 = numpy.float32
ONE = F32(1.0)
ZERO = F32(0.0)


# --- attotime: (seconds, attoseconds), normalised, saturating at never -------------------------

def norm(seconds, attos):
    seconds += attos // ATTOS
    attos %= ATTOS
    if seconds >= NEVER_SECONDS:
        return (NEVER_SECONDS, 0)
    return (seconds, attos)


def is_never(t):
    return t[0] >= NEVER_SECONDS


def add(a, b):
    if is_never(a) or is_never(b):
        return (NEVER_SECONDS, 0)
    return norm(a[0] + b[0], a[1] + b[1])


def sub(a, b):
    if is_never(a):
        return (NEVER_SECONDS, 0)
    return norm(a[0] - b[0], a[1] - b[1])


def less(a, b):
    return a < b  # seconds first, then attoseconds


def period(rate):
    """Length of one sample in attoseconds, rounded up."""
    return (rate + ATTOS - 1) // rate if rate else ATTOS


# --- one ring: end (second, sample), index rules ------------------------------------------------

class Ring:
    def __init__(self, rate):
        self.rate = rate
        self.attos = period(rate)
        self.end_second = 0
        self.end_sample = 0
        self.samples = numpy.zeros(rate, dtype=numpy.float32)

    def clamp_index(self, index):
        if index < 0:
            return index + self.rate
        if index >= self.rate:
            return index - self.rate
        return index

    def time_to_buffer_index(self, t, round_up):
        sample = (t[1] + (self.attos - 1 if round_up else 0)) // self.attos
        if (t[0], sample) > (self.end_second, self.end_sample):
            self.end_second, self.end_sample = t[0], sample
            if sample >= self.rate:
                self.end_sample = sample - self.rate
                self.end_second = t[0] + 1
        if self.end_second > t[0] + 1 or (self.end_second == t[0] + 1 and self.end_sample > sample):
            raise RuntimeError("Attempt to create an out-of-bounds view")
        return self.clamp_index(sample)

    def index_time(self, index):
        index = self.clamp_index(index)
        seconds = self.end_second - (1 if index > self.end_sample else 0)
        return (seconds, index * self.attos)

    def end_time(self):
        return self.index_time(self.end_sample)

    def absolute(self, t):
        """Absolute sample number of the sample that covers time t."""
        return t[0] * self.rate + t[1] // self.attos


class Model:
    def __init__(self, rate_in, rate_out, data):
        self.source = Ring(rate_in)
        self.rate_out = rate_out
        self.out_attos = period(rate_out)
        self.data = data
        self.max_latency = 0
        self.ambiguous = 0

    def produce_source(self, end):
        """The source's update up to `end`: its ring end moves (rounded up) and the samples from the
        old end are written by absolute number."""
        ring = self.source
        start = ring.end_time()
        if less(end, start):
            return
        end_index = ring.time_to_buffer_index(end, True)
        start_index = ring.time_to_buffer_index(start, False)
        count = end_index - start_index
        if count < 0:
            count += ring.rate
        first = ring.index_time(start_index)
        first = first[0] * ring.rate + first[1] // ring.attos
        for i in range(count):
            ring.samples[ring.clamp_index(start_index + i)] = self.data[(first + i) % len(self.data)]

    def update(self, start, end, count):
        """The resampler's callback for the output view [start, end) of `count` samples."""
        ring = self.source
        # The lowest end this update can have been asked for (the view end is rounded up to an
        # output sample): reads at or past the source's end for it are ambiguous.
        lowest = sub(end, (0, self.out_attos - 1))
        self.produce_source(end)
        produced = ring.absolute(ring.end_time())
        certain = lowest[0] * ring.rate + (lowest[1] + ring.attos - 1) // ring.attos
        out = numpy.zeros(count, dtype=numpy.float32)
        if ring.rate <= 1:
            return out

        step = F32(ring.rate) / F32(self.rate_out)
        stepinv = ONE / step
        latency_count = 1 if step < ONE else int(step) + 1
        if self.max_latency > latency_count:
            latency_count = self.max_latency
        else:
            self.max_latency = latency_count
        latency = norm(0, ring.attos * latency_count)

        dest = start
        d = 0
        while less(dest, latency) and d < count:
            out[d] = ZERO
            dest = add(dest, (0, self.out_attos))
            d += 1
        if d == count:
            return out

        srctime = sub(dest, latency)
        idx = ring.time_to_buffer_index(srctime, False)
        base = ring.absolute(ring.index_time(idx))

        def s(k):
            if not (base + k < certain or base + k >= produced):
                self.ambiguous += 1
            return ring.samples[ring.clamp_index(idx + k)] * ONE  # the input view's gain is 1.0

        if is_never(dest):
            delta = 0
        else:
            reference = add(ring.index_time(idx), latency)
            delta = dest[1] - reference[1]
            if delta < 0:
                delta += ATTOS
        a = F32(float(delta) / float(ring.attos))

        prev = s(0)
        k = 1
        if step < ONE:
            while d < count:
                a = a + step
                if a <= ONE:
                    out[d] = prev
                else:
                    a = a - ONE
                    nxt = s(k)
                    k += 1
                    out[d] = ((step - a) * prev + a * nxt) * stepinv
                    prev = nxt
                d += 1
        else:
            while d < count:
                acc = prev * (ONE - a)
                a = step - (ONE - a)
                while a >= ONE:
                    acc = acc + s(k)
                    k += 1
                    a = a - ONE
                prev = s(k)
                k += 1
                out[d] = (prev * a + acc) * stepinv
                d += 1
        assert isinstance(a, F32) and isinstance(prev, F32)
        return out


def view_count(start, end, rate):
    attos = period(rate)
    return (end[0] * rate + end[1] // attos) - (start[0] * rate + start[1] // attos)


def main(argv):
    if len(argv) not in (6, 7):
        print(__doc__, file=sys.stderr)
        return 2
    rate_in, rate_out = int(argv[1]), int(argv[2])
    data = numpy.fromfile(argv[3], dtype='<f4')
    received = numpy.fromfile(argv[5], dtype='<f4')
    views = []
    with open(argv[4]) as f:
        for line in f:
            if line.strip():
                s0, a0, s1, a1 = (int(v) for v in line.split())
                views.append(((s0, a0), (s1, a1)))
    if rate_in < 1 or rate_out < 50 or len(data) == 0 or not views:
        print("bad input", file=sys.stderr)
        return 2

    model = Model(rate_in, rate_out, data)
    outputs = []
    for start, end in views:
        count = view_count(start, end, rate_out)
        if count <= 0:
            print(f"view {start} .. {end} is empty", file=sys.stderr)
            return 2
        outputs.append(model.update(start, end, count))
    total = sum(len(o) for o in outputs)
    if total != len(received):
        print(f"the views hold {total} samples, the sink received {len(received)}", file=sys.stderr)
        return 2
    expected = numpy.concatenate(outputs)
    if len(argv) == 7:
        expected.tofile(argv[6])

    diff = numpy.abs(received.astype(numpy.float64) - expected.astype(numpy.float64))
    worst = float(numpy.max(diff))
    print(f"{worst:.9g} {len(views)} {total} {model.ambiguous}")
    bad = numpy.nonzero(~(diff <= 1e-6))[0]
    if len(bad):
        at = int(bad[0])
        view = 0
        while at >= len(outputs[view]):
            at -= len(outputs[view])
            view += 1
        print(f"first {view} {at} {received[bad[0]]:.9g} {expected[bad[0]]:.9g}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
