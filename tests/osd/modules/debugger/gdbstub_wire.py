#!/usr/bin/env python3
"""Raw TCP judges the GDB stub's framing and packets in zelk_debug_test, row by row:

    gdbstub_wire.py ZELK_DEBUG_TEST

Acknowledgements, checksums, every packet row, the target description (reassembled from its
chunks, unescaped and judged by xmllint), bad input (overlong packets, numbers and lengths),
monitor commands under the remote rule (strace shows no file opened), breaks while running,
watchpoint stop replies, a vanished client, detach, a client after one that left, and Ctrl+C
while waiting for a client."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stubrun import Checks, Program  # noqa: E402

PROGRAM = sys.argv[1]
checks = Checks()
check = checks.check
for tool in ("xmllint", "strace"):
    if not shutil.which(tool):
        print(f"{tool} is missing (scripts/install-deps installs it)")
        raise SystemExit(1)


def frame(body):
    data = body.encode("latin-1") if isinstance(body, str) else body
    return b"$" + data + b"#%02x" % (sum(data) & 0xff)


class Wire:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def receive(self, timeout):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return b""
        if not data:
            raise EOFError("stub closed the connection")
        return data

    def quiet(self, wait=0.3):
        """Whatever arrives within `wait` seconds."""
        got = self.pending
        self.pending = b""
        end = time.time() + wait
        while time.time() < end:
            got += self.receive(max(end - time.time(), 0.01))
        return got

    def reply(self, timeout=10):
        """The next framed reply's body, after checking its checksum; '+' acks are skipped."""
        end = time.time() + timeout
        while True:
            m = re.match(rb"\+*\$([^#]*)#([0-9a-f]{2})", self.pending, re.S)
            if m:
                self.pending = self.pending[m.end():]
                body = m.group(1)
                check("reply checksum", int(m.group(2), 16) == sum(body) & 0xff, body[:80])
                return body.decode("latin-1")
            if time.time() > end:
                return None
            self.pending += self.receive(max(end - time.time(), 0.01))

    def ask(self, body):
        self.send(frame(body))
        return self.reply()

    def close(self):
        self.sock.close()


def read_description(wire, chunk):
    text, offset, last = "", 0, ""
    while True:
        r = wire.ask(f"qXfer:features:read:target.xml:{offset:x},{chunk:x}")
        if r is None or r[:1] not in ("m", "l"):
            return None, r
        text += r[1:]
        offset += len(r) - 1
        last = r
        if r[0] == "l":
            return text, last


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "}":
            out.append(chr(ord(text[i + 1]) ^ 0x20))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def big_endian_rows(folder):
    secret = os.path.join(folder, "absolute-trace.log")
    strace_log = os.path.join(folder, "strace.log")
    program = Program(PROGRAM, "dbgm68k", seconds=30, cwd=folder,
                      prefix=("strace", "-f", "-qq", "-e", "trace=openat", "-o", strace_log))
    if not check("m68k listening", program.port is not None, program.stdout):
        program.process.kill()
        return
    wire = Wire(program.port)

    # Framing.
    wire.send(frame("?"))
    check("? before the description", wire.quiet(0.5) == b"+$T05#b9")
    wire.send(b"$?#00")
    got = wire.quiet()
    check("wrong checksum", got == b"-", got)
    wire.send(b"$?#zz")
    got = wire.quiet()
    check("non-hexadecimal checksum", got == b"", got)
    wire.send(b"+-\x00")  # stray bytes outside a packet are ignored
    # A "$" inside a body is data: the checksum covers it, and the packet is unknown.
    wire.send(b"$x$y#" + b"%02x" % (sum(b"x$y") & 0xff))
    got = wire.quiet()
    check("dollar inside a body", got == b"+$#00", got)
    # An overlong body: dropped with a message and no reply; the parser starts afresh.
    wire.send(b"$" + b"a" * 16385 + b"#00")
    got = wire.quiet(0.5)
    check("overflow gets no reply", got == b"", got[:40])

    # Registers are refused before the description.
    for body in ("g", "p0", "P0=00000000", "G" + "0" * 136):
        check(f"{body[:4]} before the description", wire.ask(body) == "E01")

    rows = [
        ("qSupported:multiprocess+;swbreak+", "PacketSize=4000;qXfer:features:read+"),
        ("!", "OK"),
        ("Hg0", "OK"), ("Hc-1", "OK"), ("Hg1", "OK"), ("Hg2", ""), ("Hx0", ""), ("H", ""),
        ("T1", "OK"), ("T0", "OK"), ("T-1", "OK"), ("T2", "E01"),
        ("qC", "QC1"), ("qCRC:0,4", "QC1"), ("qfThreadInfo", "m1"), ("qsThreadInfo", "l"),
        ("qOffsets", ""), ("qXfer:auxv:read::0,10", ""),
        ("c0", ""), ("s0", ""), ("C05", ""), ("S05", ""), ("vCont?", ""), ("X2000,0:", ""), ("Dx", ""),
        ("qRcmd,7072696e7466202261626322", None),  # filled below
        ("qRcmd,6", "E01"), ("qRcmd,zz", "E01"),
        ("m0,0", ""), ("m2000,4", "deadbeef"), ("m0,2001", "E01"), ("m11111111111111111,4", "E01"),
        ("mzz,4", "E01"), ("m2000", "E01"),
        ("M2000,2:123", "E01"), ("M2000,2:12345", "E01"), ("M2000,2:1g34", "E01"), ("M2000,2", "E01"),
        ("M2000,4001:", "E01"),
        ("m2000,4", "deadbeef"),
        ("M2000,0:", "OK"), ("M2004,4:a1b2c3d4", "OK"), ("m2004,4", "a1b2c3d4"),
        ("Z0,8,4;X1,2a", "E01"), ("Z5,0,4", ""), ("Z-1,0,4", ""), ("z2,1000,4", "E01"), ("z0,8,4", "E01"),
        ("Z0,8", "E01"), ("Z99999999999,8,4", "E01"), ("Z0,8,123456789", "E01"),
        ("qXfer:features:read:target.xml:ffffff,10", "E01"), ("qXfer:features:read:target.xml:100000000,10", "E01"),
        ("qXfer:features:read:target.xml:0", ""), ("qXfer:features:read:other.xml:0,10", ""),
    ]
    for body, expected in rows:
        r = wire.ask(body)
        if body.startswith("qRcmd," + "printf".encode().hex()):
            # printf "abc" prints "abc" and a line feed: two lines, the current empty one included.
            check("qRcmd output", r == "616263" + "0A" + "0A", r)
            continue
        check(f"row {body[:30]}", r == expected, f"{r!r} != {expected!r}")

    # The description in 0x100 chunks, and in one chunk ending exactly at its end.
    text, last = read_description(wire, 0x100)
    check("chunks end with l", text is not None and last.startswith("l"), last)
    if text is not None:
        size = len(text)
        whole = wire.ask(f"qXfer:features:read:target.xml:0,{size:x}")
        check("exact chunk begins with l", whole == "l" + text, whole[:40])
        check("offset at the end", wire.ask(f"qXfer:features:read:target.xml:{size:x},10") == "l")
        document = unescape(text)
        path = os.path.join(folder, "target.xml")
        with open(path, "w") as f:
            f.write(document)
        lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
        check("xmllint", lint.returncode == 0, lint.stderr)
        names = re.findall(r'<reg name="([^"]+)" bitsize="(\d+)" type="([^"]+)"/>', document)
        expected_names = [f"d{i}" for i in range(8)] + [f"a{i}" for i in range(6)] + ["fp", "sp", "ps", "pc"]
        check("registers in order", [n for n, _, _ in names] == expected_names, names)
        check("widths and types", names[16] == ("ps", "16", "int") and names[17] == ("pc", "32", "code_ptr"),
              names)
        check("architecture", "<architecture>m68k</architecture>" in document and
              '<feature name="org.gnu.gdb.m68k.core">' in document, document)

    # Registers after the description: big-endian text, 16 bits for SR.
    g = wire.ask("g")
    check("g", g == "".join(f"{0x10203040 + i * 0x01010101:08x}" for i in range(16)) + "1234" + "00000000", g)
    check("p of the 16-bit register", wire.ask("p10") == "1234")
    check("p out of range", wire.ask("p12") == "E01")
    check("p overlong number", wire.ask("p000000010") == "E01")
    check("P", wire.ask("P0=cafe0001") == "OK" and wire.ask("p0") == "cafe0001")
    check("P without =", wire.ask("P0") == "E01")
    check("P bad value", wire.ask("P0=zz") == "E01")
    check("G short", wire.ask("G" + g[:-2]) == "E01")
    check("G long", wire.ask("G" + g + "00") == "E01")
    check("G", wire.ask("G" + g) == "OK" and wire.ask("g") == g)

    # Monitor commands are the network's: no folder names, no actions; run control stays open.
    refused = wire.ask("qRcmd," + f"trace {secret}".encode().hex())
    check("trace refused", f"Remote commands may not name a folder: {secret}".encode().hex() in refused, refused)
    refused = wire.ask("qRcmd," + "bpset 8,1,{print 1}".encode().hex())
    check("action refused", "Remote commands may not set actions".encode().hex() in refused, refused)

    # A break while running: the owed stop reply, with the expedited registers.
    wire.send(frame("c"))
    check("c acknowledged only", wire.quiet(0.3) == b"+")
    wire.send(b"\x03")
    stop = wire.reply()
    check("break while running", stop is not None and re.fullmatch(r"T050e:1e2e3e4e;0f:1f2f3f4f;11:0000000[048c];", stop) is not None, stop)
    # A watchpoint the client set, and one it did not.
    check("Z2", wire.ask("Z2,1000,4") == "OK")
    wire.send(frame("c"))
    stop = wire.reply()
    check("watch stop", stop is not None and stop.startswith("T05watch:1000;"), stop)
    check("? repeats it", wire.ask("?") == stop)
    check("z2", wire.ask("z2,1000,4") == "OK")
    check("z2 again", wire.ask("z2,1000,4") == "E01")
    wire.ask("qRcmd," + "wpset 1000,4,w".encode().hex())
    wire.send(frame("c"))
    stop = wire.reply()
    check("foreign watch stop", stop is not None and stop.startswith("T05watch:0;"), stop)
    wire.ask("qRcmd," + "wpclear".encode().hex())
    check("Z0 and z0", wire.ask("Z0,8,4") == "OK" and wire.ask("z0,8,4") == "OK")
    check("s", wire.ask("s") is not None)

    # The client goes while the machine is stopped: it runs on to its end.
    wire.close()
    check("disconnected", program.wait_for_line("gdbstub: client disconnected"), program.stdout)
    code = program.finish(60)
    check("runs on after the client", code == 0, f"code {code}: {program.stderr}")
    check("overflow message", "gdbstub: packet buffer overflow!" in program.stdout, program.stdout)
    check("bad checksum message", "gdbstub: bad checksum!" in program.stdout, program.stdout)
    check("invalid checksum message", "gdbstub: invalid checksum!" in program.stdout, program.stdout)
    opened = open(strace_log).read() if os.path.exists(strace_log) else ""
    check("strace ran", "openat(" in opened, opened[:200])
    check("no open of the refused name", secret not in opened and not os.path.exists(secret), secret)


def little_endian_rows(folder):
    program = Program(PROGRAM, "dbgarm", seconds=3, cwd=folder)
    if not check("arm listening", program.port is not None, program.stdout):
        program.process.kill()
        return
    wire = Wire(program.port)
    text, _ = read_description(wire, 0x1000)
    check("arm description", text is not None and 'bitsize="16"' in text, text)
    check("16 bits reversed", wire.ask("pc") == "3412")
    check("32 bits reversed", wire.ask("p1") == "41312111")
    check("P reversed", wire.ask("P1=78563412") == "OK" and wire.ask("qRcmd," + "print r1".encode().hex()) ==
          "12345678".encode().hex() + "0A0A")
    # A breakpoint hit after "D" resumes at once: the run reaches its end.
    check("Z0 then D", wire.ask("Z0,8,4") == "OK" and wire.ask("D") == "OK")
    # A stop that waited for a client would never end: finishing at all is the check.
    code = program.finish(60)
    check("detached breakpoint resumes", code == 0, f"code {code}: {program.stderr}")
    wire.close()


def client_that_never_reads(folder):
    program = Program(PROGRAM, "dbgm68k", seconds=2, cwd=folder)
    if not check("stalled listening", program.port is not None, program.stdout):
        program.process.kill()
        return
    wire = Wire(program.port)
    # Replies of 16 KiB each, far more than the socket buffers hold, and none is read.
    wire.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    wire.send(frame("m0,2000") * 2000)
    check("stalled client dropped", program.wait_for_line("gdbstub: client disconnected", 30), program.stdout)
    code = program.finish(60)
    check("runs on after the stalled client", code == 0, f"code {code}")
    wire.close()


def client_after_client(folder):
    program = Program(PROGRAM, "dbgm68k", seconds=60, cwd=folder)
    if not check("relisten listening", program.port is not None, program.stdout):
        program.process.kill()
        return
    first = Wire(program.port)
    check("first client", first.ask("?") == "T05")
    # It lets the machine run, stops it, and leaves while it is stopped.
    first.send(frame("c"))
    first.send(b"\x03")
    check("first client stops the machine", (first.reply() or "").startswith("T05"))
    left_at = first.ask("qRcmd," + "time".encode().hex())
    first.close()
    check("first client gone", program.wait_for_line("gdbstub: client disconnected"), program.stdout)
    listening = f"gdbstub: listening on port {program.port}"
    relistened = program.wait_for_line(listening) and sum(line == listening for line in program.stdout) == 2
    check("listens again on the same port", relistened, program.stdout)
    # The machine ran on meanwhile; the next client stops it and reads the registers.
    try:
        second = Wire(program.port)
    except OSError as error:
        check("second client connects", False, error)
        program.process.kill()
        program.finish(10)
        return
    text, _ = read_description(second, 0x1000)
    check("second client reads the description", text is not None and "<architecture>m68k</architecture>" in text,
          text)
    g = second.ask("g")
    check("second client reads the registers", g is not None and re.fullmatch(r"[0-9a-f]{140}", g) is not None, g)
    stop = second.ask("?")
    check("second client's stop reply", stop is not None and stop.startswith("T05"), stop)
    # Stopped for it: the machine's time stands still between two looks.
    times = []
    for _ in range(2):
        times.append(second.ask("qRcmd," + "time".encode().hex()))
        time.sleep(0.5)
    check("second client stopped the machine", times[0] is not None and times[0] == times[1], times)
    check("the machine ran between the clients", left_at is not None and times[0] != left_at, (left_at, times))
    second.send(frame("k"))
    code = program.finish(30)
    check("second client ends the run", code == 0, f"code {code}: {program.stderr}")
    second.close()


def interrupted_wait(folder):
    program = Program(PROGRAM, "dbgm68k", seconds=300, cwd=folder)
    check("sigint listening", program.port is not None, program.stdout)
    time.sleep(0.3)
    program.process.send_signal(signal.SIGINT)
    code = program.finish(30)
    check("Ctrl+C while waiting for a client", code == 3, f"code {code}: {program.stderr}")


for case in (big_endian_rows, little_endian_rows, client_that_never_reads, client_after_client, interrupted_wait):
    with tempfile.TemporaryDirectory() as folder:
        case(folder)
checks.exit()
