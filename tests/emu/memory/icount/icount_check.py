"""Runs the instruction-count driver under callgrind and holds each space loop to its limit.

Usage: icount_check.py VALGRIND DRIVER LIMIT VIEW_LIMIT LOOPS
LIMIT holds the plain reads and writes, VIEW_LIMIT the read through a view's selected slot.
Callgrind's files go to a private temporary folder, removed at the end.
"""
import glob
import os
import subprocess
import sys
import tempfile


def main():
    valgrind, driver = sys.argv[1], sys.argv[2]
    limits = {"read_dword": float(sys.argv[3]), "write_dword": float(sys.argv[3]), "view_read_dword": float(sys.argv[4])}
    loops = int(sys.argv[5])
    with tempfile.TemporaryDirectory(prefix="zelk-icount-") as workdir:
        return judge(valgrind, driver, workdir, limits, loops)


def judge(valgrind, driver, workdir, limits, loops):
    out = os.path.join(workdir, "icount.out")
    subprocess.run([valgrind, "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out, driver],
                   check=True)
    counts = {}
    for path in glob.glob(out + ".*"):
        trigger = None
        total = None
        with open(path) as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request:"):
                    trigger = line.split()[-1]
                elif line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        if trigger and total is not None:
            counts[trigger] = total / loops
    failed = False
    for name in ("read_dword", "write_dword", "view_read_dword", "array_read", "array_write"):
        if name not in counts:
            print("no count for " + name)
            failed = True
            continue
        print("%-12s %6.2f instructions per access" % (name, counts[name]))
    for name, limit in limits.items():
        if name in counts and counts[name] > limit:
            print("%s takes %.2f instructions, more than %g" % (name, counts[name], limit))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
