/*
 * Checks a 32-bit input code packed from bit fields, and a sequence of sixteen such codes joined
 * by OR and NOT markers. Static assertions pin the constants at build time; the tests then build
 * sequences through two helpers and append, combine, shorten and replace codes. A sequence stores
 * no separate length, so its end marker matters for both length and validity, and several cases
 * sit where no slot is left for that marker.
 */
#include "lib/osdcore/inputcode.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{

using osd::input_seq;

constexpr input_code A(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_A);
constexpr input_code B(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_B);
constexpr input_code X(DEVICE_CLASS_JOYSTICK, 0, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_NONE, ITEM_ID_XAXIS);
constexpr input_code OR = input_seq::or_code;
constexpr input_code NOT = input_seq::not_code;

// Usable before any dynamic initialiser runs.
static_assert(input_seq::empty_seq.length() == 0);
static_assert(input_seq::empty_seq.empty());
// The top four bits hold the device class, 5 for these markers, and the low twelve the item id:
// 0xe7 is 231, the value of ITEM_ID_SEQ_END.
static_assert(input_seq::end_code.word() == 0x500000e7 && input_seq::default_code.word() == 0x500000e8 &&
              input_seq::not_code.word() == 0x500000e9 && input_seq::or_code.word() == 0x500000ea);
static_assert(sizeof(input_seq) == 16 * sizeof(input_code));
static_assert(ITEM_ID_ESC == 57 && ITEM_ID_SPACE == 73 && ITEM_ID_0_PAD == 84 && ITEM_ID_COMMA_PAD == 104 &&
              ITEM_ID_LSHIFT == 108 && ITEM_ID_CANCEL == 120 && ITEM_ID_XAXIS == 121 && ITEM_ID_BUTTON1 == 129 &&
              ITEM_ID_OTHER_SWITCH == 227 && ITEM_ID_MAXIMUM == 230 && ITEM_ID_SEQ_END == 231 &&
              ITEM_ID_SEQ_OR == 234 && ITEM_ID_ABSOLUTE_MAXIMUM == 4095);

// Raw slots: += writes markers as it writes codes.
input_seq make(std::initializer_list<input_code> codes)
{
    input_seq result;
    // A seventeenth code would be dropped without notice, so keep the lists within sixteen.
    for (input_code code : codes)
        result += code;
    return result;
}

input_code key(int n)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, input_item_id(ITEM_ID_A + n));
}

TEST(InputCode, FieldsMaskAndCompareOnTheWord)
{
    // Oversized arguments are masked: 0x1ff keeps its low eight bits, 0xff, and 0x107b its low
    // twelve, 0x07b, so neither spills into a neighbouring field.
    input_code code(DEVICE_CLASS_JOYSTICK, 0x1ff, ITEM_CLASS_ABSOLUTE, ITEM_MODIFIER_NEG, input_item_id(0x107b));
    EXPECT_EQ(0x4ff2307bu, code.word());
    EXPECT_EQ(255, code.device_index());
    EXPECT_EQ(ITEM_ID_ZAXIS, code.item_id());
    code.set_device_index(0);
    EXPECT_EQ(0x4002307bu, code.word()); // JOYCODE_1_ZAXIS_NEG
    code.set_item_modifier(ITEM_MODIFIER_NONE);
    EXPECT_EQ(ITEM_CLASS_ABSOLUTE, code.item_class());
    EXPECT_FALSE(code.internal());
    EXPECT_TRUE(input_seq::or_code.internal());
    EXPECT_TRUE(input_code() < code);
    EXPECT_NE(X, input_code(DEVICE_CLASS_JOYSTICK, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT, ITEM_ID_XAXIS));
}

TEST(InputSeq, ValidityTable)
{
    // OR splits a sequence into groups, and a group needs a code without NOT, so NOT A alone
    // fails. Within a group a code may repeat but may not also appear negated, in either order.
    // NOT is accepted before the switch B but refused before the axis X.
    struct
    {
        std::initializer_list<input_code> codes;
        bool valid;
    } const cases[] = {
        {{A, NOT}, false},       {{A, OR}, false},    {{OR, A}, false},     {{NOT, NOT, A}, false},
        {{A, OR, OR, B}, false}, {{NOT, A}, false},   {{A, NOT, A}, false}, {{NOT, A, A}, false},
        {{A, NOT, X}, false},    {{A, NOT, B}, true}, {{A, A}, true},       {{A, OR, NOT, B, A}, true},
    };
    for (auto const &entry : cases)
    {
        input_seq seq = make(entry.codes);
        EXPECT_EQ(entry.valid, seq.is_valid()) << seq.length();
    }
    EXPECT_FALSE(input_seq().is_valid());
    input_seq def;
    def.set_default();
    EXPECT_TRUE(def.is_valid());
    EXPECT_TRUE(def.is_default());
    def += A; // += does not look at the default marker
    EXPECT_EQ(input_seq::default_code, def[0]);
    EXPECT_EQ(A, def[1]);
    EXPECT_FALSE(def.is_valid());
}

TEST(InputSeq, AppendAtTheSixteenCodeBoundary)
{
    input_seq seq;
    for (int n = 0; n < 16; ++n)
        seq += key(n);
    EXPECT_EQ(16, seq.length());
    EXPECT_EQ(key(15), seq[15]);
    EXPECT_FALSE(seq.is_valid()); // no end marker
    input_seq const full = seq;
    seq += key(20);
    EXPECT_EQ(full, seq);
    // Frees slot 15 for an end marker, which makes the sequence valid again.
    seq.backspace();
    EXPECT_EQ(15, seq.length());
    EXPECT_EQ(input_seq::end_code, seq[15]);
    EXPECT_TRUE(seq.is_valid());
    input_seq empty;
    empty.backspace();
    EXPECT_EQ(input_seq::empty_seq, empty);
}

TEST(InputSeq, OrAtLengthsFourteenFifteenSixteenAndOnDefaultAndEmpty)
{
    auto of_length = [](int length)
    {
        input_seq seq;
        for (int n = 0; n < length; ++n)
            seq += key(n);
        return seq;
    };
    input_seq seq = of_length(13);
    seq |= B;
    EXPECT_EQ(OR, seq[13]);
    EXPECT_EQ(B, seq[14]);
    EXPECT_EQ(15, seq.length());

    seq = of_length(14);
    seq |= B;
    EXPECT_EQ(OR, seq[14]);
    EXPECT_EQ(B, seq[15]);
    EXPECT_EQ(16, seq.length());

    // OR needs two free slots, one for the marker and one for the code. At 15 codes only one is
    // left, and writing the marker alone would leave a trailing OR, which is invalid.
    for (int length : {15, 16})
    {
        input_seq const before = of_length(length);
        seq = before;
        seq |= B;
        EXPECT_EQ(before, seq) << length;
    }

    seq.set_default();
    seq |= B;
    EXPECT_EQ(input_seq(B), seq);
    seq.reset();
    seq |= B;
    EXPECT_EQ(input_seq(B), seq);
    EXPECT_TRUE(seq.is_valid());
}

TEST(InputSeq, ReplaceReachesPastTheEndMarker)
{
    input_seq seq(A, B, input_seq::end_code, A); // A B, and A again after the end marker
    // Length stops at the marker in slot 2, yet slot 3 must change from A to X too.
    seq.replace(A, X);
    EXPECT_EQ(2, seq.length());
    EXPECT_EQ(input_seq(X, B, input_seq::end_code, X), seq);
}

} // namespace
