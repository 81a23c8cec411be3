/*
 * Reads and writes floppy images whose tracks are zlib-compressed cell streams, found through a
 * table behind a fixed header. One header reader serves both recognition and loading and tells two
 * signatures apart; that choice decides whether a track's cells are summed from time differences
 * or rebuilt from typed lengths. Loading and saving walk the track positions in quarter tracks
 * and, within each, the heads. The table carries no track numbers, so both walks must keep the
 * same order.
 */
#include "qdx_dsk.h"

#include "flopio.h"

#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstring>

qdx_format const FLOPPY_QDX_FORMAT;

u8 const qdx_format::sign[16] = {'Z', 'E', 'L', 'K', 'F', 'L', 'O', 'P', 'P', 'Y', 'I', 'M', 'A', 'G', 'E', 0};
u8 const qdx_format::sign_old[16] = {'Q', 'U', 'V', 'O', 'F', 'L', 'O', 'P', 'P', 'Y', 'I', 'M', 'A', 'G', 'E', 0};

namespace
{

constexpr u32 HEADER_SIZE = 32;
constexpr u32 ENTRY_SIZE = 16;

struct header
{
    bool current;
    u32 cylinders;
    // 0, 1 or 2 for whole, half or quarter tracks: the walks step by 4 >> resolution quarter
    // tracks.
    int resolution;
    u32 heads;
    u32 form_factor;
    u32 variant;

    // Entries of the table: every position of the resolution, heads each.
    u32 entries() const noexcept { return (cylinders << resolution) * heads; }
};

// Fails on a file shorter than 32 bytes, an unknown signature or a geometry past the limits. The
// limits also keep the table small, at most (84 << 2) * 2 = 672 entries or 10,752 bytes, so load
// can allocate it before it knows that the file holds it.
bool read_header(util::random_read &io, header &h)
{
    u8 bytes[HEADER_SIZE];
    if (!flopio::read(io, 0, bytes, sizeof(bytes)))
        return false;
    if (!std::memcmp(bytes, qdx_format::sign, 16))
        h.current = true;
    else if (!std::memcmp(bytes, qdx_format::sign_old, 16))
        h.current = false;
    else
        return false;
    // The resolution sits in the top two bits: 0x40000050 is 80 cylinders at resolution 1.
    u32 const geometry = flopio::le32(bytes + 16);
    h.cylinders = geometry & 0x3fffffff;
    h.resolution = int(geometry >> 30);
    h.heads = flopio::le32(bytes + 20);
    h.form_factor = flopio::le32(bytes + 24);
    h.variant = flopio::le32(bytes + 28);
    return h.cylinders <= 84 && h.resolution != 3 && h.heads <= 2;
}

void fail1()
{
    std::fputs("fail1\n", stderr);
}

// Stored cells into positions; false when they leave the revolution or run backwards.
bool convert_current(std::vector<u32> const &stored, std::vector<u32> &cells)
{
    cells.resize(stored.size());
    u32 *out = cells.data();
    u64 position = 0;
    for (u32 const cell : stored)
    {
        // Differences of 100, 150 and 150 give positions 100, 250 and 400. A difference cannot be
        // negative, so only the end of the revolution needs a test.
        position += cell & floppy_image::CELL_TIME_MASK;
        if (position >= floppy_image::REVOLUTION)
            return false;
        *out++ = (cell & floppy_image::CELL_TYPE_MASK) | u32(position);
    }
    return true;
}

// Turns runs of a type and a length into cells at positions. Types 0 and 1 yield a flux cell where
// one follows the other; types 2 and 3 become a zone with a start and an end cell. A run of 100 of
// type 0 and then 50 of type 1 gives flux cells at 0 and 100.
bool convert_legacy(std::vector<u32> const &stored, std::vector<u32> &cells)
{
    if (stored.empty())
        return true;
    auto const type_of = [](u32 cell) { return cell >> 28; };
    u32 const first = type_of(stored.front());
    u32 const last = type_of(stored.back());
    // The track is a ring: when the last and the first run differ, their boundary falls at
    // position 0. The loop starts with `previous` at the first type and would not mark it.
    if (first != last && first < 2 && last < 2)
        cells.push_back(floppy_image::CELL_FLUX);
    s64 p = 0;
    bool have_previous = true;
    u32 previous = first;
    // Positions must stay in the revolution and never run backwards.
    auto const append = [&cells](u32 type, s64 position)
    {
        if (position < 0 || position >= floppy_image::REVOLUTION ||
            (!cells.empty() && u32(position) < (cells.back() & floppy_image::CELL_TIME_MASK)))
            return false;
        cells.push_back(type | u32(position));
        return true;
    };
    for (u32 cell : stored)
    {
        u32 const type = type_of(cell);
        s64 const length = cell & floppy_image::CELL_TIME_MASK;
        if (type == 2 || type == 3)
        {
            if (!append(type == 2 ? floppy_image::CELL_NOMAG : floppy_image::CELL_DAMAGED, p))
                return false;
            p += length;
            // The end cell sits on the zone's last position. A zone of length 0 would put it
            // before its start, so `append` refuses the track.
            if (!append(floppy_image::CELL_ZONE_END, p - 1))
                return false;
            // The next run of type 0 or 1 has no neighbour to compare with, so no flux cell is
            // made right after a zone.
            have_previous = false;
        }
        else
        {
            if (have_previous && previous != type && !append(floppy_image::CELL_FLUX, p))
                return false;
            p += length;
            previous = type;
            have_previous = true;
        }
    }
    return true;
}

} // namespace

int qdx_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)variants;
    header h;
    if (!read_header(io, h))
        return 0;
    if (form_factor && h.form_factor && form_factor != h.form_factor)
        return 0;
    return SCORE_SIGNATURE + SCORE_STRUCTURE;
}

bool qdx_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)form_factor;
    (void)variants;
    header h;
    u64 file_size = 0;
    if (!read_header(io, h) || !flopio::length(io, file_size))
        return false;
    std::vector<u8> table(std::size_t(h.entries()) * ENTRY_SIZE);
    if (!table.empty() && !flopio::read(io, HEADER_SIZE, table.data(), table.size()))
    {
        fail1();
        return false;
    }

    if (!image->get_form_factor())
        image->set_form_factor(h.form_factor);
    image->set_variant(h.variant);
    // Without this return, `cylinders - 1` below would wrap to a huge unsigned bound.
    if (!h.cylinders)
        return true;

    int const step = 4 >> h.resolution;
    std::vector<u32> stored;
    std::vector<u8> packed;
    u8 const *entry = table.data();
    // At 80 cylinders and resolution 1, q takes 159 values, 0 to 316 by twos, while the table has
    // room for 160 per head; the spare entries at its end are not read.
    for (u32 q = 0; q <= (h.cylinders - 1) * 4; q += step)
        for (u32 head = 0; head < h.heads; ++head, entry += ENTRY_SIZE)
        {
            u32 const offset = flopio::le32(entry);
            u32 const compressed = flopio::le32(entry + 4);
            u32 const size = flopio::le32(entry + 8);
            u32 const splice = flopio::le32(entry + 12);
            int const track = int(q / 4), subtrack = int(q % 4);
            if (!flopio::in_geometry(*image, track, int(head)))
            {
                // Saving the image back would lose this track: refuse the disk instead.
                if (size)
                    return false;
                continue;
            }
            image->set_write_splice_position(track, int(head), splice, subtrack);
            std::vector<u32> &cells = image->get_buffer(track, int(head), subtrack);
            if (!size)
            {
                cells.clear();
                continue;
            }
            // Both sizes are bounded before either buffer grows, so a damaged entry cannot ask for
            // more memory than a full track or the file itself.
            if (size / 4 > MAX_TRACK_CELLS || !flopio::fits(offset, compressed, file_size))
            {
                fail1();
                return false;
            }
            packed.resize(compressed);
            // Every byte kept is written by the inflation.
            stored.resize(size / 4);
            // uncompress takes the room from `produced` and leaves the number of bytes written
            // there. A shorter stream cuts `stored` down to that, a longer one fails.
            uLongf produced = uLongf(stored.size() * 4);
            if (!flopio::read(io, offset, packed.data(), packed.size()) ||
                uncompress(reinterpret_cast<Bytef *>(stored.data()), &produced, packed.data(), uLong(packed.size())) !=
                    Z_OK)
            {
                fail1();
                return false;
            }
            stored.resize(produced / 4);
            if constexpr (std::endian::native != std::endian::little)
                for (u32 &cell : stored)
                    cell = flopio::le32(reinterpret_cast<u8 const *>(&cell));
            cells.clear();
            cells.reserve(stored.size() + 1);
            if (!(h.current ? convert_current(stored, cells) : convert_legacy(stored, cells)))
            {
                cells.clear();
                fail1();
                return false;
            }
        }
    return true;
}

bool qdx_format::save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const
{
    (void)variants;
    int tracks = 0, heads = 0;
    image->get_actual_geometry(tracks, heads);
    int const resolution = image->get_resolution();
    // The same limits as in read_header, which would refuse a larger file.
    if (tracks > 84 || heads > 2)
        return false;
    int const step = 4 >> resolution;

    std::size_t largest = 0;
    for (int q = 0; q <= (tracks - 1) * 4; q += step)
        for (int head = 0; head < heads; ++head)
            largest = std::max(largest, image->get_buffer(q / 4, head, q % 4).size());

    u8 head_bytes[HEADER_SIZE];
    std::memcpy(head_bytes, sign, 16);
    flopio::put_le32(head_bytes + 16, u32(tracks) | u32(resolution) << 30);
    flopio::put_le32(head_bytes + 20, u32(heads));
    flopio::put_le32(head_bytes + 24, image->get_form_factor());
    flopio::put_le32(head_bytes + 28, image->get_variant());
    if (!flopio::write(io, 0, head_bytes, sizeof(head_bytes)))
        return false;

    std::vector<u8> table(std::size_t(tracks << resolution) * heads * ENTRY_SIZE, 0);
    u64 data_offset = HEADER_SIZE + table.size();
    // Sized for incompressible tracks: a failed save would lose the disk.
    std::vector<u8> packed(compressBound(uLong(largest * 4)));
    std::vector<u8> raw;
    u8 *entry = table.data();
    for (int q = 0; q <= (tracks - 1) * 4; q += step)
        for (int head = 0; head < heads; ++head, entry += ENTRY_SIZE)
        {
            int const track = q / 4, subtrack = q % 4;
            std::vector<u32> const &cells = image->get_buffer(track, head, subtrack);
            // An empty track keeps its all-zero entry, and load takes the size of 0 as no cells.
            if (cells.empty())
                continue;
            raw.resize(cells.size() * 4);
            u32 previous = 0;
            for (std::size_t i = 0; i < cells.size(); ++i)
            {
                u32 const position = cells[i] & floppy_image::CELL_TIME_MASK;
                flopio::put_le32(raw.data() + i * 4, (cells[i] & floppy_image::CELL_TYPE_MASK) |
                                                         ((position - previous) & floppy_image::CELL_TIME_MASK));
                previous = position;
            }
            // compress overwrites `size` with the bytes produced, so it starts from the whole
            // buffer for each track. An offset past 32 bits does not fit the entry and fails the
            // save.
            uLongf size = uLongf(packed.size());
            if (compress(packed.data(), &size, raw.data(), uLong(raw.size())) != Z_OK || data_offset > 0xffffffffu)
                return false;
            flopio::put_le32(entry, u32(data_offset));
            flopio::put_le32(entry + 4, u32(size));
            flopio::put_le32(entry + 8, u32(raw.size()));
            flopio::put_le32(entry + 12, image->get_write_splice_position(track, head, subtrack));
            if (!flopio::write(io, data_offset, packed.data(), size))
                return false;
            data_offset += size;
        }
    // The table is written last because each offset depends on the compressed sizes of the tracks
    // before it.
    return table.empty() || flopio::write(io, HEADER_SIZE, table.data(), table.size());
}
