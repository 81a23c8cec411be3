/*
 * Loads floppy images made of track and sector records, stored plainly or as an LZHUF stream, into
 * two different floppy models. The decoder pulls its input through a 64-bit buffer, walks an
 * adaptive Huffman tree that changes with each symbol, and copies matches out of a ring;
 * init_Decode must come before the first Decode, and later calls carry on where the last one
 * stopped. The flux loader unpacks the records and builds raw tracks from them. The legacy
 * functions keep the decoded bytes in a tag, index the tracks once and unpack a sector on each
 * read.
 */
#include "td0_dsk.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

td0_format const FLOPPY_TD0_FORMAT;

// --- the LZHUF decoder ---

namespace
{

// The upper six bits of a match distance by the first byte of its code, and the code's length.
struct distance_tables
{
    std::array<u8, 256> code{};
    std::array<u8, 256> len{};
};

// Bytes that begin with the same code get the same entry, so a code of length L fills 2^(8 - L) of
// them. Bytes 0x00 to 0x1f hold the 3-bit code of value 0, 0x20 to 0x2f the 4-bit code of value 1.
// The groups add up to 256 bytes and 64 values.
constexpr distance_tables make_distance_tables()
{
    // Groups of first bytes: (how many distance values, bytes each, code length).
    constexpr int groups[6][3] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5}, {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
    distance_tables t;
    int index = 0, value = 0;
    for (auto const &g : groups)
        for (int v = 0; v < g[0]; ++v, ++value)
            for (int b = 0; b < g[1]; ++b, ++index)
            {
                t.code[index] = u8(value);
                t.len[index] = u8(g[2]);
            }
    return t;
}

constexpr distance_tables DISTANCE = make_distance_tables();
static_assert(DISTANCE.code[255] == 0x3f && DISTANCE.len[0] == 3 && DISTANCE.len[255] == 8);

} // namespace

// Reads from m_offset on and moves it by what was read. A return of 0 means the end of the input
// or a failed length query; refill takes both as the end.
std::size_t td0dsk_t::data_read(u8 *buffer, std::size_t size)
{
    u64 length = 0;
    if (!flopio::length(m_io, length) || m_offset >= length)
        return 0;
    size = std::size_t(std::min<u64>(size, length - m_offset));
    std::size_t const got = flopio::read_some(m_io, m_offset, buffer, size);
    m_offset += got;
    return got;
}

// Tops the bit buffer up to 57 bits or more, or to every bit the input has left; the input
// buffer is refilled with 512 bytes (or the rest of the stream) once it is used up.
[[gnu::always_inline]] inline void td0dsk_t::refill(u64 &bits, unsigned &count)
{
    // With eight bytes at hand they are loaded at once, first byte topmost; near the buffer's end
    // the loop below takes single bytes. Callers must come with fewer than 64 bits, or the byte
    // count and the shifts would be out of range.
    if (m_ibufcnt - m_ibufndx >= 8) [[likely]]
    {
        u64 next;
        std::memcpy(&next, m_inbuf + m_ibufndx, 8);
        if constexpr (std::endian::native == std::endian::little)
            next = __builtin_bswap64(next);
        // As many whole bytes as fit in 63 bits: with 10 bits held, (63 - 10) >> 3 = 6 bytes bring
        // the count to 58. Stopping at 63 keeps the mask's shift below 64, where it would be
        // undefined.
        unsigned const bytes = (63 - count) >> 3;
        // Only whole bytes join; the bits below them stay clear.
        bits |= (next >> count) & ~(~u64(0) >> (count + bytes * 8));
        m_ibufndx = u16(m_ibufndx + bytes);
        count += bytes * 8;
        return;
    }
    while (count <= 56)
    {
        if (m_ibufndx >= m_ibufcnt)
        {
            m_ibufndx = 0;
            m_ibufcnt = u16(data_read(m_inbuf, sizeof(m_inbuf)));
            if (!m_ibufcnt)
                return;
        }
        bits |= u64(m_inbuf[m_ibufndx++]) << (56 - count);
        count += 8;
    }
}

int td0dsk_t::next_word()
{
    if (m_getlen <= 8)
        refill(m_getbuf, m_getlen);
    return m_getlen ? 0 : -1;
}

int td0dsk_t::GetBit()
{
    if (next_word() < 0)
        return -1;
    int const bit = int(m_getbuf >> 63);
    m_getbuf <<= 1;
    --m_getlen;
    return bit;
}

// Fewer than eight bits at the end of the input count as no byte, and they stay in the buffer.
int td0dsk_t::GetByte()
{
    if (next_word() < 0 || m_getlen < 8)
        return -1;
    int const byte = int(m_getbuf >> 56);
    m_getbuf <<= 8;
    m_getlen -= 8;
    return byte;
}

// Builds the starting tree, in which every symbol has count 1. A son of T or more marks a leaf and
// holds its symbol plus T; a smaller one is the position of the first of two adjacent children.
// m_prnt leads back up, indexed by node position or by symbol plus T. Counts ascend with the
// position, and every later change must keep that order.
void td0dsk_t::StartHuff()
{
    for (int i = 0; i < N_CHAR; ++i)
    {
        m_freq[i] = 1;
        m_son[i] = i + T;
        m_prnt[i + T] = i;
    }
    for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j)
    {
        m_freq[j] = u16(m_freq[i] + m_freq[i + 1]);
        m_son[j] = i;
        m_prnt[i] = m_prnt[i + 1] = j;
    }
    m_freq[T] = 0xffff;
    m_prnt[R] = 0;
}

// Called when the root's count reaches MAX_FREQ: halving keeps the 16-bit counts from overflowing
// and makes older input weigh less.
void td0dsk_t::reconst()
{
    // The leaves to the front, each frequency halved rounding up.
    int j = 0;
    for (int i = 0; i < T; ++i)
        if (m_son[i] >= T)
        {
            // Rounding up keeps every leaf at 1 or more: 5 becomes 3, 1 stays 1. A joined node
            // therefore outcounts both its children and lands behind them, so the insertions below
            // never move a pair that is already joined.
            m_freq[j] = u16((m_freq[i] + 1) / 2);
            m_son[j] = m_son[i];
            ++j;
        }
    // Pairs joined into nodes, each inserted where its frequency keeps the order.
    for (int i = 0, j2 = N_CHAR; j2 < T; i += 2, ++j2)
    {
        u16 const f = u16(m_freq[i] + m_freq[i + 1]);
        m_freq[j2] = f;
        // After every count not above it: the counts so far ascend.
        int const k = int(std::upper_bound(m_freq, m_freq + j2, f) - m_freq);
        std::memmove(&m_freq[k + 1], &m_freq[k], std::size_t(j2 - k) * sizeof(m_freq[0]));
        m_freq[k] = f;
        std::memmove(&m_son[k + 1], &m_son[k], std::size_t(j2 - k) * sizeof(m_son[0]));
        m_son[k] = i;
    }
    // Parents are set only now, since the insertions above shifted nodes. An inner node is the
    // parent of two neighbours, a leaf of its one symbol.
    for (int i = 0; i < T; ++i)
    {
        int const k = m_son[i];
        if (k >= T)
            m_prnt[k] = i;
        else
            m_prnt[k] = m_prnt[k + 1] = i;
    }
}

// The last position from `from` on whose count is still `count`: the counts ascend and the
// sentinel ends every run, so four are compared at a time.
[[gnu::always_inline]] inline unsigned td0dsk_t::block_end(unsigned from, u16 count) const noexcept
{
    constexpr u64 low = 0x7fff7fff7fff7fffull, high = 0x8000800080008000ull;
    u64 const pattern = count * 0x0001000100010001ull;
    for (;; from += 4)
    {
        u64 lanes;
        // This load can run up to three counts past the sentinel, so m_freq needs room for them.
        std::memcpy(&lanes, &m_freq[from], sizeof(lanes));
        // A lane of x is 0 where the count matches. Adding 0x7fff to the low 15 bits carries into
        // the lane's top bit if any of them is set, and never into the next lane; `| x` catches a
        // difference in the top bit alone.
        u64 const x = lanes ^ pattern;
        // The top bit of every lane whose count differs.
        u64 const differ = (((x & low) + low) | x) & high;
        if (differ)
        {
            // With counts 5, 5, 7, 7 from position 10 and a search for 5, the lowest bit set is
            // 47; 47 / 16 = 2, and 10 + 2 - 1 = 11 is the last 5.
            if constexpr (std::endian::native == std::endian::little)
                return from + std::countr_zero(differ) / 16 - 1;
            else
                return from + std::countl_zero(differ) / 16 - 1;
        }
    }
}

// Node `c`, just counted up to `count`, trades places with the last node of its old count.
[[gnu::always_inline]] inline void td0dsk_t::swap_with_leader(unsigned &c, unsigned count)
{
    // Counts 3, 3, 3, 5 with the first raised to 4 become 3, 3, 4, 5: one exchange with the end of
    // the run restores the order. That last node cannot be this node's parent, whose count also
    // includes a sibling of at least 1.
    unsigned const l = block_end(c + 1, u16(count - 1));
    m_freq[c] = m_freq[l];
    m_freq[l] = u16(count);

    // The subtrees move along by their parent links: two for an inner node's children, one for a
    // leaf's symbol.
    unsigned const i = m_son[c];
    m_prnt[i] = l;
    if (i < T)
        m_prnt[i + 1] = l;
    unsigned const j = m_son[l];
    m_son[l] = i;
    m_prnt[j] = c;
    if (j < T)
        m_prnt[j + 1] = c;
    m_son[c] = j;
    // The climb has to go on from the new place, because the parent there now gains the count.
    c = l;
}

// Symbol `symbol` counted from its leaf at position `c` up to the root.
[[gnu::always_inline]] inline void td0dsk_t::count_up(unsigned symbol, unsigned c)
{
    if (m_freq[R] == MAX_FREQ) [[unlikely]]
    {
        reconst();
        // The rebuild moves leaves, so the caller's position is stale and is looked up again.
        c = m_prnt[symbol + T];
    }
    // The leaf apart: most swaps happen there, and the nodes above it seldom need one.
    unsigned count = ++m_freq[c];
    if (count > m_freq[c + 1])
        swap_with_leader(c, count);
    // The root outcounts every other node, so it never swaps.
    while ((c = m_prnt[c]) != R)
    {
        count = ++m_freq[c];
        if (count > m_freq[c + 1]) [[unlikely]]
            swap_with_leader(c, count);
    }
    // The root is counted last and without a comparison: a child just raised can at most equal the
    // root's old count, since its sibling holds 1 or more.
    ++m_freq[R];
}

void td0dsk_t::update(int c)
{
    count_up(unsigned(c), m_prnt[c + T]);
}

u32 td0dsk_t::code_of(int c, int &length) const noexcept
{
    u32 code = 0;
    length = 0;
    // Climbing from the leaf puts the first bit of the code highest. Pairs start at even
    // positions, so the low bit of a position is the branch that decode_char takes there.
    for (int k = m_prnt[c + T]; k != R; k = m_prnt[k])
        code |= u32(k & 1) << length++;
    return code;
}

[[gnu::always_inline]] inline int td0dsk_t::decode_char(u64 &bits, unsigned &count)
{
    // Topped up once per symbol, so that only near the end of the input the walk refills.
    if (count < 57)
        refill(bits, count);
    // The root's children never move: swaps stop below the root, and each rebuild makes the
    // last joined pair the root's.
    unsigned c = ROOT_CHILDREN, at;
    // Each bit picks one of two neighbours. A code can outlast the bits held, hence the refill
    // inside. When the input ends in the middle of a code, the symbol is dropped and the tree
    // stays as it was.
    do
    {
        if (!count) [[unlikely]]
        {
            refill(bits, count);
            if (!count)
                return -1;
        }
        at = c + unsigned(bits >> 63);
        c = m_son[at];
        bits <<= 1;
        --count;
    } while (c < T);
    c -= T;
    count_up(c, at);
    return int(c);
}

int td0dsk_t::DecodeChar()
{
    return decode_char(m_getbuf, m_getlen);
}

// The distance's upper six bits from its first byte and the lower six from the bits after.
[[gnu::always_inline]] inline int td0dsk_t::decode_position(u64 &bits, unsigned &count)
{
    if (count < 14)
    {
        refill(bits, count);
        if (count < 8)
            return -1;
    }
    unsigned const first = unsigned(bits >> 56);
    // A code shorter than eight bits leaves the rest of the first byte to the lower six. The bits
    // 0010 0101 01 give the first byte 0x25, so value 1 and length 4: ten bits are used, the lower
    // six are 010101 = 21, and the distance is 1 * 64 + 21 = 85.
    unsigned const used = DISTANCE.len[first] + 6u;
    if (count < used)
    {
        // The input ends inside the code: its bits are spent.
        bits = 0;
        count = 0;
        return -1;
    }
    unsigned const lower = unsigned(bits >> (64 - used)) & 0x3f;
    bits <<= used;
    count -= used;
    return DISTANCE.code[first] << 6 | int(lower);
}

int td0dsk_t::DecodePosition()
{
    return decode_position(m_getbuf, m_getlen);
}

// The ring starts out filled because a match may reach back before the first output byte. m_offset
// is not rewound, so a second pass needs a new decoder, as in td0_dsk_construct.
void td0dsk_t::init_Decode()
{
    m_ibufcnt = m_ibufndx = 0;
    m_getbuf = 0;
    m_getlen = 0;
    m_match_length = m_match_copied = m_match_from = 0;
    StartHuff();
    std::memset(m_text_buf, ' ', N - F);
    std::memset(m_text_buf + N - F, 0, sizeof(m_text_buf) - (N - F));
    m_r = N - F;
}

// `n` bytes of a match from ring position `from` to `out` and the ring at `r`, which advances;
// `out` has room for `room` bytes.
[[gnu::always_inline]] inline void td0dsk_t::copy(unsigned from, unsigned &r, u8 *out, int n, int room)
{
    u8 *const ring = m_text_buf;
    // The ring must extend at least 16 bytes past N, since the tail saved below can start at N.
    // Near sources other than runs go byte by byte because they read what the same match wrote:
    // from = 100, r = 102 and n = 6 repeat two bytes three times.
    if (from + unsigned(n) <= N && r + unsigned(n) <= N)
    {
        // Neither side wraps. A run of one byte, or a source a chunk or more behind (each byte a
        // chunk reads is written before it) or ahead (each chunk reads past what the earlier ones
        // wrote), goes in chunks of 16; the bytes a last chunk writes past the end are put back.
        bool const run = from + 1 == r;
        if (room >= n + 16 && (run || from + 16 <= r || from > r))
        {
            u8 ring_tail[16], out_tail[16];
            std::memcpy(ring_tail, ring + r + n, 16);
            std::memcpy(out_tail, out + n, 16);
            u8 chunk[16];
            if (run)
                std::memset(chunk, ring[from], 16);
            for (int at = 0; at < n; at += 16)
            {
                if (!run)
                    std::memcpy(chunk, ring + from + at, 16);
                std::memcpy(out + at, chunk, 16);
                std::memcpy(ring + r + at, chunk, 16);
            }
            std::memcpy(ring + r + n, ring_tail, 16);
            std::memcpy(out + n, out_tail, 16);
        }
        else
            for (int i = 0; i < n; ++i)
                out[i] = ring[r + i] = ring[from + i];
    }
    else
        for (int i = 0; i < n; ++i)
            out[i] = ring[(r + unsigned(i)) & (N - 1)] = ring[(from + unsigned(i)) & (N - 1)];
    r = (r + unsigned(n)) & (N - 1);
}

// Returns less than `length` only at the end of the input. A match that does not fit is split:
// with 10 bytes to copy and room for 4, m_match_copied stays at 4 and the next call starts with
// the other 6.
int td0dsk_t::Decode(u8 *buffer, int length)
{
    // The bits and the ring position stay in locals: the byte stores could alias the members.
    u64 bits = m_getbuf;
    unsigned count = m_getlen;
    unsigned r = m_r;
    int done = 0;
    if (m_match_copied < m_match_length && length > 0)
    {
        // The copy the last piece left pending, as much as this one holds.
        int const n = std::min(m_match_length - m_match_copied, length);
        copy((m_match_from + m_match_copied) & (N - 1), r, buffer, n, length);
        done = n;
        m_match_copied = u16(m_match_copied + n);
    }
    while (done < length)
    {
        int const c = decode_char(bits, count);
        if (c < 0)
            break;
        if (c < 256)
        {
            buffer[done++] = u8(c);
            m_text_buf[r] = u8(c);
            r = (r + 1) & (N - 1);
            continue;
        }
        int const distance = decode_position(bits, count);
        if (distance < 0)
            break;
        // A distance of 0 means the byte just written, hence the extra 1. The mask wraps the
        // position, which needs N to be a power of two.
        unsigned const from = (r - unsigned(distance) - 1) & (N - 1);
        // Symbols from 256 up are match lengths: 256 gives THRESHOLD + 1, 260 gives THRESHOLD + 5.
        int const total = c - 255 + THRESHOLD;
        int const n = std::min(total, length - done);
        m_match_from = u16(from);
        m_match_length = u16(total);
        m_match_copied = u16(n);
        copy(from, r, buffer + done, n, length - done);
        done += n;
    }
    m_getbuf = bits;
    m_getlen = count;
    m_r = u16(r);
    return done;
}

// --- records ---

namespace
{

// Bytes of a decompressed or plain content, read only inside its bounds.
struct content
{
    u8 const *data;
    std::size_t size;

    bool has(std::size_t at, std::size_t count) const noexcept { return flopio::fits(at, count, size); }
};

// The size code's sector length as the flux loader keeps it: 16 bits, 0 above size code 8.
int sector_length(u8 size_code) noexcept
{
    return size_code > 8 ? 0 : u16(128u << size_code);
}

enum class unpack
{
    OK,
    // The record runs past the content.
    END,
    // A method the format does not know.
    BAD
};

// One sector record at `at` into `out` of `length` bytes; `at` moves past the record.
unpack unpack_sector(content const &c, std::size_t &at, u8 *out, int length)
{
    // Six bytes of sector header, two of length field and one of method. The length field is not
    // used here: each method finds its own end, which becomes the start of the next record.
    if (!c.has(at, 9))
        return unpack::END;
    u8 const method = c.data[at + 8];
    std::size_t p = at + 9;
    std::memset(out, 0, std::size_t(length));
    switch (method)
    {
    case 0:
        if (!c.has(p, std::size_t(length)))
            return unpack::END;
        std::memcpy(out, c.data + p, std::size_t(length));
        at = p + std::size_t(length);
        return unpack::OK;
    case 1:
    {
        // A single group of a 16-bit count and a two-byte pattern: a count of 256 fills 512 bytes.
        // Larger counts are cut at the sector's length, smaller ones leave zeros behind.
        if (!c.has(p, 4))
            return unpack::END;
        int const count = flopio::le16(c.data + p);
        int const n = std::min(2 * count, length);
        for (int i = 0; i < n; ++i)
            out[i] = c.data[p + 2 + (i & 1)];
        at = p + 4;
        return unpack::OK;
    }
    case 2:
    {
        int written = 0;
        // Groups of {type, n}: type 0 brings n literal bytes, type t a pattern of 2^t bytes
        // repeated n times, so type 1 with n = 4 gives 8 bytes. Each group moves p by two or more,
        // so even groups that write nothing end at the content's end.
        while (written < length)
        {
            if (!c.has(p, 2))
                return unpack::END;
            u8 const type = c.data[p];
            std::size_t const n = c.data[p + 1];
            p += 2;
            if (!type)
            {
                if (!c.has(p, n))
                    return unpack::END;
                std::size_t const copy = std::min<std::size_t>(n, std::size_t(length - written));
                std::memcpy(out + written, c.data + p, copy);
                written += int(copy);
                p += n;
            }
            else
            {
                // Patterns longer than any content run past it.
                std::size_t const pattern = type < 32 ? std::size_t(1) << type : ~std::size_t(0);
                if (!c.has(p, pattern))
                    return unpack::END;
                for (std::size_t r = 0; r < n && written < length; ++r)
                    for (std::size_t b = 0; b < pattern && written < length; ++b)
                        out[written++] = c.data[p + b];
                p += pattern;
            }
        }
        at = p;
        return unpack::OK;
    }
    default:
        return unpack::BAD;
    }
}

} // namespace

int td0_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[2];
    if (!flopio::read(io, 0, sign, 2))
        return 0;
    return (sign[0] == 'T' && sign[1] == 'D') || (sign[0] == 't' && sign[1] == 'd') ? SCORE_SIGNATURE : 0;
}

bool td0_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)variants;
    static constexpr int rates[3] = {250000, 300000, 500000};
    u8 header[12];
    if (!flopio::read(io, 0, header, sizeof(header)))
        return false;
    std::vector<u8> buffer(CONTENT_SIZE, 0);
    std::size_t size;
    if (header[0] == 't')
    {
        td0dsk_t decoder(io, 12);
        decoder.init_Decode();
        size = std::size_t(decoder.Decode(buffer.data(), int(buffer.size())));
    }
    else
    {
        u64 file_size = 0;
        if (!flopio::length(io, file_size))
            return false;
        size = file_size > 12 ? std::size_t(std::min<u64>(file_size - 12, CONTENT_SIZE)) : 0;
        size = flopio::read_some(io, 12, buffer.data(), size);
    }
    content const c{buffer.data(), size};

    std::size_t at = 0;
    // An optional block comes before the tracks: ten bytes, whose 16-bit field at 2 counts the
    // bytes that follow. A value of 30 puts the first track at 40.
    if (header[7] & 0x80)
    {
        if (!c.has(0, 10))
            return false;
        at = std::size_t(flopio::le16(c.data + 2)) + 10;
    }
    if (!c.has(at, 1) || c.data[at] == 0xff)
        return false;

    bool const two_sided = header[9] == 2;
    bool const high = (header[5] & 0x7f) == 2;
    // Header byte 6 and the side count choose the variant. Values 2 and 4 also depend on the rate
    // code, 3 on the form factor, and some combinations fail the load. Value 5, on an 8-inch
    // drive, and unlisted ones leave the image's variant alone.
    switch (header[6])
    {
    case 1:
        image->set_variant(two_sided ? floppy_image::DSDD : floppy_image::SSDD);
        break;
    case 2:
    case 4:
        if (high)
        {
            if (!two_sided)
                return false;
            image->set_variant(floppy_image::DSHD);
        }
        else if (header[6] == 2)
            image->set_variant(two_sided ? floppy_image::DSDD : floppy_image::SSDD);
        else
            image->set_variant(floppy_image::SSDD);
        break;
    case 3:
        if (two_sided)
            image->set_variant(form_factor == floppy_image::FORM_5_25IN ? floppy_image::DSQD : floppy_image::DSDD);
        else if (form_factor == floppy_image::FORM_5_25IN)
            image->set_variant(floppy_image::SSQD);
        else
            return false;
        break;
    case 5:
        if (form_factor != floppy_image::FORM_8IN)
            return false;
        break;
    default:
        break;
    }

    int const code = header[5] & 0x7f;
    int const rate = code < 3 ? rates[code] : 500000;
    int const rpm =
        form_factor == floppy_image::FORM_8IN || (form_factor == floppy_image::FORM_5_25IN && rate >= 300000) ? 360
                                                                                                              : 300;
    // Cells per revolution: a rate of 250,000 at 300 rpm gives 50,000 for FM and 100,000 for MFM;
    // 500,000 at 360 rpm gives 83,333 and 166,666.
    int const fm_cells = rate * 60 / rpm;
    int const mfm_cells = fm_cells * 2;

    // One buffer serves all tracks in turn. The sector descriptors point into it, so it must not
    // be resized while they are in use; a track that needs more room fails the load.
    std::vector<u8> sectors(TRACK_BUFFER);
    std::vector<desc_pc_sector> sects;
    bool skipped = false;
    int last_cylinder = -1;
    while (c.has(at, 4) && c.data[at] != 0xff)
    {
        int const count = c.data[at];
        int const cylinder = c.data[at + 1];
        int const head = c.data[at + 2] & 1;
        bool const fm = (header[5] & 0x80) || (c.data[at + 2] & 0x80);
        at += 4;
        sects.assign(std::size_t(count), desc_pc_sector{});
        std::size_t used = 0;
        bool ended = false;
        for (int s = 0; s < count && !ended; ++s)
        {
            if (!c.has(at, 6))
            {
                ended = true;
                break;
            }
            desc_pc_sector &d = sects[std::size_t(s)];
            d.track = c.data[at];
            d.head = c.data[at + 1];
            d.sector = c.data[at + 2];
            d.size = c.data[at + 3];
            d.deleted = c.data[at + 4] & 0x04;
            d.bad_crc = c.data[at + 4] & 0x02;
            // Either of these flags marks a sector without data, whose record is the six header
            // bytes alone.
            if (c.data[at + 4] & 0x30)
            {
                d.actual_size = 0;
                d.data = nullptr;
                at += 6;
                continue;
            }
            int const length = sector_length(d.size);
            if (used + std::size_t(length) > sectors.size())
                return false;
            switch (unpack_sector(c, at, sectors.data() + used, length))
            {
            case unpack::OK:
                break;
            case unpack::END:
                ended = true;
                continue;
            case unpack::BAD:
                return false;
            }
            d.actual_size = length;
            d.data = length ? sectors.data() + used : nullptr;
            used += std::size_t(length);
        }
        // A track cut off by the end of the content is dropped whole, but the load still succeeds
        // with the tracks built before it.
        if (ended)
            break;
        // Set before the geometry test, so that skipped tracks count too when the variant is
        // corrected below.
        last_cylinder = cylinder;
        if (!flopio::in_geometry(*image, cylinder, head))
        {
            skipped = true;
            continue;
        }
        int const gap3 = count ? calc_default_pc_gap3_size(form_factor, sects[0].actual_size) : 0;
        if (fm)
            build_pc_track_fm(cylinder, head, image, fm_cells, count, sects.data(), gap3, 40, 26, 11);
        else
            build_pc_track_mfm(cylinder, head, image, mfm_cells, count, sects.data(), gap3, 80, 50, 22);
    }
    if (skipped)
        osd_printf_warning("td0: tracks outside the drive's geometry were skipped\n");

    // A 5.25-inch disk whose last track lies past cylinder 50 is taken as an 80-track one, so
    // double density becomes quad density with the same number of sides.
    if (form_factor == floppy_image::FORM_5_25IN && last_cylinder > 50)
    {
        if (image->get_variant() == floppy_image::DSDD)
            image->set_variant(floppy_image::DSQD);
        else if (image->get_variant() == floppy_image::SSDD)
            image->set_variant(floppy_image::SSQD);
    }
    return true;
}

// --- the legacy face ---

namespace
{

// `data` holds the 12-byte header and behind it the content, decompressed if need be.
// track_offsets is indexed by head + 2 * track and points at the track's first sector record, just
// past the 4-byte track header; 0 stands for no track, as no record can start there. sector_length
// is that of the sector located last.
struct td0_tag
{
    int heads;
    int tracks;
    int sector_length;
    u64 track_offsets[84 * 2];
    std::vector<u8> data;
};

td0_tag *get_tag(floppy_image_legacy *floppy)
{
    return floppy_tag_as<td0_tag>(floppy);
}

// The record `number` of a track (records count from 1; 0 is the first too).
floperr_t locate(floppy_image_legacy *floppy, int head, int track, int number, bool indexed, u64 &record)
{
    (void)indexed;
    td0_tag *const tag = get_tag(floppy);
    // `tracks` comes from the number of track records and can exceed 84, so the array's own bound
    // is tested as well.
    if (head < 0 || head >= tag->heads || track < 0 || track >= tag->tracks || number < 0 || track >= 84)
        return FLOPERR_SEEK;
    u64 offset = tag->track_offsets[head + 2 * track];
    if (!offset)
        return FLOPERR_SEEK;
    content const c{tag->data.data(), tag->data.size()};
    int const count = c.data[offset - 4];
    if (count < number)
        return FLOPERR_SEEK;
    for (int i = 1; i < number; ++i)
    {
        if (!c.has(offset, 6))
            return FLOPERR_SEEK;
        if (c.data[offset + 4] & 0x30)
            offset += 6;
        else
        {
            if (!c.has(offset, 8))
                return FLOPERR_SEEK;
            // The length field counts the method byte and the data block: 512 plain bytes make it
            // 513, and the whole record takes 8 + 513 = 521 bytes.
            offset += 8 + u64(flopio::le16(c.data + offset + 6));
        }
    }
    if (!c.has(offset, 6) || c.data[offset + 3] > 8)
        return FLOPERR_SEEK;
    // The callers rely on this side effect: after a successful locate they take the sector's
    // length from the tag.
    tag->sector_length = 128 << c.data[offset + 3];
    record = offset;
    return FLOPERR_SUCCESS;
}

floperr_t read_record(floppy_image_legacy *floppy, int head, int track, int number, bool indexed, void *buffer,
                      std::size_t buflen)
{
    u64 record = 0;
    if (floperr_t const err = locate(floppy, head, track, number, indexed, record))
        return err;
    td0_tag *const tag = get_tag(floppy);
    content const c{tag->data.data(), tag->data.size()};
    // A sector without data succeeds and leaves the buffer as it was.
    if (c.data[record + 4] & 0x30)
        return FLOPERR_SUCCESS;
    if (!c.has(record, 9))
        return FLOPERR_SEEK;
    // The data block: the bytes after the method, as many as the length field says and the
    // content holds.
    std::size_t const field = flopio::le16(c.data + record + 6);
    std::size_t const start = std::size_t(record) + 9;
    std::size_t const block = std::min<std::size_t>(field ? field - 1 : 0, c.size - start);
    u8 const *const in = c.data + start;
    std::size_t const want = std::min<std::size_t>(std::size_t(tag->sector_length), buflen);
    u8 *const out = static_cast<u8 *>(buffer);
    std::size_t written = 0, p = 0;
    // Output stops at the sector length, the caller's buffer or the end of the block, whichever
    // comes first; the buffer past that point is not touched.
    switch (c.data[record + 8])
    {
    case 0:
        std::memcpy(out, in, std::min(block, want));
        return FLOPERR_SUCCESS;
    case 1:
        while (written < want && p + 4 <= block)
        {
            std::size_t const count = flopio::le16(in + p);
            for (std::size_t i = 0; i < count && written < want; ++i)
            {
                out[written++] = in[p + 2];
                if (written < want)
                    out[written++] = in[p + 3];
            }
            p += 4;
        }
        return FLOPERR_SUCCESS;
    case 2:
        while (written < want && p + 2 <= block)
        {
            std::size_t const type = in[p], n = in[p + 1];
            p += 2;
            if (!type)
            {
                std::size_t const copy = std::min({n, want - written, block - p});
                std::memcpy(out + written, in + p, copy);
                written += copy;
                p += n;
            }
            else
            {
                std::size_t const pattern = 2 * type;
                if (p + pattern > block)
                    break;
                for (std::size_t r = 0; r < n && written < want; ++r)
                    for (std::size_t b = 0; b < pattern && written < want; ++b)
                        out[written++] = in[p + b];
                p += pattern;
            }
        }
        return FLOPERR_SUCCESS;
    default:
        return FLOPERR_INTERNAL;
    }
}

floperr_t td0_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                          std::size_t buflen)
{
    return read_record(floppy, head, track, sector, false, buffer, buflen);
}

floperr_t td0_read_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                                  std::size_t buflen)
{
    return read_record(floppy, head, track, sector, true, buffer, buflen);
}

floperr_t td0_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    u64 record = 0;
    if (floperr_t const err = locate(floppy, head, track, sector, false, record))
        return err;
    if (sector_length)
        *sector_length = u32(get_tag(floppy)->sector_length);
    return FLOPERR_SUCCESS;
}

floperr_t td0_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index, int *cylinder,
                                      int *side, int *sector, u32 *sector_length, unsigned long *flags)
{
    u64 record = 0;
    if (floperr_t const err = locate(floppy, head, track, sector_index, false, record))
        return err;
    td0_tag *const tag = get_tag(floppy);
    u8 const *const r = tag->data.data() + record;
    unsigned long const found =
        ((r[4] & 0x04) ? SECTOR_FLAG_DELETED_DATA : 0) | ((r[4] & 0x02) ? SECTOR_FLAG_DATA_CRC_ERROR : 0);
    return floppy_put_sector_id({r[0], r[1], r[2], u32(tag->sector_length), found}, cylinder, side, sector,
                                sector_length, flags);
}

} // namespace

floperr_t td0_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    *vote = floppy_signature_vote(floppy, {"TD", "td"});
    return FLOPERR_SUCCESS;
}

floperr_t td0_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    td0_tag *const tag = floppy_create_tag<td0_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    try
    {
        if (!flopio::read_all(floppy_get_io(floppy), tag->data) || tag->data.size() < 12)
            return FLOPERR_INVALID_IMAGE;
        if (tag->data[0] == 't')
        {
            // The content is sized by a first decoding, as the format's own content buffer bounds
            // it, then decoded again behind the header.
            std::vector<u8> piece(512);
            std::size_t total = 0;
            {
                td0dsk_t counter(floppy_get_io(floppy), 12);
                counter.init_Decode();
                while (total < td0_format::CONTENT_SIZE)
                {
                    int const n = counter.Decode(piece.data(), int(piece.size()));
                    total += std::size_t(n);
                    if (n < int(piece.size()))
                        break;
                }
            }
            total = std::min(total, td0_format::CONTENT_SIZE);
            // Resizing keeps the 12 header bytes. The second pass reads from the file again, not
            // from tag->data, so the compressed bytes there may be overwritten.
            tag->data.resize(12 + total);
            td0dsk_t decoder(floppy_get_io(floppy), 12);
            decoder.init_Decode();
            tag->data.resize(12 + std::size_t(decoder.Decode(tag->data.data() + 12, int(total))));
        }
    }
    catch (std::bad_alloc const &)
    {
        return FLOPERR_OUT_OF_MEMORY;
    }
    std::vector<u8> const &d = tag->data;
    content const c{d.data(), d.size()};
    tag->heads = d[9] > 1 ? 2 : d[9];
    std::size_t at = 12;
    if (d[7] & 0x80)
    {
        if (!c.has(12, 10))
            return FLOPERR_INVALID_IMAGE;
        at = 22 + std::size_t(flopio::le16(d.data() + 14));
    }
    int records = 0;
    while (c.has(at, 4) && d[at] != 0xff)
    {
        int const count = d[at];
        int const cylinder = d[at + 1];
        int const head = d[at + 2] & 1;
        at += 4;
        // Stored before the sector records are walked, so a track cut short stays reachable for
        // the sectors it has; locate tests the bounds again. Of two records for the same track and
        // head, the later one wins.
        if (cylinder < 84)
            tag->track_offsets[head + 2 * cylinder] = at;
        bool ended = false;
        for (int s = 0; s < count; ++s)
        {
            if (!c.has(at, 6) || (!(d[at + 4] & 0x30) && !c.has(at, 8)))
            {
                ended = true;
                break;
            }
            at += (d[at + 4] & 0x30) ? 6 : 8 + std::size_t(flopio::le16(d.data() + at + 6));
        }
        ++records;
        if (ended)
            break;
    }
    tag->tracks = records + 1;

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    cb.read_sector = td0_read_sector;
    cb.read_indexed_sector = td0_read_indexed_sector;
    cb.get_heads_per_disk = floppy_tag_heads<td0_tag>;
    cb.get_tracks_per_disk = floppy_tag_tracks<td0_tag>;
    cb.get_sector_length = td0_get_sector_length;
    cb.get_indexed_sector_info = td0_get_indexed_sector_info;
    return FLOPERR_SUCCESS;
}

floperr_t td0_dsk_destruct(floppy_image_legacy *floppy, FloppyFormat const *format)
{
    (void)format;
    // Swapping with an empty vector gives the storage back, where clear() would keep the capacity.
    // The tag itself is not deleted here and is left with an empty vector.
    if (td0_tag *const tag = get_tag(floppy))
        std::vector<u8>().swap(tag->data);
    return FLOPERR_SUCCESS;
}
