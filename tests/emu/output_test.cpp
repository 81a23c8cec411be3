// Outputs: ids, the order in which listeners hear of changes, the saved values and the "pause"
// output of a running machine.
#include "emu/output.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "tests/support/testmachine.h"
#include "tests/support/testosd.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Runs the output manager of a real machine and compares what its listeners were told. The fixture
// registers record() as the callback, with a pointer to one of four listener tags as its
// parameter; the tags append to the same vector, so one comparison checks both the content and the
// order of the calls. The two tests outside the fixture build their own machine, for a full write
// and read of a state buffer and for the item proxy. Outputs that are to be saved must exist
// before register_save(), which settles the saved set.
class OutputManager : public ::testing::Test
{
protected:
    // Every notification as "listener:name=value".
    struct listener
    {
        std::vector<std::string> *heard;
        char const *label;
    };

    static void record(char const *name, s32 value, void *param)
    {
        // The parameter comes back untyped, so whatever is registered together with record() must
        // be a pointer to a listener.
        auto const &who = *static_cast<listener *>(param);
        who.heard->push_back(std::string(who.label) + ":" + name + "=" + std::to_string(value));
    }

    // A machine of a real configuration: its scheduler takes part in every state load.
    zelk::test::test_machine m_rig{driver_rigplain};
    // Members are initialised in the order of declaration, so m_rig has to stay above the
    // references taken from it.
    running_machine &m_machine = m_rig.machine();
    output_manager &m_outputs = m_machine.output();
    std::vector<std::string> m_heard;
    listener m_item_a{&m_heard, "itemA"}, m_item_b{&m_heard, "itemB"}, m_global_a{&m_heard, "globalA"},
        m_global_b{&m_heard, "globalB"};
};

TEST_F(OutputManager, IdsAndLookups)
{
    EXPECT_EQ(m_outputs.create_new_item("first", 0).id(), 12345u);
    EXPECT_EQ(m_outputs.create_new_item("second", 0).id(), 12346u);
    // A duplicate gives back the existing output but uses up an id.
    EXPECT_EQ(m_outputs.create_new_item("first", 9).id(), 12345u);
    // The repeated "first" used up 12347, so the next new name gets 12348.
    EXPECT_EQ(m_outputs.create_new_item("third", 0).id(), 12348u);
    EXPECT_EQ(m_outputs.name_to_id("second"), 12346u);
    EXPECT_STREQ(m_outputs.id_to_name(12348), "third");
    // Ids start at 12345, so 0 is free to mean that there is no such output.
    EXPECT_EQ(m_outputs.name_to_id("none"), 0u);
    EXPECT_EQ(m_outputs.id_to_name(0), nullptr);
    EXPECT_EQ(m_outputs.get_value("first"), 0);
    EXPECT_EQ(m_outputs.get_value("none"), 0);
}

TEST_F(OutputManager, ItemListenersBeforeGlobalOnes)
{
    // Registered before the item listeners, yet heard after them below: the kind of listener
    // decides first, and the order of registration counts only within a kind.
    m_outputs.set_global_notifier(record, &m_global_a);
    // Registering on a missing output creates it, silently, with 0.
    m_outputs.set_notifier("lamp", record, &m_item_a);
    ASSERT_NE(m_outputs.find_item("lamp"), nullptr);
    EXPECT_EQ(m_outputs.get_value("lamp"), 0);
    m_outputs.set_notifier("lamp", record, &m_item_b);
    m_outputs.set_global_notifier(record, &m_global_b);
    EXPECT_TRUE(m_heard.empty());

    m_outputs.set_value("lamp", 0); // exists already: no change, no word
    m_outputs.set_value("lamp", 4);
    m_outputs.set_value("new", 0); // the first write of a new name always notifies
    m_outputs.set_value("new", 0);
    // The write of 4 reaches four listeners; "new" has no item listeners, so its first write
    // reaches the two global ones.
    EXPECT_EQ(m_heard, (std::vector<std::string>{"itemA:lamp=4", "itemB:lamp=4", "globalA:lamp=4", "globalB:lamp=4",
                                                 "globalA:new=0", "globalB:new=0"}));
}

TEST_F(OutputManager, SavesOutputsKnownAtRegistrationAndNotifiesChangesAfterLoad)
{
    m_outputs.set_value("zeta", 1);
    m_outputs.set_value("alpha", 2);
    m_outputs.set_value("Mid", 3); // upper case sorts first
    m_outputs.set_value("al", 4);  // a prefix sorts before its extensions
    m_outputs.register_save();
    m_outputs.set_value("late", 5); // not saved

    auto const &entries = m_machine.save().entries();
    auto const found =
        std::find_if(entries.begin(), entries.end(),
                     [](auto const &entry) { return entry->name().find("m_save_data") != std::string::npos; });
    ASSERT_NE(found, entries.end());
    auto const &entry = **found;
    EXPECT_EQ(entry.module(), "output");
    EXPECT_EQ(entry.typesize(), 4u);
    // Four outputs existed at registration and make up one block of four 32-bit values; "late" has
    // no place in it.
    EXPECT_EQ(entry.typecount(), 4u);
    EXPECT_EQ(entry.blockcount(), 1u);
    s32 *const saved = static_cast<s32 *>(entry.data());

    m_machine.save().dispatch_presave();
    // By name the order is Mid, al, alpha, zeta, whatever the order of creation, hence 3, 4, 2, 1.
    EXPECT_EQ((std::vector<s32>(saved, saved + 4)), (std::vector<s32>{3, 4, 2, 1}));

    // A load that changes "zeta" and "Mid" tells of those two only, in name order.
    m_outputs.set_global_notifier(record, &m_global_a);
    // Writing into the array plays the part of a loaded state: index 0 is "Mid" and index 3 is
    // "zeta".
    saved[0] = 30;
    saved[3] = 10;
    m_machine.save().dispatch_postload();
    EXPECT_EQ(m_heard, (std::vector<std::string>{"globalA:Mid=30", "globalA:zeta=10"}));
    EXPECT_EQ(m_outputs.get_value("Mid"), 30);
    EXPECT_EQ(m_outputs.get_value("late"), 5);
}

TEST_F(OutputManager, PublishesThePauseState)
{
    m_outputs.register_save();
    m_outputs.set_global_notifier(record, &m_global_a);
    m_machine.call_notifiers(MACHINE_NOTIFY_PAUSE);
    m_machine.call_notifiers(MACHINE_NOTIFY_PAUSE);
    m_machine.call_notifiers(MACHINE_NOTIFY_RESUME);
    // The second pause writes 1 over 1 and stays silent, so three calls give two messages.
    EXPECT_EQ(m_heard, (std::vector<std::string>{"globalA:pause=1", "globalA:pause=0"}));
}

TEST(OutputState, RoundTripRestoresValuesAndTellsOfChangedOnes)
{
    zelk::test::test_machine rig(driver_rigplain);
    output_manager &outputs = rig.machine().output();
    save_manager &save = rig.machine().save();
    outputs.set_value("b", 2);
    outputs.set_value("a", 1);
    outputs.set_value("c", 3);
    outputs.register_save();
    // Closing registration first settles the list of entries, and with it the body size used for
    // the buffer.
    save.allow_registration(false);
    std::vector<u8> state(32 + save.body_size());
    ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);

    outputs.set_value("c", 30);
    outputs.set_value("a", 10);
    std::vector<std::string> heard;
    // Registered after the writes of 30 and 10, so the list holds nothing but what the load
    // changes.
    outputs.set_global_notifier(
        [](char const *name, s32 value, void *param)
        { static_cast<std::vector<std::string> *>(param)->push_back(name + std::to_string(value)); },
        &heard);
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    // "b" kept its value and is not mentioned; "a" comes before "c" although "c" was changed
    // first.
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "c3"}));
    EXPECT_EQ(outputs.get_value("b"), 2);
}

TEST(OutputProxy, BindsToTheMachinesOutput)
{
    zelk::test::test_machine rig(driver_rigplain);
    output_manager &outputs = rig.machine().output();
    output_manager::item_proxy led;
    EXPECT_FALSE(led.resolved());
    led.resolve(rig.root(), "led0");
    ASSERT_TRUE(led.resolved());
    EXPECT_EQ(s32(led), 0);
    std::vector<std::string> heard;
    outputs.set_notifier(
        "led0",
        [](char const *name, s32 value, void *param)
        { static_cast<std::vector<std::string> *>(param)->push_back(name + std::to_string(value)); },
        &heard);
    led = 1;
    // Assigning through the proxy follows the same rule as set_value(): an equal value notifies
    // nobody. The expected "led01" is the name "led0" followed by the value 1.
    led = 1;
    EXPECT_EQ(outputs.get_value("led0"), 1);
    EXPECT_EQ(heard, std::vector<std::string>{"led01"});
}

} // namespace
