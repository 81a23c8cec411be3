#!/usr/bin/env python3
"""A WebSocket client written from RFC 6455 alone judges the server's WebSocket layer.

Usage: ws_judge.py PORT. The server greets "/" and echoes on "/echo" (text and binary; the
message "closetwice" makes it call close() twice). Prints one line per failed check, then
"N failures".
"""
import base64
import hashlib
import os
import socket
import struct
import sys
import time

PORT = int(sys.argv[1])
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
RFC_KEY = b"dGhlIHNhbXBsZSBub25jZQ=="
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def accept_for(key):
    return base64.b64encode(hashlib.sha1(key + GUID).digest())


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def open_socket(path, key=RFC_KEY, origin=None):
    sock = socket.create_connection(("127.0.0.1", PORT), timeout=3)
    request = b"GET " + path + b" HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" % PORT
    if key:
        request += b"Sec-WebSocket-Key: " + key + b"\r\n"
    if origin:
        request += b"Origin: " + origin + b"\r\n"
    request += b"Sec-WebSocket-Version: 13\r\n\r\n"
    sock.sendall(request)
    return sock


def read_handshake(sock):
    data = b""
    while not data.endswith(b"\r\n\r\n"):
        chunk = sock.recv(1)
        if not chunk:
            return data
        data += chunk
    return data


def expected_handshake(key):
    return (b"HTTP/1.1 101 Web Socket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            b"Sec-WebSocket-Accept: " + accept_for(key) + b"\r\n\r\n")


def connect(path, key=RFC_KEY, origin=None):
    sock = open_socket(path, key, origin)
    handshake = read_handshake(sock)
    check(handshake == expected_handshake(key), "handshake on %r: %r" % (path, handshake))
    return sock


def frame(first, payload, mask=True, length=None):
    """A client frame; `length` forces the announced length."""
    n = len(payload) if length is None else length
    header = bytes([first])
    bit = 0x80 if mask else 0
    if n < 126 and length is None:
        header += bytes([bit | n])
    elif n < 65536 and length is None:
        header += bytes([bit | 126]) + struct.pack(">H", n)
    else:
        header += bytes([bit | 127]) + struct.pack(">Q", n)
    if not mask:
        return header + payload
    key = os.urandom(4)
    return header + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def read_frame(sock):
    """(raw header bytes, payload) of one server frame."""
    head = read_exact(sock, 2)
    check(not head[1] & 0x80, "a server frame is masked")
    code = head[1] & 0x7F
    if code == 126:
        head += read_exact(sock, 2)
        n = struct.unpack(">H", head[2:4])[0]
    elif code == 127:
        head += read_exact(sock, 8)
        n = struct.unpack(">Q", head[2:10])[0]
    else:
        n = code
    return head, read_exact(sock, n)


def nothing_more(sock, wait=0.3):
    sock.settimeout(wait)
    try:
        data = sock.recv(1)
        return data == b""  # closed counts as nothing more
    except socket.timeout:
        return True
    finally:
        sock.settimeout(3)


def closed_without_data(sock):
    try:
        return sock.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        return False


# The accept value of RFC 6455 section 1.3.
check(accept_for(RFC_KEY) == b"s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", "the RFC's accept value")

# "/" greets once with one final text frame.
sock = connect(b"/")
head, payload = read_frame(sock)
check(head == b"\x81\x0e" and payload == b"update_machine", "greeting: %r %r" % (head, payload))
check(nothing_more(sock), "more than one greeting")
sock.close()

# Echo of text and binary, and the header bytes of the three length forms.
sock = connect(b"/echo")
for first, size, expected_head in ((0x81, 3, b"\x81\x03"), (0x82, 3, b"\x82\x03"), (0x81, 125, b"\x81\x7d"),
                                   (0x81, 126, b"\x81\x7e\x00\x7e"),
                                   (0x81, 70000, b"\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70")):
    data = bytes((i * 7) & 0x7F for i in range(size))
    sock.sendall(frame(first, data))
    head, payload = read_frame(sock)
    check(head == expected_head and payload == data, "echo of %d bytes (0x%02X): %r" % (size, first, head))

# A client frame whose length code is 127 and whose length is 65,536.
data = os.urandom(65536)
sock.sendall(frame(0x82, data, length=65536))
head, payload = read_frame(sock)
check(head == b"\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", "echo header of 65,536 bytes: %r" % head)
check(payload == data, "65,536 bytes announced with code 127")

# Ping "abc" is answered with pong "abc", and reading goes on.
sock.sendall(frame(0x89, b"abc"))
head, payload = read_frame(sock)
check(head == b"\x8a\x03" and payload == b"abc", "pong: %r %r" % (head, payload))

# A fragment with FIN clear is delivered as a message of its own.
sock.sendall(frame(0x01, b"part"))
head, payload = read_frame(sock)
check(head == b"\x81\x04" and payload == b"part", "fragment: %r %r" % (head, payload))

# Close 1001 "bye" is answered once with 0x88, 03 E9 and "bye".
sock.sendall(frame(0x88, struct.pack(">H", 1001) + b"bye"))
head, payload = read_frame(sock)
check(head == b"\x88\x05" and payload == b"\x03\xe9bye", "close answer: %r %r" % (head, payload))
check(nothing_more(sock), "more after the close answer")
sock.close()

# close() twice sends one close frame.
sock = connect(b"/echo")
sock.sendall(frame(0x81, b"closetwice"))
head, payload = read_frame(sock)
check(head == b"\x88\x02" and payload == b"\x03\xe8", "close(): %r %r" % (head, payload))
check(nothing_more(sock), "a second close frame")
sock.close()

# Close frames of 0 and 1 payload bytes.
for body in (b"", b"x"):
    sock = connect(b"/echo")
    sock.sendall(frame(0x88, body))
    head, payload = read_frame(sock)
    check(head == b"\x88" + bytes([2 + len(body)]) and payload == b"\x00\x00" + body,
          "close of %d bytes: %r %r" % (len(body), head, payload))
    sock.close()

# An unmasked frame is closed with 1002.
sock = connect(b"/echo")
sock.sendall(frame(0x81, b"plain", mask=False))
head, payload = read_frame(sock)
check(head[0] == 0x88 and payload == b"\x03\xeamessage from client not masked", "unmasked: %r" % payload)
sock.close()

# A frame announcing 2 MiB, or 2^63 bytes, is closed with 1009 before anything more is read.
for length in (2 << 20, 1 << 63):
    sock = connect(b"/echo")
    sock.sendall(frame(0x82, b"", length=length))
    head, payload = read_frame(sock)
    check(head[0] == 0x88 and payload == b"\x03\xf1message too big", "announcing %d: %r" % (length, payload))
    sock.close()

# A client vanishing mid-frame leaves the server serving.
sock = connect(b"/echo")
sock.sendall(frame(0x81, b"x" * 1000)[:500])
sock.close()

# Refused: another origin ("null" included), no key, no route.
for origin in (b"http://evil.example", b"null", b"http://127.0.0.1.evil.example", b"file://"):
    sock = open_socket(b"/", origin=origin)
    check(closed_without_data(sock), "origin %r got an answer" % origin)
    sock.close()
for origin in (b"http://127.0.0.1:%d" % PORT, b"http://localhost", b"https://LOCALHOST:%d" % PORT):
    sock = connect(b"/", origin=origin)
    head, payload = read_frame(sock)
    check(payload == b"update_machine", "origin %r refused" % origin)
    sock.close()
sock = open_socket(b"/echo", key=None)
check(closed_without_data(sock), "no key got an answer")
sock.close()
sock = open_socket(b"/nothing/here")
check(closed_without_data(sock), "no route got an answer")
sock.close()

# Still serving.
sock = connect(b"/echo")
sock.sendall(frame(0x81, b"again"))
check(read_frame(sock)[1] == b"again", "not serving after the hostile peers")
sock.close()

for failure in failures:
    print(failure)
print("%d failures" % len(failures))
