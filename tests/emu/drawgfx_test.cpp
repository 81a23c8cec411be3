// Graphics elements built from layouts: sizes, pens, strides and what a raw layout keeps.
#include "emu/drawgfx.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

// The four planes are adjacent bits, so a pixel takes 4 bits and the columns step by 4. Eight
// pixels make a 32-bit row, and eight rows make the 256 bits from one element to the next.
constexpr gfx_layout planar_8x8x4{
    8, 8, 100, 4, {0, 1, 2, 3}, {0, 4, 8, 12, 16, 20, 24, 28}, {0, 32, 64, 96, 128, 160, 192, 224}, 256};

TEST(GfxElement, LayoutConstructorTakesTheLayout)
{
    // 100 elements of 256 bits are 25,600 bits, or 3200 bytes, so the buffer holds exactly the
    // packed source.
    std::array<u8, 3200> source{};
    gfx_element const element(nullptr, planar_8x8x4, source.data(), 0x0f, 12, 0x40);
    EXPECT_EQ(element.owner_palette(), nullptr);
    EXPECT_EQ(element.tile_width(), 8);
    EXPECT_EQ(element.draw_width(), 8);
    EXPECT_EQ(element.draw_height(), 8);
    EXPECT_EQ(element.clip_x(), 0);
    EXPECT_EQ(element.element_count(), 100u);
    EXPECT_EQ(element.pens_per_color(), 16);
    EXPECT_EQ(element.color_stride(), 16);
    EXPECT_EQ(element.color_count(), 12u);
    EXPECT_EQ(element.first_pen(), 0x40u);
    EXPECT_EQ(element.bit_xor(), 0x0fu);
    EXPECT_EQ(element.tile_bits(), 256u);
    EXPECT_EQ(element.change_serial(), 1u);
    EXPECT_FALSE(element.is_raw());
    EXPECT_EQ(element.plane_bits(), (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(element.column_bits(), (std::vector<u32>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(element.row_bits()[7], 224u);
    // Decoded pixels take a byte each: 8 to a row, 64 to an element and 6400 for all 100, twice
    // the packed source.
    EXPECT_EQ(element.row_stride(), 8u);
    EXPECT_EQ(element.element_stride(), 64u);
    EXPECT_EQ(element.pixel_storage().size(), 6400u);
    EXPECT_EQ(element.pixel_base(), element.pixel_storage().data());
    EXPECT_EQ(element.source_data(), source.data());
    EXPECT_EQ(element.needs_decode(), std::vector<u8>(100, 1));
    EXPECT_EQ(element.used_pens().size(), 100u);
}

TEST(GfxElement, UsedPensOnlyUpToThirtyTwoPensAColour)
{
    struct row
    {
        u16 planes;
        u16 pens;
        bool masks;
    };
    for (row const r : {row{5, 32, true}, row{6, 64, false}, row{8, 256, false}})
    {
        // A copy is changed because the shared layout is constexpr. Only four plane offsets were
        // given, so the added planes read offset 0, which is harmless as just the sizes are
        // checked.
        gfx_layout layout = planar_8x8x4;
        layout.plane_count = r.planes;
        gfx_element const element(nullptr, layout, nullptr, 0, 1, 0);
        EXPECT_EQ(element.pens_per_color(), r.pens) << r.planes;
        EXPECT_EQ(element.used_pens().size(), r.masks ? 100u : 0u) << r.planes;
        EXPECT_EQ(element.plane_bits().size(), r.planes);
    }
}

TEST(GfxElement, RawLayoutReadsTheSourceInPlace)
{
    // With one byte a pixel, a row is 128 bits or 16 bytes and an element 2048 bits or 256 bytes.
    // Four elements fill the 1024-byte source.
    gfx_layout const raw{16, 16, 4, 8, {RAW_LAYOUT_MARK}, {0}, {16 * 8}, 16 * 16 * 8};
    std::array<u8, 1024> source{};
    gfx_element const element(nullptr, raw, source.data(), 0, 1, 0);
    EXPECT_TRUE(element.is_raw());
    EXPECT_TRUE(element.pixel_storage().empty());
    EXPECT_TRUE(element.plane_bits().empty());
    EXPECT_EQ(element.pixel_base(), source.data());
    EXPECT_EQ(element.row_stride(), 16u);
    EXPECT_EQ(element.element_stride(), 256u);
    EXPECT_EQ(element.needs_decode().size(), 4u);

    // The wide row table, when given, supplies the line modulo.
    static constexpr u32 wide_rows[]{32 * 8};
    // The table's first entry is 256 bits, so the row stride becomes 32 bytes instead of the 16
    // that the layout's own row offset gives.
    gfx_layout wide = raw;
    wide.wide_row_bits = wide_rows;
    EXPECT_EQ(gfx_element(nullptr, wide, source.data(), 0, 1, 0).row_stride(), 32u);
}

TEST(GfxElement, WideTablesReplaceTheLayoutsOwnOffsets)
{
    // The values start at 100 so they can't be confused with the layout's own 0, 4, 8 and so on.
    // Entry 39 is 100 + 39 = 139.
    static u32 wide_columns[40];
    for (int i = 0; i < 40; ++i)
        wide_columns[i] = 100 + i;
    gfx_layout layout = planar_8x8x4;
    layout.tile_width = 40;
    layout.wide_column_bits = wide_columns;
    gfx_element const element(nullptr, layout, nullptr, 0, 1, 0);
    ASSERT_EQ(element.column_bits().size(), 40u);
    EXPECT_EQ(element.column_bits()[0], 100u);
    EXPECT_EQ(element.column_bits()[39], 139u);
    EXPECT_EQ(element.row_stride(), 40u);
}

} // namespace
