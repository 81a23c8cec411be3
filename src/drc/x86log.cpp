// The native code log.
#include "x86log.h"

#include <cstdarg>
#include <cstring>
#include <sstream>

// The distance from the base address selects the byte: with a base of 0x1000, address 0x1003 reads
// the fourth byte. Returning 0xff past the end lets the disassembler look ahead from the last
// instruction without touching memory beyond the range.
u8 x86_buf::r8(offs_t pc) const
{
    u8 const *const at = m_base_ptr + offs_t(pc - m_base_pc);
    return at < m_end ? *at : 0xff;
}

namespace
{

// Opens the file at the first line; a failed open drops the line and the next one tries again.
void log_line(x86log_context &log, char const *format, ...) __attribute__((format(printf, 2, 3)));
void log_line(x86log_context &log, char const *format, ...)
{
    if (!log.file)
    {
        log.file.reset(std::fopen(log.filename.c_str(), "w"));
        if (!log.file)
            return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(log.file.get(), format, args);
    va_end(args);
    // Flushing each line keeps the listing on disk up to date even if the generated code then
    // brings the process down.
    std::fflush(log.file.get());
}

// Only the counts and the pool position go back; the old entries stay but are no longer reached,
// and new texts overwrite the old ones.
void reset_lists(x86log_context &log)
{
    log.data_count = 0;
    log.comment_count = 0;
    log.comment_pool_next = log.comment_pool.data();
}

} // namespace

// The reset is needed because comment_pool_next starts out null. Comment texts point into the
// context's own pool, so a context must not be copied or moved to another address.
std::unique_ptr<x86log_context> x86log_create_context(char const *filename)
{
    auto log = std::make_unique<x86log_context>();
    log->filename = filename;
    reset_lists(*log);
    return log;
}

// Destroying the context closes the file, if one was ever opened.
void x86log_free_context(std::unique_ptr<x86log_context> log) noexcept
{
    log.reset();
}

void x86log_add_comment(x86log_context &log, void const *base, char const *format, ...)
{
    char *const pool_end = log.comment_pool.data() + log.comment_pool.size();
    // A comment needs more than 258 bytes left in the pool: with 259 left it is taken, with 258 it
    // is dropped.
    if (log.comment_count >= x86log_context::MAX_COMMENTS || log.comment_pool_next + 258 >= pool_end)
        return;
    // a text longer than the room left is cut, keeping its NUL
    va_list args;
    va_start(args, format);
    int const written =
        std::vsnprintf(log.comment_pool_next, std::size_t(pool_end - log.comment_pool_next), format, args);
    va_end(args);
    if (written < 0)
        return;
    char *const text = log.comment_pool_next;
    // vsnprintf returns the length the full text would have had, so the stored text is measured
    // instead. With 300 bytes left and a 400-character text, 299 characters are kept and the
    // position moves by 300, not past the pool.
    log.comment_pool_next += std::strlen(text) + 1;
    log.comments[log.comment_count++] = {static_cast<u8 const *>(base), text};
}

void x86log_mark_as_data(x86log_context &log, void const *base, void const *end, int size)
{
    if (log.data_count >= x86log_context::MAX_DATA_RANGES)
        return;
    // a size that would not advance lists bytes
    log.data[log.data_count++] = {static_cast<u8 const *>(base), static_cast<u8 const *>(end), size > 0 ? size : 1};
}

// Walks the code once with a cursor each for marks and comments. The cursors only move forward, so
// both lists must have been added in ascending address order, or entries are passed over.
void x86log_disasm_code_range(x86log_context &log, char const *label, void const *start, void const *stop)
{
    u8 const *p = static_cast<u8 const *>(start);
    u8 const *const end = static_cast<u8 const *>(stop);
    x86log_context::data_range const *range = log.data.data();
    x86log_context::data_range const *const last_range = range + log.data_count;
    x86log_context::comment const *cmt = log.comments.data();
    x86log_context::comment const *const last_comment = cmt + log.comment_count;

    if (label)
        log_line(log, "\n%s\n", label);

    x86_config config;
    i386_disassembler dasm(&config);
    while (p < end)
    {
        while (range < last_range && range->end < p)
            ++range;
        // A comment whose address falls inside an item already listed is skipped here.
        while (cmt < last_comment && cmt->base < p)
            ++cmt;

        char buffer[64];
        std::string text;
        std::size_t length;
        if (range < last_range && range->base <= p && p <= range->end)
        {
            // The buffer is based at 0, so offsets count from p, and an item that runs past the
            // end shows 0xFF there.
            x86_buf const buf(0, p, end);
            switch (range->size)
            {
            case 2:
                std::snprintf(buffer, sizeof(buffer), "dw      %04X", buf.r16(0));
                break;
            case 4:
                std::snprintf(buffer, sizeof(buffer), "dd      %08X", buf.r32(0));
                break;
            case 8:
                std::snprintf(buffer, sizeof(buffer), "dq      %08X%08X", buf.r32(4), buf.r32(0));
                break;
            default:
                std::snprintf(buffer, sizeof(buffer), "db      %02X", buf.r8(0));
                break;
            }
            text = buffer;
            length = std::size_t(range->size);
        }
        else if (*p == 0xcc)
        {
            // Outside marked data, a 0xCC byte is taken as padding and gets no line, nor does a
            // comment at its address.
            ++p;
            continue;
        }
        else
        {
            offs_t const pc = offs_t(reinterpret_cast<uintptr_t>(p));
            x86_buf const buf(pc, p, end);
            std::ostringstream out;
            // The low 16 bits of the result hold the length; the bits above must not move p.
            length = dasm.disassemble(out, pc, buf, buf) & 0xffff;
            text = out.str();
        }

        if (cmt < last_comment && cmt->base == p)
        {
            // Three comments at one address give two lines with an empty code column, then the
            // third beside the instruction.
            for (; cmt + 1 < last_comment && cmt[1].base == p; ++cmt)
                log_line(log, "%p: %-50s; %s\n", static_cast<void const *>(p), "", cmt->text);
            log_line(log, "%p: %-50s; %s\n", static_cast<void const *>(p), text.c_str(), cmt->text);
            ++cmt;
        }
        else
            log_line(log, "%p: %s\n", static_cast<void const *>(p), text.c_str());
        p += length;
    }
    reset_lists(log);
}
