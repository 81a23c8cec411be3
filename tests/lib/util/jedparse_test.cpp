// JEDEC fuse maps: the text parser's fields and checksums, and the binary form.
#include "jedparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The text as a transmission: STX, a design line, the fields, ETX and the given checksum text.
std::string transmission(std::string const &fields, std::string const &after = "")
{
    return "junk\x02" "design*\n" + fields + "\x03" + after;
}

// The transmission checksum the sender would append.
std::string checksum_of(std::string const &text)
{
    unsigned sum = 0;
    bool inside = false;
    for (char const c : text)
    {
        inside = inside || c == '\x02';
        if (inside)
            sum += unsigned(c) & 0x7f;
        if (c == '\x03')
            break;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%04X", sum & 0xffff);
    return buffer;
}

int parse(std::string const &text, jed_data &data)
{
    auto stream = util::ram_read(text.data(), text.size());
    return jed_parse(*stream, &data);
}

TEST(JedParse, Fields)
{
    struct
    {
        char const *name;
        std::string text;
        int result;
        std::uint32_t count;
        std::vector<std::uint8_t> first; // the first map bytes
    } const cases[] = {
        {"QF and F0", transmission("QF16*F0*"), JED_OK, 16, {0, 0, 0}},
        {"L alone counts", transmission("L0 1010*"), JED_OK, 4, {0x05, 0}},
        {"blanks inside L", transmission("L0 1\n0 1\r\n0*"), JED_OK, 4, {0x05}},
        {"F after L resets", transmission("QF8*L0 11*F0*"), JED_OK, 8, {0x00}},
        {"F1 cleared above the count", transmission("QF12*F1*"), JED_OK, 12, {0xff, 0x0f, 0x00}},
        {"L at an offset", transmission("QF24*F0*L00008 11*"), JED_OK, 24, {0x00, 0x03, 0x00}},
        {"fuse checksum right", transmission("QF8*L0 11111111*C00FF*"), JED_OK, 8, {0xff}},
        {"fuse checksum wrong", transmission("QF8*L0 11111111*C00FE*"), JED_BAD_FUSE_CHECKSUM, 8, {0xff}},
        {"fuse checksum 0000 is off", transmission("QF8*L0 1*C0000*"), JED_OK, 8, {0x01}},
        {"unknown fields skipped", transmission("N note*QF4*G0*L0 0001*"), JED_OK, 4, {0x08}},
        {"no STX", "QF4*\x03", JED_INVALID_DATA, 0, {}},
        {"no ETX", "\x02x*QF4*", JED_INVALID_DATA, 0, {}},
        {"no field start", "\x02nothing\x03", JED_INVALID_DATA, 0, {}},
        {"field without end", transmission("QF4*L0 1"), JED_INVALID_DATA, 0, {}},
        {"empty field", transmission("QF4***L0 1*"), JED_OK, 4, {0x01}},
        // more fuses than the map holds are refused, never stored
        {"QF too large", transmission("QF70000*F0*"), JED_INVALID_DATA, 0, {}},
        {"L past the map", transmission("L65535 11*"), JED_INVALID_DATA, 0, {}},
        {"huge L number", transmission("L99999999999999999999999 1*"), JED_INVALID_DATA, 0, {}},
        {"largest map", transmission("QF65536*F0*L65535 1*"), JED_OK, 65536, {0x00}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        jed_data data;
        EXPECT_EQ(parse(c.text, data), c.result);
        if (c.result == JED_INVALID_DATA)
            continue;
        EXPECT_EQ(data.fuse_count, c.count);
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(data.fuse_map[i], c.first[i]) << i;
    }
}

TEST(JedParse, TransmissionChecksum)
{
    std::string const base = transmission("QF8*L0 1*");
    struct
    {
        std::string after;
        int result;
    } const cases[] = {
        {checksum_of(base), JED_OK},
        {"0000", JED_OK},           // disabled
        {"FFFF", JED_BAD_TRANSMISSION_CHECKSUM},
        {"ffff", JED_OK},           // lower case is no checksum
        {"12", JED_OK},             // too short
        {"", JED_OK},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.after);
        jed_data data;
        EXPECT_EQ(parse(base + c.after, data), c.result);
    }
}

TEST(JedParse, BinaryForm)
{
    jed_data data;
    ASSERT_EQ(parse(transmission("QF12*F0*L0 101000000001*"), data), JED_OK);
    EXPECT_EQ(jedbin_output(&data, nullptr, 0), 6u);
    std::uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xaa);
    EXPECT_EQ(jedbin_output(&data, out, 5), 6u);
    EXPECT_EQ(out[0], 0xaa); // too small: nothing written
    EXPECT_EQ(jedbin_output(&data, out, sizeof(out)), 6u);
    std::uint8_t const expected[] = {0, 0, 0, 12, 0x05, 0x08, 0xaa};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), out));
}

} // namespace
