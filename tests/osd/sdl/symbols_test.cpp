/*
 * Checks symbol lookup from its parts up to the whole: formatting a symbol, deriving symbol file
 * names, parsing one line of a .sym listing or a linker map, and locating the code section. The
 * SymbolsManager tests then drive a symbol_manager named after a program in a temporary folder,
 * where they write the .sym and .map files it reads. An address is looked up either through
 * symbol_for_address, which also asks the system, or by scanning the file or the cache directly.
 * Offsets in a listing count from the start of the code section, addresses in a map from the
 * executable's load bias.
 */
#include "osd/sdl/symbols.h"

#include "allocationcount.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/mman.h>

// C linkage keeps the name unmangled, so the expected text can spell it as written; noinline keeps
// a body of its own in the code section.
extern "C" __attribute__((noinline)) int zelk_symbols_test_function(int x)
{
    return x * 3 + 1;
}

namespace zelk_symbols_test
{
// Sits in a named namespace so that its linkage name, _ZN17zelk_symbols_test6scaledEi, differs
// visibly from the demangled zelk_symbols_test::scaled(int).
__attribute__((noinline)) int scaled(int x)
{
    return x * 5 + 2;
}
} // namespace zelk_symbols_test

namespace
{

std::string format(char const *name, std::uint32_t displacement, char const *file, int line)
{
    symbol_text text;
    format_symbol(text, name, displacement, file, line);
    return text.c_str();
}

TEST(SymbolsFormat, NameOffsetFileAndLine)
{
    // The offset is padded to at least four hex digits, so 0x1a4 prints as 0x01a4 while 0x12345
    // keeps its five. A zero offset is left out, and so are file and line when the file is null.
    EXPECT_EQ(format("main", 0x1a4, nullptr, 0), " (main+0x01a4)");
    EXPECT_EQ(format("main", 0, "src/main", 12), " (main, src/main:12)");
    EXPECT_EQ(format("main", 0, nullptr, 0), " (main)");
    EXPECT_EQ(format("f", 0x12345, "a.cpp", 7), " (f+0x12345, a.cpp:7)");
    EXPECT_EQ(format("", 0x10, nullptr, 0), " (+0x0010)");
    EXPECT_EQ(format("f", 0xffffffff, nullptr, 0), " (f+0xffffffff)");
    // An overlong name is cut, never overrun.
    std::string const huge(5000, 'n');
    std::string const cut = format(huge.c_str(), 1, nullptr, 0);
    // A cut text fills exactly the room that an empty symbol_text offers.
    EXPECT_EQ(cut.size(), symbol_text().room());
    EXPECT_EQ(cut.substr(0, 3), " (n");
}

TEST(SymbolsFilePath, ReplacesTheExtensionOfTheFileNameOnly)
{
    struct row
    {
        char const *executable;
        char const *sym;
    };
    // Only a dot after the last slash starts an extension: the one in "zelk-0.1/" stays,
    // "zelk.1.exe" loses just ".exe", and a bare trailing dot is replaced.
    row const rows[] = {
        {"/opt/zelk/zelk", "/opt/zelk/zelk.sym"},
        {"/opt/zelk/zelk.exe", "/opt/zelk/zelk.sym"},
        {"/opt/zelk-0.1/zelk", "/opt/zelk-0.1/zelk.sym"},
        {"/opt/a.b/zelk.1.exe", "/opt/a.b/zelk.1.sym"},
        {"zelk", "zelk.sym"},
        {"./zelk", "./zelk.sym"},
        {"zelk.", "zelk.sym"},
    };
    for (row const &r : rows)
    {
        EXPECT_EQ(symbol_file_path(r.executable, ".sym"), r.sym) << r.executable;
        std::string map = r.sym;
        // Both extensions are four characters long, so swapping the last four turns the expected
        // .sym path into the .map one.
        map.replace(map.size() - 4, 4, ".map");
        EXPECT_EQ(symbol_file_path(r.executable, ".map"), map) << r.executable;
    }
}

TEST(SymbolsParse, SymbolListingLines)
{
    struct row
    {
        char const *line;
        bool parsed;
        std::uintptr_t offset;
        char const *name;
    };
    // A line counts only with type 20, a hex offset and a name that isn't blank. The padding
    // before 20 matters: two or three spaces pass, a single one does not. Spaces and a carriage
    // return at the end are dropped from the name. The overflow row has 17 hex digits, one more
    // than 64 bits can hold.
    row const rows[] = {
        {"[  4](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 0) 0x00001000 main", true, 0x1000, "main"},
        {"[ 12](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 1) 0x000001a0 _helper\r", true, 0x1a0, "_helper"},
        // Only the first "0x" outside parentheses after the type counts.
        {"(ty  20)(scl 0x2 (x 0x99)) 0x10 name with spaces  ", true, 0x10, "name with spaces"},
        {"(ty  20) 0xABCdef12 upper", true, 0xabcdef12, "upper"},
        // Junk right after the digits belongs to the number's word.
        {"(ty  20) 0x10zz tail", true, 0x10, "tail"},
        {"[  4](sec  1)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00000000 .text", false, 0, ""},
        {"[  4](sec  1)(fl 0x00)(ty 20)(scl   2) (nx 0) 0x00001000 main", false, 0, ""},
        {"(ty  20) 0x", false, 0, ""},
        {"(ty  20) 0xg main", false, 0, ""},
        {"(ty  20) 0x1000", false, 0, ""},
        {"(ty  20) 0x1000   ", false, 0, ""},
        {"(ty  20) 0x11112222333344445 overflow", false, 0, ""},
        {"(ty  20)(unclosed 0x10 main", false, 0, ""},
        {"", false, 0, ""},
    };
    for (row const &r : rows)
    {
        std::uintptr_t address = 0;
        std::string_view name;
        // The second argument is the start that offsets are added to, so the _helper row's 0x1a0
        // must come back as 0x4001a0.
        bool const parsed = parse_sym_line(r.line, 0x400000, address, name);
        EXPECT_EQ(parsed, r.parsed) << r.line;
        if (parsed && r.parsed)
        {
            EXPECT_EQ(address, 0x400000 + r.offset) << r.line;
            EXPECT_EQ(name, r.name) << r.line;
        }
    }
}

TEST(SymbolsParse, LinkerMapLines)
{
    struct row
    {
        char const *line;
        bool parsed;
        std::uintptr_t address;
        char const *name;
    };
    // Symbol rows are recognised by exactly 16 leading spaces, then an address and a name. A
    // second hex number after the address marks a size, not a symbol, and the rest of the line is
    // kept whole, as in "_edata = .".
    row const rows[] = {
        {"                0x0000000000001139                main", true, 0x1139, "main"},
        {"                0x00000000000011a0                _ZN4zelk3runEv", true, 0x11a0, "_ZN4zelk3runEv"},
        {"                0x0000000000004010                _edata = .", true, 0x4010, "_edata = ."},
        {"               0x0000000000001139                main", false, 0, ""},   // 15 spaces
        {"                 0x0000000000001139                main", false, 0, ""}, // 17 spaces
        {"\t        0x0000000000001139                main", false, 0, ""},
        {" .text          0x0000000000001040       0x26 /usr/lib/crt1.o", false, 0, ""},
        // The second line of a section with a long name: its size and file, no symbol.
        {"                0x0000000000001040       0x2f CMakeFiles/probe.dir/probe.cpp.o", false, 0, ""},
        {"                0x0000000000001139", false, 0, ""},
        {"                0x", false, 0, ""},
        {"                0xq main", false, 0, ""},
    };
    for (row const &r : rows)
    {
        std::uintptr_t address = 0;
        std::string_view name;
        // Map addresses are shifted by the load bias: with 0x5000, the first row's 0x1139 becomes
        // 0x6139.
        bool const parsed = parse_map_line(r.line, 0x5000, address, name);
        EXPECT_EQ(parsed, r.parsed) << r.line;
        if (parsed && r.parsed)
        {
            EXPECT_EQ(address, 0x5000 + r.address) << r.line;
            EXPECT_EQ(name, r.name) << r.line;
        }
    }
}

TEST(SymbolsSystem, RefusesSymbolsFromBelowTheCodeSection)
{
    std::uintptr_t const start = 0x1000;
    std::uint32_t const size = 0x800;
    // The arguments are the symbol's address, the address looked up, and the section's start and
    // size. The section runs from 0x1000 to 0x17ff, so a symbol at 0x0400 can't own code at
    // 0x1200.
    EXPECT_TRUE(system_symbol_refused(0x0400, 0x1200, start, size));
    EXPECT_TRUE(system_symbol_refused(0x0fff, 0x17ff, start, size));
    // A function at the very start of the section is a function of the section.
    EXPECT_FALSE(system_symbol_refused(0x1000, 0x1200, start, size));
    EXPECT_FALSE(system_symbol_refused(0x1100, 0x1200, start, size));
    // Addresses outside the section are not judged.
    EXPECT_FALSE(system_symbol_refused(0x0400, 0x1000, start, size));
    // 0x1000 + 0x800 is 0x1800, one past the last byte, so this address is outside while 0x17ff
    // above is inside.
    EXPECT_FALSE(system_symbol_refused(0x0400, 0x1800, start, size));
    EXPECT_FALSE(system_symbol_refused(0x0400, 0x0800, start, size));
}

TEST(SymbolsTextSection, AgreesWithReadelf)
{
    ZELK_REQUIRE_TOOL("readelf");
    std::uint32_t size = 0;
    std::uintptr_t const base = get_text_section_base(size);
    auto const function = reinterpret_cast<std::uintptr_t>(&zelk_symbols_test_function);
    EXPECT_GE(function, base);
    EXPECT_LT(function, base + size);

    // "  [16] .text             PROGBITS        0000000000001040 001040 0001a5 00  AX  0   0 16"
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The link is resolved in this process first; inside the readelf process /proc/self/exe would
    // name readelf.
    std::istringstream sections(zelk::test::run_command("readelf -SW " + zelk::test::shell_quote(self)).out);
    bool found = false;
    for (std::string line; std::getline(sections, line);)
    {
        std::size_t const bracket = line.find("] ");
        if (bracket == std::string::npos)
            continue;
        // Reading starts after the bracket because section numbers are padded, as in "[ 1]", and
        // would otherwise split into a varying number of fields.
        std::istringstream fields(line.substr(bracket + 2));
        std::string name, type, address, offset, length;
        fields >> name >> type >> address >> offset >> length;
        if (name != ".text")
            continue;
        found = true;
        // readelf prints the address from the file; the load bias moves it to where the program
        // runs now.
        EXPECT_EQ(base, executable_load_bias() + std::stoull(address, nullptr, 16));
        EXPECT_EQ(size, std::stoull(length, nullptr, 16));
    }
    // Without this the test would pass when no .text line was read and nothing was compared.
    EXPECT_TRUE(found);
}

// Gives each test its own temporary folder and a manager built on the first call of symbols(). The
// program file itself is never created; only its path matters, since the symbol file names derive
// from it.
class SymbolsManager : public zelk::test::TempDirTest
{
protected:
    // Named after a program in the temporary folder, so that the symbol files are ours.
    symbol_manager &symbols()
    {
        if (!m_symbols)
            m_symbols = std::make_unique<symbol_manager>(tmp("program").c_str());
        return *m_symbols;
    }

    // Goes straight to the symbol file, past the system lookup that would otherwise answer for
    // addresses in this program's own functions. The text is returned as a copy, so a later scan
    // can't change it.
    std::string scan(std::uintptr_t address)
    {
        symbols().scan_file_for_address(address, false);
        return symbols().text();
    }

    std::uintptr_t text_base() { return symbols().text_base(); }

    std::unique_ptr<symbol_manager> m_symbols;
};

TEST_F(SymbolsManager, SystemKnowsFunctionsOfThisProgram)
{
    auto const function = reinterpret_cast<std::uintptr_t>(&zelk_symbols_test_function);
    std::string const text = symbols().symbol_for_address(function);
    // The comma right after the name shows that no offset is printed at the function's first byte.
    std::string const prefix = " (zelk_symbols_test_function, ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // The last colon is the one before the line number, whatever the path contains; stoi then
    // stops at the closing parenthesis.
    std::size_t const colon = text.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_TRUE(text.substr(0, colon).ends_with("/symbols_test.cpp")) << text;
    EXPECT_GT(std::stoi(text.substr(colon + 1)), 0);
    EXPECT_EQ(text.back(), ')');
    EXPECT_EQ(symbols().last_base(), function);

    // One byte into the function, the offset becomes 0x0001 while last_base() still gives the
    // function's start.
    std::string const inside = symbols().symbol_for_address(function + 1);
    EXPECT_EQ(inside.rfind(" (zelk_symbols_test_function+0x0001, ", 0), 0u) << inside;
    EXPECT_EQ(symbols().last_base(), function);
}

TEST_F(SymbolsManager, LinkageNamesUnlessDemangled)
{
    auto const function = reinterpret_cast<std::uintptr_t>(&zelk_symbols_test::scaled);
    std::string const linkage = symbols().symbol_for_address(function);
    EXPECT_EQ(linkage.rfind(" (_ZN17zelk_symbols_test6scaledEi, ", 0), 0u) << linkage;
    std::string const demangled = symbols().symbol_for_address(function, true);
    EXPECT_EQ(demangled.rfind(" (zelk_symbols_test::scaled(int), ", 0), 0u) << demangled;
}

TEST_F(SymbolsManager, UnknownAddressWithoutSymbolFilesIsNotFound)
{
    // An anonymous page is mapped memory that belongs to no loaded object, so the system has no
    // symbol for it.
    void *const page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_STREQ(symbols().symbol_for_address(reinterpret_cast<std::uintptr_t>(page)), " (not found)");
    // A miss leaves the base at zero, not at the value of an earlier hit.
    EXPECT_EQ(symbols().last_base(), 0u);
    EXPECT_STREQ(symbols().symbol_for_address(0x10), " (not found)");
    ::munmap(page, 4096);
}

TEST_F(SymbolsManager, SymbolListingGivesOffsetsFromTheCodeStart)
{
    // The main.c row has type 0 and must be skipped: taken as a symbol at offset 0, it would claim
    // the low address checked below.
    zelk::test::write_file(tmp("program.sym"), "[  0](sec -2)(fl 0x00)(ty   0)(scl 103) (nx 1) 0x00000000 main.c\n"
                                               "[  4](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 0) 0x00001000 main\n"
                                               "[  5](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 0) 0x00002000 after\n");
    EXPECT_EQ(scan(text_base() + 0x1000 + 0x20), " (main+0x0020)");
    EXPECT_EQ(symbols().last_base(), text_base() + 0x1000);
    EXPECT_EQ(scan(text_base() + 0x1000), " (main)");
    EXPECT_EQ(scan(text_base() + 0x2004), " (after+0x0004)");
    // Nothing at or below: only the address's own low 32 bits.
    std::uintptr_t const low = text_base() + 0x10;
    std::ostringstream expected;
    // With no symbol found the base is 0, so the offset is the address itself cut to 32 bits:
    // 0x555555555050 would print as 0x55555050.
    expected << " (+0x" << std::hex << std::setw(4) << std::setfill('0') << std::uint32_t(low) << ")";
    EXPECT_EQ(scan(low), expected.str());
    EXPECT_EQ(symbols().last_base(), 0u);
}

TEST_F(SymbolsManager, OnlyTheSymbolListingIsReadWhenBothExist)
{
    zelk::test::write_file(tmp("program.map"), "                0x0000000000001000                from_map\n");
    std::uintptr_t const bias = executable_load_bias();
    // With no .sym file present the map is read, and its addresses count from the load bias, not
    // from the code section: 0x1008 - 0x1000 leaves the offset 8.
    EXPECT_EQ(scan(bias + 0x1008), " (from_map+0x0008)");
    EXPECT_EQ(symbols().last_base(), bias + 0x1000);

    // The same manager picks up the new file on its next scan, so the choice between .sym and .map
    // isn't fixed when it is built.
    zelk::test::write_file(tmp("program.sym"), "(ty  20) 0x00000100 from_sym\n");
    EXPECT_EQ(scan(text_base() + 0x108), " (from_sym+0x0008)");
}

TEST_F(SymbolsManager, LongLinesAreReadInPieces)
{
    // The tail past the first 1022 characters is a line of its own, and a valid one.
    std::string const line = std::string(SYMBOL_FILE_LINE_MAX, 'x') + "(ty  20) 0x40 tail\n";
    // The x characters fill the first piece exactly, so the valid text after them is read as a
    // separate line. The second lookup shows that reading goes on correctly with the next real
    // line.
    zelk::test::write_file(tmp("program.sym"), line + "(ty  20) 0x10 first\n");
    EXPECT_EQ(scan(text_base() + 0x44), " (tail+0x0004)");
    EXPECT_EQ(scan(text_base() + 0x14), " (first+0x0004)");

    // A line exactly as long as a piece loses nothing either.
    std::string exact = "(ty  20) 0x80 ";
    // The prefix takes 14 characters, so with pieces of 1022 the name gets 1008 letters and only
    // the newline falls outside the piece.
    exact += std::string(SYMBOL_FILE_LINE_MAX - exact.size(), 'n');
    zelk::test::write_file(tmp("program.sym"), exact + "\n");
    EXPECT_EQ(scan(text_base() + 0x80), " (" + exact.substr(14) + ")");
}

TEST_F(SymbolsManager, HugeFilesAreStreamedWithoutAllocating)
{
    std::string listing;
    for (int i = 1; i <= 200000; ++i)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "[%6d](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 0) 0x%08x function_%d\n", i,
                      i * 16, i);
        listing += line;
    }
    zelk::test::write_file(tmp("program.sym"), listing);
    // Builds the manager before the count is taken, since creating it on first use allocates.
    symbols();
    // Functions lie 16 bytes apart, so this address is 3 bytes into the last one, and the scan has
    // to read the whole file to reach it.
    std::uintptr_t const last = text_base() + 200000 * 16 + 3;
    std::size_t const before = zelk::test::allocations_on_this_thread();
    // Called directly because the scan() helper returns a std::string, which could allocate and
    // spoil the count.
    symbols().scan_file_for_address(last, false);
    EXPECT_EQ(zelk::test::allocations_on_this_thread(), before);
    EXPECT_STREQ(symbols().text(), " (function_200000+0x0003)");
    EXPECT_EQ(scan(text_base() + 16 * 12345 + 15), " (function_12345+0x000f)");

    // Filling the cache allocates; the cache then stands in for the file.
    symbols().fill_symbol_cache();
    EXPECT_GT(zelk::test::allocations_on_this_thread(), before);
    EXPECT_FALSE(symbols().cache_empty());
    // With the file gone, the next answer can come only from the cache.
    std::remove(tmp("program.sym").c_str());
    symbols().scan_cache_for_address(text_base() + 16 * 777);
    EXPECT_STREQ(symbols().text(), " (function_777)");
    symbols().clear_symbol_cache();
    EXPECT_TRUE(symbols().cache_empty());
}

TEST_F(SymbolsManager, CacheAnswersWhatTheSystemDoesNot)
{
    void *const page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto const where = reinterpret_cast<std::uintptr_t>(page);
    char line[128];
    // Writes the page's distance from the code start, so that adding text_base() again on reading
    // gives the page's own address.
    std::snprintf(line, sizeof(line), "(ty  20) 0x%lx _ZN4zelk9generatedEv\n", (unsigned long)(where - text_base()));
    zelk::test::write_file(tmp("program.sym"), line);
    EXPECT_STREQ(symbols().symbol_for_address(where + 8), " (_ZN4zelk9generatedEv+0x0008)");
    symbols().fill_symbol_cache();
    // Demangling applies to names taken from a symbol listing as well, not just to those the
    // system supplies.
    EXPECT_STREQ(symbols().symbol_for_address(where + 8, true), " (zelk::generated()+0x0008)");
    EXPECT_EQ(symbols().last_base(), where);
    symbols().clear_symbol_cache();
    ::munmap(page, 4096);
}

TEST_F(SymbolsManager, MissingOrEmptyFilesLeaveNotFound)
{
    symbols().scan_file_for_address(text_base() + 0x40, false);
    // With neither file present a scan leaves the text as it was, here still empty;
    // symbol_for_address is what turns that into "(not found)".
    EXPECT_STREQ(symbols().text(), "");
    EXPECT_STREQ(symbols().symbol_for_address(0x10), " (not found)");
    zelk::test::write_file(tmp("program.sym"), "");
    // An empty file that exists is different from a missing one: the scan runs, finds no symbol
    // and writes the bare address as an offset.
    EXPECT_EQ(scan(0x20), " (+0x0020)");
    EXPECT_EQ(symbols().last_base(), 0u);
}

} // namespace
