#!/usr/bin/env python3
"""Raw socket peers judge the bounds of a running program's HTTP server by its answers.

Usage: http_raw_peers.py PORT PID. The server at PORT serves a document root holding index.html
(its bytes are the file INDEX, the third argument); PID is the serving process, whose thread
"zelk-http" is timed from /proc while a connect flood meets it with too few descriptors.
"""
import os
import resource
import socket
import subprocess
import sys
import time

import tally

PORT = int(sys.argv[1])
PID = int(sys.argv[2])
INDEX = open(sys.argv[3], "rb").read()
ANSWER = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n%s" % (len(INDEX), INDEX)
MISSING = b"HTTP/1.0 400 Bad Request\r\nContent-Length: 5\r\n\r\nError"


def connect():
    return socket.create_connection(("127.0.0.1", PORT), timeout=10)


def receive(peer, wait):
    """What arrives within `wait` seconds, and whether the server closed meanwhile."""
    got = b""
    until = time.monotonic() + wait
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return got, False
        peer.settimeout(left)
        try:
            chunk = peer.recv(65536)
        except socket.timeout:
            return got, False
        except ConnectionResetError:
            return got, True
        if not chunk:
            return got, True
        got += chunk


def exchange(request, wait=3.0):
    """The answer to one request, whether it closed, and the seconds until it did."""
    with connect() as peer:
        started = time.monotonic()
        try:
            peer.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            return b"", True, time.monotonic() - started
        got, closed = receive(peer, wait)
        return got, closed, time.monotonic() - started


# Requests the server drops without a word, at once (its limit for a request is 5 s), beside
# the requests just inside the same bounds, which are answered.
fields_100 = b"".join(b"X-%d: v\r\n" % i for i in range(100))
# A request line of 8,192 bytes, not counting its CR LF.
target = b"/" + b"a" * (8192 - len(b"GET / HTTP/1.0"))
cases = [
    ("no second space", b"GET /index.html\r\n\r\n", None),
    ("a length that is no number", b"GET /index.html HTTP/1.0\r\nContent-Length: x\r\n\r\n", None),
    ("a length of 2 MiB", b"GET /index.html HTTP/1.0\r\nContent-Length: 2097152\r\n\r\n", None),
    ("70 KiB of header", b"GET /index.html HTTP/1.0\r\nX: " + b"x" * 70 * 1024 + b"\r\n\r\n", None),
    ("101 fields", b"GET /index.html HTTP/1.0\r\n" + fields_100 + b"X-last: v\r\n\r\n", None),
    ("an 8,193-byte request line", b"GET " + target + b"a HTTP/1.0\r\n\r\n", None),
    ("100 fields", b"GET /index.html HTTP/1.0\r\n" + fields_100 + b"\r\n", ANSWER),
    ("an 8,192-byte request line", b"GET " + target + b" HTTP/1.0\r\n\r\n", MISSING),
]
for name, request, expected in cases:
    got, closed, seconds = exchange(request)
    if expected is None:
        tally.check(name + " is dropped at once", got == b"" and closed and seconds < 2, (got[:80], closed, seconds))
    else:
        tally.check(name + " is answered", got == expected and closed, got[:80])

# Content already in the header's packet counts; the request waits for the rest.
with connect() as peer:
    peer.sendall(b"GET /index.html HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd")
    early, closed = receive(peer, 0.5)
    tally.check("4 of 10 body bytes are not routed", early == b"" and not closed, early[:80])
    peer.sendall(b"efghij")
    got, closed = receive(peer, 3)
    tally.check("the 6 more are", got == ANSWER and closed, got[:80])

# A slow peer within the limit is served; a silent one is dropped when the limit ends.
with connect() as peer:
    for byte in b"GET /index.html HTTP/1.0\r\n\r\n":
        peer.sendall(bytes([byte]))
        time.sleep(0.04)
    got, closed = receive(peer, 3)
    tally.check("a slow peer is served", got == ANSWER, got[:80])
with connect() as peer:
    started = time.monotonic()
    got, closed = receive(peer, 8)
    seconds = time.monotonic() - started
    tally.check("a silent peer is dropped after 5 s", got == b"" and closed and 4.5 < seconds < 7, (got, seconds))

# An endless header is cut at its bound, long before the time limit.
with connect() as peer:
    started = time.monotonic()
    sent = len(b"GET /index.html HTTP/1.1\r\n")
    try:
        peer.sendall(b"GET /index.html HTTP/1.1\r\n")
        while time.monotonic() - started < 4:
            peer.sendall(b"X: " + b"y" * 997 + b"\r\n")
            sent += 1002
    except (BrokenPipeError, ConnectionResetError):
        pass
    got, closed = receive(peer, 4 - (time.monotonic() - started))
    seconds = time.monotonic() - started
    tally.check("an endless header is dropped at its bound", got == b"" and closed and seconds < 3,
                (got[:80], closed, seconds, sent))

# 64 open connections at most: the 65th is closed at once, the 64th still served.
held = [connect() for _ in range(64)]
time.sleep(0.3)
with connect() as extra:
    extra.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
    got, closed = receive(extra, 1)
    tally.check("the 65th connection is closed at once", got == b"" and closed, got[:80])
held[-1].sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
got, closed = receive(held[-1], 2)
tally.check("the 64th is served", got == ANSWER, got[:80])
for peer in held:
    peer.close()
time.sleep(0.3)


def network_thread():
    for task in os.listdir("/proc/%d/task" % PID):
        with open("/proc/%d/task/%s/comm" % (PID, task)) as comm:
            if comm.read().strip() == "zelk-http":
                return task
    return None


def cpu_seconds(task):
    with open("/proc/%d/task/%s/stat" % (PID, task)) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields, counting the name as the 2nd.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# A connect flood while the server is out of descriptors costs its network thread little
# processor time, and it serves again once descriptors are back.
task = network_thread()
tally.check("the server has its network thread", task is not None)
if task is not None:
    limits = subprocess.run(["prlimit", "--pid", str(PID), "--nofile", "--raw", "--noheadings"],
                            capture_output=True, text=True, check=True).stdout.split()
    soft, hard = limits[-3], limits[-2]
    own_hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(4096, own_hard), own_hard))
    subprocess.run(["prlimit", "--pid", str(PID), "--nofile=40:%s" % hard], check=True)
    before = cpu_seconds(task)
    started = time.monotonic()
    flood = []
    attempts = 0
    # Connects all the while, the oldest of a thousand closed for each new one.
    while time.monotonic() - started < 5:
        if len(flood) == 1000:
            flood.pop(0).close()
        peer = socket.socket()
        peer.setblocking(False)
        peer.connect_ex(("127.0.0.1", PORT))
        flood.append(peer)
        attempts += 1
        time.sleep(0.0005)
    spent = cpu_seconds(task) - before
    subprocess.run(["prlimit", "--pid", str(PID), "--nofile=%s:%s" % (soft, hard)], check=True)
    for peer in flood:
        peer.close()
    print("flood: %d connects, %.2f s of the network thread's processor time" % (attempts, spent))
    tally.check("a connect flood of 5 s costs under 0.5 s of processor time", spent < 0.5, (spent, attempts))
    got = b""
    for _ in range(50):
        got, _, _ = exchange(b"GET /index.html HTTP/1.0\r\n\r\n", 1)
        if got:
            break
        time.sleep(0.1)
    tally.check("the server serves again after the flood", got == ANSWER, got[:80])

tally.finish()
