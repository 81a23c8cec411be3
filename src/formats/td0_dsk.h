// Teledisk images: track records of sector records whose data are stored raw, as a repeated
// pattern or run-length coded; "td" files compress everything after the 12-byte header with
// LZHUF (td0dsk_t). td0_format rebuilds IBM FM or MFM tracks (load only); the legacy face
// answers sector reads of the same files.
//
// Every record is walked inside the content it came from: a record that would run past it ends
// the image as the end marker does, and no sector is copied beyond its own size or the buffer
// it goes to.
#ifndef ZELK_FORMATS_TD0_DSK_H
#define ZELK_FORMATS_TD0_DSK_H

#include "flopimg.h"
#include "flopimg_legacy.h"

// One LZHUF decompression read from a stream, in pieces of any length.
class td0dsk_t
{
public:
    static constexpr int N = 4096;
    static constexpr int F = 60;
    static constexpr int THRESHOLD = 2;
    static constexpr int N_CHAR = 256 - THRESHOLD + F;
    static constexpr int T = N_CHAR * 2 - 1;
    static constexpr int R = T - 1;
    static constexpr u16 MAX_FREQ = 0x8000;

    td0dsk_t(util::random_read &io, u64 offset) noexcept : m_io(io), m_offset(offset) {}

    // Reads the smaller of `size` and what the stream has left, advancing the offset.
    std::size_t data_read(u8 *buffer, std::size_t size);
    // 0, or -1 once no bit is left.
    int next_word();
    int GetBit();
    int GetByte();
    void StartHuff();
    void reconst();
    void update(int c);
    // The code the tree gives symbol `c` now, first bit highest, in `length` bits: what an encoder
    // keeping the same tree writes before its own update(c).
    u32 code_of(int c, int &length) const noexcept;
    // -1 at the end of the input.
    int DecodeChar();
    int DecodePosition();
    void init_Decode();
    // Bytes produced, fewer than `length` only when the input ended.
    int Decode(u8 *buffer, int length);

private:
    static constexpr unsigned ROOT_CHILDREN = 2 * (R - N_CHAR);

    // The hot loop keeps the bit buffer (next bit highest) and its count in locals.
    void refill(u64 &bits, unsigned &count);
    int decode_char(u64 &bits, unsigned &count);
    int decode_position(u64 &bits, unsigned &count);
    void count_up(unsigned symbol, unsigned c);
    void swap_with_leader(unsigned &c, unsigned count);
    unsigned block_end(unsigned from, u16 count) const noexcept;
    void copy(unsigned from, unsigned &r, u8 *out, int n, int room);

    util::random_read &m_io;
    u64 m_offset;
    u16 m_r = 0;
    u16 m_match_length = 0;
    u16 m_match_copied = 0;
    u16 m_match_from = 0;
    u16 m_ibufcnt = 0;
    u16 m_ibufndx = 0;
    u8 m_inbuf[512] = {};
    u8 m_text_buf[N + F - 1] = {};
    // Three counts past the sentinel, so that block_end may read four at a time.
    u16 m_freq[T + 4] = {};
    // Links a full word wide: they index every step of the walks.
    u32 m_prnt[T + N_CHAR] = {};
    u32 m_son[T] = {};
    u64 m_getbuf = 0;
    unsigned m_getlen = 0;
};

class td0_format : public floppy_image_format_t
{
public:
    int identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const override;
    bool load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
              floppy_image *image) const override;
    char const *name() const noexcept override { return "td0"; }
    char const *description() const noexcept override { return "Teledisk disk image"; }
    char const *extensions() const noexcept override { return "td0"; }
    bool supports_save() const noexcept override { return false; }

    // The content buffer of a load.
    static constexpr std::size_t CONTENT_SIZE = 4 * 1024 * 1024;
    // One track's sectors.
    static constexpr std::size_t TRACK_BUFFER = 65536;
};

extern td0_format const FLOPPY_TD0_FORMAT;

// The legacy face.
floperr_t td0_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t td0_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);
floperr_t td0_dsk_destruct(floppy_image_legacy *floppy, FloppyFormat const *format);

#endif
