// Plain sector dumps without any header, laid out as IBM System 34 tracks of a uPD765-class
// controller. The geometry is recognised from the file size alone in a table of layouts; a save
// extracts the sectors back out of the flux and writes the best-fitting layout.
#ifndef ZELK_FORMATS_UPD765_DSK_H
#define ZELK_FORMATS_UPD765_DSK_H

#include "flopimg.h"

class upd765_format : public floppy_image_format_t
{
public:
    static constexpr u32 ENCODING_MFM = 0x204d464d; // " MFM"
    static constexpr u32 ENCODING_FM = 0x2020464d;  // "  FM"

    // The most a track may hold: the working buffers have exactly this size.
    static constexpr int MAX_TRACK_BYTES = 20480;
    static constexpr int MAX_SECTORS = 40;

    // One layout; a table ends with a row whose form factor is 0.
    struct format
    {
        u32 form_factor = 0;
        u32 variant = 0;
        u32 encoding = 0;
        int cell_size = 0;
        int sector_count = 0;
        int track_count = 0;
        int head_count = 0;
        int sector_base_size = 0;
        int per_sector_size[MAX_SECTORS] = {};
        int sector_base_id = 0;
        int per_sector_id[MAX_SECTORS] = {};
        int gap_4a = 0;
        int gap_1 = 0;
        int gap_2 = 0;
        int gap_3 = 0;
    };

    // `usual` lists the rows a blank disk is written in, each its kind's usual format (-1 ends).
    explicit upd765_format(format const *formats, int const *usual = nullptr) noexcept : formats(formats), usual(usual)
    {
    }

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const override;
    bool supports_save() const noexcept override { return true; }

    // Where each sector of a track lies in the track's bytes.
    virtual void build_sector_description(format const &f, u8 *sectdata, desc_s *sectors, int track, int head) const;

    // The first row for the stream's length, or -1.
    int find_size(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const;
    static constexpr int compute_track_size(format const &f) noexcept
    {
        if (f.sector_base_size)
            return f.sector_base_size * f.sector_count;
        int size = 0;
        for (int i = 0; i < f.sector_count; ++i)
            size += f.per_sector_size[i];
        return size;
    }
    // The track program of a row; the cells it makes without the end gap and the end gap's
    // element index come back through the out-values.
    static std::vector<desc_e> get_desc_fm(format const &f, int &current_size, int &end_gap_index);
    static std::vector<desc_e> get_desc_mfm(format const &f, int &current_size, int &end_gap_index);
    // The row's whole track program for a revolution of `cell_count` cells, the end gap taking
    // what the layout leaves; empty when the layout needs more (`current_size` tells how many).
    static std::vector<desc_e> track_program(format const &f, int cell_count, int &current_size);
    // True when the PC track builder writes the track exactly as the row's track program does:
    // MFM or FM, one sector or more, no gap below zero, every sector with its data and the sizes
    // adding up to the row's.
    static bool plain_layout(format const &f, desc_s const *sectors) noexcept;
    // Keeps the candidate rows whose sectors track 0 head 0 holds exactly.
    void check_compatibility(floppy_image *image, std::vector<int> &candidates) const;
    void extract_sectors(floppy_image *image, format const &f, desc_s *sectors, int track, int head) const;

protected:
    format const *formats;
    int const *usual;
};

#endif
