/*
 * Puts one file interface over host files, blocks of memory and other open files, and layers text
 * input and output on top of their byte operations. Text input goes through a decoder that reads a
 * few bytes, seeks back over those it did not need and leaves the character as UTF-8 in a small
 * ring. Reads and seeks empty that ring, so the decoder fills it last. Position and length are
 * kept on this side, and the host gets an explicit offset with each transfer. The open functions
 * hand over a new file only on success, and both loaders are built on opening and reading.
 */
#include "corefile.h"

#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/strconv.h"
#include "unicode.h"
#include "vecstream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace util
{

core_file::~core_file() = default;

namespace
{

// Pairs std::malloc with std::free, so a unique_ptr can hold a block that is later released to a
// caller as a plain malloc block, as the first load does.
struct free_deleter
{
    void operator()(void *block) const noexcept { std::free(block); }
};
using malloc_block = std::unique_ptr<void, free_deleter>;

// Host transfers count their bytes in 32 bits, so longer requests are split: 5 GiB goes as
// 4294967295 bytes and then 1073741825.
constexpr std::uint64_t max_host_transfer = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max_host_offset = std::numeric_limits<std::int64_t>::max();

// The text layer: decoding to UTF-8 through a small putback ring, line reading and text output.
// It reaches the data only through the stream operations of the classes below it.
class core_text_file : public core_file
{
public:
    int getc() noexcept override { return next_char(); }
    int ungetc(int c) noexcept override;
    char *gets(char *s, int n) noexcept override;
    int puts(std::string_view s) noexcept override;
    int vprintf(util::detail::format_argument_pack<std::ostream> const &args) override;

protected:
    explicit core_text_file(std::uint32_t openflags) noexcept : m_openflags(openflags) {}

    bool has_putback() const noexcept { return m_back_head != m_back_tail; }
    // Drops the undelivered bytes of a character for good: the position already lies behind the
    // whole character.
    void clear_putback() noexcept { m_back_head = m_back_tail = 0; }

private:
    enum class text_encoding
    {
        OSD, // the host's code page
        UTF8,
        UTF16BE,
        UTF16LE,
        UTF32BE,
        UTF32LE
    };

    static constexpr int PUTBACK_SIZE = 6; // one more than can be pending, so full and empty differ
    static constexpr std::size_t TEXT_BUFFER_SIZE = 1024;
    static constexpr std::size_t TEXT_BUFFER_FLUSH = TEXT_BUFFER_SIZE - 10; // room for a mark and CR LF

    int next_char() noexcept; // getc without the virtual call, for gets
    bool copy_plain_run(char *&cur, int &n) noexcept;
    void detect_encoding() noexcept;
    void fetch_character() noexcept;
    bool write_text_piece(char const *data, std::size_t length, std::size_t &total) noexcept;

    std::uint32_t const m_openflags;
    // Stays OSD until text is read at position 0, the one place where a byte order mark is looked
    // for.
    text_encoding m_encoding = text_encoding::OSD;
    char m_back_chars[PUTBACK_SIZE] = {};
    int m_back_head = 0;
    int m_back_tail = 0;
    std::optional<util::ovectorstream> m_printf_buffer; // made on first use, then kept and reused
};

// Hands out the decoded character one UTF-8 byte at a time and decodes another only when the ring
// is empty. An é thus takes two calls, for 0xC3 and 0xA9, while the position passes the whole
// character on the first.
int core_text_file::next_char() noexcept
{
    if (!has_putback())
    {
        std::uint64_t position;
        // An empty ring at position 0 means the start of the text, so the encoding is determined
        // anew after a rewind. Anywhere else the one found earlier stays in force.
        if (!tell(position) && position == 0)
            detect_encoding();
        fetch_character();
    }
    // Still empty after the fetch: the end of the file, a read that gave nothing, or bytes that do
    // not decode.
    if (!has_putback())
        return -1;
    // Bytes from 0x80 up come out negative, 0xC3 as -61. UTF-8 has no byte 0xFF, so a decoded byte
    // cannot be taken for the -1 above.
    int const result = static_cast<signed char>(m_back_chars[m_back_head]);
    if (++m_back_head == PUTBACK_SIZE)
        m_back_head = 0;
    return result;
}

// Picks the encoding by the byte order mark at the start and leaves the position just behind the
// mark, or at 0 when there is none, so a recognised mark is not delivered as text.
void core_text_file::detect_encoding() noexcept
{
    std::uint8_t mark[4];
    std::size_t readlen = 0;
    read(mark, sizeof(mark), readlen);
    if (readlen < sizeof(mark))
    {
        seek(0, SEEK_SET);
        return;
    }

    int marklen = 0;
    if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    {
        m_encoding = text_encoding::UTF8;
        marklen = 3;
    }
    else if (mark[0] == 0xFE && mark[1] == 0xFF)
    {
        m_encoding = text_encoding::UTF16BE;
        marklen = 2;
    }
    else if (mark[0] == 0xFF && mark[1] == 0xFE && mark[2] == 0x00 && mark[3] == 0x00)
    {
        // Has to be tested before UTF-16LE, whose mark FF FE is the beginning of this one; FF FE
        // 00 00 would otherwise pass for UTF-16LE text starting with a NUL.
        m_encoding = text_encoding::UTF32LE;
        marklen = 4;
    }
    else if (mark[0] == 0xFF && mark[1] == 0xFE)
    {
        m_encoding = text_encoding::UTF16LE;
        marklen = 2;
    }
    else if (mark[0] == 0x00 && mark[1] == 0x00 && mark[2] == 0xFE && mark[3] == 0xFF)
    {
        m_encoding = text_encoding::UTF32BE;
        marklen = 4;
    }
    else
    {
        m_encoding = text_encoding::OSD;
    }
    seek(marklen, SEEK_SET);
}

// Decodes the character at the position into the putback ring, leaving the position after it.
// Malformed input, or a value that is no Unicode scalar value, yields nothing and leaves the
// position at the first byte of it, so reading stops there rather than inventing text.
void core_text_file::fetch_character() noexcept
{
    char32_t uchar = 0;
    int consumed = 0; // bytes of the decoded character; 0 when nothing decoded
    std::size_t readlen = 0;

    // Each case reads a fixed number of bytes before the character's length is known. The seek at
    // the end gives the surplus back, and near the end of the file fewer bytes may arrive.
    switch (m_encoding)
    {
    case text_encoding::OSD:
    {
        char bytes[16];
        read(bytes, sizeof(bytes), readlen);
        if (readlen)
            consumed = std::max(osd_uchar_from_osdchar(&uchar, bytes, readlen), 0);
        break;
    }
    case text_encoding::UTF8:
    {
        char bytes[6];
        read(bytes, sizeof(bytes), readlen);
        if (readlen)
            consumed = std::max(uchar_from_utf8(&uchar, bytes, readlen), 0);
        break;
    }
    case text_encoding::UTF16BE:
    case text_encoding::UTF16LE:
    {
        // Room for a surrogate pair: U+1F600 is D83D DE00 and consumes 4 bytes, while an A is one
        // unit and consumes 2.
        char16_t units[2];
        read(units, sizeof(units), readlen);
        bool const native = (m_encoding == text_encoding::UTF16BE) == (std::endian::native == std::endian::big);
        // a stray last byte makes no unit: the decoders then give nothing
        int const decoded =
            native ? uchar_from_utf16(&uchar, units, readlen / 2) : uchar_from_utf16f(&uchar, units, readlen / 2);
        consumed = std::max(decoded, 0) * 2;
        break;
    }
    case text_encoding::UTF32BE:
    case text_encoding::UTF32LE:
    {
        std::uint8_t bytes[4];
        read(bytes, sizeof(bytes), readlen);
        // Put together byte by byte, so the host's own byte order does not matter. One to three
        // stray bytes at the end leave consumed at 0.
        if (readlen == sizeof(bytes))
        {
            if (m_encoding == text_encoding::UTF32BE)
                uchar = (char32_t(bytes[0]) << 24) | (char32_t(bytes[1]) << 16) | (char32_t(bytes[2]) << 8) | bytes[3];
            else
                uchar = (char32_t(bytes[3]) << 24) | (char32_t(bytes[2]) << 16) | (char32_t(bytes[1]) << 8) | bytes[0];
            consumed = 4;
        }
        break;
    }
    }

    if (!readlen)
        return;
    if (consumed == 0 || !uchar_isvalid(uchar))
    {
        seek(-std::int64_t(readlen), SEEK_CUR);
        return;
    }
    // An é in UTF-8 text is read as 6 bytes and consumes 2, so the position moves by 2 - 6 = -4.
    // The seek also empties the ring, so it must come before the ring is filled.
    seek(std::int64_t(consumed) - std::int64_t(readlen), SEEK_CUR);
    // A Unicode scalar value takes at most 4 bytes in UTF-8, so the ring, which can hold 5, has
    // room left for at least one ungetc.
    int const length = utf8_from_uchar(m_back_chars, PUTBACK_SIZE, uchar);
    m_back_head = 0;
    m_back_tail = std::max(length, 0);
}

// Puts a byte in front of the pending ones by stepping the head back, from 0 round to 5. The file
// and its position are not touched, so the next seek or read loses the byte.
int core_text_file::ungetc(int c) noexcept
{
    // Adding the size keeps the difference from going negative once the head has wrapped: head 5
    // and tail 2 give (2 - 5 + 6) % 6 = 3.
    int const pending = (m_back_tail - m_back_head + PUTBACK_SIZE) % PUTBACK_SIZE;
    if (pending >= PUTBACK_SIZE - 1)
        return -1; // one more would make the ring look empty and lose every pending byte
    m_back_head = (m_back_head + PUTBACK_SIZE - 1) % PUTBACK_SIZE;
    m_back_chars[m_back_head] = char(c);
    return c;
}

// Moves a run of printable ASCII (and tabs) straight from the stream into a line, with the LF
// or CR LF that ends it; true when the line ended. Those bytes stand for themselves in UTF-8 and
// in the host's locale codesets, which are all ASCII-based, so this leaves the text, the position
// and the putback ring as decoding them one at a time would. Anything else (a lone CR, whose lookahead goes to the
// ring, the start of the file, pending bytes, wide encodings) is left to next_char.
bool core_text_file::copy_plain_run(char *&cur, int &n) noexcept
{
    if (has_putback() || (m_encoding != text_encoding::OSD && m_encoding != text_encoding::UTF8))
        return false;
    std::uint64_t position;
    // At position 0 the byte order mark has yet to be looked for, and only next_char does that.
    if (tell(position) || position == 0)
        return false;
    // Below the disk file's bypass size, so the reads come from its buffer.
    char bytes[128];
    while (n > 0)
    {
        std::size_t readlen = 0;
        // Asks for one byte more than the line can take, so that an LF behind a CR in the last
        // free place is still seen: with n = 1 and CR LF next, both are read and the line ends
        // here.
        read(bytes, std::min<std::size_t>(sizeof(bytes), std::size_t(n) + 1), readlen);
        // The extra byte can complete a CR LF, but it is not stored as text.
        std::size_t const limit = std::min<std::size_t>(readlen, std::size_t(n));
        std::size_t i = 0;
        while (i < limit && ((bytes[i] >= 0x20 && bytes[i] < 0x7F) || bytes[i] == '\t'))
            ++i;
        std::memcpy(cur, bytes, i);
        cur += i;
        n -= int(i);
        std::size_t used = i;
        bool ended = false;
        if (i < limit && bytes[i] == '\n')
        {
            used = i + 1;
            ended = true;
        }
        else if (i < limit && i + 1 < readlen && bytes[i] == '\r' && bytes[i + 1] == '\n')
        {
            // Both bytes must lie in this read. With the CR as the last of 128 bytes the run stops
            // before it, the seek below returns to it, and next_char sorts it out.
            used = i + 2;
            ended = true;
        }
        if (ended)
        {
            *cur++ = 0x0D;
            --n;
        }
        if (used < readlen)
            seek(std::int64_t(used) - std::int64_t(readlen), SEEK_CUR);
        // Goes round again only after a read that was plain text throughout; a return of false
        // leaves the next character to next_char.
        if (ended || used < readlen || readlen == 0 || i < limit)
            return ended;
    }
    return false;
}

// Reads one line or n bytes, whichever comes first, switching between the quick copy of plain runs
// and next_char for everything else. LF, CR LF and a lone CR are all stored as a single 0x0D. Null
// means that nothing was stored, which tells the end of the text from an empty line.
char *core_text_file::gets(char *s, int n) noexcept
{
    if (n <= 0)
        return nullptr;

    char *cur = s;
    while (n > 0)
    {
        // Tried on every round, so after an accented letter has been taken byte by byte the quick
        // copy resumes as soon as the ring is empty.
        if (copy_plain_run(cur, n))
            break;
        if (n <= 0)
            break;
        int const c = next_char();
        if (c == -1)
            break;
        if (c == 0x0D)
        {
            // Only the next character shows whether the CR stands alone. If that is an é, 0xA9 is
            // still pending and 0xC3 goes back in front of it, so the following line begins with
            // the whole character.
            int const next = next_char();
            if (next != 0x0A)
                ungetc(next);
            *cur++ = 0x0D;
            --n;
            break;
        }
        if (c == 0x0A)
        {
            *cur++ = 0x0D;
            --n;
            break;
        }
        *cur++ = char(c);
        --n;
    }

    if (cur == s)
        return nullptr;
    if (n > 0)
        *cur = '\0';
    return s;
}

// Stops at the first failed or short write: text after a gap would land in the wrong place.
bool core_text_file::write_text_piece(char const *data, std::size_t length, std::size_t &total) noexcept
{
    std::size_t written = 0;
    std::error_condition const err = write(data, length, written);
    // Bytes that got through count even when the write failed after them.
    total += written;
    return !err && written == length;
}

// Collects the text in a local buffer and writes it in pieces, each LF as CR LF. The result counts
// bytes in the file, not characters given: an a and an LF at the start of a file make 3 + 1 + 2 =
// 6. A failed write shows only as a smaller count.
int core_text_file::puts(std::string_view s) noexcept
{
    char buffer[TEXT_BUFFER_SIZE];
    std::size_t used = 0;
    std::size_t total = 0;

    std::uint64_t position;
    // Depends on the position, not on the first call: text written after a rewind gets a mark
    // again, and so does an empty string at position 0.
    if (!(m_openflags & OPEN_FLAG_NO_BOM) && !tell(position) && position == 0)
    {
        buffer[used++] = char(0xEF);
        buffer[used++] = char(0xBB);
        buffer[used++] = char(0xBF);
    }

    for (char const ch : s)
    {
        if (ch == '\n')
            buffer[used++] = '\r';
        buffer[used++] = ch;
        // Checked after each character, which adds at most two bytes to at most 1013, so used
        // peaks at 1015 and stays inside the 1024.
        if (used >= TEXT_BUFFER_FLUSH)
        {
            if (!write_text_piece(buffer, used, total))
                return int(std::min<std::size_t>(total, INT_MAX));
            used = 0;
        }
    }
    if (used)
        write_text_piece(buffer, used, total);
    return int(std::min<std::size_t>(total, INT_MAX));
}

// Formats the whole message in memory and passes it to puts, which adds the mark and the CRs. When
// formatting fails the result is -1 and nothing reaches the file. Exceptions other than bad_alloc
// go on to the caller.
int core_text_file::vprintf(util::detail::format_argument_pack<std::ostream> const &args)
{
    util::ovectorstream *stream = nullptr;
    std::streamoff length = -1;
    try
    {
        if (!m_printf_buffer)
            m_printf_buffer.emplace();
        stream = &*m_printf_buffer;
        // Comes before the seek, because seekp does nothing on a stream in a failed state.
        stream->clear();
        if (stream->vec().capacity() < TEXT_BUFFER_SIZE)
            stream->reserve(TEXT_BUFFER_SIZE);
        // Starts again at the front and keeps the memory. The message's end is therefore taken
        // from tellp, as the vector may still hold more from an earlier, longer message.
        stream->seekp(0);
        util::detail::stream_format(*stream, args);
        if (*stream)
            length = std::streamoff(stream->tellp());
    }
    catch (std::bad_alloc const &)
    {
        length = -1;
    }

    // A failed stream (a null string argument, memory running out) has no valid length; what
    // it holds is dropped, and its state cleared so the next message is not lost.
    if (!stream)
        return -1;
    if (length < 0)
    {
        stream->clear();
        return -1;
    }
    std::vector<char> const &data = stream->vec();
    return puts(std::string_view(data.data(), std::size_t(length)));
}

// Position and length bookkeeping shared by disk and memory files.
class core_basic_file : public core_text_file
{
public:
    std::error_condition seek(std::int64_t offset, int whence) noexcept override;
    // Counts a decoded character as read in full, even while some of its bytes are still pending.
    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_index;
        return {};
    }
    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = m_size;
        return {};
    }
    // Pending bytes are still text to come, so this turns true only after the last character has
    // been handed out completely.
    bool eof() const noexcept override { return !has_putback() && m_index >= m_size; }

protected:
    core_basic_file(std::uint32_t openflags, std::uint64_t length) noexcept : core_text_file(openflags), m_size(length)
    {
    }

    std::uint64_t index() const noexcept { return m_index; }
    std::uint64_t size() const noexcept { return m_size; }
    void set_size(std::uint64_t size) noexcept { m_size = size; }
    // Moves the position on by a transferred count, growing the length when it passes the end.
    // Nothing transferred grows nothing: a read at a position past the end must not make the
    // bytes up to it readable.
    void advance(std::size_t count) noexcept
    {
        if (count == 0)
            return;
        m_index += count;
        m_size = std::max(m_size, m_index);
    }

private:
    std::uint64_t m_index = 0;
    // The length as known on this side: given at opening, raised by transfers that pass it, and
    // replaced when the file is truncated.
    std::uint64_t m_size;
};

// Changes only the position kept here, and accepts one beyond the end. After an error the position
// is unchanged, but the pending text is already gone.
std::error_condition core_basic_file::seek(std::int64_t offset, int whence) noexcept
{
    clear_putback();
    std::uint64_t base;
    switch (whence)
    {
    case SEEK_SET:
        if (offset < 0)
            return std::errc::invalid_argument;
        m_index = std::uint64_t(offset);
        return {};
    case SEEK_CUR:
        base = m_index;
        break;
    case SEEK_END:
        base = m_size;
        break;
    default:
        return std::errc::invalid_argument;
    }

    if (offset >= 0)
    {
        if (std::uint64_t(offset) > std::numeric_limits<std::uint64_t>::max() - base)
            return std::errc::invalid_argument;
        m_index = base + std::uint64_t(offset);
    }
    else
    {
        // Adding 1 before the negation avoids overflow for the lowest value: -3 gives 2 + 1 = 3,
        // and -2^63 gives (2^63 - 1) + 1.
        std::uint64_t const magnitude = std::uint64_t(-(offset + 1)) + 1;
        if (magnitude > base)
            return std::errc::invalid_argument;
        m_index = base - magnitude;
    }
    return {};
}

// A read-only file over a block of memory.
class core_in_memory_file final : public core_basic_file
{
public:
    // With owned null the block is borrowed, and it must then stay valid as long as the file.
    core_in_memory_file(std::uint32_t openflags, void const *data, std::size_t length, malloc_block owned) noexcept
        : core_basic_file(openflags, length), m_owned(std::move(owned)), m_data(static_cast<std::uint8_t const *>(data))
    {
    }

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        clear_putback();
        actual = copy_out(index(), buffer, length);
        advance(actual);
        return {};
    }
    // Leaves the position alone but still drops pending text, so mixing it with getc can lose the
    // rest of a character.
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        clear_putback();
        actual = copy_out(offset, buffer, length);
        return {};
    }
    std::error_condition write(void const *, std::size_t, std::size_t &actual) noexcept override
    {
        actual = 0;
        return std::errc::bad_file_descriptor;
    }
    std::error_condition write_at(std::uint64_t, void const *, std::size_t, std::size_t &actual) noexcept override
    {
        actual = 0;
        return std::errc::bad_file_descriptor;
    }
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override
    {
        clear_putback();
        return {};
    }
    std::error_condition truncate(std::uint64_t offset) noexcept override
    {
        // Can only shorten, since the block has no bytes beyond the current length. The data stays
        // where it is; the smaller size keeps later reads from reaching it.
        if (offset > size())
            return std::errc::io_error;
        set_size(offset);
        return {};
    }

private:
    std::size_t copy_out(std::uint64_t offset, void *buffer, std::size_t length) const noexcept
    {
        // Comes first, because size() - offset would wrap to a huge count for an offset beyond the
        // end.
        if (offset >= size())
            return 0;
        std::size_t const count = std::size_t(std::min<std::uint64_t>(length, size() - offset));
        if (count)
            std::memcpy(buffer, m_data + offset, count);
        return count;
    }

    malloc_block m_owned; // set when the block is the file's own copy
    std::uint8_t const *m_data;
};

// A disk file over a host file. Small reads go through a 512-byte buffer, so that reading text
// a character at a time asks the host for data about once per buffer.
class core_osd_file final : public core_basic_file
{
public:
    core_osd_file(std::uint32_t openflags, osd_file::ptr &&file, std::uint64_t length) noexcept
        : core_basic_file(openflags, length), m_file(std::move(file))
    {
    }

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = read_from(index(), buffer, length, actual);
        // Runs after a failed read too, so the position stays in step with the bytes reported in
        // actual.
        advance(actual);
        return err;
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return read_from(offset, buffer, length, actual);
    }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        std::error_condition const err = write_at(index(), buffer, length, actual);
        advance(actual);
        return err;
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override;
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override;
    std::error_condition truncate(std::uint64_t offset) noexcept override;

private:
    static constexpr std::uint32_t FILE_BUFFER_SIZE = 512;
    static constexpr std::size_t BYPASS_THRESHOLD = 256; // requests wanting this much skip the buffer

    std::error_condition read_from(std::uint64_t offset, void *buffer, std::size_t length,
                                   std::size_t &actual) noexcept;

    osd_file::ptr m_file;
    // The buffer mirrors m_bufferbytes bytes of the file from this offset on. Setting that count
    // to 0 is enough to empty it, whatever the base.
    std::uint64_t m_bufferbase = 0;
    std::uint32_t m_bufferbytes = 0;
    std::uint8_t m_buffer[FILE_BUFFER_SIZE];
    std::error_condition m_write_error; // the first one, reported by every flush after it
};

// Takes what the buffer has of the range and fetches the rest from the host. With bytes 0 to 511
// buffered, a read of 100 at 500 copies 12, refills the buffer from 512 and copies 88 more. At the
// end of the file actual falls short of length without an error.
std::error_condition core_osd_file::read_from(std::uint64_t offset, void *buffer, std::size_t length,
                                              std::size_t &actual) noexcept
{
    clear_putback();
    actual = 0;
    if (offset > max_host_offset)
        return {}; // no host file reaches this far, so there is nothing to read
    auto *const dest = static_cast<std::uint8_t *>(buffer);

    if (offset >= m_bufferbase && offset - m_bufferbase < m_bufferbytes)
    {
        std::size_t const count = std::size_t(std::min<std::uint64_t>(length, m_bufferbytes - (offset - m_bufferbase)));
        std::memcpy(dest, m_buffer + (offset - m_bufferbase), count);
        actual = count;
    }
    if (actual == length)
        return {};

    // What counts is the part still missing, not the request: 300 bytes of which 100 were buffered
    // leave 200 and go through the buffer.
    std::size_t const wanted = length - actual;
    if (wanted < BYPASS_THRESHOLD)
    {
        m_bufferbase = offset + actual;
        std::uint32_t got = 0;
        std::error_condition const err = m_file->read(m_buffer, m_bufferbase, FILE_BUFFER_SIZE, got);
        if (err)
        {
            // The base has already moved and the old bytes do not belong to it, so the buffer must
            // count as empty.
            m_bufferbytes = 0;
            return err;
        }
        m_bufferbytes = got;
        std::size_t const count = std::min<std::size_t>(got, wanted);
        std::memcpy(dest + actual, m_buffer, count);
        actual += count;
        return {};
    }

    // Repeats because the host may deliver less than asked for; a read of 0 bytes is the end of
    // the file. The buffer keeps its earlier range, which reading does not make stale.
    while (actual < length)
    {
        auto const chunk = std::uint32_t(std::min<std::uint64_t>(length - actual, max_host_transfer));
        std::uint32_t got = 0;
        std::error_condition const err = m_file->read(dest + actual, offset + actual, chunk, got);
        if (err)
            return err;
        if (!got)
            break;
        actual += got;
    }
    return {};
}

// Sends the data straight to the host, in as many pieces as it takes, and leaves the position to
// write. On an error actual tells how much was written before it.
std::error_condition core_osd_file::write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                             std::size_t &actual) noexcept
{
    clear_putback();
    // The buffer may hold the very bytes being replaced, and a later read would return the old
    // ones.
    m_bufferbytes = 0;
    actual = 0;
    auto const *const source = static_cast<std::uint8_t const *>(buffer);

    while (actual < length)
    {
        auto const chunk = std::uint32_t(std::min<std::uint64_t>(length - actual, max_host_transfer));
        std::uint32_t written = 0;
        std::error_condition err = m_file->write(source + actual, offset + actual, chunk, written);
        if (!err && !written)
            err = std::errc::io_error; // the host took nothing: asking again would never end
        if (err)
        {
            if (!m_write_error)
                m_write_error = err;
            return err;
        }
        actual += written;
        // Updated after each piece, so the length is right even if the next one fails. Writing
        // inside the file keeps it: 10 bytes at 20 leave a length of 100 as it is.
        set_size(std::max(size(), offset + actual));
    }
    return {};
}

// Writes are not buffered here, so there is nothing to send first; dropping the read buffer makes
// later reads ask the host again. An earlier write error outranks the result of the flush itself,
// so a caller that checks only the flush still learns of it.
std::error_condition core_osd_file::flush() noexcept
{
    clear_putback();
    m_bufferbytes = 0;
    std::error_condition const err = m_file->flush();
    return m_write_error ? m_write_error : err;
}

std::error_condition core_osd_file::truncate(std::uint64_t offset) noexcept
{
    // buffered bytes may lie beyond the new end
    m_bufferbytes = 0;
    // The length follows only when the host agreed. The position is not moved and may now lie
    // beyond the end.
    std::error_condition const err = m_file->truncate(offset);
    if (!err)
        set_size(offset);
    return err;
}

// Hands another file out without giving it away: every operation goes to the target.
class core_proxy_file final : public core_file
{
public:
    // Holds only a reference, so the target must outlive the proxy and stays open when the proxy
    // goes. Position and pending text are the target's own: a read through either moves both.
    explicit core_proxy_file(core_file &file) noexcept : m_file(file) {}

    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return m_file.read(buffer, length, actual);
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        return m_file.read_at(offset, buffer, length, actual);
    }
    std::error_condition finalize() noexcept override { return m_file.finalize(); }
    std::error_condition flush() noexcept override { return m_file.flush(); }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        return m_file.write(buffer, length, actual);
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        return m_file.write_at(offset, buffer, length, actual);
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override { return m_file.seek(offset, whence); }
    std::error_condition tell(std::uint64_t &result) noexcept override { return m_file.tell(result); }
    std::error_condition length(std::uint64_t &result) noexcept override { return m_file.length(result); }

    bool eof() const noexcept override { return m_file.eof(); }
    int getc() noexcept override { return m_file.getc(); }
    int ungetc(int c) noexcept override { return m_file.ungetc(c); }
    char *gets(char *s, int n) noexcept override { return m_file.gets(s, n); }
    int puts(std::string_view s) noexcept override { return m_file.puts(s); }
    int vprintf(util::detail::format_argument_pack<std::ostream> const &args) override { return m_file.vprintf(args); }
    std::error_condition truncate(std::uint64_t offset) noexcept override { return m_file.truncate(offset); }

private:
    core_file &m_file;
};

// Shared by both ways of opening memory. A null pointer is accepted for a length of 0.
std::error_condition check_ram_arguments(void const *data, std::size_t length, std::uint32_t openflags) noexcept
{
    if (openflags & (OPEN_FLAG_WRITE | OPEN_FLAG_CREATE))
        return std::errc::invalid_argument;
    if (length && !data)
        return std::errc::invalid_argument;
    return {};
}

} // namespace

std::error_condition core_file::open(std::string_view filename, std::uint32_t openflags, ptr &file) noexcept
{
    // Copying the name into a std::string can throw, and an exception leaving this noexcept
    // function would end the program.
    try
    {
        osd_file::ptr host;
        std::uint64_t length = 0;
        std::error_condition const err = osd_file::open(std::string(filename), openflags, host, length);
        if (err)
            return err;
        ptr result(new (std::nothrow) core_osd_file(openflags, std::move(host), length));
        if (!result)
            return std::errc::not_enough_memory;
        file = std::move(result);
        return {};
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
}

// Reads the caller's block in place, without a copy, so the caller keeps ownership and must keep
// the block alive.
std::error_condition core_file::open_ram(void const *data, std::size_t length, std::uint32_t openflags,
                                         ptr &file) noexcept
{
    if (std::error_condition const err = check_ram_arguments(data, length, openflags))
        return err;
    ptr result(new (std::nothrow) core_in_memory_file(openflags, data, length, nullptr));
    if (!result)
        return std::errc::not_enough_memory;
    file = std::move(result);
    return {};
}

// Works on a copy that is freed together with the file, so the caller may drop its data as soon as
// this returns.
std::error_condition core_file::open_ram_copy(void const *data, std::size_t length, std::uint32_t openflags,
                                              ptr &file) noexcept
{
    if (std::error_condition const err = check_ram_arguments(data, length, openflags))
        return err;
    malloc_block copy(std::malloc(length ? length : 1)); // a block for 0 bytes too
    if (!copy)
        return std::errc::not_enough_memory;
    if (length)
        std::memcpy(copy.get(), data, length);
    // Fetched before the move, because the order in which arguments are evaluated is not fixed:
    // copy could already be empty when get() runs beside std::move(copy).
    void const *const block = copy.get();
    ptr result(new (std::nothrow) core_in_memory_file(openflags, block, length, std::move(copy)));
    if (!result)
        return std::errc::not_enough_memory;
    file = std::move(result);
    return {};
}

std::error_condition core_file::open_proxy(core_file &file, ptr &proxy) noexcept
{
    ptr result(new (std::nothrow) core_proxy_file(file));
    if (!result)
        return std::errc::not_enough_memory;
    proxy = std::move(result);
    return {};
}

// Loads a whole file into a malloc block that the caller releases with std::free; an empty file
// gives a block too, not null. A failed read sets *data to null, while the earlier failures leave
// it as it was.
std::error_condition core_file::load(std::string_view filename, void **data, std::uint32_t &length) noexcept
{
    ptr file;
    if (std::error_condition const err = open(filename, OPEN_FLAG_READ, file))
        return err;
    std::uint64_t size = 0;
    if (std::error_condition const err = file->length(size))
        return err;
    if (size > std::numeric_limits<std::uint32_t>::max())
        return std::errc::file_too_large;

    malloc_block block(std::malloc(size ? std::size_t(size) : 1));
    if (!block)
        return std::errc::not_enough_memory;
    length = std::uint32_t(size);
    if (size)
    {
        std::size_t actual = 0;
        std::error_condition err = file->read(block.get(), std::size_t(size), actual);
        // A short read counts as a failure, since the rest of the block would be uninitialised
        // memory handed out as file data.
        if (!err && actual != size)
            err = std::errc::io_error;
        if (err)
        {
            *data = nullptr;
            return err;
        }
    }
    *data = block.release();
    return {};
}

// Loads a whole file into a vector, replacing its contents. If the file does not open the old
// contents stay; if the read fails or falls short the vector ends up empty.
std::error_condition core_file::load(std::string_view filename, std::vector<std::uint8_t> &data) noexcept
{
    ptr file;
    if (std::error_condition const err = open(filename, OPEN_FLAG_READ, file))
        return err;
    std::uint64_t size = 0;
    if (std::error_condition const err = file->length(size))
        return err;
    // Matters where size_t has 32 bits: the cast below would turn a size of 2^32 + 5 into 5 and
    // load only the beginning.
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t))
    {
        if (size > std::numeric_limits<std::size_t>::max())
            return std::errc::file_too_large;
    }

    try
    {
        data.resize(std::size_t(size));
    }
    catch (std::exception const &) // bad_alloc, or length_error beyond what a vector can hold
    {
        return std::errc::not_enough_memory;
    }
    if (size)
    {
        std::size_t actual = 0;
        std::error_condition err = file->read(data.data(), data.size(), actual);
        if (!err && actual != size)
            err = std::errc::io_error;
        if (err)
        {
            data.clear();
            return err;
        }
    }
    return {};
}

} // namespace util
