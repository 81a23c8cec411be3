// The x86 disassembler over the C library's code in 64-bit mode, against objdump on the same bytes.
#include "drc/i386dasm.h"

#include "bench/support/benchsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace
{

// The .text section of the C library this program runs with, as raw bytes in a file.
struct libc_text
{
    // Kept beside the bytes because objdump reads the file itself, while the disassembler works
    // from memory.
    std::string path;
    std::string bytes;

    libc_text()
    {
        // The process id gives each running copy of the program its own folder.
        std::string const folder =
            std::filesystem::temp_directory_path() / ("i386dasm_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        path = folder + "/text.bin";
        // In an ldd line such as "libc.so.6 => /lib/libc.so.6 (0x...)", the third field is the
        // path that objcopy needs.
        std::string const command =
            "objcopy -O binary --only-section=.text \"$(ldd /bin/true | awk '/libc\\.so/ {print $3}')\" " + path;
        // On failure bytes stays empty, which both benchmarks test for before they start timing.
        if (std::system(command.c_str()) == 0)
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    ~libc_text() { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); }
};

libc_text const &text()
{
    // The first call extracts the section and later calls share it. The destructor removes the
    // folder at program exit.
    static libc_text const t;
    return t;
}

// Wider reads are put together from r8, low byte first: bytes 78 56 34 12 read as 0x5678 and
// 0x12345678. Past the end r8 gives 0xff, so an instruction cut off by the end of the section can
// still be decoded.
class bytes_buffer : public util::disasm_interface::data_buffer
{
public:
    explicit bytes_buffer(std::string const &bytes) : m_bytes(bytes) {}
    u8 r8(offs_t pc) const override { return pc < m_bytes.size() ? u8(m_bytes[pc]) : 0xff; }
    u16 r16(offs_t pc) const override { return u16(r8(pc) | (r8(pc + 1) << 8)); }
    u32 r32(offs_t pc) const override { return r16(pc) | (u32(r16(pc + 2)) << 16); }
    u64 r64(offs_t pc) const override { return r32(pc) | (u64(r32(pc + 4)) << 32); }

private:
    // Only a reference, so the string must outlive the buffer; the one from text() lasts until
    // exit.
    std::string const &m_bytes;
};

class mode64 : public i386_disassembler::config
{
public:
    int get_mode() const override { return 64; }
};

// A stream that formats and discards.
class null_buffer : public std::streambuf
{
protected:
    int overflow(int c) override { return c; }
    // Claiming all n characters were written keeps the stream in a good state. A short count would
    // set its error bit, and later output would skip the formatting work being measured.
    std::streamsize xsputn(char const *, std::streamsize n) override { return n; }
};

void BM_I386Disasm(benchmark::State &state)
{
    std::string const &bytes = text().bytes;
    if (bytes.empty())
    {
        state.SkipWithError("no C library text (objcopy missing?)");
        return;
    }
    bytes_buffer const buffer(bytes);
    mode64 config;
    i386_disassembler dasm(&config);
    null_buffer sink;
    std::ostream out(&sink);
    for (auto _ : state)
    {
        u64 count = 0;
        // The low 16 bits of the result are the step to the next instruction; the mask keeps
        // higher bits out of pc.
        for (offs_t pc = 0; pc < bytes.size(); ++count)
            pc += dasm.disassemble(out, pc, buffer, buffer) & 0xffff;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_I386Disasm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_I386Disasm_Objdump(benchmark::State &state)
{
    if (text().bytes.empty())
    {
        state.SkipWithError("no C library text (objcopy missing?)");
        return;
    }
    // A raw binary names no architecture, so -m supplies it, and -D disassembles the whole file.
    std::string const command = "objdump -D -b binary -m i386:x86-64 -M intel " + text().path + " >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("objdump failed");
}
// the spawned process runs outside this one's CPU time
BENCHMARK(BM_I386Disasm_Objdump)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime adds "/real_time" to the benchmark names, so the ratio has to spell it out.
ZELK_BENCH_RATIO("BM_I386Disasm/real_time", "BM_I386Disasm_Objdump/real_time", 1.0);

} // namespace
