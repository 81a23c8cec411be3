// The sound graph in a real machine: streams, resamplers, routes, mixers and speakers.
#include "emu/disound.h"
#include "emu/emucore.h"
#include "emu/sound.h"
#include "emu/speaker.h"
#include "emu/validity.h"

#include "tests/support/slotdevices.h"
#include "tests/support/testdevice.h"
#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"
#include "tests/support/fataltext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Builds small machines of test sources, sinks and speakers, starts them, and checks how sound
// travels between them. Samples are pulled: reading a view of a stream makes its source produce up
// to the asked time, through a resampler where the rates differ. Each test describes its devices
// and routes in a rig, creates the machine, and then calls start, except where the start itself or
// the unstarted configuration is under test. After that it either pulls views directly or runs the
// machine and examines what the sinks received.
default_resampler_stream &resampler_of(sound_stream &stream, int input = 0)
{
    // Both at() and the cast to a reference throw on a mismatch, so a missing input or another
    // kind of stream fails the test at once.
    return dynamic_cast<default_resampler_stream &>(*stream.resamplers().at(std::size_t(input)));
}

// Starts the devices and takes the first reset, as the machine's start and first reset do. The
// manager applies rates from the speakers back; a sink that no speaker reads gets its own.
void start(test_machine &machine)
{
    machine.start_all_devices();
    machine.machine().sound().reset();
    // The update number passed here is 0; tests that apply rates again on a stream pass 1 and then
    // 2, so no two of these explicit calls share a number. The sink's own rate stands in for the
    // rate a reader would ask for.
    for (test_sound_sink &sink : device_type_enumerator<test_sound_sink>(machine.root()))
        sink.m_stream->apply_sample_rate_changes(0, sink.m_stream->sample_rate());
}

TEST(SoundStream, RatesAtConstructionAndPendingChanges)
{
    // The rig is never handed to test_machine, which is given only the driver, yet its devices
    // appear there. It must therefore be constructed before the machine and stay alive while the
    // machine is built.
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            dynamic_cast<test_sound_source &>(*config.device_add("slow", TEST_SOUND_SOURCE, 0)).set_rate(10);
            dynamic_cast<test_sound_source &>(*config.device_add("invalid", TEST_SOUND_SOURCE, 0))
                .set_rate(SAMPLE_RATE_INVALID);
            dynamic_cast<test_sound_source &>(*config.device_add("adaptive", TEST_SOUND_SOURCE, 0))
                .set_rate(SAMPLE_RATE_OUTPUT_ADAPTIVE);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    auto &slow = machine.device<test_sound_source>("slow");
    auto &invalid = machine.device<test_sound_source>("invalid");
    auto &adaptive = machine.device<test_sound_source>("adaptive");

    EXPECT_EQ(slow.m_stream->sample_rate(), 49U);
    // 100 ms at 49 Hz would be almost five samples, so the missing callback is not due to an empty
    // range.
    slow.m_stream->update_view(attotime::zero, attotime::from_msec(100));
    EXPECT_EQ(slow.m_callbacks, 0) << "a stream at 49 Hz is off";

    EXPECT_EQ(invalid.m_stream->sample_rate(), 48000U);
    EXPECT_FALSE(invalid.m_stream->input_adaptive());
    EXPECT_FALSE(invalid.m_stream->output_adaptive());
    EXPECT_TRUE(adaptive.m_stream->output_adaptive());
    EXPECT_EQ(adaptive.m_stream->sample_rate(), 48000U);

    // Asking for the current rate records nothing; of two requests the last wins when applied.
    sound_stream &stream = *invalid.m_stream;
    stream.set_sample_rate(48000);
    EXPECT_EQ(stream.sample_rate(), 48000U);
    stream.set_sample_rate(22050);
    stream.set_sample_rate(24000);
    // sample_rate() already answers with the requested rate, while current_sample_rate() keeps the
    // running one until the change is applied.
    EXPECT_EQ(stream.sample_rate(), 24000U);
    EXPECT_EQ(stream.current_sample_rate(), 48000U);
    stream.apply_sample_rate_changes(1, 48000);
    EXPECT_EQ(stream.current_sample_rate(), 24000U);
    // The output ring has to follow the stream to the new rate, or its sample positions would be
    // worked out with the old period.
    EXPECT_EQ(stream.output(0).buffer().sample_rate(), 24000U);
    // Never below 49.
    stream.set_sample_rate(3);
    stream.apply_sample_rate_changes(2, 48000);
    EXPECT_EQ(stream.current_sample_rate(), 49U);
}

TEST(SoundStream, UpdateViewProducesOnceAndReturnsTheAskedOutput)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            source.set_outputs(2);
            // Opposite signs on the two outputs show from a single sample which output a view
            // reads.
            source.m_data = {{1.0f}, {-1.0f}};
        });
    test_machine machine(driver_rigplain);
    start(machine);
    auto &source = machine.device<test_sound_source>("src");
    sound_stream &stream = *source.m_stream;

    attotime const t = attotime::from_msec(10);
    read_stream_view const first = stream.update_view(attotime::zero, t, 1);
    EXPECT_EQ(source.m_callbacks, 1);
    // 10 ms divided by the rounded-up period is just under 480, so the end is rounded up to sample
    // 480, 320 attoseconds past the time asked for.
    EXPECT_EQ(first.samples(), 480);
    EXPECT_EQ(first.get(0), -1.0f);
    EXPECT_EQ(stream.output(0).end_time(), stream.output(1).end_time()) << "every output ring advances";

    // Up to the produced end: no callback, an empty view.
    attotime const produced = stream.output(0).end_time();
    EXPECT_EQ(produced, attotime(0, 480 * 20'833'333'333'334)) << "rounded up to the sample boundary";
    read_stream_view const empty = stream.update_view(produced, produced, 0);
    EXPECT_EQ(source.m_callbacks, 1);
    EXPECT_EQ(empty.samples(), 0);

    // An earlier end only computes the start; the view holds more than asked.
    read_stream_view const earlier = stream.update_view(attotime::from_msec(5), attotime::from_msec(6), 0);
    EXPECT_EQ(source.m_callbacks, 1);
    // The start is truncated where the end is rounded up: 5 ms is just under 240 periods, giving
    // 239, and 480 - 239 = 241.
    EXPECT_EQ(earlier.samples(), 241) << "from sample 239 to the produced end";

    // Output 7 of two is output 0.
    read_stream_view const seventh = stream.update_view(attotime::from_msec(5), attotime::from_msec(20), 7);
    EXPECT_EQ(seventh.buffer(), &stream.output(0).buffer());
    EXPECT_EQ(seventh.get(0), 1.0f);
    // 20 ms lies past the produced end, so this call does need a second callback.
    EXPECT_EQ(source.m_callbacks, 2);
}

TEST(SoundStream, ConnectionTexts)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("src", TEST_SOUND_SOURCE, 0);
            config.device_add("sink", TEST_SOUND_SINK, 0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    sound_stream &source = *machine.device<test_sound_source>("src").m_stream;
    sound_stream &sink = *machine.device<test_sound_sink>("sink").m_stream;

    // Indices count from zero and the text gives the number of inputs, so input 1 is the first one
    // refused on a sink that has one.
    EXPECT_EQ(fatal_text([&] { sink.set_input(1, &source, 0, 1.0f); }),
              "stream_set_input attempted to configure nonexistent input 1 (1 max)\n");
    EXPECT_EQ(fatal_text([&] { sink.set_input(0, &source, 3, 1.0f); }),
              "stream_set_input attempted to use a nonexistent output 3 (1 max)\n");
    EXPECT_EQ(fatal_text(
                  [&]
                  {
                      // One input and no outputs: the refusal comes out of the allocation call
                      // itself and names the device by its full tag.
                      machine.machine().sound().stream_alloc(machine.device<test_sound_sink>("sink"), 1, 0, 48000, {},
                                                             STREAM_DEFAULT_FLAGS);
                  }),
              "Sound device ':sink' allocated a stream with no outputs\n");
}

TEST(SoundResampler, LatencyByRatioNeverShrinks)
{
    struct
    {
        u32 source_rate;
        u32 sink_rate;
        u32 latency;
    } const cases[] = {
        {44100, 48000, 1},
        {48000, 44100, 2},
        {1'000'000, 48000, 21},
    };
    for (auto const &c : cases)
    {
        // The rig and machine live for one iteration, so each case starts with a new resampler
        // whose latency has not yet grown.
        rig_configuration const rig(
            [&c](machine_config &config, rig_state &)
            {
                auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
                source.set_rate(c.source_rate).add_route(0, "sink", 1.0);
                dynamic_cast<test_sound_sink &>(*config.device_add("sink", TEST_SOUND_SINK, 0)).set_rate(c.sink_rate);
            });
        test_machine machine(driver_rigplain);
        start(machine);
        // The latency is worked out only when the resampler actually runs, so the machine has to
        // run before it is read.
        machine.run_until(attotime::from_msec(40));
        default_resampler_stream &resampler = resampler_of(*machine.device<test_sound_sink>("sink").m_stream);
        EXPECT_EQ(resampler.max_latency(), c.latency) << c.source_rate << " -> " << c.sink_rate;
        EXPECT_EQ(resampler.current_sample_rate(), c.sink_rate);

        if (c.latency == 21)
        {
            // This only records the new rate. Applying changes on the sink below passes back along
            // its inputs and reaches the source, which the rate check after the run confirms.
            machine.device<test_sound_source>("src").m_stream->set_sample_rate(44100);
            machine.device<test_sound_sink>("sink").m_stream->apply_sample_rate_changes(1, 48000);
            machine.run_until(attotime::from_msec(80));
            EXPECT_EQ(machine.device<test_sound_source>("src").m_stream->current_sample_rate(), 44100U);
            // 44100 into 48000 would need only 1 on its own, as in the first row. Keeping 21 means
            // the delay does not jump while sound is playing.
            EXPECT_EQ(resampler.max_latency(), 21U);
        }
    }
}

TEST(SoundResampler, LeadingSilenceThenTheSource)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            source.set_rate(44100).add_route(0, "sink", 1.0);
            // With a constant source, any weighting of neighbouring samples still gives 0.5, so a
            // different value can only come from the silence before the start.
            source.m_data = {{0.5f}};
            config.device_add("sink", TEST_SOUND_SINK, 0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(attotime::from_msec(40));
    std::vector<float> const got = machine.device<test_sound_sink>("sink").received();
    // Without this bound, a sink that received almost nothing would pass the loop below without a
    // single comparison.
    ASSERT_GT(got.size(), 100U);
    // One input sample of latency at 44.1 kHz is under 1.1 output samples at 48 kHz.
    EXPECT_EQ(got[0], 0.0f);
    // The delay is 48000 / 44100 = 1.09 output samples, so sample 1 still mixes in some silence.
    // Sample 2 is left unchecked, and from 3 on the level must be steady.
    EXPECT_NE(got[1], 0.5f);
    for (std::size_t i = 3; i < got.size(); ++i)
        ASSERT_NEAR(got[i], 0.5f, 1e-6) << i;
}

TEST(SoundResampler, BypassedAtTheSameRateAndSharedPerRate)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            // Three different values in a repeating pattern reveal a shift by one sample: sample 5
            // is 5 mod 3 = 2, the 0.75. Equality is exact because nothing is computed on the way.
            source.m_data = {{0.25f, -0.25f, 0.75f}};
            source.add_route(0, "same", 1.0).add_route(0, "half1", 1.0).add_route(0, "half2", 1.0);
            config.device_add("same", TEST_SOUND_SINK, 0);
            dynamic_cast<test_sound_sink &>(*config.device_add("half1", TEST_SOUND_SINK, 0)).set_rate(24000);
            dynamic_cast<test_sound_sink &>(*config.device_add("half2", TEST_SOUND_SINK, 0)).set_rate(24000);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    machine.run_until(attotime::from_msec(60));

    auto &same = machine.device<test_sound_sink>("same");
    default_resampler_stream &unused = resampler_of(*same.m_stream);
    EXPECT_EQ(unused.max_latency(), 0U) << "no resampler runs at the same rate";
    // Its ring's end follows each update's end (truncated to its sample), unread.
    constexpr attoseconds_t a48 = 20'833'333'333'334;
    // 60 ms is just under 2880 periods, so the division gives 2879 and the ring ends one sample
    // short of the rounded-up position.
    EXPECT_EQ(unused.output(0).end_time(), attotime(0, (60'000'000'000'000'000 / a48) * a48));
    std::vector<float> const direct = same.received();
    ASSERT_GE(direct.size(), 6U);
    EXPECT_EQ(direct[0], 0.25f);
    EXPECT_EQ(direct[5], 0.75f);

    auto &half1 = machine.device<test_sound_sink>("half1");
    auto &half2 = machine.device<test_sound_sink>("half2");
    // The orphans update in address order: whichever reads first, its resampler serves both.
    u32 const first = resampler_of(*half1.m_stream).max_latency();
    u32 const second = resampler_of(*half2.m_stream).max_latency();
    // Exactly one of the two may have run. Both at zero would mean that nothing was resampled, and
    // both above zero that the same work was done twice.
    EXPECT_TRUE((first == 0) != (second == 0)) << first << " " << second;
    EXPECT_EQ(half1.received(), half2.received());
}

TEST(SoundInterface, NamesAndDeviceWideNumbering)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("two", TEST_TWO_STREAM_SOUND, 0);
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0));
            source.add_route(0, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        });
    test_machine machine(driver_rigplain);
    start(machine);

    auto &speaker = machine.device<speaker_device>("mono");
    ASSERT_NE(speaker.mixer_stream(), nullptr);
    EXPECT_EQ(speaker.mixer_stream()->name(), "Speaker ':mono'");
    EXPECT_EQ(speaker.mixer_stream()->resamplers().at(0)->name(), "Default Resampler ':mono'");
    EXPECT_EQ(speaker.mixer_stream()->input(0).name(), "Speaker ':mono' <- Test Sound Source ':src' Ch.0");

    auto &two = machine.device<test_two_stream_device>("two");
    // Starts at -1 so that the 1 read back below must have been written by the lookup.
    int index = -1;
    EXPECT_EQ(two.outputs(), 4);
    // Outputs are numbered across the whole device, stream after stream. The second stream begins
    // at 2, so device output 3 is its output 1, and the channel name below also uses the
    // device-wide number.
    EXPECT_EQ(two.output_to_stream_output(3, index), two.m_second);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(two.output_to_stream_output(4, index), nullptr);
    EXPECT_EQ(two.output_to_stream_output(-1, index), nullptr);
    EXPECT_EQ(two.m_second->output(1).name(), "Test Two-Stream Sound ':two' Ch.3");

    two.set_output_gain(ALL_OUTPUTS, 0.5f);
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ(two.output_gain(o), 0.5f) << o;
    // Asking for the gain of an output past the last one answers 0.0 and raises no error.
    EXPECT_EQ(two.output_gain(4), 0.0f);

    EXPECT_EQ(speaker.inputnum_from_device(machine.device<device_t>("src"), 0), 0);
    // This device has no route to the speaker, so no input belongs to it and the answer is -1.
    EXPECT_EQ(speaker.inputnum_from_device(two, 0), -1);
}

TEST(SoundInterface, RoutesNumberInputsInTreeThenRouteOrder)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &stereo = dynamic_cast<test_sound_source &>(*config.device_add("stereo", TEST_SOUND_SOURCE, 0));
            // One route for all outputs becomes one mixer input per output, here inputs 0 and 1,
            // each with the full 0.5 and not a share of it.
            stereo.set_outputs(2).add_route(ALL_OUTPUTS, "mono", 0.5);
            auto &single = dynamic_cast<test_sound_source &>(*config.device_add("single", TEST_SOUND_SOURCE, 0));
            single.add_route(0, "mono", 0.25);
            // A device without outputs takes no inputs.
            dynamic_cast<test_sound_device &>(*config.device_add("none", TEST_SOUND, 0))
                .add_route(ALL_OUTPUTS, "mono", 1.0);
            // Routes name their target by tag and are resolved at start, so the speaker may be
            // added after the devices that feed it.
            config.device_add("mono", SPEAKER, 0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    auto &speaker = machine.device<speaker_device>("mono");
    sound_stream &mixer = *speaker.mixer_stream();
    ASSERT_EQ(mixer.input_count(), 3U);
    sound_stream *const stereo = machine.device<test_sound_source>("stereo").m_stream;
    sound_stream *const single = machine.device<test_sound_source>("single").m_stream;
    // Compares addresses, which proves that the input reads this very output and not merely one
    // with equal contents.
    EXPECT_EQ(&mixer.input(0).source(), &stereo->output(0));
    EXPECT_EQ(&mixer.input(1).source(), &stereo->output(1));
    EXPECT_EQ(&mixer.input(2).source(), &single->output(0));
    EXPECT_EQ(mixer.input(1).gain(), 0.5f);
    EXPECT_EQ(mixer.input(2).gain(), 0.25f);
    // One entry for each mixer input, giving the speaker output it feeds; all three go to output
    // 0.
    EXPECT_EQ(speaker.output_map(), (std::vector<u8>{0, 0, 0}));
}

TEST(SoundInterface, MixerWithoutInputsWarnsAndHasNoStream)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("mono", SPEAKER, 0); });
    test_machine machine(driver_rigplain);
    start(machine);
    EXPECT_EQ(machine.device<speaker_device>("mono").mixer_stream(), nullptr);
    // The whole log is compared, so the start and the reset must cope with the absent stream
    // without logging anything else.
    EXPECT_EQ(machine.log(), std::vector<std::string>{"[:mono] Warning: mixer \":mono\" has no inputs\n"});
}

TEST(SoundInterface, StartTextsForMissingOutputsAndInputs)
{
    struct
    {
        u32 output;
        u32 input;
        char const *text;
    } const cases[] = {
        {5, AUTO_ALLOC_INPUT, "Sound device ':src' specifies route for nonexistent output #5\n"},
        {0, 4, "Sound device ':src' targeted output #0 to nonexistent device ':sink' input 4\n"},
    };
    for (auto const &c : cases)
    {
        rig_configuration const rig(
            [&c](machine_config &config, rig_state &)
            {
                dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0))
                    .add_route(c.output, "sink", 1.0, c.input);
                config.device_add("sink", TEST_SOUND_SINK, 0);
            });
        test_machine machine(driver_rigplain);
        // Calls the device start directly because routes are connected there; the reset and rate
        // steps of start() would never be reached.
        EXPECT_EQ(fatal_text([&] { machine.start_all_devices(); }), c.text);
    }
}

TEST(SoundMixer, PassesOneInputThroughAndSkipsSilencedInputs)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &a = dynamic_cast<test_sound_source &>(*config.device_add("a", TEST_SOUND_SOURCE, 0));
            a.m_data = {{0.5f}};
            a.add_route(0, "solo", 1.0).add_route(0, "duo", 1.0);
            auto &b = dynamic_cast<test_sound_source &>(*config.device_add("b", TEST_SOUND_SOURCE, 0));
            b.m_data = {{0.125f}};
            b.add_route(0, "duo", 1.0);
            config.device_add("solo", SPEAKER, 0);
            config.device_add("duo", SPEAKER, 0);
        });
    test_machine machine(driver_rigplain);
    start(machine);
    auto &solo = machine.device<speaker_device>("solo");
    auto &duo = machine.device<speaker_device>("duo");
    sound_stream &a = *machine.device<test_sound_source>("a").m_stream;

    // One input at the same rate: the reader gets the source's own ring.
    read_stream_view const passed = solo.mixer_stream()->update_view(attotime::zero, attotime::from_msec(10));
    // Comparing the ring's address shows that no samples were copied or mixed: the view points
    // into the source's storage.
    EXPECT_EQ(passed.buffer(), &a.output(0).buffer());
    EXPECT_EQ(passed.get(3), 0.5f);

    read_stream_view const sum = duo.mixer_stream()->update_view(attotime::zero, attotime::from_msec(10));
    // 0.5 + 0.125 is exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(sum.get(3), 0.625f);

    // A zero gain anywhere on the way leaves the input out; alone, it leaves silence.
    machine.device<test_sound_source>("b").set_output_gain(0, 0.0f);
    // The gain is changed first and the view then asks for a later end, because samples already
    // produced are not made again. The start is truncated to sample 479, which belongs to the
    // previous window, so the check reads sample 3, clear of that boundary.
    read_stream_view const without = duo.mixer_stream()->update_view(attotime::from_msec(10), attotime::from_msec(20));
    EXPECT_EQ(without.get(3), 0.5f);
    // Source output gain and mixer input gain are separate controls. The first silenced b; this
    // one silences a, the last input still heard.
    duo.mixer_stream()->input(0).set_user_gain(0.0f);
    read_stream_view const silent = duo.mixer_stream()->update_view(attotime::from_msec(20), attotime::from_msec(30));
    EXPECT_EQ(silent.get(3), 0.0f);
}

} // namespace

namespace
{

// The machine is built but never started: the check reads only the configuration, so bad routes
// are reported as a list and not as a fatal error at start.
TEST(SoundInterface, ValidityTextsForMissingAndNonSoundTargets)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            dynamic_cast<test_sound_source &>(*config.device_add("src", TEST_SOUND_SOURCE, 0))
                .add_route(0, "nowhere", 1.0)
                .add_route(0, "leaf", 1.0)
                .add_route(0, "mono", 1.0);
            config.device_add("leaf", TEST_DEVICE, 0);
            config.device_add("mono", SPEAKER, 0);
        });
    test_machine machine(driver_rigplain);
    validity_checker checker;
    {
        // The check runs inside this scope, and the inner braces close it before the collected
        // text is read.
        validity_checker::item_scope const scope(checker, "");
        machine.config().device("src")->validity_check(checker);
    }
    EXPECT_EQ(checker.error_text(), "Attempting to route sound to non-existent device ':nowhere'\n"
                                    "Attempting to route sound to a non-sound device ':leaf' (Test Device)\n");
    // The route to the speaker adds no error, so a valid target passes even when the routes before
    // it fail.
    EXPECT_EQ(checker.errors(), 2);
}

} // namespace
