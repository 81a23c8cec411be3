/*
 * Checks the register maps against a tab-separated table whose path comes from the
 * ZELK_REGMAPS_TSV macro. read_table() groups the table's lines by map key; the first test looks
 * up each key and compares the registers index by index, so order counts as much as content. The
 * second test needs no table and pins which keys share one map object and which lookups return
 * null.
 */
#include "osd/modules/debugger/gdbregmaps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct expected_row
{
    std::string architecture, feature, symbol, name, type;
    bool stop;
    int width;
};

std::map<std::string, std::vector<expected_row>> read_table()
{
    std::map<std::string, std::vector<expected_row>> table;
    std::ifstream in(ZELK_REGMAPS_TSV);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');)
            f.push_back(part);
        // A line without exactly nine fields is skipped silently; the gap then shows up as an
        // index mismatch or a wrong row count.
        if (f.size() != 9)
            continue;
        auto &rows = table[f[0]];
        // Column 3 is the row's zero-based index within its key, so the third row of a key must
        // say 2.
        EXPECT_EQ(std::stoul(f[3]), rows.size()) << line;
        rows.push_back({f[1], f[2], f[4], f[5], f[7], f[6] == "1", std::stoi(f[8])});
    }
    return table;
}

// Every key, its architecture, feature and every register in GDB order, as the lists give them.
TEST(GdbRegisterMaps, MatchThePublishedListsRowByRow)
{
    auto const table = read_table();
    // This also catches a file that did not open, since the stream then yields no lines.
    ASSERT_EQ(table.size(), 12u);
    auto const &maps = gdb_register_maps();
    ASSERT_EQ(maps.size(), 12u);
    for (auto const &[key, rows] : table)
    {
        SCOPED_TRACE(key);
        gdb_register_map const *const map = gdb_find_register_map(key);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->architecture, rows.front().architecture);
        EXPECT_EQ(map->feature, rows.front().feature);
        ASSERT_EQ(map->registers.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(i);
            auto const &r = map->registers[i];
            EXPECT_EQ(r.state_symbol, rows[i].symbol);
            EXPECT_EQ(r.remote_name, rows[i].name);
            EXPECT_EQ(r.in_stop_reply, rows[i].stop);
            // The type indexes gdb_register_type_str below, so a bad value has to end the test
            // before that read.
            ASSERT_GE(r.type, 0);
            ASSERT_LT(r.type, 4);
            EXPECT_EQ(gdb_register_type_str[r.type], rows[i].type);
            EXPECT_EQ(r.width_override, rows[i].width);
        }
    }
}

TEST(GdbRegisterMaps, SharingAndExactLookup)
{
    // One map under two names; two separate maps with equal contents.
    EXPECT_EQ(gdb_find_register_map("rp2a03"), gdb_find_register_map("m6502"));
    gdb_register_map const *const a = gdb_find_register_map("m68000");
    gdb_register_map const *const b = gdb_find_register_map("m68020pmmu");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    ASSERT_EQ(a->registers.size(), b->registers.size());
    for (std::size_t i = 0; i < a->registers.size(); ++i)
        EXPECT_EQ(a->registers[i].remote_name, b->registers[i].remote_name);

    for (char const *missing : {"sh3be", "SH3BE", "i386", "arm7", "M68000", ""})
        EXPECT_EQ(gdb_find_register_map(missing), nullptr) << missing;
}

} // namespace
