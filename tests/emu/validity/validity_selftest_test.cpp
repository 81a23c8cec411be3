// The self-tests of the full check: silent on the real subjects, and the exact lines on planted
// faults; the delegate self-test's classes used directly.
#include "emu/validity.h"
#include "emu/validity_selftest.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

using namespace validity;

namespace
{

// Values in a fixed cycle instead of the C library's sequence.
rand_source scripted(std::vector<int> values)
{
    return [values, next = std::size_t(0)]() mutable { return values[next++ % values.size()]; };
}

// Every 32-bit draw of this source is 0x12345678.
rand_source same_draws()
{
    return scripted({0x12345678, 0});
}

std::string errors_of(std::function<void()> const &test)
{
    zelk::test::output_capture capture;
    test();
    return capture.errors();
}

TEST(ValiditySelfTests, TheRealSubjectsPrintNothing)
{
    for (validity_checker::self_test const &test : validity_checker::default_self_tests())
        EXPECT_EQ(errors_of(test.run), "") << test.name;
    EXPECT_EQ(errors_of([] { check_inlines<>(same_draws()); }), "");
    EXPECT_EQ(errors_of([] { check_rgb<>(same_draws()); }), "");
}

// A draw of 0x80000000 is the minimum as a signed operand, whose negation is itself: it becomes
// the maximum, so that the adjustment of the dividend ends.
TEST(ValiditySelfTests, TheMinimumOperandEnds)
{
    EXPECT_EQ(draw32(scripted({0, 0x10000})), 0x80000000u);
    EXPECT_EQ(errors_of([] { check_inlines<>(scripted({0, 0x10000})); }), "");
    // And zero draws become one.
    EXPECT_EQ(errors_of([] { check_inlines<>(scripted({0})); }), "");
}

struct short_rotations : inline_helpers
{
    // Counts of 32 and above do nothing.
    static u32 rotr_32(u32 value, int shift) { return (shift >= 32 || shift <= -32) ? value : std::rotr(value, shift); }
    static u32 rotl_32(u32 value, int shift) { return (shift >= 32 || shift <= -32) ? value : std::rotl(value, shift); }
};

struct narrow_shift_division : inline_helpers
{
    // Shifts in 32 bits before dividing.
    static s32 div_32x32_shift(s32 a, s32 b, u8 shift) { return s32(u32(a) << shift) / b; }
};

TEST(ValiditySelfTests, PlantedIntegerFaults)
{
    EXPECT_EQ(errors_of([] { check_inlines<short_rotations>(same_draws()); }),
              "Error testing rotr_32 12345678, -33=12345678 (expected 2468acf0)\n"
              "Error testing rotl_32 12345678, 33=12345678 (expected 2468acf0)\n"
              "Error testing rotr_32 12345678, 33=12345678 (expected 091a2b3c)\n"
              "Error testing rotl_32 12345678, -33=12345678 (expected 091a2b3c)\n");
    EXPECT_EQ(errors_of([] { check_inlines<narrow_shift_division>(same_draws()); }),
              "Error testing div_32x32_shift (12345678 << 3) / 12345678 = FFFFFFFA (expected 00000008)\n");
}

struct wrapping_clamp : rgbaint_t
{
    using rgbaint_t::rgbaint_t;
    // The low bytes, unclamped.
    u32 to_rgba_clamp() const noexcept
    {
        return (u32(get_a()) << 24) | (u32(get_r()) << 16) | (u32(get_g()) << 8) | get_b();
    }
};

struct one_for_greater : rgbaint_t
{
    using rgbaint_t::rgbaint_t;
    void cmpgt(rgbaint_t const &other) noexcept
    {
        set(get_a32() > other.get_a32(), get_r32() > other.get_r32(), get_g32() > other.get_g32(),
            get_b32() > other.get_b32());
    }
};

TEST(ValiditySelfTests, PlantedColourFaults)
{
    EXPECT_EQ(errors_of([] { check_rgb<wrapping_clamp>(); }),
              "Error testing rgbaint_t::to_rgba_clamp() = 00ff0001 (expected 0x00000001)\n"
              "Error testing rgbaint_t::to_rgba_clamp() = feff00ff (expected 0xfeffffff)\n"
              "Error testing rgbaint_t::to_rgba_clamp() = ff0000ff (expected 0xff00ff00)\n");
    EXPECT_EQ(errors_of([] { check_rgb<one_for_greater>(); }),
              "Error testing rgbaint_t::cmpgt get_r32() = 1 (expected -1)\n"
              "Error testing rgbaint_t::cmpgt get_b32() = 1 (expected -1)\n"
              "Error testing rgbaint_t::cmpgt get_g32() = 1 (expected -1)\n");
}

TEST(ValiditySelfTests, DelegatesAdjustTheObject)
{
    multiple_inheritance m;
    overridden o;
    void const *where = nullptr;

    // A member of the second base, bound through the derived class, gets that base's part.
    using member = char (multiple_inheritance::*)(void const *&);
    test_delegate const second(member(&multiple_inheritance::get_b), &m);
    EXPECT_EQ(second(where), 'b');
    EXPECT_EQ(where, static_cast<base_b const *>(&m));
    EXPECT_NE(where, static_cast<void const *>(&m));
    test_delegate const virtual_second(member(&multiple_inheritance::get_b_v), &m);
    EXPECT_EQ(virtual_second(where), 'B');
    EXPECT_EQ(where, static_cast<base_b const *>(&m));

    // An override reached through the second base gets the whole object.
    test_delegate const through_base(&base_b::get_b_v, static_cast<base_b *>(&o));
    EXPECT_EQ(through_base(where), 'y');
    EXPECT_EQ(where, static_cast<void const *>(&o));
}

TEST(ValiditySelfTests, DelegatesKeepTheirOwnFunctoids)
{
    void const *where = nullptr;
    test_delegate f1([c = '0'](void const *&) mutable { return c++; });
    EXPECT_EQ(f1(where), '0');
    test_delegate f2(f1);
    EXPECT_EQ(f2(where), '1');
    EXPECT_EQ(f2(where), '2');
    EXPECT_EQ(f1(where), '1');
    f1 = f2;
    EXPECT_EQ(f1(where), '3');
    EXPECT_EQ(f2(where), '3');

    // A reference wrapper calls the object itself after copies and assignments; the object
    // cannot even be copied.
    noncopyable k;
    test_delegate const f3(std::ref(k));
    test_delegate f4(f3);
    f2 = f3;
    for (test_delegate const *function : std::initializer_list<test_delegate const *>{&f3, &f4, &f2})
    {
        where = nullptr;
        EXPECT_EQ((*function)(where), '*');
        EXPECT_EQ(where, &k);
    }
}

TEST(ValiditySelfTests, LateBindingChecksTheType)
{
    derived_a a;
    derived_b b;
    unrelated u;
    void const *where = nullptr;
    test_delegate function(&pure_virtual_base::operator(), static_cast<pure_virtual_base const *>(nullptr));
    function.late_bind(b);
    EXPECT_EQ(function(where), 'b');
    EXPECT_EQ(where, static_cast<void const *>(&b));
    // Binding again replaces the object.
    function.late_bind(a);
    EXPECT_EQ(function(where), 'a');
    EXPECT_EQ(where, static_cast<void const *>(&a));
    try
    {
        function.late_bind(u);
        ADD_FAILURE() << "no exception";
    }
    catch (binding_type_exception const &error)
    {
        EXPECT_EQ(error.target_type(), typeid(pure_virtual_base));
        EXPECT_EQ(error.actual_type(), typeid(unrelated));
    }
}

} // namespace
