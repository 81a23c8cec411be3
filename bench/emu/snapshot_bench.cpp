// Snapshots, movie frames, burn-in and the free-name search against doing the same work by hand:
// libpng writing the picture, a memcpy and pwrite of an AVI frame, a loop summing the pixels, and
// open(2) probes of the same names.
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/recording.h"
#include "emu/screen.h"
#include "emu/video.h"

#include "lib/osdcore/osdfile.h"

#include "bench/support/benchsupport.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <zlib.h>
#include <libpng16/png.h> // by its folder: <png.h> would find our own header

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using zelk::test::screen_machine;
using zelk::test::screen_recorder_device;
using zelk::test::screen_system;
using zelk::test::temp_folder;
using zelk::test::video_access;

namespace
{

// Two 320 x 240 RGB32 screens; snapshots of the first at its native size.
screen_machine::settings picture_system(temp_folder const &folder, char const *snapsize = "auto")
{
    screen_machine::settings how;
    std::string const dir = folder.str();
    how.options = [dir, snapsize](emu_options &o)
    {
        o.set_value("snapshot_directory", dir, OPTION_PRIORITY_CMDLINE);
        o.set_value("snapview", "native", OPTION_PRIORITY_CMDLINE);
        o.set_value("snapbilinear", "0", OPTION_PRIORITY_CMDLINE);
        o.set_value("snapsize", snapsize, OPTION_PRIORITY_CMDLINE);
    };
    return how;
}

// Memory-backed where the host has it.
std::string scratch_folder()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

void BM_save_snapshot(benchmark::State &state)
{
    temp_folder folder;
    screen_machine rig(screen_system::DUAL, picture_system(folder));
    rig.recorder().record = false;
    rig.run_frames(2);
    std::string const path = scratch_folder() + "/zelk_snapshot_bench_" + std::to_string(::getpid()) + ".png";
    emu_file file(OPEN_FLAG_WRITE | OPEN_FLAG_CREATE);
    if (file.open(path))
    {
        state.SkipWithError("cannot create the scratch file");
        return;
    }
    screen_device &screen = rig.screen();
    for (auto _ : state)
    {
        file.seek(0, SEEK_SET);
        rig.video().save_snapshot(&screen, file);
    }
    file.close();
    osd_file::remove(path);
}
BENCHMARK(BM_save_snapshot)->Unit(benchmark::kMicrosecond);

void png_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    auto &out = *static_cast<std::vector<u8> *>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// The same pixels as RGB rows, written by libpng into memory.
void write_with_libpng(std::vector<u8> const &rgb, int width, int height, std::vector<u8> &out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &out, &png_to_vector, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

std::vector<u8> pattern_rgb(int width, int height)
{
    std::vector<u8> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            u32 const pixel = screen_recorder_device::rgb_pattern(x, y);
            rgb.push_back(u8(pixel >> 16));
            rgb.push_back(u8(pixel >> 8));
            rgb.push_back(u8(pixel));
        }
    return rgb;
}

void BM_libpng_snapshot(benchmark::State &state)
{
    std::vector<u8> const rgb = pattern_rgb(320, 240);
    std::vector<u8> out;
    for (auto _ : state)
    {
        write_with_libpng(rgb, 320, 240, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_libpng_snapshot)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_save_snapshot", "BM_libpng_snapshot", 1.2);

// One movie of one 320 x 240 screen; each iteration is one emulated frame's record_frame, with the
// frame's stereo sound frames for AVI, as many as the sound manager would give. (A second screen
// would record a second movie, whose frames never come while the loop does not run the machine,
// and its sound would pile up.)
void record_movie(benchmark::State &state, movie_recording::format format)
{
    temp_folder folder;
    screen_machine rig(screen_system::CV1000, picture_system(folder));
    rig.recorder().record = false;
    rig.run_frames(2);
    rig.video().begin_recording("bench", format);
    if (!rig.video().is_recording())
    {
        state.SkipWithError("no recording");
        return;
    }
    video_access video(rig.video());
    // A fresh file replaces the recording, so it is looked up again after each one.
    movie_recording *recording = video.recordings().front().get();
    // the sound frames due by the end of each video frame
    unsigned __int128 const period = u64(rig.screen().frame_period());
    u64 const rate = u64(rig.machine().sample_rate());
    auto const due = [period, rate](int frame)
    { return int(period * u64(frame) * rate / u64(ATTOSECONDS_PER_SECOND)); };
    std::vector<s16> sound(std::size_t(due(1) + 1) * 2, 0x1234);
    int frames = 0;
    for (auto _ : state)
    {
        // The next frame is due now; 600 frames, then a fresh file.
        recording->set_next_frame_time(rig.machine().time());
        video.record_frame();
        if (format == movie_recording::format::AVI)
            rig.video().add_sound_to_recording(sound.data(), due(frames + 1) - due(frames));
        if (++frames == 600)
        {
            state.PauseTiming();
            rig.video().begin_recording("bench", format);
            recording = video.recordings().front().get();
            frames = 0;
            state.ResumeTiming();
        }
    }
    rig.video().end_recording();
}

void BM_record_frame_avi(benchmark::State &state)
{
    record_movie(state, movie_recording::format::AVI);
}
BENCHMARK(BM_record_frame_avi)->Unit(benchmark::kMicrosecond);

void BM_record_frame_mng(benchmark::State &state)
{
    record_movie(state, movie_recording::format::MNG);
}
BENCHMARK(BM_record_frame_mng)->Unit(benchmark::kMicrosecond);

// A frame copied and written by hand: the screen bitmap and its sound. Like the movie, every 600
// frames go to a fresh file (emptied outside the timing): writing over pages the file already
// holds costs a fraction of appending new ones.
void BM_memcpy_pwrite_frame(benchmark::State &state)
{
    temp_folder folder;
    std::string const path = folder / "frame.bin";
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<u32> screen(320 * 240, 0x123456);
    std::vector<u8> frame(230'400 + 3'200);
    off_t offset = 0;
    int frames = 0;
    for (auto _ : state)
    {
        std::memcpy(frame.data(), screen.data(), 230'400);
        benchmark::DoNotOptimize(::pwrite(fd, frame.data(), frame.size(), offset));
        offset += off_t(frame.size());
        if (++frames == 600)
        {
            state.PauseTiming();
            bool const emptied = ::ftruncate(fd, 0) == 0;
            offset = 0, frames = 0;
            state.ResumeTiming();
            if (!emptied)
            {
                state.SkipWithError("the file could not be emptied");
                break;
            }
        }
    }
    ::close(fd);
}
BENCHMARK(BM_memcpy_pwrite_frame)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_record_frame_avi", "BM_memcpy_pwrite_frame", 2.0);

void BM_libpng_frame_to_file(benchmark::State &state)
{
    temp_folder folder;
    std::vector<u8> const rgb = pattern_rgb(320, 240);
    std::vector<u8> out;
    std::string const path = folder / "frame.png";
    for (auto _ : state)
    {
        write_with_libpng(rgb, 320, 240, out);
        std::FILE *const f = std::fopen(path.c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}
BENCHMARK(BM_libpng_frame_to_file)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_record_frame_mng", "BM_libpng_frame_to_file", 1.25);

// A 300 x 300 accumulator over the 320 x 240 screen.
void BM_update_burnin(benchmark::State &state)
{
    screen_machine::settings how;
    how.options = [](emu_options &o) { o.set_value("burnin", "1", OPTION_PRIORITY_CMDLINE); };
    screen_machine rig(screen_system::DUAL, how);
    rig.recorder().record = false;
    rig.run_frames(2);
    screen_device &screen = rig.screen();
    for (auto _ : state)
        screen.update_burnin();
    benchmark::DoNotOptimize(screen.burnin_sums().valid());
}
BENCHMARK(BM_update_burnin)->Unit(benchmark::kMicrosecond);

void BM_sum_pixels(benchmark::State &state)
{
    bitmap_rgb32 source(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            *source.pix(y, x) = screen_recorder_device::rgb_pattern(x, y);
    std::vector<u64> sums(90'000);
    for (auto _ : state)
    {
        std::size_t cell = 0;
        for (int y = 0; y < 240 && cell < sums.size(); ++y)
        {
            u32 const *const row = source.pix(y);
            for (int x = 0; x < 320 && cell < sums.size(); ++x, ++cell)
                sums[cell] += ((row[x] >> 16) & 0xff) + ((row[x] >> 8) & 0xff) + (row[x] & 0xff);
        }
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_sum_pixels)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_update_burnin", "BM_sum_pixels", 1.5);

// "%g/%i" over 1,000 existing files, the new file removed again each time.
void BM_open_next(benchmark::State &state)
{
    temp_folder folder;
    screen_machine rig(screen_system::DUAL, picture_system(folder));
    std::string const dir = folder / rig.machine().basename();
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 1000; ++i)
        zelk::test::write_file(dir + "/" + util::string_format("%04d", i) + ".png", "x");
    for (auto _ : state)
    {
        emu_file file(folder.str(), OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
        benchmark::DoNotOptimize(rig.video().open_next(file, "png"));
        // Closing the chosen file (which syncs the new file to disk) is the caller's later work.
        state.PauseTiming();
        osd_file::remove(dir + "/1000.png");
        file.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_next)->Unit(benchmark::kMicrosecond);

void BM_open_probes(benchmark::State &state)
{
    temp_folder folder;
    std::string const dir = folder / "sys";
    std::filesystem::create_directories(dir);
    std::vector<std::string> names;
    for (int i = 0; i <= 1000; ++i)
        names.push_back(dir + "/" + util::string_format("%04d", i) + ".png");
    for (int i = 0; i < 1000; ++i)
        zelk::test::write_file(names[std::size_t(i)], "x");
    for (auto _ : state)
    {
        for (int i = 0; i <= 1000; ++i)
        {
            int const fd = ::open(names[std::size_t(i)].c_str(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            else
                break;
        }
        int const fd = ::open(names[1000].c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        state.PauseTiming();
        ::close(fd);
        ::unlink(names[1000].c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_probes)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_open_next", "BM_open_probes", 1.2);

} // namespace
