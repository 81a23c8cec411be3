// State files against zlib doing the same compression by itself.
#include "emu/save.h"

#include "lib/util/corefile.h"
#include "emu/machine.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

// A growable file in memory.
class memory_file : public util::core_file
{
public:
    std::vector<u8> data;

    // Reading at or past the end is no error: it returns success with `actual` at 0, so callers
    // must look at the count. With 10 bytes stored and the position at 8, a 5-byte read gives 2.
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        actual = m_pos < data.size() ? std::min(length, data.size() - std::size_t(m_pos)) : 0;
        std::memcpy(buffer, data.data() + m_pos, actual);
        m_pos += actual;
        return {};
    }
    // Works from the given offset and leaves m_pos untouched, so it can be mixed with sequential
    // reads.
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        actual = offset < data.size() ? std::min(length, data.size() - std::size_t(offset)) : 0;
        std::memcpy(buffer, data.data() + offset, actual);
        return {};
    }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        write_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        // Writing past the end first grows the vector, which fills the gap with zeros: 10 bytes
        // written at offset 100 of a 40-byte file zero bytes 40 to 99 and leave 110.
        if (data.size() < offset + length)
            data.resize(offset + length);
        std::memcpy(data.data() + offset, buffer, length);
        actual = length;
        return {};
    }
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        // Whence values other than SEEK_SET and SEEK_CUR count from the end. With 100 bytes
        // stored, SEEK_END and -32 give position 68.
        std::int64_t const base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? std::int64_t(m_pos)
                                                       : std::int64_t(data.size());
        // A target before the start is refused and the old position kept; one beyond the end is
        // allowed.
        if (base + offset < 0)
            return std::errc::invalid_argument;
        m_pos = std::uint64_t(base + offset);
        return {};
    }
    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_pos;
        return {};
    }
    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = data.size();
        return {};
    }
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    bool eof() const noexcept override { return m_pos >= data.size(); }
    int getc() noexcept override { return m_pos < data.size() ? data[m_pos++] : EOF; }
    int ungetc(int c) noexcept override { return m_pos ? (data[--m_pos] = u8(c)) : EOF; }
    char *gets(char *, int) noexcept override { return nullptr; }
    int puts(std::string_view) noexcept override { return 0; }
    int vprintf(util::detail::format_argument_pack<std::ostream> const &) override { return 0; }
    std::error_condition truncate(std::uint64_t offset) noexcept override
    {
        // The position stays where it was, and shrinking keeps the vector's capacity, so refilling
        // to the same size needs no new allocation.
        data.resize(offset);
        return {};
    }

private:
    std::uint64_t m_pos = 0;
};

// A registry of `entries` entries over `total` bytes: element sizes 1, 2, 4 and 8 in turn (or
// all 4 when `uniform`), contents a seeded mix of zeros, patterns and random bytes.
struct state_rig
{
    zelk::test::test_machine rig{driver_rigplain};
    std::vector<std::unique_ptr<u8[]>> blocks;
    // Taken once, after registration, as the input for the plain zlib benchmarks.
    std::vector<u8> body; // the same bytes, in body order

    state_rig(std::size_t entries, std::size_t total, bool uniform)
    {
        // The fixed seed gives the same bytes, and so the same compression work, on every run.
        std::mt19937 random(1234);
        save_manager &save = rig.machine().save();
        std::size_t const per_entry = total / entries;
        for (std::size_t i = 0; i < entries; ++i)
        {
            u32 const size = uniform ? 4 : u32(1) << (i % 4);
            // At least one element, even when the share is smaller than an element. The share is
            // rounded down: 4 MB over 1000 entries is 4194 bytes each, so size 8 gets 524
            // elements, or 4192 bytes.
            u32 const count = u32(std::max<std::size_t>(1, per_entry / size));
            auto block = std::make_unique<u8[]>(std::size_t(size) * count);
            for (std::size_t b = 0; b < std::size_t(size) * count; ++b)
            {
                // The content changes every 256 bytes and the entry index shifts the starting
                // kind: entry 0 begins with zeros, entry 1 with the pattern, entry 2 with random
                // bytes. Entries of 256 bytes or less hold a single kind.
                switch ((b / 256 + i) % 3)
                {
                case 0:
                    block[b] = 0;
                    break;
                case 1:
                    block[b] = u8(b * 7);
                    break;
                default:
                    block[b] = u8(random());
                    break;
                }
            }
            char name[16];
            // Zero padding makes alphabetical order equal numeric order for the indices used here,
            // up to 19999.
            std::snprintf(name, sizeof(name), "e%05zu", i);
            save.save_memory(nullptr, "bench", nullptr, 0, name, block.get(), size, count);
            // Moving the unique_ptr does not move the bytes, so the address just registered stays
            // valid while the rig lives, even when `blocks` reallocates.
            blocks.push_back(std::move(block));
        }
        save.allow_registration(false);
        void *base;
        u32 size, count, bc, stride;
        // Follows the registry's own index order rather than the order of `blocks`. Each entry is
        // copied as one run of size * count bytes, and the walk ends at the first index that
        // yields nothing.
        for (int i = 0; save.indexed_item(i, base, size, count, bc, stride); ++i)
            body.insert(body.end(), static_cast<u8 *>(base), static_cast<u8 *>(base) + std::size_t(size) * count);
    }
};

// Both rigs are built on the first call, whichever shape is asked for, and then shared by the four
// benchmarks. Callers fetch their rig before the timed loop, which keeps this cost out of the
// results.
state_rig &rig_for(int shape)
{
    static state_rig mixed(1000, 4 << 20, false);
    // 80000 bytes over 20000 entries is a single 4-byte element each, so the cost per entry weighs
    // far more than in the mixed rig.
    static state_rig small(20000, 80000, true);
    return shape == 0 ? mixed : small;
}

void BM_state_write(benchmark::State &state)
{
    state_rig &rig = rig_for(int(state.range(0)));
    memory_file file;
    for (auto _ : state)
    {
        // Emptying the same file each pass reuses its memory, so growth of the vector is paid for
        // mainly in the first pass.
        file.truncate(0);
        if (rig.rig.machine().save().write_file(file) != STATERR_NONE)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(file.data.data());
    }
}

void BM_state_write_zlib(benchmark::State &state)
{
    state_rig &rig = rig_for(int(state.range(0)));
    // compressBound gives zlib's worst case for this input, so the output fits even where the data
    // does not shrink.
    std::vector<u8> out(compressBound(uLong(rig.body.size())) + 32);
    for (auto _ : state)
    {
        // compress2 takes the buffer's capacity in `length` and overwrites it with the compressed
        // size, so it has to be set again for each pass.
        uLongf length = uLongf(out.size());
        compress2(out.data(), &length, rig.body.data(), uLong(rig.body.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_state_read(benchmark::State &state)
{
    state_rig &rig = rig_for(int(state.range(0)));
    memory_file file;
    rig.rig.machine().save().write_file(file);
    for (auto _ : state)
    {
        if (rig.rig.machine().save().read_file(file) != STATERR_NONE)
            state.SkipWithError("read failed");
    }
}

void BM_state_read_zlib(benchmark::State &state)
{
    state_rig &rig = rig_for(int(state.range(0)));
    memory_file file;
    // The input is a real state file, written once before timing, so both read benchmarks decode
    // the output of the same writer.
    rig.rig.machine().save().write_file(file);
    std::vector<u8> out(rig.body.size());
    for (auto _ : state)
    {
        uLongf length = uLongf(out.size());
        // The zlib stream is taken to start 32 bytes into the file and run to its end; a change to
        // the layout of state files has to be followed here.
        uncompress(out.data(), &length, file.data.data() + 32, uLong(file.data.size() - 32));
        benchmark::DoNotOptimize(out.data());
    }
}

} // anonymous namespace

BENCHMARK(BM_state_write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_state_write_zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_state_read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_state_read_zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The strings must equal the names Google Benchmark builds from the function and its Arg, so
// renaming a function or changing an Arg means changing them too. Suffix 0 is the mixed rig, 1 the
// small one.
ZELK_BENCH_RATIO("BM_state_write/0", "BM_state_write_zlib/0", 1.3);
ZELK_BENCH_RATIO("BM_state_write/1", "BM_state_write_zlib/1", 1.3);
ZELK_BENCH_RATIO("BM_state_read/0", "BM_state_read_zlib/0", 1.3);
ZELK_BENCH_RATIO("BM_state_read/1", "BM_state_read_zlib/1", 1.3);
