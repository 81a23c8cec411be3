"""A tally of named checks for the judge scripts: each prints "ok" or "FAIL" with its name, and
finish() ends the script with 1 when any failed."""
import sys

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + str(detail)))
    if not ok:
        failures += 1


def finish():
    sys.exit(1 if failures else 0)
