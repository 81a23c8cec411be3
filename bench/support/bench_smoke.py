#!/usr/bin/python3
"""Runs one benchmark program briefly and fails on what a crash-free run never shows.

    bench_smoke.py COMMAND [ARGS...]

The program's output passes through. The run fails when the program dies of a signal or exits
non-zero, when a sanitizer, the C++ runtime or a benchmark reports an error, when the system
prints an error line of its own (a failed recording, a validity finding), or when a ratio line
says "not measured". Ratio values are not judged: that is `ctest --preset bench`'s business. The
program sees ZELK_BENCH_SMOKE=1 (zelk::bench::smoke_run): its fixtures may be smaller.
"""
import os
import re
import signal
import subprocess
import sys

PROBLEMS = [
    (re.compile(r"^ratio .* = not measured"), "a ratio was not measured"),
    (re.compile(r"ERROR OCCURRED"), "a benchmark reported an error"),
    (re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)"), "a sanitizer reported an error"),
    (re.compile(r"runtime error: "), "the undefined-behaviour sanitizer reported an error"),
    (re.compile(r"^terminate called"), "an exception ended the program"),
    # What the system itself reports as an error: a benchmark prints none.
    (re.compile(r"^Error\b|\b[1-9][0-9]* errors\b"), "the program printed an error line"),
    (re.compile(r"(malloc|free|double free|corrupted)\(\)?.*(detected|corrupted)|malloc_consolidate"),
     "the allocator found the heap damaged"),
]


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    process = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             env=dict(os.environ, ZELK_BENCH_SMOKE="1"))
    text = process.stdout.decode("utf-8", "replace")
    sys.stdout.write(text)
    found = []
    if process.returncode < 0:
        found.append(f"the program died of {signal.Signals(-process.returncode).name}")
    elif process.returncode != 0:
        found.append(f"the program exited with {process.returncode}")
    for line in text.splitlines():
        for pattern, what in PROBLEMS:
            if pattern.search(line):
                found.append(f"{what}: {line.strip()}")
    for problem in found:
        print(f"bench smoke: {problem}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
