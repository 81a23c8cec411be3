#!/usr/bin/env python3
"""The debugger bindings judged by binutils: cv1k_probe runs the homebrew CV1000 set under -debug
with the null debugger module and a plug-in written here that drives the debugger from its
periodic function, which the debugger's stop loop runs before the module resumes. The
addresses come from sh4-linux-gnu-objdump -d of the guest's ELF: a breakpoint on main stops the
machine with the program counter there and the console's stop line; step(3) moves to the fourth
instruction of objdump's listing (the judge checks the first three do not branch); a "w"
watchpoint on the mailbox's magic word, with a condition on the data written (the debugger
reads numbers as hexadecimal), stops at the store objdump shows after the word's literal is
loaded.

    dbgbind_judge.py CV1K_PROBE ROMPATH ELF BOOT_LUA
"""
import os
import re
import subprocess
import sys
import tempfile

from judging import check, finish, write_plugin

PROBE, ROMPATH, ELF, BOOT = sys.argv[1:5]
MAGIC_WORD = 0x0C100000
MAGIC = 0x4356314B  # "CV1K"

listing = subprocess.run(["sh4-linux-gnu-objdump", "-d", ELF], capture_output=True, text=True, check=True).stdout
# Instruction lines: "     850:\t2f 86       \tmov.l\tr8,@-r15".
LINE = re.compile(r"^\s*([0-9a-f]+):\t[0-9a-f]{2} [0-9a-f]{2}\s*\t(\S+)\s*([^\t!]*)")
rows = []
in_main = False
for line in listing.splitlines():
    if line.endswith("<main>:"):
        in_main = True
        continue
    if in_main:
        if not line.strip():
            break
        m = LINE.match(line)
        if m:
            rows.append((int(m.group(1), 16), m.group(2), m.group(3).strip(), line))
check("objdump lists main", len(rows) > 8, listing[:400])
main = rows[0][0]
BRANCHES = {"bra", "bsr", "braf", "bsrf", "jmp", "jsr", "rts", "rte", "bt", "bf", "bt.s", "bf.s", "bt/s", "bf/s"}
check("main's first three instructions run straight", all(r[1] not in BRANCHES for r in rows[:3]), rows[:3])
after_three = rows[3][0]

# The literal "CV1K" loaded into a register, then the first store of that register.
store = None
loaded = None
for address, mnemonic, operands, line in rows:
    if loaded is None and line.rstrip().endswith("! %x" % MAGIC):
        loaded = operands.split(",")[-1]
    elif loaded and mnemonic == "mov.l" and operands.startswith(loaded + ",@r"):
        store = address
        break
check("objdump shows the magic word's store", store is not None, loaded)

INIT = """local exports = {}
function exports.startplugin()
	local cpu, dbg, phase, out = nil, nil, 0, {}
	local function pc() return cpu.state.CURPC.value end
	local function log_tail()
		local log = dbg.consolelog
		return tostring(log[#log])
	end
	emu.register_start(function()
		cpu = manager.machine.devices[":maincpu"]
		dbg = manager.machine.debugger
		out[#out + 1] = "bp " .. cpu.debug:bpset(%(main)d)
	end)
	emu.register_periodic(function()
		if not dbg or dbg.execution_state ~= "stop" then return end
		if phase == 0 then
			if pc() ~= %(main)d then dbg.execution_state = "run" return end
			out[#out + 1] = string.format("at %%x %%s %%s", pc(), dbg.execution_state, log_tail())
			cpu.debug:bpclear()
			cpu.debug:step(3)
			phase = 1
		elseif phase == 1 then
			out[#out + 1] = string.format("stepped %%x", pc())
			local wp = cpu.debug:wpset(cpu.spaces.program, "w", %(word)d, 4, "wpdata == %(magic)X")
			out[#out + 1] = "wp " .. wp .. " " .. cpu.debug:wplist(cpu.spaces.program)[wp].type
			dbg.execution_state = "run"
			phase = 2
		elseif phase == 2 then
			out[#out + 1] = string.format("watched %%x %%s", pc(), log_tail())
			cpu.debug:wpclear()
			local f = io.open(os.getenv("DBG_OUT"), "w")
			f:write(table.concat(out, "\\n"), "\\n")
			f:close()
			dbg.execution_state = "run"
			phase = 3
		end
	end)
end
return exports
""" % {"main": main, "word": MAGIC_WORD, "magic": MAGIC}

with tempfile.TemporaryDirectory() as work:
    write_plugin(os.path.join(work, "plugins"), BOOT, "dbgjudge", INIT)
    out = os.path.join(work, "out")
    os.makedirs(out)
    result_file = os.path.join(work, "result.txt")
    env = dict(os.environ, TZ="UTC", DBG_OUT=result_file)
    run = subprocess.run([PROBE, "cv1ktest", "30", out, "-rompath", ROMPATH, "-debug", "-debugger", "none",
                          "-video", "none", "-sound", "none", "-pluginspath", os.path.join(work, "plugins"),
                          "-plugin", "dbgjudge"], env=env, capture_output=True, text=True, timeout=300, cwd=out)
    check("the probe's run", run.returncode == 0, run.stdout[-400:] + run.stderr[-400:])
    try:
        with open(result_file) as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    want = [
        "bp 1",
        "at %x stop Stopped at breakpoint 1" % main,
        "stepped %x" % after_three,
        "wp 1 w",
        "watched %x Stopped at watchpoint 1 writing %08X to %08X (PC=%08X)" % ((store or 0) + 2, MAGIC, MAGIC_WORD,
                                                                                store or 0),
    ]
    for i, expected in enumerate(want):
        check("line %d: %s" % (i + 1, expected), i < len(lines) and lines[i] == expected, lines)

finish()
