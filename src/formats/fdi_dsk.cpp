/*
 * Opens an image by copying its geometry and track table from the 512-byte header into a tag, then
 * installs the callbacks. The head and track counts are answered from that tag, while the sector
 * and track transfers are refused. Construction must check the track count before it fills the
 * tag, whose arrays have a fixed size.
 */
#include "fdi_dsk.h"

#include "flopio.h"

namespace
{

constexpr char SIGNATURE[] = "Formatted Disk Image file";
// The limit fits both the tag's arrays and the header: entries are two bytes from byte 152, so the
// last one, 179, takes bytes 510 and 511 of the 512.
constexpr int MAX_TRACKS = 180;

struct fdi_tag
{
    int version;
    int heads;
    int tracks;
    int track_offsets[MAX_TRACKS];
    u8 track_types[MAX_TRACKS];
};

floperr_t fdi_read_sector(floppy_image_legacy *, int, int, int, void *, std::size_t)
{
    return FLOPERR_UNSUPPORTED;
}

floperr_t fdi_write_sector(floppy_image_legacy *, int, int, int, void const *, std::size_t, int)
{
    return FLOPERR_UNSUPPORTED;
}

floperr_t fdi_read_track(floppy_image_legacy *, int, int, u64, void *, std::size_t)
{
    return FLOPERR_UNSUPPORTED;
}

floperr_t fdi_get_indexed_sector_info(floppy_image_legacy *, int, int, int, int *, int *, int *, u32 *, unsigned long *)
{
    return FLOPERR_UNSUPPORTED;
}

floperr_t fdi_get_sector_length(floppy_image_legacy *, int, int, int, u32 *)
{
    return FLOPERR_SUCCESS;
}

int fdi_get_sectors_per_track(floppy_image_legacy *, int, int)
{
    return 0;
}

} // namespace

floperr_t fdi_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote)
{
    (void)format;
    *vote = floppy_signature_vote(floppy, {std::string_view(SIGNATURE, sizeof(SIGNATURE) - 1)});
    return FLOPERR_SUCCESS;
}

floperr_t fdi_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params)
{
    (void)format;
    if (params)
        return FLOPERR_UNSUPPORTED;
    u8 header[512] = {};
    floppy_image_read(floppy, header, 0, sizeof(header));
    // The header stores the highest track number, so 79 means 80 tracks; the head count is stored
    // the same way.
    int const tracks = flopio::be16(header + 142) + 1;
    if (tracks > MAX_TRACKS)
        return FLOPERR_INVALID_IMAGE;
    fdi_tag *const tag = floppy_create_tag<fdi_tag>(floppy);
    if (!tag)
        return FLOPERR_OUT_OF_MEMORY;
    tag->version = header[140];
    tag->heads = header[144] + 1;
    tag->tracks = tracks;
    // Track data start after the header, and a table length counts units of 256 bytes: lengths 10
    // and 12 put the first three tracks at 512, 3072 and 6144. The largest possible sum, 512 + 180
    // * 255 * 256, fits an int.
    int offset = 512;
    for (int i = 0; i < tracks; ++i)
    {
        tag->track_types[i] = header[152 + 2 * i];
        tag->track_offsets[i] = offset;
        offset += header[153 + 2 * i] * 256;
    }

    FloppyCallbackTable &cb = *floppy_callbacks(floppy);
    cb.read_sector = fdi_read_sector;
    cb.write_sector = fdi_write_sector;
    cb.read_indexed_sector = fdi_read_sector;
    cb.write_indexed_sector = fdi_write_sector;
    cb.read_track = fdi_read_track;
    cb.get_heads_per_disk = floppy_tag_heads<fdi_tag>;
    cb.get_tracks_per_disk = floppy_tag_tracks<fdi_tag>;
    cb.get_sectors_per_track = fdi_get_sectors_per_track;
    cb.get_sector_length = fdi_get_sector_length;
    cb.get_indexed_sector_info = fdi_get_indexed_sector_info;
    return FLOPERR_SUCCESS;
}
