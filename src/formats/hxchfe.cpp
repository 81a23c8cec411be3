/*
 * Turns an HFE image into flux transitions for the emulated drive. identify votes on the signature
 * alone, while load checks the header fields against the drive's geometry, reads the cylinder
 * table and hands each cylinder's raw bytes to generate_track_from_hfe_bitstream once per usable
 * side. That method picks its side out of the interleaved data and replaces the image's buffer for
 * the track. hfe_format declares no data members, so all state passes through parameters and a
 * local header_info.
 */
#include "hxchfe.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <cstring>

hfe_format const FLOPPY_HFE_FORMAT;

namespace
{

struct cylinder_entry
{
    u16 offset;
    u16 length;
};

// The header as a load reads it.
struct header_info
{
    int cylinders = 0;
    int heads = 0;
    hfe_format::encoding_t track_encoding = hfe_format::UNKNOWN_ENCODING;
    int bit_rate = 0;
    int rpm = 0;
    hfe_format::floppymode_t interface_mode = hfe_format::DISABLE_FLOPPYMODE;
    bool write_allowed = true;
    bool single_step = true;
    bool track0s0_has_altencoding = false;
    hfe_format::encoding_t track0s0_encoding = hfe_format::UNKNOWN_ENCODING;
    bool track0s1_has_altencoding = false;
    hfe_format::encoding_t track0s1_encoding = hfe_format::UNKNOWN_ENCODING;
    cylinder_entry cyl_entry[256] = {};
};

} // namespace

int hfe_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[8];
    return flopio::read(io, 0, sign, 8) && !std::memcmp(sign, "HXCPICFE", 8) ? SCORE_SIGNATURE : 0;
}

bool hfe_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)form_factor;
    (void)variants;
    int drive_tracks = 0, drive_heads = 0;
    image->get_maximal_geometry(drive_tracks, drive_heads);
    // Starts zeroed, so bytes that a short file does not supply count as zero; a cylinder count of
    // 0 then fails the stepping test below.
    u8 header[512] = {};
    flopio::read_some(io, 0, header, sizeof(header));
    u64 file_size = 0;
    if (!flopio::length(io, file_size))
        return false;

    if (header[8] != 0)
    {
        osd_printf_error("hxchfe: Invalid format revision. Expected 0, got %d.\n", header[8]);
        return false;
    }
    header_info info;
    int cylinders = header[9];
    // Up to two excess cylinders are dropped: an 80-track drive cuts 82 down to 80 but rejects 83.
    if (cylinders > drive_tracks)
    {
        if (cylinders - drive_tracks > 2)
        {
            osd_printf_error(
                "hxchfe: Floppy disk has too many tracks for this drive (floppy tracks=%d, drive tracks=%d).\n",
                cylinders, drive_tracks);
            return false;
        }
        osd_printf_warning("hxchfe: Floppy disk has a slight excess of tracks for this drive that will be discarded "
                           "(floppy tracks=%d, drive tracks=%d).\n",
                           cylinders, drive_tracks);
        cylinders = drive_tracks;
    }
    // On an 80-track drive 40 cylinders fail and 41 pass. A count of zero fails too, so from here
    // on there is at least one cylinder.
    if (drive_tracks / 2 >= cylinders)
    {
        osd_printf_error("hxchfe: Double stepping not yet supported (floppy tracks=%d, drive tracks=%d).\n", cylinders,
                         drive_tracks);
        return false;
    }
    info.cylinders = cylinders;
    info.heads = header[10];
    // The known encodings run from 0 to 3 without gaps, so one comparison guards the cast;
    // UNKNOWN_ENCODING (0xff) is turned away as well.
    if (header[11] > EMU_FM_ENCODING)
    {
        osd_printf_error("hxchfe: Unknown track encoding %d.\n", header[11]);
        return false;
    }
    info.track_encoding = encoding_t(header[11]);
    info.bit_rate = flopio::le16(header + 12);
    // Zero has to be refused before bit_rate serves as a divisor, and the cap of 500 keeps
    // cell_length at 1000 or more.
    if (info.bit_rate == 0 || info.bit_rate > 500)
    {
        osd_printf_error("hxchfe: Unsupported bit rate %d.\n", info.bit_rate);
        return false;
    }
    if (header[16] > S950_HD_FLOPPYMODE)
    {
        osd_printf_error("hxchfe: Unknown interface mode %d.\n", header[16]);
        return false;
    }
    info.interface_mode = floppymode_t(header[16]);
    info.rpm = flopio::le16(header + 14);
    info.write_allowed = header[20] != 0;
    info.single_step = header[21] != 0;
    info.track0s0_has_altencoding = header[22] == 0;
    info.track0s0_encoding = encoding_t(header[23]);
    info.track0s1_has_altencoding = header[24] == 0;
    info.track0s1_encoding = encoding_t(header[25]);

    u64 const table = u64(flopio::le16(header + 18)) * 512;
    u8 entries[1024] = {};
    flopio::read_some(io, table, entries, sizeof(entries));
    // Four bytes per cylinder: cylinder 2 sits at bytes 8 to 11.
    for (int c = 0; c < 256; ++c)
        info.cyl_entry[c] = {flopio::le16(entries + c * 4), flopio::le16(entries + c * 4 + 2)};

    // A rate of 250 gives 2000 positions per cell, so 100,000 cells span 200,000,000 positions.
    // Remainders are dropped: 300 gives 1666.
    int const cell_length = 500'000 / info.bit_rate;
    bool const two_sides = info.heads == 2;
    if (two_sides && drive_heads < 2)
        osd_printf_warning("hxchfe: Floppy disk has sides beyond the drive's heads that will be discarded.\n");
    std::vector<u8> data;
    for (int c = 0; c < info.cylinders; ++c)
    {
        u64 const offset = u64(info.cyl_entry[c].offset) * 512;
        u32 const length = info.cyl_entry[c].length;
        data.resize(length);
        // A zero length skips the read but still reaches the track method, which then leaves the
        // track empty.
        if (!flopio::fits(offset, length, file_size) || (length && !flopio::read(io, offset, data.data(), length)))
        {
            // Data outside the file: the cylinder stays empty.
            for (int head = 0; head < (two_sides ? 2 : 1); ++head)
                if (flopio::in_geometry(*image, c, head))
                    image->get_buffer(c, head).clear();
            continue;
        }
        generate_track_from_hfe_bitstream(c, 0, cell_length, data.data(), int(length), image);
        if (two_sides && drive_heads >= 2)
            generate_track_from_hfe_bitstream(c, 1, cell_length, data.data(), int(length), image);
    }

    if (info.track_encoding == ISOIBM_FM_ENCODING || info.track_encoding == EMU_FM_ENCODING)
        image->set_variant(info.heads == 1 ? floppy_image::SSSD : floppy_image::DSSD);
    else
    {
        // With a single cylinder, its own length stands in for cylinder 1's.
        int const sample = info.cylinders >= 2 ? 1 : 0;
        u64 const v = u64(info.cyl_entry[sample].length) * 1000 / u64(info.bit_rate);
        if (v > 300'000)
            image->set_variant(floppy_image::DSED);
        else if (v > 150'000)
            image->set_variant(floppy_image::DSHD);
        else if (v > 90'000)
            image->set_variant(info.heads == 1 ? floppy_image::SSDD : floppy_image::DSDD);
    }
    return true;
}

void hfe_format::generate_track_from_hfe_bitstream(int cyl, int head, int cell_length, u8 const *data, int length,
                                                   floppy_image *image) const
{
    check_track(image, cyl, head, 0);
    std::vector<u32> &cells = image->get_buffer(cyl, head);
    cells.clear();
    int index = head ? 256 : 0;
    // Side 0 stops 256 bytes early because side 1's half comes last. For a length of 1024, side 0
    // uses bytes 0-255 and 512-767, side 1 bytes 256-511 and 768-1023. A length of 256 or less
    // leaves either track empty without touching data.
    int const end = head ? length : length - 256;
    if (end > index)
    {
        // The last byte may place transitions up to 8 cells past the revolution: they are
        // dropped, since they belong to the next one.
        for (s64 base = -500; base <= 199'999'999; base += 8 * s64(cell_length))
        {
            // At 2000 positions per cell, bits 0 and 7 of the first byte land at 1500 and 15,500,
            // and the next byte starts 16,000 later.
            u8 const byte = data[index];
            for (int k = 0; k < 8; ++k)
                if (byte & (1 << k))
                {
                    s64 const position = base + s64(k + 1) * cell_length;
                    if (position >= 0 && position < floppy_image::REVOLUTION)
                        cells.push_back(floppy_image::CELL_FLUX | u32(position));
                }
            // Hops over the other side's half after each 256-byte run: 255 goes to 512, 511 to
            // 768.
            index += (index & 0xff) == 0xff ? 257 : 1;
            // Data shorter than a revolution repeat their last byte until it is full.
            if (index >= end)
                index = end - 1;
        }
    }
    image->set_write_splice_position(cyl, head, 0);
}
