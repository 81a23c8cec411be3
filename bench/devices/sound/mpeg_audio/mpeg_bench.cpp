// The decoder over whole files from memory to s16, beside libmpg123's portable ("generic") and
// default decoders on the same files. The inputs are made at set-up by sox and twolame: 60 s of
// 48 kHz stereo (MPEG-1, joint stereo, 192 kb/s) and of 16 kHz mono (MPEG-2 LSF, 64 kb/s, the
// YMZ770's profile), and the AMM conversion of the latter.
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "devices/sound/mpeg_audio/mpeg_audio.h"

#include <mpg123.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

// The compressed inputs are generated once, on the first call to files(), and every benchmark then
// decodes them from memory. ours() and mpg123() each take a pointer to one of the members, so
// registering the benchmarks at start-up does not run the tools; that waits until a benchmark
// executes. Each iteration creates its decoder anew and runs it to the end of the data, so
// creation is included in the time. If any tool fails or any file comes back empty, ok stays false
// and the rows are reported as skipped.
struct inputs
{
    std::vector<u8> stereo48, mono16, amm16;
    bool ok = false;

    inputs()
    {
        zelk::bench::scratch_folder folder("mpeg_bench");
        if (!folder.problem.empty())
            return;
        // Passed to each tool as its working directory, which is why the commands can use bare
        // file names.
        char const *dir = folder.path.c_str();
        using zelk::bench::run_program;
        // The order matters, as each step reads what an earlier one wrote: WAV to MP2, and for the
        // mono file MP2 to AMM. The chain stops at the first command that returns nonzero.
        if (run_program({"sox", "-n", "-r", "48000", "-c", "2", "s48.wav", "synth", "60", "sine", "20-20000", "sine",
                         "440", "vol", "0.5"},
                        true, dir) ||
            run_program({"twolame", "--quiet", "-m", "j", "-b", "192", "s48.wav", "s48.mp2"}, true, dir) ||
            run_program(
                {"sox", "-n", "-r", "16000", "-c", "1", "m16.wav", "synth", "60", "sine", "100-7000", "vol", "0.5"},
                true, dir) ||
            run_program({"twolame", "--quiet", "-m", "m", "-b", "64", "m16.wav", "m16.mp2"}, true, dir) ||
            run_program({ZELK_MP2AMM, "m16.mp2", "m16.amm"}, true, dir))
        {
            std::fprintf(stderr, "mpeg_bench: sox, twolame or mp2amm failed\n");
            return;
        }
        // The data is copied into memory while the folder is still in scope; nothing refers to the
        // files after the constructor returns.
        stereo48 = read(folder.path / "s48.mp2");
        mono16 = read(folder.path / "m16.mp2");
        amm16 = read(folder.path / "m16.amm");
        ok = !stereo48.empty() && !mono16.empty() && !amm16.empty();
    }

    // Gives an empty vector when the file cannot be opened, which the check on ok relies on.
    static std::vector<u8> read(std::filesystem::path const &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

inputs const &files()
{
    static inputs const made;
    return made;
}

void ours(benchmark::State &state, std::vector<u8> const inputs::*file, unsigned accepted)
{
    // Taking the reference before checking ok is harmless: after a failure the vector exists but
    // may be empty.
    std::vector<u8> const &data = files().*file;
    if (!files().ok)
    {
        state.SkipWithError("no input files");
        return;
    }
    // Room for one Layer II frame: 1152 samples for each of two channels.
    std::vector<s16> out(2 * 1152);
    long samples = 0;
    for (auto _ : state)
    {
        // A new decoder for every pass, so that no filter history from the end of the file reaches
        // its beginning.
        mpeg_audio decoder(data.data(), accepted, false, 0);
        int pos = 0, count = 0, rate = 0, channels = 0;
        // Positions and the limit are in bits. At 192 kb/s a 48 kHz frame of 1152 samples lasts 24
        // ms and takes 576 bytes, so pos moves on by 4608 for each frame. Sixty seconds come to
        // about 11.5 million bits, well within an int.
        while (decoder.decode_buffer(pos, int(data.size() * 8), out.data(), count, rate, channels))
        {
            benchmark::DoNotOptimize(out.data());
            samples += count;
        }
    }
    state.counters["samples"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}

void mpg123(benchmark::State &state, std::vector<u8> const inputs::*file, char const *decoder_name)
{
    std::vector<u8> const &data = files().*file;
    if (!files().ok)
    {
        state.SkipWithError("no input files");
        return;
    }
    long samples = 0;
    for (auto _ : state)
    {
        int error = 0;
        // A null decoder name lets the library choose its default for this CPU; "generic" forces
        // the portable one.
        mpg123_handle *mh = mpg123_new(decoder_name, &error);
        if (!mh)
        {
            state.SkipWithError("mpg123_new failed");
            return;
        }
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the accepted output formats so that the loop below can allow just signed 16-bit
        // at the two rates in use. Both decoders then deliver the same sample type.
        mpg123_format_none(mh);
        for (long rate : {16000L, 48000L})
            mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(mh);
        // The whole file is fed at once, so when the library asks for more data the input is used
        // up; that result is not MPG123_OK and ends the loop.
        mpg123_feed(mh, data.data(), data.size());
        off_t frame = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        for (;;)
        {
            int const result = mpg123_decode_frame(mh, &frame, &audio, &bytes);
            // Announces the stream's format and carries no audio to count, so decoding simply goes
            // on.
            if (result == MPG123_NEW_FORMAT)
                continue;
            if (result != MPG123_OK)
                break;
            benchmark::DoNotOptimize(audio);
            // Counts single s16 values over all channels: a stereo frame of 1152 samples is 4608
            // bytes and adds 2304. The counter is therefore called "values", not "samples".
            samples += long(bytes / 2);
        }
        mpg123_delete(mh);
    }
    state.counters["values"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}

// A global object, so the library is initialised before main() runs any benchmark and shut down
// after the last.
struct library
{
    library() { mpg123_init(); }
    ~library() { mpg123_exit(); }
} const mpg123_library;

// Name() replaces the generated name with the plain one that the ratio lines refer to.
BENCHMARK_CAPTURE(ours, L2_48kStereo, &inputs::stereo48, mpeg_audio::ACCEPT_L2)
    ->Name("BM_Ours_L2_48kStereo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mpg123, Generic_L2_48kStereo, &inputs::stereo48, "generic")
    ->Name("BM_Mpg123Generic_L2_48kStereo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mpg123, Default_L2_48kStereo, &inputs::stereo48, nullptr)
    ->Name("BM_Mpg123Default_L2_48kStereo")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, Lsf16kMono, &inputs::mono16, mpeg_audio::ACCEPT_L2_LSF)
    ->Name("BM_Ours_Lsf16kMono")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mpg123, Generic_Lsf16kMono, &inputs::mono16, "generic")
    ->Name("BM_Mpg123Generic_Lsf16kMono")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mpg123, Default_Lsf16kMono, &inputs::mono16, nullptr)
    ->Name("BM_Mpg123Default_Lsf16kMono")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, Amm16kMono, &inputs::amm16, mpeg_audio::ACCEPT_AMM)
    ->Name("BM_Ours_Amm16kMono")
    ->Unit(benchmark::kMillisecond);

// Target: ours at most the time of libmpg123's portable decoder. Against its default (AVX)
// decoder the ratio is reported only.
ZELK_BENCH_RATIO("BM_Ours_L2_48kStereo", "BM_Mpg123Generic_L2_48kStereo", 1.0);
ZELK_BENCH_RATIO("BM_Ours_L2_48kStereo", "BM_Mpg123Default_L2_48kStereo", 2.0);
ZELK_BENCH_RATIO("BM_Ours_Lsf16kMono", "BM_Mpg123Generic_Lsf16kMono", 1.0);
ZELK_BENCH_RATIO("BM_Ours_Lsf16kMono", "BM_Mpg123Default_Lsf16kMono", 2.0);

} // namespace
