/*
 * Turns a stream of timed flux transitions into track buffers, one block per cylinder and head.
 * Each block is read twice: the first pass adds up its time and finds the index marks, the second
 * places the transitions in proportion to that time. The sample clock isn't taken from the file
 * but guessed from the length of a revolution at cylinder 0, head 0. The guess lasts for the
 * blocks that follow, so their order matters.
 */
#include "dfi_dsk.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <cstring>

dfi_format const FLOPPY_DFI_FORMAT;

namespace
{

// `low` and `high` are the ticks of one revolution, both included, about 2.5% around the exact
// count: at 25 MHz and 300 rpm that is 25,000,000 / 5 = 5,000,000. The ranges don't overlap, so
// one entry at most fits.
struct clock_guess
{
    u32 low;
    u32 high;
    char const *text;
    u32 clock;
};

constexpr clock_guess GUESSES[] = {
    {4'062'501, 4'270'832, "dfi_dsk: Guess: speed: 360rpm, clock 25MHz\n", 25'000'000},
    {4'875'001, 5'124'999, "dfi_dsk: Guess: speed: 300rpm, clock 25MHz\n", 25'000'000},
    {8'125'001, 8'541'665, "dfi_dsk: Guess: speed: 360rpm, clock 50MHz\n", 50'000'000},
    {9'750'001, 10'249'999, "dfi_dsk: Guess: speed: 300rpm, clock 50MHz\n", 50'000'000},
    {16'250'001, 17'083'331, "dfi_dsk: Guess: speed: 360rpm, clock 100MHz\n", 100'000'000},
    {19'500'001, 20'499'998, "dfi_dsk: Guess: speed: 300rpm, clock 100MHz\n", 100'000'000},
};

} // namespace

int dfi_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 magic[4];
    return flopio::read(io, 0, magic, 4) && !std::memcmp(magic, "DFE2", 4) ? SCORE_SIGNATURE : 0;
}

bool dfi_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)form_factor;
    (void)variants;
    u8 magic[4] = {};
    flopio::read(io, 0, magic, 4);
    if (!std::memcmp(magic, "DFER", 4))
    {
        osd_printf_error("dfi_dsk: Old type Discferret image detected; the ZELK Discferret decoder will not handle "
                         "this properly, bailing out!\n");
        return false;
    }
    u64 file_size = 0;
    if (!flopio::length(io, file_size))
        return false;
    if (file_size <= 4)
        return true;

    u64 clock = 100'000'000;
    u64 onerev_time = 0;
    u64 pos = 4;
    bool skipped = false;
    std::vector<u8> data;
    while (pos < file_size)
    {
        u8 block[10];
        if (!flopio::fits(pos, 10, file_size) || !flopio::read(io, pos, block, 10))
            return false;
        int const cylinder = flopio::be16(block);
        int const head = flopio::be16(block + 2);
        u32 const length = flopio::be32(block + 6);
        if (!flopio::fits(pos + 10, length, file_size))
            return false;
        data.resize(length);
        if (length && !flopio::read(io, pos + 10, data.data(), length))
            return false;

        u64 total_time = 0, index_time = 0;
        int index_count = 0;
        for (u32 i = 0; i < length; ++i)
        {
            u8 const v = data[i];
            if (v == 0xff)
            {
                osd_printf_error("dfi_dsk: DFI stream contained a 0xFF at t%d, position%d, THIS SHOULD NEVER HAPPEN! "
                                 "Bailing out!\n",
                                 cylinder, i + 1);
                return false;
            }
            // 0x7F only carries 127 ticks on to the next byte. In other bytes the low seven bits
            // are ticks, and the top bit marks an index: 7F 7F 20 is one interval of 127 + 127 +
            // 32 = 286.
            if (v == 0x7f)
                total_time += 127;
            else
            {
                total_time += v & 0x7f;
                if (v & 0x80)
                {
                    // Overwritten at each mark, so it ends as the last index of the block, while
                    // `onerev_time` keeps the first one found in the file.
                    index_time = total_time;
                    if (!onerev_time)
                        onerev_time = total_time;
                    ++index_count;
                }
            }
        }
        if (!onerev_time)
            onerev_time = total_time;

        if (cylinder == 0 && head == 0)
        {
            osd_printf_verbose("dfi_dsk: %02d:%d tt=%10d it=%10d\n", cylinder, head, total_time, index_time);
            osd_printf_verbose("dfi_dsk: index_count: %d, onerev_time: %d\n", index_count, onerev_time);
            bool guessed = false;
            for (clock_guess const &g : GUESSES)
                if (onerev_time >= g.low && onerev_time <= g.high)
                {
                    osd_printf_verbose("%s", g.text);
                    clock = g.clock;
                    guessed = true;
                    break;
                }
            if (!guessed)
                osd_printf_warning("dfi_dsk: WARNING: Cannot Guess Speed! Assuming 360rpm, 100Mhz clock!\n");
            osd_printf_verbose("dfi_dsk: Actual rpm based on index: %f\n",
                               onerev_time ? double(clock) / double(onerev_time) * 60 : 0.0);
        }
        if (!index_time)
            index_time = total_time;

        if (!flopio::in_geometry(*image, cylinder, head))
        {
            skipped = true;
            pos += 10 + u64(length);
            continue;
        }

        std::vector<u32> &cells = image->get_buffer(cylinder, head);
        // A second block for the same track replaces the first.
        cells.clear();
        if (!index_time)
        {
            // No time passes in the whole block: nothing to place.
            pos += 10 + u64(length);
            continue;
        }
        // Scales the limits with the clock, so they stay the same in real time: 60 ticks at 25 MHz
        // and 240 at 100 MHz are both 2.4 microseconds.
        u64 const m = clock / 25'000'000;
        u64 const min_t = 60 * m, max_t = 270 * m;
        u64 current = 0, previous = 0;
        bool accepted = false;
        // A position at the revolution's end belongs to the next one.
        auto const add = [&](u64 when)
        {
            u64 const position = when * floppy_image::REVOLUTION / index_time;
            if (position < floppy_image::REVOLUTION)
                cells.push_back(floppy_image::CELL_FLUX | u32(position));
        };
        for (u32 i = 0; i < length; ++i)
        {
            u8 const v = data[i];
            if (v == 0x7f)
            {
                current += 127;
                continue;
            }
            current += v & 0x7f;
            if (v & 0x80)
                continue;
            u64 const t = current - previous;
            // `previous` stays put when a transition is dropped, so the next interval is measured
            // from the last one kept. The very first transition is never dropped.
            if (accepted && t <= min_t)
                continue;
            if (t > max_t)
            {
                if (!(cylinder & 1) && head == 0)
                    osd_printf_info("dfi_dsk: missed transition, total time for transition is %d\n", t);
                // Too long a gap gets one extra transition in its middle: at 25 MHz, from 1,000 to
                // 1,300 is 300 ticks, over 270, so 1,150 is added before 1,300 and the cells stay
                // in order.
                add(current - t / 2);
            }
            add(current);
            previous = current;
            accepted = true;
        }
        pos += 10 + u64(length);
    }
    if (skipped)
        osd_printf_warning("dfi_dsk: tracks outside the drive's geometry were skipped\n");
    return true;
}
