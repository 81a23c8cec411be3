#!/usr/bin/python3
"""Every outside tool the tests require comes from a package that scripts/install-deps installs.

    tool_packages.py SOURCE_DIR

The tools are the names the tests ask for (ZELK_REQUIRE_TOOL("x"), require_tool("x"), the string
lists a loop hands to require_tool) and the names of the CMake files' find_program calls; a name
that is no program but a listed package (a Python module's, say) must be installed. Each
installed tool is traced to the Debian package that owns it (dpkg -S on its path, then on its
resolved path); that package must be listed in scripts/install-deps, be pulled in by a listed
package (apt-cache depends --recurse --no-recommends over the list), or be of priority required
or important. Under CI=true a tool that is not installed fails too. Each problem is printed with
the tool, its package and the fix; the exit code is 1 when there is one.

The check judges itself once: with x11-xserver-utils taken out of the list, xmodmap (which the
X11 key tests need and only that package gives) must be reported.
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".c")
REQUIRE = re.compile(r'(?:ZELK_REQUIRE_TOOL|require_tool)\(\s*"([^"]+)"')
# for (char const *tool : {"a", "b"}) ... require_tool(tool)
TOOL_LOOP = re.compile(r'for\s*\(\s*char\s+const\s*\*\s*(\w+)\s*:\s*\{([^}]*)\}\s*\)')
FIND_PROGRAM = re.compile(r'find_program\(\s*(\w+)\s+([^)]*)\)', re.S)
FIND_PROGRAM_KEYWORDS = {"NAMES", "NAMES_PER_DIR", "HINTS", "PATHS", "PATH_SUFFIXES", "DOC", "REQUIRED",
                         "NO_DEFAULT_PATH", "NO_CACHE", "REGISTRY_VIEW", "VALIDATOR", "ENV", "NO_PACKAGE_ROOT_PATH",
                         "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH", "NO_SYSTEM_ENVIRONMENT_PATH",
                         "NO_CMAKE_SYSTEM_PATH", "NO_CMAKE_INSTALL_PREFIX", "CMAKE_FIND_ROOT_PATH_BOTH",
                         "ONLY_CMAKE_FIND_ROOT_PATH", "NO_CMAKE_FIND_ROOT_PATH"}
GOOD_PRIORITIES = {"required", "important"}


def source_files(root, folders, suffixes):
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d != "build"]
            for name in files:
                if name.endswith(suffixes):
                    yield os.path.join(base, name)


def required_tools(root):
    """Tool name -> one place that requires it."""
    tools = {}
    for path in source_files(root, ("tests", "bench", "fuzz"), SOURCE_SUFFIXES):
        text = open(path, encoding="utf-8", errors="replace").read()
        where = os.path.relpath(path, root)
        for name in REQUIRE.findall(text):
            tools.setdefault(name, where)
        for loop in TOOL_LOOP.finditer(text):
            variable, items = loop.group(1), loop.group(2)
            if re.search(r'require_tool\(\s*%s\s*\)' % re.escape(variable), text[loop.end():loop.end() + 600]):
                for name in re.findall(r'"([^"]+)"', items):
                    tools.setdefault(name, where)
    variables = set()
    for path in source_files(root, ("", ), ("CMakeLists.txt", ".cmake")):
        if "/build/" in path:
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        where = os.path.relpath(path, root)
        for call in FIND_PROGRAM.finditer(text):
            # A later call for a variable already found is a fallback CMake never runs.
            if call.group(1) in variables:
                continue
            variables.add(call.group(1))
            words = call.group(2).split()
            if "NAMES" in words:
                words = words[words.index("NAMES") + 1:]
            names = []
            for word in words:
                if word in FIND_PROGRAM_KEYWORDS:
                    break
                names.append(word)
            paths = []
            if "PATHS" in words:
                for word in words[words.index("PATHS") + 1:]:
                    if word in FIND_PROGRAM_KEYWORDS:
                        break
                    paths.append(word)
            # The first name found is the program used: alternatives need only one.
            if names:
                tools.setdefault((tuple(names), tuple(paths), "NO_DEFAULT_PATH" in words), where)
    return tools


def listed_packages(install_deps):
    text = open(install_deps, encoding="utf-8").read()
    body = text[text.index("packages=(") + len("packages=("):]
    body = body[:body.index("\n)")]
    packages = []
    for line in body.splitlines():
        line = line.split("#", 1)[0]
        packages.extend(line.split())
    return packages


def closure(packages):
    """The listed packages and everything they depend on, recursively (no recommends)."""
    result = set(packages)
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + sorted(set(packages)),
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if not line:
            continue
        if ":" in line and not line.startswith("<"):
            kind, _, rest = line.partition(":")
            if kind.strip("| ") in ("Depends", "PreDepends"):
                result.add(rest.strip().strip("<>").split(":")[0])
                continue
        result.add(line.strip("<>").split(":")[0])
    return result


def path_variants(path):
    """The path as given and resolved, with and without /usr (merged /usr lists either)."""
    variants = []
    for p in (path, os.path.realpath(path)):
        for q in (p, p[4:] if p.startswith("/usr/") else "/usr" + p):
            if q not in variants:
                variants.append(q)
    return variants


def owners(paths):
    """Path -> owning package, with one dpkg -S call for them all."""
    if not paths:
        return {}
    out = subprocess.run(["dpkg", "-S"] + sorted(paths), capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        if line.startswith("diversion "):
            continue
        package, sep, path = line.partition(": ")
        if sep:
            result.setdefault(path.strip(), package.split(",")[0].split(":")[0].strip())
    return result


def priority(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Priority}", package], capture_output=True, text=True)
    return out.stdout.strip()


def installed(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return out.stdout.strip().endswith(" installed")


def problems(tools, packages, under_ci):
    available = closure(packages)
    found = []
    located = []
    for key, where in sorted(tools.items(), key=lambda item: str(item[0])):
        if isinstance(key, tuple):
            alternatives, folders, only_folders = key
        else:
            # A test finds it on PATH; the project's own scripts take /usr/bin's (Debian's) first.
            alternatives, folders, only_folders = (key, ), ("/usr/bin", ), False
        label = " or ".join(alternatives)
        paths = []
        for name in alternatives:
            if not only_folders and shutil.which(name):
                paths.append(shutil.which(name))
            for folder in folders:
                candidate = os.path.join(folder, name)
                if os.access(candidate, os.X_OK):
                    paths.append(candidate)
        if not paths and not isinstance(key, tuple) and key in packages and installed(key):
            # A test that needs a library rather than a program names its package.
            continue
        if not paths:
            if under_ci:
                found.append(f"{label} (required by {where}) is not installed: add the Debian package that "
                             f"gives it to scripts/install-deps")
            continue
        located.append((label, where, paths))

    known = owners({v for _, _, paths in located for p in paths for v in path_variants(p)})
    for label, where, paths in located:
        packages_of = []
        for p in paths:
            for v in path_variants(p):
                if v in known:
                    packages_of.append(known[v])
                    break
        if any(o in available or priority(o) in GOOD_PRIORITIES for o in packages_of):
            continue
        if not packages_of:
            found.append(f"{label} (required by {where}) at {paths[0]} belongs to no Debian package: install it "
                         f"through a package listed in scripts/install-deps")
        else:
            found.append(f"{label} (required by {where}) comes from package {packages_of[0]}, which "
                         f"scripts/install-deps does not install: add {packages_of[0]} to its list")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    under_ci = os.environ.get("CI") == "true"
    tools = required_tools(root)
    packages = listed_packages(os.path.join(root, "scripts", "install-deps"))

    report = problems(tools, packages, under_ci)
    for line in report:
        print(line)

    # The check must see a package missing from the list.
    status = 1 if report else 0
    if shutil.which("xmodmap") and "xmodmap" in tools:
        mutated = problems({"xmodmap": tools["xmodmap"]}, [p for p in packages if p != "x11-xserver-utils"], False)
        if not any("x11-xserver-utils" in line for line in mutated):
            print("self-check: without x11-xserver-utils in the list, xmodmap was not reported")
            status = 1
    if status == 0:
        print(f"{len(tools)} required tools, all from packages that scripts/install-deps installs")
    return status


if __name__ == "__main__":
    sys.exit(main())
