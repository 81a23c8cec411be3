// Callbacks bound to member functions of devices: the conversion rules of every combination
// of callback type and delegate signature.
#include "devcb.h"

#include "devcbmachine.h"

#include "delegate.h"
#include "emucore.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <type_traits>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::devcb_target_device;
using call = devcb_target_device::call;

//-------------------------------------------------
// the cases the conversion rules single out
//-------------------------------------------------

TEST(DevcbDelegateTest, WriteConversions)
{
    devcb_rig rig([](devcb_holder_device &h, machine_config &) {
        h.m_write32.bind().set("target", &devcb_target_device::w8m, "w8m");
        h.m_write8.bind().set("target", &devcb_target_device::w16m, "w16m").exor(0xff00);
        h.m_write16.bind().set("target", &devcb_target_device::w8, "w8");
        h.m_write_line.bind().set("target", &devcb_target_device::w64, "w64").mask(0xffffffff);
        h.m_write_line.bind().append("target", &devcb_target_device::w64m, "w64m").mask(0xffffffff);
        h.m_write64.bind().set("target", &devcb_target_device::w16m, "w16m").exor(0x0f).mask(0xf0);
    });
    rig.start();
    auto &h = rig.holder();
    auto &calls = rig.target().m_calls;
    h.m_write8.resolve();
    h.m_write16.resolve();
    h.m_write32.resolve();
    h.m_write64.resolve();
    h.m_write_line.resolve();

    h.m_write32(5, 0x12345678, 0xffffffff);
    h.m_write8(3, 0x12, 0xff);
    h.m_write16(0xabcd);
    h.m_write_line(0, -1, 0xffffffff);
    h.m_write64(7, 0xaa, 0xff);
    h.m_write64(7, 0xff, 0xff);
    EXPECT_EQ((std::vector<call>{
                  {"w8m", 3, 5, 0x78, 0xff},
                  {"w16m", 3, 3, 0x0012, 0x00ff},
                  {"w8", 1, 0, 0xcd, 0},
                  {"w64", 1, 0, 0xffff'ffff'ffff'ffff, 0},
                  {"w64m", 3, 0, 0xffff'ffff'ffff'ffff, 0x0000'0000'ffff'ffff},
                  {"w16m", 3, 7, 0xa0, 0xf0},
                  {"w16m", 3, 7, 0xf0, 0xf0},
              }),
              calls);
}

TEST(DevcbDelegateTest, LineToIntTakesOneBitByDefault)
{
    struct line_case
    {
        u32 exor;
        int state;
        u64 delivered;
    };
    for (line_case const c : {line_case{0, 3, 1}, line_case{1, 3, 0}, line_case{0, 2, 0}, line_case{1, 0, 1}})
    {
        SCOPED_TRACE(testing::Message() << "exor " << c.exor << " state " << c.state);
        devcb_rig rig([exor = c.exor](devcb_holder_device &h, machine_config &) {
            h.m_write_line.bind().set("target", &devcb_target_device::wline, "wline").exor(exor);
        });
        rig.start();
        rig.holder().m_write_line.resolve();
        rig.holder().m_write_line(c.state);
        EXPECT_EQ((std::vector<call>{{"wline", 1, 0, c.delivered, 0}}), rig.target().m_calls);
    }
}

TEST(DevcbDelegateTest, ReadConversions)
{
    struct read_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        u64 value;
        std::function<u64(devcb_holder_device &)> read;
        u64 result;
        call received;
        std::vector<u8> creator_masks; // of the byte callback
    };
    read_case const cases[] = {
        {"exor 0xff under mask 0x0f",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read8.bind().set("target", &devcb_target_device::r8m, "r8m").exor(0xff).mask(0x0f);
         },
         0x35, [](devcb_holder_device &h) { return u64(h.m_read8(2, 0xff)); }, 0x0a, {"r8m", 2, 2, 0, 0x0f}, {0x0f}},
        {"byte callback, 16-bit delegate",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read8.bind().set("target", &devcb_target_device::r16m, "r16m");
         },
         0x1234, [](devcb_holder_device &h) { return u64(h.m_read8(5, 0xff)); }, 0x34, {"r16m", 2, 5, 0, 0x00ff},
         {0xff}},
        {"byte callback, 16-bit delegate, high mask",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read8.bind().set("target", &devcb_target_device::r16m, "r16m").mask(0xff00);
         },
         0x1234, [](devcb_holder_device &h) { return u64(h.m_read8(5, 0xff)); }, 0, {"r16m", 2, 5, 0, 0}, {0}},
        {"line on a byte, mask 1, 0x81",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8");
         },
         0x81, [](devcb_holder_device &h) { return u64(h.m_read_line()); }, 1, {"r8", 0, 0, 0, 0}, {}},
        {"line on a byte, mask 1, 0x80",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8");
         },
         0x80, [](devcb_holder_device &h) { return u64(h.m_read_line()); }, 0, {"r8", 0, 0, 0, 0}, {}},
        {"line on a byte, mask 0xff",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8").mask(0xff);
         },
         0x81, [](devcb_holder_device &h) { return u64(h.m_read_line()); }, 129, {"r8", 0, 0, 0, 0}, {}},
        {"int -1 read by a 64-bit callback",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read64.bind().set("target", &devcb_target_device::rline, "rline");
         },
         0xffff'ffff, [](devcb_holder_device &h) { return h.m_read64(); }, 0xffff'ffff, {"rline", 0, 0, 0, 0}, {}},
        {"offset only ignores the mask",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read16.bind().set("target", &devcb_target_device::r32o, "r32o");
         },
         0xabcd'1234, [](devcb_holder_device &h) { return u64(h.m_read16(9, 0x00ff)); }, 0x1234, {"r32o", 1, 9, 0, 0},
         {}},
        {"no argument ignores offset and mask",
         [](devcb_holder_device &h, machine_config &) {
             h.m_read16.bind().set("target", &devcb_target_device::r64, "r64");
         },
         0x5555'6666, [](devcb_holder_device &h) { return u64(h.m_read16(9, 0x000f)); }, 0x6666, {"r64", 0, 0, 0, 0},
         {}},
    };
    for (read_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        devcb_rig rig(c.bind);
        auto &h = rig.holder();
        if (!c.creator_masks.empty())
        {
            EXPECT_EQ(c.creator_masks, h.m_read8.creator_masks());
        }
        rig.start();
        rig.target().m_value = c.value;
        h.m_read8.resolve();
        h.m_read16.resolve();
        h.m_read64.resolve();
        h.m_read_line.resolve();
        EXPECT_EQ(c.result, c.read(h));
        EXPECT_EQ(std::vector<call>{c.received}, rig.target().m_calls);
    }
}

TEST(DevcbDelegateTest, TargetDevices)
{
    // No tag: the base device itself, whatever the tree holds.
    {
        devcb_rig rig;
        auto &h = rig.holder();
        h.m_write8.bind().set(rig.target(), &devcb_target_device::w8, "w8");
        EXPECT_EQ(0, rig.validity(h.m_write8).second);
        rig.start();
        h.m_write8.resolve();
        h.m_write8(0x21);
        EXPECT_EQ((std::vector<call>{{"w8", 1, 0, 0x21, 0}}), rig.target().m_calls);
    }

    // A missing tag: reported in the validity pass, fatal at resolution.
    {
        devcb_rig rig([](devcb_holder_device &h, machine_config &) {
            h.m_read8.bind().set("nowhere", &devcb_target_device::r8, "target::r8");
            h.m_write8.bind().set("nowhere:deeper", &devcb_target_device::w8, "target::w8");
        });
        auto &h = rig.holder();
        EXPECT_EQ(std::make_pair(std::string("Read callback bound to non-existent object tag :nowhere (target::r8)\n"), 1),
                  rig.validity(h.m_read8));
        EXPECT_EQ(std::make_pair(
                      std::string("Write callback bound to non-existent object tag :nowhere:deeper (target::w8)\n"), 1),
                  rig.validity(h.m_write8));
        rig.start();
        for (auto const &resolve : {std::function<void()>([&] { h.m_read8.resolve(); }),
                                    std::function<void()>([&] { h.m_write8.resolve(); })})
        {
            try
            {
                resolve();
                ADD_FAILURE() << "resolved";
            }
            catch (emu_fatalerror const &error)
            {
                EXPECT_EQ(0, std::string(error.what()).find("Unable to locate device '"));
            }
        }
        EXPECT_EQ(0u, h.m_read8.function_count());
        EXPECT_EQ(1u, h.m_read8.creator_count());
    }

    // A device of another class: silent in the validity pass, a binding error at resolution.
    {
        devcb_rig rig([](devcb_holder_device &h, machine_config &) {
            h.m_write16.bind().set("io", &devcb_target_device::w16, "target::w16");
            h.m_read16.bind().set("io", &devcb_target_device::r16, "target::r16");
        });
        auto &h = rig.holder();
        EXPECT_EQ(0, rig.validity(h.m_write16).second);
        EXPECT_EQ(0, rig.validity(h.m_read16).second);
        rig.start();
        EXPECT_THROW(h.m_write16.resolve(), binding_type_exception);
        EXPECT_THROW(h.m_read16.resolve(), binding_type_exception);
        EXPECT_FALSE(bool(h.m_write16));
    }
}

//-------------------------------------------------
// every combination against one model of the rules
//-------------------------------------------------

constexpr u64 ones(int bits) noexcept { return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1; }
constexpr u64 sign_extend(u64 value, int bits) noexcept
{
    return bits >= 64 || !(value >> (bits - 1) & 1) ? value & ones(bits) : value | ~ones(bits);
}
template <typename X> constexpr int bits_v = int(sizeof(X) * 8);

// How a value of type X reads as 64 bits: int sign-extends.
template <typename X> u64 as_u64(X value) noexcept
{
    return std::is_same_v<X, int> ? u64(s64(value)) : u64(std::make_unsigned_t<X>(value));
}

template <typename F> struct member_traits;
template <typename R, typename... P> struct member_traits<R (devcb_target_device::*)(P...)>
{
    using result = R;
    static constexpr int args = sizeof...(P);
};
template <typename... P> struct member_traits<void (devcb_target_device::*)(P...)>
{
    static constexpr int args = sizeof...(P);
    // The data parameter: the one before the mask, or the last.
    using data = std::tuple_element_t<(sizeof...(P) == 3 ? 1 : sizeof...(P) - 1), std::tuple<P...>>;
};

template <typename T> auto &write_callback(devcb_holder_device &h)
{
    if constexpr (std::is_same_v<T, u8>) return h.m_write8;
    else if constexpr (std::is_same_v<T, u16>) return h.m_write16;
    else if constexpr (std::is_same_v<T, u32>) return h.m_write32;
    else if constexpr (std::is_same_v<T, u64>) return h.m_write64;
    else return h.m_write_line;
}
template <typename T> auto &read_callback(devcb_holder_device &h)
{
    if constexpr (std::is_same_v<T, u8>) return h.m_read8;
    else if constexpr (std::is_same_v<T, u16>) return h.m_read16;
    else if constexpr (std::is_same_v<T, u32>) return h.m_read32;
    else if constexpr (std::is_same_v<T, u64>) return h.m_read64;
    else return h.m_read_line;
}

struct sample
{
    offs_t offset;
    u64 data;
    u64 mem_mask;
    u64 exor;
    u64 mask;
};

// Random values, with all-clear and all-set masks now and then.
sample draw(std::mt19937_64 &rng, int width) noexcept
{
    auto pick = [&] {
        switch (rng() % 8)
        {
        case 0: return u64(0);
        case 1: return ~u64(0);
        default: return u64(rng());
        }
    };
    return {offs_t(rng()), pick(), pick(), pick() & ones(width), pick() & ones(width)};
}

// The model: what a delegate of D receives from a write of T.
template <typename T, typename D> call expected_write(char const *member, int args, sample const &s)
{
    int const tbits = bits_v<T>;
    int const wbits = std::max(tbits, bits_v<D>);
    u64 const x = s.exor & s.mask;
    u64 const data = std::is_same_v<T, int> ? sign_extend(s.data & ones(32), 32) & ones(wbits) : s.data & ones(tbits);
    u64 const v = (data ^ x) & s.mask & ones(wbits);
    u64 const cut = std::is_same_v<T, int> ? sign_extend(v & ones(32), 32) : v & ones(tbits);
    u64 const delivered = std::is_same_v<D, int> ? sign_extend(cut & ones(32), 32) : cut & ones(bits_v<D>);
    u64 const m = s.mem_mask & ones(tbits) & s.mask & ones(bits_v<D>);
    return {member, args, args >= 2 ? s.offset : 0, delivered, args == 3 ? m : 0};
}

// The model: what a read of T returns from a delegate of R, and the mask that delegate sees.
template <typename T, typename R> std::pair<u64, u64> expected_read(u64 value, sample const &s)
{
    int const tbits = bits_v<T>;
    int const wbits = std::max(tbits, bits_v<R>);
    u64 const x = s.exor & s.mask;
    u64 const r = value & ones(bits_v<R>);
    u64 const result = (r ^ x) & s.mask & ones(wbits);
    u64 const cut = std::is_same_v<T, int> ? sign_extend(result & ones(32), 32) : result & ones(tbits);
    return {cut, s.mem_mask & ones(tbits) & s.mask & ones(bits_v<R>)};
}

template <typename T> class DevcbCombinationTest : public ::testing::Test
{
protected:
    static constexpr int COUNT = 1000;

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
            auto builder = cb.bind().set(m_rig.target(), Member, member);
            builder.exor(decltype(builder.m_exor)(s.exor)).mask(decltype(builder.m_mask)(s.mask));
            typename std::remove_reference_t<decltype(cb)>::func_t const function = builder.build();
            calls.clear();
            function(s.offset, T(s.data), mask_t(s.mem_mask));
            ASSERT_EQ((std::vector<call>{expected_write<T, D>(member, traits::args, s)}), calls)
                << std::hex << "data " << s.data << " mem_mask " << s.mem_mask << " exor " << s.exor << " mask " << s.mask;
            cb.reset();
        }

        // And through the callback itself, with one transform and many writes. The earlier
        // members' bindings stay resolved before it: the newest call is the last.
        sample const fixed = draw(m_rng, width);
        cb.bind().set(m_rig.target(), Member, member).exor(fixed.exor).mask(fixed.mask);
        cb.resolve();
        for (int i = 0; i < COUNT; ++i)
        {
            sample s = draw(m_rng, width);
            s.exor = fixed.exor;
            s.mask = fixed.mask;
            calls.clear();
            cb(s.offset, T(s.data), mask_t(s.mem_mask));
            ASSERT_EQ(cb.function_count(), calls.size());
            call const expected = expected_write<T, D>(member, traits::args, s);
            ASSERT_EQ(expected, calls.back());
        }
    }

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
            target.m_value = s.data;
            target.m_calls.clear();
            T const result = function(s.offset, mask_t(s.mem_mask));
            auto const [value, seen_mask] = expected_read<T, R>(s.data, s);
            ASSERT_EQ(value, as_u64(result)) << std::hex << "value " << s.data << " exor " << s.exor << " mask " << s.mask;
            ASSERT_EQ(1u, target.m_calls.size());
            call const &received = target.m_calls.back();
            EXPECT_EQ(traits::args >= 1 ? s.offset : 0, received.offset);
            EXPECT_EQ(traits::args == 2 ? seen_mask : 0, received.mem_mask);
            cb.reset();
        }
    }

    devcb_rig m_rig;
    std::mt19937_64 m_rng{0x5eed + sizeof(T)};

    void SetUp() override { m_rig.start(); }
};

using callback_types = ::testing::Types<u8, u16, u32, u64, int>;
TYPED_TEST_SUITE(DevcbCombinationTest, callback_types);

TYPED_TEST(DevcbCombinationTest, WriteDelegates)
{
    using t = devcb_target_device;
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

TYPED_TEST(DevcbCombinationTest, ReadDelegates)
{
    using t = devcb_target_device;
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

} // namespace
