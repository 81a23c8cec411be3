#!/usr/bin/env python3
"""gdb-multiarch judges the GDB remote stub of zelk_debug_test:

    gdbstub_gdb.py ZELK_DEBUG_TEST

dbgm68k (big-endian "m68000"): the target description, registers, memory read and write, a
monitor dump of the written bytes, a breakpoint, a step, a watchpoint, monitor bplist, detach
(the run goes on to its end); a second run: continue in the background, interrupt, kill.
dbgarm (little-endian "arm7_le"): the registers with their bytes reversed on the wire."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stubrun import Checks, Program  # noqa: E402

PROGRAM = sys.argv[1]
GDB = shutil.which("gdb-multiarch")
if not GDB:
    # Installed by scripts/install-deps: a missing judge is a failure, never a pass.
    print("gdb-multiarch is missing (scripts/install-deps installs it)")
    raise SystemExit(1)

checks = Checks()
check = checks.check
BASE = 0x10203040
STEP = 0x01010101


def batch(port, endian, commands, cwd):
    script = os.path.join(cwd, "commands.gdb")
    with open(script, "w") as f:
        f.write(f"set endian {endian}\nset breakpoint always-inserted on\ntarget remote 127.0.0.1:{port}\n")
        f.write("\n".join(commands) + "\n")
    result = subprocess.run([GDB, "-nx", "-batch", "-x", script], capture_output=True, text=True, timeout=60,
                            cwd=cwd)
    return result.stdout + result.stderr


def register_values(output):
    return {m.group(1): int(m.group(2), 16)
            for m in re.finditer(r"^(\w+)\s+0x([0-9a-f]+)\s", output, re.M)}


def big_endian_road():
    with tempfile.TemporaryDirectory() as folder:
        program = Program(PROGRAM, "dbgm68k", seconds=2, cwd=folder)
        if not check("m68k listening", program.port is not None, "\n".join(program.stdout)):
            program.process.kill()
            return
        out = batch(program.port, "big", [
            "show architecture",
            "info registers",
            "x/4xw 0x2000",
            "set {int}0x2000 = 0x11223344",
            "x/xw 0x2000",
            "monitor dump written.txt,0x2000,4,4",
            "break *0x8",
            "continue",
            "p/x $pc",
            "monitor bplist",
            "stepi",
            "p/x $pc",
            "delete",
            "watch *(int*)0x1000",
            "continue",
            "delete",
            "detach",
        ], folder)
        code = program.finish(30)
        check("m68k architecture", 'currently "m68k"' in out, out)
        regs = register_values(out)
        expected = {f"d{i}": BASE + i * STEP for i in range(8)}
        expected.update({f"a{i}": BASE + (8 + i) * STEP for i in range(6)})
        expected.update({"fp": BASE + 14 * STEP, "sp": BASE + 15 * STEP, "ps": 0x1234, "pc": 0})
        names = re.findall(r"^(\w+)\s+0x", out, re.M)
        check("m68k register names in order", names[:18] == list(expected), names)
        check("m68k register values", all(regs.get(k) == v for k, v in expected.items()), regs)
        check("m68k memory read", "0x2000:\t0xdeadbeef\t0x01234567\t0x89abcdef\t0xcafef00d" in out, out)
        check("m68k memory write", "0x2000:\t0x11223344\n" in out, out)
        dumped = open(os.path.join(folder, "written.txt")).read() if os.path.exists(
            os.path.join(folder, "written.txt")) else ""
        check("monitor dump", re.search(r"^0+2000:\s+11223344\b", dumped, re.M) is not None, dumped)
        check("breakpoint stop", re.search(r"Breakpoint 1, 0x0+8 in", out) is not None, out)
        pcs = re.findall(r"^\$\d+ = (0x[0-9a-f]+)$", out, re.M)
        check("pc at breakpoint, then one instruction on", pcs[:2] == ["0x8", "0xc"], pcs)
        check("monitor bplist", re.search(r"breakpoints:\n\s+1 @ 0+8\n", out) is not None, out)
        # Counter at the breakpoint: one store of r0 + 1; the next store adds one more.
        check("watchpoint", "Hardware watchpoint 2: *(int*)0x1000" in out and
              f"Old value = {BASE + 1}\nNew value = {BASE + 2}" in out, out)
        check("detach", "detached" in out, out)
        check("detached run ends by itself", code == 0, f"code {code}: {program.stderr}")
        check("client gone", "gdbstub: client disconnected" in program.stdout, program.stdout)


def interrupt_and_kill():
    with tempfile.TemporaryDirectory() as folder:
        program = Program(PROGRAM, "dbgm68k", seconds=60, cwd=folder)
        if not check("interrupt listening", program.port is not None, "\n".join(program.stdout)):
            program.process.kill()
            return
        # Interactive: gdb takes the stop reply between commands.
        gdb = subprocess.Popen([GDB, "-nx", "-q"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, cwd=folder)

        def send(line, pause=0.0):
            gdb.stdin.write(line + "\n")
            gdb.stdin.flush()
            time.sleep(pause)

        send("set endian big")
        send(f"target remote 127.0.0.1:{program.port}")
        send("continue &", 0.5)
        send("interrupt", 0.7)
        send("p/x $pc")
        send("kill")
        send("quit")
        out, _ = gdb.communicate(timeout=60)
        code = program.finish(30)
        check("interrupt stops with a trap", "Program received signal SIGTRAP" in out, out)
        pc = re.search(r"^\$1 = (0x[0-9a-f]+)", out, re.M)
        check("pc inside the loop", pc is not None and int(pc.group(1), 16) in (0, 4, 8, 12), out)
        check("killed", "killed" in out, out)
        check("kill exits with 0", code == 0, f"code {code}: {program.stderr}")


def remote_scope_road():
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as client:
        work = os.path.join(folder, "work")
        os.makedirs(os.path.join(work, "sub"))
        victim = os.path.join(folder, "victim.txt")
        with open(victim, "w") as f:
            f.write("the user's\n")
        script = b"dump sub/pwned.txt,0,4\n"
        with open(os.path.join(client, "script.bin"), "wb") as f:
            f.write(script)
        program = Program(PROGRAM, "dbgm68k", seconds=2, cwd=work)
        if not check("scope listening", program.port is not None, "\n".join(program.stdout)):
            program.process.kill()
            return
        out = batch(program.port, "big", [
            f"monitor condump {victim}",
            "monitor condump >>sub/log.txt",
            "monitor condump console.txt",
            f"restore {client}/script.bin binary 0x3000",
            f"monitor save evil.txt,3000,{len(script):x}",
            "monitor source evil.txt",
            # A stop: a script that had opened runs its lines here.
            "stepi",
            "detach",
        ], client)
        code = program.finish(30)
        check("condump outside refused", f"Remote commands may not name a folder: {victim}\n" in out, out)
        with open(victim) as f:
            check("the file outside is kept", f.read() == "the user's\n")
        check("condump into a folder refused", "Remote commands may not name a folder: sub/log.txt\n" in out, out)
        check("condump of a plain name", "Wrote console contents to 'console.txt'\n" in out and
              os.path.isfile(os.path.join(work, "console.txt")), out)
        with open(os.path.join(work, "evil.txt"), "rb") as f:
            saved = f.read()
            check("the script saved in the working folder", saved == script, f"{saved!r}\n{out}")
        check("source refused", "Remote commands may not run scripts: evil.txt\n" in out, out)
        check("the script's line never ran", os.listdir(os.path.join(work, "sub")) == [],
              os.listdir(os.path.join(work, "sub")))
        check("nothing written beside the working folder", sorted(os.listdir(folder)) == ["victim.txt", "work"],
              os.listdir(folder))
        check("scope run ends", code == 0, f"code {code}: {program.stderr}")


def little_endian_road():
    with tempfile.TemporaryDirectory() as folder:
        program = Program(PROGRAM, "dbgarm", seconds=2, cwd=folder)
        if not check("arm listening", program.port is not None, "\n".join(program.stdout)):
            program.process.kill()
            return
        out = batch(program.port, "little", ["show architecture", "info registers", "p/x $r0", "p/x $r12",
                                             "detach"], folder)
        code = program.finish(30)
        check("arm architecture", 'currently "arm"' in out, out)
        regs = register_values(out)
        expected = {f"r{i}": BASE + i * STEP for i in range(12)}
        expected.update({"r12": 0x1234, "sp": BASE + 13 * STEP, "lr": BASE + 14 * STEP, "pc": 0,
                         "cpsr": 0x600000d3})
        check("arm register values", all(regs.get(k) == v for k, v in expected.items()), regs)
        check("arm p/x", f"$1 = {hex(BASE)}\n$2 = 0x1234\n" in out, out)
        check("arm run ends", code == 0, f"code {code}: {program.stderr}")


big_endian_road()
interrupt_and_kill()
remote_scope_road()
little_endian_road()
checks.exit()
