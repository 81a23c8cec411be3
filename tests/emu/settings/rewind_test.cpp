/*
 * Drives the rewind list of the save manager and checks its positions, validity flags, log lines
 * and pop-ups. A test first calls build(), which makes a machine with a state blob of known size
 * and then closes registration, the moment at which rewind is turned off if one state exceeds the
 * capacity. After that it changes the blob with fill(), calls rewind_capture() and rewind_step()
 * on the machine, and compares snapshot() bytes to learn which state came back. The blob's
 * contents are thus the marker that tells one captured state from another.
 */
#include "emu/rewind.h"

#include "emu/save.h"

#include "settingsrig.h"
#include "tests/support/testmachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

constexpr int PRIORITY = 151;
// The unit of the rewind_capacity option: a capacity of 1 appears in the log as 1048576 bytes.
constexpr std::size_t MEGABYTE = std::size_t(1) << 20;
char const *const ERROR_POPUP = "Rewind error occured. See error.log for details.";
// The line break at the end belongs to the text, which is compared both as a log line and as the
// tail of a pop-up.
char const *const WARNING = "Rewind warning: Save states are not officially supported for this machine.\n";

class Rewind : public ::testing::Test
{
protected:
    // A machine whose state has the given size (0: a small one), with registration closed.
    void build(bool enabled, int capacity, std::size_t state_size = 0, game_driver const &system = driver_cfgsys,
               std::function<void(running_machine &)> const &before_close = {})
    {
        std::size_t blob = 1000;
        if (state_size)
        {
            // What everything but the blob takes, from a machine built the same way.
            std::size_t const others = measure(system) - 1000;
            // A state is the header, the blob and everything else, so the blob gets what remains
            // of the wanted size. The arithmetic is unsigned: state_size must be larger than the
            // header and the other items together, or the result wraps to a huge number.
            blob = state_size - STATE_HEADER_SIZE - others;
        }
        settings_configuration scope(
            [blob](machine_config &config)
            {
                // The same four entries as in measure(), so the two machines differ in the blob's
                // size and not in the number of saved items.
                device_t *const device = config.device_add("blob", STATE_BLOB, 0);
                dynamic_cast<state_blob_device &>(*device).m_size = blob;
                dynamic_cast<state_blob_device &>(*device).m_entries = 4;
            });
        // On a second call in one test the new machine is built before the assignment destroys the
        // old one. The log and pop-up then start afresh with the new machine.
        m_machine = std::make_unique<test_machine>(system,
                                                   [&](emu_options &options)
                                                   {
                                                       options.set_value("rewind", enabled ? "1" : "0", PRIORITY);
                                                       options.set_value("rewind_capacity",
                                                                         std::to_string(capacity).c_str(), PRIORITY);
                                                   });
        m_machine->start_all_devices();
        // The last moment at which a test can register load checks and postload callbacks of its
        // own.
        if (before_close)
            before_close(m_machine->machine());
        // Closing registration fixes the state size, and rewind compares it with the capacity
        // here. Tests may therefore look at enabled() and the log as soon as build() returns.
        m_machine->machine().save().allow_registration(false);
        if (state_size)
        {
            // Confirms the size arithmetic above, on which the capacity tests depend to the byte.
            EXPECT_EQ(ram_state::get_size(m_machine->machine().save()), state_size);
        }
    }

    // Builds a throwaway machine whose blob keeps its default of 1000 bytes and returns the size
    // of the state without the header. The caller takes those 1000 bytes off again to get the
    // share of the other items.
    static std::size_t measure(game_driver const &system)
    {
        settings_configuration scope(
            [](machine_config &config)
            { dynamic_cast<state_blob_device &>(*config.device_add("blob", STATE_BLOB, 0)).m_entries = 4; });
        test_machine probe(system);
        probe.start_all_devices();
        return probe.machine().save().body_size();
    }

    rewinder &rewind() { return m_machine->machine().save().rewind(); }
    state_blob_device &blob() { return m_machine->device<state_blob_device>("blob"); }
    std::vector<std::string> const &log() { return m_machine->log(); }
    std::string const &popup() { return m_machine->popup_text(); }
    int count_in_log(std::string const &line) { return int(std::count(log().begin(), log().end(), line)); }
    // The flags in list order, oldest state first.
    std::vector<bool> validity()
    {
        std::vector<bool> flags;
        for (auto const &state : rewind().states())
            flags.push_back(state->valid());
        return flags;
    }

    std::unique_ptr<test_machine> m_machine;
};

TEST_F(Rewind, DisabledCapturesSilentlyAndStepsWithAnError)
{
    // The capacity is ample, so only the disabled option can be the cause of the refusals below.
    build(false, 100);
    EXPECT_FALSE(rewind().enabled());
    EXPECT_FALSE(m_machine->machine().rewind_capture());
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(popup(), "");
    EXPECT_FALSE(m_machine->machine().rewind_step());
    EXPECT_EQ(log(), std::vector<std::string>{"Rewind error: Rewind is disabled.\n"});
    EXPECT_EQ(popup(), ERROR_POPUP);
    EXPECT_TRUE(rewind().states().empty());
}

TEST_F(Rewind, AStateLargerThanTheCapacityDisablesRewindWhenRegistrationCloses)
{
    // One byte too many: the capacity is 1048576 bytes and the state 1048577.
    build(true, 1, MEGABYTE + 1);
    EXPECT_FALSE(rewind().enabled());
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Rewind has been disabled, because rewind capacity is smaller than savestate size.\n",
                         "Rewind buffer size: 1048576 bytes. Savestate size: 1048577 bytes.\n"}));
    EXPECT_EQ(popup(), "Rewind has been disabled. See error.log for details");
    EXPECT_FALSE(m_machine->machine().rewind_capture());

    // One that fits exactly stays enabled.
    build(true, 1, MEGABYTE);
    EXPECT_TRUE(rewind().enabled());
    EXPECT_TRUE(log().empty());
}

TEST_F(Rewind, StepsLoadTheStateBeforeTheCurrentOne)
{
    build(true, 100);
    blob().fill(1);
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(rewind().current_index(), 0);
    EXPECT_EQ(popup(), std::string("Rewind state 1 captured.\n") + WARNING);
    // The index is 0 after a single capture, and a step loads the state before the current one, so
    // there is nothing to go to.
    EXPECT_FALSE(m_machine->machine().rewind_step());
    // The step's error is the only line, so the capture before it showed its warning in the pop-up
    // without logging it.
    EXPECT_EQ(log(), std::vector<std::string>{"Rewind error: No rewind state to load.\n"});
    EXPECT_EQ(popup(), ERROR_POPUP);
    m_machine->clear_log();

    blob().fill(2);
    std::vector<u8> const second = blob().snapshot();
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    blob().fill(3);
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(popup(), std::string("Rewind state 3 captured.\n") + WARNING);
    EXPECT_EQ(rewind().current_index(), 2);

    // Bytes that no state holds. After three captures the index is 2, so the step must load index
    // 1 with the fill of 2, and neither 9 nor the most recent 3 may remain.
    blob().fill(9);
    EXPECT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(rewind().current_index(), 1);
    EXPECT_EQ(blob().snapshot(), second);
    EXPECT_EQ(popup(), std::string("Rewind state 2 loaded.\n") + WARNING);
    EXPECT_EQ(count_in_log(WARNING), 1);

    // After the first successful step the warning is gone, and it was logged once.
    EXPECT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(popup(), "Rewind state 1 loaded.\n");
    // The two steps led back to index 0, so this capture lands at index 1; the pop-ups count from
    // one and call it state 2.
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(popup(), "Rewind state 2 captured.\n");
    EXPECT_EQ(count_in_log(WARNING), 1);
}

TEST_F(Rewind, ASystemThatSupportsSavesShowsNoWarning)
{
    // driver_cfgsave carries the flag for save support, and the same calls then leave the warning
    // out of both the pop-up and the log.
    build(true, 100, 0, driver_cfgsave);
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(popup(), "Rewind state 1 captured.\n");
    EXPECT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(popup(), "Rewind state 1 loaded.\n");
    EXPECT_TRUE(log().empty());
}

TEST_F(Rewind, ACaptureAfterAStepBackOverwritesAndTheStaleEndIsReused)
{
    build(true, 100);
    // contents[0] belongs to seed 1 and is what the last possible step has to bring back.
    std::vector<std::vector<u8>> contents;
    for (u8 seed : {1, 2, 3})
    {
        blob().fill(seed);
        contents.push_back(blob().snapshot());
        ASSERT_TRUE(m_machine->machine().rewind_capture());
    }
    // These addresses are only compared, to show whether a later capture reuses a state object or
    // allocates a new one.
    std::vector<ram_state *> objects;
    for (auto const &state : rewind().states())
        objects.push_back(state.get());

    ASSERT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(rewind().current_index(), 1);
    // Leaving pause drops the current state and the later ones from the timeline.
    m_machine->machine().rewind_invalidate();
    EXPECT_EQ(validity(), (std::vector<bool>{true, false, false}));
    // The step went from index 2 to 1, so the invalid part begins at 1 and takes in the state just
    // loaded.
    EXPECT_EQ(rewind().first_invalid_index(), 1);

    blob().fill(4);
    std::vector<u8> const fourth = blob().snapshot();
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(rewind().states().size(), 3u);
    EXPECT_EQ(rewind().states()[1].get(), objects[1]);
    EXPECT_EQ(validity(), (std::vector<bool>{true, true, false}));
    // The capture filled slot 1 and moved the index on to 2, so that a step from there loads the
    // capture just made.
    EXPECT_EQ(rewind().current_index(), 2);
    // The answer is -1 although slot 2 is still invalid: the stale slot at the end, where the
    // index now stands, does not count.
    EXPECT_EQ(rewind().first_invalid_index(), -1);

    // The stale state at the end is the present's slot: the next capture goes into it, so no
    // step can reach the abandoned timeline.
    blob().fill(5);
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(rewind().states().size(), 3u);
    EXPECT_EQ(rewind().states()[2].get(), objects[2]);
    EXPECT_EQ(validity(), (std::vector<bool>{true, true, true}));
    // Filling the last slot leaves the index on it and adds no fourth state.
    EXPECT_EQ(rewind().current_index(), 2);

    // From index 2 the steps load slot 1, the fill of 4, and then slot 0, the fill of 1. The third
    // step has nowhere to go.
    ASSERT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(blob().snapshot(), fourth);
    ASSERT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(blob().snapshot(), contents[0]);
    EXPECT_FALSE(m_machine->machine().rewind_step());
}

TEST_F(Rewind, InvalidateAtTheEndChangesNothing)
{
    build(true, 100);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_machine->machine().rewind_capture());
    // The index is on the last state because no step was taken, so even the current state stays
    // valid, unlike after a step back.
    m_machine->machine().rewind_invalidate();
    EXPECT_EQ(validity(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(rewind().first_invalid_index(), -1);
    EXPECT_EQ(rewind().current_index(), 2);

    // A step limited by the first invalid state: none is reachable from 0.
    ASSERT_TRUE(m_machine->machine().rewind_step());
    ASSERT_TRUE(m_machine->machine().rewind_step());
    // Two steps moved the index from 2 to 0, so the whole list becomes invalid and the next step
    // finds nothing to load.
    m_machine->machine().rewind_invalidate();
    EXPECT_EQ(rewind().first_invalid_index(), 0);
    EXPECT_EQ(validity(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(m_machine->machine().rewind_step());
}

TEST_F(Rewind, AtCapacityTheOldestStatesMakeRoom)
{
    // States of exactly 1 MiB in 5 MiB: five fit with no byte left over, and the sixth has to push
    // something out.
    build(true, 5, MEGABYTE);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(rewind().current_index(), 4);
    // Reaching the capacity is silent; the note comes with the first capture beyond it.
    EXPECT_TRUE(log().empty());
    std::vector<ram_state *> objects;
    for (auto const &state : rewind().states())
        objects.push_back(state.get());

    // Two states leave the front for one capture: the former index 2 becomes the first, the new
    // state goes to index 3, and the former index 1 is kept at the end as the invalid slot for the
    // next capture.
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    // The oldest went, the next oldest became the slot at the end.
    ASSERT_EQ(rewind().states().size(), 5u);
    EXPECT_EQ(rewind().current_index(), 4);
    EXPECT_EQ(rewind().states()[0].get(), objects[2]);
    EXPECT_EQ(rewind().states()[3].get() != objects[0] && rewind().states()[3].get() != objects[1], true);
    EXPECT_EQ(rewind().states()[4].get(), objects[1]);
    EXPECT_EQ(validity(), (std::vector<bool>{true, true, true, true, false}));
    // The figures belong together: 5 states of 1048576 bytes are 5242880 bytes.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Rewind note: Capacity has been reached. Old savestates will be erased.\n",
                         "Capacity: 5242880 bytes. Savestate size: 1048576 bytes. Savestate count: 5.\n"}));

    // Later captures reuse the slot at the end and log nothing more.
    blob().fill(7);
    std::vector<u8> const latest = blob().snapshot();
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_EQ(rewind().states().size(), 5u);
    EXPECT_EQ(rewind().current_index(), 4);
    EXPECT_EQ(log().size(), 2u);
    // Overwrites the live bytes, so a match after the step can only come from the loaded state.
    // The index is 4, and the step has to find the latest capture at index 3.
    blob().fill(8);
    ASSERT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(blob().snapshot(), latest);
}

TEST_F(Rewind, ACaptureHoldsWhatWriteBufferWrites)
{
    build(true, 100, 256 * 1024);
    blob().fill(0x5a);
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    save_manager &save = m_machine->machine().save();
    // The machine does not run between the capture and this second write, so both describe the
    // same moment and must agree in every byte.
    std::vector<char> expected(ram_state::get_size(save));
    ASSERT_EQ(save.write_buffer(expected.data(), expected.size()), STATERR_NONE);
    EXPECT_EQ(rewind().states().back()->data(), expected);
    // The vector must hold no spare room, because the capacity is reckoned from the state size and
    // not from what the vector allocates.
    EXPECT_EQ(rewind().states().back()->data().capacity(), expected.size());
}

TEST_F(Rewind, ARefusedLoadLeavesEveryByteAndRunsNoPostload)
{
    // The callbacks registered below refer to these locals, and the machine belongs to the fixture
    // and outlives them. No load may happen once the test body has returned.
    bool refuse = false;
    int postloads = 0;
    build(
        true, 100, 0, driver_cfgsys,
        [&](running_machine &machine)
        {
            // While refuse is set, the check answers with a text; that turns the load down, and
            // the text appears in the log line expected below.
            machine.save().register_load_check(save_manager::load_check_delegate(
                [&](save_manager::incoming_state const &) { return std::string(refuse ? "refused" : ""); }, "refuse"));
            machine.save().register_postload(save_prepost_delegate([&] { ++postloads; }, "count"));
        });
    blob().fill(1);
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    blob().fill(2);
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    blob().fill(3);
    std::vector<u8> const now = blob().snapshot();
    refuse = true;
    m_machine->clear_log();
    EXPECT_FALSE(m_machine->machine().rewind_step());
    EXPECT_EQ(log(), (std::vector<std::string>{"State load refused: refused\n",
                                               "Rewind error: Unable to load state due to an invalid header. Make sure "
                                               "the save state is correct for this machine.\n"}));
    EXPECT_EQ(popup(), ERROR_POPUP);
    // The blob still has the fill of 3, so the check ran before a single byte of the state was
    // copied in.
    EXPECT_EQ(blob().snapshot(), now);
    EXPECT_EQ(postloads, 0);

    refuse = false;
    // After the refusal the list still works: a capture and a step succeed, and the one completed
    // load accounts for the single postload.
    ASSERT_TRUE(m_machine->machine().rewind_capture());
    EXPECT_TRUE(m_machine->machine().rewind_step());
    EXPECT_EQ(postloads, 1);
}

} // anonymous namespace
