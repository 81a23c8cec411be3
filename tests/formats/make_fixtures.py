#!/usr/bin/env python3
"""Builds floppy image fixtures from a raw sector dump, from the published layouts of each file
format, and reads back what the QDX writer made.

    make_fixtures.py <kind> <raw> <out> [tracks heads sectors]

The raw dump holds 512-byte sectors numbered from 1, track after track, head after head; the
geometry defaults to 80 tracks, 2 heads and 9 sectors. Kinds:

    d88 imd cqm td0 td0-advanced fdi   sector containers
    mfm hfe dfi ipf                    cell-level containers of IBM MFM tracks at 250 kbit/s
                                        (100,000 cells a revolution), made by the encoder below
    lzhuf <in> <out>                   the LZHUF stream of a file's bytes
    qdx-cells <qdx> <out>              every track of a QDX file, inflated with zlib and decoded
                                        with the delta reader, one line per track:
                                        "<table index> <cells...>" with the absolute cells

The Teledisk files carry a comment and the published CRCs (polynomial 0xA097); "td0-advanced"
packs everything after the header with the LZHUF encoder below. The CopyQM file stores every
track as run-length blocks, with its header checksum.
"""
import binascii
import struct
import sys
import zlib

SECTOR = 512
CELLS = 100_000  # IBM MFM at 250 kbit/s and 300 rpm


def crc_ccitt(data, crc=0xFFFF):
    # CRC-16/CCITT, most significant bit first, polynomial 0x1021.
    return binascii.crc_hqx(data, crc)


def crc_teledisk(data, crc=0):
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0xA097) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


class Geometry:
    def __init__(self, raw, tracks, heads, sectors):
        self.raw, self.tracks, self.heads, self.sectors = raw, tracks, heads, sectors
        assert len(raw) == tracks * heads * sectors * SECTOR, 'the dump does not match the geometry'

    def sector(self, t, h, s):
        at = ((t * self.heads + h) * self.sectors + s) * SECTOR
        return self.raw[at:at + SECTOR]

    def track(self, t, h):
        return b''.join(self.sector(t, h, s) for s in range(self.sectors))


# --- IBM MFM tracks ---------------------------------------------------------------------------

def _mfm_byte(last, value):
    cells = []
    for i in range(7, -1, -1):
        bit = (value >> i) & 1
        cells.append(1 if (last == 0 and bit == 0) else 0)
        cells.append(bit)
        last = bit
    return cells


# The 16 cells of each byte after a last data bit of 0 and of 1.
_MFM_BYTES = [[_mfm_byte(last, v) for v in range(256)] for last in (0, 1)]


class Cells:
    """MFM cells, one entry (0 or 1) per cell."""

    def __init__(self):
        self.cells = []
        self.last = 0

    def byte(self, value):
        self.cells.extend(_MFM_BYTES[self.last][value])
        self.last = value & 1

    def raw(self, word):
        for i in range(15, -1, -1):
            self.cells.append((word >> i) & 1)
        self.last = word & 1

    def fill(self, value, count):
        for _ in range(count):
            self.byte(value)


def ibm_track(geo, t, h, gap3=80):
    """The cells of one IBM System 34 track, padded with 0x4E to 100,000 cells."""
    c = Cells()
    c.fill(0x4E, 80)
    c.fill(0x00, 12)
    for _ in range(3):
        c.raw(0x5224)
    c.byte(0xFC)
    c.fill(0x4E, 50)
    for s in range(geo.sectors):
        idf = bytes([t, h, s + 1, 2])
        c.fill(0x00, 12)
        for _ in range(3):
            c.raw(0x4489)
        c.byte(0xFE)
        for b in idf:
            c.byte(b)
        crc = crc_ccitt(b'\xA1\xA1\xA1\xFE' + idf)
        c.byte(crc >> 8)
        c.byte(crc & 0xFF)
        c.fill(0x4E, 22)
        c.fill(0x00, 12)
        for _ in range(3):
            c.raw(0x4489)
        c.byte(0xFB)
        data = geo.sector(t, h, s)
        for b in data:
            c.byte(b)
        crc = crc_ccitt(b'\xA1\xA1\xA1\xFB' + data)
        c.byte(crc >> 8)
        c.byte(crc & 0xFF)
        c.fill(0x4E, gap3)
    while len(c.cells) < CELLS:
        c.byte(0x4E)
    assert len(c.cells) == CELLS, 'the track does not fit'
    return c.cells


_BITS = bytes.maketrans(b'\x00\x01', b'01')


def pack_msb(cells):
    padded = bytes(cells) + bytes(-len(cells) % 8)
    return int(padded.translate(_BITS), 2).to_bytes(len(padded) // 8, 'big')


def pack_lsb(cells):
    padded = bytes(cells) + bytes(-len(cells) % 8)
    return int(padded.translate(_BITS)[::-1], 2).to_bytes(len(padded) // 8, 'little')


def make_mfm(geo):
    header = b'HXCMFM\0' + struct.pack('<HBHHBI', geo.tracks, geo.heads, 0, 250, 4, 19)
    entries, data = b'', b''
    offset = 19 + geo.tracks * geo.heads * 11
    for t in range(geo.tracks):
        for h in range(geo.heads):
            bits = pack_msb(ibm_track(geo, t, h))
            entries += struct.pack('<HBII', t, h, len(bits), offset + len(data))
            data += bits
    return header + entries + data


def make_hfe(geo):
    table_block = 1
    first_block = 3
    cylinders, blocks = [], bytearray()
    for t in range(geo.tracks):
        sides = [pack_lsb(ibm_track(geo, t, h)) for h in range(geo.heads)]
        side_len = len(sides[0])
        halves = (side_len + 255) // 256
        cyl = bytearray(halves * 512)
        for h, side in enumerate(sides):
            for k in range(halves):
                piece = side[k * 256:(k + 1) * 256]
                cyl[k * 512 + h * 256:k * 512 + h * 256 + len(piece)] = piece
        # Both sides' last bytes must be inside the length: head 0 ends 256 bytes before it.
        length = (halves - 1) * 512 + 256 + (side_len - (halves - 1) * 256)
        offset_blocks = first_block + len(blocks) // 512
        cylinders.append((offset_blocks, length))
        blocks += cyl
    header = bytearray(512)
    header[0:8] = b'HXCPICFE'
    header[8] = 0
    header[9] = geo.tracks
    header[10] = geo.heads
    header[11] = 0  # ISO/IBM MFM
    struct.pack_into('<HH', header, 12, 250, 300)
    header[16] = 7  # generic Shugart
    struct.pack_into('<H', header, 18, table_block)
    header[20] = 1
    header[21] = 1
    header[22:26] = b'\xff\xff\xff\xff'
    table = bytearray(b'\xff' * 1024)
    for c, (off, length) in enumerate(cylinders):
        struct.pack_into('<HH', table, c * 4, off, length)
    return bytes(header) + bytes(table) + bytes(blocks)


def make_dfi(geo):
    """25 MHz ticks: 50 a cell, a revolution of 5,000,000, the index at its end."""
    out = bytearray(b'DFE2')
    for t in range(geo.tracks):
        for h in range(geo.heads):
            cells = ibm_track(geo, t, h)
            data = bytearray()
            now = 0
            for j, v in enumerate(cells):
                if not v:
                    continue
                when = 50 * j + 25
                gap = when - now
                while gap >= 127:
                    data.append(0x7F)
                    gap -= 127
                data.append(gap)
                now = when
            gap = 5_000_000 - now
            while gap >= 127:
                data.append(0x7F)
                gap -= 127
            data.append(0x80 | gap)
            out += struct.pack('>HHHI', t, h, 0, len(data)) + data
    return bytes(out)


# --- IPF ----------------------------------------------------------------------------------------

def ipf_record(ident, body):
    rec = bytearray(ident + struct.pack('>I', 12 + len(body)) + b'\0\0\0\0' + body)
    struct.pack_into('>I', rec, 8, zlib.crc32(bytes(rec)))
    return bytes(rec)


def ipf_element(kind, payload_count, payload=b''):
    """A stream element: type, the count in as few bytes as it needs, then the payload."""
    width = max(1, (payload_count.bit_length() + 7) // 8)
    return bytes([(width << 5) | kind]) + payload_count.to_bytes(width, 'big') + payload


def ipf_sector_stream(t, h, s, data, lead):
    idf = bytes([t, h, s + 1, 2])
    st = b''
    cells = 0
    if lead:
        st += ipf_element(3, 92, b'\x4e' * 80 + b'\x00' * 12)
        st += ipf_element(1, 6, b'\x52\x24' * 3)
        st += ipf_element(3, 51, b'\xfc' + b'\x4e' * 50)
        cells += (92 + 51) * 16 + 6 * 8
    crc1 = crc_ccitt(b'\xA1\xA1\xA1\xFE' + idf)
    crc2 = crc_ccitt(b'\xA1\xA1\xA1\xFB' + data)
    st += ipf_element(3, 12, b'\x00' * 12)
    st += ipf_element(1, 6, b'\x44\x89' * 3)
    st += ipf_element(2, 7, b'\xfe' + idf + bytes([crc1 >> 8, crc1 & 0xFF]))
    st += ipf_element(3, 34, b'\x4e' * 22 + b'\x00' * 12)
    st += ipf_element(1, 6, b'\x44\x89' * 3)
    st += ipf_element(2, 515, b'\xfb' + data + bytes([crc2 >> 8, crc2 & 0xFF]))
    st += b'\x00'
    cells += (12 + 7 + 34 + 515) * 16 + 12 * 8
    return st, cells


def make_ipf(geo):
    out = ipf_record(b'CAPS', b'')
    info = struct.pack('>21I', 1, 2, 1, 1, 1, 0, 0, geo.tracks - 1, 0, geo.heads - 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0)
    out += ipf_record(b'INFO', info)
    key = 1
    for t in range(geo.tracks):
        for h in range(geo.heads):
            streams, blocks = [], []
            total = 0
            for s in range(geo.sectors):
                st, cells = ipf_sector_stream(t, h, s, geo.sector(t, h, s), s == 0)
                streams.append(st)
                blocks.append([cells, 80 * 16])
                total += cells + 80 * 16
            blocks[-1][1] += CELLS - total
            desc_size = 32 * len(blocks)
            extra = bytearray()
            offset = desc_size
            descriptors = b''
            for (cells, gap), st in zip(blocks, streams):
                descriptors += struct.pack('>8I', cells, gap, 0, 0, 0, 0, 0x4E, offset)
                offset += len(st)
            extra = descriptors + b''.join(streams)
            data_cells = sum(b[0] for b in blocks)
            gap_cells = sum(b[1] for b in blocks)
            imge = struct.pack('>17I', t, h, 2, 1, CELLS // 8, 0, 0, data_cells, gap_cells, CELLS, len(blocks), 0, 0,
                               key, 0, 0, 0)
            out += ipf_record(b'IMGE', imge)
            out += ipf_record(b'DATA', struct.pack('>4I', len(extra), len(extra) * 8, zlib.crc32(extra), key)) + extra
            key += 1
    return out


# --- sector containers --------------------------------------------------------------------------

def make_d88(geo):
    media = 0x10 if geo.tracks > 42 else 0x00
    offsets = []
    body = b''
    at = 688
    for t in range(geo.tracks):
        for h in range(geo.heads):
            offsets.append(at + len(body))
            for s in range(geo.sectors):
                body += struct.pack('<BBBBHBBB5xH', t, h, s + 1, 2, geo.sectors, 0, 0, 0, SECTOR)
                body += geo.sector(t, h, s)
    offsets += [0] * (164 - len(offsets))
    size = 688 + len(body)
    header = b'FIXTURE'.ljust(17, b'\0') + b'\0' * 9 + bytes([0, media]) + struct.pack('<I', size)
    header += struct.pack('<164I', *offsets)
    return header + body


def make_imd(geo):
    out = bytearray(b'IMD 1.18: 01/01/2024 00:00:00\r\nzelk fixture\r\n\x1a')
    for t in range(geo.tracks):
        for h in range(geo.heads):
            out += bytes([5, t, h, geo.sectors, 2]) + bytes(range(1, geo.sectors + 1))
            for s in range(geo.sectors):
                data = geo.sector(t, h, s)
                if data == bytes([data[0]]) * SECTOR:
                    out += bytes([2, data[0]])
                else:
                    out += b'\x01' + data
    return bytes(out)


def make_cqm(geo):
    header = bytearray(133)
    header[0:3] = b'CQ\x14'
    struct.pack_into('<H', header, 3, SECTOR)
    struct.pack_into('<H', header, 11, geo.tracks * geo.heads * geo.sectors)
    struct.pack_into('<H', header, 16, geo.sectors)
    struct.pack_into('<H', header, 18, geo.heads)
    header[89] = 0
    header[90] = geo.tracks
    header[91] = geo.tracks
    comment = b'zelk fixture\0'
    struct.pack_into('<H', header, 111, len(comment))
    header[113] = 0
    header[132] = (-sum(header[:132])) & 0xFF
    blocks = bytearray()
    for t in range(geo.tracks):
        for h in range(geo.heads):
            data = geo.track(t, h)
            i = 0
            while i < len(data):
                run = 1
                while i + run < len(data) and data[i + run] == data[i] and run < 32767:
                    run += 1
                if run >= 4:
                    blocks += struct.pack('<h', -run) + bytes([data[i]])
                    i += run
                    continue
                start = i
                while i < len(data) and i - start < 32767:
                    if i + 3 < len(data) and data[i] == data[i + 1] == data[i + 2] == data[i + 3]:
                        break
                    i += 1
                blocks += struct.pack('<h', i - start) + data[start:i]
    return bytes(header) + comment + bytes(blocks)


def make_fdi(geo):
    header = bytearray(512)
    header[0:25] = b'Formatted Disk Image file'
    header[140] = 1
    struct.pack_into('>H', header, 142, geo.tracks - 1)
    header[144] = geo.heads - 1
    for t in range(geo.tracks):
        header[152 + 2 * t] = 0x01
        header[153 + 2 * t] = geo.sectors * SECTOR // 256
    return bytes(header) + geo.raw


def teledisk_content(geo):
    comment = b'zelk fixture'
    out = struct.pack('<HH6s', crc_teledisk(struct.pack('<H6s', len(comment), b'\x7c\x00\x01\x00\x00\x00') +
                                            comment),
                      len(comment), b'\x7c\x00\x01\x00\x00\x00') + comment
    for t in range(geo.tracks):
        for h in range(geo.heads):
            th = bytes([geo.sectors, t, h])
            out += th + bytes([crc_teledisk(th) & 0xFF])
            for s in range(geo.sectors):
                data = geo.sector(t, h, s)
                out += bytes([t, h, s + 1, 2, 0, crc_teledisk(data) & 0xFF])
                if data == bytes([data[0]]) * SECTOR:
                    out += struct.pack('<HBH', 5, 1, SECTOR // 2) + bytes([data[0], data[0]])
                else:
                    out += struct.pack('<HB', SECTOR + 1, 0) + data
    out += b'\xff\0\0\0'
    return out


def teledisk_header(signature, geo, drive_type):
    header = bytearray(signature + bytes([0, 0, 21, 0x00, drive_type, 0x80, 0, geo.heads]))
    header += struct.pack('<H', crc_teledisk(header))
    return bytes(header)


# --- LZHUF ---------------------------------------------------------------------------------------

N, F, THRESHOLD = 4096, 60, 2
N_CHAR = 256 - THRESHOLD + F
T = N_CHAR * 2 - 1
R = T - 1
MAX_FREQ = 0x8000

# Groups of the first code byte of a distance: (upper values, bytes each, code length).
GROUPS = [(1, 32, 3), (3, 16, 4), (8, 8, 5), (12, 4, 6), (24, 2, 7), (16, 1, 8)]
P_CODE, P_LEN = [], []
_first = 0
for _count, _size, _length in GROUPS:
    for _ in range(_count):
        P_CODE.append(_first)
        P_LEN.append(_length)
        _first += _size


class Huffman:
    """The adaptive tree of LZHUF, as the decoder keeps it."""

    def __init__(self):
        self.freq = [0] * (T + 1)
        self.prnt = [0] * (T + N_CHAR)
        self.son = [0] * T
        for i in range(N_CHAR):
            self.freq[i] = 1
            self.son[i] = i + T
            self.prnt[i + T] = i
        i, j = 0, N_CHAR
        while j <= R:
            self.freq[j] = self.freq[i] + self.freq[i + 1]
            self.son[j] = i
            self.prnt[i] = self.prnt[i + 1] = j
            i += 2
            j += 1
        self.freq[T] = 0xFFFF
        self.prnt[R] = 0

    def reconst(self):
        freq, son, prnt = self.freq, self.son, self.prnt
        j = 0
        for i in range(T):
            if son[i] >= T:
                freq[j] = (freq[i] + 1) // 2
                son[j] = son[i]
                j += 1
        i, j = 0, N_CHAR
        while j < T:
            f = freq[i] + freq[i + 1]
            freq[j] = f
            k = j - 1
            while f < freq[k]:
                k -= 1
            k += 1
            freq[k + 1:j + 1] = freq[k:j]
            freq[k] = f
            son[k + 1:j + 1] = son[k:j]
            son[k] = i
            i += 2
            j += 1
        for i in range(T):
            k = son[i]
            if k >= T:
                prnt[k] = i
            else:
                prnt[k] = prnt[k + 1] = i

    def update(self, c):
        freq, son, prnt = self.freq, self.son, self.prnt
        if freq[R] == MAX_FREQ:
            self.reconst()
        c = prnt[c + T]
        while True:
            freq[c] += 1
            k = freq[c]
            l = c + 1
            if k > freq[l]:
                l += 1
                while k > freq[l]:
                    l += 1
                l -= 1
                freq[c] = freq[l]
                freq[l] = k
                i = son[c]
                prnt[i] = l
                if i < T:
                    prnt[i + 1] = l
                j = son[l]
                son[l] = i
                prnt[j] = c
                if j < T:
                    prnt[j + 1] = c
                son[c] = j
                c = l
            c = prnt[c]
            if c == 0:
                break

    def code(self, c):
        bits = []
        k = self.prnt[c + T]
        while k != R:
            bits.append(k & 1)
            k = self.prnt[k]
        bits.reverse()
        return bits


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def flush(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
            self.acc = self.n = 0
        return bytes(self.out)


def lzhuf(data):
    """LZSS over the ring the decoder keeps (4036 spaces, then zeros) with adaptive Huffman codes."""
    history = bytearray(b'\0' * F) + bytearray(b' ' * (N - F))
    base = len(history)
    stream = history + data
    tree = Huffman()
    bits = BitWriter()
    index = {}

    def remember(p):
        if p + 3 <= len(stream):
            index.setdefault(bytes(stream[p:p + 3]), []).append(p)

    for p in range(len(history) - 2):
        remember(p)
    pos = base
    while pos < len(stream):
        best_len, best_from = 0, 0
        key = bytes(stream[pos:pos + 3])
        for cand in reversed(index.get(key, [])[-48:]):
            if pos - cand > N - 1 or pos - cand < 1:
                continue
            length = 0
            limit = min(F, len(stream) - pos)
            while length < limit and stream[cand + length] == stream[pos + length]:
                length += 1
            if length > best_len:
                best_len, best_from = length, cand
                if length == limit:
                    break
        if best_len > THRESHOLD:
            c = best_len + 253
            for b in tree.code(c):
                bits.put(b, 1)
            tree.update(c)
            distance = pos - best_from - 1
            upper = distance >> 6
            bits.put(P_CODE[upper] >> (8 - P_LEN[upper]), P_LEN[upper])
            bits.put(distance & 0x3F, 6)
            step = best_len
        else:
            c = stream[pos]
            for b in tree.code(c):
                bits.put(b, 1)
            tree.update(c)
            step = 1
        for k in range(step):
            remember(pos + k - 2)
        pos += step
    return bits.flush()


# --- the QDX judge --------------------------------------------------------------------------------

def qdx_cells(path, out):
    raw = open(path, 'rb').read()
    assert raw[:16] == b'ZELKFLOPPYIMAGE\0', 'not a current QDX file'
    geometry, heads = struct.unpack_from('<II', raw, 16)
    cylinders, resolution = geometry & 0x3FFFFFFF, geometry >> 30
    entries = (cylinders << resolution) * heads
    lines = []
    for i in range(entries):
        offset, packed, size, splice = struct.unpack_from('<IIII', raw, 32 + 16 * i)
        if not size:
            continue
        stored = zlib.decompress(raw[offset:offset + packed])
        assert len(stored) == size, 'a track inflates to another size'
        position, cells = 0, []
        for (word,) in struct.iter_unpack('<I', stored):
            position += word & 0x0FFFFFFF
            cells.append((word & 0xF0000000) | position)
        lines.append(' '.join([str(i)] + [str(c) for c in cells]))
    open(out, 'w').write('\n'.join(lines) + '\n')


def main():
    kind = sys.argv[1]
    if kind == 'qdx-cells':
        qdx_cells(sys.argv[2], sys.argv[3])
        return
    if kind == 'lzhuf':
        open(sys.argv[3], 'wb').write(lzhuf(open(sys.argv[2], 'rb').read()))
        return
    raw = open(sys.argv[2], 'rb').read()
    dims = [int(a) for a in sys.argv[4:7]] if len(sys.argv) >= 7 else [80, 2, 9]
    geo = Geometry(raw, *dims)
    drive_type = 1 if geo.tracks <= 42 else 4
    makers = {
        'd88': make_d88,
        'imd': make_imd,
        'cqm': make_cqm,
        'fdi': make_fdi,
        'mfm': make_mfm,
        'hfe': make_hfe,
        'dfi': make_dfi,
        'ipf': make_ipf,
        'td0': lambda g: teledisk_header(b'TD', g, drive_type) + teledisk_content(g),
        'td0-advanced': lambda g: teledisk_header(b'td', g, drive_type) + lzhuf(teledisk_content(g)),
    }
    open(sys.argv[3], 'wb').write(makers[kind](geo))


if __name__ == '__main__':
    main()
