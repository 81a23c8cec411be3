// The self-tests of the full validity check, written over their subject: the integer helpers
// and the colour vector as template parameters, so that a test can run the very same checks on
// a deliberately faulty subject, and the operands' random source as an argument. The delegate
// self-tests' classes are here so that tests can use them directly.
//
// Each test prints one "Error testing " line through osd_printf_error for every failed check,
// and nothing when the subject is right. Included by the self-tests' source and their tests only.
#ifndef ZELK_EMU_VALIDITY_SELFTEST_H
#define ZELK_EMU_VALIDITY_SELFTEST_H

#include "lib/osdcore/osdoutput.h"

#include "lib/util/coretypes.h"
#include "lib/util/delegate.h"
#include "lib/util/intmath.h"
#include "lib/util/rgbutil.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>

namespace validity
{

// Values as the C library's rand gives them (0 to RAND_MAX).
using rand_source = std::function<int()>;

inline int c_rand()
{
    // The numbers come from the process-wide C generator, so a run repeats unless something calls
    // srand, and other callers of rand shift what a test gets.
    return std::rand();
}

// rand() XOR (rand() shifted left by 15), in unsigned 32-bit arithmetic.
inline u32 draw32(rand_source const &random)
{
    // Two statements fix the order of the draws; inside one expression the compiler could call the
    // source in either order, and a scripted source would then give other operands. With draws of
    // 1 and then 2 the result is 1 ^ 0x10000 = 0x10001. If the source gives 15-bit values, bits 30
    // and 31 of the result stay zero.
    u32 const low = u32(random());
    u32 const high = u32(random());
    return low ^ (high << 15);
}

// The helpers the integer self-test checks, by their own names.
struct inline_helpers
{
    // The leading :: is needed here and in the wrappers below: without it the name would find the
    // static member itself, which would then call itself without end. A faulty subject for a test
    // has to offer the same names with compatible signatures.
    static s64 mul_32x32(s32 a, s32 b) { return ::mul_32x32(a, b); }
    static u64 mulu_32x32(u32 a, u32 b) { return ::mulu_32x32(a, b); }
    static s32 mul_32x32_hi(s32 a, s32 b) { return ::mul_32x32_hi(a, b); }
    static u32 mulu_32x32_hi(u32 a, u32 b) { return ::mulu_32x32_hi(a, b); }
    static s32 mul_32x32_shift(s32 a, s32 b, u8 shift) { return ::mul_32x32_shift(a, b, shift); }
    static u32 mulu_32x32_shift(u32 a, u32 b, u8 shift) { return ::mulu_32x32_shift(a, b, shift); }
    static s32 div_64x32(s64 a, s32 b) { return ::div_64x32(a, b); }
    static u32 divu_64x32(u64 a, u32 b) { return ::divu_64x32(a, b); }
    static s32 div_64x32_rem(s64 a, s32 b, s32 &remainder) { return ::div_64x32_rem(a, b, remainder); }
    static u32 divu_64x32_rem(u64 a, u32 b, u32 &remainder) { return ::divu_64x32_rem(a, b, remainder); }
    static s32 mod_64x32(s64 a, s32 b) { return ::mod_64x32(a, b); }
    static u32 modu_64x32(u64 a, u32 b) { return ::modu_64x32(a, b); }
    static s32 div_32x32_shift(s32 a, s32 b, u8 shift) { return ::div_32x32_shift(a, b, shift); }
    static u32 divu_32x32_shift(u32 a, u32 b, u8 shift) { return ::divu_32x32_shift(a, b, shift); }
    static float recip_approx(float value) { return ::recip_approx(value); }
    static u8 count_leading_zeros_32(u32 value) { return ::count_leading_zeros_32(value); }
    static u8 count_leading_ones_32(u32 value) { return ::count_leading_ones_32(value); }
    static u32 rotr_32(u32 value, int shift) { return ::rotr_32(value, shift); }
    static u32 rotl_32(u32 value, int shift) { return ::rotl_32(value, shift); }
    static u64 rotr_64(u64 value, int shift) { return ::rotr_64(value, shift); }
    static u64 rotl_64(u64 value, int shift) { return ::rotl_64(value, shift); }
};

// Every helper against plain 64-bit arithmetic on six random operands.
template <class Helpers = inline_helpers> void check_inlines(rand_source const &random = c_rand)
{
    // Drawn in this order; then made non-zero and, for the signed ones, positive (the minimum,
    // whose negation is itself, becomes the maximum), so that every divisor is at least 1.
    u64 const u64_low = draw32(random), u64_high = draw32(random);
    // The high draw is widened to 64 bits before it is shifted. It covers bits 30 to 61,
    // overlapping the low draw in bits 30 and 31, so the value is below 2^62.
    u64 testu64 = u64_low ^ (u64_high << 30);
    u64 const s64_low = draw32(random), s64_high = draw32(random);
    s64 tests64 = s64(s64_low ^ (s64_high << 30));
    u32 testu32a = draw32(random);
    u32 testu32b = draw32(random);
    s32 tests32a = s32(draw32(random));
    s32 tests32b = s32(draw32(random));

    // Negating the minimum would overflow, hence its own case. For example 0 becomes 1, -5 becomes
    // 5, and the minimum becomes 0x7fffffff.
    auto const positive32 = [](s32 &value)
    {
        if (value == 0)
            value = 1;
        else if (value < 0)
            value = value == std::numeric_limits<s32>::min() ? std::numeric_limits<s32>::max() : -value;
    };
    if (testu64 == 0)
        testu64 = 1;
    if (tests64 == 0)
        tests64 = 1;
    else if (tests64 < 0)
        tests64 = tests64 == std::numeric_limits<s64>::min() ? std::numeric_limits<s64>::max() : -tests64;
    if (testu32a == 0)
        testu32a = 1;
    if (testu32b == 0)
        testu32b = 1;
    positive32(tests32a);
    positive32(tests32b);

    // Quotients of the 64-by-32-bit divisions within 32 bits.
    while (tests64 > s64(tests32a) * 0x7fffffff)
        tests64 /= 2;
    // The bound is the largest multiple of the divisor with a 32-bit quotient. The product itself
    // cannot overflow, since 0xffffffff squared is below 2^64. With a divisor of 1 the dividend is
    // halved until it is at most 0xffffffff. It cannot fall to zero, because a value is halved
    // only while it is above a bound of at least 0xffffffff.
    while (testu64 > u64(testu32a) * 0xffffffff)
        testu64 >>= 1;

    // The expected value widens both operands before multiplying, as an s32 product would
    // overflow. The checks that follow have the same shape: a failure is printed and the next
    // check still runs, so one call can report several faulty helpers.
    if (s64 const result = Helpers::mul_32x32(tests32a, tests32b), expected = s64(tests32a) * s64(tests32b);
        result != expected)
        osd_printf_error("Error testing mul_32x32 (%08X x %08X) = %16X (expected %16X)\n", tests32a, tests32b, result,
                         expected);
    if (u64 const result = Helpers::mulu_32x32(testu32a, testu32b), expected = u64(testu32a) * u64(testu32b);
        result != expected)
        osd_printf_error("Error testing mulu_32x32 (%08X x %08X) = %16X (expected %16X)\n", testu32a, testu32b, result,
                         expected);
    // The upper half of the 64-bit product is wanted: 0x40000000 x 8 is 0x200000000, so the result
    // is 2. A helper that multiplied in 32 bits would lose it.
    if (s32 const result = Helpers::mul_32x32_hi(tests32a, tests32b),
        expected = s32((s64(tests32a) * s64(tests32b)) >> 32);
        result != expected)
        osd_printf_error("Error testing mul_32x32_hi (%08X x %08X) = %08X (expected %08X)\n", tests32a, tests32b,
                         result, expected);
    if (u32 const result = Helpers::mulu_32x32_hi(testu32a, testu32b),
        expected = u32((u64(testu32a) * u64(testu32b)) >> 32);
        result != expected)
        osd_printf_error("Error testing mulu_32x32_hi (%08X x %08X) = %08X (expected %08X)\n", testu32a, testu32b,
                         result, expected);
    // The shift has to act on the full product: 0x10000 x 0x10000 is 2^32, and shifted by 7 it
    // gives 0x02000000, where a 32-bit product would give 0. A shifted product that is still wider
    // than 32 bits is cut to its low 32 bits, not saturated.
    if (s32 const result = Helpers::mul_32x32_shift(tests32a, tests32b, 7),
        expected = s32((s64(tests32a) * s64(tests32b)) >> 7);
        result != expected)
        osd_printf_error("Error testing mul_32x32_shift (%08X x %08X) >> 7 = %08X (expected %08X)\n", tests32a,
                         tests32b, result, expected);
    if (u32 const result = Helpers::mulu_32x32_shift(testu32a, testu32b, 7),
        expected = u32((u64(testu32a) * u64(testu32b)) >> 7);
        result != expected)
        osd_printf_error("Error testing mulu_32x32_shift (%08X x %08X) >> 7 = %08X (expected %08X)\n", testu32a,
                         testu32b, result, expected);

    // The halving above keeps this quotient at or below 0x7fffffff, so the cast to s32 loses
    // nothing.
    if (s32 const result = Helpers::div_64x32(tests64, tests32a), expected = s32(tests64 / tests32a);
        result != expected)
        osd_printf_error("Error testing div_64x32 (%16X / %08X) = %08X (expected %08X)\n", tests64, tests32a, result,
                         expected);
    if (u32 const result = Helpers::divu_64x32(testu64, testu32a), expected = u32(testu64 / testu32a);
        result != expected)
        osd_printf_error("Error testing divu_64x32 (%16X / %08X) = %08X (expected %08X)\n", testu64, testu32a, result,
                         expected);
    {
        s32 remainder = 0;
        // The call stands in its own statement so that the remainder has been written before it is
        // compared.
        s32 const result = Helpers::div_64x32_rem(tests64, tests32a, remainder);
        s32 const expected = s32(tests64 / tests32a), expected_remainder = s32(tests64 % tests32a);
        // Either half being wrong fails the check, and the message prints both, so a right
        // quotient with a wrong remainder can be told from the reverse.
        if (result != expected || remainder != expected_remainder)
            osd_printf_error("Error testing div_64x32_rem (%16X / %08X) = %08X,%08X (expected %08X,%08X)\n", tests64,
                             tests32a, result, remainder, expected, expected_remainder);
    }
    {
        u32 remainder = 0;
        u32 const result = Helpers::divu_64x32_rem(testu64, testu32a, remainder);
        u32 const expected = u32(testu64 / testu32a), expected_remainder = u32(testu64 % testu32a);
        if (result != expected || remainder != expected_remainder)
            osd_printf_error("Error testing divu_64x32_rem (%16X / %08X) = %08X,%08X (expected %08X,%08X)\n", testu64,
                             testu32a, result, remainder, expected, expected_remainder);
    }
    // A remainder is smaller than its divisor, so it fits in 32 bits whatever the size of the
    // quotient.
    if (s32 const result = Helpers::mod_64x32(tests64, tests32a), expected = s32(tests64 % tests32a);
        result != expected)
        osd_printf_error("Error testing mod_64x32 (%16X / %08X) = %08X (expected %08X)\n", tests64, tests32a, result,
                         expected);
    if (u32 const result = Helpers::modu_64x32(testu64, testu32a), expected = u32(testu64 % testu32a);
        result != expected)
        osd_printf_error("Error testing modu_64x32 (%16X / %08X) = %08X (expected %08X)\n", testu64, testu32a, result,
                         expected);

    // The shifted divisions widen first and keep the low 32 bits of a quotient that may not fit.
    {
        // Taking the low 32 bits can set the sign bit, so unlike the signed checks above this one
        // can have a negative dividend.
        s32 const dividend = s32(u32(u64(tests64)));
        s32 const result = Helpers::div_32x32_shift(dividend, tests32a, 3);
        // Multiplying by 8 stands for the shift by 3, and being done in 64 bits it cannot
        // overflow. The division rounds towards zero: a dividend of -16 and a divisor of 3 give
        // -128 / 3 = -42.
        s32 const expected = s32((s64(dividend) * 8) / tests32a);
        if (result != expected)
            osd_printf_error("Error testing div_32x32_shift (%08X << 3) / %08X = %08X (expected %08X)\n", dividend,
                             tests32a, result, expected);
    }
    {
        u32 const dividend = u32(testu64);
        u32 const result = Helpers::divu_32x32_shift(dividend, testu32a, 3);
        // With a dividend of 0xffffffff and a divisor of 1 the wide quotient is 0x7fffffff8, and
        // the expected result is its low part, 0xfffffff8.
        u32 const expected = u32((u64(dividend) << 3) / testu32a);
        if (result != expected)
            osd_printf_error("Error testing divu_32x32_shift (%08X << 3) / %08X = %08X (expected %08X)\n", dividend,
                             testu32a, result, expected);
    }

    // The helper may be approximate, so this check allows an error of one percent: results from
    // about 0.0099 to 0.0101 pass.
    if (std::fabs(Helpers::recip_approx(100.0f) - 0.01) > 0.0001)
        osd_printf_error("Error testing recip_approx\n");

    // The top bit is forced on and then moved down by i, which leaves random bits below it. For i
    // = 4 the operand lies between 0x08000000 and 0x0fffffff. The count of 32 takes a literal
    // zero, because shifting a 32-bit value by 32 is undefined; the helper has to answer 32 for
    // it.
    for (int i = 0; i <= 32; ++i)
    {
        // Exactly i leading zero bits.
        u32 const t = i < 32 ? (testu32a | 0x80000000u) >> i : 0;
        if (unsigned const result = Helpers::count_leading_zeros_32(t); result != unsigned(i))
            osd_printf_error("Error testing count_leading_zeros_32 %08x=%02x (expected %02x)\n", t, result, i);
        // The complement turns the i leading zeros into i leading ones followed by a zero, so the
        // same operand serves both counters. At i = 32 it is 0xffffffff.
        if (unsigned const result = Helpers::count_leading_ones_32(~t); result != unsigned(i))
            osd_printf_error("Error testing count_leading_ones_32 %08x=%02x (expected %02x)\n", ~t, result, i);
    }

    // The expected value is the operand rotated right by the count, modulo the width.
    u32 expected32 = (testu32a << 1) | (testu32a >> 31);
    // The first count, -33, is a left rotation by 33, which modulo 32 is the left rotation by 1
    // that expected32 starts with. After 33 steps to the right, at i = 0, it equals the operand
    // again. The range passes the width on both sides, so helpers must reduce counts such as 32,
    // 33 and negative ones themselves.
    for (int i = -33; i <= 33; ++i)
    {
        if (u32 const result = Helpers::rotr_32(testu32a, i); result != expected32)
            osd_printf_error("Error testing rotr_32 %08x, %d=%08x (expected %08x)\n", testu32a, i, result, expected32);
        // Rotating left by -i is the same as rotating right by i, so both directions share one
        // expected value.
        if (u32 const result = Helpers::rotl_32(testu32a, -i); result != expected32)
            osd_printf_error("Error testing rotl_32 %08x, %d=%08x (expected %08x)\n", testu32a, -i, result, expected32);
        // This step comes after both checks; moved between them, the left rotation would be
        // compared with the value for the next count.
        expected32 = (expected32 >> 1) | (expected32 << 31);
    }

    u64 expected64 = (testu64 << 1) | (testu64 >> 63);
    // The same scheme at 64 bits: -65 is a left rotation by 1 modulo 64, and the range again takes
    // in zero, the full width and one beyond it.
    for (int i = -65; i <= 65; ++i)
    {
        if (u64 const result = Helpers::rotr_64(testu64, i); result != expected64)
            osd_printf_error("Error testing rotr_64 %016x, %d=%016x (expected %016x)\n", testu64, i, result,
                             expected64);
        if (u64 const result = Helpers::rotl_64(testu64, -i); result != expected64)
            osd_printf_error("Error testing rotl_64 %016x, %d=%016x (expected %016x)\n", testu64, -i, result,
                             expected64);
        expected64 = (expected64 >> 1) | (expected64 << 63);
    }
}

// The colour vector against plain scalar arithmetic on each channel.
template <class Colour = rgbaint_t> void check_rgb(rand_source const &random = c_rand)
{
    constexpr s32 MIN = std::numeric_limits<s32>::min();
    constexpr s32 MAX = std::numeric_limits<s32>::max();
    auto const draw = [&random] { return s32(draw32(random)); };
    // One that can move by one either way without wrapping.
    auto const comparison_draw = [&random]
    {
        // The two rejected values are the maximum, whose successor would wrap to the minimum, and
        // the minimum, whose predecessor would wrap to the maximum. The comparison tests count on
        // this for real neighbours and for channels strictly between the limits. The source must
        // give some other value in the end, or the loop does not finish.
        u32 value;
        do
            value = draw32(random);
        while (value == 0x7fffffffu || value == 0x80000000u);
        return s32(value);
    };
    // Wrapping scalar arithmetic.
    auto const add = [](s32 a, s32 b) { return s32(u32(a) + u32(b)); };
    // The unsigned detour keeps overflow defined: the minimum minus 1 gives the maximum instead of
    // undefined behaviour.
    auto const sub = [](s32 a, s32 b) { return s32(u32(a) - u32(b)); };
    // The low 32 bits of a product are the same for signed and unsigned operands, so this serves
    // negative channels too.
    auto const mul = [](s32 a, s32 b) { return s32(u32(a) * u32(b)); };
    // The minimum stays the minimum here, since 0 - 0x80000000 is 0x80000000 modulo 2^32.
    auto const neg = [](s32 a) { return s32(0u - u32(a)); };

    Colour rgb;
    // The channels are kept in the order alpha, red, green, blue, in this array as in the operand
    // and in the tables below. Together with rgb it is the state the lambdas share: a check needs
    // both brought forward by the same operation first.
    s32 expected[4] = {};
    auto const set_expected = [&expected](s32 a, s32 r, s32 g, s32 b)
    {
        expected[0] = a;
        expected[1] = r;
        expected[2] = g;
        expected[3] = b;
    };
    // Channels are compared one by one, so a single bad operation can print up to four lines under
    // its label. Nothing is reset after a failure.
    auto const check = [&rgb, &expected](char const *label)
    {
        if (rgb.get_a32() != expected[0])
            osd_printf_error("Error testing %s get_a32() = %d (expected %d)\n", label, rgb.get_a32(), expected[0]);
        if (rgb.get_r32() != expected[1])
            osd_printf_error("Error testing %s get_r32() = %d (expected %d)\n", label, rgb.get_r32(), expected[1]);
        if (rgb.get_g32() != expected[2])
            osd_printf_error("Error testing %s get_g32() = %d (expected %d)\n", label, rgb.get_g32(), expected[2]);
        if (rgb.get_b32() != expected[3])
            osd_printf_error("Error testing %s get_b32() = %d (expected %d)\n", label, rgb.get_b32(), expected[3]);
    };
    // Alpha is in the top byte. For example 0x80ff0102 gives 128, 255, 1 and 2: bytes are
    // zero-extended, so 0xff is 255 and not -1. The top byte needs no mask because the shift is
    // unsigned.
    auto const set_bytes = [&set_expected](u32 packed)
    { set_expected(s32(packed >> 24), s32((packed >> 16) & 0xff), s32((packed >> 8) & 0xff), s32(packed & 0xff)); };
    // Four fresh operand channels, applied to the expected values by a scalar rule.
    s32 operand[4] = {};
    auto const draw_operand = [&]
    {
        for (s32 &channel : operand)
            channel = draw();
    };
    // The old expected value is the rule's first argument and the operand its second, which
    // matters for subtraction and and-not. The result replaces the expected value, so this must
    // run exactly once for each operation on the colour. Where the colour is not set afresh in
    // between, a wrong result can show up again in later checks.
    auto const apply = [&](auto rule)
    {
        for (int i = 0; i < 4; ++i)
            expected[i] = rule(expected[i], operand[i]);
    };
    // One value is used for the four channels, where apply takes a separate operand for each.
    auto const apply_imm = [&](s32 imm, auto rule)
    {
        for (s32 &channel : expected)
            channel = rule(channel, imm);
    };
    // The colour is built from the operands as they are at the call, so the draw has to come
    // first.
    auto const operand_colour = [&operand] { return Colour(operand[0], operand[1], operand[2], operand[3]); };

    // Construction and one channel at a time; from here through the byte getters the colour and
    // the expected values carry over from one check to the next.
    draw_operand();
    set_expected(operand[0], operand[1], operand[2], operand[3]);
    rgb.set(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::set(a, r, g, b)");

    draw_operand();
    set_expected(operand[0], operand[1], operand[2], operand[3]);
    // The argument is a plain rgbaint_t even when Colour is another type, so a substitute's set
    // has to accept one. The same goes for merge_alpha, the shifts and the comparisons below,
    // while the arithmetic and logic take a Colour.
    rgb.set(rgbaint_t(operand[0], operand[1], operand[2], operand[3]));
    check("rgbaint_t::set(rgbaint_t)");

    {
        // The packed value goes in as an rgb_t here; the overload taking a bare u32 has its own
        // check further down.
        u32 const packed = draw32(random);
        set_bytes(packed);
        rgb.set(rgb_t(packed));
        check("rgbaint_t::set(const rgb_t& rgb)");
    }

    draw_operand();
    set_expected(operand[0], operand[1], operand[2], operand[3]);
    rgb = operand_colour();
    check("rgbaint_t assignment");

    expected[0] = draw();
    // One channel of the expected values has changed, so the check also catches a setter that
    // disturbs the other three.
    rgb.set_a(expected[0]);
    check("rgbaint_t::set_a");
    expected[1] = draw();
    rgb.set_r(expected[1]);
    check("rgbaint_t::set_r");
    expected[2] = draw();
    rgb.set_g(expected[2]);
    check("rgbaint_t::set_g");
    expected[3] = draw();
    rgb.set_b(expected[3]);
    check("rgbaint_t::set_b");

    {
        // Separate statements again fix the order of the draws, which function arguments would
        // leave open.
        s32 const alpha = random();
        s32 const red = random();
        s32 const green = random();
        s32 const blue = random();
        // Red, green and blue keep their expected values: the drawn ones are there to show up if
        // merge_alpha takes more than alpha from its argument.
        expected[0] = alpha;
        rgb.merge_alpha(rgbaint_t(alpha, red, green, blue));
        check("rgbaint_t::merge_alpha");
    }

    // Arithmetic.
    draw_operand();
    apply(add);
    rgb.add(operand_colour());
    check("rgbaint_t::add");
    draw_operand();
    apply(add);
    rgb += operand_colour();
    check("rgbaint_t::operator+=");
    {
        s32 const imm = draw();
        apply_imm(imm, add);
        rgb.add_imm(imm);
        check("rgbaint_t::add_imm");
    }
    {
        s32 const imm = draw();
        apply_imm(imm, add);
        rgb += imm;
        check("rgbaint_t::operator+=");
    }
    draw_operand();
    apply(add);
    rgb.add_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::add_imm_rgba");

    draw_operand();
    apply(sub);
    rgb.sub(operand_colour());
    check("rgbaint_t::sub");
    draw_operand();
    apply(sub);
    rgb -= operand_colour();
    check("rgbaint_t::operator-=");
    {
        s32 const imm = draw();
        apply_imm(imm, sub);
        rgb.sub_imm(imm);
        check("rgbaint_t::sub_imm");
    }
    draw_operand();
    apply(sub);
    rgb.sub_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::sub_imm_rgba");

    // The reversed subtraction takes the channel away from the operand: a channel of 3 and an
    // operand of 10 give 7, not -7.
    auto const subr = [](s32 a, s32 b) { return s32(u32(b) - u32(a)); };
    draw_operand();
    apply(subr);
    rgb.subr(operand_colour());
    check("rgbaint_t::subr");
    {
        s32 const imm = draw();
        apply_imm(imm, subr);
        rgb.subr_imm(imm);
        check("rgbaint_t::subr_imm");
    }
    draw_operand();
    apply(subr);
    rgb.subr_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::subr_imm_rgba");

    draw_operand();
    apply(mul);
    rgb.mul(operand_colour());
    check("rgbaint_t::mul");
    draw_operand();
    apply(mul);
    rgb *= operand_colour();
    check("rgbaint_t::operator*=");
    {
        s32 const imm = draw();
        apply_imm(imm, mul);
        rgb.mul_imm(imm);
        check("rgbaint_t::mul_imm");
    }
    {
        s32 const imm = draw();
        apply_imm(imm, mul);
        rgb *= imm;
        check("rgbaint_t::operator*=");
    }
    draw_operand();
    apply(mul);
    rgb.mul_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::mul_imm_rgba");

    // Only the selected channel is drawn afresh, and only it matters.
    operand[0] = draw();
    // The expected side multiplies the four channels by the one drawn value, so select_alpha32 has
    // to put alpha in each position. The operand's other channels still hold older values, which
    // would spoil the product if they got through. The next three checks do the same for red,
    // green and blue.
    apply_imm(operand[0], mul);
    rgb.mul(operand_colour().select_alpha32());
    check("rgbaint_t::mul(select_alpha32)");
    operand[1] = draw();
    apply_imm(operand[1], mul);
    rgb.mul(operand_colour().select_red32());
    check("rgbaint_t::mul(select_red32)");
    operand[2] = draw();
    apply_imm(operand[2], mul);
    rgb.mul(operand_colour().select_green32());
    check("rgbaint_t::mul(select_green32)");
    operand[3] = draw();
    apply_imm(operand[3], mul);
    rgb.mul(operand_colour().select_blue32());
    check("rgbaint_t::mul(select_blue32)");

    // Bitwise logic.
    auto const andnot = [](s32 a, s32 b) { return a & ~b; };
    auto const bit_or = [](s32 a, s32 b) { return a | b; };
    auto const bit_and = [](s32 a, s32 b) { return a & b; };
    auto const bit_xor = [](s32 a, s32 b) { return a ^ b; };
    draw_operand();
    // The operand is the side that is inverted, so its set bits are cleared in the colour: 15
    // and-not 5 is 10. Inverting the colour instead would give 0.
    apply(andnot);
    rgb.andnot_reg(operand_colour());
    check("rgbaint_t::andnot_reg");
    draw_operand();
    apply(bit_or);
    rgb.or_reg(operand_colour());
    check("rgbaint_t::or_reg");
    draw_operand();
    apply(bit_and);
    rgb.and_reg(operand_colour());
    check("rgbaint_t::and_reg");
    draw_operand();
    apply(bit_xor);
    rgb.xor_reg(operand_colour());
    check("rgbaint_t::xor_reg");
    {
        s32 const imm = draw();
        apply_imm(imm, bit_or);
        rgb.or_imm(imm);
        check("rgbaint_t::or_imm");
    }
    {
        s32 const imm = draw();
        apply_imm(imm, bit_and);
        rgb.and_imm(imm);
        check("rgbaint_t::and_imm");
    }
    {
        s32 const imm = draw();
        apply_imm(imm, bit_xor);
        rgb.xor_imm(imm);
        check("rgbaint_t::xor_imm");
    }
    draw_operand();
    apply(bit_or);
    rgb.or_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::or_imm_rgba");
    draw_operand();
    apply(bit_and);
    rgb.and_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::and_imm_rgba");
    draw_operand();
    apply(bit_xor);
    rgb.xor_imm_rgba(operand[0], operand[1], operand[2], operand[3]);
    check("rgbaint_t::xor_imm_rgba");

    // The low byte of each channel as the logic left it.
    if (int(rgb.get_a()) != (expected[0] & 0xff))
        osd_printf_error("Error testing rgbaint_t::get_a() = %d (expected %d)\n", int(rgb.get_a()), expected[0] & 0xff);
    // The byte getters cut off the upper bits and do not clamp: a channel of 0x100 reads as 0 and
    // one of -1 as 255.
    if (int(rgb.get_r()) != (expected[1] & 0xff))
        osd_printf_error("Error testing rgbaint_t::get_r() = %d (expected %d)\n", int(rgb.get_r()), expected[1] & 0xff);
    if (int(rgb.get_g()) != (expected[2] & 0xff))
        osd_printf_error("Error testing rgbaint_t::get_g() = %d (expected %d)\n", int(rgb.get_g()), expected[2] & 0xff);
    if (int(rgb.get_b()) != (expected[3] & 0xff))
        osd_printf_error("Error testing rgbaint_t::get_b() = %d (expected %d)\n", int(rgb.get_b()), expected[3] & 0xff);

    // Packing, from here on with fresh values.
    {
        u32 const packed = draw32(random);
        set_bytes(packed);
        rgb.set(packed);
        check("rgbaint_t::set(u32)");
        // The channels are bytes at this point, so packing them must give back the very value they
        // came from.
        if (u32 const result = rgb.to_rgba(); result != packed)
            osd_printf_error("Error testing rgbaint_t::to_rgba() = %08x (expected %08x)\n", result, packed);
    }
    {
        u32 const packed = draw32(random);
        set_bytes(packed);
        rgb = Colour(packed);
        check("rgbaint_t(u32)");
        if (u32 const result = rgb.to_rgba(); result != packed)
            osd_printf_error("Error testing rgbaint_t::to_rgba() = %08x (expected %08x)\n", result, packed);
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        u32 const packed = draw32(random);
        set_bytes(packed);
        rgb.set(rgb_t(packed));
        check("rgbaint_t::set(rgba_t)");
    }

    // Clamping.
    struct clamp_row
    {
        s32 channels[4];
        u32 packed;
        // A complete format string with a single placeholder, for the result. The expected value
        // is spelled out in the text and has to be changed along with the packed field.
        char const *message;
        s32 clamped[4];
    };
    // The rows sit on and just beyond the limits of a byte. In the second, 254 and 255 stay, while
    // 256 and the maximum both become 255, which packs to 0xfeffffff. Negative channels become 0,
    // as in the third row, where -1 in blue ends as 00. In each row clamped holds the bytes of
    // packed, one to a channel.
    static constexpr clamp_row clamp_rows[] = {
        {{MIN, -1, 0, 1},
         0x00000001u,
         "Error testing rgbaint_t::to_rgba_clamp() = %08x (expected 0x00000001)\n",
         {0, 0, 0, 1}},
        {{254, 255, 256, MAX},
         0xfeffffffu,
         "Error testing rgbaint_t::to_rgba_clamp() = %08x (expected 0xfeffffff)\n",
         {254, 255, 255, 255}},
        {{MAX, MIN, 256, -1},
         0xff00ff00u,
         "Error testing rgbaint_t::to_rgba_clamp() = %08x (expected 0xff00ff00)\n",
         {255, 0, 255, 0}},
        {{0, 255, 1, 254},
         0x00ff01feu,
         "Error testing rgbaint_t::to_rgba_clamp() = %08x (expected 0x00ff01fe)\n",
         {0, 255, 1, 254}},
    };
    for (clamp_row const &row : clamp_rows)
    {
        rgb.set(row.channels[0], row.channels[1], row.channels[2], row.channels[3]);
        if (u32 const result = rgb.to_rgba_clamp(); result != row.packed)
            osd_printf_error(row.message, result);
    }
    for (clamp_row const &row : clamp_rows)
    {
        // The colour is loaded again because clamp_to_uint8 changes it in place, and the result is
        // then read channel by channel rather than packed.
        rgb.set(row.channels[0], row.channels[1], row.channels[2], row.channels[3]);
        set_expected(row.clamped[0], row.clamped[1], row.clamped[2], row.clamped[3]);
        rgb.clamp_to_uint8();
        check("rgbaint_t::clamp_to_uint8");
    }

    // Shifts: the colour set from fresh operands, and again from their negations.
    using channels = std::array<s32, 4>;
    // A negated call reuses the operands of the call before it, so it has to follow its plain
    // partner directly. Negation flips the sign of a channel other than zero and the minimum, so a
    // pair of calls gives the right shifts both signs. The counts must be from 0 to 31, as the
    // scalar rules shift by them directly.
    auto const shift_check = [&](char const *label, bool negated, channels const &counts, auto rule, auto operation)
    {
        if (!negated)
            draw_operand();
        else
            for (s32 &channel : operand)
                channel = neg(channel);
        // Loading the colour afresh keeps a failed shift from spoiling the next check.
        rgb.set(operand[0], operand[1], operand[2], operand[3]);
        for (int i = 0; i < 4; ++i)
            expected[i] = rule(operand[i], counts[i]);
        operation(counts);
        check(label);
    };
    auto const shl = [](s32 value, s32 count) { return s32(u32(value) << count); };
    // The unsigned cast makes zeros come in from the left: -16 shifted by 2 is 0x3ffffffc.
    auto const shr = [](s32 value, s32 count) { return s32(u32(value) >> count); };
    // The signed shift copies the sign bit instead: -16 shifted by 2 is -4.
    auto const sra = [](s32 value, s32 count) { return value >> count; };
    auto const colour_of = [](channels const &c) { return rgbaint_t(c[0], c[1], c[2], c[3]); };
    auto const do_shl = [&](channels const &c) { rgb.shl(colour_of(c)); };
    auto const do_shr = [&](channels const &c) { rgb.shr(colour_of(c)); };
    auto const do_sra = [&](channels const &c) { rgb.sra(colour_of(c)); };
    // The immediate forms read just the first count, so their tables below must repeat one number
    // four times; otherwise the expected channels would be shifted by other amounts than the
    // colour.
    auto const do_shl_imm = [&](channels const &c) { rgb.shl_imm(u8(c[0])); };
    auto const do_shr_imm = [&](channels const &c) { rgb.shr_imm(u8(c[0])); };
    auto const do_sra_imm = [&](channels const &c) { rgb.sra_imm(u8(c[0])); };
    // The operator is held to the arithmetic rule, so it has to keep the sign of negative
    // channels.
    auto const do_sra_assign = [&](channels const &c) { rgb >>= c[0]; };
    shift_check("rgbaint_t::shl", false, {19, 3, 21, 6}, shl, do_shl);
    shift_check("rgbaint_t::shl_imm", false, {7, 7, 7, 7}, shl, do_shl_imm);
    shift_check("rgbaint_t::shr", false, {8, 18, 26, 4}, shr, do_shr);
    shift_check("rgbaint_t::shr", true, {21, 13, 11, 17}, shr, do_shr);
    shift_check("rgbaint_t::shr_imm", false, {5, 5, 5, 5}, shr, do_shr_imm);
    shift_check("rgbaint_t::shr_imm", true, {15, 15, 15, 15}, shr, do_shr_imm);
    shift_check("rgbaint_t::sra", false, {16, 20, 14, 2}, sra, do_sra);
    shift_check("rgbaint_t::sra", true, {1, 29, 10, 22}, sra, do_sra);
    shift_check("rgbaint_t::sra_imm", false, {12, 12, 12, 12}, sra, do_sra_imm);
    shift_check("rgbaint_t::sra_imm", true, {9, 9, 9, 9}, sra, do_sra_imm);
    shift_check("rgbaint_t::operator>>=", false, {7, 7, 7, 7}, sra, do_sra_assign);
    shift_check("rgbaint_t::operator>>=", true, {11, 11, 11, 11}, sra, do_sra_assign);

    // Comparisons give -1 where they hold. Each family draws its channels once and sets the
    // colour from them before every check; the groups run equal, greater, less.
    auto const compare_families = [&](char const *label, char const *label_imm, char const *label_imm_rgba, auto holds,
                                      auto against, auto against_imm, auto against_imm_rgba)
    {
        // The channel is the left side and the compared value the right. For a greater-than test,
        // 5 against 4 gives -1, with its 32 bits set, and 5 against 5 gives 0.
        auto const expect = [&](channels const &values)
        {
            for (int i = 0; i < 4; ++i)
                expected[i] = holds(operand[i], values[i]) ? -1 : 0;
        };
        // This fills the operands and leaves the colour alone; reset loads it.
        auto const draw_and_set = [&]
        {
            for (s32 &channel : operand)
                channel = comparison_draw();
        };
        // A comparison overwrites the channels with its masks, so without this the next check
        // would compare -1 and 0 instead of the drawn values.
        auto const reset = [&] { rgb.set(operand[0], operand[1], operand[2], operand[3]); };

        draw_and_set();
        // In the first row the channels are equal to, greater than, less than and greater than
        // their values; in the second they are less, equal, greater and less. Greater-than must
        // therefore give 0, -1, 0, -1 and then 0, 0, -1, 0. The mix within a row shows up a
        // subject that lets one channel decide for the others.
        for (channels const &values : {channels{operand[0], sub(operand[1], 1), add(operand[2], 1), MIN},
                                       channels{MAX, operand[1], sub(operand[2], 1), add(operand[3], 1)}})
        {
            reset();
            expect(values);
            against(values);
            check(label);
        }

        draw_and_set();
        // An immediate taken from a channel is equal to at least that one. The minimum is below
        // the four channels and the maximum above them, because the draw excludes both, and zero
        // separates them by sign.
        for (s32 const imm : {operand[0], operand[1], operand[2], operand[3], MIN, 0, MAX})
        {
            reset();
            expect({imm, imm, imm, imm});
            against_imm(imm);
            check(label_imm);
        }

        draw_and_set();
        // Other positions are paired with the limits here: the channels are greater, less, equal
        // and greater, then less, greater, less and equal.
        for (channels const &values :
             {channels{MIN, MAX, operand[2], sub(operand[3], 1)}, channels{add(operand[0], 1), MIN, MAX, operand[3]}})
        {
            reset();
            expect(values);
            against_imm_rgba(values);
            check(label_imm_rgba);
        }
    };
    compare_families(
        "rgbaint_t::cmpeq", "rgbaint_t::cmpeq_imm", "rgbaint_t::cmpeq_imm_rgba", [](s32 x, s32 y) { return x == y; },
        [&](channels const &v) { rgb.cmpeq(colour_of(v)); }, [&](s32 imm) { rgb.cmpeq_imm(imm); },
        [&](channels const &v) { rgb.cmpeq_imm_rgba(v[0], v[1], v[2], v[3]); });
    // The rule has to name the channel first and the argument second, in step with the subject;
    // with the two swapped it would describe cmplt.
    compare_families(
        "rgbaint_t::cmpgt", "rgbaint_t::cmpgt_imm", "rgbaint_t::cmpgt_imm_rgba", [](s32 x, s32 y) { return x > y; },
        [&](channels const &v) { rgb.cmpgt(colour_of(v)); }, [&](s32 imm) { rgb.cmpgt_imm(imm); },
        [&](channels const &v) { rgb.cmpgt_imm_rgba(v[0], v[1], v[2], v[3]); });
    compare_families(
        "rgbaint_t::cmplt", "rgbaint_t::cmplt_imm", "rgbaint_t::cmplt_imm_rgba", [](s32 x, s32 y) { return x < y; },
        [&](channels const &v) { rgb.cmplt(colour_of(v)); }, [&](s32 imm) { rgb.cmplt_imm(imm); },
        [&](channels const &v) { rgb.cmplt_imm_rgba(v[0], v[1], v[2], v[3]); });

    // Bilinear filtering, the first passes on fixed weights.
    static constexpr u8 fixed_weights[][2] = {{0, 0}, {255, 255}, {0, 255}, {255, 0}, {128, 128}, {63, 32}};
    // The first six passes take their weights from the table, corners and middle included, and the
    // rest draw them. The texels are random in each pass.
    for (int pass = 0; pass < 1000; ++pass)
    {
        u32 texel[4];
        for (u32 &t : texel)
            t = draw32(random);
        u8 u, v;
        if (pass < int(std::size(fixed_weights)))
        {
            u = fixed_weights[pass][0];
            v = fixed_weights[pass][1];
        }
        else
        {
            // The cast keeps the low byte of the draw, so a weight can be anything from 0 to 255.
            u = u8(draw32(random));
            v = u8(draw32(random));
        }
        for (int i = 0; i < 4; ++i)
        {
            // The shifts are 24, 16, 8 and 0, so i runs over alpha, red, green and blue as the
            // expected values do.
            int const shift = 24 - 8 * i;
            // Texels 0 and 1 are blended by u, texels 2 and 3 likewise, and the two results by v.
            // The weights of a blend add up to 256, so halving once and shifting by 15 undoes the
            // scale of 65536. With t0 = 0, t1 = 255, u = 128 and v = 0: 32640 is halved to 16320,
            // times 256 is 4177920, and shifted by 15 is 127. The halving drops a bit, so a
            // subject that rounds elsewhere can differ by one.
            s32 const t0 = (texel[0] >> shift) & 0xff, t1 = (texel[1] >> shift) & 0xff;
            s32 const t2 = (texel[2] >> shift) & 0xff, t3 = (texel[3] >> shift) & 0xff;
            expected[i] = (((t0 * (256 - u) + t1 * u) >> 1) * (256 - v) + ((t2 * (256 - u) + t3 * u) >> 1) * v) >> 15;
        }
        rgb.set(Colour::bilinear_filter(texel[0], texel[1], texel[2], texel[3], u, v));
        check("rgbaint_t::bilinear_filter");
        // This form writes its result into the colour itself, and must agree with the same
        // expected values as the one above.
        rgb.bilinear_filter_rgbaint(texel[0], texel[1], texel[2], texel[3], u, v);
        check("rgbaint_t::bilinear_filter_rgbaint");
    }
}

// The classes of the delegate self-tests. Every target writes the object pointer it received
// and returns its own character.
class base_a
{
public:
    virtual ~base_a() = default;
    char get_a(void const *&where);
    // The virtual twin of get_a, so that a delegate can be tried on both kinds of member function.
    virtual char get_a_v(void const *&where);

private:
    int m_a = 0; // gives the second base a non-zero offset
};

// As the second base of the classes below, this part of an object does not start where the whole
// object does. A delegate bound to get_b through a derived object therefore has to pass on an
// adjusted pointer, and the address written to where shows whether it did.
class base_b
{
public:
    virtual ~base_b() = default;
    char get_b(void const *&where);
    virtual char get_b_v(void const *&where);

private:
    int m_b = 0;
};

// Nothing is overridden, so virtual calls on such an object end in the two bases' own functions.
class multiple_inheritance : public base_a, public base_b
{
};

// Both virtual functions are replaced. A call of get_b_v that comes in through base_b must have
// its pointer moved back to the whole object before the override runs.
class overridden : public base_a, public base_b
{
public:
    char get_a_v(void const *&where) override;
    char get_b_v(void const *&where) override;
};

// The call operator has no body at this level, so a delegate made for this type has to dispatch to
// the derived class of the actual object.
class pure_virtual_base
{
public:
    virtual ~pure_virtual_base() = default;
    virtual char operator()(void const *&where) const = 0;
};

// This class and derived_b have the same two bases but are not related to each other, so an object
// of one can stand in for the other through a base and not by its own type.
class derived_a : public pure_virtual_base, public delegate_late_bind
{
public:
    char operator()(void const *&where) const override;
};

class derived_b : public pure_virtual_base, public delegate_late_bind
{
public:
    char operator()(void const *&where) const override;
};

// It shares delegate_late_bind with the two classes above but has no pure_virtual_base part, so a
// checked cast from the one base to the other fails for it.
class unrelated : public delegate_late_bind
{
};

struct const_only
{
    // The argument is left untouched here and in const_or_not, so a caller must go by the returned
    // character and not read an object pointer afterwards.
    char operator()(void const *&) const { return 'C'; }
};

// The delegate must call the non-const operator.
struct const_or_not
{
    char operator()(void const *&) const { return 'c'; }
    // Overload resolution picks this one for a non-const object; the two characters differ so that
    // a caller can tell when constness was added on the way.
    char operator()(void const *&) { return 'n'; }
};

// Reached only through a reference wrapper.
class noncopyable
{
public:
    // Declaring the copy constructor, even as deleted, suppresses the implicit default
    // constructor, so it has to be asked for.
    noncopyable() = default;
    noncopyable(noncopyable const &) = delete;
    noncopyable &operator=(noncopyable const &) = delete;
    char operator()(void const *&where)
    {
        where = this;
        // With the address stored just before, a caller can confirm that its own object was
        // reached.
        return '*';
    }
};

using test_delegate = delegate<char(void const *&)>;
using test_void_delegate = delegate<void(void const *&)>;

} // namespace validity

#endif
