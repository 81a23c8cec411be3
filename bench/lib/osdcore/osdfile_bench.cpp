/*
 * Times sequential block reads through osd_file against bare pread on the same file, with blocks
 * of 64 KiB and 1 MiB. The fixture writes the file and reads it through once on first use, before
 * either loop starts. Each case keeps its own offset and wraps it at the end of the file, so it
 * can run for any number of iterations.
 */
#include "bench/support/benchsupport.h"
#include "lib/osdcore/osdfile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr std::uint64_t file_size = 64 << 20;

// One 64 MiB file for every read case, removed at exit; read once so both cases start warm.
class read_fixture
{
public:
    read_fixture()
    {
        char const *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelk-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        m_path = m_folder + "/data.bin";
        int const fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        std::vector<char> block(1 << 20);
        // The added page number shifts the pattern, so neighbouring 4096-byte pages differ: page 0
        // starts with 0 and page 1 with 1.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + i / 4096);
        for (std::uint64_t written = 0; written < file_size; written += block.size())
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                std::abort();
        ::close(fd);
        // Reopened read-only and kept open for the fixture's life, since BM_pread borrows this
        // descriptor.
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        for (std::uint64_t offset = 0; offset < file_size; offset += block.size())
            ::pread(m_fd, block.data(), block.size(), off_t(offset));
    }

    ~read_fixture()
    {
        ::close(m_fd);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string const &path() const { return m_path; }
    int fd() const { return m_fd; }

private:
    std::string m_folder;
    std::string m_path;
    int m_fd = -1;
};

read_fixture &fixture()
{
    static read_fixture instance;
    return instance;
}

void BM_osd_file_read(benchmark::State &state)
{
    osd_file::ptr file;
    std::uint64_t size = 0;
    // A non-zero result means failure. On success size holds the file's length, which the wrap
    // below divides by.
    if (osd_file::open(fixture().path(), OPEN_FLAG_READ, file, size))
    {
        state.SkipWithError("cannot open the data file");
        return;
    }
    auto const block = std::uint32_t(state.range(0));
    std::vector<char> buffer(block);
    std::uint64_t offset = 0;
    for (auto _ : state)
    {
        std::uint32_t actual = 0;
        file->read(buffer.data(), offset, block, actual);
        benchmark::DoNotOptimize(actual);
        // Both block sizes divide 64 MiB evenly, so the offset returns to exactly 0 after 1,024 or
        // 64 reads and no read crosses the end.
        offset = (offset + block) % size;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * block);
}
BENCHMARK(BM_osd_file_read)->Arg(64 << 10)->Arg(1 << 20)->MinTime(1.0);

void BM_pread(benchmark::State &state)
{
    // Sharing the descriptor is harmless because pread takes its offset as an argument and leaves
    // the file position alone.
    int const fd = fixture().fd();
    auto const block = std::size_t(state.range(0));
    std::vector<char> buffer(block);
    std::uint64_t offset = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), block, off_t(offset)));
        offset = (offset + block) % file_size;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block));
}
BENCHMARK(BM_pread)->Arg(64 << 10)->Arg(1 << 20)->MinTime(1.0);

} // namespace

// The names include the block size and minimum time, so changing Arg or MinTime above means
// changing them here too.
ZELK_BENCH_RATIO("BM_osd_file_read/65536/min_time:1.000", "BM_pread/65536/min_time:1.000", 1.05);
ZELK_BENCH_RATIO("BM_osd_file_read/1048576/min_time:1.000", "BM_pread/1048576/min_time:1.000", 1.05);
