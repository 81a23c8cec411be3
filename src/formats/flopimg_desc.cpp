// The track description language: generate_track runs a program of desc_e entries into a
// generation buffer, fills in the CRCs and turns the buffer into one track.
//
// Every entry's cell count is known before it runs. Once the buffer would pass the expected
// track size the program goes on counting only, so that a sector size or count taken from a
// file can never make it allocate more than one track, and the size error still reports the
// count the program produces.
#include "flopimg.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace
{

using fmt = floppy_image_format_t;

// Length given to each bit cell the programs write. It sits in bits 27..0 beside the cell type,
// which is why the clock repair can OR it into a cell.
constexpr u32 CELL = 1000;

bool is_bit1(u32 cell) noexcept
{
    return (cell & floppy_image::CELL_TYPE_MASK) == fmt::CELL_BIT1;
}

// A cell of the buffer read as a bit; cells past its end read as 0.
int cell_bit(std::vector<u32> const &buffer, s64 index) noexcept
{
    // Negative positions also read as 0, so the checksum loops can run over any span without a
    // bounds test of their own. The sign is tested first because the cast to u64 would turn a
    // negative index into a huge one.
    return (index >= 0 && u64(index) < buffer.size() && is_bit1(buffer[std::size_t(index)])) ? 1 : 0;
}

// Packs n consecutive cells into a number, first cell highest: cells 1, 0, 1 give 5. With n at 5
// or 8 the result stays inside the 32-entry and 256-entry decode tables it indexes.
u32 cell_bits(std::vector<u32> const &buffer, s64 index, int n) noexcept
{
    u32 value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 1) | u32(cell_bit(buffer, index + i));
    return value;
}

// The byte of the GCR5 group of ten cells at index.
u8 gcr5_group(std::vector<u32> const &buffer, s64 index) noexcept
{
    return u8((fmt::gcr5bw_tb[cell_bits(buffer, index, 5)] << 4) | fmt::gcr5bw_tb[cell_bits(buffer, index + 5, 5)]);
}

void raw_nibble(std::vector<u32> &buffer, u8 value)
{
    fmt::raw_w(buffer, 8, value, CELL);
}

bool valid_slot(int slot) noexcept
{
    // Slot numbers come from p1 of the program entries and index arrays of CRC_SLOT_COUNT
    // elements, so each use of p1 as a slot passes through here first.
    return slot >= 0 && slot < fmt::CRC_SLOT_COUNT;
}

[[noreturn]] void interleave_error(int interleave, s64 total)
{
    throw std::invalid_argument(
        util::string_format("Format error: interleave %d not appropriate for %d sectors per track", interleave, total));
}

} // namespace

// Entries that collect_crcs looks past when it searches for what follows a CRC. The range test
// depends on the enum keeping the CRC start entries and OP_CRC_END contiguous; an entry inserted
// between them would be taken as writing nothing.
bool floppy_image_format_t::type_no_data(int type) noexcept
{
    return type == OP_END || (type >= OP_CRC_CCITT_START && type <= OP_CRC_END) || type == OP_SECTOR_LOOP_START ||
           type == OP_SECTOR_LOOP_END;
}

// Tells whether the cell an entry writes first is an MFM clock, whose value depends on the data
// bit before it. Only such a cell has to be corrected after a CRC is filled in ahead of it.
bool floppy_image_format_t::type_data_mfm(int type, int p1, gen_crc_info const *crcs) noexcept
{
    switch (type)
    {
    case OP_MFM:
    case OP_MFM_BITS:
    case OP_TRACK_ID:
    case OP_HEAD_ID:
    case OP_HEAD_ID_SWAP:
    case OP_SECTOR_ID:
    case OP_SIZE_ID:
    case OP_TRACK_SIDE_ODD:
    case OP_TRACK_SIDE_EVEN:
    case OP_TRACK_SIDE_FM:
    case OP_SECTOR_INDEX_ODD:
    case OP_SECTOR_INDEX_EVEN:
    case OP_SECTORS_LEFT_ODD:
    case OP_SECTORS_LEFT_EVEN:
    case OP_SECTOR_DATA:
    case OP_SECTOR_DATA_ODD:
    case OP_SECTOR_DATA_EVEN:
        return true;
    // A CRC that directly follows another is MFM or not according to its slot's type, so the types
    // in crcs must be set before this is asked.
    case OP_CRC:
        return valid_slot(p1) && (crcs[p1].type == CRC_AMIGA || crcs[p1].type == CRC_CCITT);
    default:
        return false;
    }
}

// Cells reserved for a checksum, which must equal what the matching fixup writes. The Amiga one is
// 32 bits at two MFM cells each, hence 64; the CCITT ones are 16 bits at two cells each, hence 32;
// a GCR5 byte takes 10 cells and a GCR6 code 8.
int floppy_image_format_t::crc_cells_size(int type) noexcept
{
    switch (type)
    {
    case CRC_AMIGA:
        return 64;
    case CRC_CBM:
        return 10;
    case CRC_CCITT:
    case CRC_CCITT_FM:
        return 32;
    case CRC_MACHEAD:
        return 8;
    case CRC_FCS:
        return 20;
    case CRC_VICTOR_HEADER:
        return 10;
    case CRC_VICTOR_DATA:
        return 20;
    default:
        return 0;
    }
}

// Prepares the slots in two passes over the program. The first records the type of each slot, the
// second looks at what follows each CRC entry and needs all the types to judge a CRC followed by
// another CRC.
void floppy_image_format_t::collect_crcs(desc_e const *desc, gen_crc_info *crcs)
{
    // A write position of -1 means that no placeholder is waiting to be filled.
    for (int i = 0; i < CRC_SLOT_COUNT; ++i)
        crcs[i] = gen_crc_info{CRC_NONE, 0, 0, -1, false};

    for (int i = 0; desc[i].type != OP_END; ++i)
    {
        int const kind = [&]
        {
            switch (desc[i].type)
            {
            case OP_CRC_CCITT_START:
                return int(CRC_CCITT);
            case OP_CRC_CCITT_FM_START:
                return int(CRC_CCITT_FM);
            case OP_CRC_AMIGA_START:
                return int(CRC_AMIGA);
            case OP_CRC_CBM_START:
                return int(CRC_CBM);
            case OP_CRC_MACHEAD_START:
                return int(CRC_MACHEAD);
            case OP_CRC_FCS_START:
                return int(CRC_FCS);
            case OP_CRC_VICTOR_HEADER_START:
                return int(CRC_VICTOR_HEADER);
            case OP_CRC_VICTOR_DATA_START:
                return int(CRC_VICTOR_DATA);
            default:
                return int(CRC_NONE);
            }
        }();
        // Types are gathered for the whole program before it runs, so an OP_CRC entry can stand
        // ahead of the span it covers and still know how many cells to reserve.
        if (kind != CRC_NONE && valid_slot(desc[i].p1))
            crcs[desc[i].p1].type = kind;
    }

    for (int i = 0; desc[i].type != OP_END; ++i)
    {
        if (desc[i].type != OP_CRC || !valid_slot(desc[i].p1))
            continue;
        // Entries without cells are stepped over, so j ends on the entry that supplies the cell
        // right after the checksum, or on OP_END when there is none.
        int j = i + 1;
        while (desc[j].type != OP_END && type_no_data(desc[j].type))
            ++j;
        crcs[desc[i].p1].fixup_mfm_clock = desc[j].type != OP_END && type_data_mfm(desc[j].type, desc[j].p1, crcs);
    }
}

namespace
{

// The CRC-16 of polynomial 0x1021 over whole bytes, most significant bit first.
constexpr std::array<u16, 256> crc_table()
{
    std::array<u16, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
    {
        // The byte enters at the top of the register and is shifted out in eight steps. Byte 1
        // starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth shifts the top bit
        // out and leaves 0x1021.
        u16 crc = u16(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = u16((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<u16, 256> CRC_TABLE = crc_table();

} // namespace

// Computes the CRC of the data bits in cells start to end. Cells go in pairs of clock then data,
// in FM as in MFM, so only the odd offsets from start are read and both encodings share this
// routine. start must therefore fall on a clock cell.
u32 floppy_image_format_t::calc_crc_ccitt(std::vector<u32> const &buffer, int start, int end)
{
    // Less than one pair of cells has no CRC. The value returned lies outside 16 bits, so callers
    // can tell it from a real result. The subtraction is widened so that extreme positions can't
    // overflow it.
    if (s64(end) - start < 2)
        return 0xffffffff;
    u32 crc = 0xffff;
    int const pairs = (end - start) / 2;
    int i = 0;
    // Whole bytes of data bits through the table, while they lie inside the buffer.
    if (start >= 0)
        for (; i + 8 <= pairs && std::size_t(start) + 2 * std::size_t(i + 8) <= buffer.size(); i += 8)
        {
            // Points at the first data cell of the byte. The eighth data cell is 15 cells after
            // the byte's first clock, which the loop condition has already placed inside the
            // buffer.
            u32 const *const cells = buffer.data() + start + 2 * i + 1;
            u32 byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | u32(is_bit1(cells[2 * k]));
            // One table step equals eight passes of the bit loop below. The mask is needed because
            // crc is 32 bits wide and the shift would otherwise keep the bits pushed out of the
            // 16.
            crc = ((crc << 8) & 0xffff) ^ CRC_TABLE[((crc >> 8) ^ byte) & 0xff];
        }
    // Takes the bits left over when the span is not a whole number of bytes, and those outside the
    // buffer, which cell_bit reads as 0. It continues from the same crc, so the split between the
    // two loops doesn't alter the result.
    for (; i < pairs; ++i)
    {
        u32 const bit = u32(cell_bit(buffer, s64(start) + 2 * i + 1));
        u32 const feedback = ((crc >> 15) ^ bit) & 1;
        crc = (crc << 1) & 0xffff;
        if (feedback)
            crc ^= 0x1021;
    }
    return crc;
}

// XORs the data bits of the span together as 16-bit words. Offset 1 is bit 0 of the span and
// toggles 0x8000; offset 33 is bit 16, wraps to position 0 through the mask and toggles 0x8000
// again.
void floppy_image_format_t::fixup_crc_amiga(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u16 acc = 0;
    for (s64 i = 1; i < s64(crc->end) - crc->start; i += 2)
        if (cell_bit(buffer, crc->start + i))
            acc ^= u16(0x8000 >> ((i / 2) & 15));
    // The checksum field is 32 bits with the upper half zero. The upper half has to be written
    // first: the writer takes the first clock of the lower half from the cell just before it, at
    // write + 31.
    mfm_w(buffer, 16, 0, CELL, crc->write);
    mfm_w(buffer, 16, acc, CELL, crc->write + 32);
}

// XORs the bytes decoded back from the cells, ten cells per byte. Working from the buffer rather
// than from the sector data covers the ID bytes written by other entries in the same way.
void floppy_image_format_t::fixup_crc_cbm(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u8 acc = 0;
    for (s64 i = crc->start; i < crc->end; i += 10)
        acc ^= gcr5_group(buffer, i);
    gcr5_w(buffer, acc, CELL, crc->write);
}

void floppy_image_format_t::fixup_crc_ccitt(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u32 const value = calc_crc_ccitt(buffer, crc->start, crc->end);
    // An empty span gets 0xffff, the starting value of the CRC, instead of the out-of-range
    // marker.
    mfm_w(buffer, 16, value == 0xffffffff ? 0xffff : value, CELL, crc->write);
}

void floppy_image_format_t::fixup_crc_ccitt_fm(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u32 const value = calc_crc_ccitt(buffer, crc->start, crc->end);
    fm_w(buffer, 16, value == 0xffffffff ? 0xffff : value, CELL, crc->write);
}

void floppy_image_format_t::fixup_crc_machead(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    // Each 8-cell code decodes to a 6-bit value. Their XOR is masked to six bits because the
    // encode table has 64 entries, and goes back as one code.
    u8 acc = 0;
    for (s64 i = crc->start; i < crc->end; i += 8)
        acc ^= gcr6bw_tb[cell_bits(buffer, i, 8)];
    raw_w(buffer, 8, gcr6fw_tb[acc & 63], CELL, crc->write);
}

void floppy_image_format_t::fixup_crc_fcs(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    // Nothing is computed: the reserved cells become plain cells without transitions.
    raw_w(buffer, 20, 0, CELL, crc->write);
}

// An 8-bit sum of the decoded GCR5 bytes, wrapping modulo 256.
void floppy_image_format_t::fixup_crc_victor_header(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u8 sum = 0;
    for (s64 i = crc->start; i < crc->end; i += 10)
        sum = u8(sum + gcr5_group(buffer, i));
    gcr5_w(buffer, sum, CELL, crc->write);
}

// A 16-bit sum of the decoded GCR5 bytes, written low byte first: 0x1234 goes out as 0x34 at write
// and 0x12 ten cells later.
void floppy_image_format_t::fixup_crc_victor_data(std::vector<u32> &buffer, gen_crc_info const *crc)
{
    u16 sum = 0;
    for (s64 i = crc->start; i < crc->end; i += 10)
        sum = u16(sum + gcr5_group(buffer, i));
    gcr5_w(buffer, u8(sum), CELL, crc->write);
    gcr5_w(buffer, u8(sum >> 8), CELL, crc->write + 10);
}

// Fills each waiting placeholder and marks its slot as done, so repeated calls don't compute a
// checksum twice. Slots go in ascending order: if one checksum covers the cells of another, the
// covered one needs the lower slot number to be in place when it is read.
void floppy_image_format_t::fixup_crcs(std::vector<u32> &buffer, gen_crc_info *crcs)
{
    for (int i = 0; i < CRC_SLOT_COUNT; ++i)
    {
        gen_crc_info &crc = crcs[i];
        if (crc.write == -1)
            continue;
        // A placeholder always lies inside the buffer: the CRC entry wrote it.
        if (crc.write < 0 || u64(crc.write) + u64(crc_cells_size(crc.type)) > buffer.size())
        {
            crc.write = -1;
            continue;
        }
        switch (crc.type)
        {
        case CRC_AMIGA:
            fixup_crc_amiga(buffer, &crc);
            break;
        case CRC_CBM:
            fixup_crc_cbm(buffer, &crc);
            break;
        case CRC_CCITT:
            fixup_crc_ccitt(buffer, &crc);
            break;
        case CRC_CCITT_FM:
            fixup_crc_ccitt_fm(buffer, &crc);
            break;
        case CRC_MACHEAD:
            fixup_crc_machead(buffer, &crc);
            break;
        case CRC_FCS:
            fixup_crc_fcs(buffer, &crc);
            break;
        case CRC_VICTOR_HEADER:
            fixup_crc_victor_header(buffer, &crc);
            break;
        case CRC_VICTOR_DATA:
            fixup_crc_victor_data(buffer, &crc);
            break;
        default:
            break;
        }
        // The clock after the checksum was chosen while the placeholder still read as zeros. An
        // MFM clock is 1 only between two 0 data bits, so it is worked out again from the real
        // last bit at k - 1 and the next data bit at k + 1. If the checksum ends in 1, the clock
        // at k becomes 0.
        if (crc.fixup_mfm_clock)
        {
            s64 const k = s64(crc.write) + crc_cells_size(crc.type);
            // When nothing follows yet there is nothing to repair: the next MFM writer takes its
            // clock from the finished checksum. This happens when a loop pass ends with its CRC.
            if (u64(k) < buffer.size())
            {
                bool const zero_clock = (k > 0 && cell_bit(buffer, k - 1)) || cell_bit(buffer, k + 1);
                buffer[std::size_t(k)] = (zero_clock ? CELL_BIT0 : CELL_BIT1) | CELL;
            }
        }
        crc.write = -1;
    }
}

// Sizes of 128 or less, zero included, give 0; 512 is halved twice and gives 2.
int floppy_image_format_t::sector_size_code(int size) noexcept
{
    int code = 0;
    while (size > 128)
    {
        size >>= 1;
        ++code;
    }
    return code;
}

// Gives the sector index that belongs at physical place num. It walks the places in steps of
// interleave + 1 and counts steps until it lands on num. With 9 sectors and interleave 1 the walk
// to place 1 is 2, 4, 6, 8, 1, so place 1 holds index 5 and the track reads 0, 5, 1, 6, 2, 7, 3,
// 8, 4.
int floppy_image_format_t::calc_sector_index(int num, int interleave, int skew, int total_sectors, int track_head)
{
    if (total_sectors < 1)
        interleave_error(interleave, total_sectors);
    s64 e = 0;
    s64 i = 0;
    // Widened before adding 1 so that the largest int doesn't overflow, then reduced, which keeps
    // each step of the walk below the sector count in magnitude.
    s64 const step = (s64(interleave) + 1) % total_sectors;
    while (e != num)
    {
        e = (e + step) % total_sectors;
        // The remainder of a negative number is negative in C++, so a negative interleave needs
        // this to keep e between 0 and total_sectors - 1.
        if (e < 0)
            e += total_sectors;
        ++i;
        // The walk repeats after at most total_sectors steps, so a place not met by then can't be
        // reached. With 10 sectors and interleave 1 the steps of 2 meet only even places, and
        // place 1 ends here instead of looping forever. A num outside the track ends here too.
        if (i > total_sectors)
            interleave_error(interleave, total_sectors);
    }
    // The skew turns the order by that many sectors for each track side: index 5 with skew 2 on
    // side 3 of a 9-sector track gives 5 - 6 = -1, brought back to 8.
    s64 r = (i - s64(skew) * track_head) % total_sectors;
    if (r < 0)
        r += total_sectors;
    return int(r);
}

namespace
{

// One run of generate_track: the buffer, the values computed once, the loop and the budget.
class track_program
{
public:
    // The buffer must come in empty, as its size serves as the position on the track. The checksum
    // types are collected here because cells_of needs them from the first OP_CRC on.
    track_program(fmt::desc_e const *desc, int track, int head, fmt::desc_s const *sect, int sect_count, int track_size,
                  std::vector<u32> &buffer)
        : m_desc(desc), m_track(track), m_head(head), m_sect(sect), m_sect_count(sect_count), m_track_size(track_size),
          m_buffer(buffer), m_side(track * 2 + head)
    {
        fmt::collect_crcs(desc, m_crcs);
    }

    // Runs the program; the count of cells it produced.
    s64 run();
    // Hands over the slots still waiting after the run, those written since the last loop
    // boundary, for generate_track to fill.
    fmt::gen_crc_info *crcs() noexcept { return m_crcs; }

private:
    fmt::desc_s const &sector(int p1) const;
    s64 cells_of(fmt::desc_e const &entry) const;
    void emit(fmt::desc_e const &entry);
    // In counting mode the placeholders may not exist in the buffer, so nothing is filled in;
    // generate_track rejects such a run anyway.
    void fixup()
    {
        if (!m_over)
            fmt::fixup_crcs(m_buffer, m_crcs);
    }
    // Position on the track as if all counted cells had been written. It is held at INT_MAX
    // because the slots store int, while counts taken from large sectors may exceed that.
    int position() const noexcept { return int(std::min<s64>(s64(m_buffer.size()) + m_pending, INT_MAX)); }

    fmt::desc_e const *m_desc;
    int m_track;
    int m_head;
    fmt::desc_s const *m_sect;
    int m_sect_count;
    int m_track_size;
    std::vector<u32> &m_buffer;
    int m_side;
    fmt::gen_crc_info m_crcs[fmt::CRC_SLOT_COUNT];
    // Cells counted but not written, once the buffer would pass the track size.
    s64 m_pending = 0;
    // Stays set once set: a later short entry that would still fit must not be written behind
    // cells that were only counted.
    bool m_over = false;
    int m_interleave = 0;
    int m_skew = 0;
    // Place on the track of the current loop pass, while m_cur below is the index into m_sect that
    // belongs there.
    int m_number = 0;
    s64 m_loop_last = -1;
    int m_loop_start = -1;
    int m_cur = 0;
};

// Resolves the sector an entry refers to: p1 itself when it is 0 or more, else the sector of the
// current loop pass. Index, size and data are checked here for all users. A sector of size 0 may
// come without data, since nothing is then read from it.
fmt::desc_s const &track_program::sector(int p1) const
{
    int const index = p1 >= 0 ? p1 : m_cur;
    if (!m_sect || index < 0 || index >= m_sect_count)
        throw std::invalid_argument(
            util::string_format("Sector %d missing in generate_track (%d sectors given)", index, m_sect_count));
    fmt::desc_s const &s = m_sect[index];
    if (s.size < 0)
        throw std::invalid_argument(
            util::string_format("Invalid sector size %d on track %d head %d", s.size, m_track, m_head));
    if (s.size > 0 && !s.data)
        throw std::invalid_argument(
            util::string_format("Sector %d missing in generate_track (%d sectors given)", index, m_sect_count));
    return s;
}

// Counts the cells of an entry without writing them, so that run can decide beforehand whether
// they fit. Each case has to agree with the same case in emit, and run throws if they differ.
// Products are 64-bit because sizes and counts may be large.
s64 track_program::cells_of(fmt::desc_e const &entry) const
{
    // A negative repeat count is treated as zero, as in emit.
    s64 const count = std::max(entry.p2, 0);
    switch (entry.type)
    {
    case fmt::OP_FM:
    case fmt::OP_MFM:
    case fmt::OP_RAW16:
        return 16 * count;
    case fmt::OP_MFM_BITS:
        return 2 * count;
    case fmt::OP_GCR5:
    case fmt::OP_8N1:
        return 10 * count;
    case fmt::OP_RAW8:
        return 8 * count;
    case fmt::OP_RAW_BITS:
        return count;
    // This entry carries its count in p1, unlike the others, in groups of ten cells.
    case fmt::OP_SYNC_GCR5:
        return 10 * s64(std::max(entry.p1, 0));
    case fmt::OP_TRACK_ID:
    case fmt::OP_TRACK_ID_FM:
    case fmt::OP_HEAD_ID:
    case fmt::OP_HEAD_ID_FM:
    case fmt::OP_HEAD_ID_SWAP:
    case fmt::OP_SECTOR_ID:
    case fmt::OP_SECTOR_ID_FM:
    case fmt::OP_SIZE_ID:
    case fmt::OP_SIZE_ID_FM:
    case fmt::OP_TRACK_SIDE_FM:
    case fmt::OP_TRACK_SIDE:
        return 16;
    case fmt::OP_TRACK_ID_CBM35_GCR5:
    case fmt::OP_TRACK_ID_CBM77_GCR5:
    case fmt::OP_TRACK_ID_8N1:
    case fmt::OP_TRACK_ID_VICTOR_GCR5:
    case fmt::OP_SECTOR_ID_GCR5:
    case fmt::OP_SECTOR_ID_8N1:
        return 10;
    case fmt::OP_TRACK_ID_GCR6:
    case fmt::OP_TRACK_HEAD_ID_GCR6:
    case fmt::OP_SECTOR_ID_GCR6:
    case fmt::OP_SECTOR_INFO_GCR6:
    case fmt::OP_TRACK_SIDE_ODD:
    case fmt::OP_TRACK_SIDE_EVEN:
    case fmt::OP_SECTOR_INDEX_ODD:
    case fmt::OP_SECTOR_INDEX_EVEN:
    case fmt::OP_SECTORS_LEFT_ODD:
    case fmt::OP_SECTORS_LEFT_EVEN:
        return 8;
    case fmt::OP_SECTOR_DATA:
    case fmt::OP_SECTOR_DATA_FM:
        return 16 * s64(sector(entry.p1).size);
    case fmt::OP_SECTOR_DATA_ODD:
    case fmt::OP_SECTOR_DATA_EVEN:
        return 8 * s64(sector(entry.p1).size);
    case fmt::OP_SECTOR_DATA_GCR5:
    case fmt::OP_SECTOR_DATA_8N1:
        return 10 * s64(sector(entry.p1).size);
    case fmt::OP_SECTOR_DATA_MAC:
    {
        s64 const n = sector(entry.p1).size;
        if (n < 1)
            return 32;
        // Three bytes become four codes of 8 cells; two bytes left over need three codes and one
        // needs two. Four checksum codes end the field. A sector of 524 bytes is 174 groups and 2
        // bytes: 5568 + 24 + 32 = 5624 cells.
        s64 const rest = n % 3;
        return (n / 3) * 32 + (rest == 2 ? 24 : rest == 1 ? 16 : 0) + 32;
    }
    case fmt::OP_SECTOR_DATA_WORDSUM_FM:
    {
        fmt::desc_s const &s = sector(entry.p1);
        // The data is written as 16-bit words, so an odd size would make emit read one byte past
        // the end.
        if (s.size & 1)
            throw std::invalid_argument(
                util::string_format("Invalid sector size %d on track %d head %d", s.size, m_track, m_head));
        return 16 * s64(s.size) + 32;
    }
    case fmt::OP_SECTOR_DATA_SUM8:
        return 16 * s64(sector(entry.p1).size) + 16;
    case fmt::OP_CRC:
        return valid_slot(entry.p1) ? fmt::crc_cells_size(m_crcs[entry.p1].type) : 0;
    default:
        return 0;
    }
}

// Appends the cells of one entry. It relies on run having called cells_of first, which has checked
// the sector, its size and the room left. Entries must run in program order because an MFM writer
// takes its first clock from the last cell of the buffer.
void track_program::emit(fmt::desc_e const &entry)
{
    std::vector<u32> &b = m_buffer;
    int const count = std::max(entry.p2, 0);
    switch (entry.type)
    {
    case fmt::OP_FM:
        for (int i = 0; i < count; ++i)
            fmt::fm_w(b, 8, u32(entry.p1), CELL);
        break;
    case fmt::OP_MFM:
        for (int i = 0; i < count; ++i)
            fmt::mfm_w(b, 8, u32(entry.p1), CELL);
        break;
    case fmt::OP_MFM_BITS:
        fmt::mfm_w(b, count, u32(entry.p1), CELL);
        break;
    case fmt::OP_GCR5:
        for (int i = 0; i < count; ++i)
            fmt::gcr5_w(b, u8(entry.p1), CELL);
        break;
    case fmt::OP_8N1:
        for (int i = 0; i < count; ++i)
            fmt::_8n1_w(b, 8, u32(entry.p1) & 0xff, CELL);
        break;
    case fmt::OP_RAW16:
        for (int i = 0; i < count; ++i)
            fmt::raw_w(b, 16, u32(entry.p1), CELL);
        break;
    case fmt::OP_RAW8:
        for (int i = 0; i < count; ++i)
            raw_nibble(b, u8(entry.p1));
        break;
    case fmt::OP_RAW_BITS:
        fmt::raw_w(b, count, u32(entry.p1), CELL);
        break;
    case fmt::OP_SYNC_GCR5:
        for (s64 i = 0; i < s64(entry.p1) * 10; ++i)
            fmt::bit_w(b, true, CELL);
        break;
    case fmt::OP_TRACK_ID:
        fmt::mfm_w(b, 8, u32(m_track) & 0xff, CELL);
        break;
    case fmt::OP_TRACK_ID_FM:
        fmt::fm_w(b, 8, u32(m_track) & 0xff, CELL);
        break;
    case fmt::OP_TRACK_ID_CBM35_GCR5:
        // Halves the track position and numbers from 1, with the second side continuing at 36:
        // track 34 on head 1 gives 35 + 17 + 1 = 53.
        fmt::gcr5_w(b, u8(m_head * 35 + m_track / 2 + 1), CELL);
        break;
    case fmt::OP_TRACK_ID_CBM77_GCR5:
        fmt::gcr5_w(b, u8(m_track + m_head * 77 + 1), CELL);
        break;
    case fmt::OP_TRACK_ID_GCR6:
        raw_nibble(b, fmt::gcr6fw_tb[m_track & 63]);
        break;
    case fmt::OP_TRACK_ID_8N1:
        fmt::_8n1_w(b, 8, u32(m_track) & 0xff, CELL);
        break;
    case fmt::OP_TRACK_ID_VICTOR_GCR5:
        // The head goes in the top bit: track 5 on head 1 gives 133.
        fmt::gcr5_w(b, u8(m_head * 128 + m_track), CELL);
        break;
    case fmt::OP_HEAD_ID:
        fmt::mfm_w(b, 8, u32(m_head) & 0xff, CELL);
        break;
    case fmt::OP_HEAD_ID_FM:
        fmt::fm_w(b, 8, u32(m_head) & 0xff, CELL);
        break;
    case fmt::OP_HEAD_ID_SWAP:
        fmt::mfm_w(b, 8, m_head == 0 ? 1 : 0, CELL);
        break;
    case fmt::OP_TRACK_HEAD_ID_GCR6:
        // Carries what the six bits of OP_TRACK_ID_GCR6 can't hold: bit 6 of the track in bit 0,
        // and the head in bit 5. Track 70 on head 1 is split into 6 there and 0x21 here.
        raw_nibble(b, fmt::gcr6fw_tb[((m_track >> 6) & 1) | (m_head ? 0x20 : 0)]);
        break;
    case fmt::OP_SECTOR_ID:
        fmt::mfm_w(b, 8, sector(-1).sector_id, CELL);
        break;
    case fmt::OP_SECTOR_ID_FM:
        fmt::fm_w(b, 8, sector(-1).sector_id, CELL);
        break;
    case fmt::OP_SECTOR_ID_GCR5:
        fmt::gcr5_w(b, sector(-1).sector_id, CELL);
        break;
    case fmt::OP_SECTOR_ID_GCR6:
        raw_nibble(b, fmt::gcr6fw_tb[sector(-1).sector_id & 63]);
        break;
    case fmt::OP_SECTOR_ID_8N1:
        fmt::_8n1_w(b, 8, sector(-1).sector_id, CELL);
        break;
    case fmt::OP_SIZE_ID:
        fmt::mfm_w(b, 8, u32(fmt::sector_size_code(sector(-1).size)), CELL);
        break;
    case fmt::OP_SIZE_ID_FM:
        fmt::fm_w(b, 8, u32(fmt::sector_size_code(sector(-1).size)), CELL);
        break;
    case fmt::OP_SECTOR_INFO_GCR6:
        raw_nibble(b, fmt::gcr6fw_tb[sector(-1).sector_info & 63]);
        break;
    case fmt::OP_TRACK_SIDE_ODD:
        // The odd and even forms each write four data bits in 8 cells, starting from bit 7 and bit
        // 6. A program places the two halves as separate entries.
        fmt::mfm_half_w(b, 7, u32(m_side), CELL);
        break;
    case fmt::OP_TRACK_SIDE_EVEN:
        fmt::mfm_half_w(b, 6, u32(m_side), CELL);
        break;
    case fmt::OP_TRACK_SIDE_FM:
        fmt::fm_w(b, 8, u32(m_side) & 0xff, CELL);
        break;
    case fmt::OP_TRACK_SIDE:
        fmt::mfm_w(b, 8, u32(m_side) & 0xff, CELL);
        break;
    case fmt::OP_SECTOR_INDEX_ODD:
        fmt::mfm_half_w(b, 7, u32(m_cur), CELL);
        break;
    case fmt::OP_SECTOR_INDEX_EVEN:
        fmt::mfm_half_w(b, 6, u32(m_cur), CELL);
        break;
    case fmt::OP_SECTORS_LEFT_ODD:
        // With p1 = 11, index 0 gives 11 sectors left and index 10 gives 1, so the current sector
        // is counted.
        fmt::mfm_half_w(b, 7, u32(entry.p1 - m_cur), CELL);
        break;
    case fmt::OP_SECTORS_LEFT_EVEN:
        fmt::mfm_half_w(b, 6, u32(entry.p1 - m_cur), CELL);
        break;
    case fmt::OP_SECTOR_DATA:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::mfm_w(b, 8, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_FM:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::fm_w(b, 8, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_ODD:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::mfm_half_w(b, 7, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_EVEN:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::mfm_half_w(b, 6, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_GCR5:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::gcr5_w(b, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_MAC:
    {
        fmt::desc_s const &s = sector(entry.p1);
        // Three running 8-bit checksums that both scramble the data and end the field. Each data
        // byte is XORed with one of them and added to another, with the carry passed along, so the
        // order of the statements below is part of the format.
        u8 ca = 0, cb = 0, cc = 0;
        for (int pos = 0; pos < s.size; pos += 3)
        {
            int const left = s.size - pos;
            u8 const va = s.data[pos];
            // Missing bytes of a short last group count as zero in the sums. Their top bits still
            // go into the shared first code, but their own codes are left out below.
            u8 const vb = left >= 2 ? s.data[pos + 1] : 0;
            u8 const vc = left >= 3 ? s.data[pos + 2] : 0;
            // Rotates left by one. The old top bit is now bit 0, and the next sum takes it in as
            // its carry.
            cc = u8((cc << 1) | (cc >> 7));
            unsigned const sa = unsigned(ca) + va + (cc & 1);
            ca = u8(sa);
            u8 const x = va ^ cc;
            // The carry of the first sum goes into the second: 0xf0 + 0x20 is 0x110, leaving 0x10
            // in ca and adding 1 here.
            unsigned const sb = unsigned(cb) + vb + (sa > 255 ? 1 : 0);
            cb = u8(sb);
            // y and z use checksums that already include the earlier bytes of this group, while x
            // used cc before vc is added. Moving any of these lines would change the output.
            u8 const y = vb ^ ca;
            u8 const z = vc ^ cb;
            cc = u8(cc + vc + (sb > 255 ? 1 : 0));
            // A code holds only six bits, so the top two bits of x, y and z travel together in the
            // first one, in bits 5-4, 3-2 and 1-0. For x = 0xc1 the first code gets 0x30 and the
            // second holds 1.
            raw_nibble(b, fmt::gcr6fw_tb[((x >> 2) & 0x30) | ((y >> 4) & 0x0c) | (z >> 6)]);
            raw_nibble(b, fmt::gcr6fw_tb[x & 63]);
            if (left >= 2)
                raw_nibble(b, fmt::gcr6fw_tb[y & 63]);
            if (left >= 3)
                raw_nibble(b, fmt::gcr6fw_tb[z & 63]);
        }
        // The final checksums are packed like a data group, top bits first, but without being
        // scrambled. A sector of size 0 consists of these four codes alone.
        raw_nibble(b, fmt::gcr6fw_tb[((ca >> 2) & 0x30) | ((cb >> 4) & 0x0c) | (cc >> 6)]);
        raw_nibble(b, fmt::gcr6fw_tb[ca & 63]);
        raw_nibble(b, fmt::gcr6fw_tb[cb & 63]);
        raw_nibble(b, fmt::gcr6fw_tb[cc & 63]);
        break;
    }
    case fmt::OP_SECTOR_DATA_8N1:
    {
        fmt::desc_s const &s = sector(entry.p1);
        for (int i = 0; i < s.size; ++i)
            fmt::_8n1_w(b, 8, s.data[i], CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_WORDSUM_FM:
    {
        fmt::desc_s const &s = sector(entry.p1);
        u16 sum = 0;
        for (int j = 0; j < s.size; j += 2)
        {
            // The higher byte of each little-endian word goes first: data 01 02 is the word 0x0201
            // and is written as 02, 01. The sum of the words, modulo 65536, follows them.
            fmt::fm_w(b, 8, s.data[j + 1], CELL);
            fmt::fm_w(b, 8, s.data[j], CELL);
            sum = u16(sum + s.data[j + 1] * 256 + s.data[j]);
        }
        fmt::fm_w(b, 16, sum, CELL);
        break;
    }
    case fmt::OP_SECTOR_DATA_SUM8:
    {
        fmt::desc_s const &s = sector(entry.p1);
        unsigned sum = 0;
        for (int i = 0; i < s.size; ++i)
        {
            // A carry out of eight bits is added back in before the next byte: 0xf0 + 0x20 gives
            // 0x110, folded to 0x11 before the third byte is added. A carry from the last byte
            // isn't folded but dropped by the mask below.
            if (sum > 255)
                sum = (sum + 1) & 0xff;
            fmt::mfm_w(b, 8, s.data[i], CELL);
            sum += s.data[i];
        }
        fmt::mfm_w(b, 8, sum & 0xff, CELL);
        break;
    }
    case fmt::OP_CRC:
        if (valid_slot(entry.p1))
        {
            // Only the place is noted here, and the cells are reserved as zeros. These read as 0
            // bits until fixup_crcs overwrites them, because the checksum may cover cells that
            // don't exist yet.
            m_crcs[entry.p1].write = position();
            int const cells = fmt::crc_cells_size(m_crcs[entry.p1].type);
            if (!m_over)
                b.insert(b.end(), std::size_t(cells), 0);
        }
        break;
    default:
        break;
    }
}

// Steps through the program, keeping the loop and checksum positions up to date and passing the
// entries that write cells to emit while they fit. Sectors are looked up in counting mode as well,
// so a missing one is still reported.
s64 track_program::run()
{
    for (int index = 0; m_desc[index].type != fmt::OP_END; ++index)
    {
        fmt::desc_e const &entry = m_desc[index];
        switch (entry.type)
        {
        case fmt::OP_CRC_CCITT_START:
        case fmt::OP_CRC_CCITT_FM_START:
        case fmt::OP_CRC_AMIGA_START:
        case fmt::OP_CRC_CBM_START:
        case fmt::OP_CRC_MACHEAD_START:
        case fmt::OP_CRC_FCS_START:
        case fmt::OP_CRC_VICTOR_HEADER_START:
        case fmt::OP_CRC_VICTOR_DATA_START:
            if (valid_slot(entry.p1))
                m_crcs[entry.p1].start = position();
            break;
        case fmt::OP_CRC_END:
            if (valid_slot(entry.p1))
                m_crcs[entry.p1].end = position();
            break;
        case fmt::OP_SECTOR_LOOP_START:
        {
            // Checksums written before the loop are finished first, because the loop body may use
            // the same slots again.
            fixup();
            m_number = entry.p1;
            // A p2 of -1 makes the loop run once per given sector: p1 = 0 with 9 sectors ends at
            // 8. The interleave is computed over places 0 to the last one, and a loop without any
            // sector gives a total of 0 and is refused.
            m_loop_last = entry.p2 == -1 ? s64(entry.p1) + m_sect_count - 1 : entry.p2;
            s64 const total = m_loop_last + 1;
            if (total < 1 || total > INT_MAX)
                interleave_error(m_interleave, total);
            m_cur = fmt::calc_sector_index(m_number, m_interleave, m_skew, int(total), m_side);
            m_loop_start = index;
            break;
        }
        case fmt::OP_SECTOR_LOOP_END:
            // Each pass sets new positions in the same slots, so the checksums of the finished
            // pass have to be filled in before going back.
            fixup();
            if (m_loop_start >= 0 && m_number < m_loop_last)
            {
                ++m_number;
                m_cur = fmt::calc_sector_index(m_number, m_interleave, m_skew, int(m_loop_last + 1), m_side);
                // The for loop adds 1, so the next entry is the first of the body and the loop
                // start isn't run again, which would reset the count.
                index = m_loop_start;
            }
            break;
        case fmt::OP_SECTOR_INTERLEAVE_SKEW:
            // These take effect when the next sector index is computed, so the entry belongs
            // before the loop start.
            m_interleave = entry.p1;
            m_skew = entry.p2;
            break;
        default:
        {
            if (entry.type < 0 || entry.type > fmt::OP_SECTOR_INTERLEAVE_SKEW)
            {
                std::printf("%d.%d.%d (%d) unhandled\n", entry.type, entry.p1, entry.p2, index);
                break;
            }
            s64 const need = cells_of(entry);
            // With a track of 100,000 cells and 99,990 written, an entry of 16 switches to
            // counting, and the total becomes at least 100,006. Counting mode therefore implies a
            // total above the track size, and generate_track throws instead of using the cut-off
            // buffer.
            if (!m_over && s64(m_buffer.size()) + need > m_track_size)
                m_over = true;
            if (m_over)
                m_pending += need;
            else
            {
                std::size_t const before = m_buffer.size();
                emit(entry);
                // Catches a case that was changed in emit but not in cells_of, or the reverse,
                // which would make both the budget and the reported size wrong.
                if (m_buffer.size() - before != u64(need))
                    throw std::logic_error("generate_track: an entry wrote more or fewer cells than it counts");
            }
            break;
        }
        }
    }
    return s64(m_buffer.size()) + m_pending;
}

} // namespace

void floppy_image_format_t::generate_track(desc_e const *desc, int track, int head, desc_s const *sect, int sect_count,
                                           int track_size, floppy_image *image)
{
    check_track(image, track, head, 0);
    // The storage belongs to the thread and is shared by its calls, so the reference is good only
    // until the next user asks for it. After an exception the leftover cells do no harm, as the
    // buffer comes back emptied.
    std::vector<u32> &buffer = scratch_buffer();
    track_program program(desc, track, head, sect, sect_count, track_size, buffer);
    s64 const count = program.run();
    // The size must match exactly: a program that comes out short is refused too, not padded.
    if (count != track_size)
        throw std::invalid_argument(
            util::string_format("Wrong track size in generate_track, expected %d, got %d", track_size, count));
    // Finishes the checksums written after the last loop boundary. It has to come before the
    // conversion to flux, since the fixups read and write the buffer as bit cells.
    fixup_crcs(buffer, program.crcs());
    generate_track_from_levels(track, head, buffer, 0, image);
}
