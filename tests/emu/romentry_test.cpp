// Expanding compact ROM definitions.
#include "emu/romentry.h"

#include <gtest/gtest.h>

namespace
{

// The end row is part of the result: of the four rows here three come back, and the BIOS row
// behind the end row is never expanded.
TEST(RomEntries, ExpandUpToAndWithTheEndRow)
{
    tiny_rom_entry const rows[] = {
        rom_region("maincpu", 0x1000),
        rom_system_bios(3, "v3", "Version 3"),
        rom_end(),
        rom_system_bios(4, "never", "after the end"),
    };
    // No row count is passed, so the end row is the one thing that stops the expansion. A table
    // without it would be read past its last row.
    auto const entries = rom_build_entries(rows);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name(), "maincpu");
    EXPECT_EQ(entries[0].kind(), ROMENTRYTYPE_REGION);
    EXPECT_EQ(entries[0].get_length(), 0x1000u);
    EXPECT_EQ(entries[1].kind(), ROMENTRYTYPE_SYSTEM_BIOS);
    EXPECT_EQ(rows[1].bios_number(), 3);
    EXPECT_EQ(entries[1].hashdata(), "Version 3");
    EXPECT_EQ(entries[2].kind(), ROMENTRYTYPE_END);

    // A null table still gives a list, made of a lone end entry, so a walker can start on its data
    // without a null check.
    auto const none = rom_build_entries(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind(), ROMENTRYTYPE_END);
}

TEST(RomEntries, FillAndCopyRowsCarryTheirNumberAsText)
{
    // Fill and copy rows have no hash. A fill's value 0xff and a copy's source offset 0x10000 come
    // back as hex text from hashdata(), and the copy's name is its source region.
    tiny_rom_entry const rows[] = {rom_fill(0, 4, 0xff), rom_copy("src", 0x10000, 0, 4), rom_end()};
    auto const entries = rom_build_entries(rows);
    EXPECT_EQ(entries[0].hashdata(), "0xff");
    EXPECT_EQ(entries[1].hashdata(), "0x10000");
    EXPECT_EQ(entries[1].name(), "src");
    // The run-time form takes its texts as given.
    rom_entry const built(std::string("f.bin"), std::string("R12345678"), 1, 2, ROM_OPTIONAL);
    EXPECT_EQ(built.name(), "f.bin");
    EXPECT_EQ(built.get_flags(), ROM_OPTIONAL);
}

TEST(RomEntries, WalkersStopAtParametersAndTheEnd)
{
    // By index: 0 BIOS, 1 p0, 2 region one, 3 file a, 4 fill, 5 file b, 6 p1, 7 p2, 8 region two,
    // 9 file c, 10 end.
    tiny_rom_entry const rows[] = {rom_system_bios(1, "b", "B"),
                                   rom_parameter("p0", "0"),
                                   rom_region("one", 0x10),
                                   rom_load("a", 0, 4, "!"),
                                   rom_fill(4, 4, 0),
                                   rom_load("b", 8, 4, "!"),
                                   rom_parameter("p1", "1"),
                                   rom_parameter("p2", "2"),
                                   rom_region("two", 0x10),
                                   rom_load("c", 0, 4, "!"),
                                   rom_end()};
    auto const entries = rom_build_entries(rows);
    rom_entry const *const first = rom_first_region(entries.data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "one");
    rom_entry const *file = rom_first_file(first);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), "a");
    // The fill between a and b is no file, so the step goes from entry 3 to entry 5.
    file = rom_next_file(file);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), "b");
    EXPECT_EQ(rom_next_file(file), nullptr); // the parameter ends the block
    // Parameters end a file walk but not a region walk, which passes p1 and p2 to reach entry 8.
    rom_entry const *const third = rom_next_region(first);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->name(), "two");
    EXPECT_EQ(rom_next_region(third), nullptr);

    rom_entry const *param = &entries[1];
    ASSERT_EQ(param->kind(), ROMENTRYTYPE_PARAMETER);
    // From p0 the walk crosses a whole region with its files to reach p1 at entry 6.
    param = rom_next_parameter(param);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->name(), "p1");
    // The inner call gives p2, the outer one meets the end row and gives null.
    param = rom_next_parameter(rom_next_parameter(param));
    EXPECT_EQ(param, nullptr);

    auto const none = rom_build_entries(nullptr);
    EXPECT_EQ(none[0].get_flags(), 2u);
    EXPECT_EQ(rom_first_region(none.data()), nullptr);
}

TEST(RomEntries, FileSizeIsTheLongestPass)
{
    // A pass is a load or reload with the continues and ignores after it. Lengths add up within a
    // pass and the largest sum wins; target offsets play no part. The last case has passes of
    // 0x100 and 0x100 + 0x200, so 0x300.
    struct
    {
        std::vector<tiny_rom_entry> rows;
        u32 size;
    } const cases[] = {
        {{rom_load("f", 0, 0x1000, "!"), rom_continue(0x2000, 0x1000), rom_reload(0x4000, 0x800)}, 0x2000},
        {{rom_load("f", 0, 0x1000, "!"), rom_ignore(0x1000), rom_reload(0x4000, 0x800)}, 0x2000},
        {{rom_load("f", 0, 0x200000, "!"), rom_reload(0x200000, 0x200000)}, 0x200000},
        {{rom_load("f", 0, 0x100, "!"), rom_reload(0x100, 0x100), rom_continue(0x300, 0x200)}, 0x300},
    };
    for (auto const &c : cases)
    {
        // The case is const and has no end row, so a copy gets one before it is expanded.
        std::vector<tiny_rom_entry> rows = c.rows;
        rows.push_back(rom_end());
        auto const entries = rom_build_entries(rows.data());
        EXPECT_EQ(rom_file_size(entries.data()), c.size);
    }
}

} // namespace
