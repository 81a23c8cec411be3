// CopyQM images: a 133-byte header, a comment, and the whole disk's sectors run-length packed
// (a signed 16-bit length: positive, that many bytes follow; negative, one byte repeated).
// cqm_format builds PC MFM tracks (load only); the legacy face reads sectors one track at a time.
//
// Unpacking never writes past its buffer (a block is cut at the end) and never reads a block
// past the end of the file; a geometry that needs more than 4 MiB, more than 256 sectors a
// track or (legacy) more than 168 track sides is refused.
#ifndef ZELK_FORMATS_CQM_DSK_H
#define ZELK_FORMATS_CQM_DSK_H

#include "flopimg.h"
#include "flopimg_legacy.h"

class cqm_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const override;
    char const *name() const noexcept override { return "cqm"; }
    char const *description() const noexcept override { return "CopyQM disk image"; }
    char const *extensions() const noexcept override { return "cqm,cqi,dsk"; }
    bool supports_save() const noexcept override { return false; }

    static constexpr std::size_t HEADER_SIZE = 133;
    static constexpr std::size_t DISK_BUFFER = 4 * 1024 * 1024;
};

extern cqm_format const FLOPPY_CQM_FORMAT;

floperr_t cqm_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t cqm_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);

#endif
