// The tables the back ends share: the (mode, PC) hash, the map-variable tables and the labels.
#include "drc/drcbeut.h"

#include "drcfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace uml;
using namespace zelk::test;

namespace
{

TEST(DrcHashTable, GeometryAndDefaults)
{
    // Two modes, 32-bit guest addresses, and a lowest address bit that takes no part in the index:
    // 19 + 12 + 1 = 32.
    drc_cache cache(8 << 20);
    drc_hash_table hash(cache, 2, 32, 1);
    // level 2 covers 8 KiB of guest addresses, level 1 the rest
    EXPECT_EQ(hash.l1bits(), 19);
    EXPECT_EQ(hash.l2bits(), 12);
    EXPECT_EQ(hash.l1shift(), 13);
    EXPECT_EQ(hash.l2shift(), 1);

    u8 code[2] = {};
    EXPECT_FALSE(hash.code_exists(1, 0x0C001234));
    ASSERT_TRUE(hash.set_codeptr(1, 0x0C001234, &code[0]));
    // 0x0C001234 >> 13 is 0x6000 for level 1; the 0x1234 left over, >> 1, is 0x091A for level 2.
    EXPECT_EQ(hash.base()[1][0x6000][0x091A], &code[0]);
    EXPECT_TRUE(hash.code_exists(1, 0x0C001234));
    EXPECT_FALSE(hash.code_exists(0, 0x0C001234));
    EXPECT_FALSE(hash.code_exists(1, 0x0C001238));

    // the same default changes nothing; a new one reaches empty entries, private or shared
    hash.set_default_codeptr(nullptr);
    EXPECT_EQ(hash.get_codeptr(1, 0x0C001238), nullptr);
    hash.set_default_codeptr(&code[1]);
    EXPECT_EQ(hash.get_codeptr(1, 0x0C001238), &code[1]);
    EXPECT_EQ(hash.get_codeptr(0, 0x10), &code[1]);
    EXPECT_EQ(hash.get_codeptr(1, 0x0C001234), &code[0]);
    // An entry equal to the default counts as empty, so get_codeptr can hand out a pointer while
    // code_exists still says no.
    EXPECT_FALSE(hash.code_exists(0, 0x10));
    EXPECT_EQ(hash.get_codeptr(7, 0x10), &code[1]) << "a mode out of range has no code";
}

TEST(DrcHashTable, TablesTakeNoCodeSpace)
{
    // entries in 1000 regions of 128 KiB: one table each, none of it from the cache, which a
    // small cache could never hold; a reset empties them all
    drc_cache cache(drc_cache::NEAR_BYTES + 0x100000);
    // A level-2 table of 4096 eight-byte pointers takes 32 KiB, so 1000 of them need about 31 MiB,
    // against the 1 MiB this cache has beyond its near area.
    drc_hash_table hash(cache, 1, 32, 1);
    u8 *const top = cache.top(), *const limit = cache.limit();
    u8 code = 0;
    for (u32 k = 0; k < 1000; ++k)
        ASSERT_TRUE(hash.set_codeptr(0, 0x0C000000 + 0x20000 * k, &code));
    EXPECT_EQ(hash.l2_tables(), 1000u);
    EXPECT_EQ(cache.top(), top);
    EXPECT_EQ(cache.limit(), limit);
    for (u32 k = 0; k < 1000; ++k)
        ASSERT_TRUE(hash.code_exists(0, 0x0C000000 + 0x20000 * k)) << k;
    EXPECT_FALSE(hash.code_exists(0, 0x0C000002));
    EXPECT_TRUE(hash.reset());
    EXPECT_EQ(hash.l2_tables(), 0u);
    EXPECT_FALSE(hash.code_exists(0, 0x0C000000));
    // reused tables come back empty
    ASSERT_TRUE(hash.set_codeptr(0, 0x0C020000, &code));
    EXPECT_FALSE(hash.code_exists(0, 0x0C000000));
    EXPECT_FALSE(hash.code_exists(0, 0x0C020002));
}

class DrcMapVariables : public ::testing::Test
{
protected:
    // The 64-bit constant is the tag that block_end puts in front of the table and table_words
    // looks for.
    DrcMapVariables() : m_block(&m_f.drcuml().begin_block(10)), m_map(m_f.cache(), 0xAAAAAAAA55555555ULL)
    {
        m_map.block_begin(*m_block);
        // a block's worth of code for the changes to point into
        u8 **const cursor = m_f.cache().begin_codegen(0x30000);
        // Moving the cursor claims 0x30000 bytes without writing code, enough for the largest
        // offset the tests use, 0x20000.
        m_code = *cursor;
        *cursor += 0x30000;
        m_f.cache().end_codegen();
    }

    // The words of the table written at block end, after the tag.
    std::vector<u32> table_words()
    {
        // block_end writes at the cache's top, so the old top is where a table would start, and an
        // unmoved top means none was written.
        u8 *const table = m_f.cache().top();
        m_map.block_end(*m_block);
        std::vector<u32> words;
        if (m_f.cache().top() == table)
            return words;
        u64 tag = 0;
        std::memcpy(&tag, table, 8);
        EXPECT_EQ(tag, 0xAAAAAAAA55555555ULL);
        u32 distance = 0;
        std::memcpy(&distance, table + 8, 4);
        // The distance is counted back from its own position, 8 bytes into the table, to the
        // address of the first change.
        EXPECT_EQ(table + 8 - distance, m_first);
        auto const word_at = [&](std::size_t index)
        {
            u32 word;
            std::memcpy(&word, table + 12 + 4 * index, 4);
            return word;
        };
        // The low four bits of a control word say how many values follow it, and a zero control
        // word ends the table. 0x11 is followed by one value, 0xFFFF0000 by none.
        for (std::size_t index = 0;;)
        {
            u32 const control = word_at(index++);
            words.push_back(control);
            if (control == 0)
                break;
            for (u32 value = 0; value < (control & 15); ++value)
                words.push_back(word_at(index++));
        }
        return words;
    }

    void set(u32 offset, int mapvar, u32 value)
    {
        // The first call fixes where the table's distance must lead, so tests pass offsets in
        // ascending order.
        if (!m_first)
            m_first = m_code + offset;
        m_map.set_value(m_code + offset, MAPVAR_M0 + mapvar, value);
    }

    // Declared ahead of m_block and m_map, which the constructor initializes from it.
    drc_state_fixture m_f;
    drcuml_block *m_block;
    drc_map_variables m_map;
    u8 *m_code = nullptr;
    u8 *m_first = nullptr;
};

TEST_F(DrcMapVariables, RepeatsWriteNoTable)
{
    set(0, 0, 0);
    set(8, 1, 0);
    // Zero is what a variable holds at the block's start, so setting it to zero records no change.
    EXPECT_EQ(m_map.get_last_value(MAPVAR_M0), 0u);
    u8 *const top = m_f.cache().top();
    m_map.block_end(*m_block);
    EXPECT_EQ(m_f.cache().top(), top);
}

TEST_F(DrcMapVariables, ChangesAtOneAddressMakeOneEntry)
{
    set(0x10, 0, 1);
    set(0x10, 0, 0);
    // Both changes fall on one address and the later value wins: one entry with the value 0, even
    // though that is where m0 started.
    EXPECT_EQ(table_words(), (std::vector<u32>{0x11, 0, 0}));
}

TEST_F(DrcMapVariables, LongGapsTakeFillers)
{
    set(0, 0, 1);
    set(0x20000, 0, 2);
    // A control word's upper half is the gap in code bytes since the entry before. 0x20000 exceeds
    // 0xFFFF, so two empty entries carry 0xFFFF each and the last one the remaining 2.
    EXPECT_EQ(table_words(), (std::vector<u32>{0x11, 1, 0xFFFF0000, 0xFFFF0000, 0x20011, 2, 0}));
}

TEST_F(DrcMapVariables, ValuesReadBack)
{
    set(0x40, 0, 9);
    set(0x40, 5, 0x55);
    set(0x80, 3, 7);
    set(0x80, 0, 10);
    m_map.block_end(*m_block);
    struct row
    {
        u32 offset;
        int mapvar;
        u32 value;
    };
    row const rows[] = {
        {0x3F, 0, 0}, {0x40, 0, 9},  {0x40, 5, 0x55}, {0x40, 3, 0},   {0x7F, 3, 0},
        {0x80, 3, 7}, {0x80, 0, 10}, {0x80, 5, 0x55}, {0x1000, 3, 7}, {0x1000, 9, 0},
    };
    // A lookup yields the latest value set at or before the address: 0x3F precedes the first
    // change and reads 0, while m5 from 0x40 is still 0x55 at 0x80.
    for (row const &r : rows)
        EXPECT_EQ(m_map.get_value(m_code + r.offset, MAPVAR_M0 + r.mapvar), r.value)
            << "m" << r.mapvar << " at +" << std::hex << r.offset;
    EXPECT_EQ(drc_map_variables::static_get_value(m_map, m_code + 0x80, MAPVAR_M0 + 3), 7u);
    // outside every block's code
    EXPECT_EQ(m_map.get_value(m_code - 16, MAPVAR_M0), 0u);
}

void store_pointer(void *slot, drccodeptr code)
{
    std::memcpy(slot, &code, sizeof(code));
}

TEST(DrcLabelList, FixupsAndUndefinedLabels)
{
    drc_state_fixture f;
    drcuml_block &block = f.drcuml().begin_block(10);
    drc_label_list labels(f.cache());
    drc_label_list::fixup_func const fixup(&store_pointer);
    u8 code[4] = {};

    labels.block_begin(block);
    u8 **const cursor = f.cache().begin_codegen(64);
    labels.set_codeptr(code_label(1), &code[0]);
    drccodeptr earlier = nullptr;
    drccodeptr later = nullptr;
    EXPECT_EQ(labels.get_codeptr(code_label(1), fixup, &earlier), &code[0]);
    // Label 2 is still unset, so the call returns null and queues store_pointer with the address
    // of later.
    EXPECT_EQ(labels.get_codeptr(code_label(2), fixup, &later), nullptr);
    EXPECT_EQ(labels.get_codeptr(code_label(2), drc_label_list::fixup_func(), nullptr), nullptr);
    labels.set_codeptr(code_label(2), &code[2]);
    *cursor += 8;
    f.cache().end_codegen();
    EXPECT_EQ(later, &code[2]) << "the fix-up ran at the end of the code generation";
    EXPECT_EQ(earlier, nullptr) << "a defined label queues nothing";
    labels.block_end(block);

    labels.block_begin(block);
    EXPECT_EQ(labels.get_codeptr(code_label(0x1234ABCD), drc_label_list::fixup_func(), nullptr), nullptr);
    EXPECT_EQ(fatal_text([&] { labels.block_end(block); }), "Label 1234ABCD never defined!\n");
    labels.block_begin(block);
    labels.get_codeptr(code_label(5), drc_label_list::fixup_func(), nullptr);
    EXPECT_EQ(fatal_text([&] { labels.reset(true); }), "Label 00000005 never defined!\n");
    EXPECT_THROW(block.abort(), drcuml_block::abort_compilation);
}

} // namespace
