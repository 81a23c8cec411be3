/*
 * Turns a file of CRC-checked records into floppy tracks held as lists of timed cells. The records
 * are scanned in file order into one track_info per key, and only then are the tracks built, so a
 * track's two records may come in either order. Building a track writes each block's data cells
 * and gap cells through one shared track_builder, flips the splice cells, applies the timings and
 * rotates the result to the index. Each track_info points into the file's bytes, which must stay
 * in place until the last track is built. A failed check at any stage ends the whole load.
 */
#include "ipf_dsk.h"

#include "flopio.h"
#include "lib/util/hashing.h"

#include <algorithm>
#include <cstring>

ipf_format const FLOPPY_IPF_FORMAT;

// "CAPS", length 12 and the CRC-32 of those 12 bytes with the CRC field zeroed.
u8 const ipf_format::refh[12] = {'C', 'A', 'P', 'S', 0x00, 0x00, 0x00, 0x0c, 0x1c, 0xd5, 0x73, 0xba};

namespace
{

using fmt = floppy_image_format_t;
using track_info = ipf_format::ipf_decode::track_info;

// The type sits in the CELL_TYPE_MASK bits and the duration in the rest. 2000 is the starting
// duration; generate_timings may replace it later without touching the type.
constexpr u32 CELL_BIT0 = fmt::CELL_BIT0 | 2000;
constexpr u32 CELL_BIT1 = fmt::CELL_BIT1 | 2000;
constexpr u32 CELL_WEAK = floppy_image::CELL_NOMAG | 2000;

// The cells of one track being built, with the bit of MFM context carried across blocks.
class track_builder
{
public:
    // The vector must already have the track's full size: cells are written by index and it is not
    // grown here.
    explicit track_builder(std::vector<u32> &cells) : m_cells(cells) {}

    // The last data bit written. MFM sets a clock cell only between two 0 bits, so after a 1 the
    // bits 0, 0 come out as the cells 0 0, 1 0.
    bool context = false;

    void raw(u32 &pos, bool bit)
    {
        m_cells[pos++] = bit ? CELL_BIT1 : CELL_BIT0;
        context = bit;
    }
    // One data bit as a clock cell and a data cell.
    void mfm(u32 &pos, bool bit)
    {
        m_cells[pos++] = (!context && !bit) ? CELL_BIT1 : CELL_BIT0;
        m_cells[pos++] = bit ? CELL_BIT1 : CELL_BIT0;
        context = bit;
    }
    void weak(u32 &pos)
    {
        m_cells[pos++] = CELL_WEAK;
        // Weak cells count as a 0 for what follows, so a 0 bit right after them gets a clock of 1.
        context = false;
    }
    // Cell `phase` of a repeated MFM pattern of `bits` bits (even phases are clocks).
    void pattern_cell(u32 &pos, u8 const *pattern, u32 bits, u32 phase)
    {
        // Two phases share each pattern bit: with 8 bits, phases 4 and 5 are the clock and data
        // cells of bit 2, and phase 16 is back at bit 0. The context moves only on the data cell,
        // so the clock still sees the bit before its own.
        u32 const bit_index = (phase >> 1) % bits;
        bool const bit = (pattern[bit_index >> 3] >> (7 - (bit_index & 7))) & 1;
        if (!(phase & 1))
            m_cells[pos++] = (!context && !bit) ? CELL_BIT1 : CELL_BIT0;
        else
        {
            m_cells[pos++] = bit ? CELL_BIT1 : CELL_BIT0;
            context = bit;
        }
    }

private:
    std::vector<u32> &m_cells;
};

// A stream element: its type and count, after its header bytes.
bool read_element(u8 const *&p, u8 const *end, u32 &type, u64 &count)
{
    if (p >= end)
        return false;
    u8 const head = *p++;
    // The low five bits are the type, the top three the number of big-endian count bytes: 41 01 00
    // in hex is type 1 with a count of 256. At most seven bytes keep the count below 2^56, so
    // multiplying it by 16 still fits 64 bits.
    type = head & 0x1f;
    int const width = head >> 5;
    if (end - p < width)
        return false;
    count = 0;
    for (int i = 0; i < width; ++i)
        count = (count << 8) | *p++;
    return true;
}

// Fills the cells from pos to data_end out of one stream. The end element has to arrive exactly
// when the cells are used up; a block left short is refused.
bool generate_block_data(track_builder &b, u8 const *p, u8 const *end, u32 pos, u32 data_end)
{
    while (true)
    {
        u32 type;
        u64 count;
        if (!read_element(p, end, type, count))
            return false;
        switch (type)
        {
        case 0:
            return pos == data_end;
        case 1:
            // Checked before anything is written, so pos cannot pass data_end and the next
            // subtraction cannot wrap. With 100 cells left, 12 raw bytes (96 cells) fit and 13 do
            // not.
            if (count > u64(data_end - pos) / 8 || u64(end - p) < count)
                return false;
            for (u64 i = 0; i < count * 8; ++i)
                b.raw(pos, (p[i >> 3] >> (7 - (i & 7))) & 1);
            p += count;
            break;
        case 2:
        case 3:
            if (count > u64(data_end - pos) / 16 || u64(end - p) < count)
                return false;
            for (u64 i = 0; i < count * 8; ++i)
                b.mfm(pos, (p[i >> 3] >> (7 - (i & 7))) & 1);
            p += count;
            break;
        case 5:
            // The count is in data bytes, 16 weak cells each, and no stream bytes follow the
            // element.
            if (count > u64(data_end - pos) / 16)
                return false;
            for (u64 i = 0; i < count * 16; ++i)
                b.weak(pos);
            break;
        default:
            return false;
        }
    }
}

// One run of a gap description: a length in cells (or none) and its pattern.
struct gap_run
{
    bool has_length;
    u64 length;
    u8 const *pattern;
    u32 bits;
};

// The runs of a description, its total length, and where its end element leaves the stream.
bool parse_description(u8 const *&p, u8 const *end, bool forward, std::vector<gap_run> &runs, u64 &total)
{
    runs.clear();
    total = 0;
    bool pending = false, last_sample = false, any_length = false;
    u64 pending_length = 0;
    // Reading through a copy settles the total, any_length and the bounds of each pattern before p
    // moves. The second pass then leaves p just after the end element, where mode 3 finds its
    // backward description.
    u8 const *scan = p;
    // First pass: the lengths and the end element.
    while (true)
    {
        u32 type;
        u64 count;
        if (!read_element(scan, end, type, count))
            return false;
        if (type == 0)
            break;
        if (type == 1)
        {
            any_length = true;
            total += count * 2;
            if (count > (u64(1) << 40))
                return false;
        }
        else if (type == 2)
        {
            if (count > 128 || u64(end - scan) < (count + 7) / 8)
                return false;
            scan += (count + 7) / 8;
        }
        else
            return false;
    }
    // Second pass: the pairs.
    while (true)
    {
        u32 type = 0;
        u64 count = 0;
        if (!read_element(p, end, type, count))
            return false;
        if (type == 0)
            break;
        if (type == 1)
        {
            if (pending)
                return false;
            pending = true;
            pending_length = count * 2;
            last_sample = false;
        }
        else
        {
            // Two samples in a row are refused, so a sample without a length can only come first,
            // and in a forward description it must be the only run. A sample of 0 bits would make
            // the pattern cycle 0 and the remainder by it undefined.
            if (last_sample || !count || (forward && any_length && !pending))
                return false;
            runs.push_back({pending, pending_length, p, u32(count)});
            p += (count + 7) / 8;
            pending = false;
            last_sample = true;
        }
    }
    return true;
}

bool generate_gap_from_description(track_builder &b, u8 const *&p, u8 const *end, u32 start, u32 size, bool forward)
{
    std::vector<gap_run> runs;
    u64 total = 0;
    if (!parse_description(p, end, forward, runs, total) || total > size)
        return false;
    u64 const excess = size - total;
    // The runs' spans inside the segment.
    std::vector<std::pair<u64, u64>> spans;
    if (forward)
    {
        u64 at = 0;
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            // The run that reaches the described total also takes the excess. With size 100 and
            // two runs of 32 cells, the spans are 0 to 32 and 32 to 100.
            u64 length = runs[i].has_length ? runs[i].length : size;
            if (runs[i].has_length && at + length >= total)
                length = size - at;
            spans.push_back({at, std::min<u64>(at + length, size)});
            at = spans.back().second;
        }
    }
    else
    {
        u64 at = size;
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            // Backward runs are listed from the segment's end towards its start, and the first one
            // takes the excess. With size 100 and runs of 16 and 32 cells, the spans are 32 to
            // 100, then 0 to 32.
            u64 length = runs[i].has_length ? runs[i].length + (i == 0 ? excess : 0) : excess;
            length = std::min(length, at);
            spans.push_back({at - length, at});
            at -= length;
        }
    }
    u64 written = 0;
    for (auto const &s : spans)
        written += s.second - s.first;
    // The spans must cover the segment exactly. A description without runs covers nothing, so it
    // passes only for a segment of size 0.
    if (written != size)
        return false;

    // Written in ascending order so that the clocks see the bit before them.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = forward ? i : runs.size() - 1 - i;
    for (std::size_t i : order)
    {
        u32 const cycle = 2 * runs[i].bits;
        u32 pos = start + u32(spans[i].first);
        for (u64 c = spans[i].first; c < spans[i].second; ++c)
        {
            u32 const phase = forward ? u32((c - spans[i].first) % cycle) : u32(-u32(spans[i].second - c)) % cycle;
            b.pattern_cell(pos, runs[i].pattern, runs[i].bits, phase);
        }
    }
    return true;
}

u64 gap_description_to_reserved_size(u8 const *&p, u8 const *end, bool &ok)
{
    // Adds up the lengths and steps over the patterns, leaving p after the end element, so two
    // calls in a row measure the forward and then the backward description. ok is only cleared
    // here; the caller sets it to true first.
    u64 total = 0;
    while (true)
    {
        u32 type;
        u64 count;
        if (!read_element(p, end, type, count))
        {
            ok = false;
            return 0;
        }
        if (type == 0)
            return total;
        if (type == 1)
            total += count * 2;
        else if (type == 2)
        {
            if (u64(end - p) < (count + 7) / 8)
            {
                ok = false;
                return 0;
            }
            p += (count + 7) / 8;
        }
        else
        {
            ok = false;
            return 0;
        }
    }
}

// A gap of `size` cells from `start`; the splice found, relative to the gap.
bool generate_block_gap(track_builder &b, u32 mode, u32 start, u32 size, u8 fill, s64 wanted, u8 const *stream,
                        u8 const *end, u32 &splice)
{
    // A wanted splice must keep 16 cells clear at both ends of the gap, and the -1 passed for
    // blocks before the last fails at once. In a gap of 100 cells, 84 is accepted in mode 0 but
    // not in the others.
    auto const usable = [&](bool mode0)
    { return wanted >= 16 && (mode0 ? wanted <= s64(size) - 16 : wanted < s64(size) - 16); };
    u32 pos = start;
    switch (mode)
    {
    case 0:
    {
        splice = usable(true) ? u32(wanted) : size / 2;
        for (u32 c = 0; c < splice; ++c)
            b.pattern_cell(pos, &fill, 8, c % 16);
        // The fill is counted up from the gap's start and back from its end. With an odd size, one
        // plain 0 cell goes between them, or the two parts would disagree on which cells are
        // clocks.
        if (size & 1)
            b.raw(pos, false);
        // Taking the phase from the cells left makes the fill byte end whole at the gap's end:
        // with 50 left it starts at phase 14, and the last cell has phase 15.
        while (pos < start + size)
            b.pattern_cell(pos, &fill, 8, u32(-u32(start + size - pos)) % 16);
        return true;
    }
    case 1:
        splice = usable(false) ? u32(wanted) : 0;
        return generate_gap_from_description(b, stream, end, start, size, true);
    case 2:
        splice = usable(false) ? u32(wanted) : size;
        return generate_gap_from_description(b, stream, end, start, size, false);
    case 3:
    {
        if (usable(false))
            splice = u32(wanted);
        else
        {
            bool ok = true;
            u8 const *p = stream;
            // With no usable wanted splice, it goes in the middle of the cells that neither
            // description claims. For 32 forward, 48 backward and a size of 200, that is 32 + 60 =
            // 92.
            u64 const forward = gap_description_to_reserved_size(p, end, ok);
            u64 const backward = gap_description_to_reserved_size(p, end, ok);
            if (!ok || forward + backward > size)
                return false;
            splice = u32(forward + (size - forward - backward) / 2);
        }
        // A part smaller than its described lengths is refused inside the call, so a wanted splice
        // needs no measuring beforehand.
        if (!generate_gap_from_description(b, stream, end, start, splice, true))
            return false;
        u32 rest_start = start + splice;
        u32 rest = size - splice;
        if (size & 1)
        {
            if (!rest)
                return false;
            u32 p = rest_start;
            b.raw(p, false);
            ++rest_start;
            --rest;
        }
        return generate_gap_from_description(b, stream, end, rest_start, rest, false);
    }
    default:
        return false;
    }
}

// Only the duration changes, so bits, weak cells and the splice flips made earlier survive.
void timing_set(std::vector<u32> &cells, u32 start, u32 end, u32 duration)
{
    for (u32 i = start; i < end && i < cells.size(); ++i)
        cells[i] = (cells[i] & floppy_image::CELL_TYPE_MASK) | duration;
}

// Positions in building order, before the rotation. The gap runs from data_end to end and is empty
// when the two are equal.
struct block_span
{
    u32 data_start;
    u32 data_end;
    u32 end;
};

bool generate_timings(track_info const &t, std::vector<u32> &cells, std::vector<block_span> const &blocks)
{
    auto const data = [&](std::size_t i, u32 d)
    {
        // Block numbers past the last are skipped, so the fixed lists below also work for tracks
        // with fewer blocks.
        if (i < blocks.size())
            timing_set(cells, blocks[i].data_start, blocks[i].data_end, d);
    };
    auto const gap = [&](std::size_t i, u32 d)
    {
        if (i < blocks.size())
            timing_set(cells, blocks[i].data_end, blocks[i].end, d);
    };
    switch (t.type)
    {
    case 2:
        return true;
    case 3:
        gap(3, 1890), data(4, 1890), gap(4, 1990), data(5, 1990), gap(5, 2090), data(6, 2090);
        return true;
    case 4:
        // The last gap is set first so that a later entry can replace it: with two blocks, gap 1
        // is the last gap and ends up at 2090. blocks is not empty, as generate_track refuses a
        // block count of 0.
        timing_set(cells, blocks.back().data_end, u32(cells.size()), 1890);
        data(0, 1890), gap(0, 1990), data(1, 1990), gap(1, 2090), data(2, 2090);
        return true;
    case 5:
        data(5, 2100);
        return true;
    case 6:
        data(1, 2200), data(2, 1800);
        return true;
    case 7:
        data(1, 2100);
        return true;
    case 8:
        data(1, 2200), data(2, 2100), data(4, 1900), data(5, 1800), data(6, 1700);
        return true;
    case 9:
    {
        u64 const at = u64(t.block_count) * 32 + 12;
        if (at + 4 > t.data_size)
            return false;
        u32 const key = ipf_format::ipf_decode::r32(t.data + at);
        // Bit i - 1 of the key chooses for block i: with a key of 5, blocks 1 and 3 get 1900 and
        // block 2 gets 2100. Block 0 keeps 2000, and blocks from 33 on have no bit and get 2100.
        for (u32 i = 1; i < t.block_count; ++i)
            data(i, (i - 1 < 32 && ((key >> (i - 1)) & 1)) ? 1900 : 2100);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

u32 ipf_format::ipf_decode::r32(u8 const *p) noexcept
{
    return flopio::be32(p);
}

u32 ipf_format::ipf_decode::rb(u8 const *&p, int count) noexcept
{
    u32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | *p++;
    return v;
}

u32 ipf_format::ipf_decode::crc32r(u8 const *data, u32 size)
{
    // The record with its CRC field counted as zeros.
    static constexpr u8 zeros[4] = {};
    util::crc32_creator crc;
    crc.append(data, std::min<u32>(size, 8));
    if (size > 8)
        crc.append(zeros, std::min<u32>(size - 8, 4));
    if (size > 12)
        crc.append(data + 12, size - 12);
    return crc.finish();
}

ipf_format::ipf_decode::track_info *ipf_format::ipf_decode::get_index(u32 idx)
{
    // Growing may move the table, so a returned pointer holds only until the next call. Slots that
    // no record names stay empty, and generate_tracks passes over them.
    if (idx > MAX_KEY)
        return nullptr;
    if (idx >= tinfos.size())
        tinfos.resize(idx + 1);
    return &tinfos[idx];
}

bool ipf_format::ipf_decode::parse_info(u8 const *info)
{
    type = r32(info + 12);
    if (type != 1)
        return false;
    encoder_type = r32(info + 16);
    encoder_revision = r32(info + 20);
    release = r32(info + 24);
    revision = r32(info + 28);
    origin = r32(info + 32);
    // These limits start at 0 and parse_imge tests against them, so INFO has to come before the
    // IMGE records of any track but cylinder 0, head 0.
    min_cylinder = r32(info + 36);
    max_cylinder = r32(info + 40);
    min_head = r32(info + 44);
    max_head = r32(info + 48);
    credit_day = r32(info + 52);
    credit_time = r32(info + 56);
    for (int i = 0; i < 4; ++i)
        platform[i] = r32(info + 60 + 4 * i);
    for (int i = 0; i < 5; ++i)
        extra[i] = r32(info + 76 + 4 * i);
    return true;
}

bool ipf_format::ipf_decode::parse_imge(u8 const *imge)
{
    // The key at offset 64 joins this record to the DATA record with the same key.
    track_info *const t = get_index(r32(imge + 64));
    if (!t)
        return false;
    t->cylinder = r32(imge + 12);
    if (t->cylinder < min_cylinder || t->cylinder > max_cylinder)
        return false;
    t->head = r32(imge + 16);
    if (t->head < min_head || t->head > max_head)
        return false;
    t->type = r32(imge + 20);
    t->sigtype = r32(imge + 24);
    t->size_bytes = r32(imge + 28);
    t->index_bytes = r32(imge + 32);
    t->index_cells = r32(imge + 36);
    t->datasize_cells = r32(imge + 40);
    t->gapsize_cells = r32(imge + 44);
    t->size_cells = r32(imge + 48);
    t->block_count = r32(imge + 52);
    t->process = r32(imge + 56);
    t->weak_bits = r32(imge + 60);
    t->reserved[0] = r32(imge + 68);
    t->reserved[1] = r32(imge + 72);
    t->reserved[2] = r32(imge + 76);
    t->info_set = true;
    return true;
}

bool ipf_format::ipf_decode::parse_data(u8 const *d, u32 &pos, u32 max_extra_size)
{
    track_info *const t = get_index(r32(d + 24));
    if (!t)
        return false;
    t->data_size = r32(d + 12);
    t->data_size_bits = r32(d + 16);
    t->data = d + 28;
    // pos already stands behind the 28-byte record, so max_extra_size is what remains of the file.
    // The extra block has a CRC of its own, apart from the record's.
    if (t->data_size > max_extra_size)
        return false;
    util::crc32_creator crc;
    crc.append(t->data, t->data_size);
    if (crc.finish() != r32(d + 20))
        return false;
    pos += t->data_size;
    return true;
}

bool ipf_format::ipf_decode::scan_one_tag(std::vector<u8> &data, u32 &pos, u8 *&tag, u32 &tsize)
{
    if (data.size() - pos < 12)
        return false;
    tag = data.data() + pos;
    tsize = r32(tag + 4);
    // The minimum of 12 covers the tag, length and CRC fields, and it makes each pass of
    // scan_all_tags move forward.
    if (tsize < 12 || tsize > data.size() - pos)
        return false;
    if (crc32r(tag, tsize) != r32(tag + 8))
        return false;
    pos += tsize;
    return true;
}

bool ipf_format::ipf_decode::scan_all_tags(std::vector<u8> &data)
{
    u32 pos = 0;
    u32 const size = u32(data.size());
    while (pos < size)
    {
        u8 *tag;
        u32 tsize;
        if (!scan_one_tag(data, pos, tag, tsize))
            return false;
        // Each known record has one exact length, which lets the parsers read fixed offsets
        // without bounds checks of their own.
        if (!std::memcmp(tag, "CAPS", 4))
        {
            if (tsize != 12)
                return false;
        }
        else if (!std::memcmp(tag, "INFO", 4))
        {
            if (tsize != 96 || !parse_info(tag))
                return false;
        }
        else if (!std::memcmp(tag, "IMGE", 4))
        {
            if (tsize != 80 || !parse_imge(tag))
                return false;
        }
        else if (!std::memcmp(tag, "DATA", 4))
        {
            if (tsize != 28 || !parse_data(tag, pos, size - pos))
                return false;
        }
        else
            return false;
    }
    return true;
}

bool ipf_format::ipf_decode::generate_tracks(floppy_image *image)
{
    for (track_info &t : tinfos)
    {
        // A slot with only one of its two records is refused.
        if (t.info_set != (t.data != nullptr))
            return false;
        if (t.info_set && !generate_track(&t, image))
            return false;
    }
    return true;
}

bool ipf_format::ipf_decode::generate_track(track_info *t, floppy_image *image)
{
    // A track of 0 cells is no error; nothing is generated for it.
    if (!t->size_cells)
        return true;
    if (!t->block_count || u64(t->data_size) < u64(t->block_count) * 32)
        return false;
    if (t->cylinder > u32(INT32_MAX) || t->head > u32(INT32_MAX) ||
        !flopio::in_geometry(*image, int(t->cylinder), int(t->head)))
        return false;

    // The track length from its blocks.
    u64 length = 0;
    for (u32 i = 0; i < t->block_count; ++i)
    {
        u8 const *const desc = t->data + 32 * i;
        // A gap under 8 cells counts as none. The building loop repeats this rule, and the two
        // must agree or pos would not end at size.
        u32 const gap = r32(desc + 4);
        length += u64(r32(desc)) + (gap < 8 ? 0 : gap);
        if (length > MAX_TRACK_CELLS)
            return false;
    }
    // This refuses an empty track too, since 0 >= 0, so the remainders by size below are defined.
    if (t->index_cells >= length)
        return false;
    u32 const size = u32(length);

    std::vector<u32> cells(size, CELL_BIT0);
    track_builder b(cells);
    std::vector<block_span> blocks;
    u8 const *const end = t->data + t->data_size;
    u32 pos = 0;
    u32 last_splice = 0;
    for (u32 i = 0; i < t->block_count; ++i)
    {
        u8 const *const desc = t->data + 32 * i;
        u32 const data_cells = r32(desc);
        u32 const gap_raw = r32(desc + 4);
        u32 const gap_cells = gap_raw < 8 ? 0 : gap_raw;
        u32 const gap_offset = r32(desc + 8);
        u32 const mode = r32(desc + 20);
        u8 const fill = u8(r32(desc + 24));
        u32 const data_offset = r32(desc + 28);
        if (mode > 3 || data_offset >= t->data_size)
            return false;
        u32 const data_end = pos + data_cells;
        if (!generate_block_data(b, t->data + data_offset, end, pos, data_end))
            return false;
        s64 wanted = -1;
        if (i == t->block_count - 1)
        {
            // The splice is wanted where the index falls, counted from this block's data end. With
            // size 100000, index_cells 200 and data_end 99000, w is 800, and cell 99800 becomes
            // cell 0 after the rotation.
            s64 const w = (s64(size) - s64(t->index_cells)) - s64(data_end);
            if (w > 0)
                wanted = w;
        }
        u32 splice = 0;
        if (gap_cells)
        {
            u8 const *const stream = (mode && gap_offset < t->data_size) ? t->data + gap_offset : end;
            if (mode && gap_offset >= t->data_size)
                return false;
            if (!generate_block_gap(b, mode, data_end, gap_cells, fill, wanted, stream, end, splice))
                return false;
        }
        blocks.push_back({pos, data_end, data_end + gap_cells});
        last_splice = data_end + splice;
        pos = data_end + gap_cells;
    }
    if (pos != size)
        return false;

    // Three flipped cells at the splice, where a write would have stopped.
    for (u32 i = 0; i < 3; ++i)
    {
        // The remainder wraps a splice at the track's end round to its start. Weak cells match
        // neither type and stay as they are.
        u32 &cell = cells[(u64(last_splice) + i) % size];
        u32 const type = cell & floppy_image::CELL_TYPE_MASK;
        if (type == fmt::CELL_BIT0)
            cell = (cell & ~floppy_image::CELL_TYPE_MASK) | fmt::CELL_BIT1;
        else if (type == fmt::CELL_BIT1)
            cell = (cell & ~floppy_image::CELL_TYPE_MASK) | fmt::CELL_BIT0;
    }
    if (!generate_timings(*t, cells, blocks))
        return false;
    // The last index_cells cells move to the front, so each position, the splice's included,
    // shifts up by index_cells modulo size.
    std::rotate(cells.begin(), cells.end() - t->index_cells, cells.end());
    fmt::generate_track_from_levels(int(t->cylinder), int(t->head), cells,
                                    int((u64(t->index_cells) + last_splice) % size), image);
    return true;
}

bool ipf_format::ipf_decode::parse(std::vector<u8> &data, floppy_image *image)
{
    image->set_variant(floppy_image::DSDD);
    // Starts afresh with keys 0 to 168; get_index adds slots for higher ones.
    tinfos.assign(169, track_info());
    return scan_all_tags(data) && generate_tracks(image);
}

int ipf_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 h[12];
    // The 12 bytes compared include the stored CRC, so the whole first record is matched at once.
    return flopio::read(io, 0, h, sizeof(h)) && !std::memcmp(h, refh, sizeof(h)) ? SCORE_SIGNATURE : 0;
}

bool ipf_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)form_factor;
    (void)variants;
    std::vector<u8> data;
    if (!flopio::read_all(io, data, 0xffffffffu))
        return false;
    ipf_decode dec;
    return dec.parse(data, image);
}
