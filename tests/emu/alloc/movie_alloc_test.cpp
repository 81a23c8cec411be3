// A recording AVI movie in its steady state allocates nothing: the snapshot drawn, the frame and
// a frame's sound appended, counted over 100 frames.
#include "emu/recording.h"
#include "emu/video.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace zelk::test;

TEST(MovieAllocations, WarmAviFramesAllocateNothing)
{
    temp_folder folder;
    screen_machine::settings how;
    std::string const dir = folder.str();
    how.options = [dir](emu_options &o)
    {
        o.set_value("snapshot_directory", dir, OPTION_PRIORITY_CMDLINE);
        o.set_value("snapview", "native", OPTION_PRIORITY_CMDLINE);
    };
    screen_machine rig(screen_system::DUAL, how);
    rig.recorder().record = false;
    rig.run_frames(2);
    // Recording begins after two ordinary frames and before the warm-up, so opening the file is
    // not counted.
    rig.video().begin_recording("movie.avi", movie_recording::format::AVI);
    ASSERT_TRUE(rig.video().is_recording());
    video_access video(rig.video());
    movie_recording &recording = *video.recordings().front();
    // 800 pairs of samples make 1600 values; the count passed on below is in pairs, not values.
    std::vector<s16> sound(800 * 2, 0x0102);
    auto const frame = [&]
    {
        // Machine time stands still in this test. Moving the recording's next frame time to the
        // present makes exactly one frame due for each call, which the final frame number relies
        // on.
        recording.set_next_frame_time(rig.machine().time());
        video.record_frame();
        rig.video().add_sound_to_recording(sound.data(), 800);
    };
    // Ten uncounted frames let the buffers reach their lasting size.
    for (int i = 0; i < 10; ++i)
        frame();
    allocation_counter count;
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(count.value(), 0U);
    // 10 warm-up and 100 counted frames, so none was skipped or doubled.
    EXPECT_EQ(recording.frame(), 110);
}

} // namespace
