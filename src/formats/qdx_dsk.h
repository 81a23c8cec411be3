// The system's own floppy image format: every track's cells as the image model holds them,
// zlib-compressed, with the write splices, the form factor and the variant. Lossless.
//
// Header (32 bytes, little-endian): the 16-byte signature, cylinders | resolution << 30, heads,
// form factor, variant. Then one 16-byte entry {offset, compressed size, uncompressed size,
// write splice} per used track position and head, the data of the tracks back to back after.
// A cell is stored as its type and the time since the previous cell. Files with the older
// signature store each cell's type and length and are converted while loading.
//
// Entries are checked against the file before anything is read: an entry past the end, a track
// of more than 16,777,216 cells, or cells out of order or past the revolution fail the load with
// "fail1" on standard error, as a track that does not decompress does.
#ifndef ZELK_FORMATS_QDX_DSK_H
#define ZELK_FORMATS_QDX_DSK_H

#include "flopimg.h"

class qdx_format : public floppy_image_format_t
{
public:
    static u8 const sign[16];
    static u8 const sign_old[16];

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const override;
    char const *name() const noexcept override { return "qdx"; }
    char const *description() const noexcept override { return "ZELK floppy image"; }
    char const *extensions() const noexcept override { return "qdx"; }
    bool supports_save() const noexcept override { return true; }

    // The largest track a file may hold.
    static constexpr u32 MAX_TRACK_CELLS = 16'777'216;
};

extern qdx_format const FLOPPY_QDX_FORMAT;

#endif
