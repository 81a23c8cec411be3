/*
 * Follows a table of track offsets to chains of sector headers, where each header's data size
 * tells where the next one starts. The load method walks each chain once, gathers the sectors in a
 * buffer reused for every track and hands them to the MFM builder. The legacy half copies the
 * table into its tag at construction and measures each chain against the loader's limits. Later
 * sector calls walk the chain again in the file, through track_start and then find_sector or
 * find_position, and transfer moves the data. Writes leave the headers alone, so the chain stays
 * intact.
 */
#include "d88_dsk.h"

#include "flopio.h"

#include <algorithm>
#include <cstring>

d88_format const FLOPPY_D88_FORMAT;

namespace
{

// Room for 82 tracks of two sides. The largest index the loader forms is 81 * 2 + 1 = 163, the
// last entry.
constexpr int TABLE_ENTRIES = 164;

bool known_media(u8 type) noexcept
{
    return type == 0x00 || type == 0x10 || type == 0x20 || type == 0x30 || type == 0x40;
}

// Sides and tracks of a media type.
int media_sides(u8 type) noexcept
{
    // A type that known_media doesn't list counts as two-sided.
    return type == 0x30 || type == 0x40 ? 1 : 2;
}

} // namespace

int d88_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u64 size = 0;
    u8 header[32];
    if (!flopio::length(io, size) || !flopio::read(io, 0, header, sizeof(header)))
        return 0;
    // The size stored in the header must equal the file's length exactly, so an image with even
    // one byte added or cut scores 0, whatever its media type.
    return flopio::le32(header + 28) == size && known_media(header[27]) ? SCORE_SIZE | SCORE_STRUCTURE : 0;
}

bool d88_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)variants;
    u8 header[32];
    if (!flopio::read(io, 0, header, sizeof(header)))
        return false;
    int sides, tracks, cell_count;
    switch (header[27])
    {
    case 0x00:
        sides = 2, tracks = 42, cell_count = 100000;
        image->set_variant(floppy_image::DSDD);
        break;
    case 0x10:
        sides = 2, tracks = 82, cell_count = 100000;
        image->set_variant(floppy_image::DSQD);
        break;
    case 0x20:
        sides = 2, tracks = 82, cell_count = form_factor == floppy_image::FORM_3_5IN ? 200000 : 166666;
        image->set_variant(floppy_image::DSHD);
        break;
    case 0x30:
        sides = 1, tracks = 42, cell_count = 100000;
        image->set_variant(floppy_image::SSDD);
        break;
    case 0x40:
        sides = 1, tracks = 82, cell_count = 100000;
        image->set_variant(floppy_image::SSQD);
        break;
    default:
        return false;
    }
    u8 table[TABLE_ENTRIES * 4];
    u64 file_size = 0;
    if (!flopio::read(io, 32, table, sizeof(table)) || !flopio::length(io, file_size))
        return false;

    std::vector<u8> data(TRACK_BUFFER);
    std::vector<desc_pc_sector> sects(MAX_SECTORS);
    for (int track = 0; track < tracks; ++track)
        for (int side = 0; side < sides; ++side)
        {
            // One-sided media use one entry a track, two-sided media two: track 10, side 1 is
            // entry 21. An offset of 0 means the track is absent, and it is left unbuilt.
            u64 offset = flopio::le32(table + 4 * (track * sides + side));
            if (!offset || !flopio::in_geometry(*image, track, side))
                continue;
            int count = 0;
            std::size_t used = 0;
            // The sector count stands in the track's first header, so the first pass has to run
            // before `count` is known; after it, `count` ends the loop.
            for (int s = 0; s == 0 || s < count; ++s)
            {
                u8 hdr[16];
                // A chain that leaves the file ends the whole load, but as a success: the tracks
                // built so far stay, while this one and those after it aren't built.
                if (!flopio::fits(offset, 16, file_size) || !flopio::read(io, offset, hdr, 16))
                    return true;
                u32 const size = flopio::le16(hdr + 14);
                if (!flopio::fits(offset + 16, size, file_size))
                    return true;
                if (s == 0)
                {
                    count = flopio::le16(hdr + 4);
                    // 0x1000 is 16 with its two bytes in the other order, and is taken as 16
                    // sectors. This must come before the limit check, which would refuse it.
                    if (count == 0x1000)
                        count = 16;
                    if (count > MAX_SECTORS)
                        return false;
                    // Leaves only the sector loop: the track is still built below, with no sectors
                    // in it.
                    if (!count)
                        break;
                }
                // `data` holds one track and is never resized, so the pointers already stored in
                // `sects` stay valid until the track is built. Exactly 65,536 bytes still fit.
                if (used + size > data.size())
                    return false;
                desc_pc_sector &d = sects[std::size_t(s)];
                d.track = hdr[0];
                d.head = hdr[1];
                d.sector = hdr[2];
                d.size = hdr[3];
                d.actual_size = int(size);
                d.deleted = hdr[7] != 0;
                d.bad_crc = hdr[8] == 0xb0;
                d.data = size ? data.data() + used : nullptr;
                if (size && !flopio::read(io, offset + 16, data.data() + used, size))
                    return true;
                used += size;
                offset += 16 + u64(size);
            }
            int const gap3 = calc_default_pc_gap3_size(form_factor, count ? sects[0].actual_size : 0);
            build_pc_track_mfm(track, side, image, cell_count, count, sects.data(), gap3, 80, 50, 22);
        }
    return true;
}

// --- the legacy face ---

namespace
{

struct d88_tag
{
    u32 image_size;
    u32 trackoffset[TABLE_ENTRIES];
    u8 write_protect;
    u8 disktype;
    u8 heads;
};

d88_tag *get_tag(floppy_image_legacy *floppy)
{
    return floppy_tag_as<d88_tag>(floppy);
}

// Reads the header and the table in one go. Null outputs are skipped; `offsets` needs room for all
// 164 entries.
void d88_get_header(floppy_image_legacy *floppy, u32 *size, u8 *prot, u8 *type, u32 *offsets)
{
    u8 header[32 + TABLE_ENTRIES * 4] = {};
    floppy_image_read(floppy, header, 0, sizeof(header));
    if (size)
        *size = flopio::le32(header + 28);
    if (prot)
        *prot = header[26];
    if (type)
        *type = header[27];
    if (offsets)
        for (int i = 0; i < TABLE_ENTRIES; ++i)
            offsets[i] = flopio::le32(header + 32 + 4 * i);
}

// The track's first header, or 0 for an absent track.
floperr_t track_start(floppy_image_legacy *floppy, int head, int track, u64 &offset)
{
    d88_tag const &tag = *get_tag(floppy);
    int const index = track * tag.heads + head;
    // The index is tested before the table is read, as && and || stop at the first answer. An
    // absent track gives the same seek error as one out of range, and `offset` is then left unset.
    if (head < 0 || head >= tag.heads || track < 0 || index >= TABLE_ENTRIES || !tag.trackoffset[index])
        return FLOPERR_SEEK;
    offset = tag.trackoffset[index];
    return FLOPERR_SUCCESS;
}

u8 read_byte(floppy_image_legacy *floppy, u64 offset)
{
    u8 b = 0;
    floppy_image_read(floppy, &b, offset, 1);
    return b;
}

u32 data_size_at(floppy_image_legacy *floppy, u64 header)
{
    u8 size[2] = {};
    floppy_image_read(floppy, size, header + 14, 2);
    return flopio::le16(size);
}

// The first sector header of the track with sector number `number`.
floperr_t find_sector(floppy_image_legacy *floppy, int head, int track, int number, u64 &header)
{
    u64 offset = 0;
    if (floperr_t const err = track_start(floppy, head, track, offset))
        return err;
    // A header must fit in both the size the image claims and the real file. Only the number byte
    // is compared: when a number occurs twice the first one wins, and the track and head bytes in
    // the header play no part.
    u64 const end = std::min<u64>(get_tag(floppy)->image_size, floppy_image_size(floppy));
    int const count = read_byte(floppy, offset + 4);
    for (int s = 0; s < count && offset + 16 <= end; ++s)
    {
        if (read_byte(floppy, offset + 2) == number)
        {
            header = offset;
            return FLOPERR_SUCCESS;
        }
        offset += 16 + u64(data_size_at(floppy, offset));
    }
    return FLOPERR_SEEK;
}

// The header at a position in the track.
floperr_t find_position(floppy_image_legacy *floppy, int head, int track, int position, u64 &header)
{
    u64 offset = 0;
    if (floperr_t const err = track_start(floppy, head, track, offset))
        return err;
    u64 const end = std::min<u64>(get_tag(floppy)->image_size, floppy_image_size(floppy));
    int const count = read_byte(floppy, offset + 4);
    if (position < 0 || position >= count)
        return FLOPERR_SEEK;
    for (int s = 0; s < position; ++s)
        offset += 16 + u64(data_size_at(floppy, offset));
    // One check after the walk is enough: each step moves at least 16 bytes forward, so if an
    // earlier header crossed the end, this one does too.
    if (offset + 16 > end)
        return FLOPERR_SEEK;
    header = offset;
    return FLOPERR_SUCCESS;
}

// Works on the sector whose header is at `header`, as found by the functions above. A non-null
// `read_to` means a read; otherwise `write_from` is written. Asking for less than the sector holds
// is fine, asking for more is an error.
floperr_t transfer(floppy_image_legacy *floppy, u64 header, void *read_to, void const *write_from, std::size_t buflen)
{
    if (buflen > data_size_at(floppy, header))
        return FLOPERR_INTERNAL;
    if (read_to)
        floppy_image_read(floppy, read_to, header + 16, buflen);
    else
    {
        // The searches only made sure that the header is in the file, not its data; without this
        // test a write could run past the image's end.
        if (!flopio::fits(header + 16, buflen, floppy_image_size(floppy)))
            return FLOPERR_INTERNAL;
        floppy_image_write(floppy, write_from, header + 16, buflen);
    }
    return FLOPERR_SUCCESS;
}

floperr_t d88_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                          std::size_t buflen)
{
    u64 header = 0;
    if (floperr_t const err = find_sector(floppy, head, track, sector, header))
        return err;
    return transfer(floppy, header, buffer, nullptr, buflen);
}

floperr_t d88_write_sector(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                           std::size_t buflen, int ddam)
{
    (void)ddam;
    u64 header = 0;
    if (floperr_t const err = find_sector(floppy, head, track, sector, header))
        return err;
    return transfer(floppy, header, nullptr, buffer, buflen);
}

// By position: the first sector carrying that position's number.
floperr_t by_position(floppy_image_legacy *floppy, int head, int track, int position, u64 &header)
{
    // Two steps, and they may end at different headers: if positions 0 and 3 both carry number 1,
    // asking for position 3 gives the header at position 0.
    u64 at = 0;
    if (floperr_t const err = find_position(floppy, head, track, position, at))
        return err;
    return find_sector(floppy, head, track, read_byte(floppy, at + 2), header);
}

floperr_t d88_read_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                                  std::size_t buflen)
{
    u64 header = 0;
    if (floperr_t const err = by_position(floppy, head, track, sector, header))
        return err;
    return transfer(floppy, header, buffer, nullptr, buflen);
}

floperr_t d88_write_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                                   std::size_t buflen, int ddam)
{
    (void)ddam;
    u64 header = 0;
    if (floperr_t const err = by_position(floppy, head, track, sector, header))
        return err;
    return transfer(floppy, header, nullptr, buffer, buflen);
}

floperr_t d88_read_track(floppy_image_legacy *, int, int, u64, void *, std::size_t)
{
    return FLOPERR_UNSUPPORTED;
}

floperr_t d88_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    u64 header = 0;
    if (floperr_t const err = find_sector(floppy, head, track, sector, header))
        return err;
    if (sector_length)
        *sector_length = data_size_at(floppy, header);
    return FLOPERR_SUCCESS;
}

floperr_t d88_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index, int *cylinder,
                                      int *side, int *sector, u32 *sector_length, unsigned long *flags)
{
    // Uses find_position directly, so the ID and size reported are those of the header at this
    // very position, even when its number occurs earlier in the track.
    u64 header = 0;
    if (floperr_t const err = find_position(floppy, head, track, sector_index, header))
        return err;
    u8 h[16] = {};
    floppy_image_read(floppy, h, header, 16);
    return floppy_put_sector_id({h[0], h[1], h[2], flopio::le16(h + 14), 0}, cylinder, side, sector, sector_length,
                                flags);
}

int d88_get_sectors_per_track(floppy_image_legacy *floppy, int head, int track)
{
    u64 offset = 0;
    if (track_start(floppy, head, track, offset))
        return 0;
    return read_byte(floppy, offset + 4);
}

// The same for every media type. Tracks a disk doesn't have are caught later, when track_start
// finds no offset for them.
int d88_get_tracks_per_disk(floppy_image_legacy *floppy)
{
    (void)floppy;
    return 82;
}

} // namespace

floperr_t d88_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    u32 size = 0;
    d88_get_header(floppy, &size, nullptr, nullptr, nullptr);
    *vote = size == floppy_image_size(floppy) ? 100 : 0;
    return FLOPERR_SUCCESS;
}

floperr_t d88_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    d88_tag *const tag = floppy_create_tag<d88_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    d88_get_header(floppy, &tag->image_size, &tag->write_protect, &tag->disktype, tag->trackoffset);
    // Has to follow the header read, which fills in `disktype`. track_start uses `heads` to find
    // the table entry, so a wrong value would pick other tracks.
    tag->heads = u8(media_sides(tag->disktype));

    // Every track within the limits of one track.
    u64 const file_size = floppy_image_size(floppy);
    for (u32 offset : tag->trackoffset)
    {
        if (!offset)
            continue;
        u64 at = offset;
        u8 count_bytes[2] = {};
        floppy_image_read(floppy, count_bytes, at + 4, 2);
        u16 const full_count = flopio::le16(count_bytes);
        if (full_count > d88_format::MAX_SECTORS && full_count != 0x1000)
            return FLOPERR_INVALID_IMAGE;
        int const count = count_bytes[0];
        u64 data = 0;
        for (int s = 0; s < count && at + 16 <= file_size; ++s)
        {
            u32 const size = data_size_at(floppy, at);
            data += size;
            at += 16 + u64(size);
        }
        // Only sector data counts, not the 16-byte headers: eight sectors of 8,192 bytes make
        // 65,536 and pass, a ninth is refused. One such track refuses the whole image.
        if (data > d88_format::TRACK_BUFFER)
            return FLOPERR_INVALID_IMAGE;
    }

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    cb.read_sector = d88_read_sector;
    cb.write_sector = d88_write_sector;
    cb.read_indexed_sector = d88_read_indexed_sector;
    cb.write_indexed_sector = d88_write_indexed_sector;
    cb.read_track = d88_read_track;
    cb.get_heads_per_disk = floppy_tag_heads<d88_tag>;
    cb.get_tracks_per_disk = d88_get_tracks_per_disk;
    cb.get_sectors_per_track = d88_get_sectors_per_track;
    cb.get_sector_length = d88_get_sector_length;
    cb.get_indexed_sector_info = d88_get_indexed_sector_info;
    return FLOPERR_SUCCESS;
}
