/*
 * Describes sector dumps of 5.25-inch and 3.5-inch PC disks as a table of uPD765 layouts and
 * leaves reading and writing them to the base class. A constexpr helper fills in what the layouts
 * share, a compile-time check walks the table up to its empty end row, and the constructor hands
 * the base class the table with a list of row numbers.
 */
#include "pc_dsk.h"

namespace
{

using f = upd765_format;
constexpr u32 F525 = floppy_image::FORM_5_25IN;
constexpr u32 F35 = floppy_image::FORM_3_5IN;

constexpr upd765_format::format row(u32 form_factor, u32 variant, int cell_size, int sectors, int tracks, int heads,
                                    int gap_2, int gap_3)
{
    upd765_format::format r;
    r.form_factor = form_factor;
    r.variant = variant;
    r.encoding = f::ENCODING_MFM;
    r.cell_size = cell_size;
    r.sector_count = sectors;
    r.track_count = tracks;
    r.head_count = heads;
    r.sector_base_size = 512;
    r.sector_base_id = 1;
    r.gap_4a = 80;
    r.gap_1 = 50;
    r.gap_2 = gap_2;
    r.gap_3 = gap_3;
    return r;
}

} // namespace

// USUAL_ROWS refers to these rows by index, so a row inserted or moved here means renumbering
// there. Index 3, for example, is 9 sectors * 40 tracks * 2 heads * 512 bytes = 368,640 bytes, the
// 360 KiB disk.
constexpr upd765_format::format pc_format::formats[15] = {
    row(F525, floppy_image::SSDD, 2000, 8, 40, 1, 22, 80),
    row(F525, floppy_image::DSDD, 2000, 8, 40, 2, 22, 80),
    row(F525, floppy_image::SSDD, 2000, 9, 40, 1, 22, 80),
    row(F525, floppy_image::DSDD, 2000, 9, 40, 2, 22, 80),
    row(F525, floppy_image::DSDD, 2000, 9, 41, 2, 22, 80),
    row(F525, floppy_image::DSDD, 2000, 9, 42, 2, 22, 80),
    row(F525, floppy_image::DSDD, 2000, 10, 40, 2, 22, 36),
    row(F525, floppy_image::DSQD, 2000, 9, 80, 2, 22, 80),
    row(F525, floppy_image::DSHD, 1200, 15, 80, 2, 22, 84),
    row(F35, floppy_image::DSDD, 2000, 9, 80, 2, 22, 80),
    row(F35, floppy_image::DSHD, 1000, 15, 80, 2, 22, 84),
    row(F35, floppy_image::DSHD, 1000, 18, 80, 2, 22, 108),
    row(F35, floppy_image::DSHD, 1000, 21, 80, 2, 22, 12),
    row(F35, floppy_image::DSED, 500, 36, 80, 2, 41, 80),
    {},
};

namespace
{

// Every row within the working buffers of load and save.
constexpr bool rows_fit(upd765_format::format const *rows)
{
    // The form factor of 0 in the value-initialized last row ends the walk; without that row the
    // loop would run off the table.
    for (int i = 0; rows[i].form_factor; ++i)
        if (rows[i].sector_count < 1 || rows[i].sector_count > upd765_format::MAX_SECTORS ||
            upd765_format::compute_track_size(rows[i]) > upd765_format::MAX_TRACK_BYTES)
            return false;
    return true;
}
static_assert(rows_fit(pc_format::formats), "a PC layout exceeds the track buffers");

// Each kind's usual format: 180 and 360 KiB, 720 KiB and 1.2 MB on 5.25"; 720 KiB, 1.44 and
// 2.88 MB on 3.5".
constexpr int USUAL_ROWS[] = {2, 3, 7, 8, 9, 11, 13, -1};

} // namespace

pc_format::pc_format() noexcept : upd765_format(formats, USUAL_ROWS) {}

pc_format const FLOPPY_PC_FORMAT;
