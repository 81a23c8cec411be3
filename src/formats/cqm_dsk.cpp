/*
 * Turns run-length packed sectors into a floppy disk in two ways that share unpack. The load
 * method unpacks the whole file into one zeroed buffer, cuts it by track, head and sector, and
 * builds each track as MFM. The legacy half keeps only one track side unpacked: cqm_dsk_construct
 * adds up block lengths to note where each side starts, then installs the callbacks. A read checks
 * its address, has unpack_track fill the tag's buffer if another side is in it, and copies the
 * sector out. Construction and unpacking must count block lengths alike, or a side would start at
 * the wrong block.
 */
#include "cqm_dsk.h"

#include "flopio.h"

#include <algorithm>
#include <cstring>

cqm_format const FLOPPY_CQM_FORMAT;

namespace
{

// Unpacks blocks from `at` in `file` into `out` until `want` bytes came (or the file ends);
// `at` moves past the blocks read. False when a block runs past the end of the file.
bool unpack(u8 const *file, std::size_t file_size, std::size_t &at, u8 *out, std::size_t capacity, std::size_t want,
            std::size_t &produced)
{
    produced = 0;
    while (produced < want && at < file_size)
    {
        if (!flopio::fits(at, 2, file_size))
            return false;
        // The length is little-endian and signed: 05 00 gives 5, and five bytes follow; FB FF
        // gives -5, and the one byte after it is repeated five times.
        s16 const n = s16(flopio::le16(file + at));
        at += 2;
        if (n >= 0)
        {
            if (!flopio::fits(at, std::size_t(n), file_size))
                return false;
            // `produced` counts full block lengths and may already be beyond `capacity`. The inner
            // min keeps the unsigned subtraction from wrapping to a huge number, so past the
            // buffer's end the copy is zero bytes.
            std::size_t const copy = std::min<std::size_t>(std::size_t(n), capacity - std::min(produced, capacity));
            std::memcpy(out + produced, file + at, copy);
            at += std::size_t(n);
            produced += std::size_t(n);
        }
        else
        {
            if (!flopio::fits(at, 1, file_size))
                return false;
            // Negated as an int because -32768 becomes 32768, which an s16 can't hold.
            std::size_t const count = std::size_t(-int(n));
            std::size_t const fill = std::min(count, capacity - std::min(produced, capacity));
            std::memset(out + produced, file[at], fill);
            at += 1;
            produced += count;
        }
    }
    return true;
}

} // namespace

int cqm_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[3];
    return flopio::read(io, 0, sign, 3) && sign[0] == 'C' && sign[1] == 'Q' && sign[2] == 0x14 ? SCORE_SIGNATURE : 0;
}

bool cqm_format::save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const
{
    (void)io;
    (void)variants;
    (void)image;
    return false;
}

// Fails on a short header, an unknown density, a geometry over the limits or a broken block. A
// file whose blocks merely stop early still loads, with zeros in the sectors that got no data.
bool cqm_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)variants;
    // By density byte: double, high and extra-high density, as the images' makers write it.
    static constexpr int rates[3] = {250000, 500000, 1000000};
    u8 header[HEADER_SIZE];
    if (!flopio::read(io, 0, header, sizeof(header)))
        return false;
    int const sector_size = flopio::le16(header + 3);
    int const sector_per_track = flopio::le16(header + 16);
    int const heads = flopio::le16(header + 18);
    int const density = header[89];
    int const tracks = header[91];
    int const comment = flopio::le16(header + 111);
    u8 const base = header[113];

    switch (density)
    {
    case 0:
        // Density byte 0 covers both double and quad density, so the track count decides: in a
        // 5.25" drive 40 tracks stay double density and 80 become quad.
        if (form_factor == floppy_image::FORM_5_25IN && tracks > 50)
            image->set_variant(heads == 1 ? floppy_image::SSQD : floppy_image::DSQD);
        else
            image->set_variant(heads == 1 ? floppy_image::SSDD : floppy_image::DSDD);
        break;
    case 1:
        if (heads == 1)
            return false;
        image->set_variant(floppy_image::DSHD);
        break;
    case 2:
        if (heads < 2)
            return false;
        image->set_variant(floppy_image::DSED);
        break;
    default:
        return false;
    }
    // A quad-density disk in a 5.25" drive turns at 300 rpm like the double-density one.
    int const cell_count = pc_mfm_cell_count(form_factor, rates[density]);

    int drive_tracks = 0, drive_heads = 0;
    image->get_maximal_geometry(drive_tracks, drive_heads);
    // Multiplied in 64 bits, as the header's numbers could overflow an int. 80 tracks, 2 heads and
    // 18 sectors of 512 bytes make 1,474,560 bytes. The limit also keeps `offset` in the loops
    // below inside `disk`.
    u64 const disk_size = u64(tracks) * heads * sector_per_track * sector_size;
    if (sector_per_track > 256 || disk_size > DISK_BUFFER || tracks > drive_tracks || heads > drive_heads)
        return false;

    std::vector<u8> file;
    if (!flopio::read_all(io, file))
        return false;
    std::vector<u8> disk(DISK_BUFFER, 0);
    std::size_t at = HEADER_SIZE + std::size_t(comment);
    std::size_t produced = 0;
    if (!unpack(file.data(), file.size(), at, disk.data(), disk.size(), ~std::size_t(0), produced))
        return false;

    int size_code = 0;
    // Finds the smallest code for which 128 << code holds a sector: 512 gives 2, and a size
    // between two powers of two rounds up.
    while (sector_size > (128 << size_code))
        ++size_code;
    int const gap3 = calc_default_pc_gap3_size(form_factor, sector_size);
    std::vector<desc_pc_sector> sects(static_cast<std::size_t>(sector_per_track));
    std::size_t offset = 0;
    for (int track = 0; track < tracks; ++track)
        for (int head = 0; head < heads; ++head)
        {
            for (int s = 0; s < sector_per_track; ++s)
            {
                desc_pc_sector &d = sects[std::size_t(s)];
                d.track = u8(track);
                d.head = u8(head);
                // Numbering starts at `base` + 1, cut to a byte: base 0 gives 1 for the first
                // sector, base 0xFF gives 0.
                d.sector = u8(base + 1 + s);
                d.size = u8(size_code);
                d.actual_size = sector_size;
                d.deleted = false;
                d.bad_crc = false;
                d.data = disk.data() + offset;
                offset += std::size_t(sector_size);
            }
            build_pc_track_mfm(track, head, image, cell_count, sector_per_track, sects.data(), gap3, 80, 50, 22);
        }
    return true;
}

// --- the legacy face ---

namespace
{

struct cqm_tag
{
    int heads;
    int tracks;
    int sector_size;
    int sector_per_track;
    int sector_base;
    int interleave;
    int skew;
    std::vector<u8> buf;
    // File offset of each side's first block, at track * 2 + head whatever the number of heads.
    // Blocks start after the 133-byte header, so 0 can stand for a side that isn't in the file.
    u64 track_offsets[84 * 2];
    // The track side in `buf` (-1: none yet): reads of its sectors need not unpack it again.
    int buf_track = -1;
    int buf_head = -1;
};

cqm_tag *get_tag(floppy_image_legacy *floppy)
{
    return floppy_tag_as<cqm_tag>(floppy);
}

std::size_t track_bytes(cqm_tag const &tag)
{
    return std::size_t(tag.sector_size) * std::size_t(tag.sector_per_track);
}

// `position` counts from 0, not from the sector base. The fixed limits on track and head guard
// `track_offsets`, since the header byte may claim up to 255 tracks.
floperr_t check(cqm_tag const &tag, int head, int track, int position)
{
    if (head < 0 || head >= tag.heads || track < 0 || track >= tag.tracks || position < 0 ||
        position >= tag.sector_per_track || track >= 84 || head > 1)
        return FLOPERR_SEEK;
    return FLOPERR_SUCCESS;
}

// The track side unpacked into the one-track buffer.
floperr_t unpack_track(floppy_image_legacy *floppy, int head, int track)
{
    cqm_tag &tag = *get_tag(floppy);
    if (tag.buf_track == track && tag.buf_head == head)
        return FLOPERR_SUCCESS;
    tag.buf_track = track;
    tag.buf_head = head;
    u64 const size = floppy_image_size(floppy);
    u64 const offset = tag.track_offsets[track * 2 + head];
    // Cleared before the offset is looked at, so a side without blocks reads as zeros and not as
    // the side unpacked before it.
    std::fill(tag.buf.begin(), tag.buf.end(), 0);
    if (!offset || offset >= size)
        return FLOPERR_SUCCESS;
    // The blocks of one track: at most two bytes of header and 32,767 of data each.
    std::vector<u8> packed;
    std::size_t want = 0;
    u64 at = offset;
    while (want < tag.buf.size() && at < size)
    {
        u8 n[2] = {};
        floppy_image_read(floppy, n, at, 2);
        s16 const length = s16(flopio::le16(n));
        std::size_t const block = length >= 0 ? 2 + std::size_t(length) : 3;
        // The last block may claim more than the file holds. Only the bytes that exist are
        // gathered, and unpack then refuses the cut block.
        std::size_t const keep = std::size_t(std::min<u64>(block, size - at));
        std::size_t const old = packed.size();
        packed.resize(old + keep);
        floppy_image_read(floppy, packed.data() + old, at, keep);
        at += block;
        want += length >= 0 ? std::size_t(length) : std::size_t(-int(length));
    }
    std::size_t p = 0, produced = 0;
    // The result isn't passed on: after a broken block the side keeps what came before it, and the
    // rest stays zero.
    unpack(packed.data(), packed.size(), p, tag.buf.data(), tag.buf.size(), tag.buf.size(), produced);
    return FLOPERR_SUCCESS;
}

floperr_t cqm_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                          std::size_t buflen)
{
    cqm_tag &tag = *get_tag(floppy);
    if (floperr_t const err = check(tag, head, track, sector))
        return err;
    if (floperr_t const err = unpack_track(floppy, head, track))
        return err;
    std::size_t const start = std::size_t(sector) * std::size_t(tag.sector_size);
    // A `buflen` larger than a sector runs on into the next ones, but stops at the end of the
    // side: sector 17 of 18 with 512 bytes starts at 8,704 of 9,216, so at most 512 bytes are
    // copied.
    std::memcpy(buffer, tag.buf.data() + start, std::min(buflen, tag.buf.size() - start));
    return FLOPERR_SUCCESS;
}

floperr_t cqm_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    cqm_tag &tag = *get_tag(floppy);
    if (floperr_t const err = check(tag, head, track, sector))
        return err;
    if (sector_length)
        *sector_length = u32(tag.sector_size);
    return FLOPERR_SUCCESS;
}

floperr_t cqm_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index, int *cylinder,
                                      int *side, int *sector, u32 *sector_length, unsigned long *flags)
{
    cqm_tag &tag = *get_tag(floppy);
    if (floperr_t const err = check(tag, head, track, sector_index))
        return err;
    return floppy_put_sector_id({track, head, sector_index + tag.sector_base, u32(tag.sector_size), 0}, cylinder, side,
                                sector, sector_length, flags);
}

} // namespace

floperr_t cqm_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    *vote = floppy_signature_vote(floppy, {"CQ"});
    return FLOPERR_SUCCESS;
}

floperr_t cqm_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    u8 header[cqm_format::HEADER_SIZE] = {};
    u64 const size = floppy_image_size(floppy);
    if (size < sizeof(header))
        return FLOPERR_INVALID_IMAGE;
    floppy_image_read(floppy, header, 0, sizeof(header));
    cqm_tag *const tag = floppy_create_tag<cqm_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    tag->sector_size = flopio::le16(header + 3);
    tag->sector_per_track = header[16];
    tag->heads = header[18];
    tag->tracks = header[91];
    tag->sector_base = u8(header[113] + 1);
    tag->interleave = header[116];
    tag->skew = header[117];
    std::size_t const track_size = track_bytes(*tag);
    // As the loader: no geometry of more than the 4 MiB a disk may unpack to.
    if (!track_size || u64(track_size) * u64(tag->heads) * u64(tag->tracks) > cqm_format::DISK_BUFFER)
        return FLOPERR_INVALID_IMAGE;
    try
    {
        tag->buf.assign(track_size, 0);
    }
    catch (std::bad_alloc const &)
    {
        return FLOPERR_OUT_OF_MEMORY;
    }

    u64 at = cqm_format::HEADER_SIZE + flopio::le16(header + 111);
    int track = 0, side = 0;
    while (at < size)
    {
        // The slots run by track and side: a one-sided disk fills only every other one.
        if (track * 2 + side >= 84 * 2)
            return FLOPERR_INVALID_IMAGE;
        tag->track_offsets[track * 2 + side] = at;
        std::size_t produced = 0;
        // Only the lengths are read here. A side ends with the block that reaches `track_size`,
        // and the next side starts at the block after it, even if that last block held more than
        // was needed.
        while (produced < track_size && at < size)
        {
            u8 n[2] = {};
            floppy_image_read(floppy, n, at, 2);
            s16 const length = s16(flopio::le16(n));
            at += length >= 0 ? 2 + u64(length) : 3;
            produced += length >= 0 ? std::size_t(length) : std::size_t(-int(length));
        }
        // With two heads the slots fill as 0, 1, 2, 3; with one head as 0, 2, 4, which is why the
        // limit of 168 slots allows 84 tracks either way.
        if (tag->heads >= 2 && side == 0)
            side = 1;
        else
        {
            side = 0;
            ++track;
        }
    }

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    // Both read callbacks take the sector as a position from 0; only cqm_get_indexed_sector_info
    // adds the sector base.
    cb.read_sector = cqm_read_sector;
    cb.read_indexed_sector = cqm_read_sector;
    cb.get_heads_per_disk = floppy_tag_heads<cqm_tag>;
    cb.get_tracks_per_disk = floppy_tag_tracks<cqm_tag>;
    cb.get_indexed_sector_info = cqm_get_indexed_sector_info;
    cb.get_sector_length = cqm_get_sector_length;
    return FLOPERR_SUCCESS;
}
