#!/usr/bin/env python3
"""The README names only what the program has: every option in its code (`-name`, or `-noname` of
an option) is listed by `zelk -showusage`, every key in the first column of a key table is the
default of the input named beside it (a row of the input type table, whose golden copy the input
type tests hold the program to) or the shortcut of the debugger's menu item of that name, and
every docs/ page it links exists.

    readme_names.py ZELK SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tally import check, finish  # noqa: E402

ZELK, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
with open(os.path.join(SOURCE, "README.md")) as f:
    README = f.read()

# Key names as the README writes them, each with the key codes that stand for it.
KEY_CODES = {"Tab": {"TAB"}, "Esc": {"ESC"}, "Return": {"ENTER"}, "Space": {"SPACE"}, "Insert": {"INSERT"},
             "Up": {"UP"}, "Down": {"DOWN"}, "Left": {"LEFT"}, "Right": {"RIGHT"}, "~": {"TILDE"},
             "Shift": {"LSHIFT", "RSHIFT"}, "Ctrl": {"LCONTROL", "RCONTROL"}, "Alt": {"LALT", "RALT"},
             "Left Ctrl": {"LCONTROL"}, "Left Alt": {"LALT"}, "Left Shift": {"LSHIFT"}}
KEY_CODES.update({"F%d" % n: {"F%d" % n} for n in range(1, 13)})
KEY_CODES.update({c: {c} for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"})


def code_spans(text):
    """The text of the README's code: fenced or indented blocks and `spans`."""
    spans = re.findall(r"`([^`\n]+)`", text)
    blocks = [line for line in text.splitlines() if line.startswith("    ")]
    return spans + blocks


def usage_options():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([ZELK, "-showusage"], capture_output=True, text=True, timeout=60, cwd=folder)
    return {line.split()[0][1:] for line in done.stdout.splitlines() if line.startswith("-")}


def tables(text):
    """(header, rows) of every Markdown table; each row a list of cells."""
    found, current = [], None
    for line in text.splitlines():
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if current is None:
                current = (cells, [])
                found.append(current)
            elif not all(set(c) <= set("-: ") for c in cells):
                current[1].append(cells)
        else:
            current = None
    return found


def input_types():
    """Display name -> standard sequence (token text) of the input type table's rows."""
    names = {}
    with open(os.path.join(SOURCE, "tests", "emu", "golden", "input_types.tsv")) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 7 and fields[5]:
                names[fields[5].replace("%p", "P%d" % (int(fields[3]) + 1))] = fields[6]
    return names


def debugger_menu():
    with open(os.path.join(SOURCE, "src", "osd", "modules", "debugger", "debug_imgui.cpp")) as f:
        return dict(re.findall(r'MenuItem\("([^"]+)", "([^"]+)"\)', f.read()))


def sequence_has(seq, wanted):
    """Whether one alternative of a sequence presses exactly the wanted keys (each a set of codes)."""
    for alternative in seq.split(" OR "):
        words = alternative.split()
        pressed = [w[len("KEYCODE_"):] for i, w in enumerate(words)
                   if w.startswith("KEYCODE_") and (i == 0 or words[i - 1] != "NOT")]
        if len(pressed) == len(wanted) and all(any(p in codes for p in pressed) for codes in wanted):
            return True
    return False


known = usage_options()
check("zelk -showusage lists options", len(known) > 100, len(known))
named = set()
for span in code_spans(README):
    named.update(re.findall(r"(?<![\w-])-([a-z][a-z0-9_]*)", span))
check("the README names options", len(named) > 10, sorted(named))
for option in sorted(named):
    exists = option in known or (option.startswith("no") and option[2:] in known)
    check("option -" + option, exists)

types, menu = input_types(), debugger_menu()
keys_checked = 0
for header, rows in tables(README):
    if header[0] != "Key":
        continue
    for row in rows:
        key, name = row[0], re.sub(r"\s*\(.*\)$", "", row[1])  # a note in parentheses may follow
        parts = key.split("+")
        wanted = [KEY_CODES.get(p) for p in parts]
        if None in wanted:
            check("key " + key + " is one the check knows", False)
            continue
        ok = (name in types and sequence_has(types[name], wanted)) or menu.get(name) == key
        check("key %s: %s" % (key, name), ok, types.get(name, menu.get(name)))
        keys_checked += 1
check("the README's key tables hold keys", keys_checked > 10, keys_checked)

for link in re.findall(r"\]\((docs/[^)]+)\)", README):
    check("link " + link, os.path.isfile(os.path.join(SOURCE, link)))

finish()
