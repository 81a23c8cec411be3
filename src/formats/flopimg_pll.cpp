// Flux back into bits: a software phase-locked loop that follows the speed of the recording and
// gives one revolution of bit cells, starting at the first cell after the index.
//
// Cell lists come from files: they may be unsorted or hold positions past the revolution. The
// loop only walks forward and ends by its own position wrapping past the index, so whatever
// the cells hold it stops after about two revolutions of steps.
#include "flopimg.h"

#include <algorithm>
#include <bit>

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

// Division by the loop's period through a multiplication, exact for dividends below 2^30: the
// period changes only on a phase error, its reciprocal with it.
class period_divider
{
public:
    void set(s64 period) noexcept
    {
        m_period = u64(period);
        m_shift = 30 + std::bit_width(m_period - 1);
        m_magic = ((u64(1) << m_shift) + m_period - 1) / m_period;
    }
    u64 divide(u64 x) const noexcept { return x < (u64(1) << 30) ? (x * m_magic) >> m_shift : x / m_period; }
    // x over the period where that is exact, else 0 (also perhaps for x at or past 2^30): a
    // quotient is given only when it multiplies back to x.
    u64 multiple(u64 x) const noexcept
    {
        u64 const q = (x * m_magic) >> m_shift;
        return q * m_period == x ? q : 0;
    }

private:
    u64 m_period = 1;
    u64 m_magic = 1;
    int m_shift = 30;
};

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
    period_divider divider{};
    // No cell lies at or after the position: until the index, none will (s is 0).
    bool past_end = false;
    // Every cell before s lies before the position: s has only moved on since it was set to 0.
    bool from_first = false;

    // The cells up to the next transition: the windows that end before it and before the
    // index give zeros and leave everything but the position and the phase as they were. Only
    // for an edge ahead of the window, or none before the index; the count of zeros.
    [[gnu::always_inline]] inline std::size_t skip_zeros()
    {
        s64 last = REVOLUTION - 1;
        if (!past_end)
        {
            s64 const edge = position_of(cells[s]);
            if (edge < pos)
                return 0;
            last = std::min(edge, last);
        }
        s64 next = pos + period + phase_adjust;
        if (next <= pos)
            next = pos + 1;
        if (next > last)
            return 0;
        // Windows end at next, next + period ... up to last.
        u64 const more = divider.divide(u64(last - next));
        pos = next + s64(more) * period;
        phase_adjust = 0;
        return std::size_t(more) + 1;
    }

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
            follow(edge - (next - period / 2));

        pos = next;
        wrapped = NONE;
        if (pos >= REVOLUTION)
        {
            pos -= REVOLUTION;
            s = 0;
            from_first = true;
            wrapped = pos >= period / 2 ? LATE : EARLY;
            past_end = false;
        }
        if (!past_end)
            scan();
        return bit;
    }

    // The transitions each ahead of its window whose window ends before the index, one after
    // another (so a transition past the revolution never comes here): skip_zeros and the step of
    // the one after it at once, the loop's state in locals. `put` gets each one's bit position;
    // the count after the last. Stops with nothing changed at the first transition that is not.
    template <typename Put> [[gnu::always_inline]] inline std::size_t run(std::size_t count, Put &&put)
    {
        if (past_end)
            return count;
        u32 const *const c = cells;
        std::size_t const last = n - 1;
        std::size_t i = s;
        s64 p = pos, per = period, half = per / 2, adjust = phase_adjust;
        // The cell after the transition at i, which lies before p: the first at or after p. False
        // when none lies ahead before the index.
        auto const advance = [&]() __attribute__((always_inline))
        {
            if (i < last)
                ++i;
            while (i < last && u64(position_of(c[i])) < u64(p))
                ++i;
            if (i == last && u64(position_of(c[i])) < u64(p))
            {
                i = 0;
                past_end = from_first;
                from_first = true;
                return !past_end;
            }
            return true;
        };
        while (true)
        {
            s64 const edge = position_of(c[i]);
            if (edge < p)
                break;
            s64 next = p + per + adjust;
            if (next <= p)
                next = p + 1;
            std::size_t zeros = 0;
            if (next <= edge)
            {
                // Up to three zeros (MFM's runs) by comparisons without a branch; more by division.
                s64 const x = edge - next;
                if (x < 3 * per)
                {
                    zeros = 1 + std::size_t(x >= per) + std::size_t(x >= 2 * per);
                    next += s64(zeros) * per;
                }
                else
                {
                    u64 const more = divider.divide(u64(x)) + 1;
                    zeros = std::size_t(more);
                    next += s64(more) * per;
                }
            }
            if (next >= REVOLUTION)
                break;
            s64 const delta = edge - (next - half);
            if (delta == 0) [[likely]]
            {
                // Centred: the next position from the transition alone, not through the steps.
                adjust = 0;
                history = 0;
                p = edge + half;
            }
            else
            {
                follow(delta);
                adjust = phase_adjust;
                if (period != per)
                {
                    per = period;
                    half = per / 2;
                }
                p = next;
            }
            count += zeros;
            put(count);
            ++count;
            if (!advance())
                break;
            if (delta != 0)
                continue;
            // Locked after a centred transition (so half a period is a unit or more), with no
            // phase to make up: a transition whole periods after the middle of the last window
            // is centred in its window, which ends half a period after it. Those run here, the
            // loop's state unchanged but for the position; the first other one goes the long way.
            s64 const end = REVOLUTION - half;
            s64 middle = edge;
            bool ahead = true;
            while (true)
            {
                s64 const at = position_of(c[i]);
                u64 const windows = divider.multiple(u64(at - middle));
                if (windows == 0 || at >= end)
                    break;
                count += std::size_t(windows);
                put(count - 1);
                middle = at;
                p = at + half;
                if (!advance())
                {
                    ahead = false;
                    break;
                }
            }
            if (!ahead)
                break;
        }
        s = i;
        pos = p;
        phase_adjust = adjust;
        return count;
    }

private:
    // A transition `delta` after the middle of its window: the phase and the period follow.
    [[gnu::always_inline]] inline void follow(s64 delta)
    {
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
                divider.set(period);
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
            divider.set(period);
        }
        else
            history = 1;
    }

    // The first cell at or after the position. Past the end with every cell before s behind the
    // position, nothing lies ahead for a later position either; otherwise cells before s may lie
    // further on.
    [[gnu::always_inline]] inline void scan()
    {
        // Sixteen cells a time for the long scans (from the first cell after the end of the
        // list), their compares joined without branches, which the compiler does in vector
        // registers. Positions lie below 2^28: the position capped there compares the same in 32
        // bits.
        int const at = int(std::min<u64>(u64(pos), u64(1) << 28));
        auto const none_ahead = [&](std::size_t from)
        {
            unsigned ahead = 0;
            for (std::size_t k = 0; k < 16; ++k)
                ahead |= unsigned(int(cells[from + k] & floppy_image::CELL_TIME_MASK) >= at);
            return ahead == 0;
        };
        while (s + 16 <= n - 1 && none_ahead(s))
            s += 16;
        while (s < n - 1 && u64(position_of(cells[s])) < u64(pos))
            ++s;
        if (s == n - 1 && u64(position_of(cells[s])) < u64(pos))
        {
            s = 0;
            past_end = from_first;
            from_first = true;
        }
    }
};

[[gnu::noinline]] void grow(floppy_image_format_t::bitstream &bits, std::size_t count)
{
    bits.resize(std::max(count + 1, bits.size() * 2), false);
}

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

    s64 const c = cell_size;
    loop_state pll{cells.data(),          cells.size(),
                   s64(0.05 * cell_size), std::max<s64>(s64(0.75 * cell_size), 1),
                   s64(1.25 * cell_size), c};
    pll.divider.set(pll.period);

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
    pll.from_first = pll.s == 0;

    // Run in until a window lies after the index. A step that wraps early ends the run with the
    // step after it, so the zeros are skipped only when the last step did not.
    int wrapped;
    bool bit;
    bool after_early = false;
    while (true)
    {
        if (!after_early)
            pll.skip_zeros();
        bit = pll.step(wrapped);
        if (wrapped == loop_state::LATE || after_early)
            break;
        after_early = wrapped == loop_state::EARLY;
    }

    // The zeros are already in place: the bits grow in steps and only ones are written.
    std::size_t count = 0;
    bits.assign(std::size_t(floppy_image::REVOLUTION / u32(cell_size)) + 16, false);
    // Inline, so that the loop's state stays in registers; growing is the rare case.
    auto const put = [&](bool one) __attribute__((always_inline))
    {
        if (one)
        {
            if (count >= bits.size()) [[unlikely]]
                grow(bits, count);
            bits[count] = true;
        }
        ++count;
    };
    put(bit);

    after_early = false;
    while (true)
    {
        if (!after_early)
        {
            std::size_t size = bits.size();
            count = pll.run(
                count, [&](std::size_t at) __attribute__((always_inline)) {
                    if (at >= size) [[unlikely]]
                    {
                        grow(bits, at);
                        size = bits.size();
                    }
                    // Counts stay far below 2^32 (two turns of one-unit windows at most): as
                    // an unsigned 32-bit index it takes no sign fix-up.
                    bits[u32(at)] = true;
                });
            count += pll.skip_zeros();
        }
        bit = pll.step(wrapped);
        if (wrapped == loop_state::LATE || after_early)
            break;
        put(bit);
        after_early = wrapped == loop_state::EARLY;
    }
    bits.resize(count, false);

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
