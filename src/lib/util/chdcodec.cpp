/*
 * Turns the hunks of a CHD file into smaller byte strings and back, with one compressor and one
 * decompressor class per format. A table maps each codec type to factory functions, and
 * chd_codec_list builds codecs from it using the file's hunk size. chd_compressor_group runs up to
 * four compressors on the same hunk and keeps the shortest result, or the plain hunk if none is
 * shorter. Codecs report failure by throwing std::error_condition, which the group treats as a
 * lost attempt. Compressor and decompressor derive their parameters from the same sizes, so both
 * sides must change together.
 */
#include "chdcodec.h"

#include "avhuff.h"
#include "cdrom.h"
#include "flac.h"
#include "huffman.h"

#include <lzma.h>
#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Throws by value as std::error_condition, the type the A/V compressor's constructor catches.
// Being noreturn, it lets callers leave a variable unset on the failing branch, as the FLAC
// decompressor does with its swap flag.
[[noreturn]] void raise(chd_error err)
{
    throw std::error_condition(err);
}

// The FLAC codecs derive their swap flags from this: samples are swapped exactly when the wanted
// byte order differs from the host's.
constexpr bool BIG_ENDIAN_HOST = std::endian::native == std::endian::big;

//-------------------------------------------------
//  block pool: the libraries' memory, kept for the codec's life
//-------------------------------------------------

// 64 slots of blocks whose sizes are rounded up to 1 KiB; a released block is reused by the next
// request of its rounded size. Each block starts with its size, bit 0 set while in use; the header
// takes 16 bytes so that the memory after it keeps the alignment the libraries expect. Blocks
// beyond the 64 slots are kept in a list of their own and freed when released.
class block_pool
{
public:
    block_pool() = default;
    block_pool(block_pool const &) = delete;
    block_pool &operator=(block_pool const &) = delete;
    // Frees blocks whether or not they are marked in use, so a library must have ended its stream
    // or decoder before its pool goes away.
    ~block_pool()
    {
        for (std::uint32_t *block : m_slots)
            std::free(block);
        for (std::uint32_t *block : m_extra)
            std::free(block);
    }

    // Looks for an idle block of the same rounded size first, then takes new memory and files it
    // in an empty slot or, with all slots taken, in the extra list. Returns null when the size is
    // too large or malloc fails, which the libraries report as a memory error.
    void *allocate(std::size_t size) noexcept
    {
        // Keeps the rounding below from wrapping in 32 bits: the largest size let through,
        // 0xfffff000, is already a multiple of 1 KiB and stays as it is.
        if (size > 0xfffff000u)
            return nullptr;
        // For example 1000 becomes 1024 and 1025 becomes 2048. The low ten bits end up zero, which
        // leaves bit 0 free to serve as the in-use mark.
        std::uint32_t const rounded = (std::uint32_t(size) + 0x3ff) & ~std::uint32_t(0x3ff);
        for (std::uint32_t *block : m_slots)
        {
            // One comparison tests both size and state: a busy block of 1024 bytes holds 1025 and
            // so does not match a request for 1024.
            if (block && block[0] == rounded)
            {
                block[0] |= 1;
                return block + HEADER_WORDS;
            }
        }
        auto *const block = static_cast<std::uint32_t *>(std::malloc(std::size_t(rounded) + HEADER_WORDS * 4));
        if (!block)
            return nullptr;
        block[0] = rounded | 1;
        for (std::uint32_t *&slot : m_slots)
        {
            if (!slot)
            {
                // A slot keeps its block until the pool is destroyed, so later requests of other
                // sizes need slots of their own even while this block is idle.
                slot = block;
                return block + HEADER_WORDS;
            }
        }
        m_extra.push_back(block);
        return block + HEADER_WORDS;
    }

    // Finds the block by comparing the address handed out, header skipped, with each slot and then
    // with the extra list. Null is accepted, and an address found in neither place is ignored.
    void release(void *address) noexcept
    {
        if (!address)
            return;
        for (std::uint32_t *block : m_slots)
        {
            if (block && block + HEADER_WORDS == address)
            {
                // Leaves the bare rounded size in the header, the value allocate() compares with,
                // so the block can be handed out again without a call to malloc.
                block[0] &= ~std::uint32_t(1);
                return;
            }
        }
        auto const found = std::find_if(m_extra.begin(), m_extra.end(),
                                        [&](std::uint32_t *block) { return block + HEADER_WORDS == address; });
        if (found != m_extra.end())
        {
            std::free(*found);
            m_extra.erase(found);
        }
    }

private:
    static constexpr int SLOTS = 64;
    static constexpr std::size_t HEADER_WORDS = 4;

    std::uint32_t *m_slots[SLOTS] = {};
    std::vector<std::uint32_t *> m_extra;
};

} // namespace

// zlib's hooks over a pool.
class chd_zlib_allocator
{
public:
    // The opaque pointer is the one install() stored, so it leads back to the allocator and its
    // pool.
    static voidpf fast_alloc(voidpf opaque, uInt items, uInt size)
    {
        return static_cast<chd_zlib_allocator *>(opaque)->m_pool.allocate(std::size_t(std::uint32_t(items * size)));
    }
    static void fast_free(voidpf opaque, voidpf address)
    {
        static_cast<chd_zlib_allocator *>(opaque)->m_pool.release(address);
    }

    // Must run before the stream is initialised, since zlib takes its memory through these hooks
    // from then on. The stream keeps the address of this object, which therefore has to stay in
    // place for as long as the stream is alive.
    void install(z_stream &stream) noexcept
    {
        stream.zalloc = &fast_alloc;
        stream.zfree = &fast_free;
        stream.opaque = this;
    }

private:
    block_pool m_pool;
};

// The LZMA SDK's allocator interface (it must come first) and liblzma's, over one pool.
class chd_lzma_allocator : public ISzAlloc
{
public:
    // Fills both interfaces with functions that end in the same pool. The SDK passes the
    // interface's own address to its functions, while liblzma passes the opaque pointer, here set
    // to this object.
    chd_lzma_allocator() noexcept
    {
        Alloc = &fast_alloc;
        Free = &fast_free;
        m_liblzma.alloc = [](void *opaque, std::size_t nmemb, std::size_t size) -> void *
        {
            // Refuses a count and size whose product would not fit in size_t; the test on size
            // first avoids dividing by zero.
            if (size && nmemb > SIZE_MAX / size)
                return nullptr;
            return static_cast<chd_lzma_allocator *>(opaque)->m_pool.allocate(nmemb * size);
        };
        m_liblzma.free = [](void *opaque, void *ptr)
        { static_cast<chd_lzma_allocator *>(opaque)->m_pool.release(ptr); };
        m_liblzma.opaque = this;
    }
    // A copy would carry an opaque pointer that still leads to the source object's pool.
    chd_lzma_allocator(chd_lzma_allocator const &) = delete;
    chd_lzma_allocator &operator=(chd_lzma_allocator const &) = delete;

    static void *fast_alloc(void *p, std::size_t size)
    {
        return static_cast<chd_lzma_allocator *>(p)->m_pool.allocate(size);
    }
    static void fast_free(void *p, void *address) { static_cast<chd_lzma_allocator *>(p)->m_pool.release(address); }

    lzma_allocator const *liblzma() const noexcept { return &m_liblzma; }

private:
    block_pool m_pool;
    lzma_allocator m_liblzma{};
};

//-------------------------------------------------
//  base classes
//-------------------------------------------------

chd_codec::~chd_codec() = default;

// Default for codecs without settings: every parameter is refused. chd_avhuff_decompressor
// overrides it.
void chd_codec::configure(int param, void *config)
{
    (void)param;
    (void)config;
    throw std::error_condition(std::errc::invalid_argument);
}

//-------------------------------------------------
//  zlib: raw Deflate, level 9
//-------------------------------------------------

// One raw Deflate stream (level 9, 32 KiB window, memory level 8) over its own pool.
class raw_deflater
{
public:
    // Allocates the compressor's state once; later hunks only reset it. The negative window size
    // selects raw Deflate, without the zlib header and checksum, and the inflater must be opened
    // the same way.
    raw_deflater()
    {
        m_allocator.install(m_stream);
        int const zerr = deflateInit2(&m_stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (zerr == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (zerr != Z_OK)
            raise(chd_error::codec_error);
    }
    // Runs before the members are destroyed, so the state goes back to a pool that still exists.
    ~raw_deflater() { deflateEnd(&m_stream); }
    raw_deflater(raw_deflater const &) = delete;
    raw_deflater &operator=(raw_deflater const &) = delete;

    // The whole input into at most destlimit bytes, or compression_error.
    std::uint32_t deflate(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest, std::uint32_t destlimit)
    {
        m_stream.next_in = const_cast<Bytef *>(src);
        m_stream.avail_in = srclen;
        m_stream.total_in = 0;
        m_stream.next_out = dest;
        m_stream.avail_out = destlimit;
        m_stream.total_out = 0;
        // The reset keeps the memory and the buffer pointers set above, and also recovers the
        // stream after an earlier hunk that failed. The input is finished in a single call: when
        // the output space runs out zlib returns something other than Z_STREAM_END, which is how
        // the size limit is enforced.
        if (deflateReset(&m_stream) != Z_OK || ::deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            raise(chd_error::compression_error);
        return std::uint32_t(m_stream.total_out);
    }

private:
    z_stream m_stream{};
    chd_zlib_allocator m_allocator;
};

// The reading side of raw_deflater: one raw Deflate stream with its own pool, reset for each hunk.
// It has no checksum to compare, so a stream counts as good when it ends and gives the expected
// length.
class raw_inflater
{
public:
    raw_inflater()
    {
        m_allocator.install(m_stream);
        int const zerr = inflateInit2(&m_stream, -MAX_WBITS);
        if (zerr == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (zerr != Z_OK)
            raise(chd_error::codec_error);
    }
    ~raw_inflater() { inflateEnd(&m_stream); }
    raw_inflater(raw_inflater const &) = delete;
    raw_inflater &operator=(raw_inflater const &) = delete;

    // Exactly destlen bytes from a stream that ends, or decompression_error.
    void inflate(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen)
    {
        m_stream.next_in = const_cast<Bytef *>(src);
        m_stream.avail_in = complen;
        m_stream.total_in = 0;
        m_stream.next_out = dest;
        m_stream.avail_out = destlen;
        m_stream.total_out = 0;
        // A stream that would give more than destlen bytes cannot reach its end in the space
        // provided, and one that gives fewer fails the comparison of total_out, so both are
        // refused.
        if (inflateReset(&m_stream) != Z_OK || ::inflate(&m_stream, Z_FINISH) != Z_STREAM_END ||
            m_stream.total_out != destlen)
            raise(chd_error::decompression_error);
    }

private:
    z_stream m_stream{};
    chd_zlib_allocator m_allocator;
};

class chd_zlib_compressor : public chd_compressor
{
public:
    using chd_compressor::chd_compressor;

    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        return compress(src, srclen, dest, srclen);
    }

    // Output limited to destlimit bytes, and below srclen.
    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest, std::uint32_t destlimit)
    {
        std::uint32_t const length = m_deflater.deflate(src, srclen, dest, std::min(srclen, destlimit));
        // The buffer limit still lets through a result as long as the input: 4096 bytes packed
        // into 4096 would pass zlib and is refused here.
        if (length >= srclen)
            raise(chd_error::compression_error);
        return length;
    }

private:
    raw_deflater m_deflater;
};

class chd_zlib_decompressor : public chd_decompressor
{
public:
    using chd_decompressor::chd_decompressor;

    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        m_inflater.inflate(src, complen, dest, destlen);
    }

private:
    raw_inflater m_inflater;
};

//-------------------------------------------------
//  lzma: raw LZMA, no end marker
//-------------------------------------------------

namespace
{

// lc 3, lp 0, pb 2 and the smallest dictionary of 2 * 2^i or 3 * 2^i bytes (at least 4096) that
// covers the hunk, as the level-9 properties normalise for a hunk below 64 MiB.
std::uint32_t lzma_dictionary_size(std::uint32_t hunkbytes) noexcept
{
    std::uint32_t const reduce = std::max<std::uint32_t>(hunkbytes, 1);
    // The last candidates are 2 GiB and 3 GiB, which still fit in 32 bits; the value after the
    // loop is reached only for a size above 3 GiB.
    for (int i = 11; i <= 30; ++i)
    {
        if (reduce <= (std::uint32_t(2) << i))
            return std::uint32_t(2) << i;
        if (reduce <= (std::uint32_t(3) << i))
            return std::uint32_t(3) << i;
    }
    return std::uint32_t(64) << 20;
}

} // namespace

class chd_lzma_compressor : public chd_compressor
{
public:
    chd_lzma_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
        : chd_compressor(chd, hunkbytes, lossy), m_dictionary(lzma_dictionary_size(hunkbytes))
    {
    }

    // Builds an encoder, runs it over the whole hunk in one call and tears it down again.
    // Successive hunks ask for the same block sizes, so after the first one the pool can serve
    // them from released blocks.
    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        lzma_options_lzma options;
        // The preset function returns true when it fails. It fills in the search settings of level
        // 9, and the lines below then fix the values that the decompressor's properties header
        // repeats.
        if (lzma_lzma_preset(&options, 9))
            raise(chd_error::compression_error);
        options.dict_size = m_dictionary;
        options.lc = 3;
        options.lp = 0;
        options.pb = 2;
        options.ext_flags = 0; // LZMA1EXT without an end marker
        options.ext_size_low = 0;
        options.ext_size_high = 0;
        lzma_filter const filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

        // A new encoder per hunk, drawing its memory from the pool.
        lzma_stream stream = LZMA_STREAM_INIT;
        stream.allocator = m_allocator.liblzma();
        if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        {
            lzma_end(&stream);
            raise(chd_error::compression_error);
        }
        stream.next_in = src;
        stream.avail_in = srclen;
        stream.next_out = dest;
        // With no more room than the input size, an incompressible hunk runs out of space and
        // lzma_code does not report LZMA_STREAM_END.
        stream.avail_out = srclen;
        lzma_ret const ret = lzma_code(&stream, LZMA_FINISH);
        std::uint64_t const produced = stream.total_out;
        // Called before the result is judged, so the encoder's blocks return to the pool on the
        // failing path as well.
        lzma_end(&stream);
        if (ret != LZMA_STREAM_END || produced >= srclen)
            raise(chd_error::compression_error);
        return std::uint32_t(produced);
    }

private:
    std::uint32_t m_dictionary;
    chd_lzma_allocator m_allocator;
};

class chd_lzma_decompressor : public chd_decompressor
{
public:
    chd_lzma_decompressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy) : chd_decompressor(chd, hunkbytes, lossy)
    {
        // The properties header: (pb * 5 + lp) * 9 + lc, then the dictionary size.
        std::uint32_t const dictionary = lzma_dictionary_size(hunkbytes);
        // Rebuilds the header that the stream does not carry. The first byte is (2 * 5 + 0) * 9 +
        // 3 = 93, and the dictionary size follows with its low byte first, so 24576 becomes 00 60
        // 00 00 in hexadecimal. The numbers must match the options set in chd_lzma_compressor.
        Byte const props[LZMA_PROPS_SIZE] = {Byte((2 * 5 + 0) * 9 + 3), Byte(dictionary), Byte(dictionary >> 8),
                                             Byte(dictionary >> 16), Byte(dictionary >> 24)};
        LzmaDec_Construct(&m_decoder);
        // The caller's buffer is the dictionary: only the probabilities are allocated.
        if (LzmaDec_AllocateProbs(&m_decoder, props, LZMA_PROPS_SIZE, &m_allocator) != SZ_OK)
            raise(chd_error::decompression_error);
    }
    ~chd_lzma_decompressor() override { LzmaDec_FreeProbs(&m_decoder, &m_allocator); }

    // Decodes straight into the caller's buffer, where matches copy from output already written.
    // That works because the buffer holds the whole result and never has to wrap round.
    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        m_decoder.dic = dest;
        m_decoder.dicBufSize = destlen;
        // Resets the probabilities and sets the dictionary position back to zero, so that each
        // hunk decodes independently of the one before.
        LzmaDec_Init(&m_decoder);
        // Holds the available input on entry and the amount used on return.
        SizeT consumed = complen;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        SRes const res = LzmaDec_DecodeToDic(&m_decoder, destlen, src, &consumed, LZMA_FINISH_END, &status);
        bool const ended =
            status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK || status == LZMA_STATUS_FINISHED_WITH_MARK;
        // Without an end marker the decoder can only say that the data may be finished, so the end
        // is confirmed by the lengths: all input used and exactly destlen bytes written.
        if (res != SZ_OK || !ended || consumed != complen || m_decoder.dicPos != destlen)
            raise(chd_error::decompression_error);
    }

private:
    CLzmaDec m_decoder{};
    chd_lzma_allocator m_allocator;
};

//-------------------------------------------------
//  huff: 8-bit Huffman
//-------------------------------------------------

class chd_huffman_compressor : public chd_compressor
{
public:
    using chd_compressor::chd_compressor;

    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        std::uint32_t complen = 0;
        // The encoder gets srclen as its output limit, so a hunk that does not shrink comes back
        // as an error or as a length that find_best_compressor does not pick.
        if (m_encoder.encode(src, srclen, dest, srclen, complen) != huffman_error::none)
            raise(chd_error::compression_error);
        return complen;
    }

private:
    huffman_8bit_encoder m_encoder;
};

class chd_huffman_decompressor : public chd_decompressor
{
public:
    using chd_decompressor::chd_decompressor;

    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        if (m_decoder.decode(src, complen, dest, destlen) != huffman_error::none)
            raise(chd_error::compression_error);
    }

private:
    huffman_8bit_decoder m_decoder;
};

//-------------------------------------------------
//  flac: 16-bit stereo at 44.1 kHz, in the byte order that codes smaller
//-------------------------------------------------

namespace
{

// Four bytes make one stereo sample frame; the count is halved until it is at most 2048. 20000
// bytes give 5000, then 2500, then 1250. The decompressor repeats the calculation from its output
// size, because the stream is written without the metadata that would hold it.
std::uint32_t flac_blocksize(std::uint32_t bytes) noexcept
{
    std::uint32_t blocksize = bytes / 4;
    while (blocksize > 2048)
        blocksize /= 2;
    return blocksize;
}

} // namespace

class chd_flac_compressor : public chd_compressor
{
public:
    chd_flac_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy) : chd_compressor(chd, hunkbytes, lossy)
    {
        m_encoder.set_sample_rate(44100);
        m_encoder.set_num_channels(2);
        m_encoder.set_block_size(flac_blocksize(hunkbytes));
        m_encoder.set_strip_metadata(true);
    }

    // Encodes the hunk in both byte orders and keeps the shorter, marked by a first byte of 'B' or
    // 'L'. A tie goes to little-endian.
    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        // Stereo sample frames only: a tail of 1 to 3 bytes would not come back.
        if (srclen % 4 != 0 || srclen == 0)
            raise(chd_error::compression_error);
        auto const *const samples = reinterpret_cast<std::int16_t const *>(src);
        std::uint32_t const frames = srclen / 4;
        std::uint32_t const big = encode(samples, frames, dest, !BIG_ENDIAN_HOST);
        // Both attempts write to the same place, so dest now holds the little-endian frames. That
        // order is tried last and needs no further work if it wins, while a big-endian win has to
        // be encoded again.
        std::uint32_t const little = encode(samples, frames, dest, BIG_ENDIAN_HOST);
        if (big < little)
        {
            // Counts the marker byte: in a hunk of 4096 bytes, 4094 bytes of frames make 4095 and
            // are kept, while 4095 make 4096 and are refused.
            if (big + 1 >= hunkbytes())
                raise(chd_error::compression_error);
            dest[0] = 'B';
            encode(samples, frames, dest, !BIG_ENDIAN_HOST);
            return big + 1;
        }
        if (little + 1 >= hunkbytes())
            raise(chd_error::compression_error);
        dest[0] = 'L';
        return little + 1;
    }

private:
    std::uint32_t encode(std::int16_t const *samples, std::uint32_t frames, std::uint8_t *dest, bool swap)
    {
        // Writes after the marker byte, hence one byte less of room. The reset starts a fresh
        // stream, so the encodings of one hunk do not affect each other.
        if (!m_encoder.reset(dest + 1, hunkbytes() - 1) || !m_encoder.encode_interleaved(samples, frames, swap))
            raise(chd_error::compression_error);
        return m_encoder.finish();
    }

    flac_encoder m_encoder;
};

class chd_flac_decompressor : public chd_decompressor
{
public:
    using chd_decompressor::chd_decompressor;

    // Reads the marker to learn the byte order, then decodes the rest with the rate, channel count
    // and block size that the compressor used.
    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        if (complen == 0)
            raise(chd_error::decompression_error);
        bool swap;
        if (src[0] == 'L')
            swap = BIG_ENDIAN_HOST;
        else if (src[0] == 'B')
            swap = !BIG_ENDIAN_HOST;
        else
            raise(chd_error::decompression_error);
        if (!m_decoder.reset(44100, 2, flac_blocksize(destlen), src + 1, complen - 1) ||
            !m_decoder.decode_interleaved(reinterpret_cast<std::int16_t *>(dest), destlen / 4, swap))
            raise(chd_error::decompression_error);
        m_decoder.finish();
        // Decoding fills whole sample frames of 4 bytes, so any remainder is zeroed: with destlen
        // 4098 the last 2 bytes are cleared. For a multiple of 4 the length is zero and nothing is
        // written.
        std::memset(dest + (destlen & ~std::uint32_t(3)), 0, destlen & 3);
    }

private:
    flac_decoder m_decoder;
};

//-------------------------------------------------
//  CD codecs: sector data and subcode coded apart
//-------------------------------------------------

namespace
{

constexpr std::uint32_t CD_FRAME = cdrom_file::CD_FRAME_BYTES;
constexpr std::uint32_t CD_SECTOR = cdrom_file::CD_SECTOR_BYTES;
constexpr std::uint32_t CD_SUBCODE = cdrom_file::CD_SUBCODE_BYTES;

// The 12 bytes that open a CD data sector. The compressor looks for them before it drops a
// sector's sync and parity, and the decompressor writes them back.
constexpr std::uint8_t f_cd_sync_header[12] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

// CD codecs work on whole frames, so any other hunk size is refused while the codec is being
// constructed.
std::uint32_t cd_frames(std::uint32_t hunkbytes)
{
    if (hunkbytes % CD_FRAME != 0)
        raise(chd_error::codec_error);
    return hunkbytes / CD_FRAME;
}

// Sectors of all frames back to back, then their subcode back to back.
void split_frames(std::uint8_t const *src, std::uint32_t frames, std::uint8_t *buffer) noexcept
{
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        std::memcpy(&buffer[f * CD_SECTOR], &src[f * CD_FRAME], CD_SECTOR);
        std::memcpy(&buffer[frames * CD_SECTOR + f * CD_SUBCODE], &src[f * CD_FRAME + CD_SECTOR], CD_SUBCODE);
    }
}

void join_frames(std::uint8_t const *buffer, std::uint32_t frames, std::uint8_t *dest) noexcept
{
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        std::memcpy(&dest[f * CD_FRAME], &buffer[f * CD_SECTOR], CD_SECTOR);
        std::memcpy(&dest[f * CD_FRAME + CD_SECTOR], &buffer[frames * CD_SECTOR + f * CD_SUBCODE], CD_SUBCODE);
    }
}

// Like flac_blocksize, but with the sector size as the upper limit. With sectors of 2352 bytes,
// eight of them give 18816 / 4 = 4704 sample frames, halved once to 2352. Both CD FLAC classes
// must use it.
std::uint32_t cd_flac_blocksize(std::uint32_t bytes) noexcept
{
    std::uint32_t blocksize = bytes / 4;
    while (blocksize > CD_SECTOR)
        blocksize /= 2;
    return blocksize;
}

} // namespace

// Output is a bitmap with one bit per frame, the length of the packed sector data, that data, and
// the packed subcode up to the end. The base codec needs only the ordinary compress(), but the
// subcode codec must also offer the overload with an output limit, as chd_zlib_compressor does.
template <class BaseCompressor, class SubcodeCompressor> class chd_cd_compressor : public chd_compressor
{
public:
    chd_cd_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
        : chd_compressor(chd, hunkbytes, lossy), m_frames(cd_frames(hunkbytes)),
          m_base_compressor(chd, m_frames * CD_SECTOR, lossy), m_subcode_compressor(chd, m_frames * CD_SUBCODE, lossy),
          m_buffer(hunkbytes + m_frames * CD_SUBCODE)
    {
    }

    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        (void)srclen;
        std::uint32_t const hunk = hunkbytes();
        // The stored length is below the hunk size, so two bytes are enough for hunks under 65536
        // bytes. The decompressor makes the same choice from its output size.
        std::uint32_t const complen_bytes = (hunk < 65536) ? 2 : 3;
        // One bit per frame, rounded up to whole bytes: 8 frames take 1 byte and 9 take 2. With 8
        // frames and a two-byte length, the packed data starts at offset 3.
        std::uint32_t const ecc_bytes = (m_frames + 7) / 8;
        std::uint32_t const complen_base = ecc_bytes + complen_bytes;
        // The bitmap is built with OR below, so its bytes must start at zero.
        std::memset(dest, 0, complen_base);

        // Sync and parity of sectors whose parity checks are put back on reading.
        split_frames(src, m_frames, m_buffer.data());
        for (std::uint32_t f = 0; f < m_frames; ++f)
        {
            std::uint8_t *const sector = &m_buffer[f * CD_SECTOR];
            // Only a sector that the decompressor can rebuild exactly is stripped. One with a
            // different sync pattern or parity that does not verify, such as audio, keeps all its
            // bytes and its bit stays clear.
            if (std::memcmp(sector, f_cd_sync_header, sizeof(f_cd_sync_header)) == 0 && cdrom_file::ecc_verify(sector))
            {
                // Frame 10 sets bit 2 of byte 1.
                dest[f / 8] |= std::uint8_t(1 << (f % 8));
                std::memset(sector, 0, sizeof(f_cd_sync_header));
                cdrom_file::ecc_clear(sector);
            }
        }

        // The base codec's own limit is its input size, which the hunk always has room for.
        std::uint32_t const base =
            m_base_compressor.compress(m_buffer.data(), m_frames * CD_SECTOR, &dest[complen_base]);
        // Rejecting here also keeps the subtraction for the remaining room from wrapping and
        // leaves at least one byte for the subcode.
        if (base >= hunk || complen_base + base >= hunk)
            raise(chd_error::compression_error);
        // Stores the length with its high byte first: two bytes for 0x1234 are 0x12 and then 0x34.
        for (std::uint32_t i = 0; i < complen_bytes; ++i)
            dest[ecc_bytes + i] = std::uint8_t(base >> (8 * (complen_bytes - 1 - i)));

        std::uint32_t const room = hunk - complen_base - base;
        // Throws if the subcode does not shrink or does not fit in the room left, and with that
        // the whole hunk fails for this codec, however well the sectors packed.
        std::uint32_t const subcode = m_subcode_compressor.compress(
            &m_buffer[m_frames * CD_SECTOR], m_frames * CD_SUBCODE, &dest[complen_base + base], room);
        return complen_base + base + subcode;
    }

private:
    // Has to stay declared before the two codecs: members are initialised in declaration order,
    // and their hunk sizes are computed from it.
    std::uint32_t m_frames;
    BaseCompressor m_base_compressor;
    SubcodeCompressor m_subcode_compressor;
    std::vector<std::uint8_t> m_buffer;
};

template <class BaseDecompressor, class SubcodeDecompressor> class chd_cd_decompressor : public chd_decompressor
{
public:
    chd_cd_decompressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
        : chd_decompressor(chd, hunkbytes, lossy), m_frames(cd_frames(hunkbytes)),
          m_base_decompressor(chd, m_frames * CD_SECTOR, lossy),
          m_subcode_decompressor(chd, m_frames * CD_SUBCODE, lossy), m_buffer(hunkbytes)
    {
    }

    // Reads the layout that chd_cd_compressor writes: unpacks both parts into the buffer,
    // interleaves them into dest and then repairs the flagged sectors. The bitmap in src is still
    // read after dest has been written, so the two must not overlap.
    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        // The buffer and the frame count were fixed for a full hunk at construction, so no other
        // output size can be served.
        if (destlen != hunkbytes())
            raise(chd_error::decompression_error);
        std::uint32_t const complen_bytes = (destlen < 65536) ? 2 : 3;
        std::uint32_t const ecc_bytes = (m_frames + 7) / 8;
        std::uint32_t const complen_base = ecc_bytes + complen_bytes;
        // Ensures that the bitmap and the length field are present before they are read, and that
        // the subtraction below cannot wrap.
        if (complen < complen_base)
            raise(chd_error::decompression_error);
        std::uint32_t base = 0;
        for (std::uint32_t i = 0; i < complen_bytes; ++i)
            base = (base << 8) | src[ecc_bytes + i];
        // The length comes from the data, so it is held against what is really there; otherwise
        // the base codec would read past the input and the subcode's length would wrap.
        if (base > complen - complen_base)
            raise(chd_error::decompression_error);

        m_base_decompressor.decompress(&src[complen_base], base, m_buffer.data(), m_frames * CD_SECTOR);
        m_subcode_decompressor.decompress(&src[complen_base + base], complen - complen_base - base,
                                          &m_buffer[m_frames * CD_SECTOR], m_frames * CD_SUBCODE);

        join_frames(m_buffer.data(), m_frames, dest);
        for (std::uint32_t f = 0; f < m_frames; ++f)
        {
            // A set bit means the compressor zeroed this sector's sync and parity. The sector is
            // repaired in dest, where frames lie CD_FRAME bytes apart, and not in the buffer.
            if (src[f / 8] & (1 << (f % 8)))
            {
                std::uint8_t *const sector = &dest[f * CD_FRAME];
                std::memcpy(sector, f_cd_sync_header, sizeof(f_cd_sync_header));
                cdrom_file::ecc_generate(sector);
            }
        }
    }

private:
    std::uint32_t m_frames;
    BaseDecompressor m_base_decompressor;
    SubcodeDecompressor m_subcode_decompressor;
    std::vector<std::uint8_t> m_buffer;
};

// Packs the sector data as FLAC and the subcode as raw Deflate directly behind it. There is no
// bitmap, stored length or byte-order marker: the order is always big-endian, and the decoder
// finds the boundary from where the FLAC frames end.
class chd_cd_flac_compressor : public chd_compressor
{
public:
    chd_cd_flac_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
        : chd_compressor(chd, hunkbytes, lossy), m_frames(cd_frames(hunkbytes)), m_buffer(hunkbytes)
    {
        m_encoder.set_sample_rate(44100);
        m_encoder.set_num_channels(2);
        m_encoder.set_block_size(cd_flac_blocksize(m_frames * CD_SECTOR));
        m_encoder.set_strip_metadata(true);
    }

    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        std::uint32_t const hunk = hunkbytes();
        split_frames(src, m_frames, m_buffer.data());

        // The sector data as big-endian samples.
        if (!m_encoder.reset(dest, hunk) ||
            !m_encoder.encode_interleaved(reinterpret_cast<std::int16_t const *>(m_buffer.data()),
                                          m_frames * CD_SECTOR / 4, !BIG_ENDIAN_HOST))
            raise(chd_error::compression_error);
        std::uint32_t const complen = m_encoder.finish();
        // Keeps hunk - complen from wrapping. If the frames fill the hunk exactly, no room is left
        // and the deflater throws.
        if (complen > hunk)
            raise(chd_error::compression_error);

        // Uses the deflater itself and not chd_zlib_compressor, so the subcode may grow as long as
        // it still fits; only the total has to be smaller than the hunk.
        std::uint32_t const subcode =
            m_deflater.deflate(&m_buffer[m_frames * CD_SECTOR], m_frames * CD_SUBCODE, &dest[complen], hunk - complen);
        std::uint64_t const total = std::uint64_t(complen) + subcode;
        if (total >= srclen)
            raise(chd_error::compression_error);
        return std::uint32_t(total);
    }

private:
    std::uint32_t m_frames;
    flac_encoder m_encoder;
    raw_deflater m_deflater;
    std::vector<std::uint8_t> m_buffer;
};

class chd_cd_flac_decompressor : public chd_decompressor
{
public:
    chd_cd_flac_decompressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
        : chd_decompressor(chd, hunkbytes, lossy), m_frames(cd_frames(hunkbytes)), m_buffer(hunkbytes)
    {
    }

    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        if (destlen != hunkbytes())
            raise(chd_error::decompression_error);
        // The stream has no metadata to describe it, so the rate, channel count and block size are
        // given here and must equal those set in chd_cd_flac_compressor.
        if (!m_decoder.reset(44100, 2, cd_flac_blocksize(m_frames * CD_SECTOR), src, complen) ||
            !m_decoder.decode_interleaved(reinterpret_cast<std::int16_t *>(m_buffer.data()), m_frames * CD_SECTOR / 4,
                                          !BIG_ENDIAN_HOST))
            raise(chd_error::decompression_error);
        // The subcode's Deflate starts where the frames end.
        std::uint32_t const offset = m_decoder.finish();
        if (offset > complen)
            raise(chd_error::decompression_error);

        m_inflater.inflate(&src[offset], complen - offset, &m_buffer[m_frames * CD_SECTOR], m_frames * CD_SUBCODE);

        join_frames(m_buffer.data(), m_frames, dest);
    }

private:
    std::uint32_t m_frames;
    flac_decoder m_decoder;
    raw_inflater m_inflater;
    std::vector<std::uint8_t> m_buffer;
};

//-------------------------------------------------
//  avhu: A/V Huffman frames
//-------------------------------------------------

namespace
{

// Reads a 16-bit number with its high byte first, on any host and at any alignment.
std::uint16_t be16(std::uint8_t const *p) noexcept
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// The whole "chav" form as decoding writes it: all 16 bits of the height field.
std::uint64_t chav_written_size(std::uint8_t const *header) noexcept
{
    return 12 + std::uint64_t(header[4]) + 2 * std::uint64_t(header[5]) * be16(&header[6]) +
           2 * std::uint64_t(be16(&header[8])) * be16(&header[10]);
}

} // namespace

class chd_avhuff_compressor : public chd_compressor
{
public:
    chd_avhuff_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy) : chd_compressor(chd, hunkbytes, lossy)
    {
        // A file being created has no metadata yet: the first hunk tries again.
        try
        {
            postinit();
        }
        catch (std::error_condition const &)
        {
        }
    }

    std::uint32_t compress(std::uint8_t const *src, std::uint32_t srclen, std::uint8_t *dest) override
    {
        if (!m_postinit)
            postinit();

        // The frame must lie inside the hunk, and only zeros may follow it.
        std::uint32_t const size = avhuff_encoder::raw_data_size(src);
        // Both sizes have to fit: the one from the encoder and the one decoding will need. The
        // second is left out for a size of 0, in which case the loop below requires the whole hunk
        // to be zeros.
        if (size > srclen || (size != 0 && chav_written_size(src) > srclen))
            raise(chd_error::invalid_data);
        // The decompressor refills everything after the frame with zeros, so any other value there
        // would be lost.
        for (std::uint32_t i = size; i < srclen; ++i)
            if (src[i] != 0)
                raise(chd_error::invalid_data);

        std::uint32_t complen = 0;
        if (m_encoder.encode_data(src, dest, complen) != avhuff_error::none || complen > srclen)
            raise(chd_error::compression_error);
        return complen;
    }

private:
    // Checks that the largest frame the file's A/V metadata allows fits in a hunk. It throws on
    // missing, malformed or oversized metadata and sets m_postinit only at the end, so a failed
    // check is made again on the next hunk.
    void postinit()
    {
        std::string metadata;
        if (std::error_condition const err = chd().read_metadata(AV_METADATA_TAG, 0, metadata); err)
            throw err;
        int fps, fpsfrac, width, height, interlaced, channels, rate;
        if (std::sscanf(metadata.c_str(), AV_METADATA_FORMAT, &fps, &fpsfrac, &width, &height, &interlaced, &channels,
                        &rate) != 7)
            raise(chd_error::invalid_metadata);
        if (fps < 0 || fpsfrac < 0 || width < 0 || height < 0 || channels < 0 || rate < 0)
            raise(chd_error::invalid_metadata);
        // The frame rate in millionths keeps the arithmetic in integers: 29 and 970000 become
        // 29970000. Zero is refused because it is the divisor below.
        std::uint64_t const fps_times_1million = std::uint64_t(fps) * 1000000 + std::uint64_t(fpsfrac);
        if (fps_times_1million == 0)
            raise(chd_error::invalid_metadata);
        // Rounds up, since some frames carry one sample more than others: 48000 samples per second
        // at 29.97 frames is about 1601.6, so room for 1602 is needed.
        std::uint64_t const max_samples_per_frame =
            (std::uint64_t(rate) * 1000000 + fps_times_1million - 1) / fps_times_1million;
        std::uint64_t const bytes_per_frame =
            12 + std::uint64_t(channels) * max_samples_per_frame * 2 + std::uint64_t(width) * std::uint64_t(height) * 2;
        if (bytes_per_frame > hunkbytes())
            raise(chd_error::invalid_metadata);
        m_postinit = true;
    }

    avhuff_encoder m_encoder;
    bool m_postinit = false;
};

class chd_avhuff_decompressor : public chd_decompressor
{
public:
    using chd_decompressor::chd_decompressor;

    // With a destination, writes the complete frame there and zeros the rest of the hunk. A null
    // dest is allowed and skips both the size check and the filling; the decoder then works from
    // what configure() gave it.
    void decompress(std::uint8_t const *src, std::uint32_t complen, std::uint8_t *dest, std::uint32_t destlen) override
    {
        if (dest)
        {
            // Refused before anything is written when its "chav" form would not fit.
            if (complen < 8)
                raise(chd_error::decompression_error);
            // The same sum as chav_written_size, but the compressed form has its fields four bytes
            // earlier, starting at byte 0, which is why 8 bytes of input are enough to compute it.
            std::uint64_t const needed = 12 + std::uint64_t(src[0]) + 2 * std::uint64_t(src[1]) * be16(&src[2]) +
                                         2 * std::uint64_t(be16(&src[4])) * be16(&src[6]);
            if (needed > destlen)
                raise(chd_error::decompression_error);
        }
        if (m_decoder.decode_data(src, complen, dest, destlen) != avhuff_error::none)
            raise(chd_error::decompression_error);
        if (dest)
        {
            std::uint32_t const size = avhuff_encoder::raw_data_size(dest);
            if (size < destlen)
                std::memset(dest + size, 0, destlen - size);
        }
    }

    void configure(int param, void *config) override
    {
        // Accepts one parameter, whose config must point to an avhuff_decoder::config. The pointer
        // is dereferenced without a test, so it must not be null.
        if (param != AVHUFF_CODEC_DECOMPRESS_CONFIG)
            throw std::error_condition(std::errc::invalid_argument);
        m_decoder.configure(*static_cast<avhuff_decoder::config const *>(config));
    }

private:
    avhuff_decoder m_decoder;
};

//-------------------------------------------------
//  the table
//-------------------------------------------------

namespace
{

// One row of the codec table. The factories are plain function pointers, so the table can hold
// classes of different types behind the two base classes.
struct codec_entry
{
    using compressor_factory = std::unique_ptr<chd_compressor> (*)(chd_file &, std::uint32_t, bool);
    using decompressor_factory = std::unique_ptr<chd_decompressor> (*)(chd_file &, std::uint32_t, bool);

    chd_file::chd_codec_type m_type;
    bool m_lossy;
    char const *m_name;
    compressor_factory m_construct_compressor;
    decompressor_factory m_construct_decompressor;
};

// Gives every codec class the same signature for the table, which requires a constructor taking
// the file, the hunk size and the lossy flag.
template <class Codec>
std::unique_ptr<chd_compressor> construct_compressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
{
    return std::make_unique<Codec>(chd, hunkbytes, lossy);
}

template <class Codec>
std::unique_ptr<chd_decompressor> construct_decompressor(chd_file &chd, std::uint32_t hunkbytes, bool lossy)
{
    return std::make_unique<Codec>(chd, hunkbytes, lossy);
}

// The CD Deflate and CD LZMA rows share the two CD templates and both use Deflate for the subcode;
// they differ in the codec for the sector data. A codec added here becomes known to all
// chd_codec_list functions, as they look types up in this table alone.
codec_entry const f_codec_list[] = {
    {CHD_CODEC_ZLIB, false, "Deflate", &construct_compressor<chd_zlib_compressor>,
     &construct_decompressor<chd_zlib_decompressor>},
    {CHD_CODEC_LZMA, false, "LZMA", &construct_compressor<chd_lzma_compressor>,
     &construct_decompressor<chd_lzma_decompressor>},
    {CHD_CODEC_HUFFMAN, false, "Huffman", &construct_compressor<chd_huffman_compressor>,
     &construct_decompressor<chd_huffman_decompressor>},
    {CHD_CODEC_FLAC, false, "FLAC", &construct_compressor<chd_flac_compressor>,
     &construct_decompressor<chd_flac_decompressor>},
    {CHD_CODEC_CD_ZLIB, false, "CD Deflate",
     &construct_compressor<chd_cd_compressor<chd_zlib_compressor, chd_zlib_compressor>>,
     &construct_decompressor<chd_cd_decompressor<chd_zlib_decompressor, chd_zlib_decompressor>>},
    {CHD_CODEC_CD_LZMA, false, "CD LZMA",
     &construct_compressor<chd_cd_compressor<chd_lzma_compressor, chd_zlib_compressor>>,
     &construct_decompressor<chd_cd_decompressor<chd_lzma_decompressor, chd_zlib_decompressor>>},
    {CHD_CODEC_CD_FLAC, false, "CD FLAC", &construct_compressor<chd_cd_flac_compressor>,
     &construct_decompressor<chd_cd_flac_decompressor>},
    {CHD_CODEC_AVHUFF, false, "A/V Huffman", &construct_compressor<chd_avhuff_compressor>,
     &construct_decompressor<chd_avhuff_decompressor>},
};

// Returns null for a type that is not in the table, and the callers pass that on as a null codec,
// a null name or false. The entries are static, so the pointer stays valid.
codec_entry const *find_in_list(chd_file::chd_codec_type type) noexcept
{
    for (codec_entry const &entry : f_codec_list)
        if (entry.m_type == type)
            return &entry;
    return nullptr;
}

} // namespace

// The hunk size is read from the file at this moment and fixed in the codec, so it has to be known
// before codecs are created. Constructors may throw, for instance the CD ones for a hunk that is
// not made of whole frames.
std::unique_ptr<chd_compressor> chd_codec_list::new_compressor(chd_file::chd_codec_type type, chd_file &chd)
{
    codec_entry const *const entry = find_in_list(type);
    return entry ? entry->m_construct_compressor(chd, chd.hunk_size(), entry->m_lossy) : nullptr;
}

std::unique_ptr<chd_decompressor> chd_codec_list::new_decompressor(chd_file::chd_codec_type type, chd_file &chd)
{
    codec_entry const *const entry = find_in_list(type);
    return entry ? entry->m_construct_decompressor(chd, chd.hunk_size(), entry->m_lossy) : nullptr;
}

bool chd_codec_list::codec_exists(chd_file::chd_codec_type type) noexcept
{
    return find_in_list(type) != nullptr;
}

char const *chd_codec_list::codec_name(chd_file::chd_codec_type type) noexcept
{
    codec_entry const *const entry = find_in_list(type);
    return entry ? entry->m_name : nullptr;
}

//-------------------------------------------------
//  compressor group
//-------------------------------------------------

chd_compressor_group::chd_compressor_group(chd_file &chd, chd_file::chd_codec_type const (&compressor_list)[4])
    : m_hunkbytes(chd.hunk_size()), m_compress_test(m_hunkbytes)
{
    // Each codec keeps the position it has in the list, because find_best_compressor returns that
    // index. Unused positions stay null, while a type missing from the table stops the
    // construction.
    for (int slot = 0; slot < 4; ++slot)
    {
        if (compressor_list[slot] == chd_file::codec_none)
            continue;
        m_compressor[slot] = chd_codec_list::new_compressor(compressor_list[slot], chd);
        if (!m_compressor[slot])
            raise(chd_error::unknown_compression_type);
    }
}

chd_compressor_group::~chd_compressor_group() = default;

// Returns the slot of the shortest result, or -1 with the plain hunk copied and complen equal to
// the hunk size. The caller's buffer must have room for a full hunk. All attempts share one
// scratch buffer and the codecs' own state, so a group can serve only one thread at a time.
std::int8_t chd_compressor_group::find_best_compressor(std::uint8_t const *src, std::uint8_t *compressed,
                                                       std::uint32_t &complen)
{
    std::int8_t compression = -1;
    // Starting from the full size means a result must be strictly shorter to count. With hunks of
    // 4096 and lengths of 3000, 2500 and 2500, slot 1 wins with 2500, as an equal length does not
    // replace it.
    complen = m_hunkbytes;
    for (int slot = 0; slot < 4; ++slot)
    {
        if (!m_compressor[slot])
            continue;
        std::uint32_t length;
        try
        {
            // Goes to the scratch buffer, so an attempt that fails halfway or turns out longer
            // leaves the best result so far in compressed untouched.
            length = m_compressor[slot]->compress(src, m_hunkbytes, m_compress_test.data());
        }
        catch (...)
        {
            // Throwing is the normal way for a codec to say that a hunk does not suit it, so the
            // search goes on with the next slot. Other exceptions, such as a failed allocation,
            // are handled alike.
            continue;
        }
        if (length < complen)
        {
            compression = std::int8_t(slot);
            complen = length;
            std::memcpy(compressed, m_compress_test.data(), length);
        }
    }
    if (compression == -1)
        std::memcpy(compressed, src, m_hunkbytes);
    return compression;
}
