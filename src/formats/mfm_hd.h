// HxC floppy emulator MFM track images: a 19-byte header, 11-byte entries {track u16, side u8,
// size u32, offset u32} per track and side, and each track's raw cell bitstream, most
// significant bit first. Loads never fail: an entry or a track that lies outside the file, or a
// track outside the drive, stays empty. Saves double-density tracks at a cell size of 2000 and
// faster ones (high density and above) at their own.
#ifndef ZELK_FORMATS_MFM_HD_H
#define ZELK_FORMATS_MFM_HD_H

#include "flopimg.h"

class mfm_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const override;
    char const *name() const noexcept override { return "mfm"; }
    char const *description() const noexcept override { return "HxCFloppyEmulator floppy disk image"; }
    char const *extensions() const noexcept override { return "mfm"; }
    bool supports_save() const noexcept override { return true; }
};

extern mfm_format const FLOPPY_MFM_FORMAT;

#endif
