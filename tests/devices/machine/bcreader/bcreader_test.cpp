// The barcode reader: the digit and module streams, the symbols against zint's encoder and
// zbarimg's decoder, refused input and saved states.
#include "devices/machine/bcreader/bcreader.h"

#include "emu/save.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// The tag in front of the lines the device logs itself. Log checks compare whole lines, so it is
// joined to each expected warning. A refused state load is logged without it, which is why the
// last test spells out its line in full.
constexpr char LOG_PREFIX[] = "[:bcreader] ";

// A started rig system with a barcode reader at ":bcreader".
struct reader_machine
{
    // The members are built in declaration order, so the rig is in place before the machine takes
    // its configuration from driver_rigplain. Swapping the two declarations would configure the
    // machine without the reader.
    reader_machine()
        : rig([](machine_config &config, rig_state &) { config.device_add("bcreader", BARCODE_READER, 0); }),
          machine(driver_rigplain)
    {
        machine.start_all_devices();
    }

    barcode_reader_device &reader() { return machine.device<barcode_reader_device>("bcreader"); }
    // Passes the text's real size as the length, so it suits well-formed codes. The test of
    // refused lengths calls write_code directly, because there the length must disagree with the
    // text.
    void write(std::string const &code) { reader().write_code(code.c_str(), int(code.size())); }
    // Each read moves the module stream on by one, so the count decides where the next call
    // starts. A count that reaches the last read of a scan also ends the code, for the digit
    // stream too.
    std::vector<int> pixels(int count)
    {
        std::vector<int> reads;
        for (int i = 0; i < count; ++i)
            reads.push_back(reader().read_pixel());
        return reads;
    }
    // The digit stream has a position of its own, so these calls can be mixed with pixels(). One
    // read past the last digit returns 0 and ends the code for both streams.
    std::vector<int> digits(int count)
    {
        std::vector<int> reads;
        for (int i = 0; i < count; ++i)
            reads.push_back(reader().read_code());
        return reads;
    }

    rig_configuration rig;
    test_machine machine;
};

// Reads in a whole scan: both quiet zones, the symbol and the 0 that ends the code.
int scan_length(std::string const &code)
{
    // The 123 is 61 light modules before the symbol, 61 after it and the closing 0. A 13-digit
    // code takes 95 + 123 = 218 reads and an 8-digit one 67 + 123 = 190. A 12-digit code counts as
    // 95, since it is drawn as a 13-digit symbol.
    return (code.size() == 8 ? 67 : 95) + 123;
}

// The symbol's modules from a scan, in the usual notation: 1 for a bar.
std::vector<int> bars(std::vector<int> const &scan)
{
    // Drops the first 61 reads and the last 62, the second quiet zone plus the closing 0. This
    // holds only for a complete scan that began at the first module: 218 reads leave 95, 190 leave
    // 67. The device reads 0 for a bar, so the bits are then flipped.
    std::vector<int> symbol(scan.begin() + 61, scan.end() - 62);
    for (int &module : symbol)
        module ^= 1;
    return symbol;
}

// Uses a fresh machine for each call, so the scan starts at the first module and does not touch
// the positions of a reader under test. That makes it the reference the resumed scans are compared
// with.
std::vector<int> full_scan(std::string const &code)
{
    reader_machine m;
    m.write(code);
    return m.pixels(scan_length(code));
}

// Counts the bars in the seven modules that make up one digit. The caller passes an index into the
// symbol without its quiet zone: 3 for the first drawn digit, after the three guard modules, then
// 10, 17 and so on.
int dark_modules(std::vector<int> const &symbol, int first)
{
    return int(std::count(symbol.begin() + first, symbol.begin() + first + 7, 1));
}

TEST(BarcodeReader, TypeRecord)
{
    EXPECT_STREQ(BARCODE_READER.shortname(), "bcreader");
    EXPECT_STREQ(BARCODE_READER.fullname(), "Barcode Reader");
    EXPECT_STREQ(BARCODE_READER.source(), "src/devices/machine/bcreader");
}

TEST(BarcodeReader, NothingWaitsBeforeACode)
{
    reader_machine m;
    // Seventy reads go beyond the 61 light modules a scan opens with, and twenty go beyond the 13
    // digits of the longest code, so neither stream can be hiding a code here.
    EXPECT_EQ(m.pixels(70), std::vector<int>(70, 0));
    EXPECT_EQ(m.digits(20), std::vector<int>(20, 0));
}

TEST(BarcodeReader, UpcAIsHeldBehindAZero)
{
    reader_machine m;
    m.write("036000291452");
    // Twelve digits are written and fourteen reads made: the added leading 0, the twelve digits,
    // then the 0 that ends the code. Without that last read the code would still be waiting and
    // the module check below would see a 1.
    EXPECT_EQ(m.digits(14), (std::vector<int>{0, 0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2, 0}));
    // The code is over for the module stream too: a waiting code starts with a light module.
    EXPECT_EQ(m.reader().read_pixel(), 0);
    EXPECT_TRUE(m.machine.log().empty());

    std::vector<int> const symbol = bars(full_scan("036000291452"));
    ASSERT_EQ(symbol.size(), 95u);
    // Set A digits have an odd number of bars, set B ones an even number.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(dark_modules(symbol, 3 + 7 * k) % 2, 1) << "digit " << k + 2;
}

TEST(BarcodeReader, TheLeadingDigitSetsTheLeftParities)
{
    // The first of the 13 digits has no modules of its own. It shows in which of the six left
    // digits use an odd number of bars, and for a leading 1 these are digits 2, 3 and 5. The UPC-A
    // test above has a leading 0, where all six are odd.
    reader_machine m;
    m.write("1234567890128");
    std::vector<int> const symbol = bars(m.pixels(218));
    int const odd[] = {1, 1, 0, 1, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(dark_modules(symbol, 3 + 7 * k) % 2, odd[k]) << "digit " << k + 2;
    EXPECT_TRUE(m.machine.log().empty());
}

TEST(BarcodeReader, AWrongCheckDigitIsLoggedAndTheSymbolCarriesTheRightOne)
{
    reader_machine m;
    // The first twelve digits are weighted 1, 3, 1, 3 and so on: 1+6+3+12+5+18+7+24+9+0+1+6 = 92.
    // The next multiple of ten is 100, so the check digit is 8 and the written 0 is wrong. The
    // code is still accepted, with one warning.
    m.write("1234567890120");
    EXPECT_EQ(m.machine.log(), std::vector<std::string>{std::string(LOG_PREFIX) +
                                                        "WARNING: wrong checksum detected in the barcode! chksum 8 "
                                                        "last digit 0\n"});
    std::vector<int> const scan = m.pixels(218);
    EXPECT_EQ(m.digits(13).back(), 0);
    // Digit 13 starts after the start guard, six digits, the centre guard and five more digits: 3
    // + 42 + 5 + 35 = 85.
    std::vector<int> const symbol = bars(scan);
    // The R code of 8, modules 85 to 91.
    EXPECT_EQ(std::vector<int>(symbol.begin() + 85, symbol.begin() + 92), (std::vector<int>{1, 0, 0, 1, 0, 0, 0}));
    // Comparing all 218 reads shows that the corrected digit is the only effect: a scan of the
    // wrongly written code cannot be told from one of the right code.
    EXPECT_EQ(scan, full_scan("1234567890128"));
}

TEST(BarcodeReader, AnEan8Scan)
{
    reader_machine m;
    m.write("12345670");
    // The 190 reads split into indexes 0 to 60 light, 61 to 127 the symbol, 128 to 188 light and
    // 189 the closing 0. The checks below use these borders.
    std::vector<int> const scan = m.pixels(190);
    EXPECT_EQ(std::vector<int>(scan.begin(), scan.begin() + 61), std::vector<int>(61, 1));
    EXPECT_EQ(scan[61], 0); // the start guard's first bar
    EXPECT_EQ(std::vector<int>(scan.begin() + 128, scan.begin() + 189), std::vector<int>(61, 1));
    EXPECT_EQ(scan[189], 0);
    // Ended: nothing more from either stream.
    EXPECT_EQ(m.reader().read_pixel(), 0);
    EXPECT_EQ(m.reader().read_code(), 0);
    EXPECT_TRUE(m.machine.log().empty());
}

TEST(BarcodeReader, EachStreamEndsTheCodeAndResetsOnlyItself)
{
    std::vector<int> const first = full_scan("1234567890128");
    std::vector<int> const second = full_scan("036000291452");

    // A new code written in mid-scan continues from the same module.
    {
        reader_machine m;
        m.write("1234567890128");
        EXPECT_EQ(m.pixels(100), std::vector<int>(first.begin(), first.begin() + 100));
        m.write("036000291452");
        // The module position is not reset by write_code: 100 reads came from the first code, so
        // the remaining 218 - 100 = 118 come from the second one, starting at its module 100.
        EXPECT_EQ(m.pixels(118), std::vector<int>(second.begin() + 100, second.end()));
    }
    // The module stream ends the code: the digits read 0, and start again from the first with
    // the next code.
    {
        reader_machine m;
        m.write("1234567890128");
        EXPECT_EQ(m.digits(3), (std::vector<int>{1, 2, 3}));
        m.pixels(218);
        EXPECT_EQ(m.reader().read_code(), 0);
        m.write("1234567890128");
        // The digit position outlives both the end of the code and the new write. Three digits
        // were read before, so this code goes on with its fourth and fifth, 4 and 5, while the
        // module stream, which did reach its end, starts over at module 0.
        EXPECT_EQ(m.digits(2), (std::vector<int>{4, 5}));
        EXPECT_EQ(m.pixels(218), first);
    }
    // The digit stream ends it: the modules read 0, and go on from where they were.
    {
        reader_machine m;
        m.write("1234567890128");
        m.pixels(100);
        // Thirteen digits and the closing 0. The fourteenth read ends the code and returns the
        // digit position to the start, but leaves the module position at 100.
        m.digits(14);
        EXPECT_EQ(m.reader().read_pixel(), 0);
        m.write("036000291452");
        // Stops one read short of the end: 100 + 117 = 217 of 218. The last read would end the
        // code, and the digits on the next line would then all be 0.
        EXPECT_EQ(m.pixels(117), std::vector<int>(second.begin() + 100, second.end() - 1));
        EXPECT_EQ(m.digits(13), (std::vector<int>{0, 0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2}));
    }
}

TEST(BarcodeReader, ACodeSurvivesAReset)
{
    std::vector<int> const scan = full_scan("12345670");
    reader_machine m;
    m.write("12345670");
    m.pixels(70);
    m.digits(2);
    m.machine.set_phase(machine_phase::RESET);
    // The reset comes with both streams part way through, at module 70 and after two digits, so it
    // would show if either position or the code itself were cleared.
    m.machine.root().reset();
    // All but the read that would end the code, then the digits to their end.
    EXPECT_EQ(m.pixels(119), std::vector<int>(scan.begin() + 70, scan.end() - 1));
    // Five digits, the code's own check digit 0 and then the 0 that ends the code, so the two
    // zeros have different sources.
    EXPECT_EQ(m.digits(7), (std::vector<int>{3, 4, 5, 6, 7, 0, 0}));
}

// zint's dump: the modules as hex, 1 a bar, the first module the most significant bit, the
// last digit padded with zeros, two digits a group.
std::string dump_of(std::vector<int> const &symbol)
{
    // A 95-module symbol fills 23 hex digits and leaves three modules for the last, which gets one
    // zero bit. The end guard 101 thus becomes 1010, the final A in the dump of 1234567890128.
    // Testing i before the remainder keeps a space from leading the text.
    static char const hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < symbol.size(); i += 4)
    {
        int nibble = 0;
        for (std::size_t j = 0; j < 4; ++j)
            nibble = (nibble << 1) | ((i + j < symbol.size()) ? symbol[i + j] : 0);
        if (i && (i % 8) == 0)
            text += ' ';
        text += hex[nibble];
    }
    return text;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(BarcodeReader, ZintEncodesTheSameSymbols)
{
    ZELK_REQUIRE_TOOL("zint");
    // zint is given each code without its last digit and works that digit out itself, so equal
    // dumps also confirm the check digits in the left column.
    struct
    {
        char const *code;
        char const *zint;
    } const cases[] = {
        {"1234567890128", "-b 13 --dump -d 123456789012"},
        {"12345670", "-b 13 --dump -d 1234567"},
        {"036000291452", "-b 34 --dump -d 03600029145"},
    };
    for (auto const &c : cases)
    {
        command_result const result = run_command(std::string("zint ") + c.zint);
        ASSERT_EQ(result.status, 0) << c.zint;
        EXPECT_EQ(dump_of(bars(full_scan(c.code))), trimmed(result.out)) << c.code;
    }
    // A fixed text, compared without zint's output, so an error shared by the device and the way
    // the tool is run would still show.
    EXPECT_EQ(dump_of(bars(full_scan("1234567890128"))), "A4 DE 9D 62 14 8A A4 74 E5 9B 64 8A");
}

TEST(BarcodeReader, ZintNamesTheCheckDigitWeLog)
{
    ZELK_REQUIRE_TOOL("zint");
    // Symbology 13 checks a 13-digit code's last digit; 14 checks an EAN-8 one's.
    for (std::string const code : {"1234567890120", "1234567890125", "12345675"})
    {
        std::string const symbology = (code.size() == 8) ? "14" : "13";
        // The check digit message is looked for in the captured output, so standard error is
        // merged into it.
        command_result const result = run_command("zint -b " + symbology + " --dump -d " + code + " 2>&1");
        EXPECT_NE(result.status, 0) << code;
        // "Invalid check digit 'G', expecting 'E'": the given and the expected digit.
        std::string const lead = "Invalid check digit '";
        std::size_t const at = result.out.find(lead);
        ASSERT_NE(at, std::string::npos) << result.out;
        std::string const tail = result.out.substr(at + lead.size());
        // The layout is fixed: tail[0] is the given digit, the next 14 characters are the text
        // between the two, and tail[15] is the expected digit. Sixteen characters must be there
        // before any of them is indexed.
        ASSERT_GE(tail.size(), 16u) << result.out;
        ASSERT_EQ(tail.substr(1, 14), "', expecting '") << result.out;
        std::string const given(1, tail[0]), expected(1, tail[15]);
        reader_machine m;
        m.write(code);
        EXPECT_EQ(m.machine.log(), std::vector<std::string>{std::string(LOG_PREFIX) +
                                                            "WARNING: wrong checksum detected in the barcode! "
                                                            "chksum " +
                                                            expected + " last digit " + given + "\n"});
    }
}

class BarcodeReaderImages : public TempDirTest
{
};

TEST_F(BarcodeReaderImages, ZbarimgDecodesTheScans)
{
    ZELK_REQUIRE_TOOL("zbarimg");
    // A UPC-A code decodes as 13 digits with the leading 0 unless UPC-A is enabled. The last row
    // is written with check digit 0 and decodes with 8, because the symbol is drawn with the
    // computed digit. A non-empty options text needs its trailing space, as the path is appended
    // directly.
    struct
    {
        char const *code;
        char const *options;
        char const *decoded;
    } const cases[] = {
        {"1234567890128", "", "1234567890128"},
        {"12345670", "", "12345670"},
        {"036000291452", "", "0036000291452"},
        // This zbar finds no symbol at all once EAN-13 is disabled; enabling UPC-A is enough.
        {"036000291452", "-Supca.enable ", "036000291452"},
        {"1234567890120", "", "1234567890128"},
    };
    for (auto const &c : cases)
    {
        // 3 pixels a module, 80 high, white for a light module.
        std::vector<int> const scan = full_scan(c.code);
        // A 218-read scan gives 654 pixels a row. The closing 0 is drawn too, as a dark strip 3
        // pixels wide at the right edge, separated from the symbol by the 61 light modules of the
        // quiet zone.
        int const width = int(scan.size()) * 3;
        int const height = 80;
        std::string image = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::string row;
        for (int module : scan)
            row.append(3, module ? '\xff' : '\0');
        for (int y = 0; y < height; ++y)
            image += row;
        std::string const path = tmp("scan.pgm");
        write_file(path, image);
        // Standard output only: D-Bus noise may go to standard error.
        command_result const result =
            run_command(std::string("zbarimg --raw -q ") + c.options + shell_quote(path) + " 2>/dev/null");
        EXPECT_EQ(result.status, 0) << c.code;
        EXPECT_EQ(trimmed(result.out), c.decoded) << c.code << ' ' << c.options;
    }
}

TEST(BarcodeReader, RefusedInputChangesNothing)
{
    std::string const good = "1234567890128";
    // The length is passed as given, whatever the text holds. The bad characters include the
    // neighbours of the digits, 0x2f below '0' and 0x3a above '9', and 0xb5, which must be logged
    // without sign extension. With two bad characters the first is named. Literals are split after
    // \xb5 because the digits behind it would otherwise join the escape.
    struct
    {
        std::string text;
        int length;
        bool null;
        char const *line;
    } const cases[] = {
        {good, -1, false, "WARNING: barcode ignored: length -1 is not 8, 12 or 13\n"},
        {good, 0, false, "WARNING: barcode ignored: length 0 is not 8, 12 or 13\n"},
        {good, 7, false, "WARNING: barcode ignored: length 7 is not 8, 12 or 13\n"},
        {good, 9, false, "WARNING: barcode ignored: length 9 is not 8, 12 or 13\n"},
        {good, 11, false, "WARNING: barcode ignored: length 11 is not 8, 12 or 13\n"},
        {good, 14, false, "WARNING: barcode ignored: length 14 is not 8, 12 or 13\n"},
        {good, 100, false, "WARNING: barcode ignored: length 100 is not 8, 12 or 13\n"},
        {"123456/890128", 13, false, "WARNING: barcode ignored: character 0x2f is not a digit\n"},
        {"1234567890:28", 13, false, "WARNING: barcode ignored: character 0x3a is not a digit\n"},
        {"a234567890128", 13, false, "WARNING: barcode ignored: character 0x61 is not a digit\n"},
        {"123456789012 ", 13, false, "WARNING: barcode ignored: character 0x20 is not a digit\n"},
        {"12345\xb5"
         "7890128",
         13, false, "WARNING: barcode ignored: character 0xb5 is not a digit\n"},
        {"12a4\xb5"
         "67890128",
         13, false, "WARNING: barcode ignored: character 0x61 is not a digit\n"},
        {"", 13, true, "WARNING: barcode ignored: length 0 is not 8, 12 or 13\n"},
    };
    std::vector<int> const scan = full_scan("12345670");
    for (auto const &c : cases)
    {
        // The reader is left in the middle of both streams, so a refused write that replaced the
        // code or moved a position would alter the reads below: 190 - 30 - 1 = 159 modules, then
        // the five remaining digits and the closing 0.
        reader_machine m;
        m.write("12345670");
        m.pixels(30);
        m.digits(3);
        m.machine.clear_log();
        m.reader().write_code(c.null ? nullptr : c.text.c_str(), c.length);
        EXPECT_EQ(m.machine.log(), std::vector<std::string>{std::string(LOG_PREFIX) + c.line}) << c.text;
        EXPECT_EQ(m.pixels(159), std::vector<int>(scan.begin() + 30, scan.end() - 1)) << c.text;
        EXPECT_EQ(m.digits(6), (std::vector<int>{4, 5, 6, 7, 0, 0})) << c.text;
    }
}

TEST(BarcodeReader, APartlyReadCodeLoads)
{
    std::vector<int> const scan = full_scan("1234567890128");
    reader_machine m;
    save_manager &save = m.machine.machine().save();
    m.write("1234567890128");
    m.pixels(40);
    m.digits(5);
    std::vector<u8> const state = saved_state(save);
    // Moves the module position on and replaces the code with one of another length, so the load
    // has to bring back the digits, the lengths and the positions together.
    m.pixels(100);
    m.write("12345670");
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(m.pixels(178), std::vector<int>(scan.begin() + 40, scan.end()));
    EXPECT_EQ(m.reader().read_code(), 0); // the module stream ended the code
    // The 178 reads above ended the code, so the same state is loaded again before the digits are
    // tried. Five were read before saving, which leaves eight and the closing 0.
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(m.digits(9), (std::vector<int>{6, 7, 8, 9, 0, 1, 2, 8, 0}));
}

TEST(BarcodeReader, HostileStatesAreRefused)
{
    struct field
    {
        char const *name;
        int value;
    };
    // Each row patches a state saved right after a 13-digit write, with lengths 13 and 95 and both
    // positions 0; the unpatched values show up in the messages. Lengths are judged as a pair: 8
    // and 95 each belong to a symbol, but not to the same one.
    struct
    {
        std::vector<field> fields;
        char const *reason;
    } const cases[] = {
        {{{"m_byte_length", 200}}, "saved lengths 200 and 95 are no symbol's"},
        {{{"m_pixel_count", -1}}, "saved read positions 0 and -1 are out of range"},
        {{{"m_pixel_length", 67}}, "saved lengths 13 and 67 are no symbol's"},
        {{{"m_byte_count", 14}}, "saved read positions 14 and 0 are out of range"},
        {{{"m_pixel_count", 218}}, "saved read positions 0 and 218 are out of range"},
        {{{"m_new_code", 2}}, "saved code flag 2 is neither 0 nor 1"},
        {{{"m_byte_length", 8}, {"m_pixel_length", 95}}, "saved lengths 8 and 95 are no symbol's"},
    };
    for (auto const &c : cases)
    {
        reader_machine m;
        save_manager &save = m.machine.machine().save();
        m.write("1234567890128");
        std::vector<u8> const before = saved_state(save);
        std::vector<u8> patched = before;
        for (field const &f : c.fields)
        {
            // The value overwrites the saved field in place, so the buffer keeps its size and
            // layout and the refusal can only come from the field's content. The assertion keeps
            // the copy from starting beyond the buffer.
            std::size_t const offset = state_offset(save, std::string("Barcode Reader/:bcreader/0/DATACH/") + f.name);
            ASSERT_LT(offset, patched.size()) << f.name;
            std::memcpy(&patched[offset], &f.value, sizeof(f.value));
        }
        m.machine.clear_log();
        EXPECT_EQ(save.read_buffer(patched.data(), patched.size()), STATERR_INVALID_HEADER) << c.reason;
        EXPECT_EQ(m.machine.log(), std::vector<std::string>{std::string("State load refused: Barcode reader "
                                                                        "':bcreader': ") +
                                                            c.reason + "\n"});
        // Saving again and comparing every byte shows that a refused load leaves nothing half
        // applied.
        EXPECT_EQ(saved_state(save), before) << c.reason;
    }
}

} // namespace
