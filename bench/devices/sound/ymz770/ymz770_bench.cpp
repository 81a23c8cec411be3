// The YMZ770's stream update over one second (16,000 samples) with 8 looping mono channels and a
// running sequence, beside the decoding of the same frames alone: the chip's own work is the
// difference. The phrase is 1 s of a sweep made at set-up by sox and twolame, then mp2amm.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "emu/memory/emumem.h"
#include "emu/sound.h"
#include "devices/sound/ymz770/ymz770.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <fstream>
#include <iterator>
#include <vector>

// One benchmark drives the whole chip and the other only the decoder, both on the ROM image that
// sound_rom() builds around the generated phrase. This struct gives the first one a way to call
// the device's stream update directly, filling buffers the benchmark owns, so no sound system
// scheduling enters the time. The phrase is made once and cached, and an empty one marks a failed
// set-up that both benchmarks check. Chip and decoders carry on from where the previous iteration
// left them, wrapping round to the phrase's start as needed.
struct ymz770_test_access
{
    static sound_stream &stream(ymz770_device &d) { return *d.m_output_stream; }
    static void update(ymz770_device &d, std::vector<write_stream_view> &outputs)
    {
        std::vector<read_stream_view> const inputs;
        d.sound_stream_update(*d.m_output_stream, inputs, outputs);
    }
};

namespace
{

using namespace zelk::test;

std::vector<u8> const &phrase()
{
    // An empty result is cached as well, so after a failure the tools are not started again for
    // the second benchmark.
    static std::vector<u8> const data = []
    {
        zelk::bench::scratch_folder folder("ymz770_bench");
        char const *dir = folder.path.c_str();
        using zelk::bench::run_program;
        if (!folder.problem.empty() ||
            run_program(
                {"sox", "-n", "-r", "16000", "-c", "1", "p.wav", "synth", "1", "sine", "100-7000", "vol", "0.5"}, true,
                dir) ||
            run_program({"twolame", "--quiet", "-m", "m", "-b", "64", "p.wav", "p.mp2"}, true, dir) ||
            run_program({ZELK_MP2AMM, "p.mp2", "p.amm"}, true, dir))
            return std::vector<u8>();
        std::ifstream in(folder.path / "p.amm", std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return data;
}

// Phrase 0 at 0x800; sequence 0 at its end writes the master volume, waits and loops.
std::vector<u8> sound_rom()
{
    std::vector<u8> rom(0x800, 0);
    // The sequence lies directly behind the phrase, so its address depends on the length the
    // encoder produced.
    std::size_t const seq = 0x800 + phrase().size();
    rom[1] = 0x00, rom[2] = 0x08, rom[3] = 0x00;
    // The address is stored high byte first, like the phrase's above. A phrase of 8,000 bytes
    // would put the sequence at 0x2740, stored as 00 27 40.
    rom[0x401] = u8(seq >> 16), rom[0x402] = u8(seq >> 8), rom[0x403] = u8(seq);
    rom.insert(rom.end(), phrase().begin(), phrase().end());
    for (u8 b : {0x01, 0x80, 0x0e, 0x00, 0x01, 0x7f, 0x0e, 0x00, 0x0f, 0x00})
        rom.push_back(b);
    return rom;
}

void BM_Ymz770_8ch(benchmark::State &state)
{
    if (phrase().empty())
    {
        state.SkipWithError("no phrase: sox, twolame or mp2amm failed");
        return;
    }
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("ymz", YMZ770, 0); });
    test_machine machine(driver_rigplain);
    std::vector<u8> const rom = sound_rom();
    // The region carries the device's own tag and is filled before the device is resolved and
    // started, so the ROM is in place by the time the chip looks for it.
    memory_region *const region =
        machine.machine().memory().region_alloc(":ymz", u32(rom.size()), 1, endianness_t::little);
    std::copy(rom.begin(), rom.end(), region->base());
    machine.device<ymz770_device>("ymz").resolve_post_map();
    machine.start_all_devices();
    ymz770_device &chip = machine.device<ymz770_device>("ymz");
    // A register write takes two bus writes: the register number at offset 0, then its value at
    // offset 1.
    auto reg = [&](u8 r, u8 d)
    {
        chip.write(0, r);
        chip.write(1, d);
    };
    reg(0x02, 0x10);
    // Each channel owns four consecutive registers from 0x40 on, so channel 7 uses 0x5c to 0x5f.
    // The write that starts it comes last, after its other settings.
    for (int ch = 0; ch < 8; ch++)
    {
        reg(u8(0x40 + 4 * ch), 0);
        reg(u8(0x41 + 4 * ch), 0x40);
        reg(u8(0x42 + 4 * ch), u8(2 * ch));
        reg(u8(0x43 + 4 * ch), 3);
    }
    // The sequence is set up in the same order: its number first, then the value that starts it.
    reg(0x80, 0);
    reg(0x81, 3);
    // 16,000 samples are one second at the chip's rate, so one iteration's time is the cost of a
    // second of sound.
    stream_buffer left(16000), right(16000);
    std::vector<write_stream_view> outputs{write_stream_view(read_stream_view(&left, 0, 16000, 1.0f)),
                                           write_stream_view(read_stream_view(&right, 0, 16000, 1.0f))};
    for (auto _ : state)
    {
        ymz770_test_access::update(chip, outputs);
        benchmark::DoNotOptimize(left.data());
    }
}

void BM_Decode_SameFrames(benchmark::State &state)
{
    std::vector<u8> const rom = sound_rom();
    if (phrase().empty())
    {
        state.SkipWithError("no phrase");
        return;
    }
    // The decoder works in bit positions, so the phrase at byte 0x800 starts at bit 16,384.
    int const start = 0x800 * 8, limit = int(rom.size() * 8);
    std::vector<std::unique_ptr<mpeg_audio>> decoders;
    std::vector<int> positions(8, start);
    // Each channel needs its own decoder, because the synthesis keeps state from one frame to the
    // next.
    for (int i = 0; i < 8; i++)
        decoders.push_back(std::make_unique<mpeg_audio>(rom.data(), mpeg_audio::ACCEPT_AMM, false, 0));
    std::vector<s16> out(4096);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 8; ch++)
            for (int samples = 0; samples < 16000;)
            {
                int count = 0, rate, channels;
                // Either no frame or an empty one sends the channel back to the phrase's start.
                // The test on count matters: a call that succeeds with no samples would otherwise
                // leave the total where it was.
                if (!decoders[ch]->decode_buffer(positions[ch], limit, out.data(), count, rate, channels) || !count)
                {
                    positions[ch] = start;
                    continue;
                }
                benchmark::DoNotOptimize(out.data());
                // Whole frames are decoded, so a channel may overshoot: with 1152 samples to a
                // frame, 14 frames give 16,128.
                samples += count;
            }
    }
}

BENCHMARK(BM_Ymz770_8ch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_SameFrames)->Unit(benchmark::kMillisecond);

// The mixing and sequencing on top of the decoding: at most half as much again.
ZELK_BENCH_RATIO("BM_Ymz770_8ch", "BM_Decode_SameFrames", 1.5);

} // namespace
