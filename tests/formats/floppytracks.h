// Reading tracks back in the format tests without the phase-locked loop: a track of n equal
// cells has its transitions in the middle of its cells, so each position names its cell.
#ifndef ZELK_TESTS_FORMATS_FLOPPYTRACKS_H
#define ZELK_TESTS_FORMATS_FLOPPYTRACKS_H

#include "formats/flopimg.h"

#include <string>
#include <vector>

namespace zelk::test
{

// The cells of a track of cell_count equal cells, 1 where a transition lies.
inline std::vector<bool> track_cells(floppy_image &image, int track, int head, int cell_count, int subtrack = 0)
{
    std::vector<bool> bits(std::size_t(cell_count), false);
    for (u32 cell : image.get_buffer(track, head, subtrack))
        if ((cell & floppy_image::CELL_TYPE_MASK) == floppy_image::CELL_FLUX)
            bits[std::size_t(u64(cell & floppy_image::CELL_TIME_MASK) * u64(cell_count) / floppy_image::REVOLUTION)] =
                true;
    return bits;
}

// The cells of a generation buffer as bits.
inline std::vector<bool> buffer_cells(std::vector<u32> const &buffer)
{
    std::vector<bool> bits;
    for (u32 cell : buffer)
        bits.push_back((cell & floppy_image::CELL_TYPE_MASK) == floppy_image_format_t::CELL_BIT1);
    return bits;
}

// n cells from `at` read as a number, first cell most significant.
inline u32 cells_value(std::vector<bool> const &bits, std::size_t at, int n)
{
    u32 value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 1) | (bits[at + i] ? 1 : 0);
    return value;
}

// The data byte of the 16 MFM or FM cells at `at` (the second cell of each pair).
inline u8 cells_byte(std::vector<bool> const &bits, std::size_t at)
{
    u8 value = 0;
    for (int i = 0; i < 8; ++i)
        value = u8((value << 1) | (bits[at + 2 * i + 1] ? 1 : 0));
    return value;
}

// Every start of a 16-cell word equal to `word`.
inline std::vector<std::size_t> find_words(std::vector<bool> const &bits, u32 word)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + 16 <= bits.size(); ++i)
        if (cells_value(bits, i, 16) == word)
            found.push_back(i);
    return found;
}

// A bit stream from a text of '0' and '1'.
inline floppy_image_format_t::bitstream bits_of(std::string const &text)
{
    floppy_image_format_t::bitstream bits;
    for (char c : text)
        bits.push_back(c == '1');
    return bits;
}

} // namespace zelk::test

#endif
