/*
 * Implements two floppy formats for tests and two helpers that produce test files. The tfa format
 * keeps an image's cell lists as they are, with write splices and variant, so load and image_bytes
 * must agree on one layout. The tfb format is a bare run of sectors that is recognised by length
 * and turned into MFM tracks by build_image. Loading a tfa file first walks its whole structure in
 * check_tfa, and only then sizes buffers from it.
 */
#include "testfloppyformats.h"

#include "lib/util/ioprocs.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace zelk::test
{

tfa_format const FLOPPY_TFA_FORMAT;
tfb_format const FLOPPY_TFB_FORMAT;

namespace
{

constexpr char TFA_SIGNATURE[8] = {'Z', 'E', 'L', 'K', 'T', 'F', 'A', '1'};
// Eight signature bytes and four 32-bit fields: 8 + 4 * 4 = 24.
constexpr u64 TFA_HEADER = 24;

u32 le32(u8 const *p) noexcept
{
    // Widening to u32 before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
    // Bytes 34 12 00 00 give 0x1234.
    return p[0] | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

void put32(std::vector<u8> &out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(value >> (8 * i)));
}

bool read_exact(util::random_read &io, u64 offset, void *buffer, std::size_t length)
{
    std::size_t actual = 0;
    // The read call returns an error that tests true on failure; a short read without an error
    // counts as failure too.
    return !io.read_at(offset, buffer, length, actual) && actual == length;
}

struct tfa_header
{
    u32 tracks;
    u32 heads;
    u32 form_factor;
    u32 variant;
};

// The header, and every list's extent checked against the file's length before anything is
// sized by it.
bool check_tfa(util::random_read &io, tfa_header &header)
{
    u64 length = 0;
    if (io.length(length) || length < TFA_HEADER)
        return false;
    u8 bytes[TFA_HEADER];
    if (!read_exact(io, 0, bytes, sizeof(bytes)) || std::memcmp(bytes, TFA_SIGNATURE, 8) != 0)
        return false;
    header = {le32(bytes + 8), le32(bytes + 12), le32(bytes + 16), le32(bytes + 20)};
    // These limits also bound the loop below, to at most (1024 * 4 + 1) * 2 = 8194 lists.
    if (header.tracks > 1024 || header.heads > 2)
        return false;
    u64 at = TFA_HEADER;
    for (u64 entry = 0; entry < (u64(header.tracks) * 4 + 1) * header.heads; ++entry)
    {
        u8 list[8];
        if (at + 8 > length || !read_exact(io, at, list, sizeof(list)))
            return false;
        u64 const count = le32(list + 4);
        // A list is 8 bytes of splice and count, then 4 bytes a cell. The sum is done in 64 bits,
        // so even the largest count cannot wrap round and pass the length test.
        at += 8 + count * 4;
        if (at > length)
            return false;
    }
    // Trailing bytes are refused as well. One track and one head with five empty lists must be
    // exactly 24 + 5 * 8 = 64 bytes.
    return at == length;
}

} // namespace

int tfa_format::identify(util::random_read &io, u32, std::vector<u32> const &) const
{
    tfa_header header;
    return check_tfa(io, header) ? SCORE_STRUCTURE | SCORE_SIGNATURE : SCORE_FAIL;
}

bool tfa_format::load(util::random_read &io, u32, std::vector<u32> const &, floppy_image *image) const
{
    tfa_header header;
    if (!check_tfa(io, header))
        return false;
    int tracks, heads;
    image->get_maximal_geometry(tracks, heads);
    // A file may have fewer tracks or heads than the image, but not more, since its lists go
    // straight into the image's buffers.
    if (header.tracks > u32(tracks) || header.heads > u32(heads))
        return false;
    u64 at = TFA_HEADER;
    // Entries count quarter tracks: entry 5 is track 1, quarter 1. The extra one after tracks * 4
    // is the whole-track position just past the last track. Heads alternate inside each entry, the
    // order image_bytes writes.
    for (u32 entry = 0; entry < header.tracks * 4 + 1; ++entry)
        for (u32 head = 0; head < header.heads; ++head)
        {
            u8 list[8];
            read_exact(io, at, list, sizeof(list));
            u32 const count = le32(list + 4);
            std::vector<u32> &cells = image->get_buffer(int(entry / 4), int(head), int(entry % 4));
            cells.resize(count);
            std::vector<u8> raw(std::size_t(count) * 4);
            if (count && !read_exact(io, at + 8, raw.data(), raw.size()))
                return false;
            for (u32 i = 0; i < count; ++i)
                cells[i] = le32(raw.data() + 4 * i);
            image->set_write_splice_position(int(entry / 4), int(head), le32(list), int(entry % 4));
            at += 8 + u64(count) * 4;
        }
    image->set_variant(header.variant);
    return true;
}

// Writes the image's maximal geometry, empty tracks included as lists of count 0, so the number of
// lists follows from the header alone.
std::vector<u8> tfa_format::image_bytes(floppy_image &image)
{
    int tracks, heads;
    image.get_maximal_geometry(tracks, heads);
    std::vector<u8> out(TFA_SIGNATURE, TFA_SIGNATURE + 8);
    put32(out, u32(tracks));
    put32(out, u32(heads));
    put32(out, image.get_form_factor());
    put32(out, image.get_variant());
    for (int entry = 0; entry < tracks * 4 + 1; ++entry)
        for (int head = 0; head < heads; ++head)
        {
            std::vector<u32> const &cells = image.get_buffer(entry / 4, head, entry % 4);
            put32(out, image.get_write_splice_position(entry / 4, head, entry % 4));
            put32(out, u32(cells.size()));
            for (u32 cell : cells)
                put32(out, cell);
        }
    return out;
}

bool tfa_format::save(util::random_read_write &io, std::vector<u32> const &, floppy_image *image) const
{
    // The forced failure returns before the file is touched.
    if (m_fail_save)
        return false;
    std::vector<u8> const bytes = image_bytes(*image);
    std::size_t actual = 0;
    return !io.write_at(0, bytes.data(), bytes.size(), actual) && actual == bytes.size();
}

int tfb_format::identify(util::random_read &io, u32, std::vector<u32> const &) const
{
    u64 length = 0;
    if (io.length(length))
        return SCORE_FAIL;
    // 80 tracks * 2 heads * 512 bytes make 737,280 with 9 sectors a track and 1,474,560 with 18.
    // Length is the only evidence, so the score claims no more than that.
    return (length == 737280 || length == 1474560) ? SCORE_SIZE : SCORE_FAIL;
}

bool tfb_format::build_image(std::vector<u8> const &sectors, floppy_image &image)
{
    int const per_track = sectors.size() == 1474560 ? 18 : sectors.size() == 737280 ? 9 : 0;
    if (!per_track)
        return false;
    int const cells = per_track == 18 ? 200000 : 100000;
    for (int track = 0; track < 80; ++track)
        for (int head = 0; head < 2; ++head)
        {
            std::vector<desc_pc_sector> sects(static_cast<std::size_t>(per_track));
            // Sectors lie by track, then head, then number. With 9 a track, the first sector of
            // track 1, head 0 starts at (1 * 2 + 0) * 9 * 512 = 9216. Descriptors point into the
            // caller's data without copying it.
            for (int s = 0; s < per_track; ++s)
                sects[s] = {u8(track), u8(head),
                            u8(s + 1), 2,
                            512,       sectors.data() + ((std::size_t(track) * 2 + head) * per_track + s) * 512,
                            false,     false};
            build_pc_track_mfm(track, head, &image, cells, per_track, sects.data(), 84, 80, 50, 22);
        }
    image.set_variant(per_track == 18 ? floppy_image::DSHD : floppy_image::DSDD);
    return true;
}

bool tfb_format::load(util::random_read &io, u32, std::vector<u32> const &, floppy_image *image) const
{
    u64 length = 0;
    if (io.length(length) || (length != 737280 && length != 1474560))
        return false;
    int tracks, heads;
    image->get_maximal_geometry(tracks, heads);
    // build_image fills 80 tracks on two heads whatever the image holds, so a smaller geometry has
    // to be turned away first.
    if (tracks < 80 || heads < 2)
        return false;
    std::vector<u8> sectors(static_cast<std::size_t>(length));
    if (!read_exact(io, 0, sectors.data(), sectors.size()))
        return false;
    return build_image(sectors, *image);
}

// Writes one line a track, with fields separated by spaces. Bad sectors are joined by commas, as
// in bad=3,7, or shown as a dash when there are none; the number of cells precedes their
// positions.
void write_track_dump(std::string const &path, std::vector<dumped_track> const &tracks)
{
    std::ofstream out(path);
    for (dumped_track const &t : tracks)
    {
        out << t.label << ' ' << t.encoding << ' ' << t.cell_count << " sectors=" << t.sectors << " bad=";
        if (t.bad_crc.empty())
            out << '-';
        for (std::size_t i = 0; i < t.bad_crc.size(); ++i)
            out << (i ? "," : "") << t.bad_crc[i];
        out << ' ' << t.cells.size();
        for (u32 cell : t.cells)
            out << ' ' << (cell & floppy_image::CELL_TIME_MASK);
        out << '\n';
    }
}

// Builds a 1024-byte image: two 256-byte headers, zero-padded by resize, and one 512-byte sector
// of fill. The explicit lengths 5 and 20 are needed because the literals contain zero bytes, at
// which a plain string conversion would stop.
std::string one_sector_cpc_dsk(char fill)
{
    std::string dsk = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
    dsk.resize(48, '\0');
    dsk += std::string("\x01\x01\x00\x00\x03", 5);
    dsk.resize(256, '\0');
    dsk += "Track-Info\r\n";
    dsk += std::string("\0\0\0\0\0\0\0\0\x02\x01\x4e\xe5\0\0\x01\x02\0\0\x00\x02", 20);
    dsk.resize(512, '\0');
    dsk += std::string(512, fill);
    return dsk;
}

} // namespace zelk::test
