// Handlers narrower than the bus, installed through the real spaces: the layouts of a 64-bit
// big-endian bus, the refusals, and every shape against the byte-lane model.
#include "byteoracle.h"
#include "spacefixture.h"

#include "emu/memory/emumem_heu.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <array>
#include <set>
#include <stdexcept>
#include <string>

namespace zelk::test
{
namespace
{

// One logged device call. The mask is zero-extended from the handler's width, so logs of 8-, 16-
// and 32-bit devices share one type and compare directly.
struct device_call
{
    offs_t offset;
    u64 mask;
    bool operator==(device_call const &) const = default;
};

// Lets gtest print the expected and the actual log in hex when a comparison of calls fails.
std::ostream &operator<<(std::ostream &out, device_call const &c)
{
    return out << std::hex << "{" << c.offset << ", " << c.mask << "}";
}

// Each 8-, 16- or 32-bit reader gives back its offset in its answer and logs its calls, so a test
// can check both the assembled bus value and the order, offsets and masks of the calls behind it.
class NarrowInstall : public space_fixture
{
protected:
    // What a device of that width answers at an offset.
    static u64 answer(int bits, offs_t offset) { return (u64(0xc0) << (bits - 8)) | offset; }

    // Installs a read handler of that width that logs its calls.
    void install_reader(address_space &space, int bits, offs_t start, offs_t end, u64 unitmask = 0, int cswidth = 0,
                        offs_t mirror = 0, std::vector<device_call> *log = nullptr)
    {
        // The delegates below capture this reference, so the chosen vector must outlive the last
        // read of the space. With no log given, calls go to m_calls, which keeps growing across
        // the spaces of one test until the test clears it.
        std::vector<device_call> &calls = log ? *log : m_calls;
        switch (bits)
        {
        case 8:
            space.install_read_handler(start, end, 0, mirror, 0,
                                       read8om_delegate(
                                           dev(),
                                           [&calls](offs_t o, u8 m) -> u8
                                           {
                                               calls.push_back({o, m});
                                               // answer(8, 9) is 0xc0 | 9 = 0xc9: the top bits show
                                               // that a device answered, the low bits which offset
                                               // it got. For a byte device this stays readable only
                                               // while offsets are below 0x40, as they are for the
                                               // ranges used here.
                                               return u8(answer(8, o));
                                           },
                                           "d8"),
                                       unitmask, cswidth);
            break;
        case 16:
            space.install_read_handler(start, end, 0, mirror, 0,
                                       read16om_delegate(
                                           dev(),
                                           [&calls](offs_t o, u16 m) -> u16
                                           {
                                               calls.push_back({o, m});
                                               return u16(answer(16, o));
                                           },
                                           "d16"),
                                       unitmask, cswidth);
            break;
        // A width other than 8 or 16 ends up here, so callers pass 32 for this branch.
        default:
            space.install_read_handler(start, end, 0, mirror, 0,
                                       read32om_delegate(
                                           dev(),
                                           [&calls](offs_t o, u32 m) -> u32
                                           {
                                               calls.push_back({o, m});
                                               return u32(answer(32, o));
                                           },
                                           "d32"),
                                       unitmask, cswidth);
            break;
        }
    }

    // The default log of install_reader, in call order.
    std::vector<device_call> m_calls;
};

// The six layouts: each sub-unit of the bus unit at 0x1008 of a range from 0x1000, in call order,
// with the lane it fills and the device offset it gets.
TEST_F(NarrowInstall, WorkedLayoutsOfTheSixtyFourBitBigEndianBus)
{
    // Where a sub-unit's value lands in the 64-bit word, and the offset its device must be given.
    struct lane
    {
        int low_bit;
        offs_t offset;
    };
    struct row
    {
        int bits;
        u64 unitmask;
        std::vector<lane> lanes;
    };
    // 0x1008 is the second word of the range, so its first offset equals the number of units per
    // word: 4 for u16 with no mask, but 2 with mask 0x0000ffff0000ffff, because skipped lanes use
    // up no offsets. Within the word the offsets rise from the high lane down, since the high lane
    // has the lowest address in big endian. A unit mask of 0 selects all lanes.
    std::vector<row> const rows = {
        {32, 0, {{32, 2}, {0, 3}}},
        {16, 0, {{48, 4}, {32, 5}, {16, 6}, {0, 7}}},
        {8, 0, {{56, 8}, {48, 9}, {40, 10}, {32, 11}, {24, 12}, {16, 13}, {8, 14}, {0, 15}}},
        {32, 0x00000000ffffffff, {{0, 1}}},
        {16, 0x0000ffff0000ffff, {{32, 2}, {0, 3}}},
        {8, 0x00ff00ff00ff00ff, {{48, 4}, {32, 5}, {16, 6}, {0, 7}}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "u" << r.bits << " unit mask " << std::hex << r.unitmask);
        // A new space for each row, so no handler of the previous layout is left in the word.
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        m_calls.clear();
        install_reader(space, r.bits, 0x1000, 0x101f, r.unitmask);
        u64 const got = space.read_qword(0x1008);
        u64 expected = 0, served = 0;
        std::vector<device_call> calls;
        // Shifting a 64-bit value by 64 is undefined, so a full-width lane has its own branch. For
        // 16 bits this gives 0xffff, which is also the mask each device should see on a full read.
        u64 const lane_mask = r.bits == 64 ? ~u64(0) : (u64(1) << r.bits) - 1;
        for (lane const &l : r.lanes)
        {
            expected |= answer(r.bits, l.offset) << l.low_bit;
            served |= lane_mask << l.low_bit;
            calls.push_back({l.offset, lane_mask});
        }
        // Compared unsorted: the units have to be called from the high lane down, as the rows list
        // them.
        EXPECT_EQ(calls, m_calls);
        // Lanes outside the unit mask read the space's unmap value. For u32 with mask
        // 0x00000000ffffffff the high half comes from unmap and the low half is 0xc0000001.
        EXPECT_EQ(expected | (space.unmap() & ~served), got);
        // An empty result means that the handlers' reference counts agree with the places that
        // hold them.
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
}

TEST_F(NarrowInstall, EdgeLayoutsOfTheSixtyFourBitBigEndianBus)
{
    {
        SCOPED_TRACE("offsets 2 then 3, and 3 alone under a low-half mask");
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        install_reader(space, 32, 0x1000, 0x100f);
        EXPECT_EQ((answer(32, 2) << 32) | answer(32, 3), space.read_qword(0x1008));
        // Drops the two calls of the full read, so that the log below holds the masked read alone.
        m_calls.clear();
        // The access mask leaves out the high lane, so the unit at offset 2 is not called and its
        // half of the result is 0 rather than the unmap value.
        EXPECT_EQ(answer(32, 3), space.read_qword(0x1008, 0x00000000ffffffff));
        EXPECT_EQ((std::vector<device_call>{{3, 0xffffffff}}), m_calls);
    }
    {
        SCOPED_TRACE("a one-lane range");
        // The log is shared by all the blocks of this test and still holds the previous block's
        // calls.
        m_calls.clear();
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        // In big endian 0x1004-0x1007 is the low half of the word at 0x1000. Offsets count from
        // the start of the range and not from the start of the word, so this lane gets offset 0.
        install_reader(space, 32, 0x1004, 0x1007);
        EXPECT_EQ((space.unmap() & 0xffffffff00000000) | answer(32, 0), space.read_qword(0x1000));
        EXPECT_EQ(std::vector<device_call>({{0, 0xffffffff}}), m_calls);
    }
    {
        SCOPED_TRACE("cswidth 64 with one byte unit: called with an empty mask");
        m_calls.clear();
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        // The only unit sits in the lowest lane, at address 0x1007, but a cswidth of 64 lets an
        // access to any byte of the word select it. The read of 0x1000 therefore calls it with
        // none of its own bits in the mask.
        install_reader(space, 8, 0x1000, 0x100f, 0xff, 64);
        space.read_byte(0x1000);
        EXPECT_EQ(std::vector<device_call>({{0, 0}}), m_calls);
    }
    {
        SCOPED_TRACE("cswidth 64 on all eight units: every unit answers, each with its own lanes of the mask");
        m_calls.clear();
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        install_reader(space, 8, 0x1000, 0x100f, 0, 64);
        EXPECT_EQ(answer(8, 8), space.read_byte(0x1008));
        std::vector<device_call> expected = {{8, 0xff}};
        // The read of 0x1008 touches only the lane of unit 8. Units 9 to 15 share its 64-bit chip
        // select, so they are called after it with mask 0, and their answers do not reach the byte
        // returned.
        for (offs_t i = 9; i != 16; i++)
            expected.push_back({i, 0});
        EXPECT_EQ(expected, m_calls);
    }
    {
        SCOPED_TRACE("a single byte with mirror 7 fills every lane, all at device offset 0");
        m_calls.clear();
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        // Mirror 7 ignores the three low address bits, so all eight addresses of the word decode
        // to the one byte of the range. Each lane is a separate call with offset 0, answering
        // 0xc0.
        install_reader(space, 8, 0x1000, 0x1000, 0, 0, 7);
        EXPECT_EQ(0xc0c0c0c0c0c0c0c0u, space.read_qword(0x1000));
        EXPECT_EQ(std::vector<device_call>(8, device_call{0, 0xff}), m_calls);
    }
    {
        SCOPED_TRACE("two u32 halves of one bus unit both stay, the first one called first");
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        // Two logs, so that the second device can look at the first one's log while the read is
        // still running.
        std::vector<device_call> first, second;
        install_reader(space, 32, 0x1000, 0x1003, 0, 0, 0, &first);
        space.install_read_handler(0x1004, 0x1007, 0, 0, 0,
                                   read32om_delegate(
                                       dev(),
                                       [&](offs_t o, u32 m) -> u32
                                       {
                                           second.push_back({o, m});
                                           // Runs inside the second device's callback: the first
                                           // log has its one entry by then only if the high half
                                           // was called earlier in the same read.
                                           EXPECT_EQ(1u, first.size()) << "the high half is called first";
                                           return 0x5eeeeee0 | o;
                                       },
                                       "second"));
        EXPECT_EQ((answer(32, 0) << 32) | 0x5eeeeee0, space.read_qword(0x1000));
        // Proves that the callback holding the order check really ran, and ran once.
        EXPECT_EQ(1u, second.size());
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
    {
        SCOPED_TRACE("over a bus-wide handler the other half reads the unmap value");
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        space.install_read_handler(0x1000, 0x100f, 0, 0, 0,
                                   read64om_delegate(
                                       dev(), [](offs_t, u64) -> u64 { return 0x1111111111111111; }, "wide"));
        install_reader(space, 32, 0x1000, 0x1003);
        // The narrow install takes the whole word away from the wide handler, so the half it does
        // not serve reads unmap and not 0x11111111. The next word keeps the wide handler, since
        // the narrow range does not reach it.
        EXPECT_EQ((answer(32, 0) << 32) | (space.unmap() & 0xffffffff), space.read_qword(0x1000));
        EXPECT_EQ(0x1111111111111111u, space.read_qword(0x1008));
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
}

// Byte devices in every delegate form on the 64-bit big-endian bus, alone and as neighbours of
// other forms or other devices of the same form in one word, under a tap, and replacing their
// own word while a read is in flight. Each device logs what its form passes; a lane answers its
// tag, xored with the offset when the form passes one.
class NarrowForms : public NarrowInstall
{
protected:
    // One device to install over 0x1000-0x101f: its delegate form, the letter it logs and answers
    // with, and the lanes it serves, where a unit mask of 0 means all of them.
    struct install
    {
        map_delegate_form form;
        char tag;
        u64 unitmask;
    };
    // Who serves a byte lane of the word at 0x1008, and the offset it gets.
    struct lane
    {
        int low_bit;
        char tag;
        offs_t offset;
    };

    // This predicate and the next two say which arguments a form hands to its device. The devices
    // use them to build their answers and logs, and the tests use them to predict both.
    static bool passes_offset(map_delegate_form f)
    {
        return f == map_delegate_form::SOM || f == map_delegate_form::SO || f == map_delegate_form::OM ||
               f == map_delegate_form::O;
    }
    static bool passes_mask(map_delegate_form f) { return f == map_delegate_form::SOM || f == map_delegate_form::OM; }
    static bool passes_space(map_delegate_form f)
    {
        return f == map_delegate_form::SOM || f == map_delegate_form::SO || f == map_delegate_form::S;
    }

    // Builds the log text of one call from what the form passes: for tag A, offset 10 and mask
    // 0xff that is "A@a/ff" for OM, "A@a" for O and "A" for PLAIN. Devices and expectations both
    // go through here, so the texts can be compared directly.
    std::string call_text(char tag, map_delegate_form f, offs_t offset, u8 mask) const
    {
        std::string text(1, tag);
        if (passes_offset(f))
            text += util::string_format("@%x", offset);
        if (passes_mask(f))
            text += util::string_format("/%x", mask);
        return text;
    }

    // Installs one read-only byte device in the wanted form. All forms funnel into the one lambda
    // below, which logs, runs the hook and answers. The hook may throw or change the space, and it
    // runs on each call of each unit.
    void install_form(address_space &space, install const &i, std::function<void()> hook = nullptr)
    {
        // Copies the install record and the hook, because the delegates go on using them after
        // this function has returned. The space is held by reference and has to outlive the
        // handler.
        auto const done = [this, i, hook, &space](address_space *seen, offs_t offset, u8 mask) -> u8
        {
            // Forms that pass no space hand in a null pointer here, so the identity check covers
            // only the forms that do pass one.
            if (passes_space(i.form))
            {
                EXPECT_EQ(&space, seen) << i.tag;
            }
            // Logged before the hook runs, so a call whose hook throws or replaces the handler is
            // still counted.
            m_log.push_back(call_text(i.tag, i.form, offset, mask));
            if (hook)
                hook();
            // Tag A is 0x41, so a form with offsets answers 0x49 at offset 8 and 0x48 at offset 9,
            // while S and PLAIN answer 0x41 in every lane.
            return u8(i.tag ^ (passes_offset(i.form) ? offset : 0));
        };
        char const *const name = "form";
        // Each form is a delegate type of its own with its own callback signature, so the installs
        // cannot share one call. Arguments a form lacks are filled with null or 0, which call_text
        // and the answer then leave out.
        switch (i.form)
        {
        case map_delegate_form::SOM:
            space.install_read_handler(
                0x1000, 0x101f, 0, 0, 0,
                read8som_delegate(
                    dev(), [done](address_space &s, offs_t o, u8 m) { return done(&s, o, m); }, name),
                i.unitmask);
            break;
        case map_delegate_form::SO:
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8so_delegate(
                                           dev(), [done](address_space &s, offs_t o) { return done(&s, o, 0); }, name),
                                       i.unitmask);
            break;
        case map_delegate_form::OM:
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8om_delegate(
                                           dev(), [done](offs_t o, u8 m) { return done(nullptr, o, m); }, name),
                                       i.unitmask);
            break;
        case map_delegate_form::O:
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8o_delegate(
                                           dev(), [done](offs_t o) { return done(nullptr, o, 0); }, name),
                                       i.unitmask);
            break;
        case map_delegate_form::S:
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8s_delegate(
                                           dev(), [done](address_space &s) { return done(&s, 0, 0); }, name),
                                       i.unitmask);
            break;
        case map_delegate_form::PLAIN:
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8plain_delegate(
                                           dev(), [done] { return done(nullptr, 0, 0); }, name),
                                       i.unitmask);
            break;
        }
    }

    // Call texts since the last clear, in call order. Tests that do not check the order sort it
    // first.
    std::vector<std::string> m_log;
};

TEST_F(NarrowForms, EveryFormAloneOrBesideOthersReadsItsLanes)
{
    using F = map_delegate_form;
    // ONE is the lowest byte lane and TWO the lowest byte of each 32-bit half. EVEN and ODD are
    // each other's complement, so two devices with those masks fill a word without overlap.
    constexpr u64 ONE = 0xff, TWO = 0x000000ff000000ff, EVEN = 0x00ff00ff00ff00ff, ODD = 0xff00ff00ff00ff00;
    struct row
    {
        std::vector<install> installs;
        std::vector<lane> lanes;
    };
    std::vector<row> rows;
    // Gives each form one, two and eight units per word. The first offset in the word at 0x1008
    // equals that count: 1, 2 and 8.
    for (F f : {F::SOM, F::SO, F::OM, F::O, F::S, F::PLAIN})
    {
        rows.push_back({{{f, 'A', ONE}}, {{0, 'A', 1}}});
        rows.push_back({{{f, 'A', TWO}}, {{32, 'A', 2}, {0, 'A', 3}}});
        rows.push_back({{{f, 'A', 0}},
                        {{56, 'A', 8},
                         {48, 'A', 9},
                         {40, 'A', 10},
                         {32, 'A', 11},
                         {24, 'A', 12},
                         {16, 'A', 13},
                         {8, 'A', 14},
                         {0, 'A', 15}}});
    }
    // EVEN selects four units per word, so the second word of the range holds offsets 4 to 7,
    // counted from the high lane down.
    std::vector<lane> const b_even = {{48, 'B', 4}, {32, 'B', 5}, {16, 'B', 6}, {0, 'B', 7}};
    auto with = [](std::vector<lane> a, std::vector<lane> const &b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Another form in the other lanes, then a second device of the same form there.
    rows.push_back({{{F::O, 'A', 0}, {F::OM, 'B', EVEN}},
                    with({{56, 'A', 8}, {40, 'A', 10}, {24, 'A', 12}, {8, 'A', 14}}, b_even)});
    // B and C together cover all eight lanes, so nothing of A is left in the word and A must not
    // be called.
    rows.push_back({{{F::O, 'A', 0}, {F::OM, 'B', EVEN}, {F::OM, 'C', ODD}},
                    with({{56, 'C', 4}, {40, 'C', 5}, {24, 'C', 6}, {8, 'C', 7}}, b_even)});
    rows.push_back({{{F::OM, 'B', EVEN}, {F::SOM, 'C', ODD}},
                    with({{56, 'C', 4}, {40, 'C', 5}, {24, 'C', 6}, {8, 'C', 7}}, b_even)});
    // Both devices want the same lanes, so the later install wins and B must never be called. The
    // lanes outside TWO stay unmapped.
    rows.push_back({{{F::OM, 'B', TWO}, {F::OM, 'C', TWO}}, {{32, 'C', 2}, {0, 'C', 3}}});

    for (row const &r : rows)
    {
        std::string trace;
        for (install const &i : r.installs)
            trace += util::string_format("%c:form %d mask %016x ", i.tag, int(i.form), i.unitmask);
        SCOPED_TRACE(trace);
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        for (install const &i : r.installs)
            install_form(space, i);
        // Finds the form behind a lane's tag. The PLAIN at the end only satisfies the return type,
        // since every tag in the lanes also occurs in the installs of its row.
        auto const form_of = [&](char tag)
        {
            for (install const &i : r.installs)
                if (i.tag == tag)
                    return i.form;
            return F::PLAIN;
        };
        u64 expected = 0, served = 0;
        std::vector<std::string> calls;
        for (lane const &l : r.lanes)
        {
            F const f = form_of(l.tag);
            // Cut to a byte first, as the device does, then widened to 64 bits so that the shift
            // into lane 56 keeps the value.
            expected |= u64(u8(l.tag ^ (passes_offset(f) ? l.offset : 0))) << l.low_bit;
            served |= u64(0xff) << l.low_bit;
            calls.push_back(call_text(l.tag, f, l.offset, 0xff));
        }
        expected |= space.unmap() & ~served;
        // Both lists are sorted, so this test fixes which calls are made but not their order
        // between devices.
        std::sort(calls.begin(), calls.end());

        m_log.clear();
        EXPECT_EQ(expected, space.read_qword(0x1008));
        std::sort(m_log.begin(), m_log.end());
        EXPECT_EQ(calls, m_log);

        for (lane const &l : r.lanes)
        {
            m_log.clear();
            // Turns a lane into its big-endian address: low bit 56 gives 0x1008 and low bit 0
            // gives 0x100f.
            offs_t const address = 0x1008 + 7 - l.low_bit / 8;
            EXPECT_EQ(u8(expected >> l.low_bit), space.read_byte(address)) << std::hex << address;
            EXPECT_EQ(std::vector<std::string>{call_text(l.tag, form_of(l.tag), l.offset, 0xff)}, m_log)
                << "only the lane read is called";
        }

        // The tap must see the assembled word once, not once per unit: a single entry with the
        // same value the read returns, unmapped lanes included.
        std::vector<u64> tapped;
        memory_passthrough_handler tap =
            space.install_read_tap(0x1000, 0x101f, 0, "tap", [&](offs_t, u64 &d, u64) { tapped.push_back(d); });
        EXPECT_EQ(expected, space.read_qword(0x1008)) << "under a tap";
        EXPECT_EQ(std::vector<u64>{expected}, tapped);
        EXPECT_TRUE(space.check_reference_counts().empty());
        // Removing the tap has to bring the units handler back with its counts intact, which the
        // read and the count check after it confirm.
        tap.remove();
        EXPECT_EQ(expected, space.read_qword(0x1008)) << "with the tap gone";
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
}

// One, two and eight units of a word: each count has its own read path.
struct unit_layout
{
    // A mask of 0 again stands for all eight lanes.
    u64 unitmask;
    std::vector<std::pair<int, offs_t>> lanes; // low bit, unit offset of the word at 0x1008
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for the tests that share it.
std::vector<unit_layout> const &unit_layouts()
{
    static std::vector<unit_layout> const layouts = {
        {0xff, {{0, 1}}},
        {0x000000ff000000ff, {{32, 2}, {0, 3}}},
        {0, {{56, 8}, {48, 9}, {40, 10}, {32, 11}, {24, 12}, {16, 13}, {8, 14}, {0, 15}}},
    };
    return layouts;
}

TEST_F(NarrowForms, AUnitThatReplacesItsWordStillCompletesTheRead)
{
    using F = map_delegate_form;
    for (unit_layout const &layout : unit_layouts())
        for (F f : {F::OM, F::O, F::PLAIN})
        {
            SCOPED_TRACE(util::string_format("form %d mask %016x", int(f), layout.unitmask));
            address_space &space = make_space(64, 0, endianness_t::big, 16);
            // The hook runs once per unit call. The first flag limits the replacement to the first
            // of them, and the second records whether the old handler was still alive right after
            // it.
            bool replaced = false, alive_inside = false;
            // Lives as long as the device's handler: the callback holds a copy.
            std::weak_ptr<int> handler_alive;
            {
                // Declared in an inner scope so that this strong reference goes away with it. From
                // then on only the callback copies keep the token alive, and the weak pointer
                // expires exactly when the handler holding them is destroyed.
                auto const token = std::make_shared<int>(0);
                handler_alive = token;
                install_form(space, {f, 'A', layout.unitmask},
                             [&, token]
                             {
                                 // With two or eight units the later calls of the same read arrive
                                 // here again and must not install a second time.
                                 if (replaced)
                                     return;
                                 replaced = true;
                                 // Covers the whole range, so the map has no more use for the
                                 // units handler while its own read is still on the stack.
                                 space.install_read_handler(
                                     0x1000, 0x101f, 0, 0, 0,
                                     read64om_delegate(
                                         dev(), [](offs_t, u64) -> u64 { return 0x1234; }, "wide"));
                                 // If the install had destroyed the old handler at once, the token
                                 // would have expired here, and the remaining units would be
                                 // called through freed memory.
                                 alive_inside = !handler_alive.expired();
                             });
            }
            u64 expected = 0, served = 0;
            for (auto const &[low_bit, offset] : layout.lanes)
            {
                // The read in flight must finish with the old device's answers in all its lanes.
                // The new handler's 0x1234 may only show up in the next read.
                expected |= u64(u8('A' ^ (passes_offset(f) ? offset : 0))) << low_bit;
                served |= u64(0xff) << low_bit;
            }
            expected |= space.unmap() & ~served;
            m_log.clear();
            EXPECT_EQ(expected, space.read_qword(0x1008));
            EXPECT_EQ(layout.lanes.size(), m_log.size())
                << "the other units are called after the first replaced the word";
            EXPECT_TRUE(alive_inside) << "the replaced handlers live until the read is over";
            EXPECT_TRUE(handler_alive.expired()) << "and go then";
            EXPECT_EQ(0x1234u, space.read_qword(0x1008));
            EXPECT_TRUE(space.check_reference_counts().empty());
        }
}

TEST_F(NarrowForms, AUnitThatThrowsLeavesEveryCountAsItWas)
{
    using F = map_delegate_form;
    for (unit_layout const &layout : unit_layouts())
        for (F f : {F::O, F::SOM})
        {
            SCOPED_TRACE(util::string_format("form %d mask %016x", int(f), layout.unitmask));
            address_space &space = make_space(64, 0, endianness_t::big, 16);
            // Captured by reference, so the one installed device can first fail and later work
            // without being installed again.
            bool fail = true;
            install_form(space, {f, 'A', layout.unitmask},
                         [&fail]
                         {
                             if (fail)
                                 throw std::runtime_error("device fault");
                         });
            EXPECT_THROW(space.read_qword(0x1008), std::runtime_error);
            // The same failure through a byte access to the first listed lane: low bit 0 gives
            // 0x100f, 32 gives 0x100b and 56 gives 0x1008.
            EXPECT_THROW(space.read_byte(0x1008 + 7 - layout.lanes[0].first / 8), std::runtime_error);
            EXPECT_TRUE(space.check_reference_counts().empty()) << "the read's hold went with the exception";
            fail = false;
            // The failing calls were logged before they threw, so they have to go before the units
            // of the good read are counted.
            m_log.clear();
            space.read_qword(0x1008);
            EXPECT_EQ(layout.lanes.size(), m_log.size()) << "and the handler still reads";
            EXPECT_TRUE(space.check_reference_counts().empty());
        }
}

// One or two 8-bit units in a word, in either byte order, on a 32- and a 64-bit bus: each byte
// read alone calls only its unit, and a whole word puts every unit in its lane.
TEST_F(NarrowForms, PartialUnitMasksServeTheirLanesInEitherByteOrder)
{
    // The bus width in bits, and the unit mask within that width.
    struct row
    {
        int bits;
        u64 unitmask;
    };
    // Single lanes at the bottom, the top and in the middle, then pairs at unequal and at equal
    // distances. Lopsided masks matter most: they tell a mirrored lane order from a right one,
    // where a symmetric mask would give the same lanes both ways.
    row const rows[] = {{64, 0xff},
                        {64, 0xff00000000000000},
                        {64, 0x0000ff0000000000},
                        {64, 0x00ff0000000000ff},
                        {64, 0xff000000ff000000},
                        {32, 0xff},
                        {32, 0xff000000},
                        {32, 0x00ff00ff},
                        {32, 0x0000ff00}};
    for (row const &r : rows)
        for (endianness_t endian : {endianness_t::little, endianness_t::big})
        {
            bool const big = endian == endianness_t::big;
            SCOPED_TRACE(util::string_format("%d-bit %s mask %016x", r.bits, big ? "big" : "little", r.unitmask));
            address_space &space = make_space(r.bits, 0, endian, 16);
            std::vector<offs_t> calls;
            space.install_read_handler(0x1000, 0x101f, 0, 0, 0,
                                       read8o_delegate(
                                           dev(),
                                           [&calls](offs_t o) -> u8
                                           {
                                               calls.push_back(o);
                                               // Offsets stay small here, so 0x40 + offset tells
                                               // directly which unit answered.
                                               return u8(0x40 + o);
                                           },
                                           "lanes"),
                                       r.unitmask);
            u32 const bytes = u32(r.bits / 8);
            // Units are numbered in address order, so from the low lane up in little endian.
            std::vector<u32> unit_lanes;
            // Collects the served byte lanes, lane 0 being the least significant.
            // 0x00ff0000000000ff gives lanes 0 and 6.
            for (u32 j = 0; j != bytes; j++)
                if ((r.unitmask >> (8 * j)) & 0xff)
                    unit_lanes.push_back(j);
            // In big endian the highest lane has the lowest address, so the numbering runs the
            // other way: lanes 0 and 6 become 6 and 0.
            if (big)
                std::reverse(unit_lanes.begin(), unit_lanes.end());
            u32 const count = u32(unit_lanes.size());
            // Word 0 is left out because its offsets start at 0 whatever the number of units per
            // word. Words 1 and 2 show whether the offset advances by the right count.
            for (u32 w : {1u, 2u})
            {
                offs_t const word = 0x1000 + w * bytes;
                u64 expected = space.unmap();
                // Empties the byte lanes of the bus in the expected value. The next loop fills
                // each one again, from its unit or from the unmap value.
                for (u32 j = 0; j != bytes; j++)
                    expected &= ~(u64(0xff) << (8 * j));
                std::vector<offs_t> word_calls;
                for (u32 j = 0; j != bytes; j++)
                {
                    // The address of lane j: lane 0 is the word's last byte in big endian and its
                    // first in little endian.
                    offs_t const address = word + (big ? bytes - 1 - j : j);
                    auto const unit = std::find(unit_lanes.begin(), unit_lanes.end(), j);
                    std::vector<offs_t> want;
                    u8 value = u8(space.unmap() >> (8 * j));
                    if (unit != unit_lanes.end())
                    {
                        // The unit's place in unit_lanes is its number within the word. With mask
                        // 0x00ff0000000000ff in word 1, big endian gives offset 2 to lane 6 and 3
                        // to lane 0, and little endian swaps them.
                        offs_t const offset = w * count + offs_t(unit - unit_lanes.begin());
                        want.push_back(offset);
                        word_calls.push_back(offset);
                        value = u8(0x40 + offset);
                    }
                    expected |= u64(value) << (8 * j);
                    calls.clear();
                    EXPECT_EQ(value, space.read_byte(address)) << std::hex << address;
                    // For a lane that no unit serves the wanted list is empty, so the byte must
                    // read unmap without any device being called.
                    EXPECT_EQ(want, calls) << std::hex << address;
                }
                calls.clear();
                u64 const got = r.bits == 64 ? space.read_qword(word) : space.read_dword(word);
                EXPECT_EQ(expected, got) << std::hex << word;
                // Sorted on both sides: which units the word read calls matters here, not in which
                // order.
                std::sort(calls.begin(), calls.end());
                std::sort(word_calls.begin(), word_calls.end());
                EXPECT_EQ(word_calls, calls);
            }
            EXPECT_TRUE(space.check_reference_counts().empty());
        }
}

// Shows that one call installs the same lane layout for reads and writes, by comparing values,
// register contents and the handler descriptions of both sides.
TEST_F(NarrowInstall, ReadWriteInstallGivesBothSidesOneLayoutAndNotifiesOnce)
{
    address_space &space = make_space(64, 0, endianness_t::big, 16);
    notification_log log;
    listen(space, log);
    // Two units per word over two words use offsets 0 to 3 only. The other four registers must
    // stay 0, and a wrong offset beyond 3 would show up in them.
    std::vector<u16> regs(8);
    space.install_readwrite_handler(
        0x2000, 0x200f, 0, 0, 0,
        read16om_delegate(
            dev(), [&](offs_t o, u16) -> u16 { return regs[o]; }, "r"),
        write16om_delegate(
            dev(), [&](offs_t o, u16 d, u16 m) { regs[o] = u16((regs[o] & ~m) | (d & m)); }, "w"),
        0x0000ffff0000ffff);
    // One entry for the whole install, not one for the read side and another for the write side.
    EXPECT_EQ(std::vector<int>({3}), log.sides);
    // 0x2008 is the second word, so its units have offsets 2 and 3. They take bits 47-32 (0x2222)
    // and bits 15-0 (0x4444), and the 0x1111 and 0x3333 in the lanes between are dropped.
    space.write_qword(0x2008, 0x1111222233334444);
    EXPECT_EQ((std::vector<u16>{0, 0, 0x2222, 0x4444, 0, 0, 0, 0}), regs);
    EXPECT_EQ(0x0000222200004444u | (space.unmap() & 0xffff0000ffff0000), space.read_qword(0x2008));
    std::vector<memory_entry> reads, writes;
    space.dump_maps(reads, writes);
    // Returns the handler name of the dump row that contains the address, or an empty string when
    // no row does, which then fails the comparison.
    auto name_at = [](std::vector<memory_entry> const &rows, offs_t a)
    {
        for (memory_entry const &e : rows)
            if (e.start <= a && a <= e.end)
                return e.entry->name();
        return std::string();
    };
    // Apart from the device name at the end of each unit, the read and the write description must
    // be identical.
    EXPECT_EQ("47-32:47-32:2:0:32:r 15-0:15-0:2:1:0:r", name_at(reads, 0x2008));
    EXPECT_EQ("47-32:47-32:2:0:32:w 15-0:15-0:2:1:0:w", name_at(writes, 0x2008));
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(NarrowInstall, RefusalsComeBeforeAnythingIsBuilt)
{
    address_space &space = make_space(64, 0, endianness_t::big, 16);
    notification_log log;
    // Listens before the first attempt, so that a notification sent by a refused install would be
    // caught.
    listen(space, log);
    // Makes a fresh delegate for each attempt, because every row needs one of its own to pass in.
    auto r16 = [this]
    {
        return read16om_delegate(
            dev(), [](offs_t, u16) -> u16 { return 0; }, "r16");
    };
    auto r32 = [this]
    {
        return read32om_delegate(
            dev(), [](offs_t, u32) -> u32 { return 0; }, "r32");
    };
    struct row
    {
        std::function<void()> call;
        char const *text;
    };
    // Each row should fail one check. 0x0000ffffffffffff cuts a 32-bit lane in half, so u32 fails
    // on granularity, while for u16 the lanes are whole and their count of 3 is refused. A cswidth
    // of 24 is no multiple of 16; 128 is one, but exceeds the 64-bit bus.
    std::vector<row> const rows = {
        {[&] { space.install_read_handler(0x1001, 0x100f, 0, 0, 0, r16()); },
         "install_read_handler: In range 1001-100f mask 0 mirror 0 select 0, start address has low bits set, did you "
         "mean 1000 ?\n"},
        {[&] { space.install_read_handler(0x1000, 0x100f, 0, 0, 0, r32(), 0x0000ffffffffffff); },
         "install_read_handler: In range 1000-100f mask 0 mirror 0 select 0, the unitmask of 0000ffffffffffff has "
         "incorrect granularity for 0-bit chip selection.\n"},
        {[&] { space.install_read_handler(0x1000, 0x100f, 0, 0, 0, r16(), 0, 24); },
         "install_read_handler: In range 1000-100f mask 0 mirror 0 select 0, the cswidth of 24 is not a multiple of "
         "handler size 16.\n"},
        {[&] { space.install_read_handler(0x1000, 0x100f, 0, 0, 0, r16(), 0, 128); },
         "install_read_handler: In range 1000-100f mask 0 mirror 0 select 0, the cswidth of 128 is too large for a "
         "64-bit space.\n"},
        {[&] { space.install_read_handler(0x1000, 0x100f, 0, 0, 0, r16(), 0x0000ffffffffffff); },
         "install_read_handler: In range 1000-100f mask 0 mirror 0 select 0, the unitmask of 0000ffffffffffff has 3 "
         "active units, expected 1, 2, 4 or 8.\n"},
        {[&]
         {
             // The same lane count check on the write side with byte lanes: the mask covers lanes
             // 4, 5 and 6, and the message must name the write function.
             space.install_write_handler(0x1000, 0x100f, 0, 0, 0,
                                         write8om_delegate(
                                             dev(), [](offs_t, u8, u8) {}, "w8"),
                                         0x00ffffff00000000);
         },
         "install_write_handler: In range 1000-100f mask 0 mirror 0 select 0, the unitmask of 00ffffff00000000 has 3 "
         "active units, expected 1, 2, 4 or 8.\n"},
        {[&] { space.install_read_handler(0x1000, 0x100f, 0, 0, 0, read16om_delegate(dev())); },
         "install_read_handler: In range 1000-100f mask 0 mirror 0 select 0, the read delegate is empty.\n"},
    };
    // Compares the full text, so the range, the mask and the suggested address in the message are
    // checked too.
    for (row const &r : rows)
        EXPECT_EQ(r.text, fatal_text(r.call));
    // After all the refusals nothing may have changed: no notification was sent, the range is
    // still unmapped and the counts agree.
    EXPECT_TRUE(log.sides.empty());
    EXPECT_EQ("unmapped", space.get_handler_string(read_or_write::READ, 0x1000).substr(0, 8));
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// The SH-3 style block of 32-bit registers over a run of 64-bit words, starting and ending
// inside a word: one units handler for the first word, one for the middle ones, one for the last.
// The map lists the block as one row, since every word records the block's range, so the words
// are looked up one by one.
TEST_F(NarrowInstall, ARegisterBlockBuildsOneUnitsHandlerPerLayout)
{
    address_space &space = make_space(64, 0, endianness_t::big, 24);
    // The block starts in the low half of the word at 0x1000 and ends in the high half of the word
    // at 0x1fc8, so those two words have one unit each and the words between have two.
    install_reader(space, 32, 0x1004, 0x1fcb);
    std::vector<memory_entry> reads, writes;
    space.dump_maps(reads, writes);
    // The unmapped space before the block, the block itself and the unmapped space after it. The
    // block's row is widened to whole bus words, so it runs from 0x1000 to 0x1fcf.
    ASSERT_EQ(3u, reads.size());
    EXPECT_EQ(0x1000u, reads[1].start);
    EXPECT_EQ(0x1fcfu, reads[1].end);

    // The cast has to match the space made above: width 3 is the log2 of the 8 bytes of a 64-bit
    // bus, and the address shift is 0.
    auto *const root = static_cast<handler_entry_read<3, 0> *>(space.get_cache_info().first);
    std::vector<handler_entry const *> layouts;
    for (offs_t a = 0x1000; a < 0x1fd0; a += 8)
    {
        offs_t start, end;
        handler_entry_read<3, 0> *handler;
        root->lookup(a, start, end, handler);
        ASSERT_TRUE(handler->is_units());
        // Records a handler only when it differs from the one before, so the list holds runs of
        // words. Three entries mean that all the middle words share one object; a separate handler
        // per word would give hundreds.
        if (layouts.empty() || layouts.back() != handler)
            layouts.push_back(handler);
    }
    ASSERT_EQ(3u, layouts.size()) << "first word, the middle ones, last word";
    EXPECT_EQ("31-0:31-0:2:1:0:d32", layouts[0]->name());
    EXPECT_EQ("63-32:63-32:2:0:32:d32 31-0:31-0:2:1:0:d32", layouts[1]->name());
    EXPECT_EQ("63-32:63-32:2:0:32:d32", layouts[2]->name());
    // The middle words run from 0x1008 to 0x1fc0, which makes 0xfb8 / 8 + 1 = 504 references to
    // the one handler.
    EXPECT_EQ((0x1fc0u - 0x1008u) / 8 + 1, layouts[1]->reference_count()) << "one per middle word";
    EXPECT_EQ(answer(32, 0), space.read_dword(0x1004));
    // (0x1fc8 - 0x1004) / 4 = 0x3f1: offsets run on from the start of the block across all three
    // layouts.
    EXPECT_EQ(answer(32, 0x3f1), space.read_dword(0x1fc8));
    // The low half of the last word lies past the end of the block and so reads unmap.
    EXPECT_EQ(space.unmap() & 0xffffffff, space.read_dword(0x1fcc));
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// Every shape with a bus wider than 8 bits, both byte orders, every narrower handler width: an
// array device of the handler's width over one block mirrored across the space must read and
// write like the byte-lane model whose elements fill their bytes in the bus's byte order. The
// device sits either on the space itself or in the selected slot of a view over the whole space.
struct narrow_row
{
    space_row space;
    int handler_width; // log2 of the handler's bytes
    bool in_view;
};

// gtest finds this by its name and parameter type, and uses it to describe the row when a test
// fails.
void PrintTo(narrow_row const &r, std::ostream *out)
{
    PrintTo(r.space, out);
    *out << " u" << (8 << r.handler_width) << (r.in_view ? " view slot" : " space");
}

// Combines each bus shape with both byte orders, each handler narrower than the bus and both
// places of installation. A 16-bit bus gets u8 only, a 64-bit bus gets u8, u16 and u32, and an
// 8-bit bus adds no row because nothing is narrower.
std::vector<narrow_row> narrow_rows()
{
    std::vector<narrow_row> rows;
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (bool big : {false, true})
            for (int h = 0; h < shape.width && h <= 2; h++)
                for (bool in_view : {false, true})
                    rows.push_back({{shape.width, shape.addrshift, 24, big}, h, in_view});
    return rows;
}

std::string narrow_name(testing::TestParamInfo<narrow_row> const &info)
{
    narrow_row const &r = info.param;
    std::string name = "w" + std::to_string(r.space.width) + "_s" + std::to_string(r.space.shift) +
                       (r.space.big ? "_be" : "_le") + "_u" + std::to_string(8 << r.handler_width) +
                       (r.in_view ? "_view" : "_space");
    // Test names may hold only letters, digits and underscores, so the minus sign of a negative
    // shift is spelled m: a shift of -1 appears as "_sm1".
    std::replace(name.begin(), name.end(), '-', 'm');
    return name;
}

// Runs each row with the element type of its handler width, comparing an array device in the real
// space with the byte model after reads and writes of every accessor kind.
class NarrowOracle : public space_fixture, public testing::WithParamInterface<narrow_row>
{
protected:
    // Takes the installer base type, so one function serves both a space and a slot of a view. The
    // elements are captured by reference and have to outlive every access to the handlers.
    template <typename T>
    void install_array(address_space_installer &space, std::vector<T> &elements, offs_t end, offs_t mirror)
    {
        // Returns the whole element and ignores the mask, which the expected value of a masked
        // read has to allow for. An offset outside the array throws from at() instead of touching
        // other memory.
        auto reader = [&elements](offs_t o, T) -> T { return elements.at(o); };
        // Changes only the bits in the mask, so a partial write keeps the rest of the element as
        // the model does.
        auto writer = [&elements](offs_t o, T d, T m) { elements.at(o) = T((elements.at(o) & ~m) | (d & m)); };
        // The delegate types differ by width, so only the branch for this T is compiled.
        if constexpr (sizeof(T) == 1)
            space.install_readwrite_handler(0, end, 0, mirror, 0, read8om_delegate(dev(), reader, "array"),
                                            write8om_delegate(dev(), writer, "array"));
        else if constexpr (sizeof(T) == 2)
            space.install_readwrite_handler(0, end, 0, mirror, 0, read16om_delegate(dev(), reader, "array"),
                                            write16om_delegate(dev(), writer, "array"));
        else
            space.install_readwrite_handler(0, end, 0, mirror, 0, read32om_delegate(dev(), reader, "array"),
                                            write32om_delegate(dev(), writer, "array"));
    }

    template <typename T> void run();
};

// The device and the model start with equal content. Each accessor is then used at edge and random
// addresses, where reads are compared by value and writes by looking at the elements around the
// access.
template <typename T> void NarrowOracle::run()
{
    narrow_row const nr = GetParam();
    space_row const row = nr.space;
    constexpr u32 n = sizeof(T);
    address_space &space =
        make_space(8 << row.width, row.shift, row.big ? endianness_t::big : endianness_t::little, row.addrwidth);
    offs_t const addrmask = space.addrmask();
    u32 const block_bytes = 0x1000;
    // The size of the block in address units: 0x1000 at shift 0, 0x8000 at shift 3 where bits are
    // addressed, and 0x800 at shift -1 where each address holds two bytes.
    offs_t const block_units = row.shift >= 0 ? offs_t(block_bytes) << row.shift : offs_t(block_bytes) >> -row.shift;
    std::vector<T> elements(block_bytes / n);
    memory_view view(dev(), "window");
    if (nr.in_view)
    {
        // Something else under the view, so that a read of the disabled state would show.
        space.install_readwrite_handler(0, addrmask, 0, 0, 0,
                                        read8om_delegate(
                                            dev(), [](offs_t, u8) -> u8 { return 0x5a; }, "under"),
                                        write8om_delegate(
                                            dev(), [](offs_t, u8, u8) {}, "under"));
        space.install_view(0, addrmask, 0, view);
        // The mirror is every address bit above the block: with 24 address bits and a block of
        // 0x1000 it is 0xfff000, which repeats the block through the whole space.
        install_array(view[1], elements, block_units - 1, addrmask & ~(block_units - 1));
        // Until the slot is selected, accesses go to the device under the view, which answers 0x5a
        // and ignores writes. Leaving this out would make the comparisons below fail.
        view.select(1);
    }
    else
        install_array(space, elements, block_units - 1, addrmask & ~(block_units - 1));
    ASSERT_TRUE(space.check_reference_counts().empty());

    // The seed depends on the row alone, so a failing row repeats with the same data, addresses
    // and masks.
    std::mt19937_64 random(u64(row.width * 1000 + (row.shift + 4) * 100 + row.big * 10 + n));
    byte_model model(row, block_bytes);
    for (u32 i = 0; i < block_bytes; i++)
        model.at(i) = u8(random());
    // Element k holds bytes k*n.. in the bus's byte order.
    auto element_of_model = [&](u32 k)
    {
        T v = 0;
        // With n = 2 the model bytes 12 34 make 0x1234 in big endian and 0x3412 in little endian.
        for (u32 i = 0; i != n; i++)
            v |= T(T(model.at(k * n + i)) << (row.big ? 8 * (n - 1 - i) : 8 * i));
        return v;
    };
    // Copies the random start content of the model into the device, so reads can be checked before
    // any write has happened.
    for (u32 k = 0; k != elements.size(); k++)
        elements[k] = element_of_model(k);

    data_accessors table;
    space.accessors(table);
    // Draws each byte of the mask separately: empty one time in four, random bits one time in four
    // and full otherwise. That mixes skipped elements, partly masked ones and whole ones within
    // one access.
    auto random_mask = [&random](int target)
    {
        u64 mask = 0;
        for (int b = 0; b < (1 << target); b++)
        {
            u64 const kind = random() % 4;
            mask |= u64(kind == 0 ? 0 : kind == 1 ? u8(random()) : 0xff) << (8 * b);
        }
        return mask;
    };

    for (accessor const &acc : accessors_of(row.width))
    {
        u32 const bytes = 1u << acc.target;
        // An 8-byte access needs its own branch, since a shift by 64 is undefined. Target 1 gives
        // 0xffff.
        u64 const full = acc.target == 3 ? ~u64(0) : (u64(1) << (8 << acc.target)) - 1;
        // Low addresses with odd ones among them for unaligned accesses, the top of the space for
        // accesses that wrap, and both sides of the seam between two mirrors of the block.
        std::vector<offs_t> addresses = {
            0, 1, 2, 3, 5, 7, addrmask, addrmask - 1, addrmask - 3, addrmask - 7, block_units - 1, block_units};
        // These are not cut to the address mask, so the space and the model must agree on how the
        // higher bits are dropped.
        for (int i = 0; i < 100; i++)
            addresses.push_back(offs_t(random()));
        for (offs_t const address : addresses)
        {
            // Accessors without a mask argument are checked as if all their bits were enabled.
            u64 const mask = acc.masked ? random_mask(acc.target) : full;
            coverage const c = model.covers(address, acc.target, acc.aligned);
            if (!acc.write)
            {
                // A device element is called when the mask touches any of its bytes in the access;
                // the bytes of elements it leaves alone read 0.
                u64 expected = model.read(address, acc.target, acc.aligned, full);
                // Collects the elements that the mask reaches. The remainder is taken before the
                // division, which folds a mirrored byte address back into the block and then gives
                // its element. A u32 read through u16 elements with mask 0x000000ff selects one
                // element and returns all 16 of its bits.
                std::set<u32> selected;
                for (u32 i = 0; i != c.count; i++)
                    if ((mask >> model.lane(i, bytes)) & 0xff)
                        selected.insert((c.start + i) % block_bytes / n);
                for (u32 i = 0; i != c.count; i++)
                    if (!selected.count((c.start + i) % block_bytes / n))
                        expected &= ~(u64(0xff) << model.lane(i, bytes));
                // Stops the row at the first mismatch, so one fault does not repeat for each later
                // address.
                ASSERT_EQ(expected, acc.call(space, table, address, 0, mask))
                    << acc.name << " at " << std::hex << address << " mask " << mask;
            }
            else
            {
                u64 const data = random() & full;
                acc.call(space, table, address, data, mask);
                model.write(address, acc.target, acc.aligned, data, mask);
                // Checks 16 bytes before the access and 24 from its start, so a write that spills
                // into a neighbour is noticed. Near address 0 the counter wraps below zero; the
                // block size divides 2^32, so the remainder still lands at the block's end, and
                // the loop must test with != instead of <.
                for (u32 i = c.start - 16; i != c.start + 24; i++)
                {
                    u32 const k = (i % block_bytes) / n;
                    ASSERT_EQ(element_of_model(k), elements[k]) << acc.name << " at " << std::hex << address << " data "
                                                                << data << " mask " << mask << ": element " << k;
                }
            }
        }
    }
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// Turns the handler width of the row, known only at run time, into the element type of the
// template.
TEST_P(NarrowOracle, ArrayDeviceReadsAndWritesLikeTheByteLanes)
{
    switch (GetParam().handler_width)
    {
    case 0:
        run<u8>();
        break;
    case 1:
        run<u16>();
        break;
    default:
        run<u32>();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, NarrowOracle, testing::ValuesIn(narrow_rows()), narrow_name);

} // namespace
} // namespace zelk::test

namespace zelk::test
{
namespace
{

// Seeded random sequences of narrow installs with unit masks, bus-wide installs and refused
// lane counts on the 64-bit big-endian bus, against a model of which install serves each byte
// lane of each word. Every device answers its own tag in each of its bytes, so a read shows who
// serves each lane; the reference counts must stay exact after every step.
class NarrowTreeModel : public space_fixture
{
protected:
    struct word_state
    {
        // The sub-unit serving each byte lane (lane 0 the least significant) as install tag * 16 +
        // its first lane; -1 for none.
        std::array<int, 8> owner;
        // True once the word is split into narrow units, false while it is unmapped or served by a
        // bus-wide handler. It decides whether the next narrow install keeps the other lanes.
        bool units;
    };

    // Each step makes one random install, applies the same change to the model and then reads back
    // every word. The seed fixes the whole sequence, so the seed and step in a failure message are
    // enough to repeat it.
    void run(u32 seed, int steps)
    {
        address_space &space = make_space(64, 0, endianness_t::big, 16);
        // Only 0x400 bytes, so that random installs overlap each other often.
        constexpr offs_t WORDS = 0x80;
        std::vector<word_state> model(WORDS, word_state{{-1, -1, -1, -1, -1, -1, -1, -1}, false});
        std::mt19937 random(seed);
        device_t &device = dev();
        u64 const unmap = space.unmap();

        for (int step = 0; step < steps; step++)
        {
            // Starts at 1 and has to stay below 256, because devices answer it as a single byte.
            // With 80 steps it ends at 0x50.
            int const tag = step + 1;
            int const kind = int(random() % 4); // 0: 64-bit, 1: 32, 2: 16, 3: 8
            int const bits = kind == 0 ? 64 : 64 >> kind;
            int const lane_bytes = bits / 8;
            // A multiple of the handler's size, so that no install is refused for its alignment: a
            // u16 handler draws one of 512 starts.
            offs_t const start = offs_t(random() % (WORDS * 8 / lane_bytes)) * lane_bytes;
            offs_t const length = offs_t(1 + random() % 24) * lane_bytes;
            // Ranges are up to 24 units long and are cut at the last modelled word, so nothing is
            // installed where the model does not look.
            offs_t const end = std::min<offs_t>(start + length, WORDS * 8) - 1;
            std::string const context = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " u" +
                                        std::to_string(bits) + " " + std::to_string(start) + "-" + std::to_string(end);

            if (bits == 64)
            {
                u64 const value = u64(tag) * 0x0101010101010101;
                space.install_read_handler(start, end, 0, 0, 0,
                                           read64om_delegate(
                                               device, [value](offs_t, u64) -> u64 { return value; }, "w"));
                for (offs_t w = start / 8; w <= end / 8; w++)
                {
                    // A bus-wide install takes all eight lanes whatever was there before. Its
                    // start is a multiple of 8, so every word it touches is covered whole.
                    model[w].owner.fill(tag * 16);
                    model[w].units = false;
                }
            }
            else
            {
                // A unit mask of some handler-width lanes, sometimes with a count the descriptor cannot split.
                int const lanes = 64 / bits;
                u64 unitmask = 0;
                int count = 0;
                // One narrow install in three keeps mask 0, which means all lanes. The same
                // happens when the draw below picks no lane at all.
                if (random() % 3)
                {
                    for (int l = 0; l < lanes; l++)
                        if (random() % 2)
                        {
                            unitmask |= (bits == 64 ? ~u64(0) : ((u64(1) << bits) - 1)) << (l * bits);
                            count++;
                        }
                }
                // Counts of 3, 5, 6 and 7 are refused. A zero mask is not, since it stands for the
                // full word, and u32 handlers never get here with more than two lanes.
                bool const refused = unitmask && count != 1 && count != 2 && count != 4 && count != 8;
                // A copy for the handlers to capture by value, since they stay installed long
                // after this step has ended.
                u8 const byte = u8(tag);
                auto install = [&]
                {
                    switch (bits)
                    {
                    case 8:
                        space.install_read_handler(start, end, 0, 0, 0,
                                                   read8om_delegate(
                                                       device, [byte](offs_t, u8) -> u8 { return byte; }, "n"),
                                                   unitmask);
                        break;
                    case 16:
                        space.install_read_handler(
                            start, end, 0, 0, 0,
                            read16om_delegate(
                                device, [byte](offs_t, u16) -> u16 { return u16(byte * 0x0101); }, "n"),
                            unitmask);
                        break;
                    default:
                        space.install_read_handler(
                            start, end, 0, 0, 0,
                            read32om_delegate(
                                device, [byte](offs_t, u32) -> u32 { return byte * 0x01010101u; }, "n"),
                            unitmask);
                        break;
                    }
                };
                if (refused)
                {
                    // The model is left alone here, so the read of all words below also shows that
                    // a refused install changed nothing.
                    ASSERT_THROW(install(), emu_fatalerror) << context;
                }
                else
                {
                    install();
                    u64 const served = unitmask ? unitmask : ~u64(0);
                    for (offs_t w = start / 8; w <= end / 8; w++)
                    {
                        word_state &ws = model[w];
                        // A narrow install into an unmapped or bus-wide word keeps nothing of it:
                        // the lanes it does not serve become unmapped. In a word already split
                        // into units, the neighbours are kept.
                        if (!ws.units)
                            ws.owner.fill(-1);
                        ws.units = true;
                        // The new sub-units of this word: byte lane l holds address w*8 + 7 - l on this
                        // bus, and starts and ends are handler aligned, so a sub-unit is in or out whole.
                        std::array<bool, 8> fresh{};
                        for (int l = 0; l < 8; l++)
                        {
                            offs_t const address = w * 8 + 7 - l;
                            // A lane is new when the unit mask selects it and its address lies in
                            // the range. A range starting at 0x1004 takes only lanes 0 to 3 of its
                            // first word.
                            fresh[l] = ((served >> (8 * l)) & 0xff) && address >= start && address <= end;
                        }
                        // A kept sub-unit that touches a new lane goes whole.
                        std::set<int> dropped;
                        // If step 5 put a u32 in lanes 4 to 7, its id is 84. A later u8 on lane 5
                        // drops that id, so lanes 4, 6 and 7 fall back to unmap although the new
                        // device does not serve them.
                        for (int l = 0; l < 8; l++)
                            if (fresh[l] && ws.owner[l] >= 0)
                                dropped.insert(ws.owner[l]);
                        // A separate pass, because lanes of a dropped sub-unit may come before the
                        // lane that condemned it. Unowned lanes hold -1, which is never in the
                        // set.
                        for (int l = 0; l < 8; l++)
                            if (dropped.count(ws.owner[l]))
                                ws.owner[l] = -1;
                        for (int l = 0; l < 8; l++)
                            if (fresh[l])
                                ws.owner[l] = tag * 16 + l / lane_bytes * lane_bytes;
                    }
                }
            }

            // Reads all the words and not just those of this step, so damage outside the installed
            // range is found at the step that caused it.
            for (offs_t w = 0; w < WORDS; w++)
            {
                u64 expected = 0;
                for (int l = 0; l < 8; l++)
                {
                    // Dividing by 16 takes the lane part off the id and leaves the tag, which
                    // every device repeats in each of its bytes.
                    u64 const b = model[w].owner[l] < 0 ? u8(unmap >> (8 * l)) : u8(model[w].owner[l] / 16);
                    expected |= b << (8 * l);
                }
                ASSERT_EQ(expected, space.read_qword(w * 8)) << context << " word " << std::hex << w * 8;
            }
            ASSERT_TRUE(space.check_reference_counts().empty()) << context;
        }
    }
};

TEST_F(NarrowTreeModel, RandomNarrowAndWideInstallsAgreeWithALaneModel)
{
    // Fixed seeds, so that each run of the test makes the same four sequences of installs.
    for (u32 seed : {11U, 12U, 13U, 14U})
        run(seed, 80);
}

} // namespace
} // namespace zelk::test
