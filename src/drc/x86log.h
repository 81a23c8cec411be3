// The native code log: a listing of generated x86-64 code, one line per instruction with its
// address, its disassembly and the comment the generator attached there. Marked data ranges list
// as data directives. Marks and comments apply to the next listing only.
#ifndef ZELK_DRC_X86LOG_H
#define ZELK_DRC_X86LOG_H

#include "i386dasm.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

struct x86log_context
{
    struct data_range
    {
        u8 const *base;
        u8 const *end; // inclusive
        s32 size;
    };
    struct comment
    {
        u8 const *base;
        char const *text;
    };
    static constexpr int MAX_DATA_RANGES = 1000;
    static constexpr int MAX_COMMENTS = 4000;
    static constexpr std::size_t COMMENT_POOL_SIZE = 160000;

    struct file_closer
    {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };

    std::string filename;
    std::unique_ptr<std::FILE, file_closer> file;
    std::array<data_range, MAX_DATA_RANGES> data{};
    s32 data_count = 0;
    std::array<comment, MAX_COMMENTS> comments{};
    s32 comment_count = 0;
    std::array<char, COMMENT_POOL_SIZE> comment_pool{};
    char *comment_pool_next = nullptr;
};

// Reads the bytes of one listed range for the disassembler; bytes past its end read as 0xFF.
class x86_buf : public util::disasm_interface::data_buffer
{
public:
    x86_buf(offs_t pc, u8 const *ptr, u8 const *end) : m_base_pc(pc), m_base_ptr(ptr), m_end(end) {}
    ~x86_buf() override {}
    u8 r8(offs_t pc) const override;
    u16 r16(offs_t pc) const override { return u16(r8(pc) | (r8(pc + 1) << 8)); }
    u32 r32(offs_t pc) const override { return r16(pc) | (u32(r16(pc + 2)) << 16); }
    u64 r64(offs_t pc) const override { return r32(pc) | (u64(r32(pc + 4)) << 32); }

private:
    offs_t m_base_pc;
    u8 const *m_base_ptr;
    u8 const *m_end;
};

class x86_config : public i386_disassembler::config
{
public:
    ~x86_config() override {}
    int get_mode() const override { return 64; }
};

std::unique_ptr<x86log_context> x86log_create_context(char const *filename);
void x86log_free_context(std::unique_ptr<x86log_context> log) noexcept;
// Attaches a comment to a code address; dropped when the lists are full, cut to the pool's room.
void x86log_add_comment(x86log_context &log, void const *base, char const *format, ...)
    __attribute__((format(printf, 3, 4)));
// Lists base to end (inclusive) as items of the size (2, 4 or 8; other sizes list bytes).
void x86log_mark_as_data(x86log_context &log, void const *base, void const *end, int size);
// Writes the label line (when not null) and the code from start up to stop, then forgets the
// marks and comments.
void x86log_disasm_code_range(x86log_context &log, char const *label, void const *start, void const *stop);

#endif
