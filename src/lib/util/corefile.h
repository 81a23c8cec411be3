// Core files: the general file object, a random-access read/write stream over a disk file or a
// memory block that also reads and writes text.
//
// Text reading turns UTF-8, UTF-16 and UTF-32 (chosen by a byte-order mark at the start) or
// the host's code page (no mark) into UTF-8, one byte per getc; a malformed sequence ends the
// text there. Text writing passes UTF-8 through, turns LF into CR LF and starts a file with a
// UTF-8 byte-order mark unless OPEN_FLAG_NO_BOM is set.
#ifndef ZELK_LIB_UTIL_COREFILE_H
#define ZELK_LIB_UTIL_COREFILE_H

#include "ioprocs.h"
#include "lib/osdcore/osdfile.h" // the OPEN_FLAG_* values
#include "strformat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

namespace util
{

class core_file : public random_read_write
{
public:
    using ptr = std::unique_ptr<core_file>;

    // Factories store the new file in their out-parameter only on success.

    // A disk file, through the host's open (the flags are OPEN_FLAG_*).
    static std::error_condition open(std::string_view filename, std::uint32_t openflags, ptr &file) noexcept;
    // A read-only file over the caller's block, which must stay alive and unchanged meanwhile.
    // OPEN_FLAG_WRITE and OPEN_FLAG_CREATE are refused with std::errc::invalid_argument.
    static std::error_condition open_ram(void const *data, std::size_t length, std::uint32_t openflags,
                                         ptr &file) noexcept;
    // The same over a private copy of the block.
    static std::error_condition open_ram_copy(void const *data, std::size_t length, std::uint32_t openflags,
                                              ptr &file) noexcept;
    // A file forwarding everything to `file`, which must outlive it; destroying it leaves
    // `file` open.
    static std::error_condition open_proxy(core_file &file, ptr &proxy) noexcept;

    // Reads a whole disk file into a new malloc block that the caller frees with free(); a
    // file longer than 32 bits can count gives std::errc::file_too_large.
    static std::error_condition load(std::string_view filename, void **data, std::uint32_t &length) noexcept;
    static std::error_condition load(std::string_view filename, std::vector<std::uint8_t> &data) noexcept;

    ~core_file() override;

    // No pending text bytes and the position at or past the end.
    virtual bool eof() const noexcept = 0;

    // The next byte of the text in UTF-8, sign-extended (bytes from 0x80 come back negative),
    // or -1 at the end of the text or at malformed input, where the position then stays.
    virtual int getc() noexcept = 0;
    // Makes the low byte of `c` the next one getc returns and returns `c`. Up to five bytes can
    // be pending; a push beyond that is refused with -1.
    virtual int ungetc(int c) noexcept = 0;
    // Reads a line of at most `n` bytes into `s`. CR, LF and CR LF all arrive as one CR; the
    // bytes are NUL-terminated only when there is room, and a longer line comes in pieces.
    // Null when nothing was stored.
    virtual char *gets(char *s, int n) noexcept = 0;
    // Writes text at the position; returns the bytes written to the file (byte-order mark and
    // added CRs included). A failed write shows only as a smaller count.
    virtual int puts(std::string_view s) noexcept = 0;
    // Formats and writes through puts, returning its count; -1 with nothing written when the
    // formatting fails. An exception thrown by an argument's own output passes through.
    virtual int vprintf(util::detail::format_argument_pack<std::ostream> const &args) = 0;

    virtual std::error_condition truncate(std::uint64_t offset) noexcept = 0;

    template <typename Format, typename... Params> int printf(Format const &fmt, Params const &...args)
    {
        return vprintf(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }
};

} // namespace util

#endif
