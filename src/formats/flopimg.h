// Floppy disks in memory, and the interface and toolbox of their image file formats.
//
// A floppy_image holds, for every quarter-track position and head, one revolution of the
// magnetic surface as a sorted list of 32-bit cells: a cell type in bits 31..28 and an angular
// position in bits 27..0, one revolution being 200,000,000 positions whatever the speed.
//
// A format is one constant program-wide object (FLOPPY_<NAME>_FORMAT, referred to by address)
// that identifies, loads and saves files. The toolbox beside the interface builds tracks from
// sectors: cell writers fill a generation buffer (one cell per bit cell, with its length), track
// programs lay out whole tracks with their CRCs, and the buffer is turned into flux. Reading
// back goes through a software phase-locked loop that gives the bits a controller would see.
//
// Data from files (sector sizes, counts, gaps) reaches the toolbox through the formats: every
// length is computed in 64 bits and checked against the track before a cell is written, and a
// member that writes a track checks the track, head and sub-track against the image first.
#ifndef ZELK_FORMATS_FLOPIMG_H
#define ZELK_FORMATS_FLOPIMG_H

#include "lib/util/coretypes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace util
{
class random_read;
class random_read_write;
} // namespace util

// flopimg.cpp: the image model.
class floppy_image
{
public:
    // Four characters read as a little-endian word.
    static constexpr u32 FORM_UNKNOWN = 0x00000000;
    static constexpr u32 FORM_3IN = 0x20202033;    // "3   "
    static constexpr u32 FORM_3_5IN = 0x20203533;  // "35  "
    static constexpr u32 FORM_5_25IN = 0x20353235; // "525 "
    static constexpr u32 FORM_8IN = 0x20202038;    // "8   "

    static constexpr u32 VARIANT_UNKNOWN = 0x00000000;
    static constexpr u32 SSSD = 0x44535353;
    static constexpr u32 SSDD = 0x44445353;
    static constexpr u32 SSQD = 0x44515353;
    static constexpr u32 DSSD = 0x44535344;
    static constexpr u32 DSDD = 0x44445344;
    static constexpr u32 DSQD = 0x44515344;
    static constexpr u32 DSHD = 0x44485344;
    static constexpr u32 DSED = 0x44455344;

    static constexpr u32 CELL_TYPE_MASK = 0xf0000000;
    static constexpr u32 CELL_TIME_MASK = 0x0fffffff;
    static constexpr u32 CELL_FLUX = 0x00000000;
    static constexpr u32 CELL_NOMAG = 0x10000000;
    static constexpr u32 CELL_DAMAGED = 0x20000000;
    static constexpr u32 CELL_ZONE_END = 0x30000000;

    // Positions of one revolution.
    static constexpr u32 REVOLUTION = 200'000'000;

    struct track_info
    {
        std::vector<u32> cell_data;
        u32 write_splice = 0;
    };

    floppy_image(int tracks, int heads, u32 form_factor);
    virtual ~floppy_image();

    void get_maximal_geometry(int &tracks, int &heads) const noexcept
    {
        tracks = m_tracks;
        heads = m_heads;
    }
    void get_actual_geometry(int &tracks, int &heads) const noexcept;
    int get_resolution() const noexcept;
    bool track_is_formatted(int track, int head, int subtrack = 0) const noexcept;
    // True when track * 4 + subtrack and head name a record of the image.
    bool has_track(int track, int head, int subtrack = 0) const noexcept;

    static char const *get_variant_name(u32 form_factor, u32 variant) noexcept;

    // Unchecked: track < tracks (or the extra entry at tracks with subtrack 0), head < heads.
    std::vector<u32> &get_buffer(int track, int head, int subtrack = 0)
    {
        return m_track_array[std::size_t(track) * 4 + subtrack][head].cell_data;
    }
    u32 get_write_splice_position(int track, int head, int subtrack = 0) const
    {
        return m_track_array[std::size_t(track) * 4 + subtrack][head].write_splice;
    }
    void set_write_splice_position(int track, int head, u32 position, int subtrack = 0)
    {
        m_track_array[std::size_t(track) * 4 + subtrack][head].write_splice = position;
    }

    u32 get_form_factor() const noexcept { return m_form_factor; }
    u32 get_variant() const noexcept { return m_variant; }
    void set_form_factor(u32 form_factor) noexcept { m_form_factor = form_factor; }
    void set_variant(u32 variant) noexcept { m_variant = variant; }

    // Entries of the outer array: tracks * 4 + 1.
    std::size_t entry_count() const noexcept { return m_track_array.size(); }

private:
    int m_tracks;
    int m_heads;
    u32 m_form_factor;
    u32 m_variant = 0;
    std::vector<std::vector<track_info>> m_track_array;
};

class floppy_image_format_t
{
public:
    // Identify scores, ORed.
    static constexpr int SCORE_FAIL = 0;
    static constexpr int SCORE_EXTENSION = 2;
    static constexpr int SCORE_SIZE = 4;
    static constexpr int SCORE_SIGNATURE = 8;
    static constexpr int SCORE_STRUCTURE = 16;

    // Generation-buffer cells: bits 27..0 are a length, not a position.
    static constexpr u32 CELL_BIT0 = 0x40000000;
    static constexpr u32 CELL_BIT1 = 0x50000000;

    // One instruction of a track program; programs end with OP_END.
    struct desc_e
    {
        int type;
        int p1;
        int p2;
    };

    // One sector for generate_track, indexed by the index the sector loop computes.
    struct desc_s
    {
        int size;
        u8 const *data;
        u8 sector_id;
        u8 sector_info;
    };

    // One sector of a PC track, in physical order. A null data pointer writes the ID field only.
    struct desc_pc_sector
    {
        u8 track;
        u8 head;
        u8 sector;
        u8 size;
        int actual_size;
        u8 const *data;
        bool deleted;
        bool bad_crc;
    };

    // One sector of a Macintosh GCR track: 12 tag bytes (null: zeros) and 512 data bytes.
    struct desc_gcr_sector
    {
        u8 track;
        u8 head;
        u8 sector;
        u8 info;
        u8 const *tag;
        u8 const *data;
    };

    enum
    {
        CRC_NONE,
        CRC_AMIGA,
        CRC_CBM,
        CRC_CCITT,
        CRC_CCITT_FM,
        CRC_MACHEAD,
        CRC_FCS,
        CRC_VICTOR_HEADER,
        CRC_VICTOR_DATA
    };
    static constexpr int CRC_SLOT_COUNT = 64;

    struct gen_crc_info
    {
        int type;
        int start;
        int end;
        int write;
        bool fixup_mfm_clock;
    };

    enum
    {
        OP_END,
        OP_FM,
        OP_MFM,
        OP_MFM_BITS,
        OP_GCR5,
        OP_8N1,
        OP_RAW16,
        OP_RAW8,
        OP_RAW_BITS,
        OP_SYNC_GCR5,
        OP_TRACK_ID,
        OP_TRACK_ID_FM,
        OP_TRACK_ID_CBM35_GCR5,
        OP_TRACK_ID_CBM77_GCR5,
        OP_TRACK_ID_GCR6,
        OP_TRACK_ID_8N1,
        OP_TRACK_ID_VICTOR_GCR5,
        OP_HEAD_ID,
        OP_HEAD_ID_FM,
        OP_HEAD_ID_SWAP,
        OP_TRACK_HEAD_ID_GCR6,
        OP_SECTOR_ID,
        OP_SECTOR_ID_FM,
        OP_SECTOR_ID_GCR5,
        OP_SECTOR_ID_GCR6,
        OP_SECTOR_ID_8N1,
        OP_SIZE_ID,
        OP_SIZE_ID_FM,
        OP_SECTOR_INFO_GCR6,
        OP_TRACK_SIDE_ODD,
        OP_TRACK_SIDE_EVEN,
        OP_TRACK_SIDE_FM,
        OP_TRACK_SIDE,
        OP_SECTOR_INDEX_ODD,
        OP_SECTOR_INDEX_EVEN,
        OP_SECTORS_LEFT_ODD,
        OP_SECTORS_LEFT_EVEN,
        OP_SECTOR_DATA,
        OP_SECTOR_DATA_FM,
        OP_SECTOR_DATA_ODD,
        OP_SECTOR_DATA_EVEN,
        OP_SECTOR_DATA_GCR5,
        OP_SECTOR_DATA_MAC,
        OP_SECTOR_DATA_8N1,
        OP_SECTOR_DATA_WORDSUM_FM,
        OP_SECTOR_DATA_SUM8,
        OP_CRC_CCITT_START,
        OP_CRC_CCITT_FM_START,
        OP_CRC_AMIGA_START,
        OP_CRC_CBM_START,
        OP_CRC_MACHEAD_START,
        OP_CRC_FCS_START,
        OP_CRC_VICTOR_HEADER_START,
        OP_CRC_VICTOR_DATA_START,
        OP_CRC_END,
        OP_CRC,
        OP_SECTOR_LOOP_START,
        OP_SECTOR_LOOP_END,
        OP_SECTOR_INTERLEAVE_SKEW
    };

    // One revolution of bit cells read back, the first being the first cell after the index.
    using bitstream = std::vector<bool>;
    // Sectors by number; numbers never seen hold empty lists.
    using sector_list = std::vector<std::vector<u8>>;

    virtual ~floppy_image_format_t() = default;

    virtual int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const = 0;
    virtual bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                      floppy_image *image) const = 0;
    virtual bool save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const;
    virtual char const *name() const noexcept = 0;
    virtual char const *description() const noexcept = 0;
    virtual char const *extensions() const noexcept = 0;
    virtual bool supports_save() const noexcept = 0;

    // Exact bytes after the last dot against each entry of extensions().
    bool extension_matches(char const *file_name) const;
    static bool has_variant(std::vector<u32> const &variants, u32 variant) noexcept;

    // Code tables (flopimg.cpp).
    static u8 const gcr5fw_tb[16];
    static u8 const gcr5bw_tb[32];
    static u8 const gcr6fw_tb[64];
    static u8 const gcr6bw_tb[256];

    // Standard track programs (flopimg_programs.cpp).
    static desc_e const amiga_11[];
    static desc_e const amiga_22[];
    static desc_e const atari_st_fcp_9[];
    static desc_e const atari_st_fcp_10_0[];
    static desc_e const atari_st_fcp_10_1[];
    static desc_e const atari_st_fcp_10_2[];
    static desc_e const atari_st_fcp_10_3[];
    static desc_e const atari_st_fcp_10_4[];
    static desc_e const atari_st_fcp_10_5[];
    static desc_e const atari_st_fcp_10_6[];
    static desc_e const atari_st_fcp_10_7[];
    static desc_e const atari_st_fcp_10_8[];
    static desc_e const atari_st_fcp_10_9[];
    static desc_e const *const atari_st_fcp_10[10];
    static desc_e const atari_st_fcp_11[];
    static desc_e const *atari_st_fcp_get_desc(int track, int head, int head_count, int sect_count) noexcept;

    // Cell writers (flopimg.cpp). The forms with an offset overwrite cells that exist; MFM takes
    // its first clock from the cell before (the buffer's last cell, or the cell before offset).
    static void bit_w(std::vector<u32> &buffer, bool val, u32 size = 1000);
    static void bit_w(std::vector<u32> &buffer, bool val, u32 size, int offset);
    static void raw_w(std::vector<u32> &buffer, int n, u32 val, u32 size = 1000);
    static void raw_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset);
    static void mfm_w(std::vector<u32> &buffer, int n, u32 val, u32 size = 1000);
    static void mfm_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset);
    // The 16 MFM cells of a byte after a cell `prev`, first cell highest.
    static u16 mfm_cells(u8 value, bool prev) noexcept { return MFM_CELLS[prev][value]; }
    static std::array<std::array<u16, 256>, 2> const MFM_CELLS;
    static void mfm_half_w(std::vector<u32> &buffer, int start_bit, u32 val, u32 size = 1000);
    static void fm_w(std::vector<u32> &buffer, int n, u32 val, u32 size = 1000);
    static void fm_w(std::vector<u32> &buffer, int n, u32 val, u32 size, int offset);
    static void gcr5_w(std::vector<u32> &buffer, u8 val, u32 size = 1000);
    static void gcr5_w(std::vector<u32> &buffer, u8 val, u32 size, int offset);
    static void _8n1_w(std::vector<u32> &buffer, int n, u32 val, u32 size = 1000);
    static bool bit_r(std::vector<u32> const &buffer, int offset);
    static u32 bitn_r(std::vector<u32> const &buffer, int offset, int n);

    // Buffers into flux (flopimg.cpp).
    static void normalize_times(std::vector<u32> &buffer, u32 last_position);
    static void generate_track_from_levels(int track, int head, std::vector<u32> &buffer, int splice_pos,
                                           floppy_image *image);
    static void generate_track_from_bitstream(int track, int head, u8 const *bits, int bit_count, floppy_image *image,
                                              int subtrack = 0, int splice = 0);

    // The track description language (flopimg_desc.cpp).
    static bool type_no_data(int type) noexcept;
    static bool type_data_mfm(int type, int p1, gen_crc_info const *crcs) noexcept;
    static int crc_cells_size(int type) noexcept;
    static void collect_crcs(desc_e const *desc, gen_crc_info *crcs);
    static void fixup_crc_amiga(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_cbm(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_ccitt(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_ccitt_fm(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_machead(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_fcs(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_victor_header(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crc_victor_data(std::vector<u32> &buffer, gen_crc_info const *crc);
    static void fixup_crcs(std::vector<u32> &buffer, gen_crc_info *crcs);
    static u32 calc_crc_ccitt(std::vector<u32> const &buffer, int start, int end);
    static int calc_sector_index(int num, int interleave, int skew, int total_sectors, int track_head);
    // The N of an ID field for a sector of `size` bytes: halvings down to 128 (300 gives 2).
    static int sector_size_code(int size) noexcept;
    static void generate_track(desc_e const *desc, int track, int head, desc_s const *sect, int sect_count,
                               int track_size, floppy_image *image);

    // Flux back into bits (flopimg_pll.cpp).
    static bitstream generate_bitstream_from_track(int track, int head, int cell_size, floppy_image *image,
                                                   int subtrack = 0, int *max_delta = nullptr);
    static bool sbit_rp(bitstream const &bits, u32 &pos);
    static u8 sbyte_mfm_r(bitstream const &bits, u32 &pos);

    // PC tracks (flopimg_pc.cpp).
    static void build_pc_track_mfm(int track, int head, floppy_image *image, int cell_count, int sector_count,
                                   desc_pc_sector const *sects, int gap_3, int gap_4a, int gap_1, int gap_2);
    static void build_pc_track_fm(int track, int head, floppy_image *image, int cell_count, int sector_count,
                                  desc_pc_sector const *sects, int gap_3, int gap_4a, int gap_1, int gap_2);
    static void build_wd_track_mfm(int track, int head, floppy_image *image, int cell_count, int sector_count,
                                   desc_pc_sector const *sects, int gap_3, int gap_1, int gap_2);
    static void build_wd_track_fm(int track, int head, floppy_image *image, int cell_count, int sector_count,
                                  desc_pc_sector const *sects, int gap_3, int gap_1, int gap_2);
    static int calc_default_pc_gap3_size(u32 form_factor, int sector_length) noexcept;
    // Cells of an MFM track at `rate` bits per second: 360 rpm in 8" drives and in 5.25" ones at
    // 300 kbit/s and above, else 300 rpm (500 kbit/s: 200,000 cells at 300 rpm, 166,666 at 360).
    static constexpr int pc_mfm_cell_count(u32 form_factor, int rate) noexcept
    {
        int const rpm =
            form_factor == floppy_image::FORM_8IN || (form_factor == floppy_image::FORM_5_25IN && rate >= 300000) ? 360
                                                                                                                  : 300;
        return rate * 60 / rpm * 2;
    }
    static sector_list extract_sectors_from_bitstream_mfm_pc(bitstream const &bits);
    static sector_list extract_sectors_from_bitstream_fm_pc(bitstream const &bits);
    static void get_geometry_mfm_pc(floppy_image *image, int cell_size, int &track_count, int &head_count,
                                    int &sector_count);
    static void get_geometry_fm_pc(floppy_image *image, int cell_size, int &track_count, int &head_count,
                                   int &sector_count);
    static void get_track_data_mfm_pc(int track, int head, floppy_image *image, int cell_size, int sector_size,
                                      int sector_count, u8 *sectdata);
    static void get_track_data_fm_pc(int track, int head, floppy_image *image, int cell_size, int sector_size,
                                     int sector_count, u8 *sectdata);

    // GCR codes and Commodore, Victor and Macintosh tracks (flopimg_gcr.cpp).
    static u16 gcr4_encode(u8 va) noexcept;
    static u8 gcr4_decode(u8 e0, u8 e1) noexcept;
    static u32 gcr6_encode(u8 va, u8 vb, u8 vc) noexcept;
    static void gcr6_decode(u8 e0, u8 e1, u8 e2, u8 e3, u8 &va, u8 &vb, u8 &vc) noexcept;
    static u8 sbyte_gcr5_r(bitstream const &bits, u32 &pos);
    static std::vector<u8> generate_nibbles_from_bitstream(bitstream const &bits);
    static sector_list extract_sectors_from_bitstream_gcr5(bitstream const &bits, int head, int tracks);
    static sector_list extract_sectors_from_bitstream_victor_gcr5(bitstream const &bits);

    static int const cells_per_speed_zone[5];
    static int const cell_size_per_speed_zone[5];
    static void build_mac_track_gcr(int track, int head, floppy_image *image, desc_gcr_sector const *sectors);
    static sector_list extract_sectors_from_track_mac_gcr6(int head, int track, floppy_image *image);

protected:
    // Throws std::invalid_argument when the record is not in the image.
    static void check_track(floppy_image const *image, int track, int head, int subtrack);
    // The calling thread's generation buffer, emptied; its storage is kept from call to call.
    static std::vector<u32> &scratch_buffer();
};

#endif
