// A track program run again over the same track reuses the generation buffer and the track's
// cells: the second run allocates nothing.
#include "formats/flopimg.h"

#include "tests/support/alloccount/allocation_count.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using fmt = floppy_image_format_t;

TEST(FloppyTrackAllocations, ASecondGenerateTrackAllocatesNothing)
{
    std::vector<u8> data(9 * 512, 0xe5);
    std::vector<fmt::desc_s> sectors;
    for (int s = 0; s < 9; ++s)
        sectors.push_back({512, data.data() + s * 512, u8(s + 1), 0});
    floppy_image image(80, 2, floppy_image::FORM_3_5IN);

    // The size of the Atari program for nine sectors, from its own error text.
    int size = 0;
    try
    {
        fmt::generate_track(fmt::atari_st_fcp_9, 0, 0, sectors.data(), 9, 0, &image);
    }
    catch (std::invalid_argument const &e)
    {
        std::string const text = e.what();
        size = std::stoi(text.substr(text.rfind(' ') + 1));
    }
    ASSERT_GT(size, 0);

    fmt::generate_track(fmt::atari_st_fcp_9, 0, 0, sectors.data(), 9, size, &image);
    std::vector<u32> const first = image.get_buffer(0, 0);
    allocation_counter const counter;
    fmt::generate_track(fmt::atari_st_fcp_9, 0, 0, sectors.data(), 9, size, &image);
    EXPECT_EQ(0u, counter.value());
    EXPECT_EQ(first, image.get_buffer(0, 0));
}

} // namespace
