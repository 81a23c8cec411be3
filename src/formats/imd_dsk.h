// ImageDisk images: a text header ended by 0x1A, then per track its mode (FM or MFM and the data
// rate), the sector number, cylinder and head maps and the sector data records, which may be
// compressed to one fill byte and marked deleted or bad. imd_format builds the tracks (load only);
// the legacy face reads sectors and writes them by position, expanding a compressed one in place.
//
// Every track record is checked against the file before it is used; a record that runs past
// the end refuses the image.
#ifndef ZELK_FORMATS_IMD_DSK_H
#define ZELK_FORMATS_IMD_DSK_H

#include "flopimg.h"
#include "flopimg_legacy.h"

#include <string>

class imd_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "imd"; }
    char const *description() const noexcept override { return "IMD disk image"; }
    char const *extensions() const noexcept override { return "imd"; }
    bool supports_save() const noexcept override { return false; }

    // Spaces right before a final run of zeros become zeros.
    static void fixnum(char *begin, char *end);
};

extern imd_format const FLOPPY_IMD_FORMAT;

floperr_t imd_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t imd_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);

#endif
