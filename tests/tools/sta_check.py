#!/usr/bin/env python3
"""Judges the memory system's part of a state file, and crafts a copy with one value changed.

sta_check.py check STATE REGISTRY
    STATE is a .sta file of the memory test machine, REGISTRY its entries as JSON (system,
    signature, entries of name, typesize, typecount, blockcount, stride, in body order). Checks
    that the header's signature is that of these entries, inflates the body and checks:
    - the sorted names of the memory entries;
    - the share ":dev:share" holds 16-bit elements k = 0x1234 + k * 0x0101 (little-endian);
    - the bank ":bank1" saved entry 2 as a little-endian u32.
sta_check.py craft STATE REGISTRY NAME VALUE OUT
    Writes to OUT a copy of STATE whose 4-byte entry NAME holds VALUE (little-endian, signed).
"""
import json
import struct
import sys
import zlib

from check_sta import HEADER, signature

MEMORY_NAMES = ['memory/:bank1/0/m_curentry', 'memory/:dev/0/:dev:share', 'memory/:dev/1/0-7fff']


def fail(message):
    print('sta_check: ' + message, file=sys.stderr)
    sys.exit(1)


def load(state_path, registry_path):
    data = open(state_path, 'rb').read()
    registry = json.load(open(registry_path))
    entries = registry['entries']
    if len(data) < HEADER or data[0:8] != b'ZELKSAVE':
        fail('not a state file')
    if data[8] != 2:
        fail('version %d' % data[8])
    if data[9] & 2:
        fail('the body is byte-swapped; this machine writes its own order')
    (stored,) = struct.unpack('<I', data[28:32])
    if stored != signature(entries):
        fail('signature %08x is not that of the registry (%08x)' % (stored, signature(entries)))
    body = zlib.decompress(data[HEADER:])
    # Each entry's bytes, blocks one after another, by name.
    items = {}
    pos = 0
    for e in entries:
        size = e['typesize'] * e['typecount'] * e['blockcount']
        items[e['name']] = (pos, size)
        pos += size
    if pos != len(body):
        fail('body of %d bytes, the entries take %d' % (len(body), pos))
    return data, body, items


def check(state_path, registry_path):
    _, body, items = load(state_path, registry_path)
    names = sorted(n for n in items if n.startswith('memory/'))
    if names != MEMORY_NAMES:
        fail('memory entries %r' % names)

    pos, size = items['memory/:dev/0/:dev:share']
    if size != 0x1000:
        fail('share of %d bytes' % size)
    for k in range(size // 2):
        (value,) = struct.unpack_from('<H', body, pos + 2 * k)
        if value != (0x1234 + k * 0x0101) & 0xffff:
            fail('share element %d is %04x' % (k, value))

    pos, size = items['memory/:dev/1/0-7fff']
    if size != 0x8000 or any(body[pos:pos + size]):
        fail('anonymous RAM of %d bytes, not all zero' % size)

    pos, size = items['memory/:bank1/0/m_curentry']
    if size != 4:
        fail('bank entry of %d bytes' % size)
    (entry,) = struct.unpack_from('<I', body, pos)
    if entry != 2:
        fail('bank entry %d' % entry)
    print('ok: %s' % ' '.join(names))


def craft(state_path, registry_path, name, value, out_path):
    data, body, items = load(state_path, registry_path)
    if name not in items or items[name][1] != 4:
        fail('no 4-byte entry %s' % name)
    pos, _ = items[name]
    body = bytearray(body)
    struct.pack_into('<i', body, pos, value)
    open(out_path, 'wb').write(data[:HEADER] + zlib.compress(bytes(body), 6))


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'check':
        check(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 7 and sys.argv[1] == 'craft':
        craft(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
