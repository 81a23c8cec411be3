// JEDEC fuse maps: the text parser's fields and checksums, and the binary form.
#include "lib/util/jedparse.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// The text as a transmission: STX, a design line, the fields, ETX and the given checksum text.
std::string transmission(std::string const &fields, std::string const &after = "")
{
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, so
    // "\x02design" would swallow the d and e. The word before STX shows that the parser skips
    // leading text, and since it lies outside the transmission it must not enter the checksum
    // either.
    return "junk\x02"
           "design*\n" +
           fields + "\x03" + after;
}

// The transmission checksum the sender would append.
std::string checksum_of(std::string const &text)
{
    // Adds the low seven bits of each byte from STX through ETX, both included. For "QF8*L0 1*"
    // the sum is 2 for STX, 686 for the design line, 496 for the fields and 3 for ETX: 1187, or
    // 04A3.
    unsigned sum = 0;
    bool inside = false;
    for (char const c : text)
    {
        // The flag is updated before the addition so that STX itself is counted; in the same way
        // the test for ETX comes after the addition.
        inside = inside || c == '\x02';
        if (inside)
            sum += unsigned(c) & 0x7f;
        if (c == '\x03')
            break;
    }
    char buffer[8];
    // The digits must be upper case and exactly four: the parser takes lower case or shorter text
    // as no checksum at all, and a test using it would pass without checking anything.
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
    // Fuse n is bit n % 8 of map byte n / 8, lowest bit first, so the text "1010" sets fuses 0 and
    // 2 and gives 0x05, and "11" at offset 8 gives 0x03 in the second byte. The fuse checksum adds
    // up the map bytes, which is why eight set fuses go with C00FF.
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
        // Only refused input skips the comparison. A wrong fuse checksum is reported after the
        // fields were stored, so its row still expects the count and the map.
        if (c.result == JED_INVALID_DATA)
            continue;
        EXPECT_EQ(data.fuse_count, c.count);
        // Compares just the bytes a row lists; the trailing zeros in some rows are there to show
        // that nothing spilled past the count.
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(data.fuse_map[i], c.first[i]) << i;
    }
}

TEST(JedParse, TransmissionChecksum)
{
    // The text ends with ETX, so whatever a row appends stands exactly where the parser looks for
    // the transmission checksum.
    std::string const base = transmission("QF8*L0 1*");
    struct
    {
        std::string after;
        int result;
    } const cases[] = {
        {checksum_of(base), JED_OK},
        {"0000", JED_OK}, // disabled
        {"FFFF", JED_BAD_TRANSMISSION_CHECKSUM},
        {"ffff", JED_OK}, // lower case is no checksum
        {"12", JED_OK},   // too short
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
    // Fuses 0, 2 and 11 are set: 0x05 in the first byte and, as 11 is bit 3 of the second, 0x08
    // there.
    ASSERT_EQ(parse(transmission("QF12*F0*L0 101000000001*"), data), JED_OK);
    // A null buffer of size 0 asks for the length: four bytes of count plus 12 fuses rounded up to
    // two bytes.
    EXPECT_EQ(jedbin_output(&data, nullptr, 0), 6u);
    std::uint8_t out[8];
    // The filler differs from all expected output, so an untouched byte can be told from a written
    // one.
    std::fill(std::begin(out), std::end(out), 0xaa);
    EXPECT_EQ(jedbin_output(&data, out, 5), 6u);
    EXPECT_EQ(out[0], 0xaa); // too small: nothing written
    EXPECT_EQ(jedbin_output(&data, out, sizeof(out)), 6u);
    // The count comes first, highest byte first. The seventh byte is still filler, which proves
    // that the writer stopped at the six bytes it returned.
    std::uint8_t const expected[] = {0, 0, 0, 12, 0x05, 0x08, 0xaa};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), out));
}

std::string text_of(jed_data const &data)
{
    // The first call only measures and the second fills; both must return the same size or the
    // text would have the wrong length.
    std::string text(jed_output(&data, nullptr, 0), '\0');
    EXPECT_EQ(jed_output(&data, text.data(), text.size()), text.size());
    return text;
}

jed_data map_of(std::uint32_t count, bool all_set)
{
    jed_data data;
    data.fuse_count = count;
    std::fill_n(data.fuse_map, (count + 7) / 8, all_set ? 0xff : 0x00);
    // Clears the bits above the count in a partly used last byte: for 12 fuses the mask is 0x0f.
    // The round trip compares the whole array, so stray bits would fail it. A multiple of 8 has no
    // such byte, and for 65536 the index would lie past the end of the map.
    if (count % 8)
        data.fuse_map[count / 8] &= std::uint8_t((1u << (count % 8)) - 1);
    return data;
}

TEST(JedOutput, Texts)
{
    jed_data ones = map_of(64, true);
    jed_data hole = ones;
    // Clearing one bit lowers the sum from 8 * 0xff = 0x7F8 to 0x7D8. Only the first group of 32
    // fuses differs from the default, so the second gets no L line.
    hole.fuse_map[0] = 0xdf; // fuse 5 clear
    jed_data few = map_of(4, false);
    few.fuse_map[0] = 0x05;
    struct
    {
        char const *name;
        // A reference may bind to the temporary of the "no fuses" row because brace initialization
        // of an aggregate extends its life to that of the array. With a constructor in this struct
        // it would dangle.
        jed_data const &data;
        std::string fields;
    } const cases[] = {
        {"64 set: default 1, no L line", ones, "QF64*\nF1*\nC07F8*\n"},
        {"fuse 5 clear: one L line of 32", hole, "QF64*\nF1*\nL00000 11111011111111111111111111111111*\nC07D8*\n"},
        {"under 8 fuses: default 0", few, "QF4*\nF0*\nL00000 1010*\nC0005*\n"},
        {"no fuses", map_of(0, false), "QF0*\nF0*\nC0000*\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const text = text_of(c.data);
        std::string const head = "\x02JEDEC file generated by ZELK*\n";
        ASSERT_EQ(text.substr(0, head.size()), head);
        std::size_t const etx = text.find('\x03');
        ASSERT_NE(etx, std::string::npos);
        EXPECT_EQ(text.substr(head.size(), etx - head.size()), c.fields);
        // ETX and the four checksum digits are the last five characters.
        EXPECT_EQ(text.size(), etx + 5) << "nothing after the checksum";
        jed_data back;
        auto stream = util::ram_read(text.data(), text.size());
        EXPECT_EQ(jed_parse(*stream, &back), JED_OK);
    }

    // A buffer too small takes only whole pieces, and the size is the full one still.
    std::string const full = text_of(ones);
    // The header line takes 31 bytes and "QF64*\n" 6, together 37. The next piece, "F1*\n", needs
    // 4 and only 3 are left, so those keep their filler.
    std::string cut(40, '#');
    EXPECT_EQ(jed_output(&ones, cut.data(), cut.size()), full.size());
    EXPECT_EQ(cut.substr(0, 37), full.substr(0, 37)); // the header line and "QF64*\n"
    EXPECT_EQ(cut.substr(37), "###");

    // A count set by hand beyond the map is the map's capacity.
    jed_data huge = map_of(65536, false);
    huge.fuse_count = 70000;
    EXPECT_NE(text_of(huge).find("QF65536*"), std::string::npos);
    // The largest binary form: four bytes of count and 65536 / 8 = 8192 bytes of map. The clamped
    // count 65536 is stored as 00 01 00 00.
    std::uint8_t binary[4 + 8192];
    ASSERT_EQ(jedbin_output(&huge, binary, sizeof(binary)), sizeof(binary));
    EXPECT_EQ(binary[1], 0x01);
    EXPECT_EQ(binary[2], 0x00);
}

// Seeded random maps of 1 to 65,536 fuses: written, judged by the format's own checksum rules
// (tests/tools/jed_checksum.py), parsed back; the binary form round-trips too.
TEST(JedOutput, RoundTripsJudgedByTheChecksumTool)
{
    zelk::test::temp_folder folder;
    std::mt19937 random(1234);
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
    {
        // The first two maps pin the smallest and the largest count, which random picks would
        // hardly ever hit.
        std::uint32_t const count = i == 0   ? 1
                                    : i == 1 ? 65536
                                             : std::uniform_int_distribution<std::uint32_t>(1, 65536)(random);
        jed_data data = map_of(count, i % 2 == 0);
        int const flips = std::uniform_int_distribution<int>(0, 200)(random);
        for (int f = 0; f < flips; ++f)
        {
            // Staying below the count keeps the unused bits clear, as the comparison of whole
            // arrays requires. A fuse drawn twice flips back, so the number of changed fuses may
            // be lower than the number of flips.
            std::uint32_t const n = std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random);
            data.fuse_map[n / 8] ^= std::uint8_t(1u << (n % 8));
        }
        std::string const text = text_of(data);
        // The files are collected and judged by a single run of the tool after the loop, so the
        // folder has to live until then.
        files.push_back(folder / ("map" + std::to_string(i) + ".jed"));
        zelk::test::write_file(files.back(), text);

        jed_data back;
        auto stream = util::ram_read(text.data(), text.size());
        ASSERT_EQ(jed_parse(*stream, &back), JED_OK) << count;
        EXPECT_EQ(back.fuse_count, count);
        EXPECT_EQ(std::memcmp(back.fuse_map, data.fuse_map, sizeof(data.fuse_map)), 0) << count;

        std::vector<std::uint8_t> binary(jedbin_output(&data, nullptr, 0));
        jedbin_output(&data, binary.data(), binary.size());
        auto bstream = util::ram_read(binary.data(), binary.size());
        jed_data bback;
        ASSERT_EQ(jedbin_parse(*bstream, &bback), JED_OK) << count;
        EXPECT_EQ(bback.fuse_count, count);
        EXPECT_EQ(std::memcmp(bback.fuse_map, data.fuse_map, sizeof(data.fuse_map)), 0) << count;
    }
    std::string command = std::string(ZELK_PYTHON3) + " " + ZELK_SOURCE_DIR "/tests/tools/jed_checksum.py";
    for (std::string const &file : files)
        command += " " + zelk::test::shell_quote(file);
    zelk::test::command_result const judged = zelk::test::run_command(command);
    EXPECT_EQ(judged.status, 0) << judged.out;
}

TEST(JedBinParse, RefusalsAndShortReads)
{
    // Seventeen fuses need three map bytes, so two are short and three are enough. The count
    // 65537, written 00 01 00 01, is one more than the map holds.
    struct
    {
        char const *name;
        std::vector<std::uint8_t> bytes;
        int result;
    } const cases[] = {
        {"count 0", {0, 0, 0, 0}, JED_INVALID_DATA},        {"count 65537", {0, 1, 0, 1}, JED_INVALID_DATA},
        {"short header", {0, 0, 0}, JED_INVALID_DATA},      {"short map", {0, 0, 0, 17, 0xff, 0xff}, JED_INVALID_DATA},
        {"whole", {0, 0, 0, 17, 0xff, 0xff, 0x01}, JED_OK},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = util::ram_read(c.bytes.data(), c.bytes.size());
        jed_data data;
        EXPECT_EQ(jedbin_parse(*stream, &data), c.result);
    }
}

} // namespace
