// The default resampler against an independent model (tests/tools/resampler_model.py): a sox
// chirp played by the test source is read by the test sink in the manager's 50 Hz updates, and
// the model recomputes every view the sink read from the view boundaries alone, leading silence
// included.
#include "emu/disound.h"
#include "emu/sound.h"

#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

class ResamplerModel : public TempDirTest
{
protected:
    // Runs the chirp at `from` Hz into a sink at `to` Hz for 0.5 s and writes the sink's views
    // (one "start_s start_as end_s end_as" line each) and every sample it received.
    void record(u32 from, u32 to, std::string const &chirp, std::string const &views, std::string const &received)
    {
        std::string const bytes = read_file(chirp);
        std::vector<float> data(bytes.size() / 4);
        std::memcpy(data.data(), bytes.data(), data.size() * 4);
        ASSERT_FALSE(data.empty());
        std::vector<test_sound_sink::view_record> const read =
            play_through_sink(from, to, data, attotime::from_msec(500));

        std::ostringstream lines;
        std::string samples;
        for (test_sound_sink::view_record const &view : read)
        {
            lines << view.start.seconds() << ' ' << view.start.attoseconds() << ' ' << view.end.seconds() << ' '
                  << view.end.attoseconds() << '\n';
            samples.append(reinterpret_cast<char const *>(view.samples.data()), view.samples.size() * 4);
        }
        write_file(views, lines.str());
        write_file(received, samples);
    }
};

TEST_F(ResamplerModel, SinkEqualsTheModelInEveryView)
{
    if (!require_tool("sox"))
        return;
    struct
    {
        u32 from, to;
    } const cases[] = {{16000, 48000}, {22050, 48000},     {44100, 48000},
                       {96000, 48000}, {1'000'000, 48000}, {48000, 44100}};
    for (auto const &c : cases)
    {
        std::string const label = std::to_string(c.from) + "->" + std::to_string(c.to);
        std::string const chirp = tmp("chirp.f32"), views = tmp("views.txt"), received = tmp("received.f32");
        ASSERT_EQ(run_command("sox -n -r " + std::to_string(c.from) + " -e floating-point -b 32 -t f32 " +
                              shell_quote(chirp) + " synth 0.5 sine 100-20000 vol 0.5")
                      .status,
                  0)
            << label;
        record(c.from, c.to, chirp, views, received);

        command_result const judged =
            run_command(std::string(ZELK_PYTHON3) + " " ZELK_SOURCE_DIR "/tests/tools/resampler_model.py " +
                        std::to_string(c.from) + " " + std::to_string(c.to) + " " + shell_quote(chirp) + " " +
                        shell_quote(views) + " " + shell_quote(received));
        ASSERT_EQ(judged.status, 0) << label;
        std::istringstream figures(judged.out);
        double worst = -1;
        int view_count = 0, samples = 0, ambiguous = -1;
        figures >> worst >> view_count >> samples >> ambiguous;
        // Every update of the 0.5 s run, and half a second of output.
        EXPECT_EQ(view_count, 25) << label;
        EXPECT_EQ(samples, int(c.to / 2)) << label;
        // A source sample the views cannot tell produced or not would make the judgement uncertain.
        EXPECT_EQ(ambiguous, 0) << label;
        EXPECT_GE(worst, 0.0) << label;
        EXPECT_LE(worst, 1e-6) << label << ": " << judged.out;
    }
}

} // namespace
