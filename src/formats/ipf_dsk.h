// SPS/CAPS IPF images: CRC-checked records (CAPS, INFO, one IMGE per track, one DATA with its
// extra block per track), each track a list of blocks with a data stream and a gap described by
// a fill value or by length-and-pattern descriptions written forwards and backwards. Every track
// is built cell by cell at its exact length, given the cell timings of its density type, rotated
// to its index and handed to generate_track_from_levels. Load only.
//
// Records are checked against the file before they are used, a track may not exceed 4,194,304
// cells, and a track outside the drive fails the load like every other bad value.
#ifndef ZELK_FORMATS_IPF_DSK_H
#define ZELK_FORMATS_IPF_DSK_H

#include "flopimg.h"

class ipf_format : public floppy_image_format_t
{
public:
    static u8 const refh[12];
    static constexpr u32 MAX_TRACK_CELLS = 4'194'304;
    static constexpr u32 MAX_KEY = 1000;

    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "ipf"; }
    char const *description() const noexcept override { return "SPS floppy disk image"; }
    char const *extensions() const noexcept override { return "ipf"; }
    bool supports_save() const noexcept override { return false; }

    // The decoder of one load.
    struct ipf_decode
    {
        struct track_info
        {
            u32 cylinder = 0, head = 0, type = 0;
            u32 sigtype = 0, process = 0, reserved[3] = {};
            u32 size_bytes = 0, size_cells = 0;
            u32 index_bytes = 0, index_cells = 0;
            u32 datasize_cells = 0, gapsize_cells = 0;
            u32 block_count = 0, weak_bits = 0;
            u32 data_size_bits = 0;
            u8 const *data = nullptr;
            u32 data_size = 0;
            bool info_set = false;
        };

        std::vector<track_info> tinfos;
        u32 type = 0, release = 0, revision = 0, encoder_type = 0, encoder_revision = 0, origin = 0, min_cylinder = 0,
            max_cylinder = 0, min_head = 0, max_head = 0, credit_day = 0, credit_time = 0;
        u32 platform[4] = {}, extra[5] = {};

        bool parse(std::vector<u8> &data, floppy_image *image);
        bool scan_all_tags(std::vector<u8> &data);
        bool scan_one_tag(std::vector<u8> &data, u32 &pos, u8 *&tag, u32 &tsize);
        bool parse_info(u8 const *info);
        bool parse_imge(u8 const *imge);
        bool parse_data(u8 const *data, u32 &pos, u32 max_extra_size);
        track_info *get_index(u32 idx);
        bool generate_tracks(floppy_image *image);
        bool generate_track(track_info *t, floppy_image *image);

        static u32 r32(u8 const *p) noexcept;
        static u32 rb(u8 const *&p, int count) noexcept;
        static u32 crc32r(u8 const *data, u32 size);
    };
};

extern ipf_format const FLOPPY_IPF_FORMAT;

#endif
