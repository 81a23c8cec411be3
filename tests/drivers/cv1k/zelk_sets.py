#!/usr/bin/env python3
"""The shipped zelk with the 29 CV1000 sets, run as a user runs it and judged with xmllint,
rhash and zip: a start with a missing file, -listxml, -listroms, -listclones, -verifyroms and
-romident.

    zelk_sets.py ZELK
"""

import os
import subprocess
import sys
import tempfile

ZELK = sys.argv[1]
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def zelk(*args, cwd):
    return subprocess.run([ZELK, *args], cwd=cwd, capture_output=True, text=True, timeout=600)


def xpath(document, expression):
    return subprocess.run(["xmllint", "--xpath", expression, document], capture_output=True,
                          text=True).stdout.strip()


SIZES = {"mushisam_u4": 2097152, "mushisam_u2": 138412032, "u23": 4194304, "u24": 4194304}

with tempfile.TemporaryDirectory() as folder:
    # A new user's start: mushisama with its parent's flash image missing.
    for name in ("mushisama", "mushisam"):
        os.makedirs(os.path.join(folder, "roms", name))
    for name, size in (("mushisama/mushisama_u4", 2097152), ("mushisam/u23", 4194304), ("mushisam/u24", 4194304)):
        with open(os.path.join(folder, "roms", name), "wb") as f:
            f.truncate(size)
    result = zelk("mushisama", "-rompath", "roms", "-video", "none", "-sound", "none", cwd=folder)
    check("missing file code", result.returncode == 2, f"{result.returncode} {result.stderr}")
    check("missing file line", "mushisam_u2 NOT FOUND (tried in mushisama mushisam)\n" in result.stdout + result.stderr,
          result.stdout + result.stderr)

    # The information document.
    listing = os.path.join(folder, "all.xml")
    with open(listing, "w") as out:
        code = subprocess.run([ZELK, "-listxml"], cwd=folder, stdout=out, timeout=600).returncode
    check("listxml code", code == 0)
    valid = subprocess.run(["xmllint", "--valid", "--noout", listing], capture_output=True, text=True)
    check("listxml valid", valid.returncode == 0, valid.stderr[:2000])
    check("systems", xpath(listing, "count(/zelk/machine[not(@isdevice)])") == "29")
    mushisam = '/zelk/machine[@name="mushisam"]'
    check("mushisam status", xpath(listing, f"string({mushisam}/driver/@status)") == "imperfect")
    check("mushisam emulation", xpath(listing, f"string({mushisam}/driver/@emulation)") == "good")
    check("mushisam savestate", xpath(listing, f"string({mushisam}/driver/@savestate)") == "unsupported")
    check("mushisam timing", xpath(listing, f'string({mushisam}/feature[@type="timing"]/@status)') == "imperfect")
    source = xpath(listing, f"string({mushisam}/@sourcefile)")
    check("mushisam sourcefile", source and not source.startswith("/") and not source.startswith("src/"), source)
    mmmbanc = '/zelk/machine[@name="mmmbanc"]'
    check("mmmbanc status", xpath(listing, f"string({mmmbanc}/driver/@status)") == "preliminary")
    check("mmmbanc emulation", xpath(listing, f"string({mmmbanc}/driver/@emulation)") == "preliminary")
    check("mmmbanc timing", xpath(listing, f'count({mmmbanc}/feature[@type="timing"]/@status)') == "0")
    clone = '/zelk/machine[@name="mushisama"]'
    check("mushisama cloneof", xpath(listing, f"string({clone}/@cloneof)") == "mushisam")
    check("mushisama romof", xpath(listing, f"string({clone}/@romof)") == "mushisam")
    check("mushisama merge", xpath(listing, f'string({clone}/rom[@name="mushisam_u2"]/@merge)') == "mushisam_u2")
    expected = [("mushisam_u4", "2097152", "maincpu", "15321b30", "d2cd714ff2299eeab6f9a7c219dfb559c8f98b45"),
                ("mushisam_u2", "138412032", "game", "4f0a842a", "33f3550ec676a7088b6348cd72c16cc6594afb84"),
                ("u23", "4194304", "ymz770", "138e2050", "9e86489a4e65af5efb5495adf6d4b3e01d5b2816"),
                ("u24", "4194304", "ymz770", "e3d05c9f", "130c3d62317da1729c85bd178bd51500edd73ada")]
    for i, (name, size, region, crc, sha1) in enumerate(expected, 1):
        row = f"{mushisam}/rom[{i}]"
        got = tuple(xpath(listing, f"string({row}/@{a})") for a in ("name", "size", "region", "crc", "sha1"))
        check("mushisam rom " + name, got == (name, size, region, crc, sha1), str(got))

    # Listings.
    result = zelk("-listroms", "mushisam", cwd=folder)
    check("listroms", result.stdout == (
        'ROMs required for driver "mushisam".\n'
        "Name                                   Size Checksum\n"
        "mushisam_u4                         2097152 CRC(15321b30) SHA1(d2cd714ff2299eeab6f9a7c219dfb559c8f98b45)\n"
        "mushisam_u2                       138412032 CRC(4f0a842a) SHA1(33f3550ec676a7088b6348cd72c16cc6594afb84)\n"
        "u23                                 4194304 CRC(138e2050) SHA1(9e86489a4e65af5efb5495adf6d4b3e01d5b2816)\n"
        "u24                                 4194304 CRC(e3d05c9f) SHA1(130c3d62317da1729c85bd178bd51500edd73ada)\n"),
        result.stdout)
    result = zelk("-listclones", "mushisam", cwd=folder)
    lines = result.stdout.splitlines()
    check("listclones", lines[0] == "Name:            Clone of:" and [l.split() for l in lines[1:]] ==
          [["mushisama", "mushisam"], ["mushisamb", "mushisam"]], result.stdout)

    # Verification over an empty folder, then four sparse files of the right sizes, loose and zipped.
    os.makedirs(os.path.join(folder, "empty"))
    result = zelk("-verifyroms", "mushisam", "-rompath", "empty", cwd=folder)
    check("verify missing", result.returncode == 2 and 'romset "mushisam" not found!' in result.stdout + result.stderr,
          f"{result.returncode} {result.stdout} {result.stderr}")
    result = zelk("-verifyroms", "-rompath", "empty", cwd=folder)
    check("verify all missing", result.returncode == 2 and "0 romsets found, 0 were OK." in result.stdout + result.stderr,
          f"{result.returncode} {result.stderr[-200:]}")
    sparse = os.path.join(folder, "sparse")
    os.makedirs(os.path.join(sparse, "mushisam"))
    for name, size in SIZES.items():
        with open(os.path.join(sparse, "mushisam", name), "wb") as f:
            f.truncate(size)
    zipped = os.path.join(folder, "zipped")
    os.makedirs(zipped)
    subprocess.run(["zip", "-q", "-j", os.path.join(zipped, "mushisam.zip"),
                    *[os.path.join(sparse, "mushisam", n) for n in SIZES]], check=True)
    for label, path in (("loose", sparse), ("zip", zipped)):
        result = zelk("-verifyroms", "mushisam", "-rompath", path, cwd=folder)
        text = result.stdout + result.stderr
        check(label + " verify code", result.returncode == 2, str(result.returncode))
        check(label + " blocks", text.count("INCORRECT CHECKSUM:") == 4, text)
        for name in SIZES:
            crc = subprocess.run(["rhash", "--crc32", "--simple", os.path.join(sparse, "mushisam", name)],
                                 capture_output=True, text=True, check=True).stdout.split()[0]
            check(label + " found " + name, f"   FOUND: CRC({crc})" in text, text)
        check(label + " total", "1 romsets found, 0 were OK." in text, text)
    check("2 MiB crc", "FOUND: CRC(8d89877e)" in text)
    result = zelk("-romident", os.path.join(sparse, "mushisam"), cwd=folder)
    check("romident", result.returncode == 9 and "No roms matched." in result.stdout + result.stderr,
          f"{result.returncode} {result.stdout}")

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
