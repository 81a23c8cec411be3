"""INP files read and written with Python's own zlib and struct, for the recording tests.

check FILE EXPECTED SYSNAME APPNAME BASETIME PERIOD ANALOGS
    The file's header, its zlib stream and every frame against EXPECTED, one line per frame:
    seconds attoseconds then per port defvalue digital and per analog field accum previous
    sensitivity reverse. ANALOGS gives the analog field count of each port ("0,0,2"). From the
    second frame on, frames follow one another by PERIOD attoseconds exactly.
rewrite SOURCE TARGET CHOSEN SPEC
    SOURCE's frames written again to TARGET at zlib level 6, with header and frame changes from
    the JSON SPEC; the digital values Python chose for the digital ports go to CHOSEN.
ctime SECONDS
    time.ctime of the time, with its line end.
speeds FILE ANALOGS
    The speed value of every frame.
"""
import json
import struct
import sys
import time
import zlib

ATTO = 10**18


def read_inp(path):
    data = open(path, 'rb').read()
    stream = zlib.decompressobj()
    body = stream.decompress(data[64:]) + stream.flush()
    return data[:64], body, stream.eof, stream.unused_data


def frames(body, analogs):
    size = 16 + sum(8 + 13 * count for count in analogs)
    if len(body) % size:
        raise SystemExit('frame data of %d bytes is no whole number of %d-byte frames' % (len(body), size))
    result = []
    for offset in range(0, len(body), size):
        seconds, atto, speed = struct.unpack_from('<iqI', body, offset)
        pos = offset + 16
        ports = []
        for count in analogs:
            defvalue, digital = struct.unpack_from('<II', body, pos)
            pos += 8
            fields = []
            for _ in range(count):
                fields.append(list(struct.unpack_from('<iiiB', body, pos)))
                pos += 13
            ports.append([defvalue, digital, fields])
        result.append([seconds, atto, speed, ports])
    return result


def check(path, expected_path, sysname, appname, basetime, period, analogs):
    header, body, eof, unused = read_inp(path)
    magic, base, major, minor, reserved, name, app = struct.unpack('<8sqBBH12s32s', header)
    problems = []
    if magic != b'ZELKINP\0':
        problems.append('magic %r' % magic)
    if base != int(basetime):
        problems.append('base time %d, not %s' % (base, basetime))
    if (major, minor, reserved) != (3, 0, 0):
        problems.append('version %d.%d reserved %d' % (major, minor, reserved))
    if name.rstrip(b'\0') != sysname.encode()[:12]:
        problems.append('name %r' % name)
    if app.rstrip(b'\0') != appname.encode()[:32]:
        problems.append('program %r' % app)
    if not eof or unused:
        problems.append('the zlib stream does not end properly (eof %s, %d bytes after)' % (eof, len(unused)))
    counts = [int(n) for n in analogs.split(',')]
    got = frames(body, counts)
    expected = [[int(v) for v in line.split()] for line in open(expected_path) if line.strip()]
    if len(got) != len(expected):
        problems.append('%d frames, expected %d' % (len(got), len(expected)))
    if got and (got[0][0], got[0][1]) != (0, 0):
        problems.append('the first frame is at %d.%018d' % (got[0][0], got[0][1]))
    for i in range(2, len(got)):
        before = got[i - 1][0] * ATTO + got[i - 1][1]
        now = got[i][0] * ATTO + got[i][1]
        if now - before != int(period):
            problems.append('frame %d follows the one before after %d attoseconds' % (i, now - before))
    for i, (frame, want) in enumerate(zip(got, expected)):
        flat = [frame[0], frame[1]]
        for defvalue, digital, fields in frame[3]:
            flat += [defvalue, digital]
            for field in fields:
                flat += field
        if flat != want:
            problems.append('frame %d: %s, expected %s' % (i, flat, want))
    print('\n'.join(problems[:10]) if problems else 'ok')


def rewrite(source, target, chosen_path, spec_path):
    spec = json.load(open(spec_path))
    header, body, _, _ = read_inp(source)
    analogs = spec['analogs']
    got = frames(body, analogs)
    header = bytearray(header)
    if 'base' in spec:
        struct.pack_into('<q', header, 8, spec['base'])
    if 'minor' in spec:
        header[17] = spec['minor']
    if 'name' in spec:
        header[20:32] = spec['name'].encode()[:12].ljust(12, b'\0')
    chosen = []
    out = bytearray()
    for i, (seconds, atto, speed, ports) in enumerate(got):
        if str(i) in spec.get('times', {}):
            atto += spec['times'][str(i)]
        speed = spec.get('speed', speed)
        out += struct.pack('<iqI', seconds, atto, speed)
        values = []
        for p, (defvalue, digital, fields) in enumerate(ports):
            if p in spec.get('digital_ports', []):
                digital = (i * 7 + p * 3) & 0x03
                values.append(digital ^ defvalue)
            out += struct.pack('<II', defvalue, digital)
            for accum, previous, sensitivity, reverse in fields:
                sensitivity = spec.get('sensitivity', sensitivity)
                reverse = spec.get('reverse', reverse)
                out += struct.pack('<iiiB', accum, previous, sensitivity, reverse)
        chosen.append(' '.join(str(v) for v in values))
    data = zlib.compress(bytes(out), 6)
    if 'cut' in spec:
        data = data[:spec['cut']]
    open(target, 'wb').write(bytes(header) + data)
    open(chosen_path, 'w').write('\n'.join(chosen) + '\n')


if __name__ == '__main__':
    if sys.argv[1] == 'check':
        check(*sys.argv[2:9])
    elif sys.argv[1] == 'rewrite':
        rewrite(*sys.argv[2:6])
    elif sys.argv[1] == 'speeds':
        _, body, _, _ = read_inp(sys.argv[2])
        print(' '.join(str(frame[2]) for frame in frames(body, [int(n) for n in sys.argv[3].split(',')])))
    elif sys.argv[1] == 'ctime':
        sys.stdout.write(time.ctime(int(sys.argv[2])) + '\n')
