// PC tracks: the IBM layouts written from sector lists, and the sectors read back from the bits
// of a track. Sizes come from files: the layout is measured in 64 bits and checked against the
// track before a cell is written; the extractors read every field with wrap-around and keep at
// most 100 marks of each kind.
#include "flopimg.h"

#include "lib/util/hashing.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace
{

using fmt = floppy_image_format_t;

constexpr std::size_t MAX_MARKS = 100;

struct pc_layout
{
    bool mfm;
    u32 gap_byte;
    int sync_bytes;
    int sector_overhead;    // bytes of sync runs, marks, ID fields and CRCs of one sector
    int missing_data_bytes; // gap bytes standing for a missing data field, besides its data
};

constexpr pc_layout MFM_LAYOUT{true, 0x4e, 12, 40, 18};
constexpr pc_layout FM_LAYOUT{false, 0xff, 6, 22, 9};

// The track's cells packed eight to a byte, first cell highest, as
// generate_track_from_bitstream takes them. Everything but the final fill is whole 16-cell
// words; each byte's MFM clock follows the cell before it, which for a byte is its data bit 0.
class packed_cells
{
public:
    packed_cells(bool mfm, std::size_t cells) : m_mfm(mfm), m_bytes(cells / 8 + 2, 0) {}

    void word(u32 cells)
    {
        room(1);
        put(u16(cells));
        m_last = cells & 1;
    }
    void byte(u8 value) { word(cells_of(value, m_last)); }
    // A run of one value: every word but the first after a cell of the value itself.
    void bytes(u8 value, s64 count)
    {
        if (count <= 0)
            return;
        room(count);
        put(cells_of(value, m_last));
        u16 const rest = cells_of(value, value & 1);
        for (s64 i = 1; i < count; ++i)
            put(rest);
        m_last = value & 1;
    }
    void copy(u8 const *data, s64 count)
    {
        if (count <= 0)
            return;
        room(count);
        bool prev = m_last;
        for (s64 i = 0; i < count; ++i)
        {
            put(cells_of(data[i], prev));
            prev = data[i] & 1;
        }
        m_last = prev;
    }
    // The last n < 16 cells of the track, the low n bits of value.
    void tail(int n, u32 value)
    {
        if (n <= 0)
            return;
        room(1);
        u32 const cells = (value << (16 - n)) & 0xffff;
        m_bytes[m_at] = u8(cells >> 8);
        m_bytes[m_at + 1] = u8(cells);
        m_tail = n;
    }
    s64 size() const noexcept { return s64(m_at) * 8 + m_tail; }
    u8 const *data() const noexcept { return m_bytes.data(); }

private:
    u16 cells_of(u8 value, bool prev) const noexcept
    {
        return m_mfm ? fmt::MFM_CELLS[prev][value] : u16(fmt::MFM_CELLS[1][value] | 0xaaaa);
    }
    void room(s64 words)
    {
        std::size_t const need = m_at + std::size_t(words) * 2;
        if (need > m_bytes.size())
            m_bytes.resize(std::max(need, m_bytes.size() * 2));
    }
    void put(u16 cells) noexcept
    {
        m_bytes[m_at] = u8(cells >> 8);
        m_bytes[m_at + 1] = u8(cells);
        m_at += 2;
    }

    bool m_mfm;
    std::vector<u8> m_bytes;
    std::size_t m_at = 0;
    int m_tail = 0;
    bool m_last = false;
};

// The data bits of a 16-cell word: its second, fourth ... cells.
constexpr u8 data_bits(u16 cells) noexcept
{
    u8 value = 0;
    for (int i = 7; i >= 0; --i)
        value = u8((value << 1) | ((cells >> (2 * i)) & 1));
    return value;
}

// A mark: three A1 syncs and the mark byte in MFM, one clocked word in FM. The CRC starts with
// it.
void put_mark(pc_layout const &layout, packed_cells &cells, util::crc16_creator &crc, u8 mfm_mark, u16 fm_mark)
{
    crc.reset();
    if (layout.mfm)
    {
        constexpr u8 SYNC = data_bits(0x4489);
        u8 const bytes[4] = {SYNC, SYNC, SYNC, mfm_mark};
        for (int i = 0; i < 3; ++i)
            cells.word(0x4489);
        cells.byte(mfm_mark);
        crc.append(bytes, 4);
    }
    else
    {
        u8 const mark = data_bits(fm_mark);
        cells.word(fm_mark);
        crc.append(&mark, 1);
    }
}

void put_crc(packed_cells &cells, u16 crc)
{
    cells.byte(u8(crc >> 8));
    cells.byte(u8(crc));
}

[[noreturn]] void layout_error(int track, int head, int cell_count, s64 size)
{
    throw std::invalid_argument(util::string_format(
        "Incorrect layout on track %d head %d, expected_size=%d, current_size=%d", track, head, cell_count, size));
}

} // namespace

namespace
{

void build_pc_track(pc_layout const &layout, int track, int head, floppy_image *image, int cell_count, int sector_count,
                    fmt::desc_pc_sector const *sects, int gap_3, int gap_4a, int gap_1, int gap_2)
{
    sector_count = std::max(sector_count, 0);
    s64 data_total = 0;
    for (int i = 0; i < sector_count; ++i)
    {
        if (sects[i].actual_size < 0)
            throw std::invalid_argument(
                util::string_format("Invalid sector size %d on track %d head %d", sects[i].actual_size, track, head));
        data_total += sects[i].actual_size;
    }

    // The index field and gap 1, measured before anything is written.
    s64 const lead =
        (gap_4a != -1 ? (s64(std::max(gap_4a, 0)) + layout.sync_bytes + (layout.mfm ? 4 : 1)) : 0) + std::max(gap_1, 0);
    s64 const min = (data_total + s64(sector_count) * (s64(gap_2) + layout.sector_overhead)) * 16 + lead * 16;
    if (cell_count < min)
        layout_error(track, head, cell_count, min);
    if (sector_count > 1 && cell_count < min + s64(gap_3) * (sector_count - 1) * 16)
        gap_3 = int(((cell_count - min) >> 4) / (sector_count - 1));

    // The whole layout, gaps included, must also fit: gaps below zero write nothing.
    s64 need = lead * 16;
    for (int i = 0; i < sector_count; ++i)
    {
        bool const last = i == sector_count - 1;
        need += (layout.sync_bytes + (layout.mfm ? 4 : 1) + 4 + 2 + s64(std::max(gap_2, 0))) * 16;
        if (sects[i].data)
            need += (layout.sync_bytes + (layout.mfm ? 4 : 1) + s64(sects[i].actual_size) + 2 +
                     (last ? 0 : s64(std::max(gap_3, 0)))) *
                    16;
        else
            need += std::max<s64>((last ? 0 : s64(gap_3)) + sects[i].actual_size + layout.missing_data_bytes, 0) * 16;
    }
    if (need > cell_count)
        layout_error(track, head, cell_count, need);

    packed_cells cells(layout.mfm, std::size_t(cell_count));
    util::crc16_creator crc;
    if (gap_4a != -1)
    {
        cells.bytes(u8(layout.gap_byte), gap_4a);
        cells.bytes(0x00, layout.sync_bytes);
        if (layout.mfm)
        {
            for (int i = 0; i < 3; ++i)
                cells.word(0x5224);
            cells.byte(0xfc);
        }
        else
            cells.word(0xf77a);
    }
    cells.bytes(u8(layout.gap_byte), gap_1);

    for (int i = 0; i < sector_count; ++i)
    {
        fmt::desc_pc_sector const &s = sects[i];
        bool const last = i == sector_count - 1;

        cells.bytes(0x00, layout.sync_bytes);
        put_mark(layout, cells, crc, 0xfe, 0xf57e);
        u8 const id[4] = {s.track, s.head, s.sector, s.size};
        cells.copy(id, 4);
        crc.append(id, 4);
        put_crc(cells, crc.finish());
        cells.bytes(u8(layout.gap_byte), gap_2);

        if (s.data)
        {
            cells.bytes(0x00, layout.sync_bytes);
            put_mark(layout, cells, crc, s.deleted ? 0xf8 : 0xfb, s.deleted ? 0xf56a : 0xf56f);
            cells.copy(s.data, s.actual_size);
            crc.append(s.data, u32(s.actual_size));
            put_crc(cells, u16(crc.finish() ^ (s.bad_crc ? 0xffff : 0)));
            if (!last)
                cells.bytes(u8(layout.gap_byte), gap_3);
        }
        else
            cells.bytes(u8(layout.gap_byte), (last ? 0 : s64(gap_3)) + s.actual_size + layout.missing_data_bytes);
    }

    cells.bytes(u8(layout.gap_byte), (cell_count - cells.size()) / 16);
    int const r = int(cell_count - cells.size());
    cells.tail(r, (layout.mfm ? 0x9254u : 0xffffu) >> (16 - r));
    // The splice at the index, an empty track included.
    image->set_write_splice_position(track, head, 0);
    fmt::generate_track_from_bitstream(track, head, cells.data(), int(cells.size()), image);
}

} // namespace

void floppy_image_format_t::build_pc_track_mfm(int track, int head, floppy_image *image, int cell_count,
                                               int sector_count, desc_pc_sector const *sects, int gap_3, int gap_4a,
                                               int gap_1, int gap_2)
{
    check_track(image, track, head, 0);
    build_pc_track(MFM_LAYOUT, track, head, image, cell_count, sector_count, sects, gap_3, gap_4a, gap_1, gap_2);
}

void floppy_image_format_t::build_pc_track_fm(int track, int head, floppy_image *image, int cell_count,
                                              int sector_count, desc_pc_sector const *sects, int gap_3, int gap_4a,
                                              int gap_1, int gap_2)
{
    check_track(image, track, head, 0);
    build_pc_track(FM_LAYOUT, track, head, image, cell_count, sector_count, sects, gap_3, gap_4a, gap_1, gap_2);
}

void floppy_image_format_t::build_wd_track_mfm(int track, int head, floppy_image *image, int cell_count,
                                               int sector_count, desc_pc_sector const *sects, int gap_3, int gap_1,
                                               int gap_2)
{
    build_pc_track_mfm(track, head, image, cell_count, sector_count, sects, gap_3, -1, gap_1, gap_2);
}

void floppy_image_format_t::build_wd_track_fm(int track, int head, floppy_image *image, int cell_count,
                                              int sector_count, desc_pc_sector const *sects, int gap_3, int gap_1,
                                              int gap_2)
{
    build_pc_track_fm(track, head, image, cell_count, sector_count, sects, gap_3, -1, gap_1, gap_2);
}

int floppy_image_format_t::calc_default_pc_gap3_size(u32 form_factor, int sector_length) noexcept
{
    if (form_factor == floppy_image::FORM_8IN)
        return 25;
    if (sector_length > 511)
        return form_factor == floppy_image::FORM_3_5IN ? 84 : 80;
    return form_factor == floppy_image::FORM_3_5IN ? 54 : 50;
}

namespace
{

// A track of 100 cells or more packed 64 to a word, first cell highest, with its first 128 cells
// repeated after the last: a read of up to 64 cells from any cell wraps round the index by
// itself.
class cyclic_cells
{
public:
    explicit cyclic_cells(fmt::bitstream const &bits) : m_size(u32(bits.size())), m_words((bits.size() + 191) / 64, 0)
    {
#if defined(__GLIBCXX__)
        // libstdc++ keeps the cells 64 to a word, first cell lowest.
        std::size_t const whole = bits.size() / 64;
        static_assert(sizeof(*bits.begin()._M_p) == sizeof(u64));
        u64 const *const words = bits.begin()._M_p;
        for (std::size_t w = 0; w < whole; ++w)
            m_words[w] = reversed(words[w]);
        if (std::size_t const rest = bits.size() % 64)
            m_words[whole] = reversed(words[whole] & ((u64(1) << rest) - 1));
#else
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                set(i);
#endif
        for (std::size_t i = bits.size(); i < bits.size() + 128; ++i)
            if (cell(i % bits.size()))
                set(i);
    }

    u32 size() const noexcept
    {
        return m_size;
    }

    // 64 cells from cell `at` < size() on, the first highest.
    u64 peek(u32 at) const noexcept
    {
        std::size_t const w = at / 64;
        unsigned const shift = at % 64;
        return shift ? (m_words[w] << shift) | (m_words[w + 1] >> (64 - shift)) : m_words[w];
    }

    // The 16 cells from cell `at` on, `at` counted round the track.
    u16 word(u64 at) const noexcept
    {
        return u16(peek(u32(at % m_size)) >> 48);
    }

    // The MFM data bytes of count 16-cell words from cell `at` on, round the track.
    void bytes(u32 at, u8 *out, std::size_t count) const noexcept
    {
        at %= m_size;
        for (; count >= 4; count -= 4, out += 4)
        {
            u32 const value = mfm_data(peek(at));
            out[0] = u8(value >> 24);
            out[1] = u8(value >> 16);
            out[2] = u8(value >> 8);
            out[3] = u8(value);
            at = advance(at, 64);
        }
        for (; count; --count, ++out)
        {
            *out = u8(mfm_data(peek(at) >> 48));
            at = advance(at, 16);
        }
    }

    // The first cell e >= from (and below size()) where the 16 cells ending `lag` cells before e
    // match value under mask, counted round the track; else size().
    template <u16 VALUE, u16 MASK> u32 next_end(u32 from, u32 lag) const noexcept
    {
        u32 const span = lag + 15;
        if (from < span)
        {
            // Windows that start before the index and end after it.
            u32 const start = find<VALUE, MASK>(m_size - span + from, m_size);
            if (start < m_size)
                return start - (m_size - span);
            from = span;
        }
        u32 const start = find<VALUE, MASK>(from - span, m_size - span);
        return start < m_size - span ? start + span : m_size;
    }

private:
    static u64 reversed(u64 x) noexcept
    {
        x = ((x >> 1) & 0x5555555555555555) | ((x & 0x5555555555555555) << 1);
        x = ((x >> 2) & 0x3333333333333333) | ((x & 0x3333333333333333) << 2);
        x = ((x >> 4) & 0x0f0f0f0f0f0f0f0f) | ((x & 0x0f0f0f0f0f0f0f0f) << 4);
        return __builtin_bswap64(x);
    }

    // The second, fourth ... cells of 64, first highest: the data bits of four MFM bytes.
    static u32 mfm_data(u64 x) noexcept
    {
        x &= 0x5555555555555555;
        x = (x | (x >> 1)) & 0x3333333333333333;
        x = (x | (x >> 2)) & 0x0f0f0f0f0f0f0f0f;
        x = (x | (x >> 4)) & 0x00ff00ff00ff00ff;
        x = (x | (x >> 8)) & 0x0000ffff0000ffff;
        return u32(x | (x >> 16));
    }

    u32 advance(u32 at, u32 cells) const noexcept
    {
        at += cells;
        return at >= m_size ? at - m_size : at;
    }

    bool cell(std::size_t i) const noexcept
    {
        return (m_words[i / 64] >> (63 - i % 64)) & 1;
    }
    void set(std::size_t i) noexcept
    {
        m_words[i / 64] |= u64(1) << (63 - i % 64);
    }

    // The first start in [from, to), to <= size(), of 16 cells matching value under mask, else
    // to. Each word tries its 64 starts at once, a bit for each: set in `ones` while the start's
    // cells have each 1 of the value, in `zeros` once one has a 1 where the value has a 0.
    template <u16 VALUE, u16 MASK> u32 find(u32 from, u32 to) const noexcept
    {
        u64 first = ~u64(0) >> (from % 64);
        for (std::size_t w = from / 64; w * 64 < to; ++w, first = ~u64(0))
        {
            u64 const high = m_words[w];
            u64 const low = m_words[w + 1];
            u64 ones = first;
            u64 zeros = 0;
#pragma GCC unroll 16
            for (int k = 0; k < 16; ++k)
            {
                u64 const cells = k ? (high << k) | (low >> (64 - k)) : high;
                if (!((MASK >> (15 - k)) & 1))
                    continue;
                if ((VALUE >> (15 - k)) & 1)
                    ones &= cells;
                else
                    zeros |= cells;
            }
            if (u64 const hits = ones & ~zeros)
                return u32(std::min<std::size_t>(to, w * 64 + std::size_t(std::countl_zero(hits))));
        }
        return to;
    }

    u32 m_size;
    std::vector<u64> m_words;
};

// Sector R from the bytes at `at`, the later copy of a number replacing the earlier.
void store_sector(fmt::sector_list &sectors, cyclic_cells const &cells, u8 r, u8 n, u32 at)
{
    if (sectors.size() <= r)
        sectors.resize(std::size_t(r) + 1);
    std::vector<u8> &data = sectors[r];
    data.resize(std::size_t(128) << n);
    cells.bytes(at, data.data(), data.size());
}

fmt::sector_list pair_ids_with_data(cyclic_cells const &cells, std::vector<u32> const &ids,
                                    std::vector<u32> const &datas, s64 min_distance, s64 max_distance)
{
    fmt::sector_list sectors;
    for (u32 id : ids)
    {
        u8 chrn[4];
        cells.bytes(id, chrn, 4);
        u8 const r = chrn[2];
        u8 const n = chrn[3];
        if (n > 7 || datas.empty())
            continue;
        auto const data = std::find_if(datas.begin(), datas.end(),
                                       [&](u32 d)
                                       {
                                           s64 const distance = s64(d) - s64(id);
                                           return distance >= min_distance && distance <= max_distance;
                                       });
        if (data != datas.end())
            store_sector(sectors, cells, r, n, *data);
    }
    return sectors;
}

void record(std::vector<u32> &list, u32 position)
{
    if (list.size() < MAX_MARKS)
        list.push_back(position);
}

} // namespace

floppy_image_format_t::sector_list floppy_image_format_t::extract_sectors_from_bitstream_mfm_pc(bitstream const &bits)
{
    if (bits.size() < 100)
        return {};
    cyclic_cells const cells(bits);
    u32 const n = cells.size();
    std::vector<u32> ids, datas;

    // The last cell of the next A1 sync from a cell on, a sync straddling the index included.
    auto const next_sync = [&cells](u32 from) { return cells.next_end<0x4489, 0xffff>(from, 0); };
    for (u32 i = next_sync(0); i < n;)
    {
        // The mark word after the sync, through any repeated syncs; one read past the end of
        // the stream is the last.
        u64 at = u64(i) + 1;
        u16 mark = cells.word(at);
        at += 16;
        bool dropped = false;
        while (mark == 0x4489)
        {
            if (at > n)
            {
                dropped = true;
                break;
            }
            mark = cells.word(at);
            at += 16;
        }

        bool const is_id = mark == 0x5554 || mark == 0x5555;
        bool const is_data = mark == 0x5545 || mark == 0x5544 || mark == 0x5549 || mark == 0x554a;
        if (dropped || (!is_id && !is_data))
        {
            i = next_sync(i + 1);
            continue;
        }
        record(is_id ? ids : datas, u32(at % n));
        if (at >= n)
            break;
        i = next_sync(u32(at));
    }

    return pair_ids_with_data(cells, ids, datas, 576, 1136);
}

floppy_image_format_t::sector_list floppy_image_format_t::extract_sectors_from_bitstream_fm_pc(bitstream const &bits)
{
    if (bits.size() < 100)
        return {};
    cyclic_cells const cells(bits);
    u32 const n = cells.size();
    std::vector<u32> ids, datas;

    // An ID mark ends at cell i; a data mark, its clocks masked, ends the cell before.
    for (u32 i = cells.next_end<0xf57e, 0xffff>(0, 0); i < n; i = cells.next_end<0xf57e, 0xffff>(i + 1, 0))
        record(ids, i + 1);
    for (u32 i = cells.next_end<0x7ab5, 0x7ffd>(0, 1); i < n; i = cells.next_end<0x7ab5, 0x7ffd>(i + 1, 1))
        record(datas, i + 1);

    return pair_ids_with_data(cells, ids, datas, 256, 512);
}

namespace
{

void get_geometry_pc(floppy_image *image, int cell_size, int &track_count, int &head_count, int &sector_count,
                     fmt::sector_list (*extract)(fmt::bitstream const &))
{
    image->get_actual_geometry(track_count, head_count);
    if (track_count == 0)
    {
        sector_count = 0;
        return;
    }
    int const probe = track_count < 21 ? 0 : 20;
    sector_count = int(extract(fmt::generate_bitstream_from_track(probe, 0, cell_size, image)).size());
}

void get_track_data_pc(int track, int head, floppy_image *image, int cell_size, int sector_size, int first_slot_count,
                       u8 *sectdata, fmt::sector_list (*extract)(fmt::bitstream const &))
{
    if (sector_size < 0)
        throw std::invalid_argument(
            util::string_format("Invalid sector size %d on track %d head %d", sector_size, track, head));
    fmt::sector_list const sectors = extract(fmt::generate_bitstream_from_track(track, head, cell_size, image));
    for (int number = 1; number <= first_slot_count; ++number)
    {
        u8 *const slot = sectdata + std::size_t(number - 1) * std::size_t(sector_size);
        std::size_t copied = 0;
        if (std::size_t(number) < sectors.size())
        {
            copied = std::min(sectors[number].size(), std::size_t(sector_size));
            std::memcpy(slot, sectors[number].data(), copied);
        }
        std::memset(slot + copied, 0, std::size_t(sector_size) - copied);
    }
}

} // namespace

void floppy_image_format_t::get_geometry_mfm_pc(floppy_image *image, int cell_size, int &track_count, int &head_count,
                                                int &sector_count)
{
    get_geometry_pc(image, cell_size, track_count, head_count, sector_count, &extract_sectors_from_bitstream_mfm_pc);
}

void floppy_image_format_t::get_geometry_fm_pc(floppy_image *image, int cell_size, int &track_count, int &head_count,
                                               int &sector_count)
{
    get_geometry_pc(image, cell_size, track_count, head_count, sector_count, &extract_sectors_from_bitstream_fm_pc);
}

void floppy_image_format_t::get_track_data_mfm_pc(int track, int head, floppy_image *image, int cell_size,
                                                  int sector_size, int sector_count, u8 *sectdata)
{
    get_track_data_pc(track, head, image, cell_size, sector_size, sector_count, sectdata,
                      &extract_sectors_from_bitstream_mfm_pc);
}

void floppy_image_format_t::get_track_data_fm_pc(int track, int head, floppy_image *image, int cell_size,
                                                 int sector_size, int sector_count, u8 *sectdata)
{
    get_track_data_pc(track, head, image, cell_size, sector_size, sector_count - 1, sectdata,
                      &extract_sectors_from_bitstream_fm_pc);
}
