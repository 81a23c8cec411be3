// CD-ROM and GD-ROM images: a table of contents and frame-addressed reads of sector data and
// subcode, from a CHD file (whose layout is held in metadata texts) or from the track files a
// cue, GD-ROM cue, toc, gdi, Nero or iso sheet names. Also the sector error-correction codes of
// ECMA-130 and the track-type names.
//
// A CHD frame is 2352 bytes of sector data and 96 of subcode; every track of a CHD starts on a
// 4-frame boundary. Logical addresses skip pregaps that are not stored (they read as zeros);
// physical addresses count every stored frame.
//
// Sheets and track files come from users: the parsers bound every table index, reject sizes of
// 0 before dividing by them, read lines whole up to 4095 characters, and keep their token buffers
// local, so they may run on several threads at once.
#ifndef ZELK_LIB_UTIL_CDROM_H
#define ZELK_LIB_UTIL_CDROM_H

#include "chd.h"
#include "ioprocs.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// Sheets that describe no disc fail with one of these; its message is the reason.
enum class cdrom_sheet_error
{
    index_order = 1,    // a track's INDEX 01 before its INDEX 00
    overlapping_tracks, // a track starting before the data of the track before it ends
    start_past_end      // a toc track's START at or past the end of its data
};

std::error_category const &cdrom_sheet_category() noexcept;
inline std::error_condition make_error_condition(cdrom_sheet_error err) noexcept
{
    return {int(err), cdrom_sheet_category()};
}

namespace std
{
template <> struct is_error_condition_enum<cdrom_sheet_error> : public std::true_type
{
};
} // namespace std

class cdrom_file
{
public:
    static constexpr std::uint32_t CD_TRACK_LIMIT = 99;
    static constexpr std::uint32_t CD_SECTOR_BYTES = 2352;
    static constexpr std::uint32_t CD_SUBCODE_BYTES = 96;
    static constexpr std::uint32_t CD_FRAME_BYTES = CD_SECTOR_BYTES + CD_SUBCODE_BYTES;
    // Frames of one track are padded to a multiple of this in a CHD.
    static constexpr std::uint32_t CD_TRACK_PADDING = 4;

    enum track_type : std::uint32_t
    {
        TRACK_MODE1 = 0,      // 2048 bytes
        TRACK_MODE1_RAW,      // 2352 bytes
        TRACK_MODE2,          // 2336 bytes
        TRACK_MODE2_FORM1,    // 2048 bytes
        TRACK_MODE2_FORM2,    // 2324 bytes
        TRACK_MODE2_FORM_MIX, // 2336 bytes, forms mixed
        TRACK_MODE2_RAW,      // 2352 bytes
        TRACK_AUDIO,          // 2352 bytes of 16-bit stereo samples
        TRACK_ANY             // only as a request: whatever the track holds
    };

    enum subcode_type : std::uint32_t
    {
        SUB_RW = 0,
        SUB_RW_RAW,
        SUB_NONE
    };

    static constexpr std::uint32_t TOC_FLAG_GD_ROM = 0x01;
    static constexpr std::uint32_t TOC_FLAG_GD_ROM_SWAPPED = 0x02; // audio words stored byte-exchanged

    struct track_info
    {
        // The disc, as metadata texts and sheets give it.
        std::uint32_t track_type;
        std::uint32_t subcode_type;
        std::uint32_t data_size;    // bytes per sector as stored
        std::uint32_t subcode_size; // 0 or 96
        std::uint32_t frames;       // stored frames, a stored pregap and pad frames included
        std::uint32_t extra_frames; // added in a CHD up to a multiple of 4
        std::uint32_t pregap;
        std::uint32_t postgap;
        std::uint32_t pregap_type;
        std::uint32_t pregap_subcode_type;
        std::uint32_t pregap_data_size; // 0: the pregap is not stored
        std::uint32_t pregap_subcode_size;
        std::uint32_t pad_frames;   // zero frames the track's file lacks (GD-ROM)
        std::uint32_t split_frames; // frames of this track at the start of the next file (GD-ROM)

        // Derived when a cdrom_file is made.
        std::uint32_t logical_frame_offset;
        std::uint32_t physical_frame_offset;
        std::uint32_t chd_frame_offset;
        std::uint32_t logical_frames;

        std::uint32_t multicue_area; // GD-ROM cue sheets: 0 single density, 1 high density
    };

    struct toc
    {
        std::uint32_t track_count;
        std::uint32_t flags;
        track_info tracks[CD_TRACK_LIMIT + 1]; // the entry after the last track is the lead-out
    };

    struct track_input_entry
    {
        std::string file_name;
        std::uint64_t byte_offset = 0;
        bool swap_bytes = false;
        std::uint32_t index0_frame = 0;
        std::uint32_t index1_frame = 0;
    };

    struct track_input_info
    {
        track_input_entry track[CD_TRACK_LIMIT];
    };

    // Construction failed (the reason went to standard error for sheets).
    struct open_error
    {
    };

    // Throws open_error for a CHD that is no CD image or whose layout metadata is bad.
    explicit cdrom_file(chd_file *chd);
    // A sheet or an iso/bin file; throws open_error when it or a track file fails.
    explicit cdrom_file(std::string_view inputfile);
    ~cdrom_file();
    cdrom_file(cdrom_file const &) = delete;
    cdrom_file &operator=(cdrom_file const &) = delete;

    toc const &get_toc() const noexcept { return m_cdtoc; }
    std::uint32_t get_last_track() const noexcept { return m_cdtoc.track_count; }
    track_info const &get_track_info(std::uint32_t track) const noexcept { return m_cdtoc.tracks[track]; }
    std::uint32_t get_track_start(std::uint32_t track) const noexcept
    {
        return m_cdtoc.tracks[track].logical_frame_offset;
    }
    std::uint32_t get_track_start_phys(std::uint32_t track) const noexcept
    {
        return m_cdtoc.tracks[track].physical_frame_offset;
    }
    std::uint32_t get_track_type(std::uint32_t track) const noexcept { return m_cdtoc.tracks[track].track_type; }
    bool is_gdrom() const noexcept { return (m_cdtoc.flags & TOC_FLAG_GD_ROM) != 0; }

    // One sector's data in the requested type (TRACK_ANY: as stored); false for a conversion that
    // is not offered and for read errors.
    bool read_data(std::uint32_t lbasector, void *buffer, std::uint32_t datatype, bool phys = false);
    bool read_subcode(std::uint32_t lbasector, void *buffer, bool phys = false);
    // The track that holds a logical frame; 0 beyond the last track.
    std::uint32_t get_track(std::uint32_t frame) const noexcept;
    std::error_condition read_partial_sector(void *dest, std::uint32_t lbasector, std::uint32_t chdsector,
                                             std::uint32_t tracknum, std::uint32_t startoffs, std::uint32_t length,
                                             bool phys);

    static std::error_condition parse_metadata(chd_file *chd, toc &toc);
    static std::error_condition write_metadata(chd_file *chd, toc const &toc);

    // Names of types; unknown names leave the outputs as they were.
    static char const *get_type_string(std::uint32_t trktype) noexcept;
    static char const *get_subtype_string(std::uint32_t subtype) noexcept;
    static void get_info_from_type_string(char const *typestring, std::uint32_t *trktype,
                                          std::uint32_t *datasize) noexcept;
    static void convert_type_string_to_track_info(char const *typestring, track_info *info) noexcept;
    static void convert_type_string_to_pregap_info(char const *typestring, track_info *info) noexcept;
    static void convert_subtype_string_to_track_info(char const *typestring, track_info *info) noexcept;
    static void convert_subtype_string_to_pregap_info(char const *typestring, track_info *info) noexcept;

    // Error correction of a 2352-byte raw sector.
    static bool ecc_verify(std::uint8_t const *sector) noexcept;
    static void ecc_generate(std::uint8_t *sector) noexcept;
    static void ecc_clear(std::uint8_t *sector) noexcept;
    static std::uint8_t ecc_source_byte(std::uint8_t const *sector, std::uint32_t offset) noexcept;
    static void ecc_compute_bytes(std::uint8_t const *sector, std::uint16_t const *row, int rowlen, std::uint8_t &val1,
                                  std::uint8_t &val2) noexcept;

    // Sheets (standard output gets their "ERROR: " texts).
    static std::error_condition parse_toc(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static std::error_condition parse_cue(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static std::error_condition parse_gdicue(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static std::error_condition parse_gdi(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static std::error_condition parse_nero(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static std::error_condition parse_iso(std::string_view tocfname, toc &outtoc, track_input_info &outinfo);
    static bool is_gdicue(std::string_view tocfname);
    // The data length of a 44.1 kHz stereo 16-bit PCM WAV file, 0 on any failure.
    static std::uint32_t parse_wav_sample(std::string_view filename, std::uint32_t *dataoffs);
    static std::string get_file_path(std::string &path);
    static std::uint64_t get_file_size(std::string_view filename);
    static int tokenize(char const *linebuffer, int i, int linebuffersize, char *token, int tokensize) noexcept;
    static std::uint32_t msf_to_frames(char const *token) noexcept;
    static std::uint16_t read_uint16(std::FILE *infile);
    static std::uint32_t read_uint32(std::FILE *infile);
    static std::uint64_t read_uint64(std::FILE *infile);

private:
    void derive_offsets(bool chd_backed);
    // The track holding an address and the address's frame within the CHD (or the track file).
    std::uint32_t map_sector(std::uint32_t lbasector, bool phys, std::uint32_t &tracknum) const noexcept;

    chd_file *m_chd = nullptr;
    toc m_cdtoc{};
    track_input_info m_track_info;
    util::random_read::ptr m_fhandle[CD_TRACK_LIMIT];
};

#endif
