#!/usr/bin/env python3
# Prints the debugger's command list as TSV rows: name, flags, minimum and maximum parameter
# counts, and the bound argument ("" none, a space number, "true" or "false"). Written from the
# list in the debugger's documentation, never from the program: names on one group share a
# handler; "[x]" after a name binds x; "(a-b)" gives the counts for the names before it;
# "flag 1" keeps quotes.
import re
import sys

LIST = r"""
do (1-1); cls (0-0); quit, exit (0-0)
help (0-1)
print (1-128); printf (1-128); logerror (1-128); tracelog (1-128); tracesym (1-128)
step, s (0-1); over, o (0-1); out (0-0); go, g (0-1); gvblank, gv (0-0); gint, gi (0-1); gex, ge (0-2); gtime, gt (0-1); gp (0-1); gbt [true], gbf [false] (0-1); gni (0-1); next, n (0-0); focus (1-1); ignore (0-128); observe (0-128); suspend (0-128); resume (0-128); cpulist (0-0); time (0-0); softreset (0-1); hardreset (0-1)
bpset, bp (1-3); bpclear (0-128); bpdisable [false], bpenable [true] (0-128); bplist (0-1); wpset, wp [-1], wpdset, wpd [1], wpiset, wpi [2], wposet, wpo [3] (3-5); wpclear (0-128); wpdisable [false], wpenable [true] (0-128); wplist (0-1); rpset, rp (1-2); rpclear (0-128); rpdisable [false], rpenable [true] (0-128); rplist (0-1); epset, ep (1-3); epclear (0-128); epdisable [false], epenable [true] (0-128); eplist (0-1)
dasm (3-5)
save [-1], saved [1], savei [2], saveo [3] (3-3); saver (4-4); load [-1], loadd [1], loadi [2], loado [3] (2-3); loadr (4-4); dump [-1], dumpd [1], dumpi [2], dumpo [3] (3-6); strdump [-1], strdumpd [1], strdumpi [2], strdumpo [3] (3-4); memdump (0-2)
f, find [-1], fd, findd [1], fi, findi [2], fo, findo [3] (3-128, flag 1); fill [-1], filld [1], filli [2], fillo [3] (3-128, flag 1); map [-1], mapd [1], mapi [2], mapo [3] (1-1)
trace [false], traceover [true] (1-4); traceflush (0-0); history (0-2); trackpc (0-3); trackmem (0-3); pcatmem [-1], pcatmemd [1], pcatmemi [2], pcatmemo [3] (1-1)
statesave, ss (1-1); stateload, sl (1-1); rewind, rw (0-0); snap (0-2); source (1-1); symlist (0-1); images (0-0); mount (2-2); unmount (1-1); input (1-1); dumpkbd (0-1)
cheatinit, ci [true] (0-4); cheatrange, cr [false] (2-2); cheatnext, cn [false] (1-2); cheatnextf, cnf [true] (1-2); cheatlist, cl (0-1); cheatundo, cu (0-0)
comadd, // (1-2); comdelete (1-1); comsave (0-0); comlist (0-0); commit, /* (1-2)
"""

GROUP = re.compile(r"^(?P<names>.*?)\s*\((?P<min>\d+)-(?P<max>\d+)(?P<flag>, flag 1)?\)$")


def rows():
    for line in LIST.strip().splitlines():
        for group in line.split(";"):
            match = GROUP.match(group.strip())
            if not match:
                sys.exit(f"bad group: {group!r}")
            flags = 1 if match["flag"] else 0
            pending = []
            for item in match["names"].split(","):
                parts = item.split()
                pending.append(parts[0])
                if len(parts) > 1:
                    # A bound argument applies to the names since the previous one.
                    bound = parts[1].strip("[]")
                    for name in pending:
                        yield name, flags, match["min"], match["max"], bound
                    pending = []
            for name in pending:
                yield name, flags, match["min"], match["max"], ""


def main():
    seen = set()
    for name, flags, low, high, bound in rows():
        if name in seen:
            sys.exit(f"duplicate: {name}")
        seen.add(name)
        print(f"{name}\t{flags}\t{low}\t{high}\t{bound}")


main()
