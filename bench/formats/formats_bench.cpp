// The image formats beside plain code doing their core work: a PC dump loaded against building
// its tracks directly and saved against recovering their bits; a QDX flux image loaded against
// inflating its tracks; Teledisk's LZHUF decoder against inflating as many bytes; a WAV tape
// loaded against widening its samples.
#include "bench/support/benchsupport.h"

#include "formats/cassimg.h"
#include "formats/flopimg.h"
#include "formats/pc_dsk.h"
#include "formats/qdx_dsk.h"
#include "formats/td0_dsk.h"

#include "lib/util/ioprocs.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

using fmt = floppy_image_format_t;

// A 1.44 MB dump of varied bytes and its tracks' sector tables.
struct pc_dump
{
    // 1474560 is 80 tracks x 2 heads x 18 sectors x 512 bytes. The i / 509 term shifts the pattern
    // every 509 bytes, so neighbouring sectors differ.
    pc_dump() : bytes(1474560)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = u8(i * 131 + i / 509);
    }
    std::vector<u8> bytes;
};

pc_dump &dump()
{
    static pc_dump d;
    return d;
}

void BM_pc_load(benchmark::State &state)
{
    dump(); // made before the timing
    for (auto _ : state)
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        // The reader returned by ram_read is a temporary that lives until the whole load call has
        // returned. A new image per iteration puts its construction into the time, as in the
        // reference.
        FLOPPY_PC_FORMAT.load(*util::ram_read(dump().bytes.data(), dump().bytes.size()), floppy_image::FORM_3_5IN, {},
                              &image);
        benchmark::DoNotOptimize(image.get_buffer(79, 1).data());
    }
}
BENCHMARK(BM_pc_load);

void BM_reference_build_pc_tracks(benchmark::State &state)
{
    dump(); // made before the timing
    for (auto _ : state)
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        // The dump runs by track, then head, then sector. Track 1, head 0, sector index 0 starts
        // at (2 * 18) * 512 = 18432, and the last sector, at 2879 * 512 = 1474048, ends exactly at
        // the dump's end.
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
            {
                fmt::desc_pc_sector sectors[18];
                for (int s = 0; s < 18; ++s)
                    sectors[s] = {u8(t), u8(h), u8(s + 1), 2, 512, dump().bytes.data() + ((t * 2 + h) * 18 + s) * 512,
                                  false, false};
                fmt::build_pc_track_mfm(t, h, &image, 200000, 18, sectors, 108, 80, 50, 22);
            }
        benchmark::DoNotOptimize(image.get_buffer(79, 1).data());
    }
}
BENCHMARK(BM_reference_build_pc_tracks);

floppy_image &loaded_pc()
{
    static std::unique_ptr<floppy_image> const image = []
    {
        auto i = std::make_unique<floppy_image>(84, 2, floppy_image::FORM_3_5IN);
        FLOPPY_PC_FORMAT.load(*util::ram_read(dump().bytes.data(), dump().bytes.size()), floppy_image::FORM_3_5IN, {},
                              i.get());
        return i;
    }();
    return *image;
}

void BM_pc_save(benchmark::State &state)
{
    loaded_pc(); // made before the timing
    for (auto _ : state)
    {
        std::vector<u8> out;
        FLOPPY_PC_FORMAT.save(*util::vector_read_write(out), {}, &loaded_pc());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_pc_save);

void BM_reference_bitstreams(benchmark::State &state)
{
    loaded_pc(); // made before the timing
    for (auto _ : state)
        for (int t = 0; t < 80; ++t)
            for (int h = 0; h < 2; ++h)
            {
                // 200,000 cells per 200 ms revolution are 1000 ns each. This recovers the raw bits
                // of all 160 tracks without looking for sectors in them.
                fmt::bitstream const bits = fmt::generate_bitstream_from_track(t, h, 1000, &loaded_pc());
                benchmark::DoNotOptimize(bits.size());
            }
}
BENCHMARK(BM_reference_bitstreams);

// An 84 x 2 flux image: each track a transition every 2 to 4 us, saved as QDX.
struct qdx_file
{
    qdx_file()
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        u32 seed = 1;
        for (int t = 0; t < 84; ++t)
            for (int h = 0; h < 2; ++h)
            {
                std::vector<u32> &cells = image.get_buffer(t, h);
                // Positions in ns rise strictly from 1000. The step is 2000 plus 0, 1000 or 2000,
                // taken from the seed's upper bits because the low bits of such a generator repeat
                // quickly. Stopping 5000 short keeps the last transition clear of the revolution's
                // end.
                for (u32 p = 1000; p < floppy_image::REVOLUTION - 5000;)
                {
                    cells.push_back(p);
                    seed = seed * 1103515245 + 12345;
                    p += 2000 + (seed >> 16) % 3 * 1000;
                }
                // The track as QDX keeps it: deltas packed in 32 bits, deflated.
                std::vector<u8> raw;
                for (std::size_t i = 0; i < cells.size(); ++i)
                {
                    // The first entry is kept whole and the rest as differences: 1000, 3000, 6000
                    // become 1000, 2000, 3000.
                    u32 const delta = i ? cells[i] - cells[i - 1] : cells[i];
                    raw.insert(raw.end(), reinterpret_cast<u8 const *>(&delta),
                               reinterpret_cast<u8 const *>(&delta) + 4);
                }
                // size goes in as the buffer's capacity, the worst case, and comes out as the
                // packed length, to which the buffer is then cut. The unpacked length is stored
                // beside it because a zlib stream does not state it.
                uLongf size = compressBound(uLong(raw.size()));
                std::vector<u8> packed(size);
                compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6);
                packed.resize(size);
                tracks.push_back({std::move(packed), raw.size()});
            }
        FLOPPY_QDX_FORMAT.save(*util::vector_read_write(bytes), {}, &image);
    }
    std::vector<u8> bytes;
    struct track
    {
        std::vector<u8> packed;
        std::size_t size;
    };
    std::vector<track> tracks;
};

qdx_file &qdx()
{
    static qdx_file f;
    return f;
}

void BM_qdx_load(benchmark::State &state)
{
    qdx(); // made before the timing
    for (auto _ : state)
    {
        floppy_image image(84, 2, floppy_image::FORM_3_5IN);
        FLOPPY_QDX_FORMAT.load(*util::ram_read(qdx().bytes.data(), qdx().bytes.size()), floppy_image::FORM_3_5IN, {},
                               &image);
        benchmark::DoNotOptimize(image.get_buffer(83, 1).data());
    }
}
BENCHMARK(BM_qdx_load);

void BM_reference_uncompress(benchmark::State &state)
{
    qdx(); // made before the timing
    std::vector<u8> out;
    for (auto _ : state)
        for (auto const &t : qdx().tracks)
        {
            out.resize(t.size);
            // uncompress reads size as the room available and overwrites it with the length
            // produced, so it is set again for each track.
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, t.packed.data(), uLong(t.packed.size()));
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_reference_uncompress);

// Teledisk's "td" images: 1 MiB of disk-like content (text, fill runs, tables and noise) packed
// by the LZHUF encoder below, and the same content deflated at level 6.
class lzhuf_encoder
{
public:
    // Greedy LZSS over the ring the decoder starts with (4036 spaces at its write position, zeros
    // behind), each symbol coded by a tree that the decoder's own class keeps in step.
    static std::vector<u8> encode(std::vector<u8> const &data)
    {
        // Taken from the decoder's class so that both sides agree. N is the ring's size, F the
        // longest match, and a match must be longer than THRESHOLD to be coded.
        constexpr int N = td0dsk_t::N, F = td0dsk_t::F, THRESHOLD = td0dsk_t::THRESHOLD;
        // The ring's bytes in the order the decoder wrote them: F zeros, then the spaces.
        std::size_t const base = N;
        std::vector<u8> stream(base + data.size(), ' ');
        std::fill_n(stream.begin(), F, 0);
        std::copy(data.begin(), data.end(), stream.begin() + std::ptrdiff_t(base));

        lzhuf_encoder e;
        // head gives the newest position for each hash of three bytes, previous the next older one
        // with the same hash, and -1 ends the chain.
        std::vector<int> head(1 << 16, -1), previous(stream.size(), -1);
        // The bytes 0x61, 0x62, 0x63 give 0x6100 ^ 0x620 ^ 0x63 = 0x6743. Different triples can
        // share a key, so a candidate is still compared from its first byte.
        auto const key = [&](std::size_t p) { return (stream[p] << 8 ^ stream[p + 1] << 4 ^ stream[p + 2]) & 0xffff; };
        auto const remember = [&](std::size_t p)
        {
            // key reads three bytes, so the last two positions of the stream have none; the search
            // below needs limit >= 3 for the same reason.
            if (p + 3 <= stream.size())
            {
                previous[p] = head[key(p)];
                head[key(p)] = int(p);
            }
        };
        // The ring's last two positions are left to the main loop, as their three bytes reach into
        // the data.
        for (std::size_t p = 0; p + 2 < base; ++p)
            remember(p);
        for (std::size_t pos = base; pos < stream.size();)
        {
            std::size_t const limit = std::min<std::size_t>(F, stream.size() - pos);
            std::size_t best_length = 0, best_from = 0;
            if (limit >= 3)
                for (int cand = head[key(pos)], tries = 48; cand >= 0 && tries; cand = previous[cand], --tries)
                {
                    // The chain runs from newest to oldest, so once one candidate is too far back
                    // the rest are too.
                    if (pos - std::size_t(cand) > N - 1)
                        break;
                    std::size_t length = 0;
                    // The comparison may run past pos into the bytes being coded: a long run of
                    // one value becomes a match with a short distance that repeats its own output.
                    while (length < limit && stream[std::size_t(cand) + length] == stream[pos + length])
                        ++length;
                    // Only a longer match replaces the best one, so among equals the nearest wins.
                    if (length > best_length)
                    {
                        best_length = length;
                        best_from = std::size_t(cand);
                        if (length == limit)
                            break;
                    }
                }
            std::size_t step = 1;
            if (best_length > THRESHOLD)
            {
                // Symbols up to 255 are literal bytes, so the shortest coded match, THRESHOLD + 1,
                // becomes 256. The distance is stored less one: 3 back is written as 2.
                e.symbol(int(best_length) + 255 - THRESHOLD);
                u32 const distance = u32(pos - best_from - 1);
                int const upper = int(distance >> 6);
                // The distance's upper six bits in groups of 32, 16, 8, 4, 2 and 1 first bytes.
                static constexpr int groups[6][3] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5},
                                                     {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
                int first = 0, value = 0;
                for (auto const &g : groups)
                {
                    // A group holds its number of values, the first bytes each one covers and its
                    // code length. For upper 5 the first two groups are passed, leaving value 4
                    // and first 80; 80 + 1 * 8 = 88, shifted right by 3, gives 11, written in 5
                    // bits as 01011.
                    if (upper < value + g[0])
                    {
                        e.put(u32(first + (upper - value) * g[1]) >> (8 - g[2]), g[2]);
                        break;
                    }
                    value += g[0];
                    first += g[0] * g[1];
                }
                e.put(distance & 0x3f, 6);
                step = best_length;
            }
            else
                e.symbol(stream[pos]);
            // Positions are remembered two bytes late, once the last of their three bytes has been
            // coded. At the first data byte this takes in the ring's second to last position.
            for (std::size_t k = 0; k < step; ++k)
                if (pos + k >= 2)
                    remember(pos + k - 2);
            pos += step;
        }
        // Bits left over are moved to the top of a last byte: 101 becomes 10100000.
        if (e.m_count)
            e.m_out.push_back(u8(e.m_bits << (8 - e.m_count)));
        return std::move(e.m_out);
    }

private:
    // The tree's class asks for a reader; the encoder gives it an empty one and uses only its tree
    // functions. StartHuff sets the tree up before the first symbol.
    lzhuf_encoder() : m_none(util::ram_read(nullptr, 0)), m_tree(*m_none, 0) { m_tree.StartHuff(); }

    void symbol(int c)
    {
        // The code is taken before the update, because the decoder can change its tree only after
        // it has read the symbol. The other order would set the two trees apart.
        int length = 0;
        u32 const code = m_tree.code_of(c, length);
        put(code, length);
        m_tree.update(c);
    }

    void put(u32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            m_bits = (m_bits << 1) | ((value >> i) & 1);
            if (++m_count == 8)
            {
                m_out.push_back(u8(m_bits));
                m_bits = m_count = 0;
            }
        }
    }

    // Declared before m_tree, which is constructed from it.
    util::random_read::ptr m_none;
    td0dsk_t m_tree;
    std::vector<u8> m_out;
    u32 m_bits = 0;
    int m_count = 0;
};

struct lzhuf_input
{
    static constexpr std::size_t OUTPUT = 1 << 20;
    lzhuf_input()
    {
        static char const *const words[] = {"READ",  "WRITE",   "SECTOR", "TRACK", "DRIVE",      " ",
                                            "PRINT", "GOTO",    "10",     "20",    "FOR I=1 TO", "NEXT",
                                            "\r\n",  "DIM A$(", "):",     "\"FILE"};
        u32 seed = 7;
        // Yields 0 to 65535, the seed's upper half; the fixed start makes the content the same in
        // each run.
        auto const next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
        while (plain.size() < OUTPUT)
        {
            switch (next() % 4)
            {
            case 0: // text
                for (int i = 0, n = int(next() % 200); i < n; ++i)
                    for (char const *w = words[next() % std::size(words)]; *w; ++w)
                        plain.push_back(u8(*w));
                break;
            case 1: // a formatted sector's fill
                plain.insert(plain.end(), 128 << (next() % 3), 0xe5);
                break;
            case 2: // a table of small numbers
                for (int i = 0, n = int(next() % 300); i < n; ++i)
                    plain.push_back(u8(i / 3 + next() % 4));
                break;
            default: // noise
                for (int i = 0, n = int(next() % 100); i < n; ++i)
                    plain.push_back(u8(next()));
            }
        }
        // The last piece may overshoot, so the content is cut to exactly OUTPUT bytes.
        plain.resize(OUTPUT);
        coded = lzhuf_encoder::encode(plain);
        // The stream must decode to the content, or the comparison would be of other work.
        std::vector<u8> back(OUTPUT);
        util::random_read::ptr const io = util::ram_read(coded.data(), coded.size());
        td0dsk_t decoder(*io, 0);
        decoder.init_Decode();
        // Both the length and the bytes must match; otherwise the program stops instead of timing
        // the stream.
        if (decoder.Decode(back.data(), int(back.size())) != int(OUTPUT) || back != plain)
        {
            std::fputs("the LZHUF encoder's stream does not decode to its content\n", stderr);
            std::abort();
        }
        uLongf size = compressBound(uLong(plain.size()));
        deflated.resize(size);
        compress2(deflated.data(), &size, plain.data(), uLong(plain.size()), 6);
        deflated.resize(size);
    }
    std::vector<u8> plain;
    std::vector<u8> coded;
    std::vector<u8> deflated;
};

lzhuf_input &lzhuf()
{
    static lzhuf_input l;
    return l;
}

void BM_td0_lzhuf_decode(benchmark::State &state)
{
    lzhuf(); // made before the timing
    std::vector<u8> out(lzhuf_input::OUTPUT);
    for (auto _ : state)
    {
        util::random_read::ptr const io = util::ram_read(lzhuf().coded.data(), lzhuf().coded.size());
        td0dsk_t decoder(*io, 0);
        decoder.init_Decode();
        benchmark::DoNotOptimize(decoder.Decode(out.data(), int(out.size())));
    }
    // Both sides count the unpacked bytes, so their rates can be compared directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(lzhuf_input::OUTPUT));
}
BENCHMARK(BM_td0_lzhuf_decode)->Unit(benchmark::kMillisecond);

void BM_reference_inflate(benchmark::State &state)
{
    lzhuf(); // made before the timing
    std::vector<u8> out(lzhuf_input::OUTPUT);
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, lzhuf().deflated.data(), uLong(lzhuf().deflated.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(lzhuf_input::OUTPUT));
}
BENCHMARK(BM_reference_inflate)->Unit(benchmark::kMillisecond);

// Ten minutes of 44.1 kHz mono 16-bit samples, as a WAV file.
struct wav_tape
{
    wav_tape() : samples(44100 * 600)
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = s16(i * 7919);
        u32 const size = u32(samples.size() * 2);
        auto const le = [this](u32 v, int n)
        {
            // Lowest byte first: 44100 is 0xac44, so le(44100, 4) adds 44 ac 00 00.
            for (int i = 0; i < n; ++i)
                bytes.push_back(u8(v >> (8 * i)));
        };
        bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
        // The RIFF length counts what follows it: 4 bytes of WAVE, 24 of the format chunk, 8 of
        // the data chunk's head, and the samples.
        le(size + 36, 4);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        le(16, 4), le(1, 2), le(1, 2), le(44100, 4), le(88200, 4), le(2, 2), le(16, 2);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        le(size, 4);
        bytes.insert(bytes.end(), reinterpret_cast<u8 const *>(samples.data()),
                     reinterpret_cast<u8 const *>(samples.data() + samples.size()));
    }
    std::vector<s16> samples;
    std::vector<u8> bytes;
};

wav_tape &tape()
{
    static wav_tape t;
    return t;
}

void BM_wav_load(benchmark::State &state)
{
    tape(); // made before the timing
    for (auto _ : state)
    {
        // The reader takes a vector it may write to, so the file is copied each time;
        // BM_reference_widen makes the same copy. file is declared before image and so outlives
        // it.
        std::vector<u8> file = tape().bytes;
        cassette_image::ptr image;
        cassette_image::open_choices(util::vector_read_write(file), "wav", nullptr, cassette_image::CASS_FLAG_READONLY,
                                     image);
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_wav_load)->Unit(benchmark::kMillisecond);

void BM_reference_widen(benchmark::State &state)
{
    tape(); // made before the timing
    for (auto _ : state)
    {
        std::vector<u8> file = tape().bytes;
        std::vector<s32> wide;
        wide.reserve(tape().samples.size());
        // The samples start after a header of 12 + 24 + 8 = 44 bytes, an even offset that suits
        // s16 reads.
        s16 const *const in = reinterpret_cast<s16 const *>(file.data() + 44);
        // The 16 bits move to the top of the 32: 1 becomes 65536 and -32768 becomes -2147483648.
        for (std::size_t i = 0; i < tape().samples.size(); ++i)
            wide.push_back(s32(in[i]) << 16);
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_reference_widen)->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_pc_load", "BM_reference_build_pc_tracks", 1.5);
ZELK_BENCH_RATIO("BM_pc_save", "BM_reference_bitstreams", 1.3);
ZELK_BENCH_RATIO("BM_qdx_load", "BM_reference_uncompress", 1.3);
ZELK_BENCH_RATIO("BM_td0_lzhuf_decode", "BM_reference_inflate", 4.0);
ZELK_BENCH_RATIO("BM_wav_load", "BM_reference_widen", 2.0);
