// The atlas packer: the described placements, and agreement with a Python model of the split
// rule over random sets, free areas and tree order included.
#include "osd/modules/render/bgfx/rectpacker.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using rects = std::vector<rectangle_packer::packable_rectangle>;
using packs = std::vector<std::vector<rectangle_packer::packed_rectangle>>;

// Hashes count up from 1 in the order of the sizes, so a test can name a rectangle by its place in
// the list. Zero is left out because it is the hash of an empty packed rectangle.
rects make(std::vector<std::pair<int, int>> const &sizes)
{
    rects result;
    std::uint32_t hash = 1;
    for (auto const &[w, h] : sizes)
        result.emplace_back(hash++, 0x30, w, h, w, nullptr, nullptr);
    return result;
}

// Searches all packs but does not tell which one held the rectangle. An absent hash gives (-1,
// -1), a place no packed rectangle has.
std::pair<int, int> position(packs const &out, std::uint32_t hash)
{
    for (auto const &pack : out)
        for (auto const &rect : pack)
            if (rect.m_hash == hash)
                return {rect.m_x, rect.m_y};
    return {-1, -1};
}

// The output vector is used again without clearing, so each call must replace the earlier packs.
TEST(BgfxPacker, DescribedPlacements)
{
    rectangle_packer packer;
    packs out;
    // Ties at the root choose split B, whose full-width area below comes first.
    ASSERT_TRUE(packer.pack(make({{64, 64}, {128, 64}, {128, 128}}), out, 1024));
    ASSERT_EQ(out.size(), 1u);
    // The largest goes first whatever the input order: 128 high at the top, then 64 high at 128,
    // then the last at 128 + 64 = 192.
    EXPECT_EQ(position(out, 3), std::make_pair(0, 0));
    EXPECT_EQ(position(out, 2), std::make_pair(0, 128));
    EXPECT_EQ(position(out, 1), std::make_pair(0, 192));
    // The white texture under a larger one.
    ASSERT_TRUE(packer.pack(make({{16, 16}, {100, 30}}), out, 1024));
    EXPECT_EQ(position(out, 2), std::make_pair(0, 0));
    EXPECT_EQ(position(out, 1), std::make_pair(0, 30));
    ASSERT_TRUE(packer.pack(make({{16, 16}}), out, 1024));
    EXPECT_EQ(position(out, 1), std::make_pair(0, 0));
    // Too large for any pack; and a full pack starts another.
    EXPECT_FALSE(packer.pack(make({{16, 16}, {1025, 4}}), out, 1024));
    // Four squares of 8 fill a pack of 16 by 16 exactly, so the fifth needs a second one.
    ASSERT_TRUE(packer.pack(make({{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}}), out, 16));
    EXPECT_EQ(out.size(), 2u);

    rectangle_packer::packed_rectangle const empty;
    EXPECT_EQ(empty.m_hash, 0u);
    EXPECT_EQ(empty.m_x, -1);
    EXPECT_EQ(empty.m_width, -1);
    EXPECT_EQ(empty.m_base, nullptr);
    rectangle_packer::rectangle small, big;
    small.m_width = small.m_height = 4;
    big.m_width = 4;
    big.m_height = 3;
    // The first argument is the one to be placed: 4 by 4 does not go into 4 by 3, but 4 by 3 goes
    // into 4 by 4, as equal sides are allowed.
    EXPECT_FALSE(rectangle_packer::fits(small, big));
    EXPECT_TRUE(rectangle_packer::fits(big, small));
}

TEST(BgfxPacker, AgreesWithAModelOfTheSplitRule)
{
    // A fixed seed gives the same sets on every run, so a disagreement can be repeated.
    std::mt19937 random(68);
    std::vector<std::pair<int, rects>> sets;
    std::ostringstream input;
    for (int set = 0; set < 1000; ++set)
    {
        // Mostly the atlas's own shape; some small packs make several.
        int const size = set % 10 == 0 ? 128 : 1024;
        int const count = 1 + int(random() % 60);
        std::vector<std::pair<int, int>> sizes;
        // One line per set: the pack size, then width and height of each rectangle in hash order.
        input << size;
        for (int i = 0; i < count; ++i)
        {
            // Many equal areas, for the tie orders; some empty widths, which fit even empty areas.
            int const w = set % 7 == 0 && i % 5 == 0 ? 0 : 8 << (random() % 5),
                      h = set % 3 ? 8 << (random() % 5) : 1 + int(random() % 128);
            sizes.emplace_back(w, h);
            input << ' ' << w << ' ' << h;
        }
        input << '\n';
        sets.emplace_back(size, make(sizes));
    }
    temp_folder folder;
    write_file(folder / "sets.txt", input.str());
    std::string const model = run_command(std::string(ZELK_PYTHON3) + " " + ZELK_BGFX_TEST_DATA +
                                          "/packer_model.py < " + shell_quote(folder / "sets.txt"))
                                  .out;
    std::istringstream lines(model);
    int agreed = 0, multi = 0;
    for (auto const &[size, candidates] : sets)
    {
        std::string expected;
        // Stops when the model gives too few lines, for example because Python did not start.
        ASSERT_TRUE(std::getline(lines, expected));
        rectangle_packer packer;
        packs out;
        std::ostringstream got;
        if (!packer.pack(candidates, out, size))
            got << "fail";
        // Written as the model prints it: hash, x, y, width and height, with " | " between packs.
        // The order inside a pack counts too.
        for (std::size_t p = 0; p < out.size(); ++p)
        {
            got << (p ? " | " : "");
            for (std::size_t i = 0; i < out[p].size(); ++i)
            {
                auto const &rect = out[p][i];
                got << (i ? " " : "") << rect.m_hash << ' ' << rect.m_x << ' ' << rect.m_y << ' ' << rect.m_width << ' '
                    << rect.m_height;
            }
        }
        EXPECT_EQ(got.str(), expected);
        agreed += got.str() == expected;
        multi += out.size() > 1;
    }
    EXPECT_EQ(agreed, 1000);
    // Ensures that the small packs really did overflow into further ones.
    EXPECT_GT(multi, 10);
}

} // namespace
