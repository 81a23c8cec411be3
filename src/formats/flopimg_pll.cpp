// Flux back into bits: a software phase-locked loop that follows the speed of the recording and
// gives one revolution of bit cells, starting at the first cell after the index.
//
// Cell lists come from files: they may be unsorted or hold positions past the revolution. The
// loop only walks forward and ends by its own position wrapping past the index, so whatever
// the cells hold it stops after about two revolutions of steps.
#include "flopimg.h"

#include <algorithm>

namespace
{

constexpr s64 REVOLUTION = floppy_image::REVOLUTION;

bool is_flux(u32 cell) noexcept
{
    return (cell & floppy_image::CELL_TYPE_MASK) == floppy_image::CELL_FLUX;
}

s64 position_of(u32 cell) noexcept
{
    return s64(cell & floppy_image::CELL_TIME_MASK);
}

// The loop's state, kept in one object whose step the collecting loops inline; its members do
// not escape, so they stay in registers.
struct loop_state
{
    u32 const *cells;
    std::size_t n;
    s64 gain;
    s64 min_period;
    s64 max_period;
    s64 period;
    s64 pos = 0;
    std::size_t s = 0;
    s64 phase_adjust = 0;
    int history = 0;
    s64 min_error = 0;
    s64 max_error = 0;

    enum wrap : int
    {
        NONE,
        EARLY,
        LATE
    };

    // One bit cell: its bit, and whether the window passed the index.
    [[gnu::always_inline]] inline bool step(int &wrapped)
    {
        s64 edge = position_of(cells[s]);
        if (edge < pos)
            edge += REVOLUTION;
        s64 next = pos + period + phase_adjust;
        // The window always moves on, whatever the cells made of the phase.
        if (next <= pos)
            next = pos + 1;

        bool const bit = edge < next;
        if (!bit)
            phase_adjust = 0;
        else
        {
            s64 const delta = edge - (next - period / 2);
            min_error = std::min(min_error, delta);
            max_error = std::max(max_error, delta);
            // 0.65 x delta, truncated toward zero, in integers.
            phase_adjust = delta * 13 / 20;
            if (delta < 0)
            {
                if (history < 0)
                {
                    --history;
                    s64 const d = delta * gain / period;
                    period = std::clamp(period + (d == 0 ? -1 : d), min_period, std::max(min_period, max_period));
                }
                else
                    history = -1;
            }
            else if (delta == 0)
                history = 0;
            else if (history > 0)
            {
                ++history;
                s64 const d = delta * gain / period;
                period = std::clamp(period + (d == 0 ? 1 : d), min_period, std::max(min_period, max_period));
            }
            else
                history = 1;
        }

        pos = next;
        wrapped = NONE;
        if (pos >= REVOLUTION)
        {
            pos -= REVOLUTION;
            s = 0;
            wrapped = pos >= period / 2 ? LATE : EARLY;
        }
        while (s < n - 1 && u64(position_of(cells[s])) < u64(pos))
            ++s;
        if (s == n - 1 && u64(position_of(cells[s])) < u64(pos))
            s = 0;
        return bit;
    }
};

} // namespace

floppy_image_format_t::bitstream floppy_image_format_t::generate_bitstream_from_track(int track, int head,
                                                                                      int cell_size,
                                                                                      floppy_image *image, int subtrack,
                                                                                      int *max_delta)
{
    check_track(image, track, head, subtrack);
    if (max_delta)
        *max_delta = 0;
    bitstream bits;
    if (cell_size < 1)
        return bits;
    std::vector<u32> const &cells = image->get_buffer(track, head, subtrack);
    if (std::none_of(cells.begin(), cells.end(), is_flux))
    {
        bits.resize(std::size_t(floppy_image::REVOLUTION / u32(cell_size)), false);
        return bits;
    }

    bits.reserve(std::size_t(floppy_image::REVOLUTION / u32(cell_size)) + 16);
    s64 const c = cell_size;
    loop_state pll{cells.data(),          cells.size(),
                   s64(0.05 * cell_size), std::max<s64>(s64(0.75 * cell_size), 1),
                   s64(1.25 * cell_size), c};

    // The start: about sixteen transitions before the end, so that the loop has locked at the
    // index.
    std::size_t const n = cells.size();
    if (n > 1)
    {
        std::size_t j = n - 1;
        int counted = 0;
        while (true)
        {
            if (is_flux(cells[j]))
                ++counted;
            if (counted == 16 || j == 1)
                break;
            --j;
        }
        pll.s = j - 1;
    }
    pll.pos = position_of(cells[pll.s]) - c / 2;
    if (position_of(cells[pll.s]) < c / 2)
        pll.s = 0;
    while (pll.s < n - 1 && !is_flux(cells[pll.s]))
        ++pll.s;

    // Run in until a window lies after the index.
    int wrapped;
    bool bit;
    bool after_early = false;
    while (true)
    {
        bit = pll.step(wrapped);
        if (wrapped == loop_state::LATE || after_early)
            break;
        after_early = wrapped == loop_state::EARLY;
    }
    bits.push_back(bit);

    after_early = false;
    while (true)
    {
        bit = pll.step(wrapped);
        if (wrapped == loop_state::LATE || after_early)
            break;
        bits.push_back(bit);
        after_early = wrapped == loop_state::EARLY;
    }

    if (max_delta)
        *max_delta = int(std::min<s64>(std::max(-pll.min_error, pll.max_error), 0x7fffffff));
    return bits;
}

bool floppy_image_format_t::sbit_rp(bitstream const &bits, u32 &pos)
{
    if (bits.empty())
    {
        pos = 0;
        return false;
    }
    if (pos >= bits.size())
        pos %= u32(bits.size());
    bool const bit = bits[pos];
    ++pos;
    if (pos == bits.size())
        pos = 0;
    return bit;
}

u8 floppy_image_format_t::sbyte_mfm_r(bitstream const &bits, u32 &pos)
{
    u8 value = 0;
    std::size_t const size = bits.size();
    if (pos < size && size - pos >= 16)
    {
        // Clear of the end: the data bits straight from the stream.
        for (u32 i = 1; i < 16; i += 2)
            value = u8((value << 1) | (bits[pos + i] ? 1 : 0));
        pos += 16;
        if (pos == size)
            pos = 0;
        return value;
    }
    for (int i = 0; i < 8; ++i)
    {
        sbit_rp(bits, pos);
        value = u8((value << 1) | (sbit_rp(bits, pos) ? 1 : 0));
    }
    return value;
}
