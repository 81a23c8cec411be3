/*
 * Reads IMD sector dumps along two separate paths that share data_record_size. imd_format::load
 * takes in the whole file, walks it once with parse_record to validate it and find the highest
 * cylinder, then walks it again to build each track's sector list and encode it into the image.
 * The legacy callbacks work on the open file instead: imd_dsk_construct must run first to record
 * the track offsets in an imd_tag, and each sector access then goes through locate. Writing can
 * lengthen a record, so it moves the tail of the file and the stored offsets together.
 */
#include "imd_dsk.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstring>

imd_format const FLOPPY_IMD_FORMAT;

namespace
{

constexpr u8 END_OF_HEADER = 0x1a;

// The sector size of a size code as the loader reads it; 255 (per-sector sizes) gives 0.
u32 sector_size(u8 code) noexcept
{
    if (code <= 6)
        return 128u << code;
    return code == 255 ? 0 : 8192;
}

// Bytes of a data record of `type`, the type byte included.
u64 data_record_size(u8 type, u64 size, bool legacy) noexcept
{
    if (type == 0)
        return 1;
    // Odd types carry the whole sector after the type byte, even ones a single fill byte: with
    // 512-byte sectors, type 1 takes 513 bytes and type 2 takes 2.
    if (type <= 8)
        return (type & 1) ? 1 + size : 2;
    return legacy ? 2 : 1;
}

// One track record's layout, walked inside the file.
struct track_record
{
    u8 mode, cyl, head, count, size_code;
    // File offsets. cmap and hmap are 0 when the record has no such map; a real one cannot be 0,
    // as the five-byte header precedes it.
    u64 smap, cmap, hmap, data, end;
};

// Succeeds only if the header, the maps and each data record lie within size; on failure r may be
// partly filled. r.end is at least at + 5, so a walk from record to record keeps advancing.
bool parse_record(u8 const *file, u64 size, u64 at, track_record &r)
{
    if (!flopio::fits(at, 5, size))
        return false;
    r.mode = file[at];
    r.cyl = file[at + 1];
    r.head = file[at + 2];
    r.count = file[at + 3];
    r.size_code = file[at + 4];
    u64 p = at + 5;
    r.smap = p;
    p += r.count;
    // The top two bits of the head byte tell which optional maps follow, the cylinder map before
    // the head map, each r.count bytes long.
    r.cmap = (r.head & 0x80) ? p : 0;
    p += (r.head & 0x80) ? r.count : 0;
    r.hmap = (r.head & 0x40) ? p : 0;
    p += (r.head & 0x40) ? r.count : 0;
    r.data = p;
    if (!flopio::fits(at, p - at, size))
        return false;
    u64 const ssize = sector_size(r.size_code);
    for (int s = 0; s < r.count; ++s)
    {
        // Checks just the type byte, which sizes the record; a body running past the end is caught
        // by the next pass or by the test after the loop.
        if (!flopio::fits(p, 1, size))
            return false;
        p += data_record_size(file[p], ssize, false);
    }
    if (!flopio::fits(at, p - at, size))
        return false;
    r.end = p;
    return true;
}

} // namespace

// Turns the spaces directly before a run of trailing zeros into zeros, in place: "  0" becomes
// "000", while " 10" stays as it is because the 1 ends the run.
void imd_format::fixnum(char *begin, char *end)
{
    if (begin == end || end[-1] != '0')
        return;
    char *p = end - 1;
    while (p > begin && p[-1] == '0')
        --p;
    while (p > begin && p[-1] == ' ')
        *--p = '0';
}

int imd_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[4];
    return flopio::read(io, 0, sign, 4) && !std::memcmp(sign, "IMD ", 4) ? SCORE_SIGNATURE : 0;
}

bool imd_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    static constexpr int rates[3] = {500000, 300000, 250000};
    std::vector<u8> file;
    if (!flopio::read_all(io, file))
        return false;
    auto const eoh = std::find(file.begin(), file.end(), END_OF_HEADER);
    if (eoh == file.end() || eoh + 1 == file.end())
        return false;
    u64 const start = u64(eoh - file.begin()) + 1;
    u64 const size = file.size();

    int drive_tracks = 0, drive_heads = 0;
    image->get_maximal_geometry(drive_tracks, drive_heads);

    // The highest cylinder decides the stepping of 40-track images in 80-track drives.
    int highest = 0;
    for (u64 at = start; at < size;)
    {
        track_record r;
        if (!parse_record(file.data(), size, at, r))
            return false;
        highest = std::max<int>(highest, r.cyl);
        at = r.end;
    }
    int step = 1;
    // If DSQD or DSHD is among the variants, an image reaching no higher than cylinder 39 goes on
    // every second track, cylinder 39 landing on 78. Otherwise a cylinder above 42 refuses the
    // image.
    if (form_factor == floppy_image::FORM_5_25IN)
    {
        if (has_variant(variants, floppy_image::DSQD) || has_variant(variants, floppy_image::DSHD))
            step = highest <= 39 ? 2 : 1;
        else if (highest > 42)
            return false;
    }

    std::vector<desc_pc_sector> sects;
    std::vector<u8> fills;
    for (u64 at = start; at < size;)
    {
        track_record r;
        // The result can be ignored: the first pass parsed the same bytes at the same offsets.
        parse_record(file.data(), size, at, r);
        int const head = r.head & 0x3f;
        if (r.cyl >= drive_tracks || step * r.cyl >= drive_tracks)
        {
            osd_printf_error("imd_format: Track %d exceeds maximum of %d\n", r.cyl, drive_tracks);
            return false;
        }
        if (head >= drive_heads)
        {
            osd_printf_error("imd_format: Head %d exceeds maximum of %d\n", head, drive_heads);
            return false;
        }
        if (r.size_code == 255)
        {
            osd_printf_error("imd_format: Unsupported variable sector size on track %d head %d", r.cyl, head);
            return false;
        }
        if (r.mode > 5)
            return false;
        // Modes 0 to 2 are FM and 3 to 5 MFM over the same three rates, so mode 5 is MFM at
        // 250000.
        int const rate = rates[r.mode % 3];
        int const rpm =
            form_factor == floppy_image::FORM_8IN || (form_factor == floppy_image::FORM_5_25IN && rate >= 300000) ? 360
                                                                                                                  : 300;
        bool const fm = r.mode < 3;
        // MFM takes two cells per data bit: 250000 at 300 rpm gives 500000 * 60 / 300 = 100,000
        // cells per turn, and 300000 at 360 rpm gives the same.
        int const cell_count = (fm ? rate : 2 * rate) * 60 / rpm;
        u32 const ssize = sector_size(r.size_code);
        int const gap3 = calc_default_pc_gap3_size(form_factor, int(ssize));

        sects.assign(r.count, desc_pc_sector{});
        // Sized for the whole track before the loop, because the descriptors keep pointers into it
        // that a later resize could leave dangling.
        fills.assign(std::size_t(r.count) * ssize, 0);
        u64 p = r.data;
        for (int s = 0; s < r.count; ++s)
        {
            desc_pc_sector &d = sects[std::size_t(s)];
            d.track = r.cmap ? file[r.cmap + s] : r.cyl;
            d.head = r.hmap ? file[r.hmap + s] : u8(head);
            d.sector = file[r.smap + s];
            d.size = r.size_code;
            d.actual_size = int(ssize);
            u8 const type = file[p];
            // Full sectors point straight into file, which must therefore stay unchanged until the
            // track is built; fill bytes are expanded into fills first.
            if (type == 0 || type > 8)
                d.data = nullptr;
            else if (type & 1)
                d.data = file.data() + p + 1;
            else
            {
                u8 *const fill = fills.data() + std::size_t(s) * ssize;
                std::memset(fill, file[p + 1], ssize);
                d.data = fill;
            }
            // Type 3 is deleted only, type 5 bad only, and type 7 both.
            d.deleted = type == 3 || type == 4 || type == 7 || type == 8;
            d.bad_crc = type >= 5 && type <= 8;
            p += data_record_size(type, ssize, false);
        }
        if (r.count)
        {
            if (fm)
                build_pc_track_fm(step * r.cyl, head, image, cell_count, r.count, sects.data(), gap3, 40, 26, 11);
            else
                build_pc_track_mfm(step * r.cyl, head, image, cell_count, r.count, sects.data(), gap3, 80, 50, 22);
        }
        at = r.end;
    }
    return true;
}

// --- the legacy face ---

namespace
{

// State of one open legacy image. track_offsets is indexed by track * 2 + head, with 0 for an
// absent track, since a real record comes after the header marker. sector_size belongs to the
// sector locate found last, not to the whole disk.
struct imd_tag
{
    int heads;
    int tracks;
    int sector_size;
    u64 track_offsets[84 * 2];
};

imd_tag *get_tag(floppy_image_legacy *floppy)
{
    return floppy_tag_as<imd_tag>(floppy);
}

u8 read_byte(floppy_image_legacy *floppy, u64 offset)
{
    u8 b = 0;
    floppy_image_read(floppy, &b, offset, 1);
    return b;
}

// Codes above 6 are 8,192 bytes here as in the loader: 128 << N would claim sectors of up to
// 2^38 bytes in a file of a few, each read allocating that much.
u64 legacy_size(u8 code) noexcept
{
    return code <= 6 ? u64(128) << code : 8192;
}

// The data record of the sector at `position`, and the record's header bytes.
floperr_t locate(floppy_image_legacy *floppy, int head, int track, int position, u64 &record, u8 *hdr)
{
    imd_tag *const tag = get_tag(floppy);
    // The last two tests keep the index inside track_offsets, since tag->tracks counts records and
    // may exceed 84.
    if (head < 0 || head >= tag->heads || track < 0 || track >= tag->tracks || position < 0 || track >= 84 || head > 1)
        return FLOPERR_SEEK;
    u64 const offset = tag->track_offsets[track * 2 + head];
    if (!offset)
        return FLOPERR_SEEK;
    floppy_image_read(floppy, hdr, offset, 5);
    // position counts sectors in file order from 0; it is not the number held in the sector map.
    if (position >= hdr[3])
        return FLOPERR_SEEK;
    // Per-sector sizes follow the maps there: not readable here, as in the loader.
    if (hdr[4] == 255)
        return FLOPERR_UNSUPPORTED;
    u64 const size = legacy_size(hdr[4]);
    // With 9 sectors and only a cylinder map, the data records start at offset + 5 + 9 + 9.
    u64 p = offset + 5 + hdr[3] + ((hdr[2] & 0x80) ? hdr[3] : 0) + ((hdr[2] & 0x40) ? hdr[3] : 0);
    u64 const file_size = floppy_image_size(floppy);
    for (int s = 0; s < position; ++s)
    {
        if (p >= file_size)
            return FLOPERR_SEEK;
        p += data_record_size(read_byte(floppy, p), size, true);
    }
    if (p >= file_size)
        return FLOPERR_SEEK;
    tag->sector_size = int(std::min<u64>(size, 0x7fffffff));
    record = p;
    return FLOPERR_SUCCESS;
}

// Serves both read callbacks. A type 0 record succeeds and leaves buffer untouched.
floperr_t imd_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                          std::size_t buflen)
{
    u64 record = 0;
    u8 hdr[5];
    if (floperr_t const err = locate(floppy, head, track, sector, record, hdr))
        return err;
    u8 const type = read_byte(floppy, record);
    if (type == 0)
        return FLOPERR_SUCCESS;
    if (type <= 8 && (type & 1))
        floppy_image_read(floppy, buffer, record + 1, buflen);
    else
        std::memset(buffer, read_byte(floppy, record + 1), buflen);
    return FLOPERR_SUCCESS;
}

floperr_t imd_write_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                                   std::size_t buflen, int ddam)
{
    (void)ddam;
    u64 record = 0;
    u8 hdr[5];
    if (floperr_t const err = locate(floppy, head, track, sector, record, hdr))
        return err;
    // Relies on locate having just stored this sector's size in the tag.
    if (buflen > u64(get_tag(floppy)->sector_size))
        return FLOPERR_INTERNAL;
    u8 const type = read_byte(floppy, record);
    if (type == 0)
        return FLOPERR_SEEK;
    if (!(type <= 8 && (type & 1)) && buflen != 1)
    {
        // The two-byte record grows to 1 + length: everything after it moves on.
        u64 const file_size = floppy_image_size(floppy);
        u64 const growth = buflen - 1;
        imd_tag *const tag = get_tag(floppy);
        // This check and the allocation come before the first write, so a failure in either leaves
        // the file and the offsets as they were.
        for (u64 offset : tag->track_offsets)
            if (offset > file_size)
                return FLOPERR_INTERNAL;
        std::vector<u8> rest;
        try
        {
            rest.resize(std::size_t(file_size - record));
        }
        catch (std::bad_alloc const &)
        {
            return FLOPERR_OUT_OF_MEMORY;
        }
        floppy_image_read(floppy, rest.data(), record, rest.size());
        // Opens the gap, then puts the tail behind it. The tail begins with the old two-byte
        // record: for 512 bytes growth is 511, so those two bytes land at record + 511 and record
        // + 512, where the end of the new record overwrites them below.
        floppy_image_write_filler(floppy, 0, record, std::size_t(growth));
        floppy_image_write(floppy, rest.data(), record + growth, rest.size());
        // Later tracks move with their data; this track's own header lies before record and keeps
        // its offset.
        for (u64 &offset : tag->track_offsets)
            if (offset && offset >= record)
                offset += growth;
    }
    // The type becomes 1 whatever it was, so imd_get_indexed_sector_info reports no flags for this
    // sector afterwards.
    u8 const one = 1;
    floppy_image_write(floppy, &one, record, 1);
    floppy_image_write(floppy, buffer, record + 1, buflen);
    return FLOPERR_SUCCESS;
}

floperr_t imd_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    u64 record = 0;
    u8 hdr[5];
    if (floperr_t const err = locate(floppy, head, track, sector, record, hdr))
        return err;
    if (sector_length)
        *sector_length = u32(get_tag(floppy)->sector_size);
    return FLOPERR_SUCCESS;
}

floperr_t imd_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index, int *cylinder,
                                      int *side, int *sector, u32 *sector_length, unsigned long *flags)
{
    u64 record = 0;
    u8 hdr[5];
    if (floperr_t const err = locate(floppy, head, track, sector_index, record, hdr))
        return err;
    u64 const offset = get_tag(floppy)->track_offsets[track * 2 + head];
    u8 const count = hdr[3];
    u64 const cmap = offset + 5 + count;
    u64 const hmap = cmap + ((hdr[2] & 0x80) ? count : 0);
    if (cylinder)
        *cylinder = (hdr[2] & 0x80) ? read_byte(floppy, cmap + sector_index) : hdr[1];
    if (side)
        *side = (hdr[2] & 0x40) ? read_byte(floppy, hmap + sector_index) : (hdr[2] & 1);
    if (sector)
        *sector = read_byte(floppy, offset + 5 + sector_index);
    if (sector_length)
        *sector_length = u32(get_tag(floppy)->sector_size);
    if (flags)
    {
        // Subtracting 1 turns the type into flag bits: 7 becomes 6, binary 110, which sets both
        // flags, and 3 becomes 2, deleted only.
        u8 const t = u8(read_byte(floppy, record) - 1);
        *flags = ((t & 0x02) ? SECTOR_FLAG_DELETED_DATA : 0) | ((t & 0x04) ? SECTOR_FLAG_DATA_CRC_ERROR : 0);
    }
    return FLOPERR_SUCCESS;
}

} // namespace

floperr_t imd_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    *vote = floppy_signature_vote(floppy, {"IMD"});
    return FLOPERR_SUCCESS;
}

floperr_t imd_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    imd_tag *const tag = floppy_create_tag<imd_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    u64 const size = floppy_image_size(floppy);
    u64 at = 0;
    // Without a marker, at ends up past size and no track is recorded.
    while (at < size && read_byte(floppy, at) != END_OF_HEADER)
        ++at;
    ++at;
    tag->heads = 1;
    while (at + 5 <= size)
    {
        u8 hdr[5];
        floppy_image_read(floppy, hdr, at, 5);
        // Cylinders from 84 up are counted but get no offset, so locate cannot reach them. A
        // second record for the same track and side replaces the first.
        if (hdr[1] < 84)
            tag->track_offsets[hdr[1] * 2 + (hdr[2] & 1)] = at;
        ++tag->tracks;
        if (hdr[2] & 1)
            tag->heads = 2;
        u64 const ssize = legacy_size(hdr[4]);
        at += 5 + u64(hdr[3]) * (1 + ((hdr[2] & 0x80) ? 1 : 0) + ((hdr[2] & 0x40) ? 1 : 0));
        for (int s = 0; s < hdr[3] && at < size; ++s)
            at += data_record_size(read_byte(floppy, at), ssize, true);
    }
    // tracks has counted one per record, so 160 records on two sides make 80 tracks.
    if (tag->heads == 2)
        tag->tracks /= 2;

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    cb.read_sector = imd_read_sector;
    cb.read_indexed_sector = imd_read_sector;
    cb.write_indexed_sector = imd_write_indexed_sector;
    cb.get_heads_per_disk = floppy_tag_heads<imd_tag>;
    cb.get_tracks_per_disk = floppy_tag_tracks<imd_tag>;
    cb.get_indexed_sector_info = imd_get_indexed_sector_info;
    cb.get_sector_length = imd_get_sector_length;
    return FLOPERR_SUCCESS;
}
