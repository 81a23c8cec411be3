// The hunk codecs of CHD files: the interface every codec implements, the table that maps codec
// tags to names and constructors, and the compressor group that tries every codec of a file on
// a hunk and keeps the smallest result.
//
// A codec compresses one hunk at a time, independently of every other hunk, and throws a
// std::error_condition of the CHD category when it cannot (compression_error when its output
// would not be smaller) or when a payload does not decode (decompression_error; the Huffman
// codec reports compression_error). Decompressors check the sizes of their input and output.
#ifndef ZELK_LIB_UTIL_CHDCODEC_H
#define ZELK_LIB_UTIL_CHDCODEC_H

#include "chd.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr chd_file::chd_codec_type CHD_CODEC_ZLIB = chd_make_tag('z', 'l', 'i', 'b');
constexpr chd_file::chd_codec_type CHD_CODEC_LZMA = chd_make_tag('l', 'z', 'm', 'a');
constexpr chd_file::chd_codec_type CHD_CODEC_HUFFMAN = chd_make_tag('h', 'u', 'f', 'f');
constexpr chd_file::chd_codec_type CHD_CODEC_FLAC = chd_make_tag('f', 'l', 'a', 'c');
constexpr chd_file::chd_codec_type CHD_CODEC_CD_ZLIB = chd_make_tag('c', 'd', 'z', 'l');
constexpr chd_file::chd_codec_type CHD_CODEC_CD_LZMA = chd_make_tag('c', 'd', 'l', 'z');
constexpr chd_file::chd_codec_type CHD_CODEC_CD_FLAC = chd_make_tag('c', 'd', 'f', 'l');
constexpr chd_file::chd_codec_type CHD_CODEC_AVHUFF = chd_make_tag('a', 'v', 'h', 'u');

// Passed to codec_configure for the A/V Huffman decompressor: an avhuff_decoder::config.
constexpr int AVHUFF_CODEC_DECOMPRESS_CONFIG = 1;

class chd_codec
{
public:
    virtual ~chd_codec();
    chd_codec(chd_codec const &) = delete;
    chd_codec &operator=(chd_codec const &) = delete;

    chd_file &chd() const noexcept { return m_chd; }
    std::uint32_t hunkbytes() const noexcept { return m_hunkbytes; }
    bool lossy() const noexcept { return m_lossy; }

    // No parameter is accepted here: throws the generic invalid-argument condition.
    virtual void configure(int param, void *config);

protected:
    chd_codec(chd_file &chd, std::uint32_t hunkbytes, bool lossy) noexcept
        : m_chd(chd), m_hunkbytes(hunkbytes), m_lossy(lossy)
    {
    }

private:
    chd_file &m_chd;
    std::uint32_t m_hunkbytes;
    bool m_lossy;
};

class chd_compressor : public chd_codec
{
public:
    chd_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy) noexcept : chd_codec(chd, hunkbytes, lossy) {}

    // Writes at most srclen bytes to dest and returns how many.
    virtual std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) = 0;
};

class chd_decompressor : public chd_codec
{
public:
    chd_decompressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy) noexcept : chd_codec(chd, hunkbytes, lossy) {}

    // Fills exactly destlen bytes of dest, or throws.
    virtual void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest,
                            std::uint32_t destlen) = 0;
};

class chd_codec_list
{
public:
    // Null for a tag no codec has; exceptions of the codec's constructor pass through.
    static std::unique_ptr<chd_compressor> new_compressor(chd_file::chd_codec_type type, chd_file &chd);
    static std::unique_ptr<chd_decompressor> new_decompressor(chd_file::chd_codec_type type, chd_file &chd);
    static bool codec_exists(chd_file::chd_codec_type type) noexcept;
    static char const *codec_name(chd_file::chd_codec_type type) noexcept;
};

// One compressor per non-empty slot, slot numbers kept as given.
class chd_compressor_group
{
public:
    chd_compressor_group(chd_file &chd, chd_file::chd_codec_type const (&compressor_list)[4]);
    ~chd_compressor_group();
    chd_compressor_group(chd_compressor_group const &) = delete;
    chd_compressor_group &operator=(chd_compressor_group const &) = delete;

    // The slot whose output is smallest and below the hunk size, or -1 with the hunk copied
    // raw; a codec that throws is passed over.
    std::int8_t find_best_compressor(std::uint8_t const *src, std::uint8_t *compressed, std::uint32_t &complen);

private:
    std::uint32_t m_hunkbytes;
    std::unique_ptr<chd_compressor> m_compressor[4];
    std::vector<std::uint8_t> m_compress_test;
};

#endif
