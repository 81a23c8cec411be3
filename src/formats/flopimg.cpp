/*
 * Holds floppy tracks as lists of cells on a grid of quarter tracks and gives the format loaders
 * the tools to fill them. The writers append typed cells with lengths to a plain buffer; a
 * generator then rescales that buffer to one revolution and stores the flux positions in the
 * image. A second generator goes straight from packed bits to flux positions and needs no cell
 * buffer. Both generators check the track against the image's geometry before they take its
 * buffer, and throw if it lies outside.
 */
#include "flopimg.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- the image model ---

floppy_image::floppy_image(int tracks, int heads, u32 form_factor)
    : m_tracks(std::max(tracks, 0)), m_heads(std::max(heads, 0)), m_form_factor(form_factor),
      m_track_array(std::size_t(m_tracks) * 4 + 1, std::vector<track_info>(std::size_t(m_heads)))
{
}

floppy_image::~floppy_image() = default;

void floppy_image::get_actual_geometry(int &tracks, int &heads) const noexcept
{
    // The scan starts at the last whole track, index 316 for 80 tracks. An image with no tracks
    // starts at -4, skips the loop and answers 0 and 0.
    int const last = m_tracks * 4 - 4;
    int const maxhead = m_heads - 1;
    int p = last;
    for (; p >= 0; --p)
    {
        bool const any = std::any_of(m_track_array[p].begin(), m_track_array[p].end(),
                                     [](track_info const &info) { return !info.cell_data.empty(); });
        if (any)
            break;
    }
    if (p < 0)
    {
        tracks = 0;
        heads = 0;
        return;
    }
    // A quarter track counts as part of a further track: index 4 (track 1) gives 2, and so does
    // index 5, a quarter track beyond it.
    tracks = (p + 4) / 4;
    heads = 0;
    // The heads are tried from the highest down, and the first with cells on some used track
    // settles the count. A disk with data on head 1 alone therefore answers 2.
    for (int h = maxhead; h >= 0; --h)
    {
        for (int e = 0; e <= p; ++e)
        {
            if (!m_track_array[e][h].cell_data.empty())
            {
                heads = h + 1;
                return;
            }
        }
    }
}

int floppy_image::get_resolution() const noexcept
{
    // Bit k of the mask is set when some track has cells at quarter position k. Positions 1 and 3
    // need quarter-track steps (2), position 2 alone needs half-track steps (1), and whole tracks
    // give 0.
    int mask = 0;
    for (int j = 0; j <= m_tracks * 4 - 4; ++j)
        for (track_info const &info : m_track_array[j])
            if (!info.cell_data.empty())
                mask |= 1 << (j & 3);
    if (mask & 0xa)
        return 2;
    if (mask & 0x4)
        return 1;
    return 0;
}

bool floppy_image::has_track(int track, int head, int subtrack) const noexcept
{
    if (track < 0 || head < 0 || subtrack < 0 || subtrack > 3)
        return false;
    // Negative values are refused before the conversion to an unsigned index. The grid ends with
    // one entry past the last whole track, so with 80 tracks, track 80 subtrack 0 (index 320)
    // exists and subtrack 1 does not.
    std::size_t const index = std::size_t(track) * 4 + std::size_t(subtrack);
    return index < m_track_array.size() && std::size_t(head) < m_track_array[index].size();
}

bool floppy_image::track_is_formatted(int track, int head, int subtrack) const noexcept
{
    if (!has_track(track, head, subtrack))
        return false;
    std::vector<u32> const &cells = m_track_array[std::size_t(track) * 4 + subtrack][head].cell_data;
    // At least one flux transition is required: a track that holds just cells of other types is
    // unformatted here, though get_actual_geometry counts it as used.
    return std::any_of(cells.begin(), cells.end(), [](u32 cell) { return (cell & CELL_TYPE_MASK) == CELL_FLUX; });
}

char const *floppy_image::get_variant_name(u32 form_factor, u32 variant) noexcept
{
    (void)form_factor;
    switch (variant)
    {
    case SSSD:
        return "Single side, single density";
    case SSDD:
        return "Single side, double density";
    case SSQD:
        return "Single side, quad density";
    case DSDD:
        return "Double side, double density";
    case DSQD:
        return "Double side, quad density";
    case DSHD:
        return "Double side, high density";
    case DSED:
        return "Double side, extended density";
    default:
        return "Unknown";
    }
}

// --- the format interface ---

u8 const floppy_image_format_t::gcr5fw_tb[16] = {0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                                 0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};

u8 const floppy_image_format_t::gcr5bw_tb[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                                                 0x01, 0x00, 0x0c, 0x04, 0x05, 0x00, 0x00, 0x02, 0x03, 0x00, 0x0f,
                                                 0x06, 0x07, 0x00, 0x09, 0x0a, 0x0b, 0x00, 0x0d, 0x0e, 0x00};

u8 const floppy_image_format_t::gcr6fw_tb[64] = {
    0x96, 0x97, 0x9a, 0x9b, 0x9d, 0x9e, 0x9f, 0xa6, 0xa7, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf, 0xcb, 0xcd, 0xce, 0xcf, 0xd3,
    0xd6, 0xd7, 0xd9, 0xda, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xe5, 0xe6, 0xe7, 0xe9, 0xea, 0xeb, 0xec,
    0xed, 0xee, 0xef, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

u8 const floppy_image_format_t::gcr6bw_tb[256] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0x00, 0x00, 0x00,
    0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x00, 0x00, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x00, 0x14, 0x15, 0x16, 0x17, 0x18,
    0x19, 0x1a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1b, 0x00, 0x1c, 0x1d, 0x1e, 0x00,
    0x00, 0x00, 0x1f, 0x00, 0x00, 0x20, 0x21, 0x00, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x29, 0x2a, 0x2b, 0x00, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x00, 0x00, 0x33, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x00, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f};

// The default for formats that don't save: it refuses and leaves the file and the image untouched.
bool floppy_image_format_t::save(util::random_read_write &io, std::vector<u32> const &variants,
                                 floppy_image *image) const
{
    (void)io;
    (void)variants;
    (void)image;
    return false;
}

bool floppy_image_format_t::extension_matches(char const *file_name) const
{
    if (!file_name)
        return false;
    char const *const dot = std::strrchr(file_name, '.');
    if (!dot)
        return false;
    // The text after the last dot is compared, with case, to each item of the comma-separated
    // list: "a.b.dsk" is tested as "dsk", and "DSK" would not match "dsk".
    std::string_view const ext(dot + 1);
    std::string_view list(extensions() ? extensions() : "");
    while (true)
    {
        // Without a comma the search gives npos, and substr then takes the rest of the list, so
        // the last item needs no case of its own.
        std::size_t const comma = list.find(',');
        if (list.substr(0, comma) == ext)
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

bool floppy_image_format_t::has_variant(std::vector<u32> const &variants, u32 variant) noexcept
{
    return std::find(variants.begin(), variants.end(), variant) != variants.end();
}

void floppy_image_format_t::check_track(floppy_image const *image, int track, int head, int subtrack)
{
    // A null image is reported in the same way as a track outside the geometry, so callers may use
    // the pointer once this returns.
    if (!image || !image->has_track(track, head, subtrack))
        throw std::invalid_argument(
            util::string_format("Track %d head %d subtrack %d outside the image geometry", track, head, subtrack));
}

std::vector<u32> &floppy_image_format_t::scratch_buffer()
{
    // There is one buffer per thread, emptied on each call but keeping its capacity. A second call
    // on the same thread wipes what the first caller built, so two users must not overlap.
    thread_local std::vector<u32> buffer;
    buffer.clear();
    return buffer;
}

// --- cell writers ---

namespace
{

constexpr u32 bit_cell(bool value, u32 size) noexcept
{
    return (value ? floppy_image_format_t::CELL_BIT1 : floppy_image_format_t::CELL_BIT0) |
           (size & floppy_image::CELL_TIME_MASK);
}

constexpr bool is_bit1(u32 cell) noexcept
{
    return (cell & floppy_image::CELL_TYPE_MASK) == floppy_image_format_t::CELL_BIT1;
}

// Bit i of a word; bits beyond the word are 0.
constexpr bool bit_of(u32 value, int i) noexcept
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. A writer asked for 40
    // bits thus puts eight 0 cells before the word's own 32.
    return i < 32 && ((value >> i) & 1);
}

} // namespace

void floppy_image_format_t::bit_w(std::vector<u32> &buffer, bool val, u32 size)
{
    buffer.push_back(bit_cell(val, size));
}

// This form, like the other writers that take an offset, overwrites cells that must already exist;
// it doesn't grow the buffer.
void floppy_image_format_t::bit_w(std::vector<u32> &buffer, bool val, u32 size, int offset)
{
    buffer[offset] = bit_cell(val, size);
}

// The appending writers grow the buffer once per call and fill the new cells in place.
namespace
{

u32 *grow(std::vector<u32> &buffer, int n)
{
    // The old size is noted before the resize and the pointer is taken after it, since resizing
    // may move the storage. The pointer holds until the buffer next grows. A negative count adds
    // nothing.
    std::size_t const at = buffer.size();
    buffer.resize(at + std::size_t(std::max(n, 0)));
    return buffer.data() + at;
}

} // namespace

void floppy_image_format_t::raw_w(std::vector<u32> &buffer, int n, u32 val, u32 size)
{
    // The highest of the n bits goes first: n = 5 with 0x0a gives the cells 0 1 0 1 0.
    u32 *out = grow(buffer, n);
    for (int i = n - 1; i >= 0; --i)
        *out++ = bit_cell(bit_of(val, i), size);
}

void floppy_image_format_t::raw_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset)
{
    for (int i = n - 1; i >= 0; --i)
        bit_w(buffer, bit_of(val, i), size, offset++);
}

namespace
{

// The 16 MFM cells of each byte after a 0 and after a 1, as a word: first cell highest.
constexpr std::array<std::array<u16, 256>, 2> mfm_table()
{
    std::array<std::array<u16, 256>, 2> table{};
    for (int prev = 0; prev < 2; ++prev)
        for (int value = 0; value < 256; ++value)
        {
            unsigned word = 0;
            bool last = prev;
            for (int i = 7; i >= 0; --i)
            {
                bool const bit = (value >> i) & 1;
                // A clock cell is 1 only between two 0 data bits, so the word depends on the last
                // bit of the byte before, hence the two halves of the table. 0x00 gives 0xaaaa
                // after a 0 but 0x2aaa after a 1; 0xa1 after a 0 gives 0x44a9.
                word = (word << 2) | ((!(bit || last)) ? 2 : 0) | (bit ? 1 : 0);
                last = bit;
            }
            table[prev][value] = u16(word);
        }
    return table;
}

constexpr auto MFM_TABLE = mfm_table();

// Sixteen cells from a word, first cell highest, without a branch on the bits.
void put_word(u32 *out, u32 word, u32 size)
{
    // A set bit is made by adding bit 28 to the 0 cell, which relies on CELL_BIT1 being CELL_BIT0
    // with that bit set. Changing the cell type values would break this.
    u32 const bit0 = floppy_image_format_t::CELL_BIT0 | (size & floppy_image::CELL_TIME_MASK);
    for (int k = 0; k < 16; ++k)
        out[k] = bit0 | (((word >> (15 - k)) & 1) << 28);
}

} // namespace

std::array<std::array<u16, 256>, 2> const floppy_image_format_t::MFM_CELLS = MFM_TABLE;

void floppy_image_format_t::mfm_w(std::vector<u32> &buffer, int n, u32 val, u32 size)
{
    // The last data cell must be read before the buffer grows, because back() would then be one of
    // the new cells. An empty buffer counts as following a 0.
    bool prev = !buffer.empty() && is_bit1(buffer.back());
    u32 *out = grow(buffer, 2 * n);
    if (n == 8)
    {
        put_word(out, MFM_TABLE[prev][val & 0xff], size);
        return;
    }
    for (int i = n - 1; i >= 0; --i)
    {
        bool const bit = bit_of(val, i);
        *out++ = bit_cell(!(bit || prev), size);
        *out++ = bit_cell(bit, size);
        prev = bit;
    }
}

void floppy_image_format_t::mfm_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset)
{
    // The first clock follows the cell just before `offset`. The clock after the written range is
    // not revisited, so a change to the last data bit may leave it out of step with the cells that
    // come next.
    bool prev = offset > 0 && is_bit1(buffer[offset - 1]);
    for (int i = n - 1; i >= 0; --i)
    {
        bool const bit = bit_of(val, i);
        bit_w(buffer, !(bit || prev), size, offset++);
        bit_w(buffer, bit, size, offset++);
        prev = bit;
    }
}

void floppy_image_format_t::mfm_half_w(std::vector<u32> &buffer, int start_bit, u32 val, u32 size)
{
    bool prev = !buffer.empty() && is_bit1(buffer.back());
    // Every second bit is taken, downward from start_bit: 7 writes bits 7, 5, 3 and 1, and 6
    // writes bits 6, 4, 2 and 0. The clocks follow the bits actually written, not the ones
    // skipped.
    for (int i = start_bit; i >= 0; i -= 2)
    {
        bool const bit = bit_of(val, i);
        bit_w(buffer, !(bit || prev), size);
        bit_w(buffer, bit, size);
        prev = bit;
    }
}

void floppy_image_format_t::fm_w(std::vector<u32> &buffer, int n, u32 val, u32 size)
{
    u32 *out = grow(buffer, 2 * n);
    if (n == 8)
    {
        // Clock cells 1, data cells the bits: the MFM word after a 1 with every clock set.
        put_word(out, MFM_TABLE[1][val & 0xff] | 0xaaaa, size);
        return;
    }
    for (int i = n - 1; i >= 0; --i)
    {
        *out++ = bit_cell(true, size);
        *out++ = bit_cell(bit_of(val, i), size);
    }
}

void floppy_image_format_t::fm_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset)
{
    for (int i = n - 1; i >= 0; --i)
    {
        bit_w(buffer, true, size, offset++);
        bit_w(buffer, bit_of(val, i), size, offset++);
    }
}

void floppy_image_format_t::gcr5_w(std::vector<u32> &buffer, u8 val, u32 size)
{
    // The high nibble goes first; a byte takes ten cells.
    raw_w(buffer, 5, gcr5fw_tb[val >> 4], size);
    raw_w(buffer, 5, gcr5fw_tb[val & 15], size);
}

void floppy_image_format_t::gcr5_w(std::vector<u32> &buffer, u8 val, u32 size, int offset)
{
    raw_w(buffer, 5, gcr5fw_tb[val >> 4], size, offset);
    raw_w(buffer, 5, gcr5fw_tb[val & 15], size, offset + 5);
}

void floppy_image_format_t::_8n1_w(std::vector<u32> &buffer, int n, u32 val, u32 size)
{
    // A 0 start bit, the n data bits with the highest first, and a 1 stop bit make n + 2 cells.
    bit_w(buffer, false, size);
    raw_w(buffer, n, val, size);
    bit_w(buffer, true, size);
}

bool floppy_image_format_t::bit_r(std::vector<u32> const &buffer, int offset)
{
    return is_bit1(buffer[offset]);
}

u32 floppy_image_format_t::bitn_r(std::vector<u32> const &buffer, int offset, int n)
{
    u32 result = 0;
    // The first cell becomes the highest bit, so raw_w's cells read back as the same value. Beyond
    // 32 cells the earliest bits are shifted out.
    for (int i = 0; i < n; ++i)
        result = (result << 1) | (bit_r(buffer, offset + i) ? 1 : 0);
    return result;
}

// --- buffers into flux ---

void floppy_image_format_t::normalize_times(std::vector<u32> &buffer, u32 last_position)
{
    if (last_position == 0)
        return;
    for (u32 &cell : buffer)
    {
        // The product needs 64 bits. With last_position 4,000,000, a time of 1,000,000 becomes
        // 50,000,000, a quarter turn. The cell's type is kept.
        u64 const time = u64(cell & floppy_image::CELL_TIME_MASK) * floppy_image::REVOLUTION / last_position;
        cell = (cell & floppy_image::CELL_TYPE_MASK) | (u32(time) & floppy_image::CELL_TIME_MASK);
    }
}

void floppy_image_format_t::generate_track_from_levels(int track, int head, std::vector<u32> &buffer, int splice_pos,
                                                       floppy_image *image)
{
    check_track(image, track, head, 0);
    std::vector<u32> &dest = image->get_buffer(track, head);
    // The destination is emptied before `buffer` is read, so the caller must not pass the track's
    // own buffer.
    dest.clear();

    u64 total = 0;
    for (u32 cell : buffer)
        total += cell & floppy_image::CELL_TIME_MASK;
    // A buffer with no length leaves the track unformatted with its splice at 0; going on would
    // divide by zero.
    if (buffer.empty() || total == 0)
    {
        image->set_write_splice_position(track, head, 0);
        return;
    }

    std::size_t const s = std::size_t(u64(s64(splice_pos)) % buffer.size());
    u64 splice_at = 0;
    u64 const last = floppy_image::REVOLUTION - 1;
    using u128 = unsigned __int128;
    // 128 bits hold the product whatever the total, and the cap keeps the result inside the
    // revolution.
    auto const scaled = [total, last](u64 pos)
    { return u32(std::min<u64>(u64(u128(pos) * floppy_image::REVOLUTION / total), last)); };

    // The rescaled position pos * 200,000,000 / total is kept as a quotient and a remainder,
    // each cell adding its length's share (recomputed only when the length changes). Flux cells
    // are stored unconditionally and kept by the count, so that the bits' pattern does not
    // steer branches.
    dest.resize(buffer.size());
    u32 *const out = dest.data();
    std::size_t kept = 0;
    u64 q = 0, r = 0;
    // No masked length equals this value, so the first cell always computes the steps.
    u32 length = ~u32(0);
    u64 step_q = 0, step_r = 0, half_q = 0, half_r = 0;
    u64 pos = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i)
    {
        u32 const cell = buffer[i];
        u32 const len = cell & floppy_image::CELL_TIME_MASK;
        u32 const type = cell & floppy_image::CELL_TYPE_MASK;
        if (len != length)
        {
            length = len;
            u128 const step = u128(len) * floppy_image::REVOLUTION;
            step_q = u64(step / total);
            step_r = u64(step % total);
            u128 const half = u128(len / 2) * floppy_image::REVOLUTION;
            half_q = u64(half / total);
            half_r = u64(half % total);
        }
        if (i == s)
            splice_at = pos;
        // A 1 becomes a transition in the middle of its cell, while other cell types keep their
        // type and the position where they start. With 100,000 cells of length 1000, a step is
        // 2000 and a half step 1000, so a 1 in cell 3 lands at 3 * 2000 + 1000 = 7000. A 0 is
        // written too but not counted, and the next cell overwrites it. `kept` can't pass i, so
        // the store stays within the buffer.
        if (type == CELL_BIT1 || type == CELL_BIT0)
        {
            u64 const middle = q + half_q + (r + half_r >= total ? 1 : 0);
            out[kept] = floppy_image::CELL_FLUX | u32(std::min(middle, last));
            kept += type == CELL_BIT1;
        }
        else
            out[kept++] = type | u32(std::min(q, last));
        pos += len;
        q += step_q;
        r += step_r;
        // Both remainders are below the total, so their sum can exceed it at most once and a
        // single subtraction is enough.
        if (r >= total)
        {
            r -= total;
            ++q;
        }
    }
    dest.resize(kept);
    image->set_write_splice_position(track, head, scaled(splice_at));
}

namespace
{

// The transitions of one byte of cells (first cell highest) at a byte's base position Q, R
// (quotient and remainder of 2n): slot s holds the s-th transition of the byte, at
// Q + add[s] - (R < limit[s]), the limits offset by 2^31 for a signed comparison. Built for
// one track size and kept while the size stays.
struct byte_transitions
{
    // Twice the cell count the tables were built for. 0 means not built yet, which no real track
    // size can equal.
    u64 m = 0;
    u64 byte_q = 0, byte_r = 0;
    alignas(16) u32 add[256][8];
    alignas(16) u32 limit[256][8];
    u8 count[256];

    void build(u64 two_n) noexcept
    {
        m = two_n;
        // A byte covers eight cells, which is 16 half cells of the 2n in a revolution.
        byte_q = u64(16) * floppy_image::REVOLUTION / m;
        byte_r = u64(16) * floppy_image::REVOLUTION % m;
        u64 q[8], r[8];
        for (int j = 0; j < 8; ++j)
        {
            q[j] = u64(2 * j) * floppy_image::REVOLUTION / m;
            r[j] = u64(2 * j) * floppy_image::REVOLUTION % m;
        }
        for (int v = 0; v < 256; ++v)
        {
            int s = 0;
            for (int j = 0; j < 8; ++j)
                if (v & (0x80 >> j))
                {
                    // Slot s stores its quotient plus 1, and the comparison takes the 1 back
                    // unless the remainders carry, that is unless R + r[j] reaches m. For n =
                    // 100,000, cell 1 has quotient 2000 and remainder 0: from a base of 1000 it
                    // gives 1000 + 2001 - 1 = 3000, the middle of cell 1.
                    add[v][s] = u32(q[j] + 1);
                    limit[v][s] = u32(m - r[j]) ^ 0x80000000u;
                    ++s;
                }
            count[v] = u8(s);
            for (; s < 8; ++s)
            {
                // Slots without a transition work out to Q itself. They are stored with the rest
                // and then overwritten by the next byte or cut off at the end.
                add[v][s] = 1;
                limit[v][s] = u32(m) ^ 0x80000000u;
            }
        }
    }
};

// The set bits of eight bytes, without a call or a table.
std::size_t ones_in(u8 const *bytes) noexcept
{
    u64 x;
    std::memcpy(&x, bytes, 8);
    // Counts are summed in place over pairs, nibbles and bytes; the multiplication then gathers
    // the eight byte counts in the top byte, where the maximum of 64 fits. The order of the bytes
    // doesn't affect the sum.
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return std::size_t((x * 0x0101010101010101) >> 56);
}

} // namespace

void floppy_image_format_t::generate_track_from_bitstream(int track, int head, u8 const *bits, int bit_count,
                                                          floppy_image *image, int subtrack, int splice)
{
    check_track(image, track, head, subtrack);
    std::vector<u32> &dest = image->get_buffer(track, head, subtrack);
    // A track of no bits is left unformatted, and its splice position is not touched.
    if (bit_count <= 0)
    {
        dest.clear();
        return;
    }

    // Cell i's transition lies at (2i + 1) / (2 n) of a revolution, n below 2^31: every value
    // here fits 32 bits. Each byte writes all eight slots and keeps as many as it has
    // transitions, so the buffer has eight spare at its end. Every kept slot is written: the
    // buffer is sized without clearing it first.
    thread_local std::unique_ptr<byte_transitions> table;
    if (!table)
        table = std::make_unique<byte_transitions>();
    u64 const m = u64(bit_count) * 2;
    // The tables depend on the track size alone, so the tracks of a disk with equal sizes share
    // one build per thread.
    if (table->m != m)
        table->build(m);
    byte_transitions const &t = *table;

    std::size_t const bytes = (std::size_t(bit_count) + 7) / 8;
    // Bits past bit_count in the last byte are masked off, or they would become transitions. For
    // 12 bits the mask's low byte is 0xf0; for a full last byte it is 0xff.
    u8 const last = u8(bits[bytes - 1] & (0xff00 >> (((bit_count - 1) & 7) + 1)));
    std::size_t ones = t.count[last];
    std::size_t c = 0;
    // The bound of 9 keeps the last byte out of the groups of eight, as it has already been
    // counted in its masked form.
    for (; c + 9 <= bytes; c += 8)
        ones += ones_in(bits + c);
    for (; c + 1 < bytes; ++c)
        ones += t.count[bits[c]];
    dest.resize(ones + 8);

    u32 *out = dest.data();
    // The base starts half a cell in, so that positions fall on cell middles.
    u64 q = floppy_image::REVOLUTION / m, r = floppy_image::REVOLUTION % m;
    for (std::size_t c = 0; c < bytes; ++c)
    {
        u8 const v = c + 1 < bytes ? bits[c] : last;
#if defined(__SSE2__)
        __m128i const base = _mm_set1_epi32(int(q));
        // SSE2 compares 32-bit integers as signed. Flipping the top bit on both sides, here and in
        // the stored limits, gives the unsigned order. The comparison yields -1 where it holds, so
        // adding it takes back the extra 1 in `add`.
        __m128i const rest = _mm_set1_epi32(int(u32(r) ^ 0x80000000u));
        for (int h = 0; h < 8; h += 4)
        {
            __m128i const add = _mm_load_si128(reinterpret_cast<__m128i const *>(&t.add[v][h]));
            __m128i const limit = _mm_load_si128(reinterpret_cast<__m128i const *>(&t.limit[v][h]));
            __m128i const pos = _mm_add_epi32(_mm_add_epi32(base, add), _mm_cmpgt_epi32(limit, rest));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + h), pos);
        }
#else
        for (int s = 0; s < 8; ++s)
            out[s] = u32(q) + t.add[v][s] - (s32(u32(r) ^ 0x80000000u) < s32(t.limit[v][s]));
#endif
        // The output moves on by the real transitions, so the next byte's eight stores begin over
        // this one's filler.
        out += t.count[v];
        q += t.byte_q;
        r += t.byte_r;
        if (r >= m)
        {
            r -= m;
            ++q;
        }
    }
    dest.resize(ones);

    // A splice outside the track leaves the stored position as it is. Cell 50,000 of 100,000 gives
    // 100,000,000, half a turn, measured at the start of the cell rather than its middle.
    if (splice >= 0 && splice < bit_count)
        image->set_write_splice_position(track, head, u32(u64(splice) * floppy_image::REVOLUTION / u64(bit_count)),
                                         subtrack);
}
