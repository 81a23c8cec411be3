#!/usr/bin/env python3
"""Writes src/frontend/ui/copying.inc, the about view's legal notices: zelk's own block, then one
block per library that the built program links (as ldd lists them) or compiles in, each with the
copyright lines and licence text of its Debian copyright file, libraries of one licence text
grouped under it.

    make-about-notices.py src/frontend/ui/copying.inc build/release/zelk [build/asan/zelk ...]

The test of the about view fails when the program links a library that has no notice here; run
this again after adding one."""

import os
import re
import subprocess
import sys

# Libraries built into the program from Debian's headers, static libraries or sources; ldd does
# not see them.
COMPILED_IN = ["libasmjit-dev", "rapidjson-dev", "libasio-dev", "lzma-dev", "libimgui-dev"]

# The C and C++ runtimes, the compiler's sanitizer runtimes and the loader need no notice of
# their own.
RUNTIMES = re.compile(
    r"^(linux-vdso|ld-linux|libc\.so|libm\.so|libpthread|libdl\.so|librt\.so|libstdc\+\+|libgcc_s|libasan|libubsan|libtsan)")

OWN_BLOCK = """ZELK
Copyright (C) the zelk developers

This program is free software; you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation; version 2 of the License.

This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for more details.

You should have received a copy of the GNU General Public License along with this program; if not, write to the Free Software Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301 USA. On Debian systems the licence is in /usr/share/common-licenses/GPL-2.

This software is based in part on the work of the Independent JPEG Group.

The libraries below are used by this program under their own licences, as their Debian copyright files give them.""".split("\n")


def linked_sonames(program):
    out = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        name = parts[0]
        path = parts[2] if len(parts) > 2 and parts[1] == "=>" else parts[0]
        if RUNTIMES.match(os.path.basename(name)):
            continue
        result.append((os.path.basename(name), os.path.realpath(path)))
    return result


def package_of(path):
    out = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True).stdout
    if not out:
        # A merged /usr: dpkg knows the /lib spelling.
        alt = path.replace("/usr/lib/", "/lib/", 1)
        out = subprocess.run(["dpkg", "-S", alt], capture_output=True, text=True).stdout
    return out.split(":")[0].strip() if out else None


def paragraphs(text):
    result = []
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        key = None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                value = line.strip()
                fields[key].append("" if value == "." else value)
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip()
                fields[key] = [value.strip()]
            else:
                key = None
        if fields:
            result.append(fields)
    return result


def unwrap(lines):
    """Joins the lines of each paragraph, so that the view wraps them to its width."""
    out, current = [], []
    for line in lines:
        if line == "":
            if current:
                out.append(" ".join(current))
                current = []
            out.append("")
        elif re.match(r"^([-*o]|\d+\.|\(\w\))\s", line) and current:
            out.append(" ".join(current))
            current = [line]
        else:
            current.append(line)
    if current:
        out.append(" ".join(current))
    while out and out[-1] == "":
        out.pop()
    return out


def licence_text(paras, short):
    for p in paras:
        if "License" in p and "Files" not in p and p["License"][0].lower() == short.lower() and any(p["License"][1:]):
            return p["License"][1:]
    return []


def notice_of(package):
    path = "/usr/share/doc/%s/copyright" % package
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    paras = paragraphs(text)
    if paras and "Format" in paras[0]:
        header = paras[0]
        name = (header.get("Upstream-Name") or [package])[0] or package
        files = [p for p in paras if "Files" in p]
        main = next((p for p in files if p["Files"][0].split() and p["Files"][0].split()[0] == "*"), files[0] if files else {})
        copyright_lines = [c for c in main.get("Copyright", []) if c]
        licence = main.get("License", [""])
        short = licence[0]
        body = licence[1:]
        if not any(body):
            body = licence_text(paras, short)
        if not any(body):
            # A compound licence: the text of each part.
            body = []
            for part in re.split(r",?\s+(?:or|and)\s+|,\s*", short):
                text = licence_text(paras, part)
                if any(text):
                    body += ["License %s:" % part] + text + [""]
        return name, ["Copyright " + c if not c.lower().startswith("copyright") else c for c in copyright_lines], short, unwrap(body)
    # Not machine-readable: the file as it stands is the notice.
    lines = [l.rstrip() for l in text.splitlines()]
    return package, unwrap([l.strip() for l in lines]), "", ("(%s)" % package,)


def c_string(line):
    out = []
    for ch in line:
        if ch in "\\\"":
            out.append("\\" + ch)
        elif ord(ch) < 32:
            out.append(" ")
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    output, programs = sys.argv[1], sys.argv[2:]
    packages = {}
    for program in programs:
        for soname, path in linked_sonames(program):
            package = package_of(path)
            if not package:
                sys.exit("no Debian package owns %s" % path)
            packages.setdefault(package, []).append(soname)
    for package in COMPILED_IN:
        packages.setdefault(package, []).append("compiled in")

    groups = {}
    order = []
    for package in sorted(packages):
        name, copyrights, short, body = notice_of(package)
        key = (short, tuple(body))
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append((name, package, sorted(set(packages[package])), copyrights))

    lines = list(OWN_BLOCK)
    for key in order:
        short, body = key
        lines += ["", ""]
        for name, package, sonames, copyrights in groups[key]:
            lines.append("%s (Debian package %s; %s)" % (name, package, ", ".join(sonames)))
            lines += copyrights
            lines.append("")
        if short:
            lines.append("Licence: %s" % short)
            lines += list(body)

    with open(output, "w", encoding="utf-8") as f:
        f.write("// Written by scripts/make-about-notices.py from the Debian copyright files of the libraries\n")
        f.write("// that zelk links or compiles in; run it again when they change.\n")
        f.write("char const *const copying_text[] = {\n")
        for line in lines:
            f.write("    %s,\n" % c_string(line))
        f.write("    nullptr};\n")


if __name__ == "__main__":
    main()
