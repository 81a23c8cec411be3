// Expanding compact ROM definitions.
#include "romentry.h"

#include <gtest/gtest.h>

namespace
{

TEST(RomEntries, ExpandUpToAndWithTheEndRow)
{
    tiny_rom_entry const rows[] = {
            rom_region("maincpu", 0x1000),
            rom_system_bios(3, "v3", "Version 3"),
            rom_end(),
            rom_system_bios(4, "never", "after the end"),
    };
    auto const entries = rom_build_entries(rows);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name(), "maincpu");
    EXPECT_EQ(entries[0].kind(), ROMENTRYTYPE_REGION);
    EXPECT_EQ(entries[0].get_length(), 0x1000u);
    EXPECT_EQ(entries[1].kind(), ROMENTRYTYPE_SYSTEM_BIOS);
    EXPECT_EQ(rows[1].bios_number(), 3);
    EXPECT_EQ(entries[1].hashdata(), "Version 3");
    EXPECT_EQ(entries[2].kind(), ROMENTRYTYPE_END);

    auto const none = rom_build_entries(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind(), ROMENTRYTYPE_END);
}

} // namespace
