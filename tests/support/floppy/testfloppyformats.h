// The floppy image formats of the test programs, fixtures of their own until real formats exist,
// and a dump of tracks for the outside judges.
//
// "tfa": a signature and the cell lists verbatim, so that a test can hand the drive any cells at
// all (unsorted, past the revolution) and save what it wrote. Its header: "ZELKTFA1", then
// little-endian u32 tracks, heads, form factor and variant; then, for each of the tracks * 4 + 1
// entries and each head, u32 write splice, u32 cell count and the cells.
//
// "tfb": a raw dump of 512-byte sectors of a double-sided 80-track disk, 9 sectors a track
// (737,280 bytes) or 18 (1,474,560 bytes), recognised by its size alone and laid out as PC MFM
// tracks of 100,000 or 200,000 cells. Load only.
#ifndef ZELK_TESTS_SUPPORT_FLOPPY_TESTFLOPPYFORMATS_H
#define ZELK_TESTS_SUPPORT_FLOPPY_TESTFLOPPYFORMATS_H

#include "formats/flopimg.h"

#include <string>
#include <vector>

namespace zelk::test
{

class tfa_format : public floppy_image_format_t
{
public:
    // A failing instance answers false from every save, for the tests of a failed write-back.
    explicit tfa_format(bool fail_save = false) noexcept : m_fail_save(fail_save) {}

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const override;
    char const *name() const noexcept override { return "tfa"; }
    char const *description() const noexcept override { return "Test cell-list floppy image"; }
    char const *extensions() const noexcept override { return "tfa"; }
    bool supports_save() const noexcept override { return true; }

    // The file bytes of an image, as save writes them.
    static std::vector<u8> image_bytes(floppy_image &image);

private:
    bool m_fail_save;
};

class tfb_format : public floppy_image_format_t
{
public:
    explicit tfb_format(char const *name = "tfb", char const *extensions = "tfb,tfa") noexcept
        : m_name(name), m_extensions(extensions)
    {
    }

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return m_name; }
    char const *description() const noexcept override { return "Test sector-dump floppy image"; }
    char const *extensions() const noexcept override { return m_extensions; }
    bool supports_save() const noexcept override { return false; }

    // Builds the PC tracks of a sector dump into an image; false for a size of neither layout.
    static bool build_image(std::vector<u8> const &sectors, floppy_image &image);

private:
    char const *m_name;
    char const *m_extensions;
};

extern tfa_format const FLOPPY_TFA_FORMAT;
extern tfb_format const FLOPPY_TFB_FORMAT;

// One track for the outside judges: the encoding ("mfm", "fm" or "amiga"), its cells per
// revolution, the sectors expected and the sector numbers whose data CRC must be complemented.
struct dumped_track
{
    std::string label;
    std::string encoding;
    int cell_count;
    int sectors;
    std::vector<int> bad_crc;
    std::vector<u32> cells;
};

// One line a track: label, encoding, cell count, "sectors=N", "bad=R,R" (or "bad=-"), the count
// of flux positions and the positions.
void write_track_dump(std::string const &path, std::vector<dumped_track> const &tracks);

// An extended CPC DSK of one track with one 512-byte sector, every byte of it fill: a format
// that cannot save.
std::string one_sector_cpc_dsk(char fill);

} // namespace zelk::test

#endif
