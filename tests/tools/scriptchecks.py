"""The checks of the tool scripts' tests: each failed check is printed and counted, and finish
prints the verdict and ends the script with its exit code."""
import sys

failures = 0


def check(what, ok, detail=''):
    global failures
    if not ok:
        failures += 1
        print(f'FAIL {what}\n{detail}')


def finish(name):
    print(f'{name}: ' + ('ok' if failures == 0 else f'{failures} failures'))
    sys.exit(1 if failures else 0)
