/*
 * Loads and saves an image whose header leads to a list of entries, one per track and side, each
 * giving the size and file offset of a packed bitstream. Loading finds an entry by its index and
 * turns its bits into cells; an entry that does not fit the file is skipped and the others still
 * load. Saving measures a cell size from each track's flux, samples the bits at that size and lays
 * them one after another behind the list.
 */
#include "mfm_hd.h"

#include "flopio.h"

#include <algorithm>
#include <climits>
#include <cstring>

mfm_format const FLOPPY_MFM_FORMAT;

namespace
{

constexpr u32 HEADER_SIZE = 19;
constexpr u32 ENTRY_SIZE = 11;

// The cell size a track is read back at: double density's 2000 unless its flux runs at high
// density or above, where half its short intervals (an MFM run of two cells) give the cell.
int track_cell_size(floppy_image *image, int track, int head)
{
    std::vector<u32> intervals;
    bool after_flux = false;
    u32 last = 0;
    for (u32 cell : image->get_buffer(track, head))
    {
        bool const flux = (cell & floppy_image::CELL_TYPE_MASK) == floppy_image::CELL_FLUX;
        u32 const position = cell & floppy_image::CELL_TIME_MASK;
        // Only two flux cells that directly follow each other make an interval; another cell type
        // between them breaks the pair.
        if (flux && after_flux && position > last)
            intervals.push_back(position - last);
        after_flux = flux;
        last = position;
    }
    if (intervals.size() < 64)
        return 2000;
    // Taking the value a tenth of the way up passes over a few stray short intervals. An interval
    // of 2000 gives a cell of 1000, one of 4000 gives 2000.
    auto const short_one = intervals.begin() + long(intervals.size() / 10);
    std::nth_element(intervals.begin(), short_one, intervals.end());
    int const cell = int((*short_one + 1) / 2);
    return cell < 1500 ? std::max(cell, 1) : 2000;
}

} // namespace

int mfm_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    (void)form_factor;
    (void)variants;
    u8 sign[7];
    return flopio::read(io, 0, sign, 7) && !std::memcmp(sign, "HXCMFM", 6) ? SCORE_SIGNATURE : 0;
}

bool mfm_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const
{
    (void)form_factor;
    (void)variants;
    u8 header[HEADER_SIZE];
    u64 file_size = 0;
    if (!flopio::read(io, 0, header, sizeof(header)) || !flopio::length(io, file_size))
    {
        image->set_variant(floppy_image::DSDD);
        return true;
    }
    int const file_tracks = flopio::le16(header + 7);
    int const sides = header[9];
    u32 const list = flopio::le32(header + 15);
    int drive_tracks = 0, drive_heads = 0;
    image->get_maximal_geometry(drive_tracks, drive_heads);
    // Only the even tracks of such a file are used: file track 78 becomes track 39.
    bool const double_step = drive_tracks <= 49 && file_tracks >= 80;

    std::vector<u8> bits;
    for (int t = 0; t < file_tracks; ++t)
    {
        if (double_step && (t & 1))
            continue;
        int const track = double_step ? t / 2 : t;
        for (int s = 0; s < sides; ++s)
        {
            if (!flopio::in_geometry(*image, track, s))
                continue;
            // The index uses the file's own track number, not the halved one. With 2 sides, track
            // 3 side 1 is entry 7, 77 bytes into the list.
            u64 const at = u64(list) + u64(ENTRY_SIZE) * u64(t * sides + s);
            u8 entry[ENTRY_SIZE];
            if (!flopio::fits(at, ENTRY_SIZE, file_size) || !flopio::read(io, at, entry, ENTRY_SIZE))
                continue;
            u32 const size = flopio::le32(entry + 3);
            u32 const offset = flopio::le32(entry + 7);
            // The size limit keeps size * 8 within an int.
            if (!flopio::fits(offset, size, file_size) || size > INT_MAX / 8)
                continue;
            bits.resize(size);
            if (size && !flopio::read(io, offset, bits.data(), size))
                continue;
            generate_track_from_bitstream(track, s, bits.data(), int(size * 8), image, 0, 0);
        }
    }
    image->set_variant(floppy_image::DSDD);
    return true;
}

bool mfm_format::save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const
{
    (void)variants;
    int tracks = 0, heads = 0;
    image->get_actual_geometry(tracks, heads);
    u8 header[HEADER_SIZE] = {'H', 'X', 'C', 'M', 'F', 'M', 0};
    flopio::put_le16(header + 7, u16(tracks));
    header[9] = u8(heads);
    flopio::put_le16(header + 10, 0);
    // The bit rate of the first track (250 kbit/s at 2000, 500 at 1000).
    flopio::put_le16(header + 12, u16(500000 / (tracks && heads ? track_cell_size(image, 0, 0) : 2000)));
    header[14] = 4;
    flopio::put_le32(header + 15, HEADER_SIZE);
    bool ok = flopio::write(io, 0, header, sizeof(header));

    // The bitstreams start behind the complete list: 2 tracks with 2 heads put the first at 19 +
    // 44 = 63.
    u64 data_offset = HEADER_SIZE + u64(tracks) * heads * ENTRY_SIZE;
    std::vector<u8> bytes;
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < heads; ++h)
        {
            bitstream const bits = generate_bitstream_from_track(t, h, track_cell_size(image, t, h), image);
            // Bits are packed from the top of each byte, and the last byte is filled up with
            // zeros: 10 bits are stored as 2 bytes, which load reads back as 16 bits.
            bytes.assign((bits.size() + 7) / 8, 0);
            for (std::size_t i = 0; i < bits.size(); ++i)
                if (bits[i])
                    bytes[i >> 3] |= u8(0x80 >> (i & 7));
            u8 entry[ENTRY_SIZE];
            flopio::put_le16(entry, u16(t));
            entry[2] = u8(h);
            flopio::put_le32(entry + 3, u32(bytes.size()));
            flopio::put_le32(entry + 7, u32(data_offset));
            ok = ok && flopio::write(io, HEADER_SIZE + u64(ENTRY_SIZE) * u64(t * heads + h), entry, ENTRY_SIZE);
            ok = ok && (bytes.empty() || flopio::write(io, data_offset, bytes.data(), bytes.size()));
            data_offset += bytes.size();
        }
    return ok;
}
