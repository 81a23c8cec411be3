// The input pollers over the test keyboard and joystick: presses reported once, axes once per
// excursion, the not and or rules of sequences, the axis modifier cycle, and the one-second
// completion on the fake clock.
#include "frontend/ui/inputpoll.h"

#include "emu/input.h"

#include "tests/support/uirig.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

// gtest makes a new fixture object for each test, so every test starts with its own machine, with
// no keys held and no axis moved by another.
class Pollers : public ::testing::Test
{
protected:
    input_manager &input() { return m_machine.machine().input(); }
    input_code key(input_item_id id) { return input().code_from_itemid(id); }
    // The code is put together by hand for joystick 0, because the same axis is expected both as
    // an absolute item and as a switch with a direction.
    input_code joy(input_item_id id, input_item_class itemclass, input_item_modifier modifier = ITEM_MODIFIER_NONE)
    {
        return input_code(DEVICE_CLASS_JOYSTICK, 0, itemclass, modifier, id);
    }
    void hold(input_item_id id, bool down) { m_machine.key(id, down); }
    // Pressed, polled, released, polled.
    void tap(input_sequence_poller &poller, input_item_id id)
    {
        // The poll after the release matters: it lets the poller see the key up, so the next tap
        // of the same key counts as a new press.
        hold(id, true);
        poller.poll();
        hold(id, false);
        poller.poll();
    }

    ui_machine m_machine;
};

TEST_F(Pollers, ASwitchIsReportedOncePerPressAndNotWhenHeldAtTheStart)
{
    switch_code_poller poller(input());
    hold(ITEM_ID_A, true);
    poller.reset();
    EXPECT_EQ(poller.poll(), key(ITEM_ID_A)) << "a code poller counts a key held at the reset";
    // An empty code means that nothing new was found. A is still down and has been reported
    // already.
    EXPECT_EQ(poller.poll(), input_code());
    hold(ITEM_ID_A, false);
    EXPECT_EQ(poller.poll(), input_code());
    hold(ITEM_ID_A, true);
    EXPECT_EQ(poller.poll(), key(ITEM_ID_A));

    // The sequence poller absorbs what is held when it starts.
    switch_sequence_poller sequence(input());
    // A is still held from the steps above, so the start has something to absorb. Only the release
    // and a new tap bring A into the sequence.
    sequence.start();
    EXPECT_FALSE(sequence.poll());
    EXPECT_FALSE(sequence.modified());
    hold(ITEM_ID_A, false);
    sequence.poll();
    tap(sequence, ITEM_ID_A);
    EXPECT_EQ(sequence.sequence(), osd::input_seq(key(ITEM_ID_A)));
}

TEST_F(Pollers, RepeatingAKeyTogglesANotAndStartingFromASequenceAddsAnAlternative)
{
    switch_sequence_poller poller(input());
    poller.start();
    tap(poller, ITEM_ID_B);
    EXPECT_EQ(poller.sequence(), osd::input_seq(key(ITEM_ID_B)));
    tap(poller, ITEM_ID_B);
    EXPECT_EQ(poller.sequence(), osd::input_seq(osd::input_seq::not_code, key(ITEM_ID_B)));
    tap(poller, ITEM_ID_B);
    EXPECT_EQ(poller.sequence(), osd::input_seq(key(ITEM_ID_B)));
    EXPECT_TRUE(poller.valid());
    EXPECT_TRUE(poller.modified());

    // Starting from C makes the next key an alternative. D goes in behind an or code, so the
    // result has three codes: C, or, D.
    poller.start(osd::input_seq(key(ITEM_ID_C)));
    tap(poller, ITEM_ID_D);
    EXPECT_EQ(poller.sequence(), osd::input_seq(key(ITEM_ID_C), osd::input_seq::or_code, key(ITEM_ID_D)));

    // Sixteen codes fill it; more are not taken.
    poller.start();
    // Seventeen keys for sixteen places. P is the sixteenth and ends at index 15, and Q is dropped
    // without disturbing what is there.
    input_item_id const keys[] = {ITEM_ID_A, ITEM_ID_B, ITEM_ID_C, ITEM_ID_D, ITEM_ID_E, ITEM_ID_F,
                                  ITEM_ID_G, ITEM_ID_H, ITEM_ID_I, ITEM_ID_J, ITEM_ID_K, ITEM_ID_L,
                                  ITEM_ID_M, ITEM_ID_N, ITEM_ID_O, ITEM_ID_P, ITEM_ID_Q};
    for (input_item_id id : keys)
        tap(poller, id);
    EXPECT_EQ(poller.sequence().length(), 16);
    EXPECT_EQ(poller.sequence()[15], key(ITEM_ID_P));
}

TEST_F(Pollers, ASequenceCompletesOneSecondAfterItsLastChange)
{
    switch_sequence_poller poller(input());
    poller.start();
    // The second counts from the last change, so an empty sequence does not complete however long
    // the wait.
    m_machine.advance(5.0);
    EXPECT_FALSE(poller.poll()) << "nothing taken yet";
    tap(poller, ITEM_ID_A);
    m_machine.advance(0.9);
    EXPECT_FALSE(poller.poll());
    tap(poller, ITEM_ID_B);
    m_machine.advance(0.9);
    EXPECT_FALSE(poller.poll()) << "the second key restarted the second";
    // 0.9 and 0.2 make 1.1 seconds since B, the last change. Counted from A, the earlier check at
    // 1.8 seconds would already have completed.
    m_machine.advance(0.2);
    EXPECT_TRUE(poller.poll());
}

TEST_F(Pollers, AnAxisIsReportedOncePerExcursionAndCyclesItsModifier)
{
    axis_code_poller codes(input());
    codes.reset();
    m_machine.joystick(ITEM_ID_XAXIS) = 60000;
    EXPECT_EQ(codes.poll(), joy(ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE));
    EXPECT_EQ(codes.poll(), input_code()) << "still out: not again";
    // The axis has to be seen back at its centre before another excursion counts. Without this
    // poll the push the other way might not be reported.
    m_machine.joystick(ITEM_ID_XAXIS) = 0;
    EXPECT_EQ(codes.poll(), input_code());
    m_machine.joystick(ITEM_ID_XAXIS) = -60000;
    // Both directions give the same code, since an absolute axis is taken as a whole and carries
    // no direction.
    EXPECT_EQ(codes.poll(), joy(ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE));
    m_machine.joystick(ITEM_ID_XAXIS) = 0;

    axis_sequence_poller poller(input());
    poller.start();
    // The first excursion takes the axis plain, the next three change its modifier, and the fifth
    // is back at none. The sequence stays one code long throughout.
    input_item_modifier const cycle[] = {ITEM_MODIFIER_NONE, ITEM_MODIFIER_POS, ITEM_MODIFIER_NEG,
                                         ITEM_MODIFIER_REVERSE, ITEM_MODIFIER_NONE};
    for (input_item_modifier modifier : cycle)
    {
        m_machine.joystick(ITEM_ID_YAXIS) = 60000;
        poller.poll();
        m_machine.joystick(ITEM_ID_YAXIS) = 0;
        poller.poll();
        EXPECT_EQ(poller.sequence(), osd::input_seq(joy(ITEM_ID_YAXIS, ITEM_CLASS_ABSOLUTE, modifier))) << modifier;
    }
    m_machine.advance(1.1);
    EXPECT_TRUE(poller.poll());
}

TEST_F(Pollers, KeysAloneNeverCompleteAnAxisSequence)
{
    axis_sequence_poller poller(input());
    poller.start();
    for (input_item_id id : {ITEM_ID_A, ITEM_ID_B, ITEM_ID_ENTER})
    {
        tap(poller, id);
        // Two seconds would complete a switch sequence. Here the keys are taken and mark the
        // sequence as modified, but without an axis it stays open.
        m_machine.advance(2.0);
        EXPECT_FALSE(poller.poll());
    }
    EXPECT_TRUE(poller.modified());
    EXPECT_EQ(poller.sequence(), osd::input_seq(key(ITEM_ID_A), key(ITEM_ID_B), key(ITEM_ID_ENTER)));

    // With an axis taken, a key puts the axis back instead and restarts the second.
    axis_sequence_poller axis(input());
    axis.start();
    m_machine.joystick(ITEM_ID_XAXIS) = 60000;
    axis.poll();
    m_machine.joystick(ITEM_ID_XAXIS) = 0;
    // Esc comes 0.9 seconds after the axis and starts the second again. The next check is 1.8
    // seconds after the axis but only 0.9 after Esc, and the last one is at 1.1.
    m_machine.advance(0.9);
    tap(axis, ITEM_ID_ESC);
    m_machine.advance(0.9);
    EXPECT_FALSE(axis.poll());
    EXPECT_EQ(axis.sequence(), osd::input_seq(joy(ITEM_ID_XAXIS, ITEM_CLASS_ABSOLUTE)));
    m_machine.advance(0.2);
    EXPECT_TRUE(axis.poll());
}

TEST_F(Pollers, AJoystickAxisPushedLeftIsASwitchCode)
{
    switch_code_poller poller(input());
    poller.reset();
    // For the switch poller a push is a digital code with a direction: negative x gives left, and
    // positive y further down gives down.
    m_machine.joystick(ITEM_ID_XAXIS) = -60000;
    EXPECT_EQ(poller.poll(), joy(ITEM_ID_XAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT));
    EXPECT_EQ(poller.poll(), input_code());
    m_machine.joystick(ITEM_ID_XAXIS) = 0;
    poller.poll();
    m_machine.joystick(ITEM_ID_YAXIS) = 60000;
    EXPECT_EQ(poller.poll(), joy(ITEM_ID_YAXIS, ITEM_CLASS_SWITCH, ITEM_MODIFIER_DOWN));
    // The keyboard poller sees only keys.
    keyboard_code_poller keys(input());
    keys.reset();
    // The button goes down before the key, so a poller that also looked at joysticks could report
    // it here or in the second poll.
    m_machine.joystick(ITEM_ID_BUTTON1) = 1;
    hold(ITEM_ID_Z, true);
    EXPECT_EQ(keys.poll(), key(ITEM_ID_Z));
    EXPECT_EQ(keys.poll(), input_code());
}

} // namespace
