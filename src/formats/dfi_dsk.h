// DiscFerret flux dumps (the "DFE2" layout): per track and head the ticks between flux
// transitions and index pulses at the reader's sample clock. Load only.
//
// Blocks {cylinder u16, head u16, sector u16, length u32, data} big-endian follow the magic; a
// block must lie inside the file before its data are read. The clock (25, 50 or 100 MHz) is
// guessed from the revolution of cylinder 0 head 0. Blocks for tracks outside the drive are
// skipped with one warning a load; a transition that would land on the next revolution's start
// is dropped.
#ifndef ZELK_FORMATS_DFI_DSK_H
#define ZELK_FORMATS_DFI_DSK_H

#include "flopimg.h"

class dfi_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "dfi"; }
    char const *description() const noexcept override { return "DiscFerret flux dump format"; }
    char const *extensions() const noexcept override { return "dfi"; }
    bool supports_save() const noexcept override { return false; }
};

extern dfi_format const FLOPPY_DFI_FORMAT;

#endif
