#!/usr/bin/python3
"""Walks a RIFF AVI file (python struct) and prints its outline, one line per item:

    RIFF AVI  | RIFF AVIX                         each part
    avih frames=N streams=N width=W height=H
    strh TYPE length=N
    strl-index JUNK|indx entries=N                 the room after strf
    movi ID=COUNT ...                              data chunks per id, sorted
    idx1 entries=N ID=COUNT ...
    ix## entries=N

Exits 1 when a chunk runs past its container or the file.
"""
import struct
import sys
from collections import Counter


def walk(data, start, end, out, depth=0):
    pos = start
    while pos + 8 <= end:
        kind, size = struct.unpack('<4sI', data[pos:pos + 8])
        kind = kind.decode('latin-1')
        body = pos + 8
        if body + size > end:
            out.append('chunk %s runs past its container' % kind)
            return False
        if kind in ('RIFF', 'LIST'):
            listtype = data[body:body + 4].decode('latin-1')
            if kind == 'RIFF':
                out.append('RIFF %s' % listtype)
            if listtype == 'movi':
                ids = Counter()
                p = body + 4
                while p + 8 <= body + size:
                    cid, csize = struct.unpack('<4sI', data[p:p + 8])
                    ids[cid.decode('latin-1')] += 1
                    p += 8 + csize + (csize & 1)
                out.append('movi ' + ' '.join('%s=%d' % kv for kv in sorted(ids.items())))
            elif not walk(data, body + 4, body + size, out, depth + 1):
                return False
        elif kind == 'avih':
            v = struct.unpack('<14I', data[body:body + 56])
            out.append('avih frames=%d streams=%d width=%d height=%d' % (v[4], v[6], v[8], v[9]))
        elif kind == 'strh':
            t = data[body:body + 4].decode('latin-1')
            out.append('strh %s length=%d' % (t, struct.unpack('<I', data[body + 32:body + 36])[0]))
        elif kind == 'JUNK' and depth == 3:
            out.append('strl-index JUNK')
        elif kind == 'indx':
            out.append('strl-index indx entries=%d' % struct.unpack('<I', data[body + 4:body + 8])[0])
        elif kind == 'idx1':
            ids = Counter(data[p:p + 4].decode('latin-1') for p in range(body, body + size, 16))
            out.append('idx1 entries=%d ' % (size // 16) + ' '.join('%s=%d' % kv for kv in sorted(ids.items())))
        elif kind.startswith('ix'):
            out.append('%s entries=%d' % (kind, struct.unpack('<I', data[body + 4:body + 8])[0]))
        pos = body + size + (size & 1)
    return True


def main():
    data = open(sys.argv[1], 'rb').read()
    out = []
    ok = walk(data, 0, len(data), out)
    print('\n'.join(out))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
