// PNG reading, expansion, conversion and writing; MNG capture.
//
// Hostile input: no size is taken from a chunk before it is checked. A chunk's length is refused
// above 2^31 - 1, and its data is read into a buffer that grows as bytes arrive, so a claimed
// length costs no more memory than the stream delivers. The image is sized by the header only
// after the header is checked and the size (in 64 bits) is bounded, and it is zero-filled, so no
// byte of it is ever uninitialised.
#include "png.h"

#include "unicode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace util
{

namespace
{

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
constexpr std::uint8_t MNG_SIGNATURE[8] = {0x8a, 0x4d, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};

// Packs the first letter into the top byte, which gives the value fetch_32bit returns for the same
// four bytes in a file: IHDR is 0x49484452.
constexpr std::uint32_t chunk_type(char a, char b, char c, char d) noexcept
{
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}

constexpr std::uint32_t PNG_CN_IHDR = chunk_type('I', 'H', 'D', 'R');
constexpr std::uint32_t PNG_CN_PLTE = chunk_type('P', 'L', 'T', 'E');
constexpr std::uint32_t PNG_CN_IDAT = chunk_type('I', 'D', 'A', 'T');
constexpr std::uint32_t PNG_CN_IEND = chunk_type('I', 'E', 'N', 'D');
constexpr std::uint32_t PNG_CN_gAMA = chunk_type('g', 'A', 'M', 'A');
constexpr std::uint32_t PNG_CN_tRNS = chunk_type('t', 'R', 'N', 'S');
constexpr std::uint32_t PNG_CN_pHYs = chunk_type('p', 'H', 'Y', 's');
constexpr std::uint32_t PNG_CN_tEXt = chunk_type('t', 'E', 'X', 't');
constexpr std::uint32_t MNG_CN_MHDR = chunk_type('M', 'H', 'D', 'R');
constexpr std::uint32_t MNG_CN_MEND = chunk_type('M', 'E', 'N', 'D');

constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7fffffff;
// Bounds on width times height and on the bytes of the layout: 2^26 pixels and 1 GiB. The second
// also keeps an accepted size within zlib's 32-bit counters.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t(1) << 26;
constexpr std::uint64_t MAX_LAYOUT = std::uint64_t(1) << 30;

// Samples per pixel, indexed by colour type: grey 1, RGB 3, indexed 1, grey with alpha 2, RGB with
// alpha 4. A zero marks a type that PNG doesn't define, and header_usable refuses the image on
// that basis.
constexpr int samples[8] = {1, 0, 3, 1, 2, 0, 4, 0};

// Adam7 geometry for the seven passes. Bias and shift turn an image side into the side of a pass;
// shift and offset turn a position in a pass back into one in the image. The two uses have to
// agree, or copy_to_bitmap would write outside the bitmap.
constexpr int ADAM7_X_BIAS[7] = {7, 3, 3, 1, 1, 0, 0};
constexpr int ADAM7_Y_BIAS[7] = {7, 7, 3, 3, 1, 1, 0};
constexpr int ADAM7_X_SHIFT[7] = {3, 3, 2, 2, 1, 1, 0};
constexpr int ADAM7_Y_SHIFT[7] = {3, 3, 3, 2, 2, 1, 1};
constexpr int ADAM7_X_OFFS[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int ADAM7_Y_OFFS[7] = {0, 0, 4, 0, 2, 0, 1};

class png_category_impl : public std::error_category
{
public:
    char const *name() const noexcept override { return "png"; }
    std::string message(int condition) const override
    {
        // Indexed by the condition value, so the order of the texts has to follow the numbering of
        // png_error; a value outside the table gets the general text below.
        static char const *const s_messages[] = {"No error",
                                                 "Unknown filter algorithm",
                                                 "Bad file signature",
                                                 "Decompression error",
                                                 "Image file truncated",
                                                 "Image file corrupt",
                                                 "Unknown chunk type",
                                                 "Compression error",
                                                 "Unsupported image format"};
        if (condition >= 0 && condition < int(std::size(s_messages)))
            return s_messages[condition];
        return "Unknown error";
    }
};

std::uint32_t fetch_32bit(std::uint8_t const *v) noexcept
{
    return std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
}

void put_32bit(std::uint8_t *v, std::uint32_t data) noexcept
{
    v[0] = std::uint8_t(data >> 24);
    v[1] = std::uint8_t(data >> 16);
    v[2] = std::uint8_t(data >> 8);
    v[3] = std::uint8_t(data);
}

// Asks for at least one byte, so a size of 0 still yields a buffer and a null result means that
// memory ran out. The callers test for null on that basis.
png_buffer allocate_zeroed(std::uint64_t size) noexcept
{
    return png_buffer(static_cast<std::uint8_t *>(std::calloc(std::max<std::uint64_t>(size, 1), 1)));
}

// Takes the code of a zlib call that didn't return Z_OK. A system error carries errno and lack of
// memory keeps its own code; the rest, such as bad data or a call that could make no progress,
// becomes decompress_error.
std::error_condition zlib_error(int zerr) noexcept
{
    if (zerr == Z_ERRNO)
        return std::error_condition(errno, std::generic_category());
    if (zerr == Z_MEM_ERROR)
        return std::errc::not_enough_memory;
    return png_error::decompress_error;
}

std::error_condition write_fully(write_stream &fp, void const *buffer, std::size_t length) noexcept
{
    std::size_t done = 0;
    while (done < length)
    {
        std::size_t wrote = 0;
        std::error_condition const err =
            fp.write(static_cast<std::uint8_t const *>(buffer) + done, length - done, wrote);
        if (err)
            return err;
        // A write that reports neither an error nor progress would keep this loop running forever,
        // so it ends as an I/O error.
        if (!wrote)
            return std::errc::io_error;
        done += wrote;
    }
    return {};
}

// One pass of the image layout.
struct pass_layout
{
    std::uint32_t width = 0, height = 0;
    std::uint64_t rowbytes = 0;
    std::uint64_t offset = 0; // of the pass in the layout
    bool empty() const noexcept { return !width || !height; }
};

// Places the passes one after another, with room for a filter byte on each row. The stages that
// read, unfilter, expand and copy each work from a layout computed from the same header fields, so
// they agree on where a pass begins.
struct image_layout
{
    std::array<pass_layout, 7> pass;
    int passes = 0;
    std::uint64_t size = 0;        // the whole layout
    std::uint64_t stream_size = 0; // what the zlib stream holds: the non-empty passes
    bool has_empty_pass = false;
};

image_layout compute_layout(std::uint32_t width, std::uint32_t height, int bits_per_pixel, bool interlaced) noexcept
{
    image_layout layout;
    layout.passes = interlaced ? 7 : 1;
    for (int p = 0; p < layout.passes; ++p)
    {
        pass_layout &pass = layout.pass[p];
        if (interlaced)
        {
            // Rounds up to count the columns that the pass covers: a width of 5 gives the seven
            // passes 1, 1, 2, 1, 3, 2 and 5 columns. The sum is 64-bit because a width near 2^32
            // plus the bias would wrap.
            pass.width = std::uint32_t((std::uint64_t(width) + ADAM7_X_BIAS[p]) >> ADAM7_X_SHIFT[p]);
            pass.height = std::uint32_t((std::uint64_t(height) + ADAM7_Y_BIAS[p]) >> ADAM7_Y_SHIFT[p]);
        }
        else
        {
            pass.width = width;
            pass.height = height;
        }
        // Rows start on a byte boundary, so 10 pixels of 1 bit take 2 bytes. The filter byte isn't
        // included and is added where sizes are summed.
        pass.rowbytes = (std::uint64_t(pass.width) * bits_per_pixel + 7) / 8;
        pass.offset = layout.size;
        std::uint64_t const bytes = std::uint64_t(pass.height) * (pass.rowbytes + 1);
        layout.size += bytes;
        // A pass without columns can still have rows, whose filter bytes are counted in size
        // although the zlib stream holds nothing for them. In a 4 by 8 interlaced image the second
        // pass has 0 columns and 1 row: one byte of layout, none of stream.
        if (pass.empty())
            layout.has_empty_pass = true;
        else
            layout.stream_size += bytes;
    }
    return layout;
}

int bits_per_pixel(png_info const &info) noexcept
{
    return info.bit_depth * samples[info.color_type & 7];
}

bool header_usable(png_info const &info) noexcept
{
    // The range test on the colour type has to come before its use as an index. Depth just has to
    // be non-zero, so an odd one such as 3 passes here and is refused later by expand_buffer_8bit.
    return info.bit_depth && info.color_type <= 6 && samples[info.color_type] && info.interlace_method <= 1;
}

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept
{
    // Predicts left + up - upper left and returns the neighbour nearest to that. With 10, 20 and
    // 12 the prediction is 18, the distances are 8, 2 and 6, and the result is 20. Ties go to
    // left, then up; another order would decode different pixels.
    int const p = int(a) + b - c;
    int const pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

std::string latin1_to_utf8(std::uint8_t const *data, std::size_t length)
{
    std::string result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        if (data[i] < 0x80)
        {
            result.push_back(char(data[i]));
        }
        else
        {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough for
            // the upper half: 0xe9 becomes 0xc3 0xa9.
            result.push_back(char(0xc0 | (data[i] >> 6)));
            result.push_back(char(0x80 | (data[i] & 0x3f)));
        }
    }
    return result;
}

// Each character as one byte, up to the first sequence that is not valid UTF-8.
void utf8_to_latin1(std::string_view text, std::vector<std::uint8_t> &out)
{
    while (!text.empty())
    {
        char32_t ch = 0;
        int const used = uchar_from_utf8(&ch, text);
        if (used <= 0)
            break;
        // The cast keeps the low eight bits, which is the whole character for text that passed
        // add_text or came from a tEXt chunk.
        out.push_back(std::uint8_t(ch));
        text.remove_prefix(used);
    }
}

// Does the work behind the public methods of png_info, on an info it refers to but doesn't own.
// Those methods build one for a single call, so the compressed data it gathers goes away with the
// call while the results stay in the info.
class png_private
{
public:
    explicit png_private(png_info &info) noexcept : m_info(info) {}

    std::error_condition read_file(read_stream &fp) noexcept;
    std::error_condition expand_buffer_8bit() noexcept;
    std::error_condition copy_to_bitmap(bitmap_argb32 &bitmap, bool &hasalpha) noexcept;

private:
    std::error_condition read_chunk(read_stream &fp, std::vector<std::uint8_t> &data, std::uint32_t &type) noexcept;
    std::error_condition process_chunk(std::vector<std::uint8_t> &&data, std::uint32_t type) noexcept;
    std::error_condition inflate_image(image_layout const &layout) noexcept;
    std::error_condition unfilter_image(image_layout const &layout) noexcept;

    png_info &m_info;
    // IDAT contents in file order, one buffer for each chunk. Together they are a single zlib
    // stream cut at arbitrary points, so they are inflated in one go after the last chunk has been
    // read.
    std::vector<std::vector<std::uint8_t>> m_idata;
};

// Reads length, type, data and checksum, and after success leaves the stream at the next chunk. A
// short read shows in the count and not as an error, so each read is followed by a test of actual.
std::error_condition png_private::read_chunk(read_stream &fp, std::vector<std::uint8_t> &data,
                                             std::uint32_t &type) noexcept
{
    std::uint8_t header[4];
    std::size_t actual;
    if (std::error_condition err = read_fully(fp, header, 4, actual))
        return err;
    if (actual != 4)
        return png_error::file_truncated;
    std::uint32_t const length = fetch_32bit(header);
    if (std::error_condition err = read_fully(fp, header, 4, actual))
        return err;
    if (actual != 4)
        return png_error::file_truncated;
    type = fetch_32bit(header);
    // The type alone ends the file: the length and checksum of IEND aren't examined, and read_file
    // stops without looking at data.
    if (type == PNG_CN_IEND)
        return {};
    if (length > MAX_CHUNK_LENGTH)
        return png_error::file_corrupt;

    // grow with the bytes that arrive, never by the claimed length alone
    data.clear();
    try
    {
        // A chunk that claims 2^31 - 1 bytes but delivers ten grows the buffer by one step of 1
        // MiB, and the short read then ends it as truncated.
        constexpr std::size_t step = 1 << 20;
        while (data.size() < length)
        {
            std::size_t const have = data.size();
            std::size_t const want = std::min<std::size_t>(length - have, step);
            data.resize(have + want);
            if (std::error_condition err = read_fully(fp, data.data() + have, want, actual))
                return err;
            if (actual != want)
                return png_error::file_truncated;
        }
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }

    if (std::error_condition err = read_fully(fp, header, 4, actual))
        return err;
    if (actual != 4)
        return png_error::file_truncated;
    std::uint8_t typebytes[4];
    put_32bit(typebytes, type);
    uLong crc = crc32(0, typebytes, 4);
    // An empty vector may have a null data pointer, and zlib answers a null buffer with its
    // initial checksum, which would lose the type bytes already counted.
    if (length)
        crc = crc32_z(crc, data.data(), data.size());
    if (fetch_32bit(header) != std::uint32_t(crc))
        return png_error::file_corrupt;
    return {};
}

// Stores one chunk in the info, or queues it when it holds image data. Lengths are tested before
// bytes are indexed, and the palette and transparency checks go by the header fields as read so
// far.
std::error_condition png_private::process_chunk(std::vector<std::uint8_t> &&data, std::uint32_t type) noexcept
{
    std::uint32_t const length = std::uint32_t(data.size());
    auto const copy = [&data, length]() noexcept
    {
        // An empty chunk gets a buffer as well, so null means a failed allocation to the callers.
        // The copy is skipped for it because the source pointer may be null.
        png_buffer buffer = allocate_zeroed(length);
        if (buffer && length)
            std::memcpy(buffer.get(), data.data(), length);
        return buffer;
    };

    switch (type)
    {
    case PNG_CN_IHDR:
        if (length < 13)
            return png_error::file_corrupt;
        m_info.width = fetch_32bit(&data[0]);
        m_info.height = fetch_32bit(&data[4]);
        m_info.bit_depth = data[8];
        m_info.color_type = data[9];
        m_info.compression_method = data[10];
        m_info.filter_method = data[11];
        m_info.interlace_method = data[12];
        break;

    case PNG_CN_PLTE:
        if (length % 3)
            return png_error::file_corrupt;
        // A palette can't have more colours than the depth can index: a depth of 4 allows 16. The
        // test against 32 comes first because shifting by a large depth byte would be undefined.
        if (m_info.color_type == 3 && (m_info.bit_depth >= 32 || length / 3 > (std::uint64_t(1) << m_info.bit_depth)))
            return png_error::file_corrupt;
        m_info.palette = copy();
        if (!m_info.palette)
            return std::errc::not_enough_memory;
        m_info.palette_entries = length / 3;
        break;

    case PNG_CN_IDAT:
        try
        {
            // Takes over the buffer without copying it; read_file gives its own vector a fresh
            // start before the next chunk.
            m_idata.emplace_back(std::move(data));
        }
        catch (std::bad_alloc const &)
        {
            return std::errc::not_enough_memory;
        }
        break;

    case PNG_CN_gAMA:
        if (length < 4)
            return png_error::file_corrupt;
        // The file stores gamma times 100000, so 45455 reads as 0.45455.
        m_info.gamma = double(fetch_32bit(&data[0])) / 100000.0;
        break;

    case PNG_CN_tRNS:
        // A grey image has one 16-bit key and an RGB image three, hence 2 and 6 bytes. For an
        // indexed image the bytes are the alphas of the first palette entries, so a short list is
        // valid there.
        if ((m_info.color_type == 0 && length < 2) || (m_info.color_type == 2 && length < 6))
            return png_error::file_corrupt;
        m_info.transparency = copy();
        if (!m_info.transparency)
            return std::errc::not_enough_memory;
        m_info.transparency_length = length;
        break;

    case PNG_CN_pHYs:
        if (length < 9)
            return png_error::file_corrupt;
        m_info.pixels_per_unit_x = fetch_32bit(&data[0]);
        m_info.pixels_per_unit_y = fetch_32bit(&data[4]);
        m_info.resolution_unit = data[8];
        break;

    case PNG_CN_tEXt:
        try
        {
            auto const zero = std::find(data.begin(), data.end(), 0);
            std::size_t const keylen = std::size_t(zero - data.begin());
            // Steps over the zero after the keyword. For "Title", a zero and "Hi" the keyword is 5
            // long and the text starts at 6. A chunk without a zero is all keyword, and the limit
            // to length leaves an empty text.
            std::size_t const textpos = std::min<std::size_t>(keylen + 1, length);
            m_info.texts.emplace_back(latin1_to_utf8(data.data(), keylen),
                                      latin1_to_utf8(data.data() + textpos, length - textpos));
        }
        catch (std::bad_alloc const &)
        {
            return std::errc::not_enough_memory;
        }
        break;

    default:
        if (!(type & 0x20000000)) // upper-case first letter: critical
            return png_error::unknown_chunk;
        break;
    }
    return {};
}

std::error_condition png_private::inflate_image(image_layout const &layout) noexcept
{
    // With an empty pass the stream is shorter than the layout: inflate aside, then lay it out.
    png_buffer aside;
    std::uint8_t *target = m_info.image.get();
    if (layout.has_empty_pass)
    {
        aside = allocate_zeroed(layout.stream_size);
        if (!aside)
            return std::errc::not_enough_memory;
        target = aside.get();
    }

    z_stream stream{};
    int zerr = inflateInit(&stream);
    if (zerr != Z_OK)
        return zlib_error(zerr);
    stream.next_out = target;
    // The bound that read_file puts on the layout makes this fit. It also confines the output: a
    // stream that holds more than the header promises can't write past the buffer.
    stream.avail_out = uInt(layout.stream_size);

    std::error_condition result;
    bool ended = false;
    for (auto &chunk : m_idata)
    {
        stream.next_in = chunk.data();
        stream.avail_in = uInt(chunk.size());
        // A chunk may be empty or end in mid-stream. inflate is called just while input is left,
        // because a call that can make no progress returns Z_BUF_ERROR, which counts as a failure
        // here; zlib keeps its state from one chunk to the next.
        while (stream.avail_in)
        {
            zerr = inflate(&stream, Z_NO_FLUSH);
            if (zerr == Z_STREAM_END)
            {
                ended = true;
                break;
            }
            if (zerr != Z_OK)
            {
                result = zlib_error(zerr);
                break;
            }
        }
        if (ended || result)
            break;
    }
    // Reached after success and after failure, so the inflate state is freed in both cases; an
    // error found earlier is kept over one reported here.
    if (inflateEnd(&stream) != Z_OK && !result)
        result = png_error::decompress_error;
    if (result || !aside)
        return result;

    // Moves each non-empty pass from its packed place in the stream to its offset in the layout,
    // stepping over the bytes counted for empty passes. Bytes that the stream didn't supply are
    // zero from the allocation and read as rows of filter 0.
    std::uint64_t from = 0;
    for (int p = 0; p < layout.passes; ++p)
    {
        pass_layout const &pass = layout.pass[p];
        if (pass.empty())
            continue;
        std::uint64_t const bytes = std::uint64_t(pass.height) * (pass.rowbytes + 1);
        std::memcpy(m_info.image.get() + pass.offset, aside.get() + from, bytes);
        from += bytes;
    }
    return {};
}

// Undoes the row filters in place. Afterwards the rows of a pass lie rowbytes apart from its
// unchanged offset, and the bytes saved collect at the end of the pass; expand_buffer_8bit and
// copy_to_bitmap step through the image with that spacing.
std::error_condition png_private::unfilter_image(image_layout const &layout) noexcept
{
    if (m_info.filter_method != 0)
        return png_error::unknown_filter;
    // Distance to the same byte of the pixel on the left, rounded up to a whole byte: 1 for 4-bit
    // samples, 3 for 8-bit RGB, 8 for 16-bit RGB with alpha.
    std::size_t const bpp = std::size_t(bits_per_pixel(m_info) + 7) / 8;
    for (int p = 0; p < layout.passes; ++p)
    {
        pass_layout const &pass = layout.pass[p];
        if (pass.empty())
            continue;
        std::size_t const rowbytes = std::size_t(pass.rowbytes);
        std::uint8_t *const base = m_info.image.get() + pass.offset;
        for (std::uint32_t y = 0; y < pass.height; ++y)
        {
            // the row moves down over its filter byte as it is unfiltered: each output byte lands
            // below the input bytes still to be read
            std::uint8_t const *src = base + std::size_t(y) * (rowbytes + 1);
            std::uint8_t *const dst = base + std::size_t(y) * rowbytes;
            // The row above has already been unfiltered and packed, so it ends where this one
            // starts. The first row of each pass has none and uses zeros, since each pass is
            // filtered as an image of its own.
            std::uint8_t const *const prior = y ? dst - rowbytes : nullptr;
            std::uint8_t const filter = *src++;
            switch (filter)
            {
            case 0:
                // The source begins y + 1 bytes after the target, so the two ranges can overlap,
                // which memcpy doesn't allow.
                std::memmove(dst, src, rowbytes);
                break;
            case 1:
                for (std::size_t i = 0; i < rowbytes; ++i)
                    dst[i] = std::uint8_t(src[i] + (i >= bpp ? dst[i - bpp] : 0));
                break;
            case 2:
                // The sum wraps modulo 256, as the filter's subtraction did: 200 plus 100 restores
                // 44.
                for (std::size_t i = 0; i < rowbytes; ++i)
                    dst[i] = std::uint8_t(src[i] + (prior ? prior[i] : 0));
                break;
            case 3:
                for (std::size_t i = 0; i < rowbytes; ++i)
                {
                    // Held in unsigned so that the sum keeps its ninth bit: 200 and 100 average to
                    // 150, where a byte would have wrapped first.
                    unsigned const left = i >= bpp ? dst[i - bpp] : 0;
                    unsigned const up = prior ? prior[i] : 0;
                    dst[i] = std::uint8_t(src[i] + ((left + up) >> 1));
                }
                break;
            case 4:
                for (std::size_t i = 0; i < rowbytes; ++i)
                {
                    std::uint8_t const left = i >= bpp ? dst[i - bpp] : 0;
                    std::uint8_t const up = prior ? prior[i] : 0;
                    std::uint8_t const upleft = (prior && i >= bpp) ? prior[i - bpp] : 0;
                    dst[i] = std::uint8_t(src[i] + paeth(left, up, upleft));
                }
                break;
            default:
                return png_error::unknown_filter;
            }
        }
    }
    return {};
}

// Collects the chunks up to IEND, then checks the header, sizes the image, inflates and unfilters.
// Each stage is skipped once err is set, so success and failure share the cleanup at the end, and
// the order keeps the image from being allocated before its limits have been tested.
std::error_condition png_private::read_file(read_stream &fp) noexcept
{
    m_info.reset();
    m_idata.clear();

    std::error_condition err = png_info::verify_header(fp);
    std::vector<std::uint8_t> data;
    while (!err)
    {
        std::uint32_t type = 0;
        err = read_chunk(fp, data, type);
        if (err || type == PNG_CN_IEND)
            break;
        err = process_chunk(std::move(data), type);
        // The vector may have been moved from. A new one also gives back the memory of a large
        // chunk that was parsed and not kept.
        data = std::vector<std::uint8_t>();
    }

    image_layout layout;
    if (!err)
    {
        // A file without an IHDR chunk is refused here too, because the reset at the start left
        // the depth at 0.
        if (!header_usable(m_info))
            err = png_error::unsupported_format;
        else if (m_info.color_type == 3 && (!m_info.palette || !m_info.palette_entries))
            err = png_error::file_corrupt;
    }
    if (!err)
    {
        layout = compute_layout(m_info.width, m_info.height, bits_per_pixel(m_info), m_info.interlace_method);
        // The product of two 32-bit sides fits 64 bits, whereas the layout size of a huge image
        // could wrap to a small number. An image that large fails the pixel test, so a wrapped
        // size isn't accepted.
        if (std::uint64_t(m_info.width) * m_info.height > MAX_PIXELS || layout.size > MAX_LAYOUT)
            err = png_error::unsupported_format;
    }
    if (!err)
    {
        m_info.image = allocate_zeroed(layout.size);
        if (!m_info.image)
            err = std::errc::not_enough_memory;
    }
    if (!err && m_info.compression_method != 0)
        err = png_error::decompress_error;
    if (!err)
        err = inflate_image(layout);
    if (!err)
        err = unfilter_image(layout);

    m_idata.clear();
    // A failed read leaves an empty info, with neither a half-decoded image nor the header fields
    // of the bad file.
    if (err)
        m_info.reset();
    return err;
}

// Unpacks samples of 1, 2 and 4 bits to a byte each, since copy_to_bitmap handles whole bytes.
// Deeper images return unchanged. The new buffer goes into the info after the last step that can
// fail, so an error leaves the info as it was.
std::error_condition png_private::expand_buffer_8bit() noexcept
{
    if (m_info.bit_depth >= 8)
        return {};
    int const depth = m_info.bit_depth;
    // Below 8 bits PNG has just grey and indexed images, in which a pixel is a single sample; the
    // unpacking loop depends on that.
    if ((depth != 1 && depth != 2 && depth != 4) || (m_info.color_type != 0 && m_info.color_type != 3) ||
        m_info.interlace_method > 1)
        return png_error::unsupported_format;

    bool const interlaced = m_info.interlace_method;
    image_layout const from = compute_layout(m_info.width, m_info.height, depth, interlaced);
    image_layout const to = compute_layout(m_info.width, m_info.height, 8, interlaced);
    if (to.size > MAX_LAYOUT)
        return png_error::unsupported_format;
    png_buffer expanded = allocate_zeroed(to.size);
    if (!expanded)
        return std::errc::not_enough_memory;

    bool const grey = m_info.color_type == 0;
    auto const scale = [depth](unsigned value) noexcept
    {
        // Repeats the bits until they fill the byte, so the highest level becomes 255. At depth 1
        // a value of 1 grows to 0x11, 0x55 and 0xff; at depth 2 a value of 2 grows to 0x22 and
        // 0xaa; at depth 4 a 9 becomes 0x99.
        for (int shift = 4; shift >= depth; shift >>= 1)
            value |= value << shift;
        return std::uint8_t(value);
    };
    unsigned const mask = (1u << depth) - 1;
    for (int p = 0; p < from.passes; ++p)
    {
        pass_layout const &src = from.pass[p];
        pass_layout const &dst = to.pass[p];
        if (src.empty())
            continue;
        for (std::uint32_t y = 0; y < src.height; ++y)
        {
            // Steps by rowbytes, the spacing unfilter_image leaves. The target uses the same
            // scheme, so the room its layout counts for filter bytes stays unused.
            std::uint8_t const *in = m_info.image.get() + src.offset + y * src.rowbytes;
            std::uint8_t *out = expanded.get() + dst.offset + y * dst.rowbytes;
            for (std::uint32_t x = 0; x < src.width; ++x)
            {
                std::uint64_t const bit = std::uint64_t(x) * depth;
                // The leftmost pixel sits in the top bits. At depth 2, pixel 5 starts at bit 10:
                // byte 1, shifted down by 8 - 2 - 2 = 4.
                unsigned const value = (in[bit / 8] >> (8 - depth - bit % 8)) & mask;
                // Grey levels are stretched to the full range, whereas a palette index has to keep
                // its number.
                out[x] = grey ? scale(value) : std::uint8_t(value);
            }
        }
    }

    if (grey && m_info.transparency && m_info.transparency_length >= 2)
    {
        // The key has to follow the samples it is compared with: at depth 4 a key of 9 becomes
        // 0x99, the value that pixels of level 9 have after the expansion.
        unsigned const key = unsigned(m_info.transparency[0]) << 8 | m_info.transparency[1];
        unsigned const scaled = scale(key & mask);
        m_info.transparency[0] = 0;
        m_info.transparency[1] = std::uint8_t(scaled);
    }
    m_info.image = std::move(expanded);
    m_info.bit_depth = 8;
    return {};
}

// Writes each pixel as an ARGB word at its final place in the bitmap. It accepts samples of 8 or
// 16 bits, so shallower images have to go through expand_buffer_8bit first. hasalpha is assigned
// on success alone.
std::error_condition png_private::copy_to_bitmap(bitmap_argb32 &bitmap, bool &hasalpha) noexcept
{
    if (m_info.bit_depth < 8 || m_info.bit_depth % 8 || !header_usable(m_info) ||
        (m_info.color_type == 3 && m_info.bit_depth != 8) || m_info.bit_depth > 16)
        return png_error::unsupported_format;
    // The bitmap takes signed sizes, so a larger side would turn negative in the casts below.
    if (m_info.width > 0x7fffffff || m_info.height > 0x7fffffff)
        return png_error::unsupported_format;
    if (!m_info.image && m_info.width && m_info.height)
        return png_error::unsupported_format;

    bitmap.allocate(s32(m_info.width), s32(m_info.height));
    if (m_info.width && m_info.height && !bitmap.valid())
        return std::errc::not_enough_memory;

    int const bytes = m_info.bit_depth / 8; // per sample; the high byte is used
    bool const interlaced = m_info.interlace_method;
    image_layout const layout = compute_layout(m_info.width, m_info.height, bits_per_pixel(m_info), interlaced);
    std::uint8_t const *const trns = m_info.transparency.get();
    std::uint32_t const trns_len = trns ? m_info.transparency_length : 0;
    // Collects the AND of the alphas met, so it stays 0xff as long as each of them is fully
    // opaque, and one lower alpha is enough to change it.
    std::uint8_t accumalpha = 0xff;

    // Transparency keys are compared on the full sample, both bytes at depth 16, although the
    // bitmap gets the high byte alone. Two samples that end up as the same colour can therefore
    // differ in transparency.
    auto const sample16 = [bytes](std::uint8_t const *s) noexcept
    { return bytes == 2 ? unsigned(s[0]) << 8 | s[1] : unsigned(s[0]); };
    auto const key16 = [](std::uint8_t const *k) noexcept { return unsigned(k[0]) << 8 | k[1]; };

    for (int p = 0; p < layout.passes; ++p)
    {
        pass_layout const &pass = layout.pass[p];
        if (pass.empty())
            continue;
        for (std::uint32_t y = 0; y < pass.height; ++y)
        {
            std::uint8_t const *src = m_info.image.get() + pass.offset + y * pass.rowbytes;
            // Spreads the pass over the whole image: row 1 of the second pass lands on (1 << 3) +
            // 0 = 8, and its column 1 on (1 << 3) + 4 = 12.
            std::uint32_t const by = interlaced ? (y << ADAM7_Y_SHIFT[p]) + ADAM7_Y_OFFS[p] : y;
            std::uint32_t *const dest = bitmap.pix(s32(by));
            for (std::uint32_t x = 0; x < pass.width; ++x)
            {
                std::uint32_t const bx = interlaced ? (x << ADAM7_X_SHIFT[p]) + ADAM7_X_OFFS[p] : x;
                std::uint32_t pixel = 0;
                switch (m_info.color_type)
                {
                case 3:
                {
                    unsigned const index = *src++;
                    // A file can hold indexes beyond its palette. Such a pixel keeps the value 0,
                    // and the image then counts as having alpha.
                    if (index < m_info.palette_entries)
                    {
                        std::uint8_t const *const entry = &m_info.palette[index * 3];
                        std::uint8_t alpha = 0xff;
                        // The list may be shorter than the palette; entries past its end stay
                        // opaque.
                        if (index < trns_len)
                        {
                            alpha = trns[index];
                            accumalpha &= alpha;
                        }
                        pixel = rgb_t(alpha, entry[0], entry[1], entry[2]);
                    }
                    else
                    {
                        accumalpha = 0; // transparent black
                    }
                    break;
                }
                case 0:
                {
                    unsigned const value = sample16(src);
                    std::uint8_t alpha = 0xff;
                    if (trns_len >= 2)
                    {
                        alpha = value == key16(trns) ? 0 : 0xff;
                        accumalpha &= alpha;
                    }
                    pixel = rgb_t(alpha, src[0], src[0], src[0]);
                    src += bytes;
                    break;
                }
                case 2:
                {
                    std::uint8_t alpha = 0xff;
                    if (trns_len >= 6)
                    {
                        bool const match = sample16(src) == key16(trns) && sample16(src + bytes) == key16(trns + 2) &&
                                           sample16(src + 2 * bytes) == key16(trns + 4);
                        alpha = match ? 0 : 0xff;
                        accumalpha &= alpha;
                    }
                    pixel = rgb_t(alpha, src[0], src[bytes], src[2 * bytes]);
                    src += 3 * bytes;
                    break;
                }
                case 4:
                    accumalpha &= src[bytes];
                    pixel = rgb_t(src[bytes], src[0], src[0], src[0]);
                    src += 2 * bytes;
                    break;
                case 6:
                    accumalpha &= src[3 * bytes];
                    pixel = rgb_t(src[3 * bytes], src[0], src[bytes], src[2 * bytes]);
                    src += 4 * bytes;
                    break;
                }
                dest[bx] = pixel;
            }
        }
    }
    hasalpha = accumalpha != 0xff;
    return {};
}

// The checksum covers the type and the data but not the length. With a length of 0 the data
// pointer isn't used, which lets IEND and MEND pass null.
std::error_condition write_chunk(write_stream &fp, std::uint8_t const *data, std::uint32_t type,
                                 std::uint32_t length) noexcept
{
    std::uint8_t header[8];
    put_32bit(header, length);
    put_32bit(header + 4, type);
    uLong crc = crc32(0, header + 4, 4);
    if (std::error_condition err = write_fully(fp, header, 8))
        return err;
    if (length)
    {
        if (std::error_condition err = write_fully(fp, data, length))
            return err;
        crc = crc32_z(crc, data, length);
    }
    std::uint8_t tail[4];
    put_32bit(tail, std::uint32_t(crc));
    return write_fully(fp, tail, 4);
}

// Compresses straight into the output before the final size is known. The uncompressed length goes
// out as a placeholder, the compressed bytes follow, and the true length is then written over the
// placeholder, so the target has to be seekable. This works because the checksum doesn't include
// the length.
std::error_condition write_deflated_chunk(random_write &fp, std::uint8_t *data, std::uint32_t type,
                                          std::uint32_t length) noexcept
{
    std::uint64_t position = 0;
    if (std::error_condition err = fp.tell(position))
        return err;

    std::uint8_t header[8];
    put_32bit(header, length);
    put_32bit(header + 4, type);
    if (std::error_condition err = write_fully(fp, header, 8))
        return err;
    uLong crc = crc32(0, header + 4, 4);

    z_stream stream{};
    stream.next_in = data;
    stream.avail_in = length;
    int zerr = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (zerr != Z_OK)
        return zerr == Z_ERRNO       ? std::error_condition(errno, std::generic_category())
               : zerr == Z_MEM_ERROR ? std::error_condition(std::errc::not_enough_memory)
                                     : std::error_condition(png_error::compress_error);

    std::uint64_t zlength = 0;
    std::error_condition result;
    std::uint8_t buffer[8192];
    do
    {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // The whole input is available from the start, so each call asks zlib to finish, and the
        // loop repeats with an emptied buffer until the end of the stream is reported.
        zerr = deflate(&stream, Z_FINISH);
        std::size_t const produced = sizeof(buffer) - stream.avail_out;
        if (produced)
        {
            if ((result = write_fully(fp, buffer, produced)))
                break;
            crc = crc32_z(crc, buffer, produced);
            zlength += produced;
        }
        // Z_OK and Z_BUF_ERROR aren't failures here: they mean that the buffer was too small for
        // the rest, and the next round offers it empty again.
        if (zerr != Z_OK && zerr != Z_STREAM_END && zerr != Z_BUF_ERROR)
        {
            result = zerr == Z_ERRNO       ? std::error_condition(errno, std::generic_category())
                     : zerr == Z_MEM_ERROR ? std::error_condition(std::errc::not_enough_memory)
                                           : std::error_condition(png_error::compress_error);
            break;
        }
    } while (zerr != Z_STREAM_END);
    // The breaks above lead here instead of returning, so the deflate state is freed after a
    // failed write as well.
    deflateEnd(&stream);
    if (result)
        return result;
    if (zlength > MAX_CHUNK_LENGTH)
        return png_error::compress_error;

    std::uint8_t tail[4];
    put_32bit(tail, std::uint32_t(crc));
    if (std::error_condition err = write_fully(fp, tail, 4))
        return err;
    if (std::error_condition err = fp.seek(std::int64_t(position), SEEK_SET))
        return err;
    put_32bit(tail, std::uint32_t(zlength));
    if (std::error_condition err = write_fully(fp, tail, 4))
        return err;
    // Returns to the end of the chunk, so that the next one doesn't overwrite it. The 12 bytes are
    // length, type and checksum: a chunk at 100 with 50 compressed bytes ends at 162.
    return fp.seek(std::int64_t(position + zlength + 12), SEEK_SET);
}

// Fills the info's image as the filtered stream (filter None on every row) and its palette.
std::error_condition convert_bitmap(png_info &info, bitmap_t const &bitmap, int palette_length,
                                    rgb_t const *palette) noexcept
{
    // Without a palette the length counts as 0, so a 16-bit indexed bitmap is still written as an
    // indexed image, with black for each entry.
    if (palette_length < 0 || !palette)
        palette_length = 0;
    int bytes_per_pixel;
    switch (bitmap.format())
    {
    case BITMAP_FORMAT_IND16:
        // Up to 256 colours fit an 8-bit index, at one byte a pixel. A PNG palette can't hold
        // more, so with a longer one the colours are looked up here and stored as RGB.
        info.color_type = palette_length <= 256 ? 3 : 2;
        bytes_per_pixel = palette_length <= 256 ? 1 : 3;
        break;
    case BITMAP_FORMAT_RGB32:
        info.color_type = 2;
        bytes_per_pixel = 3;
        break;
    case BITMAP_FORMAT_ARGB32:
        info.color_type = 6;
        bytes_per_pixel = 4;
        break;
    default:
        return png_error::unsupported_format;
    }
    std::uint32_t const width = std::uint32_t(std::max(bitmap.width(), 0));
    std::uint32_t const height = std::uint32_t(std::max(bitmap.height(), 0));
    std::uint64_t const rowbytes = std::uint64_t(width) * bytes_per_pixel;
    std::uint64_t const size = std::uint64_t(height) * (rowbytes + 1);
    // Keeps the size within what a chunk may declare, and lets write_png_stream repeat the product
    // in 32 bits without wrapping.
    if (size > MAX_CHUNK_LENGTH)
        return png_error::unsupported_format;

    info.width = width;
    info.height = height;
    info.bit_depth = 8;

    if (info.color_type == 3)
    {
        // Full size whatever the palette length: entries past it stay zero, so each 8-bit pixel
        // value has a colour in the file, black where none was given.
        info.palette = allocate_zeroed(256 * 3);
        if (!info.palette)
            return std::errc::not_enough_memory;
        for (int i = 0; i < palette_length; ++i)
        {
            info.palette[i * 3 + 0] = palette[i].r();
            info.palette[i * 3 + 1] = palette[i].g();
            info.palette[i * 3 + 2] = palette[i].b();
        }
        info.palette_entries = 256;
    }

    info.image = allocate_zeroed(size);
    if (!info.image)
        return std::errc::not_enough_memory;

    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint8_t *dst = info.image.get() + y * (rowbytes + 1);
        *dst++ = 0;
        std::uint8_t const *const row = static_cast<std::uint8_t const *>(bitmap.raw_pixptr(s32(y)));
        switch (bitmap.format())
        {
        case BITMAP_FORMAT_IND16:
        {
            std::uint16_t const *src = reinterpret_cast<std::uint16_t const *>(row);
            if (info.color_type == 3)
            {
                for (std::uint32_t x = 0; x < width; ++x)
                    *dst++ = std::uint8_t(src[x]);
            }
            else
            {
                for (std::uint32_t x = 0; x < width; ++x)
                {
                    // An index beyond the palette gives black instead of reading past the array.
                    rgb_t const color = src[x] < palette_length ? palette[src[x]] : rgb_t(0, 0, 0);
                    *dst++ = color.r();
                    *dst++ = color.g();
                    *dst++ = color.b();
                }
            }
            break;
        }
        case BITMAP_FORMAT_RGB32:
        {
            std::uint32_t const *src = reinterpret_cast<std::uint32_t const *>(row);
            for (std::uint32_t x = 0; x < width; ++x)
            {
                std::uint32_t const pixel = src[x];
                *dst++ = std::uint8_t(pixel >> 16);
                *dst++ = std::uint8_t(pixel >> 8);
                *dst++ = std::uint8_t(pixel);
            }
            break;
        }
        default:
        {
            std::uint32_t const *src = reinterpret_cast<std::uint32_t const *>(row);
            for (std::uint32_t x = 0; x < width; ++x)
            {
                // The word holds alpha in its top byte, while PNG wants it after blue, so the
                // bytes go out as R, G, B, A.
                std::uint32_t const pixel = src[x];
                *dst++ = std::uint8_t(pixel >> 16);
                *dst++ = std::uint8_t(pixel >> 8);
                *dst++ = std::uint8_t(pixel);
                *dst++ = std::uint8_t(pixel >> 24);
            }
            break;
        }
        }
    }
    return {};
}

// Writes one image from IHDR to IEND without a file signature, so that PNG files and MNG frames
// can share it. The conversion comes first: it fills in the header fields written below, and a
// bitmap it refuses leads to no chunk at all.
std::error_condition write_png_stream(random_write &fp, png_info &info, bitmap_t const &bitmap, int palette_length,
                                      rgb_t const *palette) noexcept
{
    if (std::error_condition err = convert_bitmap(info, bitmap, palette_length, palette))
        return err;

    std::uint8_t header[13];
    put_32bit(header, info.width);
    put_32bit(header + 4, info.height);
    header[8] = info.bit_depth;
    header[9] = info.color_type;
    header[10] = info.compression_method;
    header[11] = info.filter_method;
    header[12] = info.interlace_method;
    if (std::error_condition err = write_chunk(fp, header, PNG_CN_IHDR, sizeof(header)))
        return err;

    if (info.color_type == 3)
    {
        if (std::error_condition err = write_chunk(fp, info.palette.get(), PNG_CN_PLTE, info.palette_entries * 3))
            return err;
    }

    std::uint32_t const rowbytes = info.width * (info.color_type == 3 ? 1 : info.color_type == 2 ? 3 : 4);
    if (std::error_condition err =
            write_deflated_chunk(fp, info.image.get(), PNG_CN_IDAT, info.height * (rowbytes + 1)))
        return err;

    for (auto const &[keyword, text] : info.texts)
    {
        std::vector<std::uint8_t> data;
        try
        {
            // Keyword, a zero, then the text without a terminator: the form that process_chunk
            // takes apart when reading.
            utf8_to_latin1(keyword, data);
            data.push_back(0);
            utf8_to_latin1(text, data);
        }
        catch (std::bad_alloc const &)
        {
            return std::errc::not_enough_memory;
        }
        if (std::error_condition err = write_chunk(fp, data.data(), PNG_CN_tEXt, std::uint32_t(data.size())))
            return err;
    }

    return write_chunk(fp, nullptr, PNG_CN_IEND, 0);
}

} // anonymous namespace

std::error_category const &png_category() noexcept
{
    // One shared object, because error categories are compared by address.
    static png_category_impl const s_category;
    return s_category;
}

void png_info::free_data() noexcept
{
    image.reset();
    palette.reset();
    transparency.reset();
    texts.clear();
}

// Clears the header fields and counts as well, which free_data leaves alone. read_file starts with
// this, so values from an earlier image can't pass for those of a file that lacks the chunk.
void png_info::reset() noexcept
{
    free_data();
    width = height = 0;
    pixels_per_unit_x = pixels_per_unit_y = 0;
    gamma = 0.0;
    resolution_unit = 0;
    bit_depth = color_type = compression_method = filter_method = interlace_method = 0;
    palette_entries = 0;
    transparency_length = 0;
}

// Consumes the eight signature bytes, so a caller that goes on reading finds the first chunk next.
std::error_condition png_info::verify_header(read_stream &fp) noexcept
{
    std::uint8_t signature[8];
    std::size_t actual = 0;
    if (std::error_condition err = read_fully(fp, signature, sizeof(signature), actual))
        return err;
    if (actual != sizeof(signature))
        return png_error::file_truncated;
    if (std::memcmp(signature, PNG_SIGNATURE, sizeof(signature)))
        return png_error::bad_signature;
    return {};
}

std::error_condition png_info::read_file(read_stream &fp) noexcept
{
    return png_private(*this).read_file(fp);
}

std::error_condition png_info::expand_buffer_8bit() noexcept
{
    return png_private(*this).expand_buffer_8bit();
}

std::error_condition png_info::copy_to_bitmap(bitmap_argb32 &bitmap, bool &hasalpha) noexcept
{
    return png_private(*this).copy_to_bitmap(bitmap, hasalpha);
}

// Checks both strings to the end before storing them, so a refused text leaves the list as it was.
// The keyword limit counts characters and not bytes: é takes two bytes of UTF-8 but counts once.
std::error_condition png_info::add_text(std::string_view keyword, std::string_view text) noexcept
{
    // keyword: 1 to 79 Latin-1 characters, printable, no leading, trailing or double space
    std::size_t count = 0;
    char32_t prev = 0;
    for (std::string_view rest = keyword; !rest.empty(); ++count)
    {
        char32_t ch = 0;
        int const used = uchar_from_utf8(&ch, rest);
        if (used <= 0)
            return png_error::unsupported_format;
        if (!((ch >= 32 && ch <= 126) || (ch >= 161 && ch <= 255)))
            return png_error::unsupported_format;
        // Catches a leading space and a second one in a row. A trailing space can't be recognised
        // until the loop ends, where prev still holds it.
        if (ch == ' ' && (count == 0 || prev == ' '))
            return png_error::unsupported_format;
        prev = ch;
        rest.remove_prefix(used);
    }
    if (count < 1 || count > 79 || prev == ' ')
        return png_error::unsupported_format;

    for (std::string_view rest = text; !rest.empty();)
    {
        char32_t ch = 0;
        int const used = uchar_from_utf8(&ch, rest);
        // Zero is refused because it separates keyword and text in the chunk, and a code above 255
        // has no Latin-1 byte. Line breaks and other control codes are accepted here, unlike in
        // the keyword.
        if (used <= 0 || ch < 1 || ch > 255)
            return png_error::unsupported_format;
        rest.remove_prefix(used);
    }

    try
    {
        texts.emplace_back(keyword, text);
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
    return {};
}

std::error_condition png_read_bitmap(read_stream &fp, bitmap_argb32 &bitmap) noexcept
{
    png_info info;
    if (std::error_condition err = info.read_file(fp))
        return err;
    // Has no effect on images of 8 bits or more, but has to run before the copy, which refuses
    // shallower ones.
    if (std::error_condition err = info.expand_buffer_8bit())
        return err;
    bool hasalpha = false;
    return info.copy_to_bitmap(bitmap, hasalpha);
}

// A given info supplies the texts to write and receives the converted image and palette. With null
// a temporary takes its place, and the conversion results go away on return.
std::error_condition png_write_bitmap(random_write &fp, png_info *info, bitmap_t const &bitmap, int palette_length,
                                      rgb_t const *palette) noexcept
{
    png_info temp;
    if (!info)
        info = &temp;
    if (std::error_condition err = write_fully(fp, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)))
        return err;
    return write_png_stream(fp, *info, bitmap, palette_length, palette);
}

// Opens a capture: signature and header go out here, then come calls to mng_capture_frame and a
// final mng_capture_stop. The frame size in the header is that of the bitmap passed now, and it
// isn't revised by later frames. Header bytes that aren't filled in stay zero.
std::error_condition mng_capture_start(random_write &fp, bitmap_t const &bitmap, unsigned rate) noexcept
{
    if (std::error_condition err = write_fully(fp, MNG_SIGNATURE, sizeof(MNG_SIGNATURE)))
        return err;
    std::uint8_t mhdr[28] = {};
    put_32bit(mhdr + 0, std::uint32_t(bitmap.width()));
    put_32bit(mhdr + 4, std::uint32_t(bitmap.height()));
    put_32bit(mhdr + 8, rate);
    put_32bit(mhdr + 24, 0x41);
    return write_chunk(fp, mhdr, MNG_CN_MHDR, sizeof(mhdr));
}

// Appends a whole PNG image without its signature. When the same info is passed again, its texts
// are written again with that frame, and its image buffer is replaced by the new one.
std::error_condition mng_capture_frame(random_write &fp, png_info &info, bitmap_t const &bitmap, int palette_length,
                                       rgb_t const *palette) noexcept
{
    return write_png_stream(fp, info, bitmap, palette_length, palette);
}

std::error_condition mng_capture_stop(random_write &fp) noexcept
{
    return write_chunk(fp, nullptr, MNG_CN_MEND, 0);
}

} // namespace util
