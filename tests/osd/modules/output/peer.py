#!/usr/bin/python3
"""Clients and squatters for the output server on 127.0.0.1:8000, with Python's own sockets.

peer.py read OUT       connect, "ready" on fd 3, write every byte received until end of stream
                       to OUT (then "eof" is appended to OUT.done)
peer.py idle           connect, "ready", never read; stays until killed
peer.py send FILE      connect, take the greeting, send the file's bytes in one write, close its
                       side and read until end of stream
peer.py churn N        connect and close N times, then "ready"
peer.py hold N SECS    open N connections at once (as many as the server lets through), "ready",
                       keep them SECS seconds
peer.py listen         hold 127.0.0.1:8000 listening, "ready", stay until killed
peer.py lines N OUT... N readers at once (threads): each writes what it received to its OUT
"""
import os
import socket
import sys
import threading
import time

ADDRESS = ("127.0.0.1", 8000)


def ready():
    try:
        os.write(3, b"ready\n")
    except OSError:
        pass


def connect(rcvbuf=None):
    deadline = time.monotonic() + 20
    while True:
        sock = socket.socket()
        if rcvbuf:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        try:
            sock.connect(ADDRESS)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def drain(sock, path):
    with open(path, "wb") as out:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            out.write(data)
            out.flush()
    with open(path + ".done", "w") as done:
        done.write("eof\n")


def main():
    mode = sys.argv[1]
    if mode == "read":
        sock = connect()
        ready()
        drain(sock, sys.argv[2])
    elif mode == "lines":
        socks = [connect() for _ in range(int(sys.argv[2]))]
        threads = [threading.Thread(target=drain, args=(s, p)) for s, p in zip(socks, sys.argv[3:])]
        for t in threads:
            t.start()
        ready()
        for t in threads:
            t.join()
    elif mode == "idle":
        sock = connect(rcvbuf=4096)
        ready()
        time.sleep(600)
    elif mode == "send":
        sock = connect()
        # After the greeting, so the server has the client when the bytes come.
        greeting = b""
        while not greeting.endswith(b"\r"):
            greeting += sock.recv(1)
        with open(sys.argv[2], "rb") as data:
            sock.sendall(data.read())
        ready()
        sock.shutdown(socket.SHUT_WR)
        while sock.recv(65536):
            pass
    elif mode == "churn":
        for _ in range(int(sys.argv[2])):
            connect().close()
        ready()
    elif mode == "hold":
        held = [connect()]
        for _ in range(int(sys.argv[2]) - 1):
            sock = socket.socket()
            sock.settimeout(1)
            try:
                sock.connect(ADDRESS)
                held.append(sock)
            except OSError:
                sock.close()
        ready()
        time.sleep(float(sys.argv[3]))
    elif mode == "listen":
        sock = socket.socket()
        sock.bind(ADDRESS)
        sock.listen()
        ready()
        time.sleep(600)
    else:
        sys.exit("unknown mode " + mode)


main()
