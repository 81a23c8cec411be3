#!/usr/bin/python3
"""Checks the indexes of an AVI file of several OpenDML parts (python struct), reading only
headers: every data chunk of both streams is found by walking the movi lists, then

- idx1 (first part) lists exactly the first part's data chunks, by offset from its movi list;
- each stream's indx super index points at ix## chunks whose entries, together, list every
  data chunk of that stream in every part, with their sizes; durations add up.

Prints "ok PARTS VIDEO SOUND" or the first problem, exiting 1.
Usage: avi_index_check.py FILE
"""
import os
import struct
import sys


def main():
    path = sys.argv[1]
    size = os.path.getsize(path)
    f = open(path, 'rb')

    def at(offset, n):
        f.seek(offset)
        return f.read(n)

    def header(offset):
        kind, length = struct.unpack('<4sI', at(offset, 8))
        return kind.decode('latin-1'), length

    parts = []   # (riff offset, movi offset, riff end)
    pos = 0
    while pos + 12 <= size:
        kind, length = header(pos)
        if kind != 'RIFF':
            return 'no RIFF at %d' % pos
        parts.append((pos, length))
        pos += 8 + length + (length & 1)
    if len(parts) < 2:
        return 'only %d part' % len(parts)

    chunks = {}   # id -> list of (header offset, size) in file order
    idx1 = None
    movi_first = None
    indx = {}
    ix = {}
    for number, (riff, length) in enumerate(parts):
        p = riff + 12
        end = riff + 8 + length
        while p + 8 <= end:
            kind, clen = header(p)
            if kind == 'LIST':
                listtype = at(p + 8, 4).decode('latin-1')
                if listtype == 'movi':
                    if number == 0:
                        movi_first = p
                    q = p + 12
                    while q + 8 <= p + 8 + clen:
                        cid, csize = header(q)
                        if cid != 'JUNK':
                            chunks.setdefault(cid, []).append((q, csize, number))
                        q += 8 + csize + (csize & 1)
                elif listtype == 'hdrl':
                    q = p + 12
                    while q + 8 <= p + 8 + clen:
                        sub, slen = header(q)
                        if sub == 'LIST':
                            r = q + 12
                            while r + 8 <= q + 8 + slen:
                                k, l = header(r)
                                if k == 'indx':
                                    data = at(r + 8, l)
                                    entries, = struct.unpack('<I', data[4:8])
                                    cid = data[8:12].decode('latin-1')
                                    indx[cid] = [struct.unpack('<QII', data[24 + 16 * i:40 + 16 * i])
                                                 for i in range(entries)]
                                r += 8 + l + (l & 1)
                        q += 8 + slen + (slen & 1)
            elif kind == 'idx1':
                data = at(p + 8, clen)
                idx1 = [struct.unpack('<4sIII', data[i:i + 16]) for i in range(0, clen, 16)]
            elif kind.startswith('ix'):
                ix[p] = at(p, 8 + clen)
            p += 8 + clen + (clen & 1)

    if idx1 is None:
        return 'no idx1'
    first = sorted((off, cid, sz) for cid, lst in chunks.items() for off, sz, n in lst if n == 0)
    listed = sorted((movi_first + 8 + rel, cid.decode('latin-1'), sz) for cid, flags, rel, sz in idx1)
    if first != listed:
        return 'idx1 does not list exactly the first part (%d against %d)' % (len(listed), len(first))

    counts = []
    for cid in ('00db', '01wb'):
        if cid not in indx:
            return 'no indx for %s' % cid
        found = []
        duration = 0
        for offset, ixsize, dur in indx[cid]:
            data = ix.get(offset)
            if data is None or len(data) != ixsize:
                return 'indx entry of %s points at no ix chunk of its size' % cid
            longs, subtype, itype, entries, ixcid, base = struct.unpack('<HBBI4sQ', data[8:28])
            if longs != 2 or itype != 1 or ixcid.decode('latin-1') != cid:
                return 'bad ix header for %s' % cid
            for k in range(entries):
                rel, sz = struct.unpack('<II', data[32 + 8 * k:40 + 8 * k])
                found.append((base + rel - 8, sz))
            duration += dur
        want = [(off, sz) for off, sz, n in chunks[cid]]
        if found != want:
            return 'ix chunks of %s do not cover its %d chunks (%d listed)' % (cid, len(want), len(found))
        if cid == '00db' and duration != len(want):
            return 'video duration %d for %d frames' % (duration, len(want))
        if cid == '01wb' and duration != sum(sz for off, sz in want) // 4:
            return 'sound duration %d' % duration
        counts.append(len(want))
    print('ok %d %d %d' % (len(parts), counts[0], counts[1]))
    return 0


if __name__ == '__main__':
    result = main()
    if result:
        print(result)
        sys.exit(1)
