#!/usr/bin/python3
"""Lists a gtest program's cases and writes the CTest file that declares them, as tests of one case
each or, with --batch N, in batches of up to N cases of one suite run by one process.

    gtest_batches.py --out FILE --properties FILE --working-dir DIR [--filter F] [--prefix P]
                     [--batch N] [--alone FILE] [--timeout S] -- [EMULATOR...] PROGRAM

A test of one case is what CMake's gtest_discover_tests declares: the same name, command and
properties. A program under the sanitizers spends a quarter of a second starting (its check data
is relocated and registered), which a batch pays once for all its cases. A batch is named after
its first case and the count of the others ("Suite.A (+1)"), and runs them all with
--gtest_filter=Suite.A:Suite.B; its timeout is the cases' timeouts added up, to at most half an hour. Disabled cases and those named in the --alone file (a CMake file of
set_tests_properties([=[NAME]=] ...) lines: the long tests) stay tests of their own. A skipped
case does not make its batch skipped: CTest's skip expression would hide the others' failures.

--properties names a file of the tests' properties as CMake bracket arguments ([==[NAME]==]
[==[VALUE]==] ...), written when the project is configured.
"""
import argparse
import re
import subprocess
import sys

SKIP = r"\[  SKIPPED \]"
# A batch's timeout, unless one case may take longer alone.
MOST_TIMEOUT = 1800


def bracket(text, min_level=0):
    """text as a CMake bracket argument."""
    level = min_level
    while f"]{'=' * level}]" in text:
        level += 1
    return f"[{'=' * level}[{text}]{'=' * level}]"


def argument(text):
    """text as a CMake argument: bare where it is plain, bracketed otherwise."""
    return text if re.fullmatch(r"[-./:a-zA-Z0-9_]+", text) else bracket(text, 2)


def list_cases(command, gtest_filter, working_dir, timeout):
    """(suite, case, pretty name without the prefix) of every case the program lists."""
    args = command + ["--gtest_list_tests"] + ([f"--gtest_filter={gtest_filter}"] if gtest_filter else [])
    try:
        run = subprocess.run(args, cwd=working_dir, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        sys.exit(f"Listing the tests of {' '.join(command)} took more than {timeout} s")
    if run.returncode != 0:
        sys.exit(f"Error running test executable.\n  Path: '{' '.join(command)}'\n  Result: {run.returncode}\n"
                 f"  Output:\n    {run.stdout}{run.stderr}")
    cases = []
    suite = pretty_suite = type_parameter = None
    for line in run.stdout.splitlines():
        if "gtest_main.cc" in line or not line.strip():
            continue
        if not line.startswith("  "):
            suite = re.sub(r"\.( *#.*)?$", "", line)
            type_parameter = None
            if "#" in line:
                pretty_suite = re.sub(r"/.*", "", line)
                type_parameter = re.sub(r".*/[0-9]+[ .#]+TypeParam = (.*)", r"\1", line)
            else:
                pretty_suite = suite
            pretty_suite = re.sub(r"^DISABLED_", "", pretty_suite)
            continue
        test = line.strip()
        if "#" in test:
            pretty_test = re.sub(r"/[0-9]+[ #]+GetParam\(\) = ", "/", test, count=1)
        else:
            pretty_test = re.sub(r" +#.*", "", test)
        pretty_test = re.sub(r"^DISABLED_", "", pretty_test)
        test = re.sub(r" +#.*", "", test)
        pretty = f"{pretty_suite}.{pretty_test}" + (f"<{type_parameter}>" if type_parameter is not None else "")
        cases.append((suite, test, pretty))
    return cases


def read_alone(path):
    """The test names a CMake file of set_tests_properties([=[NAME]=] ...) lines sets."""
    if not path:
        return set()
    with open(path, encoding="utf-8") as f:
        return {m[1] for m in re.findall(r"set_tests_properties\(\[(=*)\[(.*?)\]\1\]", f.read(), re.S)}


def read_properties(path):
    """The property names and values, in order, from a file of bracket arguments."""
    with open(path, encoding="utf-8") as f:
        return [m[1] for m in re.findall(r"\[(=*)\[(.*?)\]\1\]", f.read(), re.S)]


def batch_properties(properties, count):
    """The properties of a batch of count cases: the timeouts added up, no skip expression."""
    out = []
    i = 0
    while i < len(properties):
        name = properties[i]
        value = properties[i + 1] if i + 1 < len(properties) else ""
        i += 2
        if name == "SKIP_REGULAR_EXPRESSION":
            continue
        if name == "TIMEOUT":
            value = str(int(min(float(value) * count, max(float(value), MOST_TIMEOUT))))
        out += [name, value]
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--properties", required=True)
    parser.add_argument("--working-dir", required=True)
    parser.add_argument("--filter", default="")
    parser.add_argument("--prefix", default="")
    parser.add_argument("--batch", type=int, default=1)
    parser.add_argument("--alone")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    cases = list_cases(args.command, args.filter, args.working_dir, args.timeout)
    properties = read_properties(args.properties)
    alone = read_alone(args.alone)
    command = " ".join(argument(part) for part in args.command)
    lines = []

    def declare(name, filter_names, props, disabled=False):
        guarded = bracket(name, 1)
        gtest_filter = argument("--gtest_filter=" + ":".join(filter_names))
        lines.append(f"add_test({guarded}  {command} {gtest_filter} --gtest_also_run_disabled_tests)")
        if disabled:
            lines.append(f"set_tests_properties({guarded}  PROPERTIES DISABLED TRUE)")
        props = ["WORKING_DIRECTORY", args.working_dir] + props
        lines.append(f"set_tests_properties({guarded}  PROPERTIES " + " ".join(argument(p) for p in props) + ")")

    batch = []

    def flush():
        if not batch:
            return
        if len(batch) == 1:
            suite, test, pretty = batch[0]
            declare(args.prefix + pretty, [f"{suite}.{test}"], ["SKIP_REGULAR_EXPRESSION", SKIP] + properties)
        else:
            declare(f"{args.prefix}{batch[0][2]} (+{len(batch) - 1})", [f"{s}.{t}" for s, t, _ in batch],
                    batch_properties(properties, len(batch)))
        batch.clear()

    for suite, test, pretty in cases:
        disabled = suite.startswith("DISABLED_") or test.startswith("DISABLED_")
        if disabled or args.batch <= 1 or args.prefix + pretty in alone:
            flush()
            if disabled:
                declare(args.prefix + pretty, [f"{suite}.{test}"], ["SKIP_REGULAR_EXPRESSION", SKIP] + properties,
                        disabled=True)
            else:
                batch.append((suite, test, pretty))
                flush()
            continue
        if batch and (batch[0][0] != suite or len(batch) >= args.batch):
            flush()
        batch.append((suite, test, pretty))
    flush()
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
