#!/usr/bin/env python3
"""Judges a state file against the registry it was written from, and crafts damaged copies.

check_sta.py STATE REGISTRY MEMORY
    STATE is a .sta file, REGISTRY the entries as JSON (name, typesize, typecount, blockcount,
    stride, in body order), MEMORY the registered bytes in body order. Exit 0 when the header
    and the body are what they should be.
check_sta.py craft STATE REGISTRY FOLDER
    Writes variants of STATE into FOLDER, one per way a loader must handle a file.
"""
import binascii
import json
import struct
import sys
import zlib

HEADER = 32


def fail(message):
    print('check_sta: ' + message, file=sys.stderr)
    sys.exit(1)


def signature(entries):
    crc = 0
    for e in entries:
        crc = binascii.crc32(e['name'].encode(), crc)
        crc = binascii.crc32(struct.pack('<IIII', e['typesize'], e['typecount'], e['blockcount'], e['stride']), crc)
    return crc & 0xffffffff


def check(state_path, registry_path, memory_path):
    data = open(state_path, 'rb').read()
    registry = json.load(open(registry_path))
    memory = open(memory_path, 'rb').read()
    entries = registry['entries']
    if len(data) < HEADER:
        fail('shorter than a header')
    if data[0:8] != b'ZELKSAVE':
        fail('magic %r' % data[0:8])
    if data[8] != 2:
        fail('version %d' % data[8])
    if data[9] != 0:
        fail('flags %d' % data[9])
    name = registry['system'].encode()[:18]
    if data[10:28] != name + b'\0' * (18 - len(name)):
        fail('name field %r' % data[10:28])
    (stored,) = struct.unpack('<I', data[28:32])
    expected = signature(entries) if entries else 0
    if stored != expected:
        fail('signature %08x, expected %08x' % (stored, expected))
    if registry['signature'] != expected:
        fail('the registry reports signature %08x, computed %08x' % (registry['signature'], expected))
    body = zlib.decompress(data[HEADER:])
    size = sum(e['typesize'] * e['typecount'] * e['blockcount'] for e in entries)
    if len(body) != size:
        fail('body of %d bytes, the entries take %d' % (len(body), size))
    if body != memory:
        first = next(i for i in range(len(body)) if body[i] != memory[i])
        fail('body differs from memory at offset %d' % first)
    print('ok: %d entries, %d body bytes, signature %08x' % (len(entries), len(body), stored))


def swapped(body, entries):
    out = bytearray()
    pos = 0
    for e in entries:
        size = e['typesize']
        count = e['typecount'] * e['blockcount']
        chunk = body[pos:pos + size * count]
        pos += size * count
        if size in (2, 4, 8):
            for i in range(count):
                out += chunk[i * size:(i + 1) * size][::-1]
        else:
            out += chunk
    return bytes(out)


def craft(state_path, registry_path, folder):
    data = open(state_path, 'rb').read()
    registry = json.load(open(registry_path))
    header, stream = data[:HEADER], data[HEADER:]
    body = zlib.decompress(stream)

    def put(name, content):
        open('%s/%s.sta' % (folder, name), 'wb').write(content)

    put('swapped', header[:9] + b'\x02' + header[10:] + zlib.compress(swapped(body, registry['entries']), 6))
    # Other flag bits mean nothing.
    put('otherflags', header[:9] + b'\xfd' + header[10:] + stream)
    put('version3', header[:8] + b'\x03' + header[9:] + stream)
    put('badmagic', b'ZELKSAV!' + header[8:] + stream)
    put('othername', header[:10] + b'othersys'.ljust(18, b'\0') + header[28:] + stream)
    (sig,) = struct.unpack('<I', header[28:32])
    put('othersig', header[:28] + struct.pack('<I', sig ^ 0x80000001) + stream)
    put('truncated', header + stream[:len(stream) // 2])
    put('corrupt', header + stream[:2] + bytes(b ^ 0x5a for b in stream[2:]))
    put('short', header + zlib.compress(body[:-1], 6))
    put('trailing', header + stream + b'trailing junk after the zlib stream')
    put('longer', header + zlib.compress(body + b'\x01\x02\x03', 6))
    put('headeronly', header[:20])


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == 'craft':
        craft(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4:
        check(sys.argv[1], sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
