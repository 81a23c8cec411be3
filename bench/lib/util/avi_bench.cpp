// AVI writing against the host's own writes: 600 frames of 640 x 480 RGB with 800 stereo 48 kHz
// sample frames each, through append_video_frame and append_sound_samples into a file, against
// pwrite of the same byte counts (921,600 + 3,200 per frame) to a file in the same folder, synced
// at the end as the host file layer syncs every written file it closes. The DIB reader of a
// 1024 x 1024 24-bit BMP is reported alone.
#include "aviio.h"
#include "benchfiles.h"
#include "benchsupport.h"
#include "ioprocs.h"
#include "msdib.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int frames = 600;

zelk::bench::scratch_folder &folder()
{
    static zelk::bench::scratch_folder scratch{"zelk-avi-bench"};
    return scratch;
}

void BM_avi_append_video_frame(benchmark::State &state)
{
    std::string const path = (folder().path / "movie.avi").string();
    bitmap_rgb32 bitmap(640, 480);
    std::mt19937 rng(118);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            *bitmap.pix(y, x) = rng();
    std::vector<std::int16_t> sound(1600);
    for (auto &s : sound)
        s = std::int16_t(rng());
    avi_file::movie_info info;
    info.video_rate = 60;
    info.video_scale = 1;
    info.video_width = 640;
    info.video_height = 480;
    info.video_depth = 24;
    info.audio_rate = info.audio_sample_rate = 48000;
    info.audio_scale = 1;
    info.audio_channels = 2;
    info.audio_sample_bits = 16;
    for (auto _ : state)
    {
        zelk::bench::manual_time(state, [&] {
            avi_file::ptr avi;
            if (avi_file::create(path, info, avi) != avi_file::error::SUCCESS)
            {
                state.SkipWithError("create failed");
                return 0;
            }
            for (int f = 0; f < frames; ++f)
            {
                avi->append_video_frame(bitmap);
                avi->append_sound_samples(0, sound.data(), 800, 1);
                avi->append_sound_samples(1, sound.data() + 1, 800, 1);
            }
            if (avi->close() != avi_file::error::SUCCESS)
                state.SkipWithError("close failed");
            return 0;
        });
    }
    unlink(path.c_str());
}
BENCHMARK(BM_avi_append_video_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_pwrite_same_bytes(benchmark::State &state)
{
    std::string const path = (folder().path / "plain.bin").string();
    std::vector<std::uint8_t> video(921600, 0x5a), sound(3200, 0xa5);
    for (auto _ : state)
    {
        zelk::bench::manual_time(state, [&] {
            int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            off_t offset = 0;
            for (int f = 0; f < frames; ++f)
            {
                offset += pwrite(fd, sound.data(), sound.size(), offset);
                offset += pwrite(fd, video.data(), video.size(), offset);
            }
            fsync(fd); // as the host file layer does when a written file is closed
            close(fd);
            return 0;
        });
    }
    unlink(path.c_str());
}
BENCHMARK(BM_pwrite_same_bytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_msdib_read_bitmap(benchmark::State &state)
{
    // a bottom-up 24-bit BMP: 54 bytes of headers, then 1024 rows of 3072 bytes
    static std::vector<std::uint8_t> const file = [] {
        std::vector<std::uint8_t> data(54 + 1024 * 3072);
        auto put = [&data](std::size_t at, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                data[at + i] = std::uint8_t(v >> (8 * i));
        };
        data[0] = 'B';
        data[1] = 'M';
        put(2, std::uint32_t(data.size()), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, 1024, 4);
        put(22, 1024, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        std::mt19937 rng(119);
        for (std::size_t i = 54; i < data.size(); ++i)
            data[i] = std::uint8_t(rng());
        return data;
    }();
    bitmap_argb32 bitmap;
    for (auto _ : state)
    {
        auto stream = util::ram_read(file.data(), file.size());
        if (util::msdib_read_bitmap(*stream, bitmap) != util::msdib_error::none)
            state.SkipWithError("msdib_read_bitmap failed");
        benchmark::DoNotOptimize(bitmap.raw_base());
    }
}
BENCHMARK(BM_msdib_read_bitmap)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_avi_append_video_frame/iterations:3/manual_time", "BM_pwrite_same_bytes/iterations:3/manual_time", 1.5);

} // namespace
