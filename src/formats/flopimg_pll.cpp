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

class phase_locked_loop
{
public:
    enum class wrap
    {
        NONE,
        EARLY,
        LATE
    };

    phase_locked_loop(std::vector<u32> const &cells, int cell_size)
        : m_cells(cells), m_n(cells.size()), m_c(cell_size), m_gain(s64(0.05 * cell_size)),
          m_min_period(std::max<s64>(s64(0.75 * cell_size), 1)), m_max_period(s64(1.25 * cell_size)),
          m_period(cell_size)
    {
        start();
    }

    // One bit cell: its bit, and whether the window passed the index.
    bool step(wrap &wrapped);
    s64 max_delta() const noexcept { return std::max(-m_min_error, m_max_error); }

private:
    void start();

    std::vector<u32> const &m_cells;
    std::size_t m_n;
    s64 m_c;
    s64 m_gain;
    s64 m_min_period;
    s64 m_max_period;
    s64 m_period;
    s64 m_pos = 0;
    std::size_t m_s = 0;
    s64 m_phase_adjust = 0;
    int m_history = 0;
    s64 m_min_error = 0;
    s64 m_max_error = 0;
};

void phase_locked_loop::start()
{
    // About sixteen transitions before the end, so that the loop has locked at the index.
    if (m_n > 1)
    {
        std::size_t j = m_n - 1;
        int counted = 0;
        while (true)
        {
            if (is_flux(m_cells[j]))
                ++counted;
            if (counted == 16 || j == 1)
                break;
            --j;
        }
        m_s = j - 1;
    }
    else
        m_s = 0;
    m_pos = position_of(m_cells[m_s]) - m_c / 2;
    if (position_of(m_cells[m_s]) < m_c / 2)
        m_s = 0;
    while (m_s < m_n - 1 && !is_flux(m_cells[m_s]))
        ++m_s;
}

bool phase_locked_loop::step(wrap &wrapped)
{
    s64 edge = position_of(m_cells[m_s]);
    if (edge < m_pos)
        edge += REVOLUTION;
    s64 next = m_pos + m_period + m_phase_adjust;
    // The window always moves on, whatever the cells made of the phase.
    if (next <= m_pos)
        next = m_pos + 1;

    bool bit;
    if (edge >= next)
    {
        bit = false;
        m_phase_adjust = 0;
    }
    else
    {
        bit = true;
        s64 const delta = edge - (next - m_period / 2);
        m_min_error = std::min(m_min_error, delta);
        m_max_error = std::max(m_max_error, delta);
        m_phase_adjust = s64(0.65 * double(delta));
        bool changed = false;
        if (delta < 0)
        {
            if (m_history < 0)
            {
                --m_history;
                s64 d = delta * m_gain / m_period;
                m_period += d == 0 ? -1 : d;
                changed = true;
            }
            else
                m_history = -1;
        }
        else if (delta == 0)
            m_history = 0;
        else
        {
            if (m_history > 0)
            {
                ++m_history;
                s64 d = delta * m_gain / m_period;
                m_period += d == 0 ? 1 : d;
                changed = true;
            }
            else
                m_history = 1;
        }
        if (changed)
            m_period = std::clamp(m_period, m_min_period, std::max(m_min_period, m_max_period));
    }

    m_pos = next;
    wrapped = wrap::NONE;
    if (m_pos >= REVOLUTION)
    {
        m_pos -= REVOLUTION;
        m_s = 0;
        wrapped = m_pos >= m_period / 2 ? wrap::LATE : wrap::EARLY;
    }
    while (m_s < m_n - 1 && u64(position_of(m_cells[m_s])) < u64(m_pos))
        ++m_s;
    if (m_s == m_n - 1 && u64(position_of(m_cells[m_s])) < u64(m_pos))
        m_s = 0;
    return bit;
}

} // namespace

floppy_image_format_t::bitstream floppy_image_format_t::generate_bitstream_from_track(int track, int head,
                                                                                      int cell_size,
                                                                                      floppy_image *image,
                                                                                      int subtrack, int *max_delta)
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
    phase_locked_loop pll(cells, cell_size);
    using wrap = phase_locked_loop::wrap;
    wrap wrapped;

    // Run in until a window lies after the index.
    bool bit;
    bool after_early = false;
    while (true)
    {
        bit = pll.step(wrapped);
        if (wrapped == wrap::LATE || after_early)
            break;
        after_early = wrapped == wrap::EARLY;
    }
    bits.push_back(bit);

    after_early = false;
    while (true)
    {
        bit = pll.step(wrapped);
        if (wrapped == wrap::LATE || after_early)
            break;
        bits.push_back(bit);
        after_early = wrapped == wrap::EARLY;
    }

    if (max_delta)
        *max_delta = int(std::min<s64>(pll.max_delta(), 0x7fffffff));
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
    for (int i = 0; i < 8; ++i)
    {
        sbit_rp(bits, pos);
        value = u8((value << 1) | (sbit_rp(bits, pos) ? 1 : 0));
    }
    return value;
}
