// The image formats beside plain code doing their core work: a PC dump loaded against building
// its tracks directly and saved against recovering their bits; a QDX flux image loaded against
// inflating its tracks; Teledisk's LZHUF decoder against inflating as many bytes; a WAV tape
// loaded against widening its samples.
#include "benchsupport.h"

#include "cassimg.h"
#include "flopimg.h"
#include "pc_dsk.h"
#include "qdx_dsk.h"
#include "td0_dsk.h"

#include "ioprocs.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using fmt = floppy_image_format_t;

// A 1.44 MB dump of varied bytes and its tracks' sector tables.
struct pc_dump
{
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
                    u32 const delta = i ? cells[i] - cells[i - 1] : cells[i];
                    raw.insert(raw.end(), reinterpret_cast<u8 const *>(&delta),
                               reinterpret_cast<u8 const *>(&delta) + 4);
                }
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
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, t.packed.data(), uLong(t.packed.size()));
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_reference_uncompress);

// Teledisk's "td" images: every bit sequence is a valid LZHUF stream, so varied bytes decode to
// 1 MiB of output; deflate gets a stream that inflates to as many bytes of the same kind.
struct lzhuf_input
{
    static constexpr std::size_t OUTPUT = 1 << 20;
    lzhuf_input() : coded(OUTPUT / 2)
    {
        u32 seed = 7;
        for (u8 &b : coded)
            b = u8((seed = seed * 1103515245 + 12345) >> 16);
        std::vector<u8> plain(OUTPUT);
        util::random_read::ptr const io = util::ram_read(coded.data(), coded.size());
        td0dsk_t decoder(*io, 0);
        decoder.init_Decode();
        plain.resize(std::size_t(decoder.Decode(plain.data(), int(plain.size()))));
        uLongf size = compressBound(uLong(plain.size()));
        deflated.resize(size);
        compress2(deflated.data(), &size, plain.data(), uLong(plain.size()), 6);
        deflated.resize(size);
        produced = plain.size();
    }
    std::vector<u8> coded;
    std::vector<u8> deflated;
    std::size_t produced = 0;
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
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(lzhuf().produced));
}
BENCHMARK(BM_td0_lzhuf_decode)->Unit(benchmark::kMillisecond);

void BM_reference_inflate(benchmark::State &state)
{
    lzhuf(); // made before the timing
    std::vector<u8> out(lzhuf().produced);
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, lzhuf().deflated.data(), uLong(lzhuf().deflated.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(lzhuf().produced));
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
            for (int i = 0; i < n; ++i)
                bytes.push_back(u8(v >> (8 * i)));
        };
        bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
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
        s16 const *const in = reinterpret_cast<s16 const *>(file.data() + 44);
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
ZELK_BENCH_RATIO("BM_wav_load", "BM_reference_widen", 2.0);
