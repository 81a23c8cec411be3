// AVI writing against the host's own writes: 600 frames of 640 x 480 RGB with 800 stereo 48 kHz
// sample frames each, through append_video_frame and append_sound_samples into a file, against
// pwrite of the same byte counts (921,600 + 3,200 per frame) to a file in the same folder, synced
// at the end as the host file layer syncs every written file it closes. Reported without a target:
// Huffyuv read_video_frame of an ffmpeg-made 640 x 480 file against pread of each frame chunk's
// bytes alone, and the DIB reader of a 1024 x 1024 24-bit BMP.
#include "lib/util/aviio.h"
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "lib/util/ioprocs.h"
#include "lib/util/msdib.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int frames = 600;

// Created by the first caller and shared by the benchmarks that need a file; each of them uses its
// own file name in it.
zelk::bench::scratch_folder &folder()
{
    static zelk::bench::scratch_folder scratch{"zelk-avi-bench"};
    return scratch;
}

// Pixels and sound are prepared once from a fixed seed, outside the timed lambda. Each iteration
// then creates, fills and closes a whole movie, so the cost of opening and closing counts too.
void BM_avi_append_video_frame(benchmark::State &state)
{
    std::string const path = (folder().path / "movie.avi").string();
    bitmap_rgb32 bitmap(640, 480);
    std::mt19937 rng(118);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            *bitmap.pix(y, x) = rng();
    // 800 sample frames of two interleaved channels: 48,000 samples a second over 60 frames a
    // second gives 800 per video frame.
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
        zelk::bench::manual_time(state,
                                 [&]
                                 {
                                     avi_file::ptr avi;
                                     if (avi_file::create(path, info, avi) != avi_file::error::SUCCESS)
                                     {
                                         state.SkipWithError("create failed");
                                         return 0;
                                     }
                                     // Over 600 frames this hands over 600 x (921,600 + 3,200) =
                                     // 554,880,000 bytes of picture and sound, the total the
                                     // pwrite reference writes.
                                     for (int f = 0; f < frames; ++f)
                                     {
                                         avi->append_video_frame(bitmap);
                                         // Both channels come from the one interleaved buffer, so
                                         // channel 1 starts one element further in.
                                         avi->append_sound_samples(0, sound.data(), 800, 1);
                                         avi->append_sound_samples(1, sound.data() + 1, 800, 1);
                                     }
                                     // Closing stays inside the timed lambda, to be matched by the
                                     // fsync and close of the reference.
                                     if (avi->close() != avi_file::error::SUCCESS)
                                         state.SkipWithError("close failed");
                                     return 0;
                                 });
    }
    unlink(path.c_str());
}
// The iteration count is fixed because one iteration already writes more than half a gigabyte.
BENCHMARK(BM_avi_append_video_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_pwrite_same_bytes(benchmark::State &state)
{
    std::string const path = (folder().path / "plain.bin").string();
    // 640 x 480 x 3 = 921,600 bytes of picture and 800 x 2 channels x 2 bytes = 3,200 bytes of
    // sound.
    std::vector<std::uint8_t> video(921600, 0x5a), sound(3200, 0xa5);
    for (auto _ : state)
    {
        zelk::bench::manual_time(state,
                                 [&]
                                 {
                                     int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                     // pwrite leaves the file position alone, so the place of the
                                     // next block is tallied here.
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

// A 640 x 480 Huffyuv file made by ffmpeg, with the offset and size of each frame chunk found by
// walking its movi list; empty when ffmpeg is missing or fails.
struct hfyu_movie
{
    // Set only once a frame chunk has been found, so an empty path tells both users that there is
    // no movie to read.
    std::string path;
    // The offset is that of the payload, past the 8-byte chunk header, and the size is the stored
    // one without padding.
    std::vector<std::pair<off_t, std::uint32_t>> chunks;
};

// Runs ffmpeg and parses its output on the first call only; both Huffyuv benchmarks then read the
// same file and chunk list.
hfyu_movie const &hfyu()
{
    static hfyu_movie const movie = []
    {
        hfyu_movie m;
        std::string const path = (folder().path / "hfyu.avi").string();
        // The picture comes from ffmpeg's own test source, so no input file is needed. Standard
        // input is taken from /dev/null so that ffmpeg does not read the terminal.
        std::string const command = "ffmpeg -v error -f lavfi -i testsrc2=size=640x480 -frames:v 16 -c:v huffyuv "
                                    "-pix_fmt yuv422p -pred left -y '" +
                                    path + "' </dev/null";
        // This and the next early return hand back a movie with an empty path, which makes the
        // benchmarks skip.
        if (std::system(command.c_str()) != 0)
            return m;
        std::FILE *const file = std::fopen(path.c_str(), "rb");
        if (!file)
            return m;
        std::vector<std::uint8_t> data;
        std::uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(file);
        // RIFF sizes are little-endian. The bytes are widened before shifting, so a top byte of
        // 0x80 or more does not reach a sign bit. Four bytes must be present at the offset, which
        // the loop conditions below ensure.
        auto le32 = [&data](std::size_t at)
        {
            return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
                   std::uint32_t(data[at + 3]) << 24;
        };
        // The first 12 bytes are the RIFF tag, its size and the form type. A further 12 must
        // remain, since a list header is read up to its type at offset 8.
        for (std::size_t at = 12; at + 12 <= data.size();)
        {
            std::uint32_t const size = le32(at + 4);
            if (!std::memcmp(&data[at], "LIST", 4) && !std::memcmp(&data[at + 8], "movi", 4))
            {
                // The list size counts from just after the size field, type included; a size that
                // runs past the data is cut to what was read.
                std::size_t const end = std::min(data.size(), at + 8 + std::size_t(size));
                // Chunks are padded to an even length that the size field leaves out: a size of 5
                // moves on by 8 + 6 = 14 bytes, and so does a size of 6.
                for (std::size_t c = at + 12; c + 8 <= end; c += 8 + ((std::size_t(le32(c + 4)) + 1) & ~std::size_t(1)))
                    if (!std::memcmp(&data[c + 2], "dc", 2))
                        m.chunks.emplace_back(off_t(c + 8), le32(c + 4));
                // Only the first movi list is used.
                break;
            }
            at += 8 + ((std::size_t(size) + 1) & ~std::size_t(1));
        }
        if (!m.chunks.empty())
            m.path = path;
        return m;
    }();
    return movie;
}

void BM_hfyu_read_video_frame(benchmark::State &state)
{
    hfyu_movie const &movie = hfyu();
    avi_file::ptr avi;
    // The open is tried only when the path is not empty, and it happens before the loop, so it is
    // not timed.
    if (movie.path.empty() || avi_file::open(movie.path, avi) != avi_file::error::SUCCESS)
    {
        state.SkipWithError("no Huffyuv file (ffmpeg is needed to make it)");
        return;
    }
    bitmap_yuy16 bitmap(640, 480);
    std::uint32_t frame = 0;
    for (auto _ : state)
    {
        if (avi->read_video_frame(frame, bitmap) != avi_file::error::SUCCESS)
            state.SkipWithError("read_video_frame failed");
        benchmark::DoNotOptimize(bitmap.raw_base());
        // Wraps to the first frame after the last. The divisor is not zero, because a movie with a
        // path has at least one chunk.
        frame = (frame + 1) % movie.chunks.size();
    }
}
BENCHMARK(BM_hfyu_read_video_frame)->Unit(benchmark::kMicrosecond);

void BM_hfyu_pread_chunk_bytes(benchmark::State &state)
{
    hfyu_movie const &movie = hfyu();
    // An empty path becomes -1 here, so a missing movie and a failed open share one check.
    int const fd = movie.path.empty() ? -1 : open(movie.path.c_str(), O_RDONLY);
    if (fd < 0)
    {
        state.SkipWithError("no Huffyuv file (ffmpeg is needed to make it)");
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::size_t frame = 0;
    for (auto _ : state)
    {
        auto const [offset, size] = movie.chunks[frame];
        // The vector keeps its capacity, so after the largest chunk has been seen this no longer
        // allocates.
        buffer.resize(size);
        if (pread(fd, buffer.data(), size, offset) != ssize_t(size))
            state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(buffer.data());
        frame = (frame + 1) % movie.chunks.size();
    }
    close(fd);
}
BENCHMARK(BM_hfyu_pread_chunk_bytes)->Unit(benchmark::kMicrosecond);

void BM_msdib_read_bitmap(benchmark::State &state)
{
    // a bottom-up 24-bit BMP: 54 bytes of headers, then 1024 rows of 3072 bytes
    static std::vector<std::uint8_t> const file = []
    {
        // A row of 1024 x 3 = 3072 bytes is already a multiple of four, so the rows need no
        // padding. The file comes to 3,145,782 bytes.
        std::vector<std::uint8_t> data(54 + 1024 * 3072);
        // Stores the low bytes of v in little-endian order: 1024 in four bytes becomes 0, 4, 0, 0.
        auto put = [&data](std::size_t at, std::uint32_t v, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                data[at + i] = std::uint8_t(v >> (8 * i));
        };
        data[0] = 'B';
        data[1] = 'M';
        // The fields set are the file size, the pixel offset (14 + 40 = 54), the info header size,
        // width, height, planes and bits per pixel. A positive height means bottom-up rows. The
        // fields left at zero include the compression, where zero means plain pixels.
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
        // A new stream for each pass, so that reading starts at the first byte again; the bytes
        // themselves are shared.
        auto stream = util::ram_read(file.data(), file.size());
        if (util::msdib_read_bitmap(*stream, bitmap) != util::msdib_error::none)
            state.SkipWithError("msdib_read_bitmap failed");
        benchmark::DoNotOptimize(bitmap.raw_base());
    }
}
BENCHMARK(BM_msdib_read_bitmap)->Unit(benchmark::kMillisecond);

// The fixed iteration count and manual timing add these suffixes to the registered names, so the
// names here must change with the registrations.
ZELK_BENCH_RATIO("BM_avi_append_video_frame/iterations:3/manual_time", "BM_pwrite_same_bytes/iterations:3/manual_time",
                 1.5);
ZELK_BENCH_RATIO("BM_hfyu_read_video_frame", "BM_hfyu_pread_chunk_bytes", 0);

} // namespace
