// The renderers' AVI writer on a headless machine: names, the movie clock, the sound channels
// and the failures, with the files judged by ffprobe and ffmpeg.
#include "osd/modules/render/aviwrite.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using zelk::test::output_capture;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::shell_quote;
using zelk::test::temp_folder;

bool tools_present()
{
    return zelk::test::require_tool("ffprobe") && zelk::test::require_tool("ffmpeg");
}

screen_machine::settings in_folder(temp_folder const &snaps)
{
    screen_machine::settings how;
    std::string const folder = snaps.str();
    how.options = [folder](emu_options &o) { o.set_value("snapshot_directory", folder, OPTION_PRIORITY_CMDLINE); };
    return how;
}

// A machine whose snapshot folder is a fresh temporary one, started past its first frame (when it
// has a screen), with a writer of the given size and a capture of what is printed.
struct movie_rig
{
    temp_folder snaps;
    screen_machine rig;
    output_capture capture;
    avi_write writer;

    movie_rig(screen_system which, u32 width, u32 height)
        : rig(which, in_folder(snaps)), writer(rig.machine(), width, height)
    {
        if (which != screen_system::NONE)
            rig.run_frames(1);
        capture.clear();
    }
};

std::string probe(std::string const &path)
{
    return run_command("ffprobe -v error -count_frames -show_entries "
                       "stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels -of compact " +
                       shell_quote(path))
        .out;
}

// A picture that differs in every pixel and from frame to frame.
void paint(bitmap_rgb32 &bitmap, int frame)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            *bitmap.pix(y, x) = rgb_t(u8(x + frame), u8(y), u8(x ^ y));
}

TEST(AviWrite, NamesInTheSnapshotFolder)
{
    movie_rig m(screen_system::RASTER384, 64, 48);
    auto &[snaps, rig, capture, writer] = m;
    std::string const system = rig.machine().basename();
    temp_folder elsewhere;
    struct
    {
        std::string name;
        std::string written; // relative to the snapshot folder, or absolute
    } const cases[] = {
        {"auto", system + "/0000.avi"},
        {"", system + "/0001.avi"},
        {"auto", system + "/0002.avi"},
        {"x.avi", "x.avi"},
        {"made/on/the/way.avi", "made/on/the/way.avi"},
        {elsewhere / "abs.avi", elsewhere / "abs.avi"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        writer.record(c.name);
        EXPECT_TRUE(writer.recording());
        writer.stop();
        EXPECT_FALSE(writer.recording());
        fs::path const written = fs::path(c.written).is_absolute() ? fs::path(c.written) : snaps.path() / c.written;
        EXPECT_TRUE(fs::is_regular_file(written)) << written;
    }
    EXPECT_EQ(capture.errors(), "");
    // record while recording starts a new file; each stop reports its own count.
    capture.clear();
    writer.record("one.avi");
    bitmap_rgb32 frame(64, 48);
    writer.video_frame(frame);
    writer.record("two.avi");
    EXPECT_TRUE(fs::is_regular_file(snaps.path() / "one.avi"));
    writer.stop();
    writer.stop();
    EXPECT_EQ(capture.info(), "Stopping AVI recording after 0 frames.\nStopping AVI recording after 0 frames.\n");
}

TEST(AviWrite, PicturesFollowTheMachineClock)
{
    movie_rig m(screen_system::RASTER384, 32, 24);
    auto &[snaps, rig, capture, idle] = m;
    bitmap_rgb32 frame(32, 24);
    {
        // Its own writer, to see what its destructor says.
        avi_write writer(rig.machine(), 32, 24);
        writer.video_frame(frame); // idle: nothing
        writer.record("clock.avi");
        EXPECT_EQ(writer.frame_period(), attotime(1000, 0) / 60000);
        attotime const begun = rig.machine().time();
        rig.run_until(begun + writer.frame_period() * 5 / 2);
        writer.video_frame(frame);
        EXPECT_EQ(writer.frame(), 3);
        // The next frame is still ahead.
        writer.video_frame(frame);
        EXPECT_EQ(writer.frame(), 3);
        rig.run_until(begun + writer.frame_period() * 3);
        writer.video_frame(frame);
        EXPECT_EQ(writer.frame(), 4);
    }
    // The destructor stops with its line.
    EXPECT_EQ(capture.info(), "Stopping AVI recording after 4 frames.\n");
    EXPECT_EQ(capture.errors(), "");
    if (!tools_present())
        return;
    EXPECT_NE(probe(snaps / "clock.avi").find("r_frame_rate=60/1|nb_read_frames=4"), std::string::npos);
}

TEST(AviWrite, MovieOfPicturesAndSoundAsFfmpegDecodesIt)
{
    if (!tools_present())
        return;
    movie_rig m(screen_system::RASTER384, 640, 480);
    auto &[snaps, rig, capture, writer] = m;
    writer.record("movie.avi");
    bitmap_rgb32 frame(640, 480);
    std::vector<s16> sound;
    int pictures = 0;
    std::vector<s16> pairs(800 * 2);
    for (int update = 0; update < 20; ++update)
    {
        rig.run_frames(1);
        paint(frame, update);
        int const before = writer.frame();
        writer.video_frame(frame);
        pictures += writer.frame() - before;
        // Left and right differ in sign, so a swap shows.
        for (std::size_t i = 0; i < pairs.size(); ++i)
        {
            int const n = int(sound.size() + i);
            pairs[i] = s16(i % 2 ? -(n % 30000) - 1 : n % 30000 + 1);
        }
        writer.audio_frame(pairs.data(), 800);
        sound.insert(sound.end(), pairs.begin(), pairs.end());
    }
    std::string const last = [&]
    {
        std::string rgb;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                rgb_t const p(*frame.pix(y, x));
                rgb += {char(p.r()), char(p.g()), char(p.b())};
            }
        return rgb;
    }();
    writer.stop();
    EXPECT_EQ(capture.info(), "Stopping AVI recording after " + std::to_string(pictures) + " frames.\n");
    EXPECT_EQ(capture.errors(), "");

    std::string const avi = snaps / "movie.avi";
    std::string const info = probe(avi);
    EXPECT_NE(info.find("codec_name=rawvideo|width=640|height=480|r_frame_rate=60/1|nb_read_frames=" +
                        std::to_string(pictures)),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("codec_name=pcm_s16le|sample_rate=48000|channels=2"), std::string::npos) << info;
    auto const decoded = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -f null - 2>&1");
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, "");
    // 800 samples a channel for each call, left from the even places, then the silence the
    // file's sound lead is padded with.
    auto const pcm = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -map 0:a -f s16le -");
    std::string const given(reinterpret_cast<char const *>(sound.data()), sound.size() * sizeof(s16));
    ASSERT_GE(pcm.out.size(), given.size());
    EXPECT_TRUE(pcm.out.compare(0, given.size(), given) == 0);
    EXPECT_EQ(pcm.out.find_first_not_of('\0', given.size()), std::string::npos);
    auto const picture = run_command("ffmpeg -v error -i " + shell_quote(avi) + " -vf " +
                                     shell_quote("select=eq(n\\," + std::to_string(pictures - 1) + ")") +
                                     " -vframes 1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_TRUE(picture.out == last);
}

TEST(AviWrite, RateOfTheFirstScreen)
{
    if (!tools_present())
        return;
    // The 60.024 Hz CV1000 screen: one movie frame per emulated frame.
    {
        movie_rig m(screen_system::CV1000, 32, 24);
        auto &[snaps, rig, capture, writer] = m;
        writer.record("cv.avi");
        bitmap_rgb32 frame(32, 24);
        writer.video_frame(frame);
        for (int update = 0; update < 600; ++update)
        {
            rig.run_frames(1);
            s32 const before = writer.frame();
            writer.video_frame(frame);
            ASSERT_EQ(writer.frame(), before + 1) << "frame " << update;
        }
        writer.stop();
        EXPECT_EQ(capture.info(), "Stopping AVI recording after 601 frames.\n");
        EXPECT_NE(probe(snaps / "cv.avi").find("r_frame_rate=7503/125|nb_read_frames=601"), std::string::npos)
            << probe(snaps / "cv.avi");
    }
    // No screen: 60 frames a second.
    {
        movie_rig m(screen_system::NONE, 16, 16);
        auto &[snaps, rig, capture, writer] = m;
        writer.record("none.avi");
        EXPECT_EQ(writer.frame_period(), attotime(1000, 0) / 60000);
        bitmap_rgb32 frame(16, 16);
        writer.video_frame(frame);
        writer.stop();
        EXPECT_EQ(capture.info(), "Stopping AVI recording after 1 frames.\n");
        EXPECT_NE(probe(snaps / "none.avi").find("r_frame_rate=60/1|nb_read_frames=1"), std::string::npos)
            << probe(snaps / "none.avi");
    }
}

TEST(AviWrite, FailuresAreReportedAndEndTheRecording)
{
    movie_rig m(screen_system::RASTER384, 640, 480);
    auto &[snaps, rig, capture, writer] = m;

    // A file where the system's folder should be.
    zelk::test::write_file(snaps / rig.machine().basename(), "in the way");
    writer.record("auto");
    EXPECT_FALSE(writer.recording());
    EXPECT_EQ(capture.errors().rfind("Error creating movie, generic:20 ", 0), 0u) << capture.errors();
    bitmap_rgb32 frame(640, 480);
    writer.video_frame(frame);
    std::vector<s16> const pairs(1600, 1);
    writer.audio_frame(pairs.data(), 800);
    EXPECT_EQ(capture.errors().find('\n'), capture.errors().size() - 1) << capture.errors();

    // The header cannot be written: the AVI is not created, and no file is left.
    capture.clear();
    {
        zelk::test::file_size_limit const limit(20);
        writer.record("short.avi");
    }
    EXPECT_FALSE(writer.recording());
    EXPECT_EQ(capture.errors().rfind("Error creating AVI: ", 0), 0u) << capture.errors();
    EXPECT_FALSE(fs::exists(snaps.path() / "short.avi"));

    // The disk fills up mid-movie, leaving no room for the index either: the frame's lines, then
    // the finishing error, and nothing more after.
    capture.clear();
    writer.record("long.avi");
    ASSERT_TRUE(writer.recording());
    auto const update = [&]
    {
        rig.run_frames(1);
        writer.video_frame(frame);
        writer.audio_frame(pairs.data(), 800);
    };
    for (int i = 0; i < 3; ++i)
        update();
    {
        zelk::test::file_size_limit const limit(fs::file_size(snaps.path() / "long.avi") + 4);
        for (int i = 0; i < 3 && writer.recording(); ++i)
            update();
        EXPECT_FALSE(writer.recording());
        update();
    }
    std::string const errors = capture.errors();
    EXPECT_EQ(errors.rfind("Error while logging AVI video frame: ", 0), 0u) << errors;
    std::size_t const stopping = errors.find("\nStopping AVI recording.\n");
    ASSERT_NE(stopping, std::string::npos) << errors;
    std::string const rest = errors.substr(stopping + 25);
    EXPECT_EQ(rest.rfind("Error finishing AVI: ", 0), 0u) << errors;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << errors;
    EXPECT_EQ(writer.frame(), 0);

    // Bad sound counts write nothing and read nothing.
    capture.clear();
    writer.record("sound.avi");
    writer.audio_frame(pairs.data(), -1);
    writer.audio_frame(nullptr, 800);
    writer.audio_frame(pairs.data(), 0);
    writer.stop();
    EXPECT_EQ(capture.errors(), "");
}

} // namespace
