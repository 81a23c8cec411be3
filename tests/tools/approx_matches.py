#!/usr/bin/python3
"""Expected order of the system suggestions for mistyped names.

Reads a table of systems (one per line: index, short name, description, manufacturer, separated
by tabs) and prints, for each mistyped name below, the name, a tab and the indices of every
system in the table ordered by (penalty, index). The penalty of a system is the least of
1 - Jaro-Winkler similarity against the short name (taken as it is), the description, and the
manufacturer and description joined by a space, the last two and the name normalised to NFD
and case-folded.
"""
import sys
import unicodedata

import jellyfish

MISTYPED = [
    "mushisan", "MUSHITAM", "mushi tam", "espgal", "espgal2c", "espga12",
    "listing test c", "Listing Tesd A", "set 3", "rig listing", "cafe noir", "CAFÉ NOIR",
    "Cafe Nior", "sociéte", "uberdrive", "ÜBERDRIVE", "grösse überdrive", "rigplayn",
    "zzzz", "esp",
]


def prepare(text):
    return unicodedata.normalize("NFD", text).casefold()


def penalty(name, system):
    short, description, manufacturer = system
    key = prepare(name)
    result = 1 - jellyfish.jaro_winkler_similarity(key, short)
    if result != 0:
        result = min(result, 1 - jellyfish.jaro_winkler_similarity(key, prepare(description)))
    if result != 0:
        result = min(result, 1 - jellyfish.jaro_winkler_similarity(key, prepare(manufacturer + " " + description)))
    return result


def main():
    systems = {}
    with open(sys.argv[1], encoding="utf-8") as table:
        for line in table:
            index, short, description, manufacturer = line.rstrip("\n").split("\t")
            systems[int(index)] = (short, description, manufacturer)
    for name in MISTYPED:
        order = sorted(systems, key=lambda index: (penalty(name, systems[index]), index))
        print(name + "\t" + ",".join(str(index) for index in order))


if __name__ == "__main__":
    main()
