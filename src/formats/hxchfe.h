// HxC SD-card floppy emulator HFE files (revision 0): a 512-byte header, a cylinder table of
// {offset in 512-byte blocks, length} entries, and per cylinder both sides' cells interleaved in
// 256-byte halves of 512-byte blocks, least significant bit first. Load only.
//
// A cylinder whose data lie outside the file stays empty; a second side beyond a one-headed
// drive is discarded with a warning.
#ifndef ZELK_FORMATS_HXCHFE_H
#define ZELK_FORMATS_HXCHFE_H

#include "flopimg.h"

class hfe_format : public floppy_image_format_t
{
public:
    enum encoding_t
    {
        ISOIBM_MFM_ENCODING = 0,
        AMIGA_MFM_ENCODING,
        ISOIBM_FM_ENCODING,
        EMU_FM_ENCODING,
        UNKNOWN_ENCODING = 0xff
    };

    enum floppymode_t
    {
        IBMPC_DD_FLOPPYMODE = 0,
        IBMPC_HD_FLOPPYMODE,
        ATARIST_DD_FLOPPYMODE,
        ATARIST_HD_FLOPPYMODE,
        AMIGA_DD_FLOPPYMODE,
        AMIGA_HD_FLOPPYMODE,
        CPC_DD_FLOPPYMODE,
        GENERIC_SHUGART_DD_FLOPPYMODE,
        IBMPC_ED_FLOPPYMODE,
        MSX2_DD_FLOPPYMODE,
        C64_DD_FLOPPYMODE,
        EMU_SHUGART_FLOPPYMODE,
        S950_DD_FLOPPYMODE,
        S950_HD_FLOPPYMODE,
        DISABLE_FLOPPYMODE = 0xfe
    };

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "hfe"; }
    char const *description() const noexcept override { return "SDCard HxC Floppy Emulator HFE File format"; }
    char const *extensions() const noexcept override { return "hfe"; }
    bool supports_save() const noexcept override { return false; }

    // One side's track from a cylinder's data at a cell length in positions.
    void generate_track_from_hfe_bitstream(int cyl, int head, int cell_length, u8 const *data, int length,
                                           floppy_image *image) const;
};

extern hfe_format const FLOPPY_HFE_FORMAT;

#endif
