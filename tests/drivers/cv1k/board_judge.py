#!/usr/bin/env python3
"""Runs the homebrew CV1000 set through cv1k_probe as a real process and judges what it leaves
with outside tools: unzip, od, crc32, GNU date, stat, cmp, soxi, mpg123 and numpy.

    board_judge.py CV1K_PROBE SET_FOLDER GUEST_FOLDER COMPARE

Cases: the probe's own failures, the set's zip against the generated table, a missing file's
report, the screen against
golden.png (ImageMagick's compare), the mailbox (flash ID, page 0's CRC, both clock reads, the
VBLANK count, the log lines), the idle counter with and without the speed-up, the NVRAM files
across three runs, and the sound.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

PROBE, SET, GUEST, COMPARE = sys.argv[1:5]
BASE_TIME = 1709251198
HOST = ["-video", "none", "-sound", "none", "-nothrottle"]
VIDEO_NONE_NOTE = "Warning: -video none doesn't make much sense without -seconds_to_run\n"
ENV = dict(os.environ, TZ="UTC", OSDWORKQUEUEMAXTHREADS="1")
failures = []

sys.path.insert(0, GUEST)
import pattern  # noqa: E402


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def tool(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def probe(system, frames, folder, *extra, rompath=SET, code=0):
    """Every run's exit code is checked: 0 unless the case expects another."""
    out = os.path.join(folder, "out")
    os.makedirs(out, exist_ok=True)
    result = subprocess.run([PROBE, system, str(frames), out, "-rompath", rompath, *HOST, *extra], cwd=folder,
                            capture_output=True, text=True, timeout=600, env=ENV)
    check(f"{system} {frames} frames {' '.join(extra)} exit code", result.returncode == code,
          f"code {result.returncode} stderr {result.stderr!r}")
    mailbox = {}
    path = os.path.join(out, "mailbox.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                key, value = line.strip().split("=")
                mailbox[key] = int(value, 16)
    return result, mailbox


def screen_matches(name, folder):
    """compare -metric AE prints the count of differing pixels on standard error."""
    result = subprocess.run([COMPARE, "-metric", "AE", os.path.join(SET, "golden.png"),
                             os.path.join(folder, "out", "screen.ppm"), "null:"], capture_output=True, text=True)
    check(name + " screen", result.returncode == 0 and result.stderr.strip() == "0",
          f"compare exit {result.returncode}: {result.stderr.strip()}")


def crc_of(path):
    return int(tool("crc32", path).split()[0], 16)


def bcd_clock(seconds):
    """The RTC's three words for a UTC instant, from GNU date."""
    text = tool("date", "-u", "-d", f"@{seconds}", "+%y%m%d%H%M%S %w").split()
    digits, weekday = text[0], int(text[1])
    return int(digits[0:6], 16), int(digits[6:12], 16), 1 << weekday


# 0. The probe tells its own failures by its exit code.
with tempfile.TemporaryDirectory() as folder:
    missing = os.path.join(folder, "no such folder")
    result = subprocess.run([PROBE, "cv1ktest", "2", missing, "-rompath", SET, *HOST], cwd=folder,
                            capture_output=True, text=True, timeout=600, env=ENV)
    check("unwritable outputs", result.returncode != 0 and f"cv1k_probe: cannot write {missing}/" in result.stderr,
          f"code {result.returncode} stderr {result.stderr!r}")
    check("no folder made", not os.path.exists(missing))
    result, _ = probe("cv1ktest", 100000, folder, "-seconds_to_run", "1", code=1)
    check("short run", "cv1k_probe: the run ended after " in result.stderr and " of 100000 frames" in result.stderr,
          result.stderr)

# 1. The zip against the generated table; the reload's source bytes.
generated = open(os.path.join(os.path.dirname(SET), "cv1ktest_roms.cpp")).read()
table = dict(re.findall(r'(?:program_rom|flash_image)\("(\w+)", (?:0x\w+, )?"R([0-9a-f]{8})', generated))
table["u23"] = re.search(r'sound_low\("R([0-9a-f]{8})', generated).group(1)
table["u24"] = re.search(r'sound_high\("R([0-9a-f]{8})', generated).group(1)
listing = tool("unzip", "-v", os.path.join(SET, "cv1ktest.zip"))
zipped = {m.group(2): m.group(1) for m in re.finditer(r"\s([0-9a-f]{8})\s+(\S+)\n", listing)}
for name in ("cv1ktest_u4", "cv1ktestd_u4", "cv1ktest_u2", "u23", "u24"):
    check("zip " + name, zipped.get(name) == table.get(name), f"zip {zipped.get(name)} table {table.get(name)}")
    check("loose " + name, f"{crc_of(os.path.join(SET, name)):08x}" == table.get(name))

# Loading from the zip alone and from the loose files alone prints no loader line.
with tempfile.TemporaryDirectory() as folder:
    zip_only = os.path.join(folder, "zip")
    loose = os.path.join(folder, "loose", "cv1ktest")
    os.makedirs(zip_only)
    os.makedirs(loose)
    shutil.copy(os.path.join(SET, "cv1ktest.zip"), zip_only)
    for name in ("cv1ktest_u4", "cv1ktest_u2", "u23", "u24"):
        os.link(os.path.join(SET, name), os.path.join(loose, name))
    for label, path in (("zip", zip_only), ("loose", os.path.dirname(loose))):
        result, mailbox = probe("cv1ktest", 30, folder, rompath=path)
        # The host's own note on "-video none" without a time limit is expected; nothing else may be said.
        said = result.stderr.replace(VIDEO_NONE_NOTE, "").strip()
        check("quiet load " + label, result.returncode == 0 and said == "",
              f"code {result.returncode} stderr {result.stderr!r}")
        check("started " + label, mailbox.get("startup_done") == 1, str(mailbox))

    # A missing file stops the clone with the loader's line, naming the parent chain.
    os.unlink(os.path.join(loose, "u24"))
    result, _ = probe("cv1ktest_nospd", 2, folder, rompath=os.path.dirname(loose), code=2)
    check("missing u24 code", result.returncode == 2, f"code {result.returncode}")
    check("missing u24 line", "u24 NOT FOUND (tried in cv1ktest_nospd cv1ktest)\n" in result.stderr, result.stderr)
    check("missing u24 fatal", result.stderr.rstrip().endswith(
        "Fatal error: Required files are missing, the machine cannot be run."), result.stderr)

# 2. The mailbox after 120 frames, on both boards and without the speed-up.
page0 = subprocess.run(["dd", f"if={os.path.join(SET, 'cv1ktest_u2')}", "bs=2112", "count=1", "status=none"],
                       check=True, capture_output=True).stdout
page0_crc = int(subprocess.run(["crc32", "/dev/stdin"], input=page0, check=True, capture_output=True).stdout.split()[0],
                16)
first = bcd_clock(BASE_TIME)
for system in ("cv1ktest", "cv1ktest_d", "cv1ktest_nospd"):
    with tempfile.TemporaryDirectory() as folder:
        result, mb = probe(system, 120, folder, "-log")
        check(system + " run", result.returncode == 0, result.stderr)
        screen_matches(system, folder)
        check(system + " flash id", mb.get("flash_id") == 0xECF10015, f"{mb.get('flash_id', 0):08x}")
        check(system + " page 0", mb.get("page0_crc") == page0_crc, f"{mb.get('page0_crc', 0):08x} {page0_crc:08x}")
        check(system + " clock", (mb.get("clock1_date"), mb.get("clock1_time"), mb.get("clock1_wday")) == first,
              str(mb))
        check(system + " vblanks", mb.get("vblanks") in (119, 120), str(mb.get("vblanks")))
        check(system + " 16 MB", mb.get("ram_16mb") == (1 if system == "cv1ktest_d" else 0), str(mb))
        check(system + " ports", [mb.get(k) for k in ("port_c", "port_d", "port_f", "port_l")] == [0xFF] * 4, str(mb))
        log = open(os.path.join(folder, "error.log"), encoding="utf-8-sig").read()
        for line in ("[:blitter] Detected firmware version A\n", "[:] unknown flash_io_w offset 0003 data 12\n",
                     "[:] unknown serial_rtc_eeprom_w access offset 00 data 34\n"):
            check(system + " log", log.count(line) == 1, f"{line!r} in {log[:2000]!r}")

# 3. The second clock read after VBLANK 600 and the idle counter from frame 120 to frame 720.
second = bcd_clock(BASE_TIME + 9)
counts = {}
for system in ("cv1ktest", "cv1ktest_nospd"):
    for drc in ("-drc", "-nodrc"):
        with tempfile.TemporaryDirectory() as folder:
            _, early = probe(system, 120, folder, drc)
        with tempfile.TemporaryDirectory() as folder:
            result, late = probe(system, 720, folder, drc)
            screen_matches(f"{system} {drc} 720 frames", folder)
        check(system + " long run", result.returncode == 0, result.stderr)
        check(system + " second clock", (late.get("clock2_date"), late.get("clock2_time"),
                                         late.get("clock2_wday")) == second, str(late))
        counts[(system, drc)] = late.get("idle_count", 0) - early.get("idle_count", 0)
for drc in ("-drc", "-nodrc"):
    check("speed-up idle passes", 0 < counts[("cv1ktest", drc)] <= 1_000_100, str(counts))
    check("no speed-up idle passes", counts[("cv1ktest_nospd", drc)] >= 10_000_000, str(counts))

# 4. NVRAM across runs.
with tempfile.TemporaryDirectory() as folder:
    nvram = os.path.join(folder, "nv")
    _, run1 = probe("cv1ktest", 30, folder, "-nvram_directory", nvram)
    eeprom = os.path.join(nvram, "cv1ktest", "eeprom")
    game = os.path.join(nvram, "cv1ktest", "game")
    check("eeprom size", tool("stat", "-c", "%s", eeprom).strip() == "512")
    check("eeprom word 3 after run 1", tool("od", "-An", "-tx2", "--endian=little", "-j6", "-N2", eeprom).strip() == "0000")
    check("run 1 old word", run1.get("eeprom_word3") == 0xFFFF, str(run1))
    check("game size", os.path.getsize(game) == 2120, str(os.path.getsize(game)))
    check("game page", tool("od", "-An", "-tu4", "-N4", "--endian=little", game).strip() == "7")
    with open(game, "rb") as f:
        record = f.read()
    check("game count", int.from_bytes(record[-4:], "little") == 65536)
    page7 = os.path.join(folder, "page7.bin")
    with open(page7, "wb") as f:
        f.write(pattern.page7())
    body = os.path.join(folder, "body.bin")
    with open(body, "wb") as f:
        f.write(record[4:2116])
    check("game body", subprocess.run(["cmp", body, page7]).returncode == 0)

    _, run2 = probe("cv1ktest", 30, folder, "-nvram_directory", nvram)
    check("eeprom word 3 after run 2", tool("od", "-An", "-tx2", "--endian=little", "-j6", "-N2", eeprom).strip() == "0001")
    check("run 2 old word", run2.get("eeprom_word3") == 0, str(run2))
    check("run 2 page 7", run2.get("page7_crc") == crc_of(page7), str(run2))

    # A file cut inside its record: the read error, the image's page, and the cut file kept.
    with open(game, "r+b") as f:
        f.truncate(1000)
    cut = os.path.join(folder, "cut.bin")
    shutil.copy(game, cut)
    result, run3 = probe("cv1ktest", 30, folder, "-nvram_directory", nvram)
    check("cut file error", "Error reading NVRAM file" in result.stderr, result.stderr)
    blank = os.path.join(folder, "blank.bin")
    with open(blank, "wb") as f:
        f.write(b"\xff" * 2112)
    check("run 3 page 7", run3.get("page7_crc") == crc_of(blank), str(run3))
    check("game.bak", subprocess.run(["cmp", os.path.join(nvram, "cv1ktest", "game.bak"), cut]).returncode == 0)
    check("fresh game", os.path.getsize(game) == 2120)

# 5. Sound: phrase 0 through the YMZ770's output 1 to both channels, against mpg123's decode.
with tempfile.TemporaryDirectory() as folder:
    wav = os.path.join(folder, "out.wav")
    result, _ = probe("cv1ktest", 180, folder, "-samplerate", "16000", "-wavwrite", wav)
    check("wav run", result.returncode == 0, result.stderr)
    check("wav rate", tool("soxi", "-r", wav).strip() == "16000")
    check("wav channels", tool("soxi", "-c", wav).strip() == "2")
    ref = os.path.join(folder, "ref.wav")
    tool("mpg123", "-q", "-w", ref, os.path.join(SET, "tone.mp2"))
    judge = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "sound_judge.py"), wav, ref],
                           capture_output=True, text=True)
    check("sound", judge.returncode == 0, judge.stdout + judge.stderr)

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
