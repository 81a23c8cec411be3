// The renderers' AVI writer, one 640 x 480 picture and 800 stereo samples a frame, against the
// same frame and sound appended straight to an AVI file in the same folder.
#include "osd/modules/render/aviwrite.h"

#include "emu/emuopts.h"
#include "emu/machine.h"

#include "lib/util/aviio.h"

#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <string>
#include <vector>

#include <unistd.h>

using zelk::test::screen_machine;
using zelk::test::screen_system;

namespace
{

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SAMPLES = 800;
// Frames a file takes before the next one starts.
constexpr int FILE_FRAMES = 300;

// Both movies go to one folder, memory-backed where the host has it, so the disk's own pace
// stays out of the comparison.
std::string const &movie_folder()
{
    static zelk::bench::scratch_folder const folder("zelk_avi_bench",
                                                    ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    static std::string const path = folder.path.string();
    return path;
}

void paint(bitmap_rgb32 &bitmap)
{
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            *bitmap.pix(y, x) = rgb_t(u8(x), u8(y), u8(x ^ y));
}

std::vector<s16> sound()
{
    std::vector<s16> pairs(SAMPLES * 2);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = s16(i * 37);
    return pairs;
}

// Each iteration: the machine runs one movie frame (untimed), then the writer's picture and sound.
void BM_avi_write_frame(benchmark::State &state)
{
    screen_machine::settings how;
    std::string const dir = movie_folder();
    how.options = [dir](emu_options &o) { o.set_value("snapshot_directory", dir, OPTION_PRIORITY_CMDLINE); };
    screen_machine rig(screen_system::RASTER384, how);
    rig.run_frames(1);
    bitmap_rgb32 frame(WIDTH, HEIGHT);
    paint(frame);
    std::vector<s16> const pairs = sound();
    avi_write writer(rig.machine(), WIDTH, HEIGHT);
    writer.record("writer.avi");
    // The first call also writes the frame due at the start.
    writer.video_frame(frame);
    attotime next = rig.machine().time() + writer.frame_period();
    int frames = 0;
    for (auto _ : state)
    {
        rig.run_until(next);
        next += writer.frame_period();
        zelk::bench::manual_time(state,
                                 [&]
                                 {
                                     writer.video_frame(frame);
                                     writer.audio_frame(pairs.data(), SAMPLES);
                                     return 0;
                                 });
        if (++frames == FILE_FRAMES)
        {
            writer.end_avi_recording();
            writer.record("writer.avi");
            writer.video_frame(frame);
            frames = 0;
        }
    }
    if (writer.frame() != frames + 1)
        state.SkipWithError("not one picture a frame");
    writer.end_avi_recording();
}
BENCHMARK(BM_avi_write_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

avi_file::ptr create_file(std::string const &path)
{
    avi_file::movie_info info;
    info.video_format = 0;
    info.video_rate = 60000;
    info.video_scale = 1000;
    info.video_width = WIDTH;
    info.video_height = HEIGHT;
    info.video_depth = 24;
    info.audio_format = 0;
    info.audio_rate = 48000;
    info.audio_scale = 1;
    info.audio_channels = 2;
    info.audio_sample_bits = 16;
    info.audio_sample_rate = 48000;
    avi_file::ptr file;
    avi_file::create(path, info, file);
    return file;
}

void BM_avi_file_frame(benchmark::State &state)
{
    std::string const path = movie_folder() + "/file.avi";
    bitmap_rgb32 frame(WIDTH, HEIGHT);
    paint(frame);
    std::vector<s16> const pairs = sound();
    avi_file::ptr file = create_file(path);
    if (!file)
    {
        state.SkipWithError("no file");
        return;
    }
    int frames = 0;
    for (auto _ : state)
    {
        zelk::bench::manual_time(state,
                                 [&]
                                 {
                                     file->append_video_frame(frame);
                                     file->append_sound_samples(0, pairs.data(), SAMPLES, 1);
                                     file->append_sound_samples(1, pairs.data() + 1, SAMPLES, 1);
                                     return 0;
                                 });
        if (++frames == FILE_FRAMES)
        {
            file->close();
            file = create_file(path);
            frames = 0;
        }
    }
    file->close();
}
BENCHMARK(BM_avi_file_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

ZELK_BENCH_RATIO("BM_avi_write_frame/manual_time", "BM_avi_file_frame/manual_time", 1.05);

} // namespace
