#!/usr/bin/python3
"""Lists the build and source trees before the suites that must leave nothing behind, and
names every file that is new after them.

    tree_listing.py snapshot BUILD_DIR SOURCE_DIR
    tree_listing.py compare BUILD_DIR SOURCE_DIR

The listing is kept outside both trees, in $TMPDIR (or /tmp), under a name taken from the build
folder. Files CTest and test discovery write themselves (Testing/, the discovered test lists)
are no test's leftovers. In the source tree, a file counts when git lists it as untracked or
ignored outside the build folders (build/, where the presets build). compare exits 1 and prints each new file when there is one.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

OWN_FILES = re.compile(r"(^|/)Testing/|\[\d+\]_tests\.cmake$|(^|/)\.ninja_(log|deps)$")


def listing_path(build_dir):
    key = hashlib.sha1(os.path.realpath(build_dir).encode()).hexdigest()[:16]
    return os.path.join(tempfile.gettempdir(), "zelk-tree-%s.lst" % key)


def build_files(build_dir):
    names = set()
    for base, _dirs, files in os.walk(build_dir):
        for name in files:
            rel = os.path.relpath(os.path.join(base, name), build_dir)
            if not OWN_FILES.search(rel):
                names.add("build/" + rel)
    return names


def source_files(source_dir, build_dir):
    try:
        out = subprocess.run(["git", "-C", source_dir, "status", "--porcelain", "--untracked-files=all",
                              "--ignored", "-z"], capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return set()
    build_rel = os.path.relpath(os.path.realpath(build_dir), os.path.realpath(source_dir))
    names = set()
    for entry in out.decode(errors="replace").split("\0"):
        if entry[:2] not in ("??", "!!"):
            continue
        path = entry[3:]
        # The presets' trees live under build/: another preset's build is no test's leftover.
        if path.startswith("build/"):
            continue
        if build_rel.startswith("..") or not (path == build_rel or path.startswith(build_rel + "/")):
            names.add("source/" + path)
    return names


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("snapshot", "compare"):
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    mode, build_dir, source_dir = sys.argv[1:]
    now = build_files(build_dir) | source_files(source_dir, build_dir)
    path = listing_path(build_dir)
    if mode == "snapshot":
        with open(path, "w") as out:
            out.write("\n".join(sorted(now)))
        print("%d files listed" % len(now))
        return 0
    try:
        with open(path) as stored:
            before = set(stored.read().split("\n"))
    except OSError:
        print("no listing of the trees before the run: %s" % path)
        return 1
    os.unlink(path)
    new = sorted(now - before)
    for name in new:
        print("left behind: %s" % name)
    print("%d new files" % len(new))
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
