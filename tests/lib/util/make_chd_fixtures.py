#!/usr/bin/env python3
"""Fixtures and judges of the CHD tests, written from the file layouts alone.

  cdimage DIR PROBE     data.iso, audio1.raw, audio2.raw in DIR -> data.bin (MODE1/2352 sectors,
                        EDC by crcmod, parity by `PROBE ecc`), the cue sheets multi.cue,
                        single.cue (+ single.bin), cooked.cue and the toc sheets disc.toc,
                        single.toc (pregaps in the file) and pregap.toc (+ nogap.bin, pregaps
                        not in it)
  sheets DIR            gdi, GD-ROM cue and Nero fixtures with small track files
  v4 SOURCE OUT HUNK [--gddd]   a version 4 CHD of zlib hunks (and a checksummed GDDD entry)
  overall CHD           the overall SHA-1 recomputed from the raw SHA-1 and the metadata chain
  hunks CHD INFO SOURCE [--cd]   checks every zlib, lzma, cdzl and cdlz hunk listed by
                        `chd_probe info --hunks` against the source, with Python's zlib and lzma
                        and crcmod's CRC-16; prints "<n> hunks judged"
  flacs CHD INFO OUTDIR [--av]   rebuilds a FLAC file (STREAMINFO + frames) of every flac and cdfl
                        hunk (or every A/V channel), with what each must decode to
"""

import hashlib
import lzma
import os
import struct
import subprocess
import sys
import zlib

import crcmod
import crcmod.predefined

CRC16 = crcmod.predefined.mkCrcFun('crc-ccitt-false')
# ECMA-130 EDC: x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits least significant first.
EDC = crcmod.mkCrcFun(0x18001801B, initCrc=0, rev=True, xorOut=0)

SYNC = b'\x00' + b'\xff' * 10 + b'\x00'
FRAME = 2448
SECTOR = 2352


def bcd(value):
    return ((value // 10) << 4) | (value % 10)


def msf(frames):
    return '%02d:%02d:%02d' % (frames // 4500, (frames // 75) % 60, frames % 75)


def mode1_sector(lba, data):
    """A raw Mode 1 sector without its parity: sync, header, data, EDC, 8 zeros."""
    address = lba + 150
    header = bytes([bcd(address // 4500), bcd((address // 75) % 60), bcd(address % 75), 1])
    body = SYNC + header + data
    return body + struct.pack('<I', EDC(body)) + bytes(8) + bytes(276)


def cdimage(folder, probe):
    iso = open(os.path.join(folder, 'data.iso'), 'rb').read()
    raw = b''.join(mode1_sector(i, iso[i * 2048:(i + 1) * 2048]) for i in range(len(iso) // 2048))
    noecc = os.path.join(folder, 'data.noecc')
    open(noecc, 'wb').write(raw)
    subprocess.run([probe, 'ecc', noecc, os.path.join(folder, 'data.bin')], check=True)
    os.remove(noecc)
    data = open(os.path.join(folder, 'data.bin'), 'rb').read()
    audio = [open(os.path.join(folder, 'audio%d.raw' % n), 'rb').read() for n in (1, 2)]

    with open(os.path.join(folder, 'multi.cue'), 'w') as cue:
        cue.write('FILE "data.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
        for n in (1, 2):
            cue.write('FILE "audio%d.raw" BINARY\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n' % (n, n + 1))

    # One file: each audio track has a stored pregap of two seconds of silence.
    gap = bytes(150 * SECTOR)
    with open(os.path.join(folder, 'single.bin'), 'wb') as out:
        out.write(data + gap + audio[0] + gap + audio[1])
    start = len(data) // SECTOR
    with open(os.path.join(folder, 'single.cue'), 'w') as cue:
        cue.write('FILE "single.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
        for n in (1, 2):
            cue.write('  TRACK %02d AUDIO\n    INDEX 00 %s\n    INDEX 01 %s\n' % (n + 1, msf(start), msf(start + 150)))
            start += 150 + len(audio[n - 1]) // SECTOR

    with open(os.path.join(folder, 'cooked.cue'), 'w') as cue:
        cue.write('FILE "data.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')

    # cdrdao's raw audio is big-endian: the little-endian files are SWAPped.
    with open(os.path.join(folder, 'disc.toc'), 'w') as toc:
        toc.write('CD_ROM\n\nTRACK MODE1_RAW\nDATAFILE "data.bin" #0 %s\n' % msf(len(data) // SECTOR))
        for n in (1, 2):
            toc.write('\nTRACK AUDIO\nFILE "audio%d.raw" SWAP 0 %s\n' % (n, msf(len(audio[n - 1]) // SECTOR)))

    # The one-file image as a toc sheet, which toc2cue can turn into a cue sheet: the pregaps
    # are START marks inside the tracks.
    with open(os.path.join(folder, 'single.toc'), 'w') as toc:
        toc.write('CD_ROM\n\nTRACK MODE1_RAW\nDATAFILE "single.bin" %s\n' % msf(len(data) // SECTOR))
        offset = len(data)
        for n in (1, 2):
            frames = 150 + len(audio[n - 1]) // SECTOR
            toc.write('\nTRACK AUDIO\nSTART 00:02:00\nFILE "single.bin" SWAP #%d 0 %s\n' % (offset, msf(frames)))
            offset += frames * SECTOR

    # The same disc with pregaps the file does not hold: nogap.bin is the tracks end to end.
    with open(os.path.join(folder, 'nogap.bin'), 'wb') as out:
        out.write(data + audio[0] + audio[1])
    with open(os.path.join(folder, 'pregap.toc'), 'w') as toc:
        toc.write('CD_ROM\n\nTRACK MODE1_RAW\nDATAFILE "nogap.bin" %s\n' % msf(len(data) // SECTOR))
        offset = len(data)
        for n in (1, 2):
            frames = len(audio[n - 1]) // SECTOR
            toc.write('\nTRACK AUDIO\nPREGAP 00:02:00\nFILE "nogap.bin" SWAP #%d 0 %s\n' % (offset, msf(frames)))
            offset += frames * SECTOR


def sheets(folder):
    def track(name, frames, size, fill):
        open(os.path.join(folder, name), 'wb').write(bytes([fill]) * (frames * size))

    # gdi: the audio track 2 is stretched up to track 3 at 45000.
    track('track01.bin', 300, 2352, 1)
    track('track02.raw', 150, 2352, 2)
    track('track03.bin', 600, 2352, 3)
    with open(os.path.join(folder, 'disc.gdi'), 'w') as gdi:
        gdi.write('3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n3 45000 4 2352 "track 03.bin" 0\n')
    os.rename(os.path.join(folder, 'track03.bin'), os.path.join(folder, 'track 03.bin'))

    # A GD-ROM cue: two single-density tracks, then the high-density area.
    track('gd1.bin', 300, 2352, 1)
    track('gd2.bin', 300, 2352, 2)
    track('gd3.bin', 600, 2352, 3)
    with open(os.path.join(folder, 'gd.cue'), 'w') as cue:
        cue.write('REM SINGLE-DENSITY AREA\n'
                  'FILE "gd1.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                  'FILE "gd2.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n'
                  'REM HIGH-DENSITY AREA\n'
                  'FILE "gd3.bin" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n')

    # Nero: a Mode 1 track of 2048-byte sectors and an audio track, chunks after the data.
    data = bytes([5]) * (200 * 2048)
    audio = bytes([6]) * (100 * 2352)
    body = data + audio
    chunks = b'DAOX' + struct.pack('>I', 22 + 2 * 42) + bytes(20) + bytes([1, 2])
    chunks += bytes(12) + struct.pack('>HHH', 2048, 0x0000, 0) + struct.pack('>QQQ', 0, 0, len(data))
    chunks += bytes(12) + struct.pack('>HHH', 2352, 0x0700, 0) + struct.pack('>QQQ', len(data), len(data), len(body))
    chunks += b'END!' + struct.pack('>I', 0)
    open(os.path.join(folder, 'disc.nrg'), 'wb').write(body + chunks + b'NER5' + struct.pack('>Q', len(body)))


def v4(source, out, hunkbytes, gddd):
    data = open(source, 'rb').read()
    hunks = (len(data) + hunkbytes - 1) // hunkbytes
    mapsize = 16 * hunks
    text = b'CYLS:%d,HEADS:1,SECS:1,BPS:512\x00' % (len(data) // 512)
    meta_offset = 108 + mapsize
    meta = b'GDDD' + bytes([1]) + struct.pack('>I', len(text))[1:] + struct.pack('>Q', 0) + text if gddd else b''
    body = bytearray()
    entries = bytearray()
    offset = meta_offset + len(meta)
    for h in range(hunks):
        chunk = data[h * hunkbytes:(h + 1) * hunkbytes].ljust(hunkbytes, b'\0')
        comp = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = comp.compress(chunk) + comp.flush()
        if len(packed) < hunkbytes:
            kind, stored = 1, packed
        else:
            kind, stored = 2, chunk
        entries += struct.pack('>QIH', offset, zlib.crc32(chunk), len(stored) & 0xffff)
        entries += bytes([len(stored) >> 16, kind])
        body += stored
        offset += len(stored)
    raw = hashlib.sha1(data).digest()
    overall = hashlib.sha1(raw + (b'GDDD' + hashlib.sha1(text).digest() if gddd else b'')).digest()
    header = b'ZComprHD' + struct.pack('>IIIII', 108, 4, 0, 1, hunks)
    header += struct.pack('>QQI', len(data), meta_offset if gddd else 0, hunkbytes)
    header += overall + bytes(20) + raw
    assert len(header) == 108
    open(out, 'wb').write(header + entries + meta + body)


def read_header(data):
    version = struct.unpack('>I', data[12:16])[0]
    assert version == 5
    codecs = [data[16 + 4 * i:20 + 4 * i] for i in range(4)]
    logical, mapoffs, metaoffs = struct.unpack('>QQQ', data[32:56])
    hunkbytes, unitbytes = struct.unpack('>II', data[56:64])
    return codecs, logical, metaoffs, hunkbytes, unitbytes


def overall(path):
    data = open(path, 'rb').read()
    raw = data[64:84]
    metaoffs = struct.unpack('>Q', data[48:56])[0]
    records = []
    seen = 0
    while metaoffs:
        tag = data[metaoffs:metaoffs + 4]
        flags = data[metaoffs + 4]
        length = int.from_bytes(data[metaoffs + 5:metaoffs + 8], 'big')
        following = struct.unpack('>Q', data[metaoffs + 8:metaoffs + 16])[0]
        if flags & 1:
            records.append(tag + hashlib.sha1(data[metaoffs + 16:metaoffs + 16 + length]).digest())
        metaoffs = following
        seen += 1
        assert seen < 100000
    print(hashlib.sha1(raw + b''.join(sorted(records))).hexdigest())


def dictionary_size(hunkbytes):
    for i in range(11, 31):
        if hunkbytes <= 2 << i:
            return 2 << i
        if hunkbytes <= 3 << i:
            return 3 << i
    return 64 << 20


def lzma_decode(data, size):
    filters = [{'id': lzma.FILTER_LZMA1, 'dict_size': dictionary_size(size), 'lc': 3, 'lp': 0, 'pb': 2}]
    return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(data, max_length=size)


def parse_info(path):
    hunks = []
    for line in open(path):
        fields = line.split()
        if fields and fields[0] == 'hunk':
            hunks.append((int(fields[1]), fields[2], int(fields[3]), int(fields[4]), int(fields[5]),
                          int(fields[6], 16)))
    return hunks


def cd_split(comp, frames, hunkbytes, base_decode):
    """Sector data and subcode of a cdzl or cdlz hunk, as the layout puts them together."""
    ecc = (frames + 7) // 8
    lenbytes = 3 if hunkbytes >= 65536 else 2
    base = int.from_bytes(comp[ecc:ecc + lenbytes], 'big')
    start = ecc + lenbytes
    sectors = base_decode(comp[start:start + base], frames * SECTOR)
    subcode = zlib.decompress(comp[start + base:], -15)
    return comp[:ecc], sectors, subcode


def hunks(path, infopath, sourcepath, cd):
    data = open(path, 'rb').read()
    codecs, logical, metaoffs, hunkbytes, unitbytes = read_header(data)
    source = open(sourcepath, 'rb').read()
    judged = 0
    bad = 0
    for number, codec, compbytes, offset, length, crc in parse_info(infopath):
        expected = source[number * hunkbytes:(number + 1) * hunkbytes].ljust(hunkbytes, b'\0')
        comp = data[offset:offset + length]
        if codec == 'zlib':
            decoded = zlib.decompress(comp, -15)
        elif codec == 'lzma':
            decoded = lzma_decode(comp, hunkbytes)
        elif codec in ('cdzl', 'cdlz'):
            frames = hunkbytes // FRAME
            decode = (lambda b, n: zlib.decompress(b, -15)) if codec == 'cdzl' else lzma_decode
            bitmap, sectors, subcode = cd_split(comp, frames, hunkbytes, decode)
            decoded = b''
            for f in range(frames):
                sector = expected[f * FRAME:f * FRAME + SECTOR]
                got = sectors[f * SECTOR:(f + 1) * SECTOR]
                if bitmap[f // 8] & (1 << (f % 8)):
                    # Flagged sectors lost their sync and parity: the rest must be the source's.
                    if got != bytes(12) + sector[12:2076] + bytes(276):
                        print('hunk %d frame %d: flagged sector differs' % (number, f))
                        bad += 1
                    got = sector
                decoded += got + subcode[f * 96:(f + 1) * 96]
        else:
            continue
        judged += 1
        if decoded != expected:
            print('hunk %d (%s): decoded data differ' % (number, codec))
            bad += 1
        if CRC16(expected) != crc:
            print('hunk %d: CRC-16 %04x, map %04x' % (number, CRC16(expected), crc))
            bad += 1
    print('%d hunks judged, %d mismatches' % (judged, bad))
    return 1 if bad else 0


def streaminfo(rate, channels, block):
    """The 42-byte stream header of bare frames: STREAMINFO as the last block, 16-bit samples."""
    info = struct.pack('>HH', block, block) + bytes(6)
    info += bytes([(rate >> 12) & 0xff, (rate >> 4) & 0xff, ((rate << 4) & 0xf0) | (((channels - 1) << 1) & 0x0e),
                   0xf0]) + bytes(4) + bytes(16)
    return b'fLaC' + bytes([0x80, 0, 0, 0x22]) + info


def cdfl_split(comp, frames):
    """Where the FLAC frames of a cdfl hunk end: the shortest tail that is exactly the subcode's
    raw Deflate."""
    for start in range(len(comp) - 1, 0, -1):
        inflater = zlib.decompressobj(-15)
        try:
            subcode = inflater.decompress(comp[start:])
        except zlib.error:
            continue
        if inflater.eof and not inflater.unused_data and len(subcode) == frames * 96:
            return start
    raise ValueError('no subcode Deflate found')


def flacs(path, infopath, outdir, av):
    data = open(path, 'rb').read()
    codecs, logical, metaoffs, hunkbytes, unitbytes = read_header(data)
    written = 0
    with open(os.path.join(outdir, 'list.txt'), 'w') as listing:
        for number, codec, compbytes, offset, length, crc in parse_info(infopath):
            comp = data[offset:offset + length]
            if codec == 'flac' and not av:
                block = hunkbytes // 4
                while block > 2048:
                    block //= 2
                name = 'hunk%d.flac' % number
                open(os.path.join(outdir, name), 'wb').write(streaminfo(44100, 2, block) + comp[1:])
                listing.write('%s %d %s %d 2\n' % (name, number, 'little' if comp[0:1] == b'L' else 'big', 0))
                written += 1
            elif codec == 'cdfl' and not av:
                frames = hunkbytes // FRAME
                block = frames * 588
                while block > SECTOR:
                    block //= 2
                name = 'hunk%d.flac' % number
                open(os.path.join(outdir, name), 'wb').write(streaminfo(44100, 2, block) + comp[:cdfl_split(comp, frames)])
                listing.write('%s %d big %d 2\n' % (name, number, 0))
                written += 1
            elif codec == 'avhu' and av:
                channels = comp[1]
                samples = struct.unpack('>H', comp[2:4])[0]
                pos = 10 + 2 * channels + comp[0]
                for channel in range(channels):
                    size = struct.unpack('>H', comp[10 + 2 * channel:12 + 2 * channel])[0]
                    name = 'hunk%d_%d.flac' % (number, channel)
                    open(os.path.join(outdir, name), 'wb').write(streaminfo(48000, 1, samples) + comp[pos:pos + size])
                    listing.write('%s %d big %d 1\n' % (name, number, channel))
                    pos += size
                    written += 1
    print('%d FLAC files' % written)


def main():
    command = sys.argv[1]
    if command == 'cdimage':
        cdimage(sys.argv[2], sys.argv[3])
    elif command == 'sheets':
        sheets(sys.argv[2])
    elif command == 'v4':
        v4(sys.argv[2], sys.argv[3], int(sys.argv[4]), '--gddd' in sys.argv)
    elif command == 'overall':
        overall(sys.argv[2])
    elif command == 'hunks':
        return hunks(sys.argv[2], sys.argv[3], sys.argv[4], '--cd' in sys.argv)
    elif command == 'flacs':
        flacs(sys.argv[2], sys.argv[3], sys.argv[4], '--av' in sys.argv)
    else:
        print('unknown command', command)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
