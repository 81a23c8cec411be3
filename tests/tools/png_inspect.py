#!/usr/bin/python3
"""Walks a PNG or MNG file by the PNG standard (struct and zlib) and prints what it holds:

    signature png|mng
    MHDR w h rate layers frames time profile      (MNG only)
    IHDR w h depth type compression filter interlace
    PLTE entries black=N
    IDAT raw=N filters=F0,F1,...                  (all IDAT data of one image, inflated)
    tEXt KEY=TEXT                                 (Latin-1 shown as UTF-8)
    IEND | MEND
    bytes N

Exits 1 on a bad signature or CRC.
"""
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:8] == b'\x89PNG\r\n\x1a\n':
        print('signature png')
    elif data[:8] == b'\x8aMNG\r\n\x1a\n':
        print('signature mng')
    else:
        print('bad signature')
        return 1
    pos = 8
    idat = b''
    rowbytes = 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xffffffff != crc:
            print('bad crc in', kind.decode('latin-1'))
            return 1
        pos += 12 + length
        name = kind.decode('latin-1')
        if name == 'MHDR':
            print('MHDR', *struct.unpack('>7I', body))
        elif name == 'IHDR':
            w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', body)
            print('IHDR', w, h, depth, ctype, comp, filt, inter)
            rowbytes = w * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype] * depth // 8
        elif name == 'PLTE':
            entries = [body[i:i + 3] for i in range(0, len(body), 3)]
            print('PLTE', len(entries), 'black=%d' % sum(1 for e in entries if e == b'\0\0\0'))
        elif name == 'IDAT':
            idat += body
        elif name == 'tEXt':
            key, _, text = body.partition(b'\0')
            print('tEXt %s=%s' % (key.decode('latin-1'), text.decode('latin-1')))
        elif name in ('IEND', 'MEND'):
            if idat:
                raw = zlib.decompress(idat)
                filters = sorted(set(raw[i] for i in range(0, len(raw), rowbytes + 1)))
                print('IDAT raw=%d filters=%s' % (len(raw), ','.join(map(str, filters))))
                idat = b''
            print(name)
        else:
            print(name, length)
    print('bytes', len(data))
    return 0


if __name__ == '__main__':
    sys.exit(main())
