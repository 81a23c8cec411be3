// State entries: the format language (judged by glibc's snprintf where the two agree), values
// and the fast lookup table.
#include "emu/distate.h"

#include "emu/emucore.h"

#include "tests/support/rigcpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"
#include "tests/support/fataltext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using zelk::test::rig_configuration;
using zelk::test::rig_cpu_device;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

using zelk::test::fatal_text;

TEST(StateEntry, FormatCases)
{
    struct format_case
    {
        char const *format;
        // The top bit of the mask is the sign bit for %d: under 0xffff the value 0xfffe prints as
        // -2.
        u64 mask;
        u64 value;
        bool maxout;
        // Used by %s alone; the number formats take the value instead.
        char const *string;
        char const *expected;
    };
    // Without the 0 flag a number is not padded, so %4d of 5 is just "5". With it the sign counts
    // towards the width, giving "-002". Numbers wider than the field run over, while strings are
    // cut or filled with blanks on the right. With maxout set, %20X writes all 16 digits of the
    // 64-bit mask behind 4 blanks. An unfinished placeholder yields nothing, and two placeholders
    // both show the same value.
    format_case const cases[] = {
        {"%08X", 0xffffffff, 0x1234, false, "", "00001234"},
        {"%04X", 0xffffffff, 0x12345, false, "", "12345"},
        {"%4d", 0xffff, 0xfffe, false, "", "-2"},
        {"%04d", 0xffff, 0xfffe, false, "", "-002"},
        {"%+4d", 0xffff, 5, false, "", "+5"},
        {"%4d", 0xffff, 5, false, "", "5"},
        {"%8s", 0xffff, 0, false, "ABC", "ABC     "},
        {"%2s", 0xffff, 0, false, "ABC", "AB"},
        {"%3s", 0xffff, 0, false, "ABC", "ABC"},
        {"a%%b", 0xffff, 0, false, "", "a%b"},
        {"x=%8", 0xffff, 0, false, "", "x="},
        {"%20X", ~u64(0), 0x1234, true, "", "    0000000000001234"},
        {"%4X", 0xffff, 0, false, "", "0"},
        {"%04O", 0xffff, 8, false, "", "0010"},
        {"%3u:%2X", 0xffff, 0xab, false, "", "171:AB"},
    };
    u64 storage = 0;
    for (format_case const &c : cases)
    {
        device_state_register<u64> entry(1, "R", storage, nullptr);
        entry.mask(c.mask).formatstr(c.format);
        EXPECT_EQ(entry.format(c.string, c.value, c.maxout), c.expected) << c.format;
    }
}

TEST(StateEntry, DefaultFormatLengthsAndErrors)
{
    u32 value32 = 0x1234;
    device_state_register<u32> reg(1, "R", value32, nullptr);
    // The default format takes one hex digit for every four bits of the mask: 8 for 32 bits, and 3
    // once the mask is 0xfff.
    EXPECT_EQ(reg.format_string(), "%08X");
    EXPECT_EQ(reg.to_string(), "00001234");
    EXPECT_EQ(reg.max_length(), 8);
    reg.mask(0xfff);
    EXPECT_EQ(reg.format_string(), "%03X");
    // A %s format sets the custom string flag, and the next format without one has to clear it
    // again.
    reg.formatstr("%3s");
    EXPECT_EQ(reg.max_length(), 3);
    EXPECT_TRUE(reg.flags() & device_state_entry::STATE_CUSTOM_STRING);
    reg.formatstr("%08X");
    EXPECT_FALSE(reg.flags() & device_state_entry::STATE_CUSTOM_STRING);

    u64 v = 0xfffe;
    device_state_register<u64> entry(1, "R", v, nullptr);
    entry.mask(0xffff).formatstr("%1d");
    // %1d has a width, so formatstr accepts it, and the error comes only when 0xfffe, negative
    // under this mask, is turned into text. The formats below are refused by formatstr itself.
    EXPECT_EQ(fatal_text([&] { entry.to_string(); }), "Width required for %u formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%X"); }), "Width required for %X formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%O"); }), "Width required for %O formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%u"); }), "Width required for %u formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%d"); }), "Width required for %d formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%s"); }), "Width required for %s formats\n");
    EXPECT_EQ(fatal_text([&] { entry.formatstr("%4q"); }), "Unknown format character 'q'\n");
    EXPECT_EQ(fatal_text([] { device_state_entry zero(1, "Z", 4, 0, 0, nullptr); }),
              "Z state entry requires a nonzero mask\n");
}

TEST(StateEntry, SignExtensionOnWrite)
{
    u32 target = 0;
    device_state_register<u32> entry(1, "S", target, nullptr);
    // Bit 15 is the sign bit of this mask. Writing 0x8000 therefore fills the upper half of the
    // 32-bit target with ones, while 0x7fff is stored unchanged.
    entry.signed_mask(0xffff);
    entry.set_value(0x8000);
    EXPECT_EQ(target, 0xffff8000u);
    entry.set_value(0x7fff);
    EXPECT_EQ(target, 0x7fffu);
    EXPECT_EQ(entry.value(), 0x7fffu);
    // The fraction is dropped, not rounded: 12.9 becomes 12.
    entry.set_dvalue(12.9);
    EXPECT_EQ(target, 12u);
}

TEST(StateEntry, GenericNamesAndTheFastTable)
{
    rig_configuration config([](machine_config &config, rig_state &) { config.device_add("cpu", RIG_CPU, 1'000'000); });
    test_machine m(driver_rigplain);
    m.start_all_devices();
    rig_cpu_device &cpu = m.device<rig_cpu_device>("cpu");

    u32 a = 1, b = 2, c = 3;
    device_state_entry &low = cpu.state_add(-4, "LOW", a);
    // Index 256 is registered twice on purpose. The later entry has to win the lookup, which the
    // checks below tell by address.
    device_state_entry &high1 = cpu.state_add(256, "HIGH1", b);
    device_state_entry &high2 = cpu.state_add(256, "HIGH2", c);
    device_state_entry &far = cpu.state_add(257, "FAR", c);
    cpu.state_add_divider(5);
    EXPECT_EQ(cpu.state_find_entry(-4), &low);
    EXPECT_EQ(cpu.state_find_entry(256), &high2);
    EXPECT_NE(cpu.state_find_entry(256), &high1);
    EXPECT_EQ(cpu.state_find_entry(257), &far);
    EXPECT_EQ(cpu.state_find_entry(5), nullptr); // dividers stay out of the table

    EXPECT_STREQ(cpu.state_find_entry(STATE_GENPCBASE)->symbol(), "CURPC");
    EXPECT_STREQ(cpu.state_find_entry(STATE_GENFLAGS)->symbol(), "CURFLAGS");
    // Set after the start, so pcbase() has to read the register through its entry and not a value
    // taken earlier.
    cpu.m_pc = 0x1234;
    EXPECT_EQ(cpu.pcbase(), 0x1234u);
}

TEST(StateEntry, DeviceWithoutEntriesAndWithoutPc)
{
    {
        rig_configuration config(
            [](machine_config &config, rig_state &)
            { dynamic_cast<rig_cpu_device *>(config.device_add("cpu", RIG_CPU, 1'000'000))->set_without_state(true); });
        test_machine m(driver_rigplain);
        // The block around this ends the first rig and its machine before the second pair is set
        // up.
        EXPECT_EQ(fatal_text([&] { m.start_all_devices(); }),
                  "No state registered for device ':cpu' that supports it!");
    }
    rig_configuration config(
        [](machine_config &config, rig_state &)
        { dynamic_cast<rig_cpu_device *>(config.device_add("cpu", RIG_CPU, 1'000'000))->set_without_pc(true); });
    test_machine m(driver_rigplain);
    m.start_all_devices();
    m.device<rig_cpu_device>("cpu").m_pc = 0x22;
    // With no entry for the program counter the result is 0, not the 0x22 held in the member.
    EXPECT_EQ(m.device<rig_cpu_device>("cpu").pcbase(), 0u);
}

// Where the two languages agree, the entry's text equals glibc's for the same value.
TEST(StateEntry, FormatsAgreeWithSnprintf)
{
    // The fixed seed gives the same cases in every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    u64 storage = 0;
    char expected[64];
    for (int i = 0; i < 10'000; ++i)
    {
        int const bits = int(random() % 64) + 1;
        // bits lies between 1 and 64, so the shift stays between 0 and 63; a shift by 64 would be
        // undefined. For 12 bits it is 52 and the mask is 0xfff.
        u64 const mask = ~u64(0) >> (64 - bits);
        u64 const value = random() & mask;
        storage = value;
        device_state_register<u64> entry(1, "V", storage, nullptr);
        entry.mask(mask);

        int const kind = i % 4;
        int width = 0;
        std::string format;
        switch (kind)
        {
        case 0:
            width = int(random() % 16) + 1;
            // The 0 flag is used for all four kinds because blank padding is where the languages
            // differ: the entry prints %4d of 5 as "5", snprintf as "   5".
            format = "%0" + std::to_string(width) + "X";
            std::snprintf(expected, sizeof(expected), "%0*llX", width, (unsigned long long)value);
            break;
        case 1:
            width = int(random() % 22) + 1;
            format = "%0" + std::to_string(width) + "O";
            std::snprintf(expected, sizeof(expected), "%0*llo", width, (unsigned long long)value);
            break;
        case 2:
            width = int(random() % 20) + 1;
            format = "%0" + std::to_string(width) + "u";
            std::snprintf(expected, sizeof(expected), "%0*llu", width, (unsigned long long)value);
            break;
        default:
        {
            // Widths run from 2 to 20. A width of 1 is left out, since the entry refuses it for a
            // negative number.
            width = int(random() % 19) + 2;
            format = "%0" + std::to_string(width) + "d";
            // A value above half the mask has its top bit set. With mask 0xf, 9 is above 7, and
            // setting all bits above the mask turns it into -7 for snprintf.
            bool const negative = value > (mask >> 1);
            long long const extended = negative ? (long long)(value | ~mask) : (long long)value;
            std::snprintf(expected, sizeof(expected), "%0*lld", width, extended);
            break;
        }
        }
        entry.formatstr(format.c_str());
        ASSERT_EQ(entry.to_string(), expected) << format << " of " << value << " mask " << mask;
    }
}

} // namespace
