// Floppy image files and cassette files of any bytes: every floppy format identifies the input
// and, when it scores, loads it into an 84 x 2 3.5-inch image and into a 40 x 1 5.25-inch one;
// the formats that save then save what was loaded. The same bytes open as a cassette image
// (WAV), whose samples are read over the whole tape and which is saved into memory.
//
// Aborts when a loaded track holds a cell out of order or at a position of a revolution or
// more, or when an image loaded from a file holds far more cells than the file could describe.
#include "fuzzsupport.h"

#include "formats/cassimg.h"
#include "formats/cqm_dsk.h"
#include "formats/d88_dsk.h"
#include "formats/dfi_dsk.h"
#include "formats/dsk_dsk.h"
#include "formats/hxchfe.h"
#include "formats/imd_dsk.h"
#include "formats/ipf_dsk.h"
#include "formats/mfm_hd.h"
#include "formats/pc_dsk.h"
#include "formats/qdx_dsk.h"
#include "formats/td0_dsk.h"

#include "lib/util/ioprocs.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace
{

floppy_image_format_t const *const FORMATS[] = {&FLOPPY_QDX_FORMAT, &FLOPPY_DFI_FORMAT, &FLOPPY_MFM_FORMAT,
                                                &FLOPPY_HFE_FORMAT, &FLOPPY_TD0_FORMAT, &FLOPPY_PC_FORMAT,
                                                &FLOPPY_IPF_FORMAT, &FLOPPY_DSK_FORMAT, &FLOPPY_CQM_FORMAT,
                                                &FLOPPY_D88_FORMAT, &FLOPPY_IMD_FORMAT};

void check_image(floppy_image &image)
{
    int tracks = 0, heads = 0;
    image.get_maximal_geometry(tracks, heads);
    for (int t = 0; t < tracks * 4; ++t)
        for (int h = 0; h < heads; ++h)
        {
            std::vector<u32> const &cells = image.get_buffer(t / 4, h, t % 4);
            for (std::size_t i = 0; i < cells.size(); ++i)
            {
                u32 const p = cells[i] & floppy_image::CELL_TIME_MASK;
                if (p >= floppy_image::REVOLUTION)
                    zelk::fuzz::contract_broken("a loaded cell lies at a revolution or beyond");
                if (i && p < (cells[i - 1] & floppy_image::CELL_TIME_MASK))
                    zelk::fuzz::contract_broken("a loaded track is out of order");
            }
        }
}

void floppy_branch(std::uint8_t const *data, std::size_t size)
{
    struct drive
    {
        int tracks, heads;
        u32 form_factor;
        std::vector<u32> variants;
    };
    drive const drives[] = {
        {84, 2, floppy_image::FORM_3_5IN, {floppy_image::SSDD, floppy_image::DSDD, floppy_image::DSHD}},
        {40, 1, floppy_image::FORM_5_25IN, {floppy_image::SSSD, floppy_image::SSDD}}};
    for (floppy_image_format_t const *format : FORMATS)
        for (drive const &d : drives)
        {
            auto io = util::ram_read(data, size, 0xff);
            if (!format->identify(*io, d.form_factor, d.variants))
                continue;
            floppy_image image(d.tracks, d.heads, d.form_factor);
            bool loaded = false;
            try
            {
                loaded = format->load(*io, d.form_factor, d.variants, &image);
            }
            catch (std::invalid_argument const &)
            {
                // The toolbox's answer to sectors that do not fit their track: the drive takes
                // it as a failed load, and so does this target.
            }
            if (!loaded)
                continue;
            check_image(image);
            if (format->supports_save())
            {
                std::vector<u8> out;
                format->save(*util::vector_read_write(out), d.variants, &image);
            }
        }
}

void cassette_branch(std::uint8_t const *data, std::size_t size)
{
    std::vector<u8> bytes(data, data + size);
    cassette_image::ptr image;
    if (cassette_image::open_choices(util::vector_read_write(bytes), "wav", nullptr, cassette_image::CASS_FLAG_READONLY,
                                     image))
        return;
    cassette_image::Info const info = image->get_info();
    if (!info.sample_frequency)
        return;
    double const length = double(info.sample_count) / info.sample_frequency;
    std::vector<s16> samples(4096);
    image->get_samples(-1, 0.0, length, samples.size(), 2, samples.data(), cassette_image::WAVE_16BIT);
    std::vector<u8> saved;
    image->save_to(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    floppy_branch(data, size);
    cassette_branch(data, size);
    return 0;
}
