#!/usr/bin/env python3
"""Reads a favourites file as the program writes it and prints its records as JSON.

The file must start with the UTF-8 BOM, end every line with CR LF, hold the three header lines
"[ROOT_FOLDER]", "[Favorite]" and an empty line, then records of 16 lines each, whose numeric lines hold
decimal numbers and whose line 14 is empty. Prints one line per record, its fields' UTF-8 bytes
in hex separated by commas; or "error: ..." with exit status 1.
"""
import sys


def judge(data):
    if not data.startswith(b"\xef\xbb\xbf"):
        return {"error": "no BOM"}
    text = data[3:].decode("utf-8")
    if not text.endswith("\r\n"):
        return {"error": "the last line has no CR LF"}
    lines = text[:-2].split("\r\n")
    for line in lines:
        if "\r" in line or "\n" in line:
            return {"error": "a bare line end inside %r" % line}
    if lines[:3] != ["[ROOT_FOLDER]", "[Favorite]", ""]:
        return {"error": "header %r" % lines[:3]}
    body = lines[3:]
    if len(body) % 16:
        return {"error": "%d record lines" % len(body)}
    records = [body[i:i + 16] for i in range(0, len(body), 16)]
    for record in records:
        if record[13] != "":
            return {"error": "line 14 not empty in %r" % record}
        for number in (5, 11, 15):
            if not record[number].lstrip("-").isdigit():
                return {"error": "line %d not a number in %r" % (number + 1, record)}
    return {"records": records}


with open(sys.argv[1], "rb") as f:
    result = judge(f.read())
if "error" in result:
    print("error: " + result["error"])
    sys.exit(1)
for record in result["records"]:
    print(",".join(field.encode("utf-8").hex() for field in record))
