/*
 * Two faces read the same block layout. The loader takes the header, derives where the track
 * blocks start, reads the blocks of one track into memory and turns each block's sector entries
 * into MFM cells at a density the sectors fit. The legacy face keeps just the block offsets in its
 * tag and walks a track's sector entries in the file again on each sector call, so that writes go
 * straight to their place. Both rely on the same offset and size-code helpers, and both must bound
 * the block count before the offsets are computed, because the size table lies inside the 256-byte
 * header.
 */
#include "dsk_dsk.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

dsk_format const FLOPPY_DSK_FORMAT;

namespace
{

// The loader compares 8 characters of this text but 16 of the extended one; the legacy face
// compares 8 of each.
constexpr char STANDARD[] = "MV - CPC";
constexpr char EXTENDED[] = "EXTENDED CPC DSK";

// The largest sector a uPD765 writes is 32 KiB (size code 8); a damaged image's larger codes
// are taken as 8, so no length from a size code exceeds it.
constexpr u32 code_size(u8 code) noexcept
{
    // Code 2 gives 128 << 2 = 512 bytes, and code 8 or above gives 128 << 8 = 32768. The clamp
    // also keeps a damaged code from shifting by the width of the type or more.
    return u32(128) << std::min<u8>(code, 8);
}

// The block offsets of tracks x sides blocks, in file order. An extended block of size 0 gets
// `absent` (the file length for a load, the next block's offset for the legacy face).
void block_offsets(u8 const *header, bool extended, int blocks, bool absent_is_end, u64 file_size,
                   std::vector<u64> &offsets, std::vector<u64> &sizes)
{
    // The first block follows the 256-byte header. The caller must have limited `blocks` to
    // MAX_BLOCKS: the extended sizes start at byte 52, and 52 + 204 = 256 is the end of the header
    // buffer.
    u64 offset = 256;
    u32 const fixed = flopio::le16(header + 50);
    for (int i = 0; i < blocks; ++i)
    {
        // An extended size byte counts units of 256 bytes, so 19 stands for 4864. A standard
        // header holds one byte count that serves all the blocks.
        u64 const size = extended ? u64(header[52 + i]) * 256 : fixed;
        offsets.push_back(extended && !size && absent_is_end ? file_size : offset);
        sizes.push_back(size);
        // A block of size 0 adds nothing here, so the blocks after an absent one keep their right
        // offsets.
        offset += size;
    }
}

// One track block: its information block and the sector data it holds.
struct track_block
{
    std::vector<u8> info; // empty: no sectors (or no block)
    std::vector<u8> data;
};

// False when the file ends inside the block's information or sector data.
bool read_block(util::random_read &io, bool extended, u64 offset, u64 size, u64 file_size, track_block &block)
{
    block.info.clear();
    block.data.clear();
    if (extended && !size)
        return true;
    u8 head24[24];
    if (!flopio::fits(offset, 24, file_size) || !flopio::read(io, offset, head24, 24))
        return false;
    int const count = head24[21];
    if (!count)
        return true;
    // The header is read a second time together with its 8-byte entries, up to 24 + 8 * 255 = 2064
    // bytes, so that entry s can be indexed at 24 + 8 * s from the start of `info`.
    block.info.resize(24 + 8 * std::size_t(count));
    if (!flopio::fits(offset, block.info.size(), file_size) ||
        !flopio::read(io, offset, block.info.data(), block.info.size()))
        return false;

    // The sector data lie inside the block after its 256-byte information block.
    u64 const room = size > 256 ? size - 256 : 0;
    // The lengths are summed and then capped to the block. Nine 512-byte sectors use 4608 bytes,
    // which is just the room in a block of 4864. If the entries claim more than the block has, the
    // surplus is cut here and build_track shortens the sectors concerned, rather than the track
    // counting as truncated.
    u64 used = 0;
    for (int s = 0; s < count; ++s)
        used += extended ? flopio::le16(&block.info[24 + 8 * s + 6]) : code_size(block.info[20]);
    u64 const span = std::min(used, room);
    if (!flopio::fits(offset + 256, span, file_size))
        return false;
    block.data.assign(std::size_t(span), 0);
    return !span || flopio::read(io, offset + 256, block.data.data(), block.data.size());
}

// A CPC drive's double density, with room for the tracks that overfill 100,000 cells.
constexpr int DD_CELLS = 105000;

// Builds the block's track and answers its cell count: the data rate the track information
// names (2 high, 3 extra-high density), else the first of double, high and extra-high density
// that the sectors fit in.
int build_track(int track, int side, floppy_image *image, u32 form_factor, bool extended, track_block const &block)
{
    using fmt = floppy_image_format_t;
    // A count of 0 leaves the track as it was and can't raise the density that load works out from
    // the answers.
    if (block.info.empty())
        return 0;
    std::vector<u8> const &info = block.info;
    int const count = info[21];
    u8 const track_code = info[20];

    // Extended size correction.
    int forced = 0;
    // Two patterns of size codes override the length handed to the track builder. Codes 6, 2, 2
    // make each sector 512 bytes; a first code of 0 with some later sector whose code equals its
    // own index, as in 0, 1, 2, makes each 128. The ID field keeps the code from the entry.
    if (extended)
    {
        bool later2 = false, diagonal = false;
        for (int s = 1; s < count; ++s)
        {
            later2 = later2 || info[24 + 8 * s + 3] == 2;
            diagonal = diagonal || info[24 + 8 * s + 3] == s;
        }
        if (info[24 + 3] == 6 && later2)
            forced = 512;
        else if (info[24 + 3] == 0 && diagonal)
            forced = 128;
    }

    auto sects = std::vector<fmt::desc_pc_sector>(std::size_t(count));
    u64 const span = block.data.size();
    u64 position = 0;
    for (int s = 0; s < count; ++s)
    {
        u8 const *const e = &info[24 + 8 * s];
        fmt::desc_pc_sector &d = sects[std::size_t(s)];
        d.track = e[0];
        d.head = e[1];
        d.sector = e[2];
        d.size = e[3];
        // The step to the next sector and the length given to this one are separate values. A
        // forced length changes the second but must leave the first alone, since the data still
        // lie in the file at the lengths the entries state.
        u64 const advance = extended ? flopio::le16(e + 6) : code_size(track_code);
        u64 const wanted = !extended ? code_size(track_code) : forced ? u64(forced) : advance;
        d.deleted = e[5] & 0x40;
        // An error flagged in either status byte becomes the one bad_crc mark; the legacy face
        // reports the two separately.
        d.bad_crc = (e[4] & 0x20) || (e[5] & 0x20);
        // With 4608 bytes held, a sector at 4096 that wants 1024 gets the 512 that are left. One
        // that starts at or past the end gets length 0 and a null data pointer. The pointers lead
        // into block.data, so the block must stay unchanged until the track is built.
        u64 const left = position < span ? span - position : 0;
        d.actual_size = int(std::min(wanted, left));
        // Status bit 2: no data field.
        d.data = (e[4] & 0x04) || !d.actual_size ? nullptr : block.data.data() + position;
        position += advance;
    }

    int const hd = fmt::pc_mfm_cell_count(form_factor, 500000);
    int const ed = fmt::pc_mfm_cell_count(form_factor, 1000000);
    // Standard images carry no rate here, so they go through the whole list of densities, lowest
    // first.
    u8 const rate = extended ? info[18] : 0;
    std::vector<int> const rates = rate == 2   ? std::vector<int>{hd}
                                   : rate == 3 ? std::vector<int>{ed}
                                               : std::vector<int>{DD_CELLS, hd, ed};
    for (std::size_t i = 0;; ++i)
    {
        try
        {
            // The builder's std::invalid_argument is the signal to try the next density. With a
            // rate named in the block the list has one entry, so a layout that doesn't fit it
            // throws at once, and the exception passes out through load.
            fmt::build_pc_track_mfm(track, side, image, rates[i], count, sects.data(), info[22], 80, 50, 22);
            return rates[i];
        }
        catch (std::invalid_argument const &)
        {
            // The layout does not fit: the next density, or the error stands.
            if (i + 1 == rates.size())
                throw;
        }
    }
}

} // namespace

int dsk_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[16];
    if (!flopio::read(io, 0, sign, 16))
        return 0;
    // The scores don't depend on the form factor or the variants; a file too short for 16 bytes
    // has already scored 0.
    return !std::memcmp(sign, STANDARD, 8) || !std::memcmp(sign, EXTENDED, 16) ? SCORE_SIGNATURE : 0;
}

bool dsk_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)variants;
    u64 file_size = 0;
    u8 header[256];
    if (!flopio::length(io, file_size) || !flopio::read(io, 0, header, sizeof(header)))
        return false;
    bool const extended = !std::memcmp(header, EXTENDED, 16);
    int const tracks = header[48], sides = header[49];
    // This must come before block_offsets, which indexes the header's size table by block number
    // without a check of its own.
    if (tracks * sides > MAX_BLOCKS)
        return false;

    int drive_tracks = 0, drive_heads = 0;
    image->get_maximal_geometry(drive_tracks, drive_heads);
    int load_tracks = tracks, load_sides = sides;
    if (tracks > drive_tracks)
    {
        // Up to two extra tracks are dropped with a warning: on a 40-track drive an image of 42
        // loads its first 40, and one of 43 is refused.
        if (tracks - drive_tracks > 2)
        {
            osd_printf_error(
                "dsk: Floppy disk has too many tracks for this drive (floppy tracks=%d, drive tracks=%d).\n", tracks,
                drive_tracks);
            return false;
        }
        osd_printf_warning("dsk: Floppy disk has a slight excess of tracks for this drive that will be discarded "
                           "(floppy tracks=%d, drive tracks=%d).\n",
                           tracks, drive_tracks);
        load_tracks = drive_tracks;
    }
    if (sides > drive_heads)
    {
        osd_printf_warning(
            "dsk: Floppy disk has excess of heads for this drive that will be discarded (floppy heads=%d, drive "
            "heads=%d).\n",
            sides, drive_heads);
        load_sides = drive_heads;
    }

    std::vector<u64> offsets, sizes;
    // Offsets are computed for the whole disk, discarded tracks and heads included, because an
    // extended block's position depends on the sizes of those before it.
    block_offsets(header, extended, tracks * sides, true, file_size, offsets, sizes);

    // Both sides of a track are read before either is built: a track the file cuts stays
    // unformatted, and so does every track after it.
    auto blocks = std::vector<track_block>(std::size_t(sides));
    bool high = false, extra_high = false;
    int whole = load_tracks;
    for (int track = 0; track < whole; ++track)
    {
        for (int side = 0; side < sides && whole > track; ++side)
        {
            // Blocks are numbered by the file's side count, not by the sides that get built: with
            // two sides, track 3 side 1 is block 7 even on a single-head drive. A discarded side
            // is still read, so a file cut inside it ends the load at that track too.
            std::size_t const block = std::size_t(track) * sides + side;
            if (!read_block(io, extended, offsets[block], sizes[block], file_size, blocks[std::size_t(side)]))
                whole = track;
        }
        for (int side = 0; side < load_sides && whole > track; ++side)
        {
            int const cells = build_track(track, side, image, form_factor, extended, blocks[std::size_t(side)]);
            high = high || cells > DD_CELLS;
            extra_high = extra_high || cells > pc_mfm_cell_count(form_factor, 500000);
        }
    }
    if (whole < load_tracks)
    {
        // Nothing of the disk is in the file.
        if (!whole)
            return false;
        osd_printf_warning("dsk: image is truncated after track %d\n", whole - 1);
    }
    // Extra-high density is tested first. The flags gather over all the tracks, so one dense track
    // decides the variant for the disk, and a disk with none keeps the variant the image already
    // had.
    if (extra_high)
        image->set_variant(floppy_image::DSED);
    else if (high)
        image->set_variant(floppy_image::DSHD);
    return true;
}

// --- the legacy face ---

namespace
{

struct dsk_tag
{
    // 0 for the standard layout and 1 for the extended one; it decides where locate takes sector
    // lengths from.
    int image_kind;
    int heads;
    int tracks;
    int sector_size;
    // Indexed by track * heads + head, the order in which block_offsets fills it.
    std::vector<u64> track_offsets;
};

dsk_tag *get_tag(floppy_image_legacy *floppy)
{
    return floppy_tag_as<dsk_tag>(floppy);
}

// The entry and data offset of the sector at `position`.
floperr_t locate(floppy_image_legacy *floppy, int head, int track, int position, u8 *entry, u64 &data_offset, u32 &size)
{
    dsk_tag *const tag = get_tag(floppy);
    if (head < 0 || head >= tag->heads || track < 0 || track >= tag->tracks || position < 0)
        return FLOPERR_SEEK;
    u64 const offset = tag->track_offsets[std::size_t(track) * tag->heads + head];
    u8 info[24];
    if (offset + 24 > floppy_image_size(floppy))
        return FLOPERR_SEEK;
    floppy_image_read(floppy, info, offset, 24);
    if (position >= info[21])
        return FLOPERR_SEEK;
    // The entries are walked up to `position`, adding the lengths of the sectors before it. With
    // stored lengths 512, 512 and 256, position 2 gives data at offset + 256 + 1024 and a size of
    // 256. The loop leaves `e` holding the wanted entry, which is copied out when the caller
    // passes a buffer.
    u64 data = offset + 256;
    u8 e[8];
    for (int i = 0; i <= position; ++i)
    {
        floppy_image_read(floppy, e, offset + 24 + 8 * u64(i), 8);
        u64 const s = tag->image_kind == 0 ? code_size(info[20]) : flopio::le16(e + 6);
        if (i < position)
            data += s;
        else
            size = u32(s);
    }
    // The data lie in the file, read and written in place: a sector reaching past its end is not
    // the file's.
    if (!flopio::fits(data, size, floppy_image_size(floppy)))
        return FLOPERR_INVALID_IMAGE;
    if (entry)
        std::memcpy(entry, e, 8);
    data_offset = data;
    tag->sector_size = int(size);
    return FLOPERR_SUCCESS;
}

floperr_t dsk_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                          std::size_t buflen)
{
    u64 offset = 0;
    u32 size = 0;
    if (floperr_t const err = locate(floppy, head, track, sector, nullptr, offset, size))
        return err;
    floppy_image_read(floppy, buffer, offset, buflen);
    return FLOPERR_SUCCESS;
}

floperr_t dsk_write_sector(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                           std::size_t buflen, int ddam)
{
    (void)ddam;
    u64 offset = 0;
    u32 size = 0;
    if (floperr_t const err = locate(floppy, head, track, sector, nullptr, offset, size))
        return err;
    // locate has checked the sector's own length, not `buflen`, so the range is tested again
    // before a write that could otherwise run past the end of the file.
    if (!flopio::fits(offset, buflen, floppy_image_size(floppy)))
        return FLOPERR_INVALID_IMAGE;
    floppy_image_write(floppy, buffer, offset, buflen);
    return FLOPERR_SUCCESS;
}

floperr_t dsk_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    u64 offset = 0;
    u32 size = 0;
    if (floperr_t const err = locate(floppy, head, track, sector, nullptr, offset, size))
        return err;
    if (sector_length)
        *sector_length = size;
    return FLOPERR_SUCCESS;
}

floperr_t dsk_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index, int *cylinder,
                                      int *side, int *sector, u32 *sector_length, unsigned long *flags)
{
    u64 offset = 0;
    u32 size = 0;
    u8 e[8];
    // Passing `e` makes locate copy out the entry, which supplies the ID and the status bits.
    if (floperr_t const err = locate(floppy, head, track, sector_index, e, offset, size))
        return err;
    unsigned long const found = ((e[5] & 0x40) ? SECTOR_FLAG_DELETED_DATA : 0) |
                                ((e[4] & 0x20) ? SECTOR_FLAG_ID_CRC_ERROR : 0) |
                                ((e[5] & 0x20) ? SECTOR_FLAG_DATA_CRC_ERROR : 0);
    // The length given here is the nominal one from the ID's size code, whereas
    // dsk_get_sector_length gives the stored one: an extended entry with code 2 and 256 stored
    // bytes shows 512 here and 256 there.
    return floppy_put_sector_id({e[0], e[1], e[2], code_size(e[3]), found}, cylinder, side, sector, sector_length,
                                flags);
}

} // namespace

floperr_t dsk_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    *vote = floppy_signature_vote(floppy, {std::string_view(STANDARD, 8), std::string_view(EXTENDED, 8)});
    return FLOPERR_SUCCESS;
}

floperr_t dsk_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    u8 header[256] = {};
    if (floppy_image_size(floppy) < sizeof(header))
        return FLOPERR_INVALID_IMAGE;
    floppy_image_read(floppy, header, 0, sizeof(header));
    if (header[48] * header[49] > dsk_format::MAX_BLOCKS)
        return FLOPERR_INVALID_IMAGE;
    dsk_tag *const tag = floppy_create_tag<dsk_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    // Whatever doesn't start with the standard signature is handled as extended; no second
    // signature is compared at this point.
    tag->image_kind = std::memcmp(header, STANDARD, 8) ? 1 : 0;
    tag->tracks = header[48];
    tag->heads = header[49];
    std::vector<u64> sizes;
    try
    {
        // The file length is passed as 0 because it isn't used when absent blocks take the next
        // block's offset. The allocation failure is turned into an error code, as this interface
        // reports through floperr_t.
        block_offsets(header, tag->image_kind == 1, tag->tracks * tag->heads, false, 0, tag->track_offsets, sizes);
    }
    catch (std::bad_alloc const &)
    {
        return FLOPERR_OUT_OF_MEMORY;
    }

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    cb.read_sector = dsk_read_sector;
    cb.write_sector = dsk_write_sector;
    // The plain and the indexed calls share their functions, so both take the sector argument as a
    // position in the track's entry list.
    cb.read_indexed_sector = dsk_read_sector;
    cb.write_indexed_sector = dsk_write_sector;
    cb.get_heads_per_disk = floppy_tag_heads<dsk_tag>;
    cb.get_tracks_per_disk = floppy_tag_tracks<dsk_tag>;
    cb.get_indexed_sector_info = dsk_get_indexed_sector_info;
    cb.get_sector_length = dsk_get_sector_length;
    return FLOPERR_SUCCESS;
}
