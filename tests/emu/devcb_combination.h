// One model of the conversion rules of callbacks bound to member functions of devices, and the
// fixture that checks every combination of callback type and delegate signature against it.
// Each callback type is instantiated in a unit of its own (devcb_combination_*_test.cpp): one
// type instantiates every member of the target device twice, for reads and for writes.
#ifndef ZELK_TESTS_EMU_DEVCB_COMBINATION_H
#define ZELK_TESTS_EMU_DEVCB_COMBINATION_H

#include "emu/devcb.h"

#include "tests/support/devcbmachine.h"

#include "lib/util/delegate.h"
#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelk::test::devcb_model
{

using call = devcb_target_device::call;

// A shift by 64 is undefined for a 64-bit value, so widths from 64 up take the all-ones branch.
// ones(8) is 0xff.
constexpr u64 ones(int bits) noexcept
{
    return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}
// Tests bit bits - 1, so bits must be at least 1. With it clear, whatever lies above the width is
// cut off; with it set, everything above is filled: sign_extend(0x80000001, 32) gives
// 0xffffffff80000001.
constexpr u64 sign_extend(u64 value, int bits) noexcept
{
    return bits >= 64 || !(value >> (bits - 1) & 1) ? value & ones(bits) : value | ~ones(bits);
}
template <typename X> constexpr int bits_v = int(sizeof(X) * 8);

// How a value of type X reads as 64 bits: int sign-extends.
template <typename X> u64 as_u64(X value) noexcept
{
    // Going through the unsigned type first keeps the narrower types zero-extended, while an int
    // of -1 becomes 64 set bits, the form sign_extend gives in the model.
    return std::is_same_v<X, int> ? u64(s64(value)) : u64(std::make_unsigned_t<X>(value));
}

// Left undefined, so a pointer matching neither specialization, such as one to a const member,
// fails to compile.
template <typename F> struct member_traits;
template <typename R, typename... P> struct member_traits<R (devcb_target_device::*)(P...)>
{
    using result = R;
    static constexpr int args = sizeof...(P);
};
// More specialized than the one above, so void members land here. They get data in place of
// result, which keeps a read member out of write_case and a write member out of read_case at
// compile time.
template <typename... P> struct member_traits<void (devcb_target_device::*)(P...)>
{
    static constexpr int args = sizeof...(P);
    // The data parameter: the one before the mask, or the last.
    using data = std::tuple_element_t<(sizeof...(P) == 3 ? 1 : sizeof...(P) - 1), std::tuple<P...>>;
};

// Picks the holder's callback for T. The callbacks may differ in type, so the branches must be if
// constexpr for auto & to deduce a single return type. int, the line type, reaches the last
// branch.
template <typename T> auto &write_callback(devcb_holder_device &h)
{
    if constexpr (std::is_same_v<T, u8>)
        return h.m_write8;
    else if constexpr (std::is_same_v<T, u16>)
        return h.m_write16;
    else if constexpr (std::is_same_v<T, u32>)
        return h.m_write32;
    else if constexpr (std::is_same_v<T, u64>)
        return h.m_write64;
    else
        return h.m_write_line;
}
template <typename T> auto &read_callback(devcb_holder_device &h)
{
    if constexpr (std::is_same_v<T, u8>)
        return h.m_read8;
    else if constexpr (std::is_same_v<T, u16>)
        return h.m_read16;
    else if constexpr (std::is_same_v<T, u32>)
        return h.m_read32;
    else if constexpr (std::is_same_v<T, u64>)
        return h.m_read64;
    else
        return h.m_read_line;
}

// One set of random inputs. For a read, data is the value the target hands back instead of a value
// written.
struct sample
{
    offs_t offset;
    u64 data;
    u64 mem_mask;
    u64 exor;
    u64 mask;
};

// Random values, with all-clear and all-set masks now and then.
inline sample draw(std::mt19937_64 &rng, int width) noexcept
{
    // Two of eight outcomes are the extremes. The lambda's return type is deduced, so each return
    // must be exactly u64, hence the cast on rng().
    auto pick = [&]
    {
        switch (rng() % 8)
        {
        case 0:
            return u64(0);
        case 1:
            return ~u64(0);
        default:
            return u64(rng());
        }
    };
    // Braced initializers are evaluated left to right, so a given seed repeats the same samples.
    // data and mem_mask keep bits above the types under test, which the casts at the call and
    // ones() in the model must drop alike.
    return {offs_t(rng()), pick(), pick(), pick() & ones(width), pick() & ones(width)};
}

// The model: what a delegate of D receives from a write of T.
template <typename T, typename D> call expected_write(char const *member, int args, sample const &s)
{
    int const tbits = bits_v<T>;
    // The transform works at the wider of the two types. With T u8, D u16, data 0x3c, exor 0xff00
    // and mask 0x0ff0, x is 0x0f00 and v is 0x0f30; cut then keeps 0x30, since nothing above T
    // survives.
    int const wbits = std::max(tbits, bits_v<D>);
    u64 const x = s.exor & s.mask;
    u64 const data = std::is_same_v<T, int> ? sign_extend(s.data & ones(32), 32) & ones(wbits) : s.data & ones(tbits);
    u64 const v = (data ^ x) & s.mask & ones(wbits);
    // The sign is taken again after masking. An int of -1 under mask 0x80000000 leaves v as
    // 0x80000000, which a u64 delegate receives as 0xffffffff80000000.
    u64 const cut = std::is_same_v<T, int> ? sign_extend(v & ones(32), 32) : v & ones(tbits);
    u64 const delivered = std::is_same_v<D, int> ? sign_extend(cut & ones(32), 32) : cut & ones(bits_v<D>);
    // The memory mask is narrowed by T, by the transform's mask and by D, but exor does not touch
    // it.
    u64 const m = s.mem_mask & ones(tbits) & s.mask & ones(bits_v<D>);
    // Parameters the member does not take are expected as zero in the recorded call.
    return {member, args, args >= 2 ? s.offset : 0, delivered, args == 3 ? m : 0};
}

// The model: what a read of T returns from a delegate of R, and the mask that delegate sees.
template <typename T, typename R> std::pair<u64, u64> expected_read(u64 value, sample const &s)
{
    int const tbits = bits_v<T>;
    int const wbits = std::max(tbits, bits_v<R>);
    u64 const x = s.exor & s.mask;
    // Unlike a write, an int result is not sign-extended here: -1 from an int delegate read as u64
    // gives 0x00000000ffffffff when the mask is all ones and exor is zero.
    u64 const r = value & ones(bits_v<R>);
    u64 const result = (r ^ x) & s.mask & ones(wbits);
    // Only a T of int gets a sign, taken from bit 31 of the transformed result.
    u64 const cut = std::is_same_v<T, int> ? sign_extend(result & ones(32), 32) : result & ones(tbits);
    return {cut, s.mem_mask & ones(tbits) & s.mask & ones(bits_v<R>)};
}

// googletest builds a new fixture for each test, so a test starts with its own rig and generator,
// which the members checked within that test then share.
template <typename T> class devcb_combination : public ::testing::Test
{
protected:
    static constexpr int COUNT = 1000;

    // Member is a template argument so that its signature can be taken apart at compile time. A
    // failed ASSERT returns from this function alone; the test body goes on to the next member.
    template <auto Member> void write_case(char const *member)
    {
        using traits = member_traits<decltype(Member)>;
        using D = typename traits::data;
        SCOPED_TRACE(member);
        auto &cb = write_callback<T>(m_rig.holder());
        auto &calls = m_rig.target().m_calls;
        int const width = std::max(bits_v<T>, bits_v<D>);
        using mask_t = typename std::remove_reference_t<decltype(cb)>::mask_t;

        // Each transform through the very function the callback would hold.
        for (int i = 0; i < COUNT; ++i)
        {
            sample const s = draw(m_rng, width);
            // build() gives the function directly, so this loop needs no resolve().
            auto builder = cb.bind().set(m_rig.target(), Member, member);
            builder.exor(decltype(builder.m_exor)(s.exor)).mask(decltype(builder.m_mask)(s.mask));
            typename std::remove_reference_t<decltype(cb)>::func_t const function = builder.build();
            calls.clear();
            function(s.offset, T(s.data), mask_t(s.mem_mask));
            // Comparing whole vectors also checks that the write made exactly one call.
            ASSERT_EQ((std::vector<call>{expected_write<T, D>(member, traits::args, s)}), calls)
                << std::hex << "data " << s.data << " mem_mask " << s.mem_mask << " exor " << s.exor << " mask "
                << s.mask;
            cb.reset();
        }

        // And through the callback itself, with one transform and many writes. The earlier
        // members' bindings stay resolved before it: the newest call is the last.
        sample const fixed = draw(m_rng, width);
        cb.bind().set(m_rig.target(), Member, member).exor(fixed.exor).mask(fixed.mask);
        cb.resolve();
        for (int i = 0; i < COUNT; ++i)
        {
            // exor and mask were fixed when the callback was bound, so the fresh ones drawn here
            // are replaced before the model sees them.
            sample s = draw(m_rng, width);
            s.exor = fixed.exor;
            s.mask = fixed.mask;
            calls.clear();
            cb(s.offset, T(s.data), mask_t(s.mem_mask));
            // Each function held by the callback must make one call per write. This also guards
            // back() below from an empty vector when the count is not zero.
            ASSERT_EQ(cb.function_count(), calls.size());
            call const expected = expected_write<T, D>(member, traits::args, s);
            ASSERT_EQ(expected, calls.back());
        }
    }

    // Checks the built function alone; there is no second pass through the callback as in
    // write_case.
    template <auto Member> void read_case(char const *member)
    {
        using traits = member_traits<decltype(Member)>;
        using R = typename traits::result;
        SCOPED_TRACE(member);
        auto &cb = read_callback<T>(m_rig.holder());
        auto &target = m_rig.target();
        int const width = std::max(bits_v<T>, bits_v<R>);
        using mask_t = typename std::remove_reference_t<decltype(cb)>::mask_t;

        for (int i = 0; i < COUNT; ++i)
        {
            sample const s = draw(m_rng, width);
            auto builder = cb.bind().set(target, Member, member);
            builder.exor(decltype(builder.m_exor)(s.exor)).mask(decltype(builder.m_mask)(s.mask));
            typename std::remove_reference_t<decltype(cb)>::func_t const function = builder.build();
            // Stored uncut at 64 bits; the model reduces it to the width of R.
            target.m_value = s.data;
            target.m_calls.clear();
            T const result = function(s.offset, mask_t(s.mem_mask));
            auto const [value, seen_mask] = expected_read<T, R>(s.data, s);
            ASSERT_EQ(value, as_u64(result))
                << std::hex << "value " << s.data << " exor " << s.exor << " mask " << s.mask;
            // Must come before back(), which is undefined on an empty vector.
            ASSERT_EQ(1u, target.m_calls.size());
            call const &received = target.m_calls.back();
            EXPECT_EQ(traits::args >= 1 ? s.offset : 0, received.offset);
            EXPECT_EQ(traits::args == 2 ? seen_mask : 0, received.mem_mask);
            cb.reset();
        }
    }

    devcb_rig m_rig;
    // A fixed seed makes failures repeatable. It varies with the size of T, so u32 and int start
    // from the same seed.
    std::mt19937_64 m_rng{0x5eed + sizeof(T)};

    // Runs before the test body, so the rig is started before its holder and target are used.
    void SetUp() override { m_rig.start(); }
};

template <typename T> class DevcbWriteCombinationTest : public devcb_combination<T>
{
};
template <typename T> class DevcbReadCombinationTest : public devcb_combination<T>
{
};

TYPED_TEST_SUITE_P(DevcbWriteCombinationTest);
TYPED_TEST_SUITE_P(DevcbReadCombinationTest);

// The base class depends on the type parameter, so its members are found only through this->, and
// the template keyword makes the following < open an argument list.
TYPED_TEST_P(DevcbWriteCombinationTest, WriteDelegates)
{
    using t = zelk::test::devcb_target_device;
    this->template write_case<&t::w8m>("w8m");
    this->template write_case<&t::w16m>("w16m");
    this->template write_case<&t::w32m>("w32m");
    this->template write_case<&t::w64m>("w64m");
    this->template write_case<&t::w8o>("w8o");
    this->template write_case<&t::w16o>("w16o");
    this->template write_case<&t::w32o>("w32o");
    this->template write_case<&t::w64o>("w64o");
    this->template write_case<&t::w8>("w8");
    this->template write_case<&t::w16>("w16");
    this->template write_case<&t::w32>("w32");
    this->template write_case<&t::w64>("w64");
    this->template write_case<&t::wline>("wline");
}

TYPED_TEST_P(DevcbReadCombinationTest, ReadDelegates)
{
    using t = zelk::test::devcb_target_device;
    this->template read_case<&t::r8m>("r8m");
    this->template read_case<&t::r16m>("r16m");
    this->template read_case<&t::r32m>("r32m");
    this->template read_case<&t::r64m>("r64m");
    this->template read_case<&t::r8o>("r8o");
    this->template read_case<&t::r16o>("r16o");
    this->template read_case<&t::r32o>("r32o");
    this->template read_case<&t::r64o>("r64o");
    this->template read_case<&t::r8>("r8");
    this->template read_case<&t::r16>("r16");
    this->template read_case<&t::r32>("r32");
    this->template read_case<&t::r64>("r64");
    this->template read_case<&t::rline>("rline");
}

// googletest requires every TYPED_TEST_P of a suite to be listed here, so a test added above must
// be added to this list too.
REGISTER_TYPED_TEST_SUITE_P(DevcbWriteCombinationTest, WriteDelegates);
REGISTER_TYPED_TEST_SUITE_P(DevcbReadCombinationTest, ReadDelegates);

} // namespace zelk::test::devcb_model

// Both suites for one callback type T, named Devcb<Name>/...
#define ZELK_DEVCB_COMBINATIONS(Name, T)                                                                               \
    INSTANTIATE_TYPED_TEST_SUITE_P(Devcb##Name, DevcbWriteCombinationTest, ::testing::Types<T>);                       \
    INSTANTIATE_TYPED_TEST_SUITE_P(Devcb##Name, DevcbReadCombinationTest, ::testing::Types<T>);

#endif
