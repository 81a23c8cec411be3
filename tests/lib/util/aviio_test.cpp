// The AVI writer, judged by ffprobe and ffmpeg (stream parameters, every frame's pixels, every
// sound sample) and by a python chunk walker (tests/tools/avi_walk.py) for the layout.
#include "lib/util/aviio.h"

#include "tests/support/testsupport.h"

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

// Its printed outline is matched as plain text by the layout checks below, so a change to the
// walker's wording must be made in these tests too.
std::string const k_walker = std::string(ZELK_SOURCE_DIR) + "/tests/tools/avi_walk.py";

// Builds the stream description that the tests hand to create(). Zero channels asks for a file
// with no sound stream at all, and the defaults give 48000 / 60 = 800 samples per video frame, the
// number behind most of the sample counts below.
avi_file::movie_info movie(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           std::uint32_t sample_rate = 48000, std::uint32_t fps = 60)
{
    avi_file::movie_info info;
    info.video_format = format;
    info.video_rate = fps;
    info.video_scale = 1;
    info.video_width = width;
    info.video_height = height;
    // Format 0 is uncompressed RGB at 24 bits per pixel; the packed YUV formats take 16. The depth
    // has to agree with the format, as create() refuses a depth of 12 in the Refusals test.
    info.video_depth = format ? 16 : 24;
    info.audio_rate = sample_rate;
    info.audio_scale = 1;
    info.audio_channels = channels;
    info.audio_sample_bits = 16;
    info.audio_sample_rate = sample_rate;
    return info;
}

// A failing walker is recorded but does not stop the test: its output still comes back, and the
// callers' text checks then run on whatever was printed.
std::string walk(std::string const &path)
{
    command_result const result =
        run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(k_walker) + " " + shell_quote(path));
    EXPECT_EQ(result.status, 0) << result.out;
    return result.out;
}

// Decodes one stream to raw bytes on standard output. `map` and `format` go to the shell unquoted,
// which lets a caller pass several arguments in one string, such as "rawvideo -pix_fmt rgb24"; the
// path is quoted because it comes from the temporary folder.
std::string ffmpeg_raw(std::string const &path, std::string const &map, std::string const &format)
{
    command_result const result =
        run_command("ffmpeg -v error -i " + shell_quote(path) + " -map " + map + " -f " + format + " -");
    EXPECT_EQ(result.status, 0);
    return result.out;
}

std::string ffprobe(std::string const &path)
{
    // With -count_frames ffprobe really reads the streams and fills in nb_read_frames, so that
    // number is counted from the data and not copied from the header.
    command_result const result =
        run_command("ffprobe -v error -show_streams -count_frames -of json " + shell_quote(path));
    EXPECT_EQ(result.status, 0);
    return result.out;
}

void expect_has(std::string const &text, std::string const &part)
{
    EXPECT_NE(text.find(part), std::string::npos) << "no " << part << " in\n" << text;
}

// A test picture in which red follows the column, green the row and blue the frame, so shifted,
// flipped or repeated frames differ from the expected ones. Frame 2, x 3, y 4 gives red 14, green
// 20, blue 26: 0xa50e141a. The top byte 0xa5 is a filler that must not reach the file or come back
// as alpha.
std::uint32_t rgb_pixel(int frame, int x, int y)
{
    return std::uint32_t(0xa5000000u | ((x * 4 + frame) & 0xff) << 16 | ((y * 5) & 0xff) << 8 | ((frame * 13) & 0xff));
}

// The values wrap at 16 bits and so cover negative samples as well: index 2 on channel 1 is 74 +
// 10007 = 10081, while index 1771 on channel 0 is 65527, stored as -9. The channel offset makes
// swapped channels visible.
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
        // create() hands the open writer back through this pointer, and the result code says
        // whether there is one.
        avi_file::ptr avi;
        // 66 x 49 truncates to 64 x 48
        ASSERT_EQ(avi_file::create(path, movie(0, 66, 49, channels), avi), avi_file::error::SUCCESS);
        constexpr int frames = 20;
        // exactly what the reserved chunks hold: 36,800 frames, then 800 per video frame
        std::uint32_t const total = avi->first_sample_in_frame(46) + (frames - 1) * 800;
        // Frame 46 starts at sample 46 * 800 = 36,800, so the total is 36,800 + 15,200 = 52,000
        // samples per channel.
        EXPECT_EQ(total, 36800u + 19 * 800);
        // Samples of one moment lie side by side, channel 0 first, which is also the order ffmpeg
        // prints for s16le. The same buffer can therefore feed the writer and serve as the
        // expected output.
        std::vector<std::int16_t> interleaved;
        for (std::uint32_t i = 0; i < total; ++i)
            for (std::uint32_t c = 0; c < channels; ++c)
                interleaved.push_back(sample_value(i, int(c)));

        // the bitmap is larger than the stream: clipped at the right and bottom
        bitmap_rgb32 bitmap(70, 50);
        // Collects what ffmpeg should print for all frames: top row first, three bytes per pixel,
        // without row padding.
        std::string expected_video;
        std::uint32_t sent = 0;
        for (int f = 0; f < frames; ++f)
        {
            // The whole 70 x 50 bitmap is painted, so the columns and rows beyond 64 x 48 hold
            // real colours and would show up in the output if clipping went wrong.
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 70; ++x)
                    *bitmap.pix(y, x) = rgb_pixel(f, x, y);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    // The three bytes go in the order red, green, blue for rgb24; the filler in
                    // the top byte is dropped here.
                    std::uint32_t const p = rgb_pixel(f, x, y);
                    expected_video += {char(p >> 16), char(p >> 8), char(p)};
                }
            ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
            // 52,000 samples over 20 frames make blocks of 2,600, and the last block would also
            // take a remainder if there were one. These blocks do not match the chunk sizes:
            // fourteen of them (36,400) still fall short of the first chunk's 36,800, so sound has
            // to wait between calls.
            std::uint32_t const block = total / frames + (f == frames - 1 ? total % frames : 0);
            // Each channel is sent by its own call from the shared buffer. The start is moved on
            // by `c`, and the last argument is the number of samples to skip between two of the
            // same channel: 1 for stereo, 0 for mono.
            for (std::uint32_t c = 0; c < channels; ++c)
                ASSERT_EQ(avi->append_sound_samples(int(c), &interleaved[sent * channels + c], block, channels - 1),
                          avi_file::error::SUCCESS);
            sent += block;
        }
        EXPECT_EQ(avi->get_movie_info().video_frames, 20u);
        // The count is per channel, so stereo and mono report the same 52,000.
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

        // Comparing inside EXPECT_TRUE keeps a mismatch from printing 184,320 bytes of pixels for
        // each side, which EXPECT_EQ would do.
        EXPECT_TRUE(ffmpeg_raw(path, "0:v", "rawvideo -pix_fmt rgb24") == expected_video);
        std::string const sound = ffmpeg_raw(path, "0:a", "s16le");
        // Two bytes per sample. This has to be an ASSERT, since the memcmp after it reads as many
        // bytes as ffmpeg delivered from both buffers.
        ASSERT_EQ(sound.size(), interleaved.size() * 2);
        EXPECT_EQ(std::memcmp(sound.data(), interleaved.data(), sound.size()), 0);

        std::string const outline = walk(path);
        expect_has(outline, "avih frames=20 streams=2 width=64 height=48\n");
        expect_has(outline, "strh auds length=" + std::to_string(total) + "\n");
        // One sound chunk for each of the 20 frames, all filled; a chunk left without sound would
        // be listed as JUNK instead.
        expect_has(outline, "movi 00db=20 01wb=20\n");
        // The index has one entry per chunk, 20 for video and 20 for sound.
        expect_has(outline, "idx1 entries=40 00db=20 01wb=20\n");
        // A file this small carries no OpenDML index.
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
        // Tells which half of the bitmap's 16-bit pixel comes first in the file. The high byte is
        // luma and the low byte chroma, so UYVY starts with the low byte and YUY2 with the high
        // one.
        bool low_first;
    };
    for (layout const &l : {layout{avi_file::FORMAT_YUY2, "YUY2", "yuyv422", false},
                            layout{avi_file::FORMAT_UYVY, "UYVY", "uyvy422", true}})
    {
        SCOPED_TRACE(l.tag);
        std::string const path = tmp(std::string(l.tag) + ".avi");
        avi_file::ptr avi;
        ASSERT_EQ(avi_file::create(path, movie(l.format, 32, 16, 0), avi), avi_file::error::SUCCESS);
        // A YUV bitmap is made exactly as large as the stream, since a smaller one is refused and
        // not padded as RGB is (see Refusals).
        bitmap_yuy16 bitmap(32, 16);
        std::string expected;
        for (int f = 0; f < 5; ++f)
        {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    // Neither value wraps: luma ends at 206 and chroma at 185. Odd columns have 40
                    // more chroma than even ones, so exchanging the two colour components is
                    // noticed. Column 1, row 2, frame 3 gives luma 0x19 and chroma 0x92, pixel
                    // 0x1992: bytes 19 92 in YUY2 and 92 19 in UYVY.
                    auto const luma = std::uint8_t(16 + x * 6 + f), chroma = std::uint8_t(100 + y * 3 + (x & 1) * 40);
                    *bitmap.pix(y, x) = std::uint16_t(luma << 8 | chroma);
                    expected +=
                        l.low_first ? std::string{char(chroma), char(luma)} : std::string{char(luma), char(chroma)};
                }
            ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS);
        }
        ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);

        std::string const probe = ffprobe(path);
        expect_has(probe, std::string("\"codec_tag_string\": \"") + l.tag + "\"");
        expect_has(probe, "\"nb_read_frames\": \"5\"");
        // Zero channels must leave no sound stream behind, not even an empty one.
        EXPECT_EQ(probe.find("\"codec_type\": \"audio\""), std::string::npos);
        EXPECT_TRUE(ffmpeg_raw(path, "0:v", std::string("rawvideo -pix_fmt ") + l.pix_fmt) == expected);
        // The five lines are matched as one piece, so nothing may stand between them. The video
        // chunks are named 00dc here, where RGB uses 00db, and the room kept for a stream index is
        // still JUNK in a short file.
        expect_has(walk(path), "avih frames=5 streams=1 width=32 height=16\nstrh vids length=5\nstrl-index JUNK\n"
                               "movi 00dc=5\nidx1 entries=5 00dc=5\n");
    }
}

// Frames whose widths fall between the converter's whole blocks of pixels: a 36-pixel stream fed
// wider, equal, narrower and tiny bitmaps (clipped or padded with black), decoded by ffmpeg.
TEST_F(AviWrite, RgbRowsOfAnyWidthAsFfmpegReadsThem)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    std::uint32_t const width = 36, height = 4;
    std::string const path = tmp("widths.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, width, height, 0), avi), avi_file::error::SUCCESS);
    std::string expected;
    int frame = 0;
    // 40 columns are clipped, 36 fit exactly, and the others leave 15, 20, 33 and 35 columns to be
    // filled with black.
    for (int const bw : {40, 36, 21, 16, 3, 1})
    {
        // Most of the bitmaps have one row more than the stream's four, which is cut off. The
        // 21-pixel one has only three rows, so this frame must be padded on the right and at the
        // bottom at once.
        int const bh = bw == 21 ? 3 : 5;
        bitmap_rgb32 bitmap(bw, bh);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                *bitmap.pix(y, x) = rgb_pixel(frame, x, y);
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < int(width); ++x)
            {
                // Outside the bitmap the expected pixel is black. In the 21 x 3 frame the pixel at
                // column 20, row 2 comes from the bitmap, while column 21 of that row and the
                // whole of row 3 are zero.
                std::uint32_t const p = x < bw && y < bh ? rgb_pixel(frame, x, y) : 0;
                expected += {char(p >> 16), char(p >> 8), char(p)};
            }
        ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS) << bw;
        ++frame;
    }
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);
    EXPECT_TRUE(ffmpeg_raw(path, "0:v", "rawvideo -pix_fmt rgb24") == expected);
}

// The frames reserve room for sound that never comes. close() has to turn the four reservations
// into JUNK, which readers of RIFF files skip, and to keep them out of both the index and the
// stream's length.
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
    // One channel at 30 samples per second, so a video frame lasts half a sample.
    ASSERT_EQ(avi_file::create(path, movie(0, 8, 8, 1, 30), avi), avi_file::error::SUCCESS);
    constexpr std::uint32_t frames = 40, lead = 46;
    // The lead of 46 frames is worth 23 samples, and frame 86 starts at sample 43. Frame 47 falls
    // on half a sample, so the total depends on how first_sample_in_frame() rounds; asking the
    // method keeps the test in step with the writer.
    std::uint32_t const total = avi->first_sample_in_frame(lead) + avi->first_sample_in_frame(frames + lead) -
                                avi->first_sample_in_frame(lead + 1);
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < total; ++i)
        samples.push_back(sample_value(i, 0));
    bitmap_rgb32 bitmap(8, 8);
    // All the frames go in before any sound, so every reservation, empty ones included, already
    // exists when the sound arrives in a single call.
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
    // Takes the description by value, so `good` stays unchanged and each case differs from an
    // accepted one by the fields its lambda touches.
    auto with = [](avi_file::movie_info info, auto change)
    {
        change(info);
        return info;
    };
    avi_file::movie_info const good = movie(0, 16, 16, 2);
    // Two cases need a word. A 30000 x 30000 frame takes 2,700,000,000 bytes, which still fits in
    // 32 unsigned bits, so the refusal must come from a limit and not from overflow. The sample
    // size is checked even when there are no channels and therefore no sound to write.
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
        // The cases share one path, so a file left behind by one of them would also be seen by
        // those after it.
        std::string const path = tmp("refused.avi");
        EXPECT_EQ(avi_file::create(path, c.info, avi), c.result);
        // On failure the caller gets neither a writer nor a file.
        EXPECT_FALSE(avi);
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    // a 1 x 1 request is a 0 x 0 stream with empty frames
    avi_file::ptr avi;
    // The request here is 3 x 1, and both sides round down to 0, as 66 x 49 became 64 x 48 above.
    // The folders "deep/folder" do not exist yet, so create() has to make them.
    ASSERT_EQ(avi_file::create(tmp("deep/folder/tiny.avi"), movie(0, 3, 1, 2), avi), avi_file::error::SUCCESS);
    bitmap_rgb32 rgb(4, 4);
    EXPECT_EQ(avi->append_video_frame(rgb), avi_file::error::SUCCESS);
    std::int16_t const samples[4] = {1, 2, 3, 4};
    // Channels are numbered 0 and 1 in this stereo file; -1 and 2 are the nearest values outside.
    EXPECT_EQ(avi->append_sound_samples(-1, samples, 2, 1), avi_file::error::INVALID_STREAM);
    EXPECT_EQ(avi->append_sound_samples(2, samples, 2, 1), avi_file::error::INVALID_STREAM);
    // 96,001 samples are just over two seconds at 48 kHz. The array holds four, so the call has to
    // refuse the count before it reads a single sample.
    EXPECT_EQ(avi->append_sound_samples(0, samples, 96001, 0), avi_file::error::SOUND_BUFFER_OVERFLOW);
    bitmap_yuy16 yuv(4, 4);
    // The type of the bitmap must match the stream: YUV pixels are refused by an RGB file, and
    // further down RGB pixels by a YUV file.
    EXPECT_EQ(avi->append_video_frame(yuv), avi_file::error::UNSUPPORTED_VIDEO_FORMAT);
    EXPECT_EQ(avi->close(), avi_file::error::SUCCESS);

    avi_file::ptr yuvavi;
    ASSERT_EQ(avi_file::create(tmp("yuv.avi"), movie(avi_file::FORMAT_YUY2, 16, 16, 0), yuvavi),
              avi_file::error::SUCCESS);
    bitmap_yuy16 small(16, 12);
    // Four rows are missing. An RGB stream would pad them with black, but a YUV stream refuses the
    // bitmap, and the refused frame must not be counted.
    EXPECT_EQ(yuvavi->append_video_frame(small), avi_file::error::INVALID_BITMAP);
    EXPECT_EQ(yuvavi->get_movie_info().video_frames, 0u);
    // Without a sound stream even channel 0 is out of range.
    EXPECT_EQ(yuvavi->append_sound_samples(0, samples, 1, 0), avi_file::error::INVALID_STREAM);
    EXPECT_EQ(yuvavi->append_video_frame(rgb), avi_file::error::UNSUPPORTED_VIDEO_FORMAT);

    EXPECT_STREQ(avi_file::error_string(avi_file::error::SOUND_BUFFER_OVERFLOW), "sound buffer overflow");
    // 17 stands for a code without a text of its own; the lookup must still return a string.
    EXPECT_STREQ(avi_file::error_string(avi_file::error(17)), "undocumented error");
}

// A real write failure: a child process under a file-size limit (SIGXFSZ ignored, so writes fail
// with EFBIG). Exit code: the result of close(), or 100 + the result of a failed create, plus 50
// when a failed create left its file behind.
int run_limited(std::string const &path, rlim_t limit, int frames)
{
    // The limit applies to the whole process, and an ordinary process cannot raise its hard limit
    // again, so the test runner itself must not be the one to set it.
    pid_t const pid = fork();
    if (pid == 0)
    {
        // By default this signal ends the process. Ignored, it lets write() return an error, which
        // is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit const lim{limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        avi_file::ptr avi;
        avi_file::error const err = avi_file::create(path, movie(0, 64, 48, 0), avi);
        // _exit() leaves at once, without running the exit handlers or flushing output buffers
        // inherited from the test runner, which would otherwise be printed twice. An exit status
        // keeps just eight bits, so these sums have to stay below 256.
        if (err != avi_file::error::SUCCESS)
            _exit(100 + int(err) + (access(path.c_str(), F_OK) == 0 ? 50 : 0));
        bitmap_rgb32 bitmap(64, 48);
        // The results of the appends are dropped on purpose: the exit code carries the result of
        // close() alone, which therefore has to report that the file is not whole.
        for (int f = 0; f < frames; ++f)
            avi->append_video_frame(bitmap);
        _exit(int(avi->close()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that was killed by a signal gives -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A frame is 64 * 48 * 3 = 9,216 bytes plus an 8-byte chunk header. The first limit is 4,352 +
// 92,240 + 50 = 96,642 bytes; the 50 spare bytes hold neither another frame nor an index, whose
// ten entries of 16 bytes already need 160.
TEST_F(AviWrite, RealWriteFailures)
{
    // the header ends at 4352 and each 64 x 48 frame takes 9224 bytes: ten frames fit, the
    // eleventh fails, and so does the index that close() writes after the tenth
    EXPECT_EQ(run_limited(tmp("full.avi"), 4352 + 9224 * 10 + 50, 40), int(avi_file::error::WRITE_ERROR));
    // 100 bytes are less than the header, so create() itself fails. The expected code lacks the
    // extra 50, which means the child already found the partial file removed.
    EXPECT_EQ(run_limited(tmp("none.avi"), 100, 0), 100 + int(avi_file::error::WRITE_ERROR));
    EXPECT_FALSE(std::filesystem::exists(tmp("none.avi")));
    // The counterpart without a failure: 40 frames are far below 64 MiB, so the codes above come
    // from the limit and not from the way the child is run.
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

// The pixels alone take 2,400 * 921,600 = 2,211,840,000 bytes, past 2^31 = 2,147,483,648, so
// offsets no longer fit in a signed 32-bit number and the file needs its OpenDML indexes.
TEST_F(AviOpenDml, AcrossTwoGigabytes)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    std::string const path = tmp("big.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, 640, 480, 2), avi), avi_file::error::SUCCESS);
    constexpr int frames = 2400;
    bitmap_rgb32 bitmap(640, 480);
    // The picture is painted once. In the loop below just the top-left pixel changes, to the frame
    // number, which is enough to tell the frames apart without repainting 307,200 pixels 2,400
    // times.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            *bitmap.pix(y, x) = rgb_pixel(0, x, y);
    std::vector<std::int16_t> block(800 * 2);
    std::uint32_t sent = 0;
    // Sends the next `count` samples of both channels. `sent` carries the position from call to
    // call, so the sound is one unbroken run of sample_value() however it is cut up.
    auto const send = [&](std::uint32_t count)
    {
        // The block grows for the large last call: 36,000 samples need 72,000 elements.
        block.resize(count * 2);
        for (std::uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                block[i * 2 + c] = sample_value(sent + i, c);
        sent += count;
        // Both channels read the same block with a step over one sample; the second starts one
        // element later. If the first call fails the second is not made.
        return avi->append_sound_samples(0, block.data(), count, 1) == avi_file::error::SUCCESS &&
               avi->append_sound_samples(1, block.data() + 1, count, 1) == avi_file::error::SUCCESS;
    };
    for (int f = 0; f < frames; ++f)
    {
        *bitmap.pix(0, 0) = std::uint32_t(f);
        ASSERT_EQ(avi->append_video_frame(bitmap), avi_file::error::SUCCESS) << f;
        ASSERT_TRUE(send(800)) << f;
    }
    // The first reservation holds 46 frames' worth of sound, 36,800 samples, while the loop sent
    // 800 per frame. The missing 45 * 800 = 36,000 go in here, which brings the total to 1,956,000
    // and leaves no reservation short.
    ASSERT_TRUE(send(36000)); // the lead's reservations
    EXPECT_EQ(avi->get_movie_info().audio_samples, 36800u + (frames - 1) * 800u);
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);
    // Makes sure the file really crossed the 2 GiB line; otherwise the checks below would prove
    // nothing about large files.
    EXPECT_GT(std::filesystem::file_size(path), std::uint64_t(1) << 31);

    command_result const check = run_command(
        std::string(ZELK_PYTHON3) + " " +
        shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/avi_index_check.py") + " " + shell_quote(path));
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok 2 2400 2400\n");

    std::string const probe = ffprobe(path);
    expect_has(probe, "\"nb_read_frames\": \"2400\"");
    // The decoded sound is counted in the pipe and not collected in memory. Two channels of two
    // bytes make 4 bytes per sample: 1,956,000 * 4 = 7,824,000.
    command_result const sound =
        run_command("ffmpeg -v error -i " + shell_quote(path) + " -map 0:a -f s16le - | wc -c");
    EXPECT_EQ(sound.out, std::to_string((36800 + (frames - 1) * 800) * 4) + "\n");

    // our reader, through the OpenDML entries: the last frame (stored bottom row first, so its
    // top-left pixel comes back in the last row) and the last samples
    ASSERT_EQ(avi_file::open(path, avi), avi_file::error::SUCCESS);
    EXPECT_EQ(avi->get_movie_info().video_frames, std::uint32_t(frames));
    bitmap_argb32 last;
    ASSERT_EQ(avi->read_uncompressed_video_frame(frames - 1, last), avi_file::error::SUCCESS);
    // Frame 2,399 carries its own number in this pixel, so a reader that landed on a neighbouring
    // frame would be caught. The top byte always comes back as 0xff, whatever the written pixel
    // held there.
    EXPECT_EQ(*last.pix(479, 0), 0xff000000u | std::uint32_t(frames - 1));
    // Row 0 of the result is row 479 of the picture. Setting the top byte by OR replaces the 0xa5
    // filler with the full alpha the reader gives.
    EXPECT_EQ(*last.pix(0, 5), rgb_pixel(0, 5, 479) | 0xff000000u);
    std::uint32_t const total = avi->get_movie_info().audio_samples;
    std::int16_t tail[2][16];
    // The arguments are channel, first sample, count and destination. The last 16 samples lie at
    // the far end of the file, so they are reached only if the positions past 2 GiB are right.
    ASSERT_EQ(avi->read_sound_samples(0, total - 16, 16, tail[0]), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->read_sound_samples(1, total - 16, 16, tail[1]), avi_file::error::SUCCESS);
    for (std::uint32_t i = 0; i < 16; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(tail[c][i], sample_value(total - 16 + i, c)) << i << " " << c;
}

} // namespace

// ---- reading ------------------------------------------------------------------------------------

namespace
{

class AviRead : public TempDirTest
{
protected:
    // An AVI made by ffmpeg from its test sources; empty when ffmpeg fails.
    std::string make(std::string const &name, std::string const &args)
    {
        std::string const path = tmp(name);
        // `args` is not quoted, because it holds several options that the shell must split. The
        // frame limit fixes the length at four, and -y replaces an older file without a question.
        // A failure is recorded, and the path is returned either way.
        command_result const made = run_command("ffmpeg -v error " + args + " -frames:v 4 -y " + shell_quote(path));
        EXPECT_EQ(made.status, 0) << args;
        return path;
    }
    static std::string const video_source;
};

// 10 frames per second for 0.4 seconds make the four frames the tests expect. A height of 22 gives
// 11 rows of chroma in the 4:2:0 case, an odd number.
std::string const AviRead::video_source = "-f lavfi -i testsrc2=size=48x22:rate=10:duration=0.4";

TEST_F(AviRead, YuvAndHuffyuvFramesAsFfmpegDecodesThem)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    struct yuv_case
    {
        char const *name;
        char const *codec;
        char const *pix_fmt; // of ffmpeg's own decoding
        bool low_first;
    };
    // The first two files hold raw pixels, so their bytes should come back as stored. The third is
    // compressed without loss, so its decoded frames can be compared byte for byte too; ffmpeg is
    // asked for them as yuyv422 because the reader fills the same packed bitmap for all three.
    yuv_case const cases[] = {
        {"yuy2.avi", "-c:v rawvideo -pix_fmt yuyv422", "yuyv422", false},
        {"uyvy.avi", "-c:v rawvideo -pix_fmt uyvy422", "uyvy422", true},
        {"hfyu.avi", "-c:v huffyuv -pix_fmt yuv422p -pred left", "yuyv422", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = make(c.name, video_source + " " + c.codec);
        std::string const want = ffmpeg_raw(path, "0:v", std::string("rawvideo -pix_fmt ") + c.pix_fmt);
        avi_file::ptr avi;
        ASSERT_EQ(avi_file::open(path, avi), avi_file::error::SUCCESS);
        EXPECT_EQ(avi->get_movie_info().video_width, 48u);
        EXPECT_EQ(avi->get_movie_info().video_frames, 4u);
        std::string got;
        bitmap_yuy16 bitmap(48, 22);
        for (std::uint32_t f = 0; f < 4; ++f)
        {
            ASSERT_EQ(avi->read_video_frame(f, bitmap), avi_file::error::SUCCESS) << f;
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 48; ++x)
                {
                    // The bitmap keeps luma in the high byte, so the pixel is taken apart again in
                    // the byte order of the format ffmpeg was asked for.
                    std::uint16_t const p = *bitmap.pix(y, x);
                    got += c.low_first ? std::string{char(p), char(p >> 8)} : std::string{char(p >> 8), char(p)};
                }
        }
        EXPECT_TRUE(got == want);
        // Frames count from 0, so 4 is the first index past the end.
        EXPECT_EQ(avi->read_video_frame(4, bitmap), avi_file::error::INVALID_FRAME_INDEX);
        // Two columns too narrow: reading into a YUV bitmap neither clips nor resizes, unlike
        // read_uncompressed_video_frame(), which resizes the empty bitmap in the next test.
        bitmap_yuy16 small(46, 22);
        EXPECT_EQ(avi->read_video_frame(0, small), avi_file::error::INVALID_BITMAP);
    }
}

TEST_F(AviRead, RgbAndI420Frames)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    // RGB rows are read as stored. ffmpeg stores bgr24 top row first under a negative height and
    // names the chunks "00dc", so its decoding equals ours unflipped; a file of our own writer,
    // stored bottom row first, reads upside down (OwnFileReadsBackUpsideDown).
    avi_file::ptr avi;
    bitmap_argb32 bitmap; // empty: resized to the stream
    std::string got;
    {
        std::string const bgr = make("bgr.avi", video_source + " -c:v rawvideo -pix_fmt bgr24");
        // Blue, green, red, alpha in memory is a 32-bit ARGB pixel on a little-endian machine, so
        // the bitmap's rows can be compared as raw bytes, alpha included.
        std::string const want = ffmpeg_raw(bgr, "0:v", "rawvideo -pix_fmt bgra");
        ASSERT_EQ(avi_file::open(bgr, avi), avi_file::error::SUCCESS);
        got.clear();
        for (std::uint32_t f = 0; f < 4; ++f)
        {
            ASSERT_EQ(avi->read_uncompressed_video_frame(f, bitmap), avi_file::error::SUCCESS);
            // The size is checked first because the copy below takes 48 pixels from each of 22
            // rows. It goes row by row, so it does not depend on the rows lying next to each
            // other.
            ASSERT_EQ(bitmap.width(), 48);
            ASSERT_EQ(bitmap.height(), 22);
            for (int row = 0; row < 22; ++row)
                got.append(reinterpret_cast<char const *>(bitmap.pix(row)), 48 * 4);
        }
        EXPECT_TRUE(got == want);
    }
    // The RGB file is still open here; the packed YUV read must refuse it even though the bitmap
    // has the right size.
    bitmap_yuy16 yuv(48, 22);
    EXPECT_EQ(avi->read_video_frame(0, yuv), avi_file::error::UNSUPPORTED_VIDEO_FORMAT);

    // I420: numpy applies the single-precision formulas to the planes ffmpeg extracts
    std::string const i420 = make("i420.avi", video_source + " -c:v rawvideo -pix_fmt yuv420p -vtag I420");
    std::string const planes = tmp("planes.yuv");
    // The planes go to a file because the model below reads them by name.
    ASSERT_EQ(run_command("ffmpeg -v error -i " + shell_quote(i420) + " -f rawvideo -pix_fmt yuv420p -y " +
                          shell_quote(planes))
                  .status,
              0);
    // One frame is 48 * 22 + 2 * 24 * 11 = 1,584 bytes: luma, then the two quarter-size planes,
    // whose samples are doubled in both directions. Results are cut toward zero and then limited
    // to 0 to 255, not rounded: luma 100 with cr 138 gives red 100 + 13.7, stored as 113. The
    // reader has to match this to the last bit, hence single precision throughout.
    command_result const model = run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(R"(
import sys, numpy as np
w, h = 48, 22
data = np.fromfile(sys.argv[1], dtype=np.uint8)
out = bytearray()
frame = w * h + 2 * (w // 2) * (h // 2)
for f in range(len(data) // frame):
    p = data[f * frame:(f + 1) * frame]
    Y = p[:w * h].reshape(h, w).astype(np.float32)
    cb = p[w * h:w * h + (w // 2) * (h // 2)].reshape(h // 2, w // 2).astype(np.float32) - np.float32(128)
    cr = p[w * h + (w // 2) * (h // 2):].reshape(h // 2, w // 2).astype(np.float32) - np.float32(128)
    cb = cb.repeat(2, 0).repeat(2, 1)[:h, :w]
    cr = cr.repeat(2, 0).repeat(2, 1)[:h, :w]
    r = Y + np.float32(1.370705) * cr
    g = Y - np.float32(0.698001) * cr - np.float32(0.337633) * cb
    b = Y + np.float32(1.732446) * cb
    to8 = lambda v: np.clip(np.trunc(v), 0, 255).astype(np.uint32)
    argb = 0xff000000 | to8(r) << 16 | to8(g) << 8 | to8(b)
    out += argb.astype('<u4').tobytes()
sys.stdout.buffer.write(bytes(out))
)") + " " + shell_quote(planes));
    ASSERT_EQ(model.status, 0);
    ASSERT_EQ(avi_file::open(i420, avi), avi_file::error::SUCCESS);
    got.clear();
    for (std::uint32_t f = 0; f < 4; ++f)
    {
        ASSERT_EQ(avi->read_uncompressed_video_frame(f, bitmap), avi_file::error::SUCCESS);
        for (int y = 0; y < 22; ++y)
            got.append(reinterpret_cast<char const *>(bitmap.pix(y)), 48 * 4);
    }
    EXPECT_TRUE(got == model.out);
}

TEST_F(AviRead, SoundAsFfmpegDecodesIt)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    // ffmpeg prints 16-bit samples for both, so for the 8-bit file the reader has to widen its
    // samples in the same way.
    for (char const *codec : {"pcm_s16le", "pcm_u8"})
    {
        SCOPED_TRACE(codec);
        std::string const path =
            make(std::string(codec) + ".avi",
                 video_source +
                     " -f lavfi -i 'aevalsrc=sin(440*2*PI*t)|0.5*sin(700*2*PI*t):s=22050:d=0.4' -c:v rawvideo "
                     "-pix_fmt bgr24 -c:a " +
                     std::string(codec));
        std::string const want = ffmpeg_raw(path, "0:a", "s16le");
        avi_file::ptr avi;
        ASSERT_EQ(avi_file::open(path, avi), avi_file::error::SUCCESS);
        EXPECT_EQ(avi->get_movie_info().audio_channels, 2u);
        std::uint32_t const samples = avi->get_movie_info().audio_samples;
        // Four bytes per sample for two 16-bit channels. The memcmp below relies on this equality
        // for its length.
        ASSERT_EQ(samples * 4, want.size());
        // Everything starts as 1, and `left` has 100 elements to spare, so a write past the end of
        // the stream's sound would be seen.
        std::vector<std::int16_t> left(samples + 100, 1), right(samples, 1);
        // A request that starts inside the stream but runs 100 samples past its end still
        // succeeds, with the count cut.
        ASSERT_EQ(avi->read_sound_samples(0, 0, samples + 100, left.data()), avi_file::error::SUCCESS);
        ASSERT_EQ(avi->read_sound_samples(1, 0, samples, right.data()), avi_file::error::SUCCESS);
        std::vector<std::int16_t> interleaved;
        for (std::uint32_t i = 0; i < samples; ++i)
            interleaved.insert(interleaved.end(), {left[i], right[i]});
        EXPECT_EQ(std::memcmp(interleaved.data(), want.data(), want.size()), 0);
        EXPECT_EQ(left[samples], 1) << "the request is cut to the stream's length";
        EXPECT_EQ(avi->read_sound_samples(2, 0, 1, left.data()), avi_file::error::INVALID_STREAM);
        // A start at the very end is refused: there is no sample left to cut the request down to.
        EXPECT_EQ(avi->read_sound_samples(0, samples, 1, left.data()), avi_file::error::INVALID_FRAME_INDEX);
    }

    // Two sound streams of 22,050 and 44,100 Hz cannot be presented as channels of one sound, so
    // the whole file is refused.
    std::string const two =
        make("two.avi", video_source + " -f lavfi -i sine=sample_rate=22050:duration=0.4 -f lavfi "
                                       "-i sine=sample_rate=44100:duration=0.4 -map 0 -map 1 -map 2 -c:v "
                                       "rawvideo -pix_fmt bgr24 -c:a pcm_s16le");
    avi_file::ptr avi;
    EXPECT_EQ(avi_file::open(two, avi), avi_file::error::INCOMPATIBLE_AUDIO);
    EXPECT_FALSE(avi);
    // The same source is mapped twice, each time as stereo, and the reader numbers the channels on
    // across the streams: 0 and 1 from the first, 2 and 3 from the second. All four come from one
    // mono tone, so channel 3 must equal channel 0.
    std::string const four =
        make("four.avi", video_source + " -f lavfi -i sine=sample_rate=22050:duration=0.4 -map 0 "
                                        "-map 1 -map 1 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ac 2");
    ASSERT_EQ(avi_file::open(four, avi), avi_file::error::SUCCESS);
    EXPECT_EQ(avi->get_movie_info().audio_channels, 4u);
    std::int16_t a[64], b[64];
    ASSERT_EQ(avi->read_sound_samples(0, 0, 64, a), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->read_sound_samples(3, 0, 64, b), avi_file::error::SUCCESS);
    EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
}

// Our own writer's RGB file reads back upside down, with its sound.
TEST_F(AviRead, OwnFileReadsBackUpsideDown)
{
    std::string const path = tmp("own.avi");
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::create(path, movie(0, 16, 8, 1), avi), avi_file::error::SUCCESS);
    bitmap_rgb32 frame(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            *frame.pix(y, x) = rgb_pixel(0, x, y);
    // Exactly what two frames reserve: 36,800 samples for the first and 800 for the second.
    std::vector<std::int16_t> sound(36800 + 800);
    for (std::uint32_t i = 0; i < sound.size(); ++i)
        sound[i] = sample_value(i, 0);
    ASSERT_EQ(avi->append_video_frame(frame), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->append_video_frame(frame), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->append_sound_samples(0, sound.data(), std::uint32_t(sound.size()), 0), avi_file::error::SUCCESS);
    ASSERT_EQ(avi->close(), avi_file::error::SUCCESS);

    ASSERT_EQ(avi_file::open(path, avi), avi_file::error::SUCCESS);
    bitmap_argb32 back;
    ASSERT_EQ(avi->read_uncompressed_video_frame(1, back), avi_file::error::SUCCESS);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(*back.pix(7 - y, x), rgb_pixel(0, x, y) | 0xff000000u) << x << "," << y;
    // Ten more than the file holds, so the read is cut short; the comparison below covers just the
    // samples that were written.
    std::vector<std::int16_t> read(sound.size() + 10);
    ASSERT_EQ(avi->read_sound_samples(0, 0, std::uint32_t(read.size()), read.data()), avi_file::error::SUCCESS);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), read.begin()));
}

} // namespace

namespace
{

// The four bytes of a RIFF number, lowest first: 0x12345678 becomes 78 56 34 12.
std::string le32s(std::uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Chunks start on even offsets, so data of odd length is followed by a zero byte that the size
// field does not count: 17 bytes give a size of 17 and a chunk of 8 + 17 + 1 = 26 bytes.
std::string riff_chunk(std::string const &id, std::string const &data)
{
    return id + le32s(std::uint32_t(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}

// A list is a chunk whose data starts with its four-letter type, so the size counts these four
// bytes as well: 26 bytes of children give a size of 30.
std::string riff_list(std::string const &type, std::string const &listtype, std::string const &children)
{
    return riff_chunk(type, listtype + children);
}

// A small AVI: one 2 x 2 video stream of `format`, one frame of `frame` bytes, the given extras.
struct tiny_avi
{
    // The number written in the main header. bytes() writes one strl list whatever this says, so
    // any value but 1 makes the header disagree with the file.
    std::uint32_t streams = 1;
    std::string strh_type = "vids";
    std::size_t strh_size = 56, strf_size = 40;
    std::string format = std::string(4, '\0');
    std::string strf_tail;  // bytes after the 40-byte header (HFYU tables)
    std::string strl_extra; // chunks after strf
    std::string hdrl_extra; // lists after the strl
    std::string frame = std::string(12, '\x55');
    // The name in the index and the name on the chunk itself are set apart, so a test can make
    // them disagree.
    std::string idx1_id = "00db";
    std::string movi_id = "00db";
    // Not taken from `frame`: a test that changes the length of the frame has to set this too,
    // unless the mismatch is what it wants.
    std::uint32_t idx1_size = 12;
    bool with_idx1 = true;
    std::string riff_type = "AVI ";

    std::string bytes() const
    {
        std::string avih(56, '\0');
        avih.replace(24, 4, le32s(streams));
        std::string strh(strh_size, '\0');
        // With a header shorter than four bytes the type is cut as well, so the replacement does
        // not lengthen it.
        strh.replace(0, 4, strh_type.substr(0, std::min<std::size_t>(4, strh_size)));
        // The stream length, one frame, is at offset 32 and needs 36 bytes; a shorter header
        // simply goes without it.
        if (strh_size >= 36)
            strh.replace(32, 4, le32s(1));
        std::string strf(40, '\0');
        strf.replace(0, 4, le32s(40));
        strf.replace(4, 4, le32s(2));
        strf.replace(8, 4, le32s(2));
        // 24 bits per pixel. The length is given because the literal contains a zero byte.
        strf.replace(14, 2, std::string("\x18\0", 2));
        strf.replace(16, 4, format);
        // The header is built in full and then cut: a size of 12 with no tail leaves 12 bytes,
        // while the usual 40 keeps the header and the whole tail.
        strf = (strf + strf_tail).substr(0, strf_size + strf_tail.size());
        std::string const hdrl =
            riff_list("LIST", "hdrl",
                      riff_chunk("avih", avih) +
                          riff_list("LIST", "strl", riff_chunk("strh", strh) + riff_chunk("strf", strf) + strl_extra) +
                          hdrl_extra);
        std::string const movi = riff_list("LIST", "movi", riff_chunk(movi_id, frame));
        // The offset 4 counts from the list type "movi", so it points at the chunk that directly
        // follows those four letters. 0x10 is the key frame flag.
        std::string idx1 = idx1_id + le32s(0x10) + le32s(4) + le32s(idx1_size);
        return riff_list("RIFF", riff_type, hdrl + movi + (with_idx1 ? riff_chunk("idx1", idx1) : ""));
    }
};

// HFYU code lengths: every value of each table with the same length L, as runs of 7.
std::string hfyu_tables(unsigned length)
{
    std::string tail(4, '\0'); // bytes 40 to 43: predictor 0, 16 bits per pixel
    tail[1] = 16;
    std::string table;
    // A run is one byte, the count in the top three bits and the length in the low five; seven
    // values of length 8 are 0xE8. It takes 37 runs to cover 256 values, and the last one reaches
    // three values past the end (37 * 7 = 259), which the reader has to accept.
    for (unsigned count = 0; count < 256; count += 7)
        table += char(7 << 5 | length);
    return tail + table + table + table;
}

class AviReadHostile : public TempDirTest
{
protected:
    avi_file::error open_bytes(std::string const &bytes, avi_file::ptr &avi)
    {
        write_file(tmp("hostile.avi"), bytes);
        return avi_file::open(tmp("hostile.avi"), avi);
    }
};

TEST_F(AviReadHostile, EachGivesItsCode)
{
    auto with = [](auto change)
    {
        tiny_avi a;
        change(a);
        return a.bytes();
    };
    std::string self_indx;
    {
        // an index of indexes whose one entry points at itself: its offset is computed below
        tiny_avi a;
        // An index header of 24 bytes and room for one entry of 16. The entry size is given in
        // 32-bit words, hence the 4 below, and the kind left at 0 marks an index of indexes.
        std::string indx(24 + 16, '\0');
        indx[0] = 4;
        indx[4] = 1;
        a.strl_extra = riff_chunk("indx", indx);
        std::string bytes = a.bytes();
        std::size_t const at = bytes.find("indx");
        // Overwrites the 64-bit offset of the entry, which follows the 8-byte chunk header and the
        // 24-byte index header. It can be filled in only now, when the position of the chunk in
        // the finished file is known; the length of the file does not change.
        bytes.replace(at + 8 + 24, 8, le32s(std::uint32_t(at)) + le32s(0));
        self_indx = bytes;
    }
    std::string entries_past;
    {
        tiny_avi a;
        std::string indx(24 + 8, '\0');
        indx[0] = 2;
        indx[3] = 1;
        // A million entries are claimed where the chunk has room for one of eight bytes. Opening
        // still succeeds, with the single frame found through idx1.
        indx.replace(4, 4, le32s(1000000));
        a.strl_extra = riff_chunk("indx", indx);
        entries_past = a.bytes();
    }
    // lists truly nested 100,000 deep, each holding the next, after the strl list
    std::string nested;
    // Written from the outside in, 12 bytes per level, because each size can be worked out
    // beforehand: 4 for the innermost list and 4 + 12 * 99,999 = 1,199,992 for the outermost.
    // Wrapping the string level by level would copy it 100,000 times.
    for (std::uint32_t i = 0, n = 100000; i < n; ++i)
        nested += "LIST" + le32s(4 + 12 * (n - 1 - i)) + "deep";
    std::string const deep = with([&nested](auto &a) { a.hdrl_extra = nested; });
    struct hostile
    {
        char const *what;
        std::string bytes;
        avi_file::error result;
    };
    // For the Huffman cases the code lengths decide: 256 codes of 8 bits fill the code space
    // exactly, of 1 bit there is room for two, and of 17 bits most of the space stays unused. The
    // table cut to 40 bytes has 4 of header and 36 runs, 252 values of the first table's 256.
    hostile const cases[] = {
        {"the tiny file itself", tiny_avi().bytes(), avi_file::error::SUCCESS},
        {"avih count 2^32 - 1", with([](auto &a) { a.streams = 0xffffffffu; }), avi_file::error::INVALID_DATA},
        {"more strl lists than declared", with([](auto &a) { a.streams = 0; }), avi_file::error::INVALID_DATA},
        {"strh of 20 bytes", with([](auto &a) { a.strh_size = 20; }), avi_file::error::INVALID_DATA},
        {"strf of 12 bytes", with([](auto &a) { a.strf_size = 12; }), avi_file::error::INVALID_DATA},
        {"idx1 id 99wb", with([](auto &a) { a.idx1_id = "99wb"; }), avi_file::error::INVALID_DATA},
        {"idx1 id x1wb", with([](auto &a) { a.idx1_id = "x1wb"; }), avi_file::error::INVALID_DATA},
        {"idx1 size 0xFFFFFFFF", with([](auto &a) { a.idx1_size = 0xffffffffu; }), avi_file::error::INVALID_DATA},
        {"no idx1", with([](auto &a) { a.with_idx1 = false; }), avi_file::error::END_OF_FILE},
        {"RIFF of another type", with([](auto &a) { a.riff_type = "WAVE"; }), avi_file::error::INVALID_DATA},
        {"idx1 past the file",
         []
         {
             // Skips the four letters of the name and replaces the chunk size, so the index claims
             // nearly 2 GiB that the file does not have.
             std::string b = tiny_avi().bytes();
             b.replace(b.find("idx1") + 4, 4, le32s(0x7fffffff));
             return b;
         }(),
         avi_file::error::READ_ERROR},
        {"indx pointing at itself", self_indx, avi_file::error::SUCCESS},
        {"indx entries past its chunk", entries_past, avi_file::error::SUCCESS},
        {"HFYU predictor 1",
         with(
             [](auto &a)
             {
                 a.format = "HFYU", a.strf_tail = hfyu_tables(8);
                 a.strf_tail[0] = 1;
             }),
         avi_file::error::UNSUPPORTED_VIDEO_FORMAT},
        {"HFYU predictor 0x40",
         with(
             [](auto &a)
             {
                 a.format = "HFYU", a.strf_tail = hfyu_tables(8);
                 a.strf_tail[0] = 0x40;
             }),
         avi_file::error::SUCCESS},
        {"HFYU lengths of 1 bit", with([](auto &a) { a.format = "HFYU", a.strf_tail = hfyu_tables(1); }),
         avi_file::error::INVALID_DATA},
        {"HFYU lengths of 17 bits, an incomplete code",
         with([](auto &a) { a.format = "HFYU", a.strf_tail = hfyu_tables(17); }), avi_file::error::INVALID_DATA},
        {"HFYU tables cut short", with([](auto &a) { a.format = "HFYU", a.strf_tail = hfyu_tables(8).substr(0, 40); }),
         avi_file::error::INVALID_DATA},
        {"lists nested 100,000 deep (listed 16 deep)", deep, avi_file::error::SUCCESS},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        avi_file::ptr avi;
        EXPECT_EQ(open_bytes(c.bytes, avi), c.result);
        // A refused file must also leave the pointer empty, and an accepted one must set it.
        EXPECT_EQ(bool(avi), c.result == avi_file::error::SUCCESS);
        if (avi)
        {
            // Accepted files, those with a useless indx among them, have their one frame listed
            // once.
            EXPECT_EQ(avi->get_movie_info().video_frames, 1u);
            testing::internal::CaptureStdout();
            avi->printf_chunks();
            // The size is in hexadecimal: 16 bytes, one index entry. idx1 is the last chunk, so
            // finding it shows that the listing got through the whole file, past the deeply nested
            // lists too.
            EXPECT_NE(testing::internal::GetCapturedStdout().find("chunk = idx1, size=10"), std::string::npos);
        }
    }

    // frames: short, without tables, with codes no table covers
    avi_file::ptr avi;
    // Six bytes cannot hold 2 x 2 pixels of three bytes. Opening does not mind; the frame is
    // refused when it is read.
    ASSERT_EQ(open_bytes(with([](auto &a) { a.frame = std::string(6, '\0'), a.idx1_size = 6; }), avi),
              avi_file::error::SUCCESS);
    bitmap_argb32 argb;
    EXPECT_EQ(avi->read_uncompressed_video_frame(0, argb), avi_file::error::INVALID_DATA);
    EXPECT_EQ(avi->read_uncompressed_video_frame(1, argb), avi_file::error::INVALID_FRAME_INDEX);
    // There is no sound stream, so the call must return before it uses the null destination.
    EXPECT_EQ(avi->read_sound_samples(0, 0, 1, nullptr), avi_file::error::INVALID_STREAM);
    bitmap_yuy16 yuv(2, 2);
    ASSERT_EQ(open_bytes(with([](auto &a) { a.format = "HFYU"; }), avi), avi_file::error::SUCCESS);
    EXPECT_EQ(avi->read_video_frame(0, yuv), avi_file::error::INVALID_DATA) << "the chunk is named 00db";
    ASSERT_EQ(open_bytes(with([](auto &a) { a.format = "HFYU", a.idx1_id = "00dc"; }), avi), avi_file::error::SUCCESS);
    EXPECT_EQ(avi->read_video_frame(0, yuv), avi_file::error::INVALID_DATA) << "the chunk itself is named 00db";
    // With both names right the read gets as far as the decoder tables. They are missing from the
    // header, which is reported as a format that cannot be decoded and not as bad data.
    ASSERT_EQ(open_bytes(with([](auto &a) { a.format = "HFYU", a.idx1_id = a.movi_id = "00dc"; }), avi),
              avi_file::error::SUCCESS);
    EXPECT_EQ(avi->read_video_frame(0, yuv), avi_file::error::UNSUPPORTED_VIDEO_FORMAT) << "no tables";
    // tables of one 1-bit code each: codes starting with a 1 are covered by nothing
    ASSERT_EQ(open_bytes(with(
                             [](auto &a)
                             {
                                 a.format = "HFYU", a.idx1_id = a.movi_id = "00dc";
                                 // Keeps the first four bytes of a valid tail and puts other
                                 // tables behind them. The length 13 is spelled out because the
                                 // literal contains zero bytes.
                                 a.strf_tail = hfyu_tables(8).substr(0, 4) +
                                               std::string("\x21\0\xff\x21\0\xff\x21\0\xff\0\0\0\0", 13);
                                 // All bits are 1, so the very first code read from the frame has
                                 // no entry in the tables, and decoding must stop with an error.
                                 a.frame = std::string(12, '\xff');
                             }),
                         avi),
              avi_file::error::SUCCESS);
    EXPECT_EQ(avi->read_video_frame(0, yuv), avi_file::error::INVALID_DATA);
}

TEST_F(AviReadHostile, ChunkListingOfASmallFile)
{
    tiny_avi a;
    // 18 bytes fill one dump line of 16 and leave two for a partial line. The index size is
    // changed along with them to keep the file consistent.
    a.frame = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 18);
    a.idx1_size = 18;
    write_file(tmp("small.avi"), a.bytes());
    avi_file::ptr avi;
    ASSERT_EQ(avi_file::open(tmp("small.avi"), avi), avi_file::error::SUCCESS);
    testing::internal::CaptureStdout();
    avi->printf_chunks();
    // Sizes and the offsets in brackets are hexadecimal. They can be checked by hand: the hdrl
    // list starts at C and holds C0 bytes after its 8-byte header, so the movi list starts at C +
    // 8 + C0 = D4.
    std::string const listing = testing::internal::GetCapturedStdout();
    // each line of a dump ends with a line break; a partial last line gets its own
    EXPECT_EQ(listing, R"(chunk = RIFF, size=10A (0)
type = AVI 
    chunk = LIST, size=C0 (C)
    type = hdrl
        chunk = avih, size=38 (18)
           00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 
           00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 
           00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 
           00 00 00 00 00 00 00 00 
        chunk = LIST, size=74 (58)
        type = strl
            chunk = strh, size=38 (64)
               76 69 64 73 00 00 00 00 00 00 00 00 00 00 00 00 
               00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 
               01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 
               00 00 00 00 00 00 00 00 
            chunk = strf, size=28 (A4)
               28 00 00 00 02 00 00 00 02 00 00 00 00 00 18 00 
               00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 
               00 00 00 00 00 00 00 00 
    chunk = LIST, size=1E (D4)
    type = movi
        chunk = 00db, size=12 (E0)
           01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 
           11 12 
    chunk = idx1, size=10 (FA)
       30 30 64 62 10 00 00 00 04 00 00 00 12 00 00 00 
)");
}

} // namespace
