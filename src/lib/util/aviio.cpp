// AVI files. The writer: chunk primitives, parts, interleaved sound, idx1, OpenDML indexes. The
// reader: the chunk walk, streams and indexes, YUV, Huffyuv, RGB and I420 frames, PCM sound.
#include "aviio.h"

#include "lib/osdcore/osdfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

using error = avi_file::error;
constexpr auto fourcc = avi_fourcc;

constexpr std::uint32_t CHUNKTYPE_RIFF = fourcc('R', 'I', 'F', 'F');
constexpr std::uint32_t CHUNKTYPE_LIST = fourcc('L', 'I', 'S', 'T');
constexpr std::uint32_t CHUNKTYPE_JUNK = fourcc('J', 'U', 'N', 'K');
constexpr std::uint32_t CHUNKTYPE_AVIH = fourcc('a', 'v', 'i', 'h');
constexpr std::uint32_t CHUNKTYPE_STRH = fourcc('s', 't', 'r', 'h');
constexpr std::uint32_t CHUNKTYPE_STRF = fourcc('s', 't', 'r', 'f');
constexpr std::uint32_t CHUNKTYPE_IDX1 = fourcc('i', 'd', 'x', '1');
constexpr std::uint32_t CHUNKTYPE_INDX = fourcc('i', 'n', 'd', 'x');
// The zero bytes in this and the next three ids are where the stream's two digits get or'ed in: at
// the end for "ix", at the front for "db", "dc" and "wb".
constexpr std::uint32_t CHUNKTYPE_IXXX = fourcc('i', 'x', 0, 0);
constexpr std::uint32_t CHUNKTYPE_XXDB = fourcc(0, 0, 'd', 'b');
constexpr std::uint32_t CHUNKTYPE_XXDC = fourcc(0, 0, 'd', 'c');
constexpr std::uint32_t CHUNKTYPE_XXWB = fourcc(0, 0, 'w', 'b');
constexpr std::uint32_t FORMAT_DIB = fourcc('D', 'I', 'B', ' ');
constexpr std::uint32_t FORMAT_RGB = fourcc('R', 'G', 'B', ' ');
constexpr std::uint32_t FORMAT_RAW = fourcc('R', 'A', 'W', ' ');
constexpr std::uint32_t FORMAT_I420 = fourcc('I', '4', '2', '0');
// Bounds the recursion of printf_chunk_recursive, so lists nested without end in a damaged file
// cannot use up the stack.
constexpr int MAX_LIST_DEPTH = 16;
// Chunk ids carry the stream number as two decimal digits, 00 to 99, so a hundred streams is the
// most they can name.
constexpr std::size_t MAX_STREAMS = 100;

constexpr std::uint32_t LISTTYPE_AVI = fourcc('A', 'V', 'I', ' ');
constexpr std::uint32_t LISTTYPE_AVIX = fourcc('A', 'V', 'I', 'X');
constexpr std::uint32_t LISTTYPE_HDRL = fourcc('h', 'd', 'r', 'l');
constexpr std::uint32_t LISTTYPE_STRL = fourcc('s', 't', 'r', 'l');
constexpr std::uint32_t LISTTYPE_MOVI = fourcc('m', 'o', 'v', 'i');

constexpr std::uint32_t STREAMTYPE_VIDS = fourcc('v', 'i', 'd', 's');
constexpr std::uint32_t STREAMTYPE_AUDS = fourcc('a', 'u', 'd', 's');
constexpr std::uint32_t HANDLER_DIB = fourcc('D', 'I', 'B', ' ');

// The size chunk_write lets a RIFF part reach before it starts another. create and
// soundbuf_write_chunk also test single chunks against it.
constexpr std::uint64_t MAX_RIFF_SIZE = 0x7ffffbff; // 2 GiB - 1025 bytes
// A 24-byte index header and 256 entries of 16 bytes, 4120 bytes in all. The space is reserved in
// the file header, so the count here must agree with MAX_INDX_ENTRIES.
constexpr std::uint32_t INDX_SIZE = 24 + 256 * 16;
constexpr std::size_t MAX_INDX_ENTRIES = 256;
// The writer nests at most four deep: RIFF, hdrl, strl and the chunk inside it. In the movie data
// it is three.
constexpr int MAX_CHUNK_DEPTH = 8;
// Chunks with up to this much data are copied behind their header into m_stage and go out in one
// write.
constexpr std::uint32_t STAGED_CHUNK_SIZE = 0x10000;

// A chunk as it lies in the file. The reader fills it from a header; the writer keeps its open
// chunks in the same form.
struct avi_chunk
{
    // Position of the chunk's header, not of its data, which begins 8 bytes later.
    std::uint64_t offset = 0;
    // Data bytes without the 8-byte header or the pad byte. It is 64 bits wide because the root
    // chunk holds the whole file length here.
    std::uint64_t size = 0;
    std::uint32_t type = 0;
    // Zero unless the chunk is a RIFF or a LIST.
    std::uint32_t listtype = 0;
};

// One indexed data chunk of a stream: where its header is and how long it is with that header.
struct avi_chunk_list
{
    std::uint64_t offset = 0;
    // Counts the 8 header bytes too, unlike avi_chunk::size, so users subtract 8 to get the data
    // size.
    std::uint32_t length = 0;
};

// The decoding tables for one Huffyuv component. parse_hfyu builds them from the code lengths, and
// decode_hfyu uses only the two lookups.
struct hfyu_table
{
    // Code length in bits of each byte value, 0 to 31. Zero means that the value has no code.
    std::array<std::uint8_t, 256> lengths{};
    // Codes aligned to the top of 32 bits, so the upper 16 bits index lookup directly.
    std::array<std::uint32_t, 256> codes{};
    // An entry whose low byte is zero is not a finished code: its high byte then gives the block
    // of long_lookup to continue in.
    std::vector<std::uint16_t> lookup;      // by the next 16 bits: value << 8 | length
    std::vector<std::uint16_t> long_lookup; // 65536 per block, for codes above 16 bits
};

struct hfyu_tables
{
    std::uint8_t predictor = 0;
    std::array<hfyu_table, 3> table; // Y, U (even columns), V (odd columns)
};

// One stream, for both directions. The reader fills it from strh, strf and the indexes; create
// fills it from the caller's movie_info, and the writer adds to chunks and samples as it goes.
struct avi_stream
{
    std::uint32_t type = 0;
    std::uint32_t format = 0;
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    // Frames for video. For sound, samples per channel, not counting the silence that pads the
    // last chunk.
    std::uint32_t samples = 0;
    // Chunks in the order they were listed; for video the position in this list is the frame
    // number.
    std::vector<avi_chunk_list> chunks;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    // Empty unless the format chunk carried usable tables; decode_hfyu refuses the stream without
    // them.
    std::shared_ptr<hfyu_tables const> huffyuv;
    std::uint16_t channels = 0;
    std::uint16_t sample_bits = 0;
    std::uint32_t sample_rate = 0;
    // Where write_header put the strh chunk and the index space of this stream, so that finish can
    // rewrite both in place.
    std::uint64_t strh_offset = 0;
    std::uint64_t indx_offset = 0;
};

// Puts the value together byte by byte, so neither the alignment of p nor the byte order of the
// host matters. get32 and get64 build on it.
std::uint16_t get16(std::uint8_t const *p) noexcept
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t get32(std::uint8_t const *p) noexcept
{
    return get16(p) | std::uint32_t(get16(p + 2)) << 16;
}
std::uint64_t get64(std::uint8_t const *p) noexcept
{
    return get32(p) | std::uint64_t(get32(p + 4)) << 32;
}

// Stores the low 16 bits and ignores the rest, which is what lets put32 pass its whole value for
// the lower half.
void put16(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t *p, std::uint32_t v) noexcept
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

void put64(std::uint8_t *p, std::uint64_t v) noexcept
{
    put32(p, std::uint32_t(v));
    put32(p + 4, std::uint32_t(v >> 32));
}

// The data chunk id of stream n: two decimal digits, then the suffix.
std::uint32_t stream_chunk_id(int n, std::uint32_t suffix) noexcept
{
    // The first character sits in the lowest byte, because put32 writes that byte first. Stream 12
    // with the suffix "dc" puts '1' in bits 0-7 and '2' in bits 8-15, and the file reads "12dc".
    return suffix | std::uint32_t('0' + (n / 10) % 10) | std::uint32_t('0' + n % 10) << 8;
}

// Rows of xRGB pixels as packed B, G, R bytes.
void rgb32_to_bgr24_scalar(std::uint32_t const *src, std::uint8_t *dst, std::uint32_t count) noexcept
{
    std::uint32_t x = 0;
    // The words are copied out in host order, which gives the right byte sequence only when the
    // low byte comes first. Other hosts take the byte loop below for the whole row.
    if constexpr (std::endian::native == std::endian::little)
    {
        // four pixels to three words
        for (; x + 4 <= count; x += 4, src += 4, dst += 12)
        {
            // The top byte is masked off because it would otherwise spill into the next pixel.
            // With p0 = 0x112233 and p1 = 0x445566, w0 is 0x66112233, stored as 33 22 11 66: the
            // first pixel whole and the blue of the second.
            std::uint32_t const p0 = src[0] & 0xffffff, p1 = src[1] & 0xffffff;
            std::uint32_t const p2 = src[2] & 0xffffff, p3 = src[3] & 0xffffff;
            std::uint32_t const w0 = p0 | p1 << 24, w1 = p1 >> 8 | p2 << 16, w2 = p2 >> 16 | p3 << 8;
            std::memcpy(dst, &w0, 4);
            std::memcpy(dst + 4, &w1, 4);
            std::memcpy(dst + 8, &w2, 4);
        }
    }
    for (; x < count; ++x, ++src)
    {
        // Reached by the last one to three pixels after the word loop, or by all of them on a
        // big-endian host.
        std::uint32_t const pixel = *src;
        *dst++ = std::uint8_t(pixel);
        *dst++ = std::uint8_t(pixel >> 8);
        *dst++ = std::uint8_t(pixel >> 16);
    }
}

#if defined(__x86_64__)
// Sixteen pixels at a time: each four shuffled to twelve bytes, the four groups packed into three
// vectors. Called only after CPUID has confirmed SSSE3.
__attribute__((target("ssse3"))) void rgb32_to_bgr24_ssse3(std::uint32_t const *src, std::uint8_t *dst,
                                                           std::uint32_t count) noexcept
{
    // Picks bytes 0-2 of each pixel and skips the fourth. The -1 entries clear the top four bytes,
    // which is what allows neighbouring groups to be joined with a plain OR.
    __m128i const shuffle = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::uint32_t x = 0;
    // Each round reads 64 bytes and writes exactly 48, so it never touches memory past the pixels
    // counted by x.
    for (; x + 16 <= count; x += 16, src += 16, dst += 48)
    {
        __m128i const a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(src)), shuffle);
        __m128i const b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(src + 4)), shuffle);
        __m128i const c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(src + 8)), shuffle);
        __m128i const d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(src + 12)), shuffle);
        // Each group has 12 useful bytes, so 48 bytes fill three vectors: all of a with 4 bytes of
        // b, the other 8 of b with 8 of c, the last 4 of c with all of d.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16),
                         _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32),
                         _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    // src and dst have already moved on, so the scalar routine gets just the remaining pixels,
    // fewer than sixteen.
    rgb32_to_bgr24_scalar(src, dst, count - x);
}
#endif

void rgb32_to_bgr24(std::uint32_t const *src, std::uint8_t *dst, std::uint32_t count) noexcept
{
#if defined(__x86_64__)
    // The processor is asked once, on the first call; later rows only test the stored answer.
    static bool const ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return rgb32_to_bgr24_ssse3(src, dst, count);
#endif
    rgb32_to_bgr24_scalar(src, dst, count);
}

// Reader and writer in one class, told apart by m_mode. A writer keeps two chunks open between
// calls, the RIFF part and its movi list, and everything appended goes at m_write_offset inside
// them. A reader fills m_streams once in read_movie_data and then fetches chunks by their listed
// offsets.
class avi_file_impl : public avi_file
{
public:
    avi_file_impl(osd_file::ptr &&file, movie_info const &info) : m_file(std::move(file)), m_info(info) {}
    // The reader sets mode 1, so close does not try to finish the file, and gives the root chunk
    // the file length as its bound for all later reads.
    avi_file_impl(osd_file::ptr &&file, std::uint64_t length) : m_file(std::move(file)), m_mode(1)
    {
        m_root_chunk.size = length;
    }
    // Finishes a file its owner did not close. The result is lost here, so a caller who needs to
    // know about write errors must call close itself.
    ~avi_file_impl() override
    {
        if (!m_closed)
            close();
    }

    movie_info const &get_movie_info() const noexcept override { return m_info; }
    // Rounds up, so a sample belongs to the frame during which it starts. With 48000 Hz sound and
    // video at 30000/1001, frame 1 begins at 1601.6, which gives sample 1602, and frame 2 at
    // 3203.2, which gives 3204. The product is formed in 64 bits, since 32 would overflow within
    // seconds of video.
    std::uint32_t first_sample_in_frame(std::uint32_t framenum) const noexcept override
    {
        std::uint64_t const product = std::uint64_t(m_info.audio_sample_rate) * m_info.video_scale * framenum;
        return std::uint32_t((product + m_info.video_rate - 1) / m_info.video_rate);
    }

    void printf_chunks() override { printf_chunk_recursive(m_root_chunk, 0, 0); }
    error read_uncompressed_video_frame(std::uint32_t framenum, bitmap_argb32 &bitmap) override;
    error read_video_frame(std::uint32_t framenum, bitmap_yuy16 &bitmap) override;
    error read_sound_samples(int channel, std::uint32_t firstsample, std::uint32_t numsamples,
                             std::int16_t *output) override;
    error append_video_frame(bitmap_yuy16 &bitmap) override;
    error append_video_frame(bitmap_rgb32 &bitmap) override;
    error append_sound_samples(int channel, std::int16_t const *samples, std::uint32_t numsamples,
                               std::uint32_t sampleskip) override;
    error close() override;

    error write_header();
    error read_movie_data();

private:
    // reading
    error read_at(std::uint64_t offset, void *data, std::uint64_t length) noexcept;
    error get_next_chunk_internal(avi_chunk const &container, std::uint64_t offset, avi_chunk &chunk) noexcept;
    error find_first_chunk(std::uint32_t type, avi_chunk const &container, avi_chunk &result) noexcept;
    error find_next_chunk(std::uint32_t type, avi_chunk const &container, avi_chunk &result) noexcept;
    error read_chunk_data(avi_chunk const &chunk, std::vector<std::uint8_t> &data);
    error read_list_entry(avi_chunk_list const &chunk, std::uint32_t chunkid, std::uint8_t *&data);
    error parse_strl(avi_chunk const &strl, avi_stream &stream);
    error parse_indx_chunk(avi_stream &stream, avi_chunk const &indx, bool nested);
    error parse_hfyu(avi_stream &stream, std::vector<std::uint8_t> const &strf);
    error decode_hfyu(avi_stream const &stream, std::uint8_t const *data, std::uint32_t size, bitmap_yuy16 &bitmap);
    void printf_chunk_recursive(avi_chunk const &container, int indent, int depth);
    int video_stream_index() const noexcept;
    avi_stream *sound_stream_for_channel(int channel, int &index, int &first) noexcept;

    // create fills the streams and the sound buffer directly before it has the header written.
    friend class avi_file;

    avi_stream *video_stream() noexcept { return m_streams.empty() ? nullptr : &m_streams[0]; }
    // create adds the sound stream second, so index 1 is right for a file being written. The
    // reading methods go through sound_stream_for_channel instead, because a file may order its
    // streams differently.
    avi_stream *sound_stream() noexcept { return m_streams.size() > 1 ? &m_streams[1] : nullptr; }

    error write_at(std::uint64_t offset, void const *data, std::size_t length) noexcept;
    error push_chunk(std::uint32_t type, std::uint32_t listtype, std::uint32_t size) noexcept;
    error chunk_open(std::uint32_t type, std::uint32_t listtype, std::uint32_t size);
    error chunk_close();
    // Writes one complete chunk at the write offset, starting a new part first if it would not
    // fit. `offset` receives the position of the chunk's header, taken after any such change of
    // part.
    error chunk_write(std::uint32_t type, void const *data, std::uint32_t size, std::uint64_t *offset = nullptr,
                      bool headroom = false);
    error rewrite_chunk(std::uint64_t at, std::uint32_t type, void const *data, std::uint32_t size,
                        bool headroom = false);
    error start_new_part();
    error add_chunk(avi_stream &stream, std::uint64_t offset, std::uint32_t size);
    std::uint8_t *temp_buffer(std::size_t size);

    error write_avih_chunk(bool initial);
    error write_strh_chunk(avi_stream &stream, bool initial);
    error write_strf_chunk(avi_stream const &stream);
    error write_indx_chunk(avi_stream &stream, int index, bool initial);
    error write_idx1_chunk();
    error soundbuf_write_chunk(std::uint32_t framenum);
    error soundbuf_flush(bool only_flush_full);
    error finish();

    osd_file::ptr m_file;
    // 2 for a file being written, 1 for one being read.
    int m_mode = 2;
    movie_info m_info;
    // Scratch space shared by many methods. A pointer into it holds only until the next
    // temp_buffer call, which may move or reuse it.
    std::vector<std::uint8_t> m_temp_buffer;
    std::vector<std::uint8_t> m_stage; // a small chunk with its header, written at once
    std::vector<avi_stream> m_streams;
    // The whole file seen as a container. The walking methods recognise it by its address, so it
    // must be passed by reference and never as a copy. Its size stays zero in a writer, which
    // makes the chunk reads fail there.
    avi_chunk m_root_chunk;
    // Where the next chunk begins. rewrite_chunk moves it away for a moment and puts it back.
    std::uint64_t m_write_offset = 0;
    // Start of the current RIFF part. Zero also serves as the sign that the file still has one
    // part, which decides between idx1 and the OpenDML indexes.
    std::uint64_t m_riff_base = 0;
    // The open chunks, outermost first; chunk_close needs each one's start to work out its size.
    std::array<avi_chunk, MAX_CHUNK_DEPTH> m_chunk_stack{};
    int m_chunk_depth = 0;
    // Header of the current movi list. The offsets in idx1 are counted from 8 bytes past it.
    std::uint64_t m_movi_offset = 0;
    std::uint64_t m_avih_offset = 0;
    // Interleaved samples not yet in the file, the oldest at the front. Positions beyond the
    // fuller channel hold zeros.
    std::vector<std::int16_t> m_sound_buffer;
    // Counted in samples per channel, not in array elements.
    std::uint32_t m_sound_capacity = 0;
    // Samples waiting in each channel. The two may differ, because the channels are appended
    // separately.
    std::array<std::int32_t, 2> m_channel_fill{};
    // Index in the sound stream's chunk list of the first chunk that still holds placeholder data.
    std::int32_t m_next_sound_chunk = 0;
    // How many frames' worth of sound is placed ahead of the first picture.
    std::int32_t m_sound_lead_frames = 0;
    bool m_rewriting = false; // a chunk is rewritten in place: no part check
    bool m_closed = false;
};

std::uint8_t *avi_file_impl::temp_buffer(std::size_t size)
{
    // Grows to twice the request, so slightly larger requests later on need no new allocation. It
    // does not shrink before close.
    if (m_temp_buffer.size() < size)
        m_temp_buffer.resize(size * 2);
    return m_temp_buffer.data();
}

error avi_file_impl::write_at(std::uint64_t offset, void const *data, std::size_t length) noexcept
{
    auto const *bytes = static_cast<std::uint8_t const *>(data);
    while (length)
    {
        // The file layer takes 32-bit lengths, so long writes go out in pieces of at most 1 GiB. A
        // short write counts as a failure.
        std::uint32_t const part = std::uint32_t(std::min<std::size_t>(length, 0x40000000));
        std::uint32_t actual = 0;
        if (m_file->write(bytes, offset, part, actual) || actual != part)
            return error::WRITE_ERROR;
        bytes += part;
        offset += part;
        length -= part;
    }
    return error::SUCCESS;
}

// A chunk that begins at the write offset joins the open ones.
error avi_file_impl::push_chunk(std::uint32_t type, std::uint32_t listtype, std::uint32_t size) noexcept
{
    if (m_chunk_depth >= MAX_CHUNK_DEPTH)
        return error::STACK_OVERFLOW;
    avi_chunk &chunk = m_chunk_stack[m_chunk_depth++];
    chunk.offset = m_write_offset;
    chunk.size = size;
    chunk.type = type;
    chunk.listtype = listtype;
    return error::SUCCESS;
}

// Writes a header and leaves the chunk open, so that what follows becomes its contents. The size
// may be a zero placeholder, since chunk_close corrects it.
error avi_file_impl::chunk_open(std::uint32_t type, std::uint32_t listtype, std::uint32_t size)
{
    if (error err = push_chunk(type, listtype, size); err != error::SUCCESS)
        return err;

    std::uint8_t header[12];
    put32(header, type);
    put32(header + 4, size);
    put32(header + 8, listtype);
    // Only the two container types have a list type after the size. It counts as part of their
    // contents, as chunk_close measures from 8 bytes after the start.
    std::size_t const length = (type == CHUNKTYPE_RIFF || type == CHUNKTYPE_LIST) ? 12 : 8;
    if (error err = write_at(m_write_offset, header, length); err != error::SUCCESS)
    {
        --m_chunk_depth; // a failed write leaves the open chunks as they were
        return err;
    }
    m_write_offset += length;
    return error::SUCCESS;
}

error avi_file_impl::chunk_close()
{
    // Closes the innermost chunk, so calls must pair with the opens in reverse order. The size
    // comes from how far the write offset has moved: a chunk begun at 100 with 5 bytes of data
    // ends at 113, giving 113 - 108 = 5.
    avi_chunk &chunk = m_chunk_stack[--m_chunk_depth];
    std::uint64_t const size = m_write_offset - (chunk.offset + 8);
    if (size > 0xffffffffu)
        return error::INVALID_DATA;
    // A chunk opened with its true size needs no second write; only containers and other guesses
    // are patched.
    if (size != chunk.size)
    {
        std::uint8_t buffer[4];
        put32(buffer, std::uint32_t(size));
        if (error err = write_at(chunk.offset + 4, buffer, 4); err != error::SUCCESS)
            return err;
    }
    // Chunks start on even offsets. The pad byte is left out of this chunk's size but counts
    // towards the container around it, which is measured later.
    m_write_offset += size & 1;
    return error::SUCCESS;
}

error avi_file_impl::start_new_part()
{
    // On entry exactly two chunks are open, the RIFF part and its movi list, and on success it is
    // again two, now those of the new part.
    if (error err = chunk_close(); err != error::SUCCESS) // movi
        return err;
    // Only the first part carries an idx1. It goes after movi is closed and before the RIFF is, so
    // it lies beside movi inside the part.
    if (m_riff_base == 0)
    {
        if (error err = write_idx1_chunk(); err != error::SUCCESS)
            return err;
    }
    if (error err = chunk_close(); err != error::SUCCESS) // RIFF
        return err;
    // From here on the base is nonzero, which stops a second idx1 and makes write_indx_chunk
    // produce real indexes at the end.
    m_riff_base = m_write_offset;
    if (error err = chunk_open(CHUNKTYPE_RIFF, LISTTYPE_AVIX, 0); err != error::SUCCESS)
        return err;
    m_movi_offset = m_write_offset;
    return chunk_open(CHUNKTYPE_LIST, LISTTYPE_MOVI, 0);
}

// With headroom, the 8 bytes before data are free for the chunk's header.
error avi_file_impl::chunk_write(std::uint32_t type, void const *data, std::uint32_t size, std::uint64_t *offset,
                                 bool headroom)
{
    // The part check. Rewrites skip it, because they reuse space that is already counted.
    if (!m_rewriting && m_write_offset >= m_riff_base)
    {
        std::uint64_t reserved = 0;
        // While the first part is open, room is held back for its idx1: 8 bytes of header and 16
        // for each chunk listed so far. Later parts have no idx1 and reserve nothing.
        if (type != CHUNKTYPE_IDX1 && m_riff_base == 0)
        {
            std::uint64_t entries = 0;
            for (auto const &stream : m_streams)
                entries += stream.chunks.size();
            reserved = 8 + 16 * entries;
        }
        // With 3071 bytes left below the limit and 100 chunks listed, 1608 are reserved: a chunk
        // of 1463 bytes still goes into this part, one of 1464 starts the next.
        if (reserved + size + (m_write_offset - m_riff_base) > MAX_RIFF_SIZE)
        {
            if (error err = start_new_part(); err != error::SUCCESS)
                return err;
        }
    }
    // Set only now, since a new part moves the write offset.
    if (offset)
        *offset = m_write_offset;

    // The header and the data go out in one write where they can sit together.
    std::uint8_t *whole = nullptr;
    // The caller's buffer is written to here, in the 8 bytes before data, despite the const
    // pointer. Callers therefore ask temp_buffer for size + 8 and pass the address 8 bytes in.
    if (headroom)
        whole = static_cast<std::uint8_t *>(const_cast<void *>(data)) - 8;
    else if (size <= STAGED_CHUNK_SIZE)
    {
        try
        {
            // Allocated once at its full size, so later small chunks never need memory.
            if (m_stage.size() < std::size_t(size) + 8)
                m_stage.resize(STAGED_CHUNK_SIZE + 8);
        }
        catch (std::bad_alloc const &)
        {
            return error::OUT_OF_MEMORY;
        }
        whole = m_stage.data();
        if (size)
            std::memcpy(whole + 8, data, size);
    }
    if (whole)
    {
        // Since the declared size is the true one, the chunk_close below writes nothing and merely
        // pads to an even offset.
        if (error err = push_chunk(type, 0, size); err != error::SUCCESS)
            return err;
        put32(whole, type);
        put32(whole + 4, size);
        if (error err = write_at(m_write_offset, whole, std::size_t(size) + 8); err != error::SUCCESS)
        {
            // The entry is dropped and the write offset has not moved, so the next chunk will take
            // the same place.
            --m_chunk_depth;
            return err;
        }
        m_write_offset += std::uint64_t(size) + 8;
        return chunk_close();
    }

    // Large data without headroom: copying it would cost more than a separate write for the
    // header.
    if (error err = chunk_open(type, 0, size); err != error::SUCCESS)
        return err;
    if (size)
    {
        if (error err = write_at(m_write_offset, data, size); err != error::SUCCESS)
        {
            // the object stays usable: the next chunk goes where this one began
            --m_chunk_depth;
            m_write_offset -= 8;
            return err;
        }
    }
    m_write_offset += size;
    return chunk_close();
}

// Rewrites a chunk of unchanged size at an earlier offset; the layout around it stays.
error avi_file_impl::rewrite_chunk(std::uint64_t at, std::uint32_t type, void const *data, std::uint32_t size,
                                   bool headroom)
{
    std::uint64_t const saved = m_write_offset;
    m_write_offset = at;
    // Without this flag a rewrite could trip the part check and start a new part at the old
    // offset, in the middle of existing data.
    m_rewriting = true;
    error const err = chunk_write(type, data, size, nullptr, headroom);
    m_rewriting = false;
    // Restored on failure as well, so appending goes on at the real end. The size must match the
    // chunk being replaced, but the type may change, as when reserved JUNK becomes indx.
    m_write_offset = saved;
    return err;
}

error avi_file_impl::add_chunk(avi_stream &stream, std::uint64_t offset, std::uint32_t size)
{
    try
    {
        // Grows by a fixed 1000 entries each time instead of leaving the growth to the vector.
        if (stream.chunks.size() == stream.chunks.capacity())
            stream.chunks.reserve(stream.chunks.size() + 1000);
        // The length is stored with the header included, so size must not exceed 0xffffffff - 8 or
        // the sum wraps. read_movie_data checks that for idx1 entries.
        stream.chunks.push_back({offset, size + 8});
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    return error::SUCCESS;
}

error avi_file_impl::write_avih_chunk(bool initial)
{
    avi_stream const &video = m_streams[0];
    std::uint8_t buffer[56] = {};
    // Microseconds per frame, rounded down: a scale of 1001 and a rate of 30000 give 33366. The
    // division needs a nonzero rate, which create insists on.
    put32(buffer + 0, std::uint32_t(std::uint64_t(video.scale) * 1000000 / video.rate));
    put32(buffer + 12, 0x110);
    put32(buffer + 16, video.samples);
    put32(buffer + 24, std::uint32_t(m_streams.size()));
    put32(buffer + 32, video.width);
    put32(buffer + 36, video.height);
    // Written twice. The first call notes where the chunk lies, and the second puts the final
    // frame count into the same 56 bytes.
    if (initial)
    {
        m_avih_offset = m_write_offset;
        return chunk_write(CHUNKTYPE_AVIH, buffer, sizeof(buffer));
    }
    return rewrite_chunk(m_avih_offset, CHUNKTYPE_AVIH, buffer, sizeof(buffer));
}

error avi_file_impl::write_strh_chunk(avi_stream &stream, bool initial)
{
    std::uint8_t buffer[56] = {};
    bool const video = stream.type == STREAMTYPE_VIDS;
    // Bytes for one sample of all channels: 16 / 8 * 2 = 4 for 16-bit stereo. It is zero for
    // video.
    std::uint32_t const blockalign = stream.sample_bits / 8 * stream.channels;
    put32(buffer + 0, stream.type);
    put32(buffer + 4, video ? HANDLER_DIB : 0);
    put32(buffer + 20, stream.scale);
    put32(buffer + 24, stream.rate);
    // Still zero when the header is first written; the real count is known only when finish
    // rewrites the chunk.
    put32(buffer + 32, stream.samples);
    // A suggested read buffer: four bytes per pixel for video, one second of data for sound.
    put32(buffer + 36, video ? stream.width * stream.height * 4 : stream.sample_rate * blockalign);
    put32(buffer + 40, 10000);
    // Sound has a fixed sample size. Video has zero here, as each chunk is one frame.
    put32(buffer + 44, video ? 0 : blockalign);
    if (video)
    {
        put16(buffer + 52, stream.width);
        put16(buffer + 54, stream.height);
    }
    if (initial)
    {
        stream.strh_offset = m_write_offset;
        return chunk_write(CHUNKTYPE_STRH, buffer, sizeof(buffer));
    }
    return rewrite_chunk(stream.strh_offset, CHUNKTYPE_STRH, buffer, sizeof(buffer));
}

error avi_file_impl::write_strf_chunk(avi_stream const &stream)
{
    if (stream.type == STREAMTYPE_VIDS)
    {
        std::uint8_t buffer[40] = {};
        put32(buffer + 0, 40);
        put32(buffer + 4, stream.width);
        // A positive height means that RGB rows are stored bottom row first, which is why
        // append_video_frame turns the picture over for RGB.
        put32(buffer + 8, stream.height);
        put16(buffer + 12, 1);
        put16(buffer + 14, stream.depth);
        put32(buffer + 16, stream.format);
        put32(buffer + 20, stream.width * stream.height * stream.depth / 8);
        return chunk_write(CHUNKTYPE_STRF, buffer, sizeof(buffer));
    }
    std::uint8_t buffer[16] = {};
    std::uint32_t const blockalign = stream.sample_bits / 8 * stream.channels;
    put16(buffer + 0, 1);
    put16(buffer + 2, stream.channels);
    put32(buffer + 4, stream.sample_rate);
    put32(buffer + 8, stream.sample_rate * blockalign);
    put16(buffer + 12, blockalign);
    // A constant suffices because create accepts no other sample size.
    put16(buffer + 14, 16);
    return chunk_write(CHUNKTYPE_STRF, buffer, sizeof(buffer));
}

// Called twice per stream. The first call reserves space in the header. The second leaves it as
// JUNK in a file of one part; otherwise it appends one or more "ix" chunks listing the stream's
// data and fills the reserved space with an index of those.
error avi_file_impl::write_indx_chunk(avi_stream &stream, int index, bool initial)
{
    std::vector<std::uint8_t> indx;
    try
    {
        indx.assign(INDX_SIZE, 0);
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    if (initial)
    {
        stream.indx_offset = m_write_offset;
        // Typed JUNK so that readers pass over the space for as long as it holds no index.
        return chunk_write(CHUNKTYPE_JUNK, indx.data(), INDX_SIZE);
    }
    if (m_riff_base == 0)
        return rewrite_chunk(stream.indx_offset, CHUNKTYPE_JUNK, indx.data(), INDX_SIZE);

    // Must be the same id append_video_frame used: "db" for format 0, "dc" for the YUV formats.
    std::uint32_t const chunkid = stream_chunk_id(
        index, stream.type == STREAMTYPE_VIDS ? (stream.format ? CHUNKTYPE_XXDC : CHUNKTYPE_XXDB) : CHUNKTYPE_XXWB);
    // At least 1, because a video stream has no sample size and the value is a divisor below.
    std::uint32_t const blockalign = std::max<std::uint32_t>(stream.sample_bits / 8 * stream.channels, 1);
    std::uint32_t const ixtype =
        CHUNKTYPE_IXXX | std::uint32_t('0' + (index / 10) % 10) << 16 | std::uint32_t('0' + index % 10) << 24;
    std::size_t entries = 0;
    std::vector<std::uint8_t> ix;
    for (std::size_t first = 0; first < stream.chunks.size();)
    {
        // the chunks whose headers lie in one 4 GiB span
        std::uint64_t const base = stream.chunks[first].offset & ~std::uint64_t(0xffffffff);
        std::size_t last = first;
        std::uint64_t bytes = 0;
        while (last < stream.chunks.size() && (stream.chunks[last].offset & ~std::uint64_t(0xffffffff)) == base)
            bytes += stream.chunks[last++].length - 8;
        // The reserved space cannot grow, so more spans than it has entries for are an error.
        if (entries == MAX_INDX_ENTRIES)
            return error::WRITE_ERROR;
        std::size_t const count = last - first;
        try
        {
            ix.assign(24 + 8 * count, 0);
        }
        catch (std::bad_alloc const &)
        {
            return error::OUT_OF_MEMORY;
        }
        // Two 32-bit words per entry and, in byte 3, type 1 for an index of chunks.
        // parse_indx_chunk checks both when reading.
        put16(&ix[0], 2);
        ix[3] = 1;
        put32(&ix[4], std::uint32_t(count));
        put32(&ix[8], chunkid);
        put64(&ix[12], base);
        for (std::size_t k = 0; k < count; ++k)
        {
            avi_chunk_list const &chunk = stream.chunks[first + k];
            // Points at the data, 8 bytes past the header. parse_indx_chunk takes those 8 off
            // again.
            put32(&ix[24 + 8 * k], std::uint32_t(chunk.offset + 8 - base));
            put32(&ix[28 + 8 * k], chunk.length - 8);
        }
        // past the part limit if need be: no new part is started for the indexes
        std::uint64_t ixoffset = m_write_offset;
        m_rewriting = true;
        error const err = chunk_write(ixtype, ix.data(), std::uint32_t(ix.size()), &ixoffset);
        m_rewriting = false;
        if (err != error::SUCCESS)
            return err;

        std::uint8_t *const entry = &indx[24 + 16 * entries++];
        put64(entry, ixoffset);
        put32(entry + 8, std::uint32_t(ix.size() + 8));
        // The span's length in the stream's own units: frames for video, samples for sound. 6400
        // bytes of 16-bit stereo count as 6400 / 4 = 1600.
        put32(entry + 12, stream.type == STREAMTYPE_VIDS ? std::uint32_t(count) : std::uint32_t(bytes / blockalign));
        first = last;
    }
    if (!entries)
        return rewrite_chunk(stream.indx_offset, CHUNKTYPE_JUNK, indx.data(), INDX_SIZE);
    // Four words per entry; the type byte stays zero, marking an index of indexes. The chunk type
    // changes from JUNK to indx only now, when the contents are complete.
    put16(&indx[0], 4);
    put32(&indx[4], std::uint32_t(entries));
    put32(&indx[8], chunkid);
    return rewrite_chunk(stream.indx_offset, CHUNKTYPE_INDX, indx.data(), INDX_SIZE);
}

// Lists the chunks of both streams in file order. It runs while the file still has one part, so
// the chunk lists hold nothing outside this movi list.
error avi_file_impl::write_idx1_chunk()
{
    avi_stream const &video = m_streams[0];
    avi_stream const *const sound = m_streams.size() > 1 ? &m_streams[1] : nullptr;
    std::size_t const total = video.chunks.size() + (sound ? sound->chunks.size() : 0);
    if (16 * std::uint64_t(total) > 0xffffffffu)
        return error::INVALID_DATA;
    std::uint8_t *buffer;
    try
    {
        // Never asks for zero bytes, so an empty movie still gets a valid pointer.
        buffer = temp_buffer(std::max<std::size_t>(16 * total, 1));
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    std::uint32_t const videoid = stream_chunk_id(0, video.format ? CHUNKTYPE_XXDC : CHUNKTYPE_XXDB);
    std::uint32_t const soundid = stream_chunk_id(1, CHUNKTYPE_XXWB);
    std::size_t v = 0, s = 0;
    for (std::size_t i = 0; i < total; ++i)
    {
        // merged by offset, stream 0 first on ties
        bool const take_video = v < video.chunks.size() && (!sound || s >= sound->chunks.size() ||
                                                            video.chunks[v].offset <= sound->chunks[s].offset);
        avi_chunk_list const &chunk = take_video ? video.chunks[v++] : sound->chunks[s++];
        std::uint8_t *const entry = buffer + 16 * i;
        put32(entry, take_video ? videoid : soundid);
        put32(entry + 4, 0x10);
        // Relative to the list type of movi, not to the start of the file: the first chunk, 12
        // bytes after the list's header began, gets 4. read_movie_data adds the same base back.
        put32(entry + 8, std::uint32_t(chunk.offset - (m_movi_offset + 8)));
        put32(entry + 12, chunk.length - 8);
    }
    return chunk_write(CHUNKTYPE_IDX1, buffer, std::uint32_t(16 * total));
}

// Reserves the sound chunk that goes in front of a video frame. Its contents are provisional:
// soundbuf_flush later writes the real samples over it, once enough have arrived.
error avi_file_impl::soundbuf_write_chunk(std::uint32_t framenum)
{
    avi_stream *const sound = sound_stream();
    if (!sound)
        return error::SUCCESS;
    std::uint32_t const lead = std::uint32_t(m_sound_lead_frames);
    // Frame 0 gets the whole lead at once, later frames the sound of a single frame. At 48000 Hz
    // and 30 frames a second the lead is 23 frames, so the first chunk takes 36800 samples and the
    // others 1600 each.
    std::uint32_t const samples =
        framenum == 0 ? first_sample_in_frame(lead)
                      : first_sample_in_frame(framenum + lead + 1) - first_sample_in_frame(framenum + lead);
    if (!samples)
        return error::SUCCESS; // nothing to reserve: the waiting samples fill the next chunk
    std::uint64_t const size = std::uint64_t(samples) * sound->channels * 2;
    // Also ensures that the later conversions of the size to 32 bits lose nothing.
    if (size > MAX_RIFF_SIZE)
        return error::INVALID_DATA;

    // placeholder contents: the front of the sound buffer, zeros past it
    std::uint8_t *placeholder;
    try
    {
        placeholder = temp_buffer(std::size_t(size) + 8) + 8;
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    // Counted in bytes, while the sound buffer counts 16-bit values, hence the factor of two.
    std::size_t const have = std::min<std::size_t>(std::size_t(size), m_sound_buffer.size() * 2);
    std::memcpy(placeholder, m_sound_buffer.data(), have);
    std::memset(placeholder + have, 0, std::size_t(size) - have);

    std::uint64_t offset = 0;
    if (error err = chunk_write(stream_chunk_id(1, CHUNKTYPE_XXWB), placeholder, std::uint32_t(size), &offset, true);
        err != error::SUCCESS)
        return err;
    // Listed only after the write has succeeded, so soundbuf_flush never fills a chunk that is not
    // in the file.
    return add_chunk(*sound, offset, std::uint32_t(size));
}

// Moves waiting samples into the reserved chunks, oldest first. With only_flush_full it stops at
// the first chunk it cannot fill: 4000 samples and chunks of 1600 write two chunks and leave 800
// at the front of the buffer. Without it, at the end of the file, every reserved chunk is settled:
// the last partial one is padded with zeros and the empty ones become JUNK.
error avi_file_impl::soundbuf_flush(bool only_flush_full)
{
    avi_stream *const sound = sound_stream();
    if (!sound)
        return error::SUCCESS;
    std::uint32_t const channels = sound->channels;
    // Samples are interleaved, so in stereo just those that both channels have delivered can go
    // out.
    std::int32_t const fill = channels == 2 ? std::min(m_channel_fill[0], m_channel_fill[1]) : m_channel_fill[0];
    std::uint32_t available = std::min<std::uint32_t>(std::uint32_t(std::max(fill, 0)), m_sound_capacity);
    std::uint32_t consumed = 0;
    std::vector<std::size_t> junked;
    error result = error::SUCCESS;

    std::size_t chunknum = std::size_t(m_next_sound_chunk);
    for (; chunknum < sound->chunks.size(); ++chunknum)
    {
        avi_chunk_list const chunk = sound->chunks[chunknum];
        std::uint32_t const chunksamples = (chunk.length - 8) / (channels * 2);
        if (only_flush_full && available < chunksamples)
            break;
        bool junk = false;
        if (!only_flush_full)
        {
            if (available == 0)
            {
                junk = true;
            }
            else if (available < chunksamples)
            {
                // The padding is made inside the sound buffer itself, so the whole chunk has to
                // fit there behind what was already consumed.
                if (std::uint64_t(consumed) + chunksamples > m_sound_capacity)
                {
                    result = error::SOUND_BUFFER_OVERFLOW;
                    break;
                }
                // Zeros start where the shorter channel ends, for both channels, so anything the
                // fuller one has beyond that point within this chunk is overwritten.
                std::fill(m_sound_buffer.begin() + std::size_t(consumed + available) * channels,
                          m_sound_buffer.begin() + std::size_t(consumed + chunksamples) * channels, std::int16_t(0));
            }
        }

        std::uint32_t const bytes = chunksamples * channels * 2;
        if (junk)
        {
            std::uint8_t *zeros;
            try
            {
                zeros = temp_buffer(std::size_t(bytes) + 8) + 8;
                // Remembered here and removed from the list after the loop, as erasing now would
                // shift the indexes the loop runs on.
                junked.push_back(chunknum);
            }
            catch (std::bad_alloc const &)
            {
                result = error::OUT_OF_MEMORY;
                break;
            }
            std::memset(zeros, 0, bytes);
            // Same size, other type: the space remains, but players no longer take it for sound.
            result = rewrite_chunk(chunk.offset, CHUNKTYPE_JUNK, zeros, bytes, true);
        }
        else
        {
            // Written without headroom, because the 8 bytes before these samples may be samples
            // too.
            result = rewrite_chunk(chunk.offset, stream_chunk_id(1, CHUNKTYPE_XXWB),
                                   &m_sound_buffer[std::size_t(consumed) * channels], bytes);
        }
        if (result != error::SUCCESS)
            break;

        if (available > 0)
        {
            // Padding is not counted, so the sample count in the header is the sound really
            // delivered.
            std::uint32_t const counted = std::min(available, chunksamples);
            sound->samples += counted;
            m_info.audio_samples += counted;
        }
        if (!junk)
        {
            consumed += chunksamples;
            available = available > chunksamples ? available - chunksamples : 0;
        }
    }

    if (consumed)
    {
        // Past the fuller channel the buffer holds only zeros: just the samples in use move down.
        std::int32_t const fullest = std::max({m_channel_fill[0], m_channel_fill[1], std::int32_t(consumed)});
        std::size_t const used = std::min(std::size_t(fullest) * channels, m_sound_buffer.size());
        std::size_t const values = std::size_t(consumed) * channels;
        std::move(m_sound_buffer.begin() + std::ptrdiff_t(values), m_sound_buffer.begin() + std::ptrdiff_t(used),
                  m_sound_buffer.begin());
        // The places freed by the move are cleared, to keep the rule that unused positions are
        // silent.
        std::fill(m_sound_buffer.begin() + std::ptrdiff_t(used - values), m_sound_buffer.begin() + std::ptrdiff_t(used),
                  std::int16_t(0));
        // Held at zero, because a padded chunk consumes more samples than the channel had.
        for (auto &channel_fill : m_channel_fill)
            channel_fill = std::max<std::int32_t>(channel_fill - std::int32_t(consumed), 0);
    }
    m_next_sound_chunk = std::int32_t(chunknum);
    // From the back, so the positions still to be erased stay right. The next chunk's index drops
    // by one for each removed entry before it.
    for (auto it = junked.rbegin(); it != junked.rend(); ++it)
    {
        sound->chunks.erase(sound->chunks.begin() + std::ptrdiff_t(*it));
        if (std::size_t(m_next_sound_chunk) > *it)
            --m_next_sound_chunk;
    }
    return result;
}

// Takes a bitmap of any size: it is cropped to the frame, or filled up with black at the right and
// the bottom.
error avi_file_impl::append_video_frame(bitmap_rgb32 &bitmap)
{
    avi_stream &stream = m_streams[0];
    if (stream.format != 0 || stream.depth != 24)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    // The sound for a frame must come before the picture, so its chunk is reserved first, numbered
    // by the frames already listed.
    std::uint32_t const framenum = std::uint32_t(stream.chunks.size());
    if (error err = soundbuf_write_chunk(framenum); err != error::SUCCESS)
        return err;

    // No row padding is needed: create rounds the width down to a multiple of 4, so width * 3 is a
    // multiple of 4 as well. A width of 322 becomes 320, and 960 bytes a row.
    std::size_t const rowbytes = std::size_t(stream.width) * 3;
    std::size_t const size = rowbytes * stream.height;
    std::uint8_t *buffer;
    try
    {
        // The 8 spare bytes in front take the chunk header, so header and frame go out in one
        // write.
        buffer = temp_buffer(size + 8) + 8;
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    std::uint32_t const bw = std::uint32_t(std::max(bitmap.width(), 0));
    std::uint32_t const bh = std::uint32_t(std::max(bitmap.height(), 0));
    for (std::uint32_t y = 0; y < stream.height; ++y)
    {
        // The first bitmap row goes to the last place, as the positive height in the format chunk
        // calls for.
        std::uint8_t *dst = buffer + rowbytes * (stream.height - 1 - y);
        std::uint32_t const copy = y < bh ? std::min(bw, stream.width) : 0;
        if (copy)
        {
            rgb32_to_bgr24(bitmap.pix(s32(y)), dst, copy);
            dst += std::size_t(copy) * 3;
        }
        std::memset(dst, 0, std::size_t(stream.width - copy) * 3);
    }

    std::uint64_t offset = 0;
    if (error err = chunk_write(stream_chunk_id(0, CHUNKTYPE_XXDB), buffer, std::uint32_t(size), &offset, true);
        err != error::SUCCESS)
        return err;
    if (error err = add_chunk(stream, offset, std::uint32_t(size)); err != error::SUCCESS)
        return err;
    // Both counts are taken from the chunk list, so a frame that failed to be written or listed is
    // not counted.
    stream.samples = m_info.video_frames = std::uint32_t(stream.chunks.size());
    return error::SUCCESS;
}

error avi_file_impl::append_video_frame(bitmap_yuy16 &bitmap)
{
    avi_stream &stream = m_streams[0];
    if (stream.format != avi_file::FORMAT_UYVY && stream.format != avi_file::FORMAT_VYUY &&
        stream.format != avi_file::FORMAT_YUY2)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    // Unlike the RGB version, this one does not pad: the bitmap must cover the whole frame, though
    // it may be larger.
    if (bitmap.width() < 0 || bitmap.height() < 0 || std::uint32_t(bitmap.width()) < stream.width ||
        std::uint32_t(bitmap.height()) < stream.height)
        return error::INVALID_BITMAP;
    std::uint32_t const framenum = std::uint32_t(stream.chunks.size());
    if (error err = soundbuf_write_chunk(framenum); err != error::SUCCESS)
        return err;

    std::size_t const size = std::size_t(stream.width) * stream.height * 2;
    std::uint8_t *buffer;
    try
    {
        buffer = temp_buffer(std::max<std::size_t>(size, 1));
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    // For UYVY the low byte of a pixel, the chroma, comes first: 0x8010 is stored as 10 80. For
    // YUY2 the luma in the high byte comes first.
    bool const low_first = stream.format == avi_file::FORMAT_UYVY;
    std::uint8_t *dst = buffer;
    for (std::uint32_t y = 0; y < stream.height; ++y)
    {
        std::uint16_t const *const src = bitmap.pix(s32(y));
        for (std::uint32_t x = 0; x < stream.width; ++x)
        {
            std::uint16_t const pixel = src[x];
            *dst++ = std::uint8_t(low_first ? pixel : pixel >> 8);
            *dst++ = std::uint8_t(low_first ? pixel >> 8 : pixel);
        }
    }

    std::uint64_t offset = 0;
    if (error err = chunk_write(stream_chunk_id(0, CHUNKTYPE_XXDC), buffer, std::uint32_t(size), &offset);
        err != error::SUCCESS)
        return err;
    if (error err = add_chunk(stream, offset, std::uint32_t(size)); err != error::SUCCESS)
        return err;
    stream.samples = m_info.video_frames = std::uint32_t(stream.chunks.size());
    return error::SUCCESS;
}

// Adds samples of one channel to the sound buffer and writes out any reserved chunk this
// completes. Space in the file is reserved only by append_video_frame, so sound that runs too far
// ahead of the video fills the buffer and is refused.
error avi_file_impl::append_sound_samples(int channel, std::int16_t const *samples, std::uint32_t numsamples,
                                          std::uint32_t sampleskip)
{
    if (channel < 0 || std::uint32_t(channel) >= m_info.audio_channels || !sound_stream())
        return error::INVALID_STREAM;
    std::uint32_t const channels = m_info.audio_channels;
    std::uint32_t const fill = std::uint32_t(m_channel_fill[channel]);
    // Tested before anything is copied, so a refused call leaves the buffer as it was.
    if (std::uint64_t(fill) + numsamples > m_sound_capacity)
        return error::SOUND_BUFFER_OVERFLOW;
    // sampleskip is the number of input values to pass over after each one taken: with 1, every
    // second value is used, as for one channel of interleaved stereo.
    std::uint64_t const step = std::uint64_t(sampleskip) + 1;
    // The target is interleaved as well: in stereo, with 10 samples waiting, the next one of
    // channel 1 goes to element 10 * 2 + 1 = 21.
    for (std::uint32_t i = 0; i < numsamples; ++i)
        m_sound_buffer[std::size_t(fill + i) * channels + channel] = samples[i * step];
    m_channel_fill[channel] += std::int32_t(numsamples);
    return soundbuf_flush(true);
}

// The order matters. The flush settles the sound chunks and sample counts that the indexes and
// headers then record; movi is closed before any index, so the indexes lie outside it; the RIFF
// comes last, so its size covers them all.
error avi_file_impl::finish()
{
    if (error err = soundbuf_flush(false); err != error::SUCCESS)
        return err;
    if (error err = chunk_close(); err != error::SUCCESS) // movi
        return err;
    if (m_riff_base == 0)
    {
        if (error err = write_idx1_chunk(); err != error::SUCCESS)
            return err;
    }
    for (std::size_t i = 0; i < m_streams.size(); ++i)
    {
        if (error err = write_strh_chunk(m_streams[i], false); err != error::SUCCESS)
            return err;
        if (error err = write_indx_chunk(m_streams[i], int(i), false); err != error::SUCCESS)
            return err;
    }
    if (error err = write_avih_chunk(false); err != error::SUCCESS)
        return err;
    return chunk_close(); // RIFF
}

error avi_file_impl::close()
{
    if (m_closed)
        return error::SUCCESS;
    // Set before any work, so a second call, or the destructor after a failure, does not try to
    // finish the file again.
    m_closed = true;
    error result = error::SUCCESS;
    if (m_mode == 2 && m_file)
    {
        try
        {
            result = finish();
        }
        catch (std::bad_alloc const &)
        {
            result = error::OUT_OF_MEMORY;
        }
        // The flush is attempted even after an error, but its own failure is reported only if
        // nothing failed earlier.
        if (m_file->flush() && result == error::SUCCESS)
            result = error::WRITE_ERROR;
    }
    m_file.reset();
    m_temp_buffer = std::vector<std::uint8_t>();
    m_sound_buffer = std::vector<std::int16_t>();
    return result;
}

// Lays down everything before the first frame, with zero counts and sizes, and leaves the RIFF and
// movi chunks open as the append methods expect. The strh, avih and index space written here are
// filled in by finish, so their sizes are fixed from now on.
error avi_file_impl::write_header()
{
    if (error err = chunk_open(CHUNKTYPE_RIFF, LISTTYPE_AVI, 0); err != error::SUCCESS)
        return err;
    if (error err = chunk_open(CHUNKTYPE_LIST, LISTTYPE_HDRL, 0); err != error::SUCCESS)
        return err;
    if (error err = write_avih_chunk(true); err != error::SUCCESS)
        return err;
    for (std::size_t i = 0; i < m_streams.size(); ++i)
    {
        if (error err = chunk_open(CHUNKTYPE_LIST, LISTTYPE_STRL, 0); err != error::SUCCESS)
            return err;
        if (error err = write_strh_chunk(m_streams[i], true); err != error::SUCCESS)
            return err;
        if (error err = write_strf_chunk(m_streams[i]); err != error::SUCCESS)
            return err;
        if (error err = write_indx_chunk(m_streams[i], int(i), true); err != error::SUCCESS)
            return err;
        if (error err = chunk_close(); err != error::SUCCESS)
            return err;
    }
    if (error err = chunk_close(); err != error::SUCCESS)
        return err;
    // Noted before the list is opened, so it is the offset of the list's own header, which
    // write_idx1_chunk counts from.
    m_movi_offset = m_write_offset;
    return chunk_open(CHUNKTYPE_LIST, LISTTYPE_MOVI, 0);
}

// ---- reading --------------------------------------------------------------------------------

error avi_file_impl::read_at(std::uint64_t offset, void *data, std::uint64_t length) noexcept
{
    auto *bytes = static_cast<std::uint8_t *>(data);
    while (length)
    {
        // Split as in write_at; fewer bytes than asked for, as at the end of the file, is an
        // error.
        std::uint32_t const part = std::uint32_t(std::min<std::uint64_t>(length, 0x40000000));
        std::uint32_t actual = 0;
        if (m_file->read(bytes, offset, part, actual) || actual != part)
            return error::READ_ERROR;
        bytes += part;
        offset += part;
        length -= part;
    }
    return error::SUCCESS;
}

error avi_file_impl::get_next_chunk_internal(avi_chunk const &container, std::uint64_t offset,
                                             avi_chunk &chunk) noexcept
{
    // The container's data ends at its offset + 8 + size, and a child must have at least one byte
    // between its header and that end. The root has no header of its own, so for it the test
    // becomes offset >= file length.
    if (offset + 8 >= container.offset + container.size + 8)
        return error::END_OF_FILE;
    std::uint8_t header[12];
    // A header that cannot be read is invalid data, not the end: callers rely on END_OF_FILE to
    // mean that the container was walked through properly.
    if (read_at(offset, header, 8) != error::SUCCESS)
        return error::INVALID_DATA;
    chunk.offset = offset;
    chunk.type = get32(header);
    chunk.size = get32(header + 4);
    chunk.listtype = 0;
    if (chunk.type == CHUNKTYPE_RIFF || chunk.type == CHUNKTYPE_LIST)
    {
        if (read_at(offset + 8, header + 8, 4) != error::SUCCESS)
            return error::INVALID_DATA;
        chunk.listtype = get32(header + 8);
    }
    return error::SUCCESS;
}

error avi_file_impl::find_first_chunk(std::uint32_t type, avi_chunk const &container, avi_chunk &result) noexcept
{
    bool const root = &container == &m_root_chunk;
    if (!root && container.type != CHUNKTYPE_RIFF && container.type != CHUNKTYPE_LIST)
        return error::INVALID_DATA;
    // The children of a RIFF or LIST begin after its 8-byte header and 4-byte list type. In the
    // root they begin at once.
    std::uint64_t offset = root ? 0 : container.offset + 12;
    while (true)
    {
        if (error err = get_next_chunk_internal(container, offset, result); err != error::SUCCESS)
            return err;
        if (result.type == type)
            return error::SUCCESS;
        // Skips header, data and pad byte: a chunk at 100 with size 5 is followed by one at 114.
        // Each step moves on by at least 8 bytes, so the walk ends even when sizes are zero.
        offset = result.offset + 8 + result.size + (result.size & 1);
    }
}

// `result` is input as well as output: the search goes on from the chunk it holds, so it must come
// from an earlier successful find in the same container.
error avi_file_impl::find_next_chunk(std::uint32_t type, avi_chunk const &container, avi_chunk &result) noexcept
{
    bool const root = &container == &m_root_chunk;
    if (!root && container.type != CHUNKTYPE_RIFF && container.type != CHUNKTYPE_LIST)
        return error::INVALID_DATA;
    while (true)
    {
        std::uint64_t const offset = result.offset + 8 + result.size + (result.size & 1);
        if (error err = get_next_chunk_internal(container, offset, result); err != error::SUCCESS)
            return err;
        if (result.type == type)
            return error::SUCCESS;
    }
}

error avi_file_impl::read_chunk_data(avi_chunk const &chunk, std::vector<std::uint8_t> &data)
{
    // a chunk running past the end of the file is never allocated for
    if (chunk.offset + 8 + chunk.size > m_root_chunk.size)
        return error::READ_ERROR;
    try
    {
        data.assign(std::size_t(chunk.size), 0);
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    return read_at(chunk.offset + 8, data.data(), chunk.size);
}

// Reads a listed chunk whole, header included, and checks its id.
error avi_file_impl::read_list_entry(avi_chunk_list const &chunk, std::uint32_t chunkid, std::uint8_t *&data)
{
    // The offsets come from the file's index and may point anywhere, so the range is checked
    // against the file length before any memory is used.
    if (chunk.offset + chunk.length > m_root_chunk.size)
        return error::READ_ERROR;
    try
    {
        // `data` points into the shared scratch buffer, so it is good only until the next call
        // that uses temp_buffer.
        data = temp_buffer(chunk.length);
    }
    catch (std::bad_alloc const &)
    {
        return error::OUT_OF_MEMORY;
    }
    if (error err = read_at(chunk.offset, data, chunk.length); err != error::SUCCESS)
        return err;
    // A wrong id gets its own error code, which read_uncompressed_video_frame uses to try the
    // other name.
    return get32(data) == chunkid ? error::SUCCESS : error::INVALID_DATA;
}

// Builds the three decoding tables from the code lengths stored after the 40-byte bitmap header.
// The caller has checked that strf has at least 56 bytes, so the fixed positions can be read
// without a test.
error avi_file_impl::parse_hfyu(avi_stream &stream, std::vector<std::uint8_t> const &strf)
{
    auto tables = std::make_shared<hfyu_tables>();
    tables->predictor = strf[40];
    if ((tables->predictor & ~0x40) != 0 || strf[41] != 16)
        return error::UNSUPPORTED_VIDEO_FORMAT;

    std::size_t pos = 44;
    for (hfyu_table &table : tables->table)
    {
        // run-length coded lengths: b & 0x1f repeated b >> 5 times, or the next byte's count of times
        for (unsigned count = 0; count < 256;)
        {
            if (pos >= strf.size())
                return error::INVALID_DATA;
            // 0x68 has 3 in its top three bits and 8 below: three values with length 8. 0x08 has
            // no count, so the next byte gives it; if that is 0x14, twenty values get length 8.
            std::uint8_t const b = strf[pos++];
            unsigned repeat = b >> 5;
            if (!repeat)
            {
                if (pos >= strf.size())
                    return error::INVALID_DATA;
                repeat = strf[pos++];
            }
            // A run that goes past the last value is cut off at 256 without an error.
            for (; repeat; --repeat, ++count)
                if (count < 256)
                    table.lengths[count] = b & 0x1f;
        }

        // canonical codes, longest first
        std::uint64_t code = 0;
        std::uint32_t blocks = 0;
        for (int length = 31; length >= 1; --length)
        {
            for (int v = 0; v < 256; ++v)
            {
                if (table.lengths[v] != length)
                    continue;
                // Codes are handed out in rising order, left-aligned in 32 bits. With one value of
                // length 1 and two of length 2, the longer ones get 0x00000000 and 0x40000000 and
                // the short one 0x80000000, and the total comes to exactly 2^32.
                table.codes[v] = std::uint32_t(code);
                code += std::uint64_t(1) << (32 - length);
            }
            if (code > (std::uint64_t(1) << 32))
                return error::INVALID_DATA; // more codes than the lengths allow
            // The next shorter length counts in larger steps, so the running code must be a
            // multiple of that step. A single code of length 3 ends at 0x20000000, which is no
            // multiple of 0x40000000, and is refused.
            if (length > 1 && (code & ((std::uint64_t(1) << (33 - length)) - 1)))
                return error::INVALID_DATA;
            // All codes longer than 16 bits have been assigned by now, so the top half is the
            // number of 16-bit prefixes they use. Two codes of length 17 add up to 0x10000, one
            // block.
            if (length == 17)
                blocks = std::uint32_t(code >> 16);
        }

        table.lookup.assign(65536, 0);
        table.long_lookup.assign(std::size_t(blocks) * 65536, 0);
        // These prefixes lead to a second table: length 0 and the block number in the high byte.
        // Each such prefix holds at least two of the 256 values, so the number fits.
        for (std::uint32_t k = 0; k < blocks; ++k)
            table.lookup[k] = std::uint16_t(k << 8);
        for (int v = 0; v < 256; ++v)
        {
            unsigned const length = table.lengths[v];
            if (!length)
                continue;
            if (length <= 16)
            {
                // A code shorter than 16 bits owns every entry that begins with it: a length of 8
                // fills 256 entries, one of 16 just one.
                std::uint32_t const start = table.codes[v] >> 16;
                for (std::uint32_t i = 0; i < (1u << (16 - length)); ++i)
                    table.lookup[start + i] = std::uint16_t(v << 8 | length);
            }
            else
            {
                // The code itself is the index, since its top half is the block number. The stored
                // length leaves out the 16 bits that read_code drops before it looks here.
                std::uint32_t const start = table.codes[v];
                for (std::uint32_t i = 0; i < (1u << (32 - length)); ++i)
                    table.long_lookup[start + i] = std::uint16_t(v << 8 | (length - 16));
            }
        }
    }
    // Attached only after all three tables are built, so a stream never holds a partial set.
    stream.huffyuv = std::move(tables);
    return error::SUCCESS;
}

// Adds the chunks an OpenDML index lists to the stream. An index of indexes is followed by one
// recursive call per entry; other index types are accepted and ignored.
error avi_file_impl::parse_indx_chunk(avi_stream &stream, avi_chunk const &indx, bool nested)
{
    std::vector<std::uint8_t> data;
    if (error err = read_chunk_data(indx, data); err != error::SUCCESS)
        return err;
    if (data.size() < 8)
        return error::INVALID_DATA;
    unsigned const longs = get16(&data[0]);
    unsigned const type = data[3];
    std::uint32_t const entries = get32(&data[4]);
    // Limits the recursion to one level, so an index that refers to itself cannot loop.
    if (nested && type != 1)
        return error::INVALID_DATA; // an index of indexes points only at indexes of chunks

    if (type == 0)
    {
        if (longs != 4)
            return error::INVALID_DATA;
        for (std::uint32_t i = 0; i < entries; ++i)
        {
            // The entry count comes from the file, so each entry is checked against the data
            // really present.
            std::uint64_t const at = 24 + std::uint64_t(i) * 16;
            if (at + 16 > data.size())
                return error::INVALID_DATA;
            std::uint8_t header[8];
            avi_chunk sub;
            sub.offset = get64(&data[at]);
            if (read_at(sub.offset, header, 8) != error::SUCCESS)
                return error::READ_ERROR;
            // The header is taken from the place pointed at. read_chunk_data then checks its size
            // against the file length before allocating.
            sub.type = get32(header);
            sub.size = get32(header + 4);
            if (error err = parse_indx_chunk(stream, sub, true); err != error::SUCCESS)
                return err;
        }
    }
    else if (type == 1)
    {
        if (longs != 2 && longs != 3)
            return error::INVALID_DATA;
        if (data.size() < 24)
            return error::INVALID_DATA;
        std::uint64_t const base = get64(&data[12]);
        for (std::uint32_t i = 0; i < entries; ++i)
        {
            // Entries have two or three 32-bit words. The first two are the offset and the length,
            // and a third is passed over.
            std::uint64_t const at = 24 + std::uint64_t(i) * longs * 4;
            if (at + 8 > data.size())
                return error::INVALID_DATA;
            // The top bit is a flag and not part of the length.
            std::uint32_t const length = get32(&data[at + 4]) & 0x7fffffff;
            // Entries point at the data, while add_chunk wants the header, 8 bytes earlier.
            if (error err = add_chunk(stream, base - 8 + get32(&data[at]), length); err != error::SUCCESS)
                return err;
        }
    }
    return error::SUCCESS;
}

error avi_file_impl::parse_strl(avi_chunk const &strl, avi_stream &stream)
{
    std::vector<std::uint8_t> data;
    avi_chunk chunk;
    // strh has to come first, since the stream type it gives decides how strf is read.
    if (error err = find_first_chunk(CHUNKTYPE_STRH, strl, chunk); err != error::SUCCESS)
        return err;
    if (error err = read_chunk_data(chunk, data); err != error::SUCCESS)
        return err;
    if (data.size() < 36)
        return error::INVALID_DATA;
    stream.type = get32(&data[0]);
    stream.scale = get32(&data[20]);
    stream.rate = get32(&data[24]);
    stream.samples = get32(&data[32]);

    if (error err = find_first_chunk(CHUNKTYPE_STRF, strl, chunk); err != error::SUCCESS)
        return err;
    if (error err = read_chunk_data(chunk, data); err != error::SUCCESS)
        return err;
    if (stream.type == STREAMTYPE_VIDS)
    {
        if (data.size() < 20)
            return error::INVALID_DATA;
        stream.width = get32(&data[4]);
        // a negative (top-down) height counts by its size: rows are read as stored either way
        std::int32_t const height = std::int32_t(get32(&data[8]));
        // Subtracting as unsigned also works for the most negative value, which has no positive
        // counterpart in 32 bits. A stored -240 becomes 240.
        stream.height = height < 0 ? 0u - std::uint32_t(height) : std::uint32_t(height);
        stream.depth = get16(&data[14]);
        stream.format = get32(&data[16]);
        // A shorter format chunk is no error here: the stream is listed without tables, and
        // decode_hfyu reports it when a frame is asked for.
        if (stream.format == avi_file::FORMAT_HFYU && data.size() >= 56)
        {
            if (error err = parse_hfyu(stream, data); err != error::SUCCESS)
                return err;
        }
    }
    else if (stream.type == STREAMTYPE_AUDS)
    {
        if (data.size() < 16)
            return error::INVALID_DATA;
        stream.channels = get16(&data[2]);
        stream.sample_rate = get32(&data[4]);
        stream.sample_bits = get16(&data[14]);
    }

    // the OpenDML index, if any; its result does not matter to the parse
    if (find_first_chunk(CHUNKTYPE_INDX, strl, chunk) == error::SUCCESS)
        parse_indx_chunk(stream, chunk, false);
    return error::SUCCESS;
}

// Walks the first RIFF in a fixed order: header list, streams, movi, idx1, then the summary for
// the caller. The streams must be parsed before idx1, whose entries are added to them by number.
error avi_file_impl::read_movie_data()
{
    avi_chunk riff, hdrl, chunk, movi;
    if (error err = find_first_chunk(CHUNKTYPE_RIFF, m_root_chunk, riff); err != error::SUCCESS)
        return err;
    if (riff.listtype != LISTTYPE_AVI)
        return error::INVALID_DATA;
    error err = find_first_chunk(CHUNKTYPE_LIST, riff, hdrl);
    // The wanted list need not be the first one, so lists of other types are stepped over.
    while (err == error::SUCCESS && hdrl.listtype != LISTTYPE_HDRL)
        err = find_next_chunk(CHUNKTYPE_LIST, riff, hdrl);
    if (err != error::SUCCESS)
        return err;

    std::vector<std::uint8_t> data;
    if ((err = find_first_chunk(CHUNKTYPE_AVIH, hdrl, chunk)) != error::SUCCESS)
        return err;
    if ((err = read_chunk_data(chunk, data)) != error::SUCCESS)
        return err;
    if (data.size() < 28)
        return error::INVALID_DATA;
    std::uint32_t const count = get32(&data[24]);
    if (count > MAX_STREAMS)
        return error::INVALID_DATA;
    // Sized by the count in avih. If there are fewer strl lists than that, the rest keep a type of
    // zero and match neither video nor sound.
    m_streams.assign(count, avi_stream());

    std::size_t k = 0;
    for (err = find_first_chunk(CHUNKTYPE_LIST, hdrl, chunk); err == error::SUCCESS;
         err = find_next_chunk(CHUNKTYPE_LIST, hdrl, chunk))
    {
        if (chunk.listtype != LISTTYPE_STRL)
            continue;
        if (k >= m_streams.size())
            return error::INVALID_DATA; // more strl lists than avih declares
        if ((err = parse_strl(chunk, m_streams[k++])) != error::SUCCESS)
            return err;
    }
    // Running out of chunks is the normal end of the loop; anything else means a damaged header.
    if (err != error::END_OF_FILE)
        return err;

    err = find_first_chunk(CHUNKTYPE_LIST, riff, movi);
    while (err == error::SUCCESS && movi.listtype != LISTTYPE_MOVI)
        err = find_next_chunk(CHUNKTYPE_LIST, riff, movi);
    if (err != error::SUCCESS)
        return err;
    // idx1 is required: without it the search error is returned and the file does not open.
    if ((err = find_first_chunk(CHUNKTYPE_IDX1, riff, chunk)) != error::SUCCESS)
        return err;
    if ((err = read_chunk_data(chunk, data)) != error::SUCCESS)
        return err;
    // A last entry shorter than 16 bytes is ignored.
    for (std::size_t at = 0; at + 16 <= data.size(); at += 16)
    {
        std::uint8_t const c0 = data[at], c1 = data[at + 1];
        if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
            return error::INVALID_DATA;
        // The stream number from the first two characters of the id: "01wb" belongs to stream 1.
        std::size_t const n = std::size_t(c0 - '0') * 10 + (c1 - '0');
        if (n >= m_streams.size())
            return error::INVALID_DATA;
        std::uint32_t const size = get32(&data[at + 12]);
        // Leaves room for the 8 header bytes add_chunk puts on top, which would otherwise wrap
        // around.
        if (size > 0xffffffffu - 8)
            return error::INVALID_DATA;
        // The offsets count from the list type of movi, the counterpart of write_idx1_chunk.
        if ((err = add_chunk(m_streams[n], movi.offset + 8 + get32(&data[at + 8]), size)) != error::SUCCESS)
            return err;
    }

    avi_stream const *first_sound = nullptr;
    for (auto const &stream : m_streams)
    {
        // Fields that are all still zero mean that no video stream has been taken over yet, so the
        // first one describes the movie.
        if (stream.type == STREAMTYPE_VIDS && !m_info.video_rate && !m_info.video_width && !m_info.video_scale &&
            !m_info.video_frames)
        {
            m_info.video_format = stream.format;
            m_info.video_rate = stream.rate;
            m_info.video_scale = stream.scale;
            m_info.video_frames = stream.samples;
            m_info.video_width = stream.width;
            m_info.video_height = stream.height;
        }
        if (stream.type == STREAMTYPE_AUDS && stream.channels && !first_sound)
        {
            first_sound = &stream;
            m_info.audio_format = stream.format;
            m_info.audio_rate = stream.rate;
            m_info.audio_scale = stream.scale;
            m_info.audio_samples = stream.samples;
            m_info.audio_sample_bits = stream.sample_bits;
            m_info.audio_sample_rate = stream.sample_rate;
            m_info.audio_channels = 1;
        }
    }
    // Counts the channels over all sound streams and checks that the streams agree. With two mono
    // streams, channel 1 is found in the second and the count becomes 2; channel 2 is found
    // nowhere and ends the loop.
    for (int c = int(m_info.audio_channels); first_sound; ++c)
    {
        int index = 0, firstchannel = 0;
        avi_stream const *const holder = sound_stream_for_channel(c, index, firstchannel);
        if (!holder)
            break;
        m_info.audio_channels = std::uint32_t(c + 1);
        if (holder->format != first_sound->format || holder->rate != first_sound->rate ||
            holder->scale != first_sound->scale || holder->samples != first_sound->samples ||
            holder->sample_bits != first_sound->sample_bits || holder->sample_rate != first_sound->sample_rate)
            return error::INCOMPATIBLE_AUDIO;
    }
    return error::SUCCESS;
}

int avi_file_impl::video_stream_index() const noexcept
{
    for (std::size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].type == STREAMTYPE_VIDS)
            return int(i);
    return -1;
}

// Channels are numbered through all sound streams in file order. After a stereo stream with
// channels 0 and 1, a mono stream holds channel 2, and `first` is then 2. `index` and `first` are
// set only when a stream is found.
avi_stream *avi_file_impl::sound_stream_for_channel(int channel, int &index, int &first) noexcept
{
    if (channel < 0)
        return nullptr;
    int base = 0;
    for (std::size_t i = 0; i < m_streams.size(); ++i)
    {
        avi_stream &stream = m_streams[i];
        if (stream.type != STREAMTYPE_AUDS || !stream.channels)
            continue;
        if (channel < base + stream.channels)
        {
            index = int(i);
            first = base;
            return &stream;
        }
        base += stream.channels;
    }
    return nullptr;
}

// Works in two passes: the first decodes the differences into the bitmap, the second adds them up
// in place. If a code is invalid, the bitmap is left with the differences decoded so far. The
// caller has made sure that it is large enough.
error avi_file_impl::decode_hfyu(avi_stream const &stream, std::uint8_t const *data, std::uint32_t size,
                                 bitmap_yuy16 &bitmap)
{
    if (!stream.huffyuv)
        return error::UNSUPPORTED_VIDEO_FORMAT; // no tables in the format chunk
    if (size < 4 || !stream.width || !stream.height)
        return error::INVALID_DATA;
    hfyu_tables const &tables = *stream.huffyuv;

    // The codes run most significant bit first through little-endian 32-bit words from byte 4;
    // past the end they read as zeros. `buffer` holds `bits` valid bits at its top.
    std::uint64_t buffer = 0;
    int bits = 0;
    std::uint32_t k = 4;
    auto const refill = [&]
    {
        // With 32 or fewer bits left there is room for a whole word below them, so afterwards at
        // least 32 are valid, unless the data has run out.
        if (bits > 32 || k >= size)
            return;
        std::uint32_t word = 0;
        if (size - k >= 4)
            word = std::uint32_t(data[k]) | std::uint32_t(data[k + 1]) << 8 | std::uint32_t(data[k + 2]) << 16 |
                   std::uint32_t(data[k + 3]) << 24;
        else
            for (std::uint32_t i = 0; i < 4; ++i)
                word |= std::uint32_t(k + i < size ? data[k + i] : 0) << (8 * i);
        buffer |= std::uint64_t(word) << (32 - bits);
        bits += 32;
        k += 4;
    };
    auto const drop = [&](int count) { // count is at most 16
        buffer <<= count;
        // Held at zero, because past the end the zeros that get consumed were never counted as
        // valid bits.
        bits = std::max(bits - count, 0);
    };
    bool bad = false;
    auto const read_code = [&](hfyu_table const &table) -> std::uint8_t
    {
        refill();
        // The next 16 bits select the entry directly, so a code of up to 16 bits takes one lookup.
        std::uint16_t entry = table.lookup[buffer >> 48];
        if (entry & 0xff)
        {
            drop(entry & 0xff);
            return std::uint8_t(entry >> 8);
        }
        // A longer code: the entry names a block, and the 16 bits after the prefix select the
        // place in it. The second refill guarantees those bits while data remains.
        std::size_t const block = entry >> 8;
        drop(16);
        refill();
        std::size_t const index = block << 16 | (buffer >> 48);
        // An unassigned prefix reads as block 0, so it ends up here too and is caught by the size
        // or by the empty entry.
        if (index >= table.long_lookup.size() || !(table.long_lookup[index] & 0xff))
        {
            bad = true; // a code no table covers
            return 0;
        }
        entry = table.long_lookup[index];
        drop(entry & 0xff);
        return std::uint8_t(entry >> 8);
    };

    std::uint32_t const width = stream.width, height = stream.height;
    // The first two pixels are stored as plain values in the bytes before the code words: luma and
    // U, then luma and V.
    bitmap.pix(0)[0] = std::uint16_t(data[0] << 8 | data[1]);
    if (width > 1)
        bitmap.pix(0)[1] = std::uint16_t(data[2] << 8 | data[3]);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint16_t *const row = bitmap.pix(s32(y));
        // The first row starts behind the two pixels already set.
        for (std::uint32_t x = y ? 0 : 2; x < width; ++x)
        {
            std::uint8_t const luma = read_code(tables.table[0]);
            // U and V alternate from column to column and have tables of their own. Luma is always
            // read before chroma, because the codes lie in that order.
            std::uint8_t const chroma = read_code(tables.table[(x & 1) ? 2 : 1]);
            if (bad)
                return error::INVALID_DATA;
            row[x] = std::uint16_t(luma << 8 | chroma);
        }
    }

    // left prediction: running sums carried from row to row
    std::uint8_t Y = data[2], U = data[1], V = data[3];
    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint16_t *const row = bitmap.pix(s32(y));
        for (std::uint32_t x = y ? 0 : 2; x < width; x += 2)
        {
            // The sums wrap at 8 bits on purpose: a luma of 16 and a difference of 250 give 266,
            // stored as 10, which is how a step of -6 is coded.
            U += std::uint8_t(row[x]);
            Y += std::uint8_t(row[x] >> 8);
            row[x] = std::uint16_t(Y << 8 | U);
            // For an odd width the last pair lacks its second pixel.
            if (x + 1 < width)
            {
                V += std::uint8_t(row[x + 1]);
                Y += std::uint8_t(row[x + 1] >> 8);
                row[x + 1] = std::uint16_t(Y << 8 | V);
            }
        }
    }
    return error::SUCCESS;
}

// Reads a frame of the YUV formats or Huffyuv into a bitmap that must already be large enough; it
// is never resized here.
error avi_file_impl::read_video_frame(std::uint32_t framenum, bitmap_yuy16 &bitmap)
{
    int const index = video_stream_index();
    if (index < 0)
        return error::INVALID_STREAM;
    avi_stream const &stream = m_streams[std::size_t(index)];
    if (stream.format != avi_file::FORMAT_UYVY && stream.format != avi_file::FORMAT_VYUY &&
        stream.format != avi_file::FORMAT_YUY2 && stream.format != avi_file::FORMAT_HFYU)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    if (framenum >= stream.chunks.size())
        return error::INVALID_FRAME_INDEX;
    if (bitmap.width() < 0 || bitmap.height() < 0 || std::uint32_t(bitmap.width()) < stream.width ||
        std::uint32_t(bitmap.height()) < stream.height)
        return error::INVALID_BITMAP;
    std::uint8_t *chunk = nullptr;
    if (error err = read_list_entry(stream.chunks[framenum], stream_chunk_id(index, CHUNKTYPE_XXDC), chunk);
        err != error::SUCCESS)
        return err;
    std::uint8_t const *data = chunk + 8;
    std::uint32_t const size = stream.chunks[framenum].length - 8;
    if (stream.format == avi_file::FORMAT_HFYU)
        return decode_hfyu(stream, data, size, bitmap);

    bool const low_first = stream.format == avi_file::FORMAT_UYVY;
    std::uint8_t const *const end = data + size;
    for (std::uint32_t y = 0; y < stream.height; ++y)
    {
        std::uint16_t *const row = bitmap.pix(s32(y));
        // A chunk that is too short ends the copying without an error, and the remaining pixels
        // keep what the bitmap held.
        for (std::uint32_t x = 0; x < stream.width && end - data >= 2; ++x, data += 2)
            row[x] = low_first ? std::uint16_t(data[0] | data[1] << 8) : std::uint16_t(data[0] << 8 | data[1]);
    }
    return error::SUCCESS;
}

error avi_file_impl::read_uncompressed_video_frame(std::uint32_t framenum, bitmap_argb32 &bitmap)
{
    int const index = video_stream_index();
    if (index < 0)
        return error::INVALID_STREAM;
    avi_stream const &stream = m_streams[std::size_t(index)];
    if (stream.format != 0 && stream.format != FORMAT_DIB && stream.format != FORMAT_RGB &&
        stream.format != FORMAT_RAW && stream.format != FORMAT_I420)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    if (framenum >= stream.chunks.size())
        return error::INVALID_FRAME_INDEX;
    // Limits the size a file can ask for before the bitmap is enlarged, and ensures that width and
    // height fit the signed type used below.
    if (stream.width > 0x7fffffff || stream.height > 0x7fffffff ||
        std::uint64_t(stream.width) * stream.height > (std::uint64_t(1) << 28))
        return error::INVALID_DATA;
    if (bitmap.width() < s32(stream.width) || bitmap.height() < s32(stream.height))
    {
        try
        {
            // Grown only when too small; a larger bitmap is kept. An exception from here is
            // swallowed, since the size test that follows decides whether there is room.
            bitmap.resize(s32(stream.width), s32(stream.height));
        }
        catch (std::bad_alloc const &)
        {
        }
        if (bitmap.width() < s32(stream.width) || bitmap.height() < s32(stream.height))
            return error::OUT_OF_MEMORY;
    }
    // "db" (uncompressed) is the name for format 0, but common writers name every video chunk
    // "dc" (compressed): either is taken, so their RGB files read
    std::uint8_t *chunk = nullptr;
    error err = read_list_entry(stream.chunks[framenum], stream_chunk_id(index, CHUNKTYPE_XXDB), chunk);
    if (err == error::INVALID_DATA)
        err = read_list_entry(stream.chunks[framenum], stream_chunk_id(index, CHUNKTYPE_XXDC), chunk);
    if (err != error::SUCCESS)
        return err;
    std::uint8_t const *const data = chunk + 8;
    std::uint64_t const size = stream.chunks[framenum].length - 8;
    std::uint32_t const width = stream.width, height = stream.height;

    if (stream.format != FORMAT_I420)
    {
        // Three bytes per pixel, with no padding between rows.
        if (size < std::uint64_t(width) * height * 3)
            return error::INVALID_DATA;
        std::uint8_t const *src = data;
        for (std::uint32_t y = 0; y < height; ++y)
        {
            std::uint32_t *const row = bitmap.pix(s32(y));
            for (std::uint32_t x = 0; x < width; ++x, src += 3)
                row[x] = 0xff000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
        }
        return error::SUCCESS;
    }

    // The luma plane is followed by two chroma planes with half the width and half the height. 320
    // by 240 needs 76800 + 2 * 19200 = 115200 bytes.
    std::uint64_t const luma = std::uint64_t(width) * height;
    std::uint64_t const chroma = std::uint64_t(width / 2) * (height / 2);
    if (size < luma + 2 * chroma)
        return error::INVALID_DATA;
    std::uint8_t const *const cb_plane = data + luma;
    std::uint8_t const *const cr_plane = cb_plane + chroma;
    auto const clamp = [](float v) noexcept
    {
        // Cut to a whole number first, then limited. A luma of 200 with cr = 100 gives a red of
        // 337, stored as 255, and a green of 130.
        int const i = int(v);
        return std::uint32_t(std::clamp(i, 0, 255));
    };
    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint32_t *const row = bitmap.pix(s32(y));
        for (std::uint32_t x = 0; x < width; ++x)
        {
            float const Y = data[std::uint64_t(y) * width + x];
            // Odd sizes are rounded down in the chroma planes, so the index can pass their end. At
            // 5 by 4 each plane has 4 values, and the last pixel asks for number 4: it gets 128,
            // neutral colour.
            std::uint64_t const c = std::uint64_t(y / 2) * (width / 2) + x / 2;
            float const cb = float(int(c < chroma ? cb_plane[c] : 128) - 128);
            float const cr = float(int(c < chroma ? cr_plane[c] : 128) - 128);
            std::uint32_t const r = clamp(Y + 1.370705f * cr);
            std::uint32_t const g = clamp(Y - 0.698001f * cr - 0.337633f * cb);
            std::uint32_t const b = clamp(Y + 1.732446f * cb);
            row[x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return error::SUCCESS;
}

// Copies one channel out of the interleaved chunks, as 16-bit samples.
error avi_file_impl::read_sound_samples(int channel, std::uint32_t firstsample, std::uint32_t numsamples,
                                        std::int16_t *output)
{
    int index = 0, firstchannel = 0;
    avi_stream const *const stream = sound_stream_for_channel(channel, index, firstchannel);
    if (!stream)
        return error::INVALID_STREAM;
    if (stream->format != 0 || (stream->sample_bits != 8 && stream->sample_bits != 16))
        return error::UNSUPPORTED_AUDIO_FORMAT;
    if (firstsample >= stream->samples)
        return error::INVALID_FRAME_INDEX;
    // A request past the end is shortened without a word, and the outputs beyond the last sample
    // are not touched.
    numsamples = std::min(numsamples, stream->samples - firstsample);
    if (!numsamples)
        return error::SUCCESS;

    std::uint32_t const channels = stream->channels;
    std::uint32_t const bytes = stream->sample_bits / 8;
    std::uint32_t const within = std::uint32_t(channel - firstchannel);
    std::uint32_t const chunkid = stream_chunk_id(index, CHUNKTYPE_XXWB);
    std::size_t chunknum = 0;
    std::uint64_t chunkbase = 0;
    while (numsamples)
    {
        // the chunk that holds firstsample
        std::uint64_t frames = 0;
        // Each call searches from the first chunk on, adding up sample counts until one chunk
        // contains firstsample. The position is kept for the following chunks of the same call.
        while (chunknum < stream->chunks.size())
        {
            frames = (stream->chunks[chunknum].length - 8) / (channels * bytes);
            if (firstsample < chunkbase + frames)
                break;
            chunkbase += frames;
            ++chunknum;
        }
        // The header promised more samples than the chunks hold: the rest is silence and the call
        // succeeds.
        if (chunknum == stream->chunks.size())
        {
            std::fill(output, output + numsamples, std::int16_t(0));
            return error::SUCCESS;
        }
        std::uint8_t *chunk = nullptr;
        if (error err = read_list_entry(stream->chunks[chunknum], chunkid, chunk); err != error::SUCCESS)
            return err;
        std::uint64_t offset = firstsample - chunkbase;
        // For stereo 16-bit chunks of 1600 samples, sample 2000 of channel 1 is number 400 of the
        // second chunk, at byte 8 + (400 * 2 + 1) * 2 = 1610.
        std::uint8_t const *src = chunk + 8 + (offset * channels + within) * bytes;
        for (; offset < frames && numsamples; ++offset, --numsamples, ++firstsample, src += channels * bytes)
        {
            // 16-bit samples are signed, but 8-bit ones are unsigned with their middle at 128: 128
            // becomes 0, 0 becomes -32768 and 255 becomes 32512.
            if (bytes == 2)
                *output++ = std::int16_t(get16(src));
            else
                *output++ = std::int16_t(int(*src) * 256 - 32768);
        }
    }
    return error::SUCCESS;
}

namespace
{

std::string hex_of(std::uint64_t value)
{
    char text[24];
    // The lower half is padded to eight digits when there is an upper one, or its leading zeros
    // would be lost: 0x100000000 must not come out as "10".
    if (value >> 32)
        std::snprintf(text, sizeof(text), "%X%08X", unsigned(value >> 32), unsigned(value));
    else
        std::snprintf(text, sizeof(text), "%X", unsigned(value));
    return text;
}

} // anonymous namespace

// Prints the chunks of a container, going into each RIFF and LIST with a deeper indent. An error
// is printed and ends this level only, so the level above goes on with its next chunk.
void avi_file_impl::printf_chunk_recursive(avi_chunk const &container, int indent, int depth)
{
    bool const root = &container == &m_root_chunk;
    if ((!root && container.type != CHUNKTYPE_RIFF && container.type != CHUNKTYPE_LIST) || depth > MAX_LIST_DEPTH)
    {
        std::printf("[chunk error %d]\n", int(error::INVALID_DATA));
        return;
    }
    std::uint64_t offset = root ? 0 : container.offset + 12;
    avi_chunk chunk;
    while (true)
    {
        error const err = get_next_chunk_internal(container, offset, chunk);
        if (err == error::END_OF_FILE)
            return;
        if (err != error::SUCCESS)
        {
            std::printf("[chunk error %d]\n", int(err));
            return;
        }
        // "%*s" with an empty string prints `indent` spaces. The type is printed from its lowest
        // byte up, the order it has in the file.
        std::printf("%*schunk = %c%c%c%c, size=%s (%s)\n", indent, "", int(chunk.type & 0xff),
                    int(chunk.type >> 8 & 0xff), int(chunk.type >> 16 & 0xff), int(chunk.type >> 24),
                    hex_of(chunk.size).c_str(), hex_of(chunk.offset).c_str());
        if (chunk.type == CHUNKTYPE_RIFF || chunk.type == CHUNKTYPE_LIST)
        {
            std::printf("%*stype = %c%c%c%c\n", indent, "", int(chunk.listtype & 0xff), int(chunk.listtype >> 8 & 0xff),
                        int(chunk.listtype >> 16 & 0xff), int(chunk.listtype >> 24));
            printf_chunk_recursive(chunk, indent + 4, depth + 1);
        }
        else if (chunk.size && chunk.size < 0x100000)
        {
            std::vector<std::uint8_t> data;
            if (read_chunk_data(chunk, data) == error::SUCCESS)
            {
                std::size_t const shown = std::min<std::size_t>(data.size(), 512);
                for (std::size_t i = 0; i < shown; ++i)
                {
                    if (i % 16 == 0)
                        std::printf("%*s   ", indent, "");
                    std::printf("%02X ", data[i]);
                    if (i % 16 == 15)
                        std::printf("\n");
                }
                if (chunk.size % 16)
                    std::printf("\n");
            }
        }
        offset = chunk.offset + 8 + chunk.size + (chunk.size & 1);
    }
}

} // anonymous namespace

avi_file::error avi_file::open(std::string const &filename, ptr &file)
{
    osd_file::ptr host;
    std::uint64_t length = 0;
    if (osd_file::open(filename, OPEN_FLAG_READ, host, length))
        return error::OPEN_FAILED;
    std::unique_ptr<avi_file_impl> impl;
    error result;
    try
    {
        // The object takes over the open file, so if parsing fails, its destructor closes it.
        impl = std::make_unique<avi_file_impl>(std::move(host), length);
        result = impl->read_movie_data();
    }
    catch (std::bad_alloc const &)
    {
        result = error::OUT_OF_MEMORY;
    }
    if (result != error::SUCCESS)
        return result;
    // The caller's pointer is set only on success and otherwise keeps its old value.
    file = std::move(impl);
    return error::SUCCESS;
}

// All parameters are checked before the file is opened, so a refused request neither creates nor
// changes a file.
avi_file::error avi_file::create(std::string const &filename, movie_info const &info, ptr &file)
{
    if ((info.video_format != 0 && info.video_format != FORMAT_UYVY && info.video_format != FORMAT_VYUY &&
         info.video_format != FORMAT_YUY2) ||
        !info.video_width || !info.video_height || !info.video_depth || info.video_depth % 8)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    if (info.audio_format != 0 || info.audio_channels > 2 || info.audio_sample_bits != 16)
        return error::UNSUPPORTED_AUDIO_FORMAT;
    // both rates are divisors, and every frame must fit in a part
    if (!info.video_rate || !info.video_scale)
        return error::UNSUPPORTED_VIDEO_FORMAT;
    // Sizes are rounded down to multiples of 4, as for the stream below. A pixel takes two bytes
    // in the YUV formats and three in RGB.
    std::uint64_t const framebytes =
        std::uint64_t(info.video_width & ~3u) * (info.video_height & ~3u) * (info.video_format ? 2 : 3);
    // Besides the frame, a part needs 8 bytes for the chunk header and 24 for the headers of its
    // RIFF and its movi list.
    if (framebytes + 8 + 24 > MAX_RIFF_SIZE)
        return error::UNSUPPORTED_VIDEO_FORMAT;

    osd_file::ptr host;
    std::uint64_t filesize = 0;
    if (osd_file::open(filename, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS, host, filesize))
        return error::OPEN_FAILED;

    std::unique_ptr<avi_file_impl> impl;
    error result = error::SUCCESS;
    try
    {
        movie_info copy = info;
        // The counts start at zero whatever the caller passed, since they grow with what is
        // appended.
        copy.video_frames = 0;
        copy.audio_samples = 0;
        impl = std::make_unique<avi_file_impl>(std::move(host), copy);

        avi_stream video;
        video.type = STREAMTYPE_VIDS;
        video.format = info.video_format;
        video.rate = info.video_rate;
        video.scale = info.video_scale;
        video.depth = info.video_depth;
        video.width = info.video_width & ~3u;
        video.height = info.video_height & ~3u;
        // Video must come first and sound second: the writing methods address them as streams 0
        // and 1.
        impl->m_streams.push_back(std::move(video));
        if (info.audio_channels)
        {
            avi_stream sound;
            sound.type = STREAMTYPE_AUDS;
            sound.rate = info.audio_rate;
            sound.scale = info.audio_scale;
            sound.channels = std::uint16_t(info.audio_channels);
            sound.sample_bits = std::uint16_t(info.audio_sample_bits);
            sound.sample_rate = info.audio_sample_rate;
            impl->m_streams.push_back(std::move(sound));

            // Two seconds of sound per channel, the furthest that samples can run ahead of the
            // chunks reserved for them.
            impl->m_sound_capacity = info.audio_sample_rate * 2000 / 1000;
            impl->m_sound_buffer.assign(std::size_t(impl->m_sound_capacity) * info.audio_channels, 0);
            // Three quarters of a second in whole frames, plus one: 30000/1001 gives 22 + 1 = 23.
            // The sum runs in 64 bits, and the divisor is nonzero because video_scale was checked.
            impl->m_sound_lead_frames =
                std::int32_t(std::uint64_t(info.video_rate) * 75 / (std::uint64_t(info.video_scale) * 100) + 1);
        }
        result = impl->write_header();
    }
    catch (std::bad_alloc const &)
    {
        result = error::OUT_OF_MEMORY;
    }

    if (result != error::SUCCESS)
    {
        if (impl)
        {
            // Marked as closed so that the destructor does not try to finish a file whose header
            // is incomplete. The handle is released before the removal, since some systems refuse
            // to delete an open file.
            impl->m_closed = true;
            impl->m_file.reset();
        }
        osd_file::remove(filename);
        return result;
    }
    file = std::move(impl);
    return error::SUCCESS;
}

// Returns fixed strings the caller must not free. The switch has no default, so a value without a
// case of its own falls through to the last return.
char const *avi_file::error_string(error err) noexcept
{
    switch (err)
    {
    case error::SUCCESS:
        return "success";
    case error::END_OF_FILE:
        return "hit end of file";
    case error::INVALID_DATA:
        return "invalid data";
    case error::OUT_OF_MEMORY:
        return "out of memory";
    case error::READ_ERROR:
        return "read error";
    case error::WRITE_ERROR:
        return "write error";
    case error::STACK_OVERFLOW:
        return "stack overflow";
    case error::UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case error::OPEN_FAILED:
        return "unable to open file";
    case error::INCOMPATIBLE_AUDIO:
        return "found incompatible audio streams";
    case error::INVALID_SAMPLE_RATE:
        return "found invalid sample rate";
    case error::INVALID_STREAM:
        return "invalid stream";
    case error::INVALID_FRAME_INDEX:
        return "invalid frame index";
    case error::INVALID_BITMAP:
        return "invalid bitmap";
    case error::UNSUPPORTED_VIDEO_FORMAT:
        return "unsupported video format";
    case error::UNSUPPORTED_AUDIO_FORMAT:
        return "unsupported audio format";
    case error::SOUND_BUFFER_OVERFLOW:
        return "sound buffer overflow";
    }
    return "undocumented error";
}
