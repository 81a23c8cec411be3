// The AVI writer, judged by ffprobe and ffmpeg (stream parameters, every frame's pixels, every
// sound sample) and by a python chunk walker (tests/tools/avi_walk.py) for the layout.
#include "aviio.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

std::string const k_walker = std::string(ZELK_SOURCE_DIR) + "/tests/tools/avi_walk.py";

avi_file::movie_info movie(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
    std::uint32_t sample_rate = 48000, std::uint32_t fps = 60)
{
    avi_file::movie_info info;
    info.video_format = format;
    info.video_rate = fps;
    info.video_scale = 1;
    info.video_width = width;
    info.video_height = height;
    info.video_depth = format ? 16 : 24;
    info.audio_rate = sample_rate;
    info.audio_scale = 1;
    info.audio_channels = channels;
    info.audio_sample_bits = 16;
    info.audio_sample_rate = sample_rate;
    return info;
}

std::string walk(std::string const &path)
{
    command_result const result = run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(k_walker) + " " +
                                              shell_quote(path));
    EXPECT_EQ(result.status, 0) << result.out;
    return result.out;
}

std::string ffmpeg_raw(std::string const &path, std::string const &map, std::string const &format)
{
    command_result const result =
        run_command("ffmpeg -v error -i " + shell_quote(path) + " -map " + map + " -f " + format + " -");
    EXPECT_EQ(result.status, 0);
    return result.out;
}

std::string ffprobe(std::string const &path)
{
    command_result const result =
        run_command("ffprobe -v error -show_streams -count_frames -of json " + shell_quote(path));
    EXPECT_EQ(result.status, 0);
    return result.out;
}

void expect_has(std::string const &text, std::string const &part)
{
    EXPECT_NE(text.find(part), std::string::npos) << "no " << part << " in\n" << text;
}

std::uint32_t rgb_pixel(int frame, int x, int y)
{
    return std::uint32_t(0xa5000000u | ((x * 4 + frame) & 0xff) << 16 | ((y * 5) & 0xff) << 8 | ((frame * 13) & 0xff));
}

std::int16_t sample_value(std::uint32_t index, int channel)
{
    return std::int16_t((index * 37 + std::uint32_t(channel) * 10007) & 0xffff);
}

class AviWrite : public TempDirTest
{
};

// RGB with stereo and mono sound: parameters, frames (ffmpeg undoes the bottom-up rows) and sound.
TEST_F(AviWrite, RgbWithSoundAsFfmpegReadsIt)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    for (std::uint32_t channels : {2u, 1u})
    {
        SCOPED_TRACE(channels);
        std::string const path = tmp("rgb" + std::to_string(channels) + ".avi");
        avi_file::ptr avi;
        // 66 x 49 truncates to 64 x 48
        ASSERT_EQ(avi_file::create(path, movie(0, 66, 49, channels), avi), avi_file::error::SUCCESS);
        constexpr int frames = 20;
        // exactly what the reserved chunks hold: 36,800 frames, then 800 per video frame
        std::uint32_t const total = avi->first_sample_in_frame(46) + (frames - 1) * 800;
        EXPECT_EQ(total, 36800u + 19 * 800);
        std::vector<std::int16_t> interleaved;
        for (std::uint32_t i = 0; i < total; ++i)
            for (std::uint32_t c = 0; c < channels; ++c)
                interleaved.push_back(sample_value(i, int(c)));

        // the bitmap is larger than the stream: clipped at the right and bottom
        bitmap_rgb32 bitmap(70, 50);
        std::string expected_video;
        std::uint32_t sent = 0;
        for (int f = 0; f < frames; ++f)
        {
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 70; ++x)
                    *bitmap.pix(y, x) = rgb_pixel(f, x, y);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    std::uint32_t const p = rgb_pixel(f, x, y);
                    expected_video += {char(p >> 16), char(p >> 8), char(p)};
                }
            ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
            std::uint32_t const block = total / frames + (f == frames - 1 ? total % frames : 0);
            for (std::uint32_t c = 0; c < channels; ++c)
                ASSERT_EQ(avi->append_sound_samples(int(c), &interleaved[sent * channels + c], block, channels - 1),
                    avi_file::error::SUCCESS);
            sent += block;
        }
        EXPECT_EQ(avi->get_movie_info().video_frames, 20u);
        EXPECT_EQ(avi->get_movie_info().audio_samples, total);
        ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);

        std::string const probe = ffprobe(path);
        expect_has(probe, "\"codec_name\": \"rawvideo\"");
        expect_has(probe, "\"width\": 64");
        expect_has(probe, "\"height\": 48");
        expect_has(probe, "\"r_frame_rate\": \"60/1\"");
        expect_has(probe, "\"nb_read_frames\": \"20\"");
        expect_has(probe, "\"codec_name\": \"pcm_s16le\"");
        expect_has(probe, "\"sample_rate\": \"48000\"");
        expect_has(probe, "\"channels\": " + std::to_string(channels));

        EXPECT_TRUE(ffmpeg_raw(path, "0:v", "rawvideo -pix_fmt rgb24") == expected_video);
        std::string const sound = ffmpeg_raw(path, "0:a", "s16le");
        ASSERT_EQ(sound.size(), interleaved.size() * 2);
        EXPECT_EQ(std::memcmp(sound.data(), interleaved.data(), sound.size()), 0);

        std::string const outline = walk(path);
        expect_has(outline, "avih frames=20 streams=2 width=64 height=48\n");
        expect_has(outline, "strh auds length=" + std::to_string(total) + "\n");
        expect_has(outline, "movi 00db=20 01wb=20\n");
        expect_has(outline, "idx1 entries=40 00db=20 01wb=20\n");
        EXPECT_EQ(outline.find("indx"), std::string::npos);
    }
}

// YUV layouts without sound: one stream, the bytes in each FourCC's order.
TEST_F(AviWrite, YuvLayoutsWithoutSound)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    struct layout
    {
        std::uint32_t format;
        char const *tag;
        char const *pix_fmt;
        bool low_first;
    };
    for (layout const &l : {layout{avi_file::FORMAT_YUY2, "YUY2", "yuyv422", false},
             layout{avi_file::FORMAT_UYVY, "UYVY", "uyvy422", true}})
    {
        SCOPED_TRACE(l.tag);
        std::string const path = tmp(std::string(l.tag) + ".avi");
        avi_file::ptr avi;
        ASSERT_EQ(avi_file::create(path, movie(l.format, 32, 16, 0), avi), avi_file::error::SUCCESS);
        bitmap_yuy16 bitmap(32, 16);
        std::string expected;
        for (int f = 0; f < 5; ++f)
        {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    auto const luma = std::uint8_t(16 + x * 6 + f), chroma = std::uint8_t(100 + y * 3 + (x & 1) * 40);
                    *bitmap.pix(y, x) = std::uint16_t(luma << 8 | chroma);
                    expected += l.low_first ? std::string{char(chroma), char(luma)} : std::string{char(luma), char(chroma)};
                }
            ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
        }
        ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);

        std::string const probe = ffprobe(path);
        expect_has(probe, std::string("\"codec_tag_string\": \"") + l.tag + "\"");
        expect_has(probe, "\"nb_read_frames\": \"5\"");
        EXPECT_EQ(probe.find("\"codec_type\": \"audio\""), std::string::npos);
        EXPECT_TRUE(ffmpeg_raw(path, "0:v", std::string("rawvideo -pix_fmt ") + l.pix_fmt) == expected);
        expect_has(walk(path), "avih frames=5 streams=1 width=32 height=16\nstrh vids length=5\nstrl-index JUNK\n"
                               "movi 00dc=5\nidx1 entries=5 00dc=5\n");
    }
}

TEST_F(AviWrite, FinishedBeforeAnySoundLeavesJunk)
{
    std::string const path = tmp("silent.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, 16, 16, 2), avi), avi_file::error::SUCCESS);
    bitmap_rgb32 bitmap(16, 16);
    for (int f = 0; f < 4; ++f)
        ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);
    std::string const outline = walk(path);
    expect_has(outline, "strh auds length=0\n");
    expect_has(outline, "movi 00db=4 JUNK=4\n");
    expect_has(outline, "idx1 entries=4 00db=4\n");
}

// 30 Hz sound against 60 fps: every other reservation is empty, is not written, and the waiting
// sample fills the next chunk; ffmpeg still reads all the sound.
TEST_F(AviWrite, ZeroSampleReservations)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    std::string const path = tmp("slow.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, 8, 8, 1, 30), avi), avi_file::error::SUCCESS);
    constexpr std::uint32_t frames = 40, lead = 46;
    std::uint32_t const total =
        avi->first_sample_in_frame(lead) + avi->first_sample_in_frame(frames + lead) - avi->first_sample_in_frame(lead + 1);
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < total; ++i)
        samples.push_back(sample_value(i, 0));
    bitmap_rgb32 bitmap(8, 8);
    for (std::uint32_t f = 0; f < frames; ++f)
        ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->append_sound_samples(0, samples.data(), total, 0), avi_file::error::SUCCESS);
    EXPECT_EQ(avi->get_movie_info().audio_samples, total);
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);
    std::string const sound = ffmpeg_raw(path, "0:a", "s16le");
    ASSERT_EQ(sound.size(), samples.size() * 2);
    EXPECT_EQ(std::memcmp(sound.data(), samples.data(), sound.size()), 0);
    // one chunk for the lead, then one for every second frame after it (frames 2, 4 ... 38)
    expect_has(walk(path), "movi 00db=40 01wb=20\n");
}

TEST_F(AviWrite, Refusals)
{
    struct refusal
    {
        char const *what;
        avi_file::movie_info info;
        avi_file::error result;
    };
    auto with = [](avi_file::movie_info info, auto change) {
        change(info);
        return info;
    };
    avi_file::movie_info const good = movie(0, 16, 16, 2);
    refusal const cases[] = {
        {"HFYU", with(good, [](auto &i) { i.video_format = avi_file::FORMAT_HFYU; }),
            avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"depth 12", with(good, [](auto &i) { i.video_depth = 12; }), avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"width 0", with(good, [](auto &i) { i.video_width = 0; }), avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"rate 0", with(good, [](auto &i) { i.video_rate = 0; }), avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"scale 0", with(good, [](auto &i) { i.video_scale = 0; }), avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"frame past the part limit", with(good, [](auto &i) { i.video_width = i.video_height = 30000; }),
            avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"3 channels", with(good, [](auto &i) { i.audio_channels = 3; }), avi_file::error::UNSUPPORTED_AUDIO_FORMAT},
        {"8-bit sound", with(good, [](auto &i) { i.audio_sample_bits = 8; }),
            avi_file::error::UNSUPPORTED_AUDIO_FORMAT},
        {"8-bit sound, no channels", with(good, [](auto &i) { i.audio_channels = 0, i.audio_sample_bits = 8; }),
            avi_file::error::UNSUPPORTED_AUDIO_FORMAT},
        {"format 1", with(good, [](auto &i) { i.audio_format = 1; }), avi_file::error::UNSUPPORTED_AUDIO_FORMAT},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        avi_file::ptr avi;
        std::string const path = tmp("refused.avi");
        EXPECT_EQ(avi_file::create(path, c.info, avi), c.result);
        EXPECT_FALSE(avi);
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    // a 1 x 1 request is a 0 x 0 stream with empty frames
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(tmp("deep/folder/tiny.avi"), movie(0, 3, 1, 2), avi), avi_file::error::SUCCESS);
    bitmap_rgb32 rgb(4, 4);
    EXPECT_EQ(avi->append_video_frame(rgb), avi_file::error::SUCCESS);
    std::int16_t const samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(avi->append_sound_samples(-1, samples, 2, 1), avi_file::error::INVALID_STREAM);
    EXPECT_EQ(avi->append_sound_samples(2, samples, 2, 1), avi_file::error::INVALID_STREAM);
    EXPECT_EQ(avi->append_sound_samples(0, samples, 96001, 0), avi_file::error::SOUND_BUFFER_OVERFLOW);
    bitmap_yuy16 yuv(4, 4);
    EXPECT_EQ(avi->append_video_frame(yuv), avi_file::error::UNSUPPORTED_VIDEO_FORMAT);
    EXPECT_EQ(avi->close(), avi_file::error::SUCCESS);

    avi_file::ptr yuvavi;
    ASSERT_EQ(avi_file::create(tmp("yuv.avi"), movie(avi_file::FORMAT_YUY2, 16, 16, 0), yuvavi),
        avi_file::error::SUCCESS);
    bitmap_yuy16 small(16, 12);
    EXPECT_EQ(yuvavi->append_video_frame(small), avi_file::error::INVALID_BITMAP);
    EXPECT_EQ(yuvavi->get_movie_info().video_frames, 0u);
    EXPECT_EQ(yuvavi->append_sound_samples(0, samples, 1, 0), avi_file::error::INVALID_STREAM);
    EXPECT_EQ(yuvavi->append_video_frame(rgb), avi_file::error::UNSUPPORTED_VIDEO_FORMAT);

    EXPECT_STREQ(avi_file::error_string(avi_file::error::SOUND_BUFFER_OVERFLOW), "sound buffer overflow");
    EXPECT_STREQ(avi_file::error_string(avi_file::error(17)), "undocumented error");
}

// A real write failure: a child process under a file-size limit (SIGXFSZ ignored, so writes fail
// with EFBIG). Exit code: the result of close(), or 100 + the result of a failed create, plus 50
// when a failed create left its file behind.
int run_limited(std::string const &path, rlim_t limit, int frames)
{
    pid_t const pid = fork();
    if (pid == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit const lim{limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        avi_file::ptr avi;
        avi_file::error const err = avi_file::create(path, movie(0, 64, 48, 0), avi);
        if (err != avi_file::error::SUCCESS)
            _exit(100 + int(err) + (access(path.c_str(), F_OK) == 0 ? 50 : 0));
        bitmap_rgb32 bitmap(64, 48);
        for (int f = 0; f < frames; ++f)
            avi->append_video_frame(bitmap);
        _exit(int(avi->close()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AviWrite, RealWriteFailures)
{
    // the header ends at 4352 and each 64 x 48 frame takes 9224 bytes: ten frames fit, the
    // eleventh fails, and so does the index that close() writes after the tenth
    EXPECT_EQ(run_limited(tmp("full.avi"), 4352 + 9224 * 10 + 50, 40), int(avi_file::error::WRITE_ERROR));
    EXPECT_EQ(run_limited(tmp("none.avi"), 100, 0), 100 + int(avi_file::error::WRITE_ERROR));
    EXPECT_FALSE(std::filesystem::exists(tmp("none.avi")));
    EXPECT_EQ(run_limited(tmp("fine.avi"), 1 << 26, 40), int(avi_file::error::SUCCESS));
}

} // namespace

namespace
{

// About 2.2 GB: 2,400 frames of 640 x 480 with 48 kHz stereo sound, in the test's temporary
// folder (removed by the fixture, also on failure). Runs locked, never beside another large test.
class AviOpenDml : public TempDirTest
{
};

TEST_F(AviOpenDml, AcrossTwoGigabytes)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    std::string const path = tmp("big.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, 640, 480, 2), avi), avi_file::error::SUCCESS);
    constexpr int frames = 2400;
    bitmap_rgb32 bitmap(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            *bitmap.pix(y, x) = rgb_pixel(0, x, y);
    std::vector<std::int16_t> block(800 * 2);
    std::uint32_t sent = 0;
    auto const send = [&](std::uint32_t count) {
        block.resize(count * 2);
        for (std::uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                block[i * 2 + c] = sample_value(sent + i, c);
        sent += count;
        return avi->append_sound_samples(0, block.data(), count, 1) == avi_file::error::SUCCESS &&
               avi->append_sound_samples(1, block.data() + 1, count, 1) == avi_file::error::SUCCESS;
    };
    for (int f = 0; f < frames; ++f)
    {
        *bitmap.pix(0, 0) = std::uint32_t(f);
        ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS) << f;
        ASSERT_TRUE(send(800)) << f;
    }
    ASSERT_TRUE(send(36000)); // the lead's reservations
    EXPECT_EQ(avi->get_movie_info().audio_samples, 36800u + (frames - 1) * 800u);
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);
    EXPECT_GT(std::filesystem::file_size(path), std::uint64_t(1) << 31);

    command_result const check = run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(std::string(ZELK_SOURCE_DIR) +
                                             "/tests/tools/avi_index_check.py") + " " + shell_quote(path));
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok 2 2400 2400\n");

    std::string const probe = ffprobe(path);
    expect_has(probe, "\"nb_read_frames\": \"2400\"");
    command_result const sound =
        run_command("ffmpeg -v error -i " + shell_quote(path) + " -map 0:a -f s16le - | wc -c");
    EXPECT_EQ(sound.out, std::to_string((36800 + (frames - 1) * 800) * 4) + "\n");
}

} // namespace
