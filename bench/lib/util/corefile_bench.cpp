/*
 * Times util::core_file::gets reading a text file line by line against std::fgets on the same
 * file. Both benchmarks share one generated file, built on the first call to fixture() and so
 * before the timed loop begins. Each iteration opens the file again and reads to its end, so the
 * cost of opening is part of both times. The lines read are checked against a count taken from the
 * text in memory, and a mismatch skips the benchmark.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/corefile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

constexpr std::size_t file_size = 16 << 20;

// A 16 MiB INI-like file (headers, comments, option lines padded to a column, CR LF and LF
// line ends), removed at exit.
class ini_fixture
{
public:
    ini_fixture()
    {
        char const *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelk-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        m_path = m_folder + "/options.ini";

        std::string text;
        // The loop stops once file_size is reached, so the overshoot is less than one header and
        // line; 256 spare bytes hold it without a reallocation.
        text.reserve(file_size + 256);
        for (unsigned i = 0; text.size() < file_size; ++i)
        {
            if (i % 40 == 0)
                text += "\r\n#\r\n# CORE SECTION " + std::to_string(i / 40) + "\r\n#\r\n";
            std::string line = "option_name_" + std::to_string(i);
            // The name is 12 characters plus the index, well short of 26, so this pads and does
            // not cut. For i = 13 the line is option_name_13, 12 spaces, then 13 * 7919 % 100000 =
            // 2947 and CR LF.
            line.resize(26, ' ');
            line += (i % 3) ? std::to_string(i * 7919u % 100000u) : "roms;samples;artwork/" + std::to_string(i);
            line += (i % 5) ? "\r\n" : "\n";
            text += line;
        }
        std::FILE *const out = std::fopen(m_path.c_str(), "wb");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
            std::abort();
        m_lines = 0;
        // CR LF and LF both hold one line feed and the text ends in one, so this equals the number
        // of line reads.
        for (char const c : text)
            m_lines += c == '\n';
    }

    ~ini_fixture()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string const &path() const { return m_path; }
    std::size_t lines() const { return m_lines; }

private:
    std::string m_folder;
    std::string m_path;
    std::size_t m_lines = 0;
};

ini_fixture &fixture()
{
    static ini_fixture instance;
    return instance;
}

void BM_core_file_gets(benchmark::State &state)
{
    ini_fixture &f = fixture();
    char line[1024];
    for (auto _ : state)
    {
        util::core_file::ptr file;
        if (util::core_file::open(f.path(), OPEN_FLAG_READ, file))
        {
            state.SkipWithError("open failed");
            return;
        }
        std::size_t count = 0;
        while (file->gets(line, sizeof(line)))
            ++count;
        if (count != f.lines())
        {
            state.SkipWithError("wrong line count");
            return;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
}
BENCHMARK(BM_core_file_gets)->Unit(benchmark::kMillisecond);

void BM_fgets(benchmark::State &state)
{
    ini_fixture &f = fixture();
    char line[1024];
    for (auto _ : state)
    {
        std::FILE *const file = std::fopen(f.path().c_str(), "rb");
        if (!file)
        {
            state.SkipWithError("fopen failed");
            return;
        }
        std::size_t count = 0;
        while (std::fgets(line, sizeof(line), file))
            ++count;
        // Closed before the check, so the early return below does not leak the handle.
        std::fclose(file);
        if (count != f.lines())
        {
            state.SkipWithError("wrong line count");
            return;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
}
BENCHMARK(BM_fgets)->Unit(benchmark::kMillisecond);

// Plain ASCII runs are moved a block at a time; other characters are decoded one at a time
// through the stream operations.
ZELK_BENCH_RATIO("BM_core_file_gets", "BM_fgets", 20.0);

} // namespace
