#!/usr/bin/env python3
"""Debian's python3-websockets client judges the server's WebSocket layer.

Usage: ws_websockets_judge.py PORT. The server greets "/" and echoes on "/echo" (text and
binary; the message "closetwice" makes it call close() twice). Prints one line per failed
check, then "N failures".
"""
import asyncio
import sys

import websockets
import websockets.exceptions

PORT = int(sys.argv[1])
BASE = "ws://127.0.0.1:%d" % PORT
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


async def nothing_within(ws, seconds):
    try:
        extra = await asyncio.wait_for(ws.recv(), seconds)
    except asyncio.TimeoutError:
        return True
    except websockets.exceptions.ConnectionClosed:
        return True
    return extra is None


async def greeting():
    async with websockets.connect(BASE + "/") as ws:
        message = await asyncio.wait_for(ws.recv(), 5)
        check(message == "update_machine", "greeting: %r" % (message,))
        check(await nothing_within(ws, 0.3), "more than one greeting")


async def echoes():
    async with websockets.connect(BASE + "/echo", max_size=None) as ws:
        for message in ("hello", b"\x00\x01\xfe\xff", "x" * 125, "y" * 126, b"z" * 70000, "\u00e9t\u00e9"):
            await ws.send(message)
            answer = await asyncio.wait_for(ws.recv(), 5)
            check(answer == message and type(answer) is type(message),
                  "echo of %s %d: %s %d" % (type(message).__name__, len(message), type(answer).__name__, len(answer)))
        # The pong carries the ping's payload; the library matches it to its waiter.
        pong = await ws.ping(b"abc")
        try:
            await asyncio.wait_for(pong, 5)
        except asyncio.TimeoutError:
            check(False, "no pong for ping abc")
        await ws.close(code=1001, reason="bye")
        check(ws.close_code == 1001 and ws.close_reason == "bye",
              "close answer: %r %r" % (ws.close_code, ws.close_reason))


async def server_close():
    async with websockets.connect(BASE + "/echo") as ws:
        await ws.send("closetwice")
        try:
            extra = await asyncio.wait_for(ws.recv(), 5)
            check(False, "a message instead of the close: %r" % (extra,))
        except websockets.exceptions.ConnectionClosed as closed:
            check(closed.rcvd is not None and closed.rcvd.code == 1000 and closed.rcvd.reason == "",
                  "server close: %r" % (closed.rcvd,))


async def too_big():
    async with websockets.connect(BASE + "/echo", max_size=None) as ws:
        try:
            # The server may close while the frame is still being sent.
            await ws.send(b"\x00" * (2 * 1024 * 1024))
            await asyncio.wait_for(ws.recv(), 5)
            check(False, "a 2 MiB message was answered")
        except websockets.exceptions.ConnectionClosed as closed:
            check(closed.rcvd is not None and closed.rcvd.code == 1009 and closed.rcvd.reason == "message too big",
                  "2 MiB message: %r" % (closed.rcvd,))


async def foreign_origin():
    try:
        async with websockets.connect(BASE + "/", origin="http://evil.example", open_timeout=5):
            check(False, "a handshake for the origin http://evil.example")
    except (websockets.exceptions.InvalidHandshake, OSError, EOFError, asyncio.TimeoutError):
        pass
    # The loopback origin of pages served by the server itself is accepted.
    async with websockets.connect(BASE + "/", origin="http://127.0.0.1:%d" % PORT) as ws:
        check(await asyncio.wait_for(ws.recv(), 5) == "update_machine", "loopback origin refused")


async def main():
    for judge in (greeting, echoes, server_close, too_big, foreign_origin):
        try:
            await judge()
        except Exception as error:  # one failed judge does not hide the others
            check(False, "%s: %s: %s" % (judge.__name__, type(error).__name__, error))


asyncio.run(main())
for failure in failures:
    print(failure)
print("%d failures" % len(failures))
