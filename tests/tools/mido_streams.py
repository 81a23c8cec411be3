#!/usr/bin/env python3
"""Seeded random MIDI byte streams for the MIDI output tests, with the messages a receiver must
find in them. The messages and their bytes come from mido.

    mido_streams.py SEED OUTPUT

OUTPUT gets, for each stream:

    stream plain|running
    bytes <hex bytes>
    expect <hex bytes of one message>      (one line per message, in order)
    end

"plain" streams carry every status byte; real-time bytes fall only between messages or inside
exclusive ones. The expected messages are mido's own Parser reading of the stream.

"running" streams drop repeated channel status bytes (running status) and put real-time bytes
inside messages. mido's parser reads neither, so the expected list is written here by MIDI 1.0's
rules: running status lasts until a system common or exclusive message, and each real-time byte
comes before the message it interrupts.

Exits 77 when mido is missing.
"""
import random
import sys

try:
    import mido
except ImportError:
    sys.exit(77)

CHANNEL_TYPES = ['note_off', 'note_on', 'polytouch', 'control_change', 'program_change', 'aftertouch', 'pitchwheel']
COMMON_TYPES = ['sysex', 'quarter_frame', 'songpos', 'song_select', 'tune_request']
REALTIME_TYPES = ['clock', 'start', 'continue', 'stop', 'active_sensing', 'reset']


def random_message(rng, previous):
    # Repeats of the previous channel message's kind give running status its chances.
    if previous is not None and not previous.is_realtime and previous.type in CHANNEL_TYPES and rng.random() < 0.5:
        kind, channel = previous.type, previous.channel
    else:
        kind = rng.choice(CHANNEL_TYPES * 3 + COMMON_TYPES)
        channel = rng.choice([0, 0, 1, 9, 15])
    if kind in ('note_off', 'note_on'):
        return mido.Message(kind, channel=channel, note=rng.randrange(128), velocity=rng.randrange(128))
    if kind == 'polytouch':
        return mido.Message(kind, channel=channel, note=rng.randrange(128), value=rng.randrange(128))
    if kind == 'control_change':
        return mido.Message(kind, channel=channel, control=rng.randrange(128), value=rng.randrange(128))
    if kind == 'program_change':
        return mido.Message(kind, channel=channel, program=rng.randrange(128))
    if kind == 'aftertouch':
        return mido.Message(kind, channel=channel, value=rng.randrange(128))
    if kind == 'pitchwheel':
        return mido.Message(kind, channel=channel, pitch=rng.randrange(-8192, 8192))
    if kind == 'sysex':
        length = rng.choice([0, 1, 2, 3, 4, 5, 7, 8, 11, rng.randrange(64)])
        return mido.Message(kind, data=[rng.randrange(128) for _ in range(length)])
    if kind == 'quarter_frame':
        return mido.Message(kind, frame_type=rng.randrange(8), frame_value=rng.randrange(16))
    if kind == 'songpos':
        return mido.Message(kind, pos=rng.randrange(16384))
    if kind == 'song_select':
        return mido.Message(kind, song=rng.randrange(128))
    return mido.Message(kind)


def realtime_byte(rng):
    return mido.Message(rng.choice(REALTIME_TYPES)).bytes()[0]


def plain_stream(rng, count):
    data = []
    previous = None
    for _ in range(count):
        if rng.random() < 0.2:
            data.append(realtime_byte(rng))
        message = random_message(rng, previous)
        previous = message
        body = message.bytes()
        if message.type == 'sysex':
            inside = body[1:-1]
            for _ in range(rng.randrange(3)):
                inside.insert(rng.randrange(len(inside) + 1), realtime_byte(rng))
            body = [body[0]] + inside + [body[-1]]
        data.extend(body)
    parser = mido.Parser()
    parser.feed(bytes(data))
    return data, [message.bytes() for message in parser]


def running_stream(rng, count):
    data = []
    expected = []
    running = None
    previous = None
    for _ in range(count):
        message = random_message(rng, previous)
        previous = message
        full = message.bytes()
        body = list(full)
        if full[0] < 0xF0:
            if full[0] == running:
                body = body[1:]
            running = full[0]
        else:
            running = None
        # Real-time bytes anywhere before the message's last byte, in the order they are sent.
        positions = sorted(rng.randrange(len(body)) for _ in range(rng.choice([0, 0, 1, 1, 2])))
        realtime = [realtime_byte(rng) for _ in positions]
        for index, byte in enumerate(body):
            data.extend(realtime[i] for i, at in enumerate(positions) if at == index)
            data.append(byte)
        expected.extend([byte] for byte in realtime)
        expected.append(full)
    return data, expected


def main():
    seed, output = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(seed)
    with open(output, 'w') as out:
        for make, name in ((plain_stream, 'plain'), (running_stream, 'running')):
            for _ in range(4):
                data, expected = make(rng, 250)
                out.write('stream %s\n' % name)
                out.write('bytes %s\n' % bytes(data).hex())
                for message in expected:
                    out.write('expect %s\n' % bytes(message).hex())
                out.write('end\n')


if __name__ == '__main__':
    main()
