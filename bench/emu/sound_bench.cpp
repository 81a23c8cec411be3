// The sound update's hot paths beside library references: the default resampler over real
// rings in 20 ms blocks (libsamplerate SRC_LINEAR and soxr LQ, both with persistent state), and
// a whole manager update of a CV1000-shaped graph (two 16 kHz outputs into one centred speaker at
// 48 kHz) against the same work done with libsamplerate, and the final mix alone (compressor and
// conversion to 16-bit stereo) against libsamplerate's float-to-short conversion.
#include "bench/support/benchsupport.h"

#include "emu/disound.h"
#include "emu/machine.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace
{

using namespace zelk::test;

std::vector<float> tone(u32 rate, std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / double(rate)));
    return samples;
}

// Our resampler: its callback over an input ring at `from` and an output ring at `to`, one 20 ms
// block per iteration, with a gain on the input view.
void BM_resampler(benchmark::State &state, u32 from, u32 to)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { config.device_add("sink", TEST_SOUND_SINK, 0); });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    auto &resampler =
        dynamic_cast<default_resampler_stream &>(*machine.device<test_sound_sink>("sink").m_stream->resamplers().at(0));
    stream_buffer input(from), output(to);
    std::vector<float> const samples = tone(from, from);
    for (u32 i = 0; i < from; ++i)
        input.put(s32(i), samples[i]);
    std::vector<read_stream_view> inputs(1);
    std::vector<write_stream_view> outputs(1);
    attotime at = attotime::zero;
    attotime const block = attotime::from_msec(20);
    for (auto _ : state)
    {
        attotime const next = at + block;
        inputs[0] = read_stream_view(input, at, next, 0.75f);
        outputs[0] = write_stream_view(output, at, next);
        resampler.resampler_sound_update(resampler, inputs, outputs);
        benchmark::DoNotOptimize(output.data());
        at = next;
    }
}

void BM_src_linear(benchmark::State &state, u32 from, u32 to)
{
    int error = 0;
    SRC_STATE *const src = src_new(SRC_LINEAR, 1, &error);
    std::vector<float> const in = tone(from, from / 50);
    std::vector<float> out(to / 50 + 16);
    SRC_DATA data{};
    data.src_ratio = double(to) / double(from);
    for (auto _ : state)
    {
        data.data_in = in.data();
        data.input_frames = long(in.size());
        data.data_out = out.data();
        data.output_frames = long(out.size());
        src_process(src, &data);
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
}

void BM_soxr_lq(benchmark::State &state, u32 from, u32 to)
{
    soxr_quality_spec_t const quality = soxr_quality_spec(SOXR_LQ, 0);
    soxr_io_spec_t const io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_t const soxr = soxr_create(double(from), double(to), 1, nullptr, &io, &quality, nullptr);
    std::vector<float> const in = tone(from, from / 50);
    std::vector<float> out(to / 50 + 64);
    for (auto _ : state)
    {
        std::size_t done_in = 0, done_out = 0;
        soxr_process(soxr, in.data(), in.size(), &done_in, out.data(), out.size(), &done_out);
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(soxr);
}

#define ZELK_SOUND_CASE(name, from, to)                                                                                \
    BENCHMARK_CAPTURE(BM_resampler, name, from, to);                                                                   \
    BENCHMARK_CAPTURE(BM_src_linear, name, from, to);                                                                  \
    BENCHMARK_CAPTURE(BM_soxr_lq, name, from, to)

ZELK_SOUND_CASE(16k_48k, 16000, 48000);
ZELK_SOUND_CASE(44k1_48k, 44100, 48000);
ZELK_SOUND_CASE(48k_44k1, 48000, 44100);
ZELK_SOUND_CASE(1M_48k, 1'000'000, 48000);
ZELK_BENCH_RATIO("BM_resampler/16k_48k", "BM_src_linear/16k_48k", 0.5);
ZELK_BENCH_RATIO("BM_resampler/44k1_48k", "BM_src_linear/44k1_48k", 0.5);
ZELK_BENCH_RATIO("BM_resampler/48k_44k1", "BM_src_linear/48k_44k1", 0.5);
ZELK_BENCH_RATIO("BM_resampler/1M_48k", "BM_soxr_lq/1M_48k", 0.5);

// One manager update of the CV1000 road: the device's two outputs resampled, mixed into the
// speaker, compressed and converted to 16-bit stereo.
void BM_sound_update_cv1000(benchmark::State &state)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("ymz", TEST_SOUND_SOURCE, 0));
            source.set_rate(16000).set_outputs(2);
            source.m_data = {tone(16000, 16000)};
            source.add_route(ALL_OUTPUTS, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    machine.osd().audio.reserve(1);
    attotime at = attotime::zero;
    for (auto _ : state)
    {
        at += sound_manager::STREAMS_UPDATE_ATTOTIME;
        machine.run_until(at);
        // The host stand-in keeps every frame; only the last update's are wanted.
        machine.osd().audio.clear();
    }
}
BENCHMARK(BM_sound_update_cv1000);

void BM_library_update_cv1000(benchmark::State &state)
{
    int error = 0;
    SRC_STATE *const left = src_new(SRC_LINEAR, 1, &error);
    SRC_STATE *const right = src_new(SRC_LINEAR, 1, &error);
    std::vector<float> const in = tone(16000, 320);
    std::vector<float> a(960 + 16), b(960 + 16), mix(1920);
    std::vector<short> out(1920);
    for (auto _ : state)
    {
        SRC_DATA data{in.data(), a.data(), 320, long(a.size()), 0, 0, 0, 3.0};
        src_process(left, &data);
        SRC_DATA data2{in.data(), b.data(), 320, long(b.size()), 0, 0, 0, 3.0};
        src_process(right, &data2);
        for (int i = 0; i < 960; ++i)
            mix[2 * i] = mix[2 * i + 1] = a[i] + b[i];
        src_float_to_short_array(mix.data(), out.data(), 1920);
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(left);
    src_delete(right);
}
BENCHMARK(BM_library_update_cv1000);
ZELK_BENCH_RATIO("BM_sound_update_cv1000", "BM_library_update_cv1000", 1.0);

// The final mix of one 20 ms update at 48 kHz with the compressor on and engaged: the mix of a
// tone peaking at 1.5 is compressed and converted to 960 stereo frames.
void BM_final_mix(benchmark::State &state)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            std::vector<float> loud = tone(48000, 48);
            for (float &sample : loud)
                sample *= 3.0f;
            source.m_data = {loud};
            source.add_route(0, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        });
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    machine.run_until(sound_manager::STREAMS_UPDATE_ATTOTIME); // fills the mixes of one update
    sound_manager &sound = machine.machine().sound();
    std::size_t values = 0;
    for (auto _ : state)
    {
        values = sound.final_mix(960, 1000);
        benchmark::DoNotOptimize(values);
    }
    if (values != 1920 || sound.compressor_scale() >= 1.0f)
        state.SkipWithError("the final mix did not run compressed over 960 frames");
}
BENCHMARK(BM_final_mix);

void BM_library_final_mix(benchmark::State &state)
{
    std::vector<float> const mono = tone(48000, 960);
    std::vector<float> mix(1920);
    for (std::size_t i = 0; i < 960; ++i)
        mix[2 * i] = mix[2 * i + 1] = mono[i];
    std::vector<short> out(1920);
    for (auto _ : state)
    {
        src_float_to_short_array(mix.data(), out.data(), 1920);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_library_final_mix);
ZELK_BENCH_RATIO("BM_final_mix", "BM_library_final_mix", 2.0);

} // namespace
