// CPC DSK images, standard (one size for every track block) and extended (a size per block and
// an actual length per sector). dsk_format builds MFM tracks; the legacy face gives sector access
// to the same file and writes sectors in place.
//
// The block table is sized from the header, and a header of more blocks than the extended size
// table holds (204) is refused. A track's sectors are read only inside the track's own block; a
// file cut short loads its whole tracks, and the track it cuts and those after stay unformatted.
// Tracks are double density unless the track information names a data rate (as libdsk writes
// it) or the sectors need high or extra-high density; size codes above 8 count as 8 (32 KiB).
#ifndef ZELK_FORMATS_DSK_DSK_H
#define ZELK_FORMATS_DSK_DSK_H

#include "flopimg.h"
#include "flopimg_legacy.h"

class dsk_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "dsk"; }
    char const *description() const noexcept override { return "CPC DSK Format"; }
    char const *extensions() const noexcept override { return "dsk"; }
    bool supports_save() const noexcept override { return false; }

    static constexpr int MAX_BLOCKS = 204;
};

extern dsk_format const FLOPPY_DSK_FORMAT;

floperr_t dsk_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t dsk_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);

#endif
