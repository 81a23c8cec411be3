// D88 images (also d77, 1dd): a 688-byte header with the media type and a table of track offsets,
// then per track its sectors, each a 16-byte header with the ID fields, status and data size.
// d88_format builds MFM tracks (load only); the legacy face reads and writes sectors in place.
//
// A track is read only while its sectors are in the file; one of more than 256 sectors or more
// than 65,536 bytes of data is refused.
#ifndef ZELK_FORMATS_D88_DSK_H
#define ZELK_FORMATS_D88_DSK_H

#include "flopimg.h"
#include "flopimg_legacy.h"

class d88_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "d88"; }
    char const *description() const noexcept override { return "D88 disk image"; }
    char const *extensions() const noexcept override { return "d77,d88,1dd"; }
    bool supports_save() const noexcept override { return false; }

    static constexpr int MAX_SECTORS = 256;
    static constexpr std::size_t TRACK_BUFFER = 65536;
};

extern d88_format const FLOPPY_D88_FORMAT;

floperr_t d88_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t d88_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);

#endif
