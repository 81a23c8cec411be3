// Group-coded recordings: the GCR4, GCR5 and GCR6 codes, the Commodore and Victor sectors of a
// GCR5 bit stream, and the Macintosh zoned tracks in 6-and-2 GCR. Every scan covers one
// revolution and reads its fields with wrap-around, whatever the bits hold.
#include "flopimg.h"

#include <algorithm>

namespace
{

using fmt = floppy_image_format_t;

constexpr u32 CELL = 1000;
// Caps each list of the sync scan separately. Once a list is full, further marks of that kind are
// dropped while the scan goes on filling the other.
constexpr std::size_t MAX_MARKS = 100;

// The stream must not be empty, because the position is reduced modulo its size. The readers in
// this file return early on streams under 100 bits.
bool bit_at(fmt::bitstream const &bits, u64 pos)
{
    return bits[std::size_t(pos % bits.size())];
}

u8 gcr5_byte_at(fmt::bitstream const &bits, u64 pos)
{
    // Ten cells hold two 5-bit codes, high nibble first. Each index stays within 0 to 31, and a
    // byte that starts near the end takes its remaining bits from the front.
    u32 high = 0, low = 0;
    for (int i = 0; i < 5; ++i)
        high = (high << 1) | (bit_at(bits, pos + i) ? 1 : 0);
    for (int i = 5; i < 10; ++i)
        low = (low << 1) | (bit_at(bits, pos + i) ? 1 : 0);
    return u8((fmt::gcr5bw_tb[high] << 4) | fmt::gcr5bw_tb[low]);
}

// The GCR5 sync scan: every byte after ten 1 bits, its start position listed by its value.
void scan_gcr5(fmt::bitstream const &bits, u8 header_byte, u8 data_byte, std::vector<u32> &headers,
               std::vector<u32> &datas)
{
    // The stream needs at least nine bits here, or n - 9 would wrap around as an unsigned value.
    u64 const n = bits.size();
    u32 window = 0;
    // The window is primed with the last nine bits and bit 0, so at p = 1 it already holds the ten
    // bits before p. A sync that runs across the end of the stream is therefore seen.
    for (u64 i = n - 9; i < n; ++i)
        window = (window << 1) | (bits[i] ? 1 : 0);
    window = ((window << 1) | (bits[0] ? 1 : 0)) & 0x3ff;

    for (u64 p = 1; p < n;)
    {
        // The byte starts at the first 0 after the 1 bits, so a sync longer than ten bits still
        // gives one mark, at its end.
        if (window == 0x3ff && !bits[p])
        {
            u8 const value = gcr5_byte_at(bits, p);
            std::vector<u32> *const list = value == header_byte ? &headers : value == data_byte ? &datas : nullptr;
            if (list && list->size() < MAX_MARKS)
                list->push_back(u32(p));
            // A byte read across the end of the stream is the last.
            if (p + 10 > n)
                break;
            // Only the 0 at p enters the window before the jump. That 0 has to be shifted out
            // again, so the next mark needs ten new 1 bits from the new position on.
            window = ((window << 1) | (bits[p] ? 1 : 0)) & 0x3ff;
            p += 11;
        }
        else
        {
            window = ((window << 1) | (bits[p] ? 1 : 0)) & 0x3ff;
            ++p;
        }
    }
}

void put_nibble(std::vector<u32> &cells, u8 value)
{
    fmt::raw_w(cells, 8, value, CELL);
}

int speed_zone(int track) noexcept
{
    // Sixteen tracks share a zone: track 35 gives 35 / 16 = 2. Tracks outside 0 to 79 are clamped,
    // which keeps the result a valid index for the five-entry zone tables.
    return track >= 80 ? 4 : track < 0 ? 0 : track / 16;
}

} // namespace

u16 floppy_image_format_t::gcr4_encode(u8 va) noexcept
{
    // The odd bits of the value land in the high byte and the even bits in the low byte, with
    // every other bit forced to 1. For 0x96 the result is 0xebbe.
    return u16(va | (va << 7) | 0xaaaa);
}

u8 floppy_image_format_t::gcr4_decode(u8 e0, u8 e1) noexcept
{
    // Undoes gcr4_encode: 0xeb shifted and masked gives 0x82, 0xbe masked gives 0x14, and together
    // they are 0x96.
    return u8(((e0 << 1) & 0xaa) | (e1 & 0x55));
}

u32 floppy_image_format_t::gcr6_encode(u8 va, u8 vb, u8 vc) noexcept
{
    // The first code collects the top two bits of all three bytes; the other three carry the low
    // six bits of each. For 0xc0, 0x40 and 0x80 the first table index is binary 110110, or 0x36.
    return (u32(gcr6fw_tb[((va >> 6) << 4) | ((vb >> 6) << 2) | (vc >> 6)]) << 24) | (u32(gcr6fw_tb[va & 63]) << 16) |
           (u32(gcr6fw_tb[vb & 63]) << 8) | gcr6fw_tb[vc & 63];
}

void floppy_image_format_t::gcr6_decode(u8 e0, u8 e1, u8 e2, u8 e3, u8 &va, u8 &vb, u8 &vc) noexcept
{
    u8 const top = gcr6bw_tb[e0];
    // The cast to u8 drops the bits that belong to the other bytes, so top needs no masking here
    // or in the next two lines.
    va = u8(((top >> 4) << 6) | gcr6bw_tb[e1]);
    vb = u8(((top >> 2) << 6) | gcr6bw_tb[e2]);
    vc = u8((top << 6) | gcr6bw_tb[e3]);
}

u8 floppy_image_format_t::sbyte_gcr5_r(bitstream const &bits, u32 &pos)
{
    // Same code layout as gcr5_byte_at, but the bits are read through the caller's own position
    // instead of a fixed start.
    u32 high = 0, low = 0;
    for (int i = 0; i < 5; ++i)
        high = (high << 1) | (sbit_rp(bits, pos) ? 1 : 0);
    for (int i = 0; i < 5; ++i)
        low = (low << 1) | (sbit_rp(bits, pos) ? 1 : 0);
    return u8((gcr5bw_tb[high] << 4) | gcr5bw_tb[low]);
}

std::vector<u8> floppy_image_format_t::generate_nibbles_from_bitstream(bitstream const &bits)
{
    std::vector<u8> nibbles;
    std::size_t const n = bits.size();
    if (n == 0)
        return nibbles;

    // The first 1 bit at or after pos, positions wrapping; n when there is none.
    auto const first_one = [&](std::size_t pos)
    {
        for (std::size_t k = 0; k < n; ++k)
            if (bits[(pos + k) % n])
                return (pos + k) % n;
        return n;
    };

    // The first pass stores nothing. It frames nibbles for one revolution from bit 0, only to
    // learn where a nibble starts once the framing has carried over the end.
    std::size_t start;
    std::size_t pos = 0;
    while (true)
    {
        if (bits[pos])
        {
            pos += 8;
            if (pos >= n)
            {
                // A nibble that starts three bits before the end leaves pos at n + 5, so the next
                // one starts at the first 1 from bit 5 on.
                start = first_one(pos % n);
                break;
            }
        }
        else
        {
            while (pos < n && !bits[pos])
                ++pos;
            if (pos == n)
            {
                // The stream ended in 0 bits between nibbles, so the framing resumes at the first
                // 1 of the revolution. An all-zero stream gives n, and the result is empty.
                start = first_one(0);
                break;
            }
        }
    }
    if (start == n)
        return nibbles;

    // The second pass collects the nibbles. Reading eight bits without a wrap leaves pos at 8 or
    // more, so a value below 8 afterwards shows that the end was passed, and the loop stops after
    // one revolution.
    pos = start;
    while (true)
    {
        u8 value = 0;
        for (int i = 0; i < 8; ++i)
        {
            value = u8((value << 1) | (bits[pos] ? 1 : 0));
            if (++pos == n)
                pos = 0;
        }
        nibbles.push_back(value);
        // The nibble reached or crossed the end.
        if (pos < 8)
            break;
        // Each nibble begins with a 1, so 0 bits between nibbles are skipped. This is what moves
        // the framing into step on a sync pattern.
        while (!bits[pos])
        {
            if (++pos == n)
                return nibbles;
        }
    }
    return nibbles;
}

floppy_image_format_t::sector_list floppy_image_format_t::extract_sectors_from_bitstream_gcr5(bitstream const &bits,
                                                                                              int head, int tracks)
{
    (void)head;
    (void)tracks;
    sector_list sectors;
    if (bits.size() < 100)
        return sectors;
    std::vector<u32> headers, datas;
    scan_gcr5(bits, 8, 7, headers, datas);

    for (std::size_t i = 0; i < headers.size(); ++i)
    {
        // h is the position of the mark byte itself, so each following field lies another ten bits
        // on.
        u64 const h = headers[i];
        u8 const checksum = gcr5_byte_at(bits, h + 10);
        u8 const sector = gcr5_byte_at(bits, h + 20);
        u8 const track = gcr5_byte_at(bits, h + 30);
        u8 const id2 = gcr5_byte_at(bits, h + 40);
        u8 const id1 = gcr5_byte_at(bits, h + 50);
        // The checksum is the XOR of the other four fields, so an intact header gives 0. A header
        // that fails is skipped, but its index i still counts for the pairing with the data marks.
        if ((checksum ^ sector ^ track ^ id2 ^ id1) != 0)
            continue;
        // Headers and data marks are paired by their order in the two lists, not by distance.
        u64 const d = i < datas.size() ? datas[i] : 0;
        if (sectors.size() <= sector)
            sectors.resize(std::size_t(sector) + 1);
        // Taken only after the resize, which may move the elements. If a sector number occurs
        // twice, the later header overwrites the earlier result.
        std::vector<u8> &data = sectors[sector];
        data.resize(256);
        u8 sum = 0;
        for (int k = 0; k < 256; ++k)
        {
            data[k] = gcr5_byte_at(bits, d + 10 + 10 * u64(k));
            sum ^= data[k];
        }
        // The checksum byte follows the 256 data bytes. On a mismatch the entry becomes empty,
        // just like a sector number that had no header.
        if (gcr5_byte_at(bits, d + 10 + 2560) != sum)
            data.clear();
    }
    return sectors;
}

floppy_image_format_t::sector_list
floppy_image_format_t::extract_sectors_from_bitstream_victor_gcr5(bitstream const &bits)
{
    sector_list sectors;
    if (bits.size() < 100)
        return sectors;
    std::vector<u32> headers, datas;
    // The two mark values are the reverse of those in the reader above: 7 marks a header and 8
    // marks data.
    scan_gcr5(bits, 7, 8, headers, datas);

    for (std::size_t i = 0; i < headers.size(); ++i)
    {
        u8 const sector = gcr5_byte_at(bits, u64(headers[i]) + 20);
        u64 const d = i < datas.size() ? datas[i] : 0;
        if (sectors.size() <= sector)
            sectors.resize(std::size_t(sector) + 1);
        // No checksum is tested here, so an entry stays empty only when no header carried its
        // number.
        std::vector<u8> &data = sectors[sector];
        data.resize(512);
        for (int k = 0; k < 512; ++k)
            data[k] = gcr5_byte_at(bits, d + 10 + 10 * u64(k));
    }
    return sectors;
}

// --- Macintosh tracks ---

int const floppy_image_format_t::cells_per_speed_zone[5] = {76950, 70672, 64233, 57749, 51387};
// Cell count times cell size comes to nearly 200,000,000 in every zone, for example 76950 * 2599 =
// 199,993,050, so the two tables must be changed together.
int const floppy_image_format_t::cell_size_per_speed_zone[5] = {2599, 2829, 3113, 3463, 3892};

// The sectors array must hold an entry for each of the 12 to 8 sectors of the zone, each with 512
// data bytes. They are written in array order, whatever their sector numbers.
void floppy_image_format_t::build_mac_track_gcr(int track, int head, floppy_image *image,
                                                desc_gcr_sector const *sectors)
{
    check_track(image, track, head, 0);
    int const z = speed_zone(track);
    int const n = 12 - z;
    // One sector takes 6208 cells: 552 up to the data, 5592 for 524 coded bytes, 32 for the
    // checksum and 32 for the closing marks. Zone 0 leaves 76950 - 12 * 6208 = 2454 cells. Any
    // change to the sector layout must change this number too.
    int const gap = cells_per_speed_zone[z] - n * 6208;

    std::vector<u32> &cells = scratch_buffer();
    cells.reserve(std::size_t(cells_per_speed_zone[z]));

    // The gap is the tail of a repeated 48-cell sync pattern.
    int const r = gap % 48;
    if (r < 24)
        raw_w(cells, r, 0xf3fcff & ((1u << r) - 1), CELL);
    else
    {
        // In zone 1 the gap is 2384 = 49 * 48 + 32 cells, so the low 8 bits of the first half are
        // written, then the whole second half. The partial piece thus runs straight into the full
        // patterns.
        raw_w(cells, r - 24, 0xff3fcf & ((1u << (r - 24)) - 1), CELL);
        raw_w(cells, 24, 0xf3fcff, CELL);
    }
    for (int i = 0; i < gap / 48; ++i)
    {
        raw_w(cells, 24, 0xff3fcf, CELL);
        raw_w(cells, 24, 0xf3fcff, CELL);
    }

    static u8 const notag[12] = {};
    for (int s = 0; s < n; ++s)
    {
        desc_gcr_sector const &sect = sectors[s];
        for (int i = 0; i < 8; ++i)
        {
            // The 48 cells are five groups of eight 1 bits with two 0 bits between them. A reader
            // that is out of step slips at those 0 bits until it frames whole nibbles.
            raw_w(cells, 24, 0xff3fcf, CELL);
            raw_w(cells, 24, 0xf3fcff, CELL);
        }
        raw_w(cells, 24, 0xd5aa96, CELL);
        // A nibble carries six bits, so bit 6 of the track goes into bit 0 of this field and the
        // side into bit 5. Track 70 is written as 6 with bit 0 set here.
        u8 const v = u8((sect.head ? 0x20 : 0) | ((sect.track >> 6) & 1));
        put_nibble(cells, gcr6fw_tb[sect.track & 63]);
        put_nibble(cells, gcr6fw_tb[sect.sector & 63]);
        put_nibble(cells, gcr6fw_tb[v]);
        put_nibble(cells, gcr6fw_tb[sect.info & 63]);
        put_nibble(cells, gcr6fw_tb[(sect.track ^ sect.sector ^ v ^ sect.info) & 63]);
        raw_w(cells, 24, 0xdeaaff, CELL);
        raw_w(cells, 24, 0xff3fcf, CELL);
        raw_w(cells, 24, 0xf3fcff, CELL);
        raw_w(cells, 24, 0xd5aaad, CELL);
        put_nibble(cells, gcr6fw_tb[sect.sector & 63]);

        u8 const *const tag = sect.tag ? sect.tag : notag;
        // The 524 bytes are the 12 tag bytes, zeros if the sector has none, followed by the 512
        // data bytes.
        auto const byte = [&](int i) { return i < 12 ? tag[i] : sect.data[i - 12]; };
        u8 ca = 0, cb = 0, cc = 0;
        for (int i = 0; i < 524; i += 3)
        {
            // 524 is 174 groups of three plus two bytes, so the last group has no third byte and
            // writes three nibbles instead of four.
            bool const full = i + 2 < 524;
            u8 const va = byte(i);
            u8 const vb = byte(i + 1);
            u8 const vc = full ? byte(i + 2) : 0;
            // After the rotation, bit 0 of cc is its former bit 7, which serves as the carry into
            // ca. From 0x81, cc becomes 0x03 and the carry is 1.
            cc = u8((cc << 1) | (cc >> 7));
            unsigned const sa = unsigned(ca) + va + (cc & 1);
            ca = u8(sa);
            // Each byte is XORed with a running checksum, and the carries chain from ca to cb to
            // cc. y needs ca and zz needs cb after their update, so the order of these steps must
            // match the decoder exactly.
            u8 const x = va ^ cc;
            unsigned const sb = unsigned(cb) + vb + (sa > 255 ? 1 : 0);
            cb = u8(sb);
            u8 const y = vb ^ ca;
            u8 const zz = vc ^ cb;
            if (full)
                cc = u8(cc + vc + (sb > 255 ? 1 : 0));
            put_nibble(cells, gcr6fw_tb[((x >> 2) & 0x30) | ((y >> 4) & 0x0c) | (zz >> 6)]);
            put_nibble(cells, gcr6fw_tb[x & 63]);
            put_nibble(cells, gcr6fw_tb[y & 63]);
            if (full)
                put_nibble(cells, gcr6fw_tb[zz & 63]);
        }
        // The three checksums go out unmasked, grouped like a full data group.
        put_nibble(cells, gcr6fw_tb[((ca >> 6) << 4) | ((cb >> 6) << 2) | (cc >> 6)]);
        put_nibble(cells, gcr6fw_tb[ca & 63]);
        put_nibble(cells, gcr6fw_tb[cb & 63]);
        put_nibble(cells, gcr6fw_tb[cc & 63]);
        raw_w(cells, 32, 0xdeaaffff, CELL);
    }
    generate_track_from_levels(track, head, cells, 0, image);
}

floppy_image_format_t::sector_list floppy_image_format_t::extract_sectors_from_track_mac_gcr6(int head, int track,
                                                                                              floppy_image *image)
{
    check_track(image, track, head, 0);
    int const z = speed_zone(track);
    int const n = 12 - z;
    sector_list sectors(static_cast<std::size_t>(n));

    std::vector<u8> const nib =
        generate_nibbles_from_bitstream(generate_bitstream_from_track(track, head, cell_size_per_speed_zone[z], image));
    std::size_t const m = nib.size();
    // With too few nibbles for a sector, the list comes back with all n entries empty.
    if (m < 300)
        return sectors;
    auto const at = [&](std::size_t i) { return nib[i % m]; };

    std::vector<std::size_t> heads;
    // Primed with the last two nibbles, so an address prologue that straddles the end is found.
    u32 window = (u32(nib[m - 2]) << 8) | nib[m - 1];
    for (std::size_t i = 0; i < m; ++i)
    {
        window = ((window << 8) | nib[i]) & 0xffffff;
        if (window == 0xd5aa96)
            heads.push_back((i + 1) % m);
    }

    for (std::size_t h : heads)
    {
        u8 const t = gcr6bw_tb[at(h)], s = gcr6bw_tb[at(h + 1)], v = gcr6bw_tb[at(h + 2)], f = gcr6bw_tb[at(h + 3)];
        u8 const c = gcr6bw_tb[at(h + 4)];
        // The sector number must also be below the zone's count, since it indexes the result list.
        if (((t ^ s ^ v ^ f) & 63) != c || at(h + 5) != 0xde || at(h + 6) != 0xaa || s >= n)
            continue;

        // The data prologue, unless another address prologue comes first.
        std::size_t pos = h + 7;
        u32 w = (u32(at(pos)) << 16) | (u32(at(pos + 1)) << 8) | at(pos + 2);
        bool found = false;
        // w always holds the three nibbles from pos on. Stopping at the next address prologue
        // keeps a header without data from taking the following sector's data, and the limit of m
        // steps ends the search after one revolution.
        for (std::size_t k = 0; k < m; ++k)
        {
            if (w == 0xd5aa96)
                break;
            if (w == 0xd5aaad)
            {
                found = true;
                break;
            }
            w = ((w << 8) | at(pos + 3)) & 0xffffff;
            ++pos;
        }
        if (!found)
            continue;
        pos += 3 + 1; // the prologue, then the sector number

        std::vector<u8> data(524);
        u8 ca = 0, cb = 0, cc = 0;
        std::size_t out = 0;
        for (int group = 0; group < 175; ++group)
        {
            bool const last = group == 174;
            u8 const top = gcr6bw_tb[at(pos++)];
            cc = u8((cc << 1) | (cc >> 7));
            // The checksums run over the decoded bytes, as in the writer. x can be recovered
            // because cc was rotated first, y because ca already includes x, and zz because cb
            // already includes y.
            u8 const x = u8((((top >> 4) & 3) << 6) | gcr6bw_tb[at(pos++)]) ^ cc;
            unsigned const sa = unsigned(ca) + x + (cc & 1);
            ca = u8(sa);
            u8 const y = u8((((top >> 2) & 3) << 6) | gcr6bw_tb[at(pos++)]) ^ ca;
            unsigned const sb = unsigned(cb) + y + (sa > 255 ? 1 : 0);
            cb = u8(sb);
            data[out++] = x;
            data[out++] = y;
            // The last group has only two bytes; the low two bits of its top nibble are ignored.
            if (!last)
            {
                u8 const zz = u8(((top & 3) << 6) | gcr6bw_tb[at(pos++)]) ^ cb;
                cc = u8(cc + zz + (sb > 255 ? 1 : 0));
                data[out++] = zz;
            }
        }

        u8 const top = gcr6bw_tb[at(pos)];
        // All three checksums and the two closing marks must match. A good entry holds 524 bytes,
        // with the tag in front of the data. A failed read empties the entry, even if an earlier
        // copy of that sector was good.
        bool const good = u8((((top >> 4) & 3) << 6) | gcr6bw_tb[at(pos + 1)]) == ca &&
                          u8((((top >> 2) & 3) << 6) | gcr6bw_tb[at(pos + 2)]) == cb &&
                          u8(((top & 3) << 6) | gcr6bw_tb[at(pos + 3)]) == cc && at(pos + 4) == 0xde &&
                          at(pos + 5) == 0xaa;
        if (good)
            sectors[s] = std::move(data);
        else
            sectors[s].clear();
    }
    return sectors;
}
