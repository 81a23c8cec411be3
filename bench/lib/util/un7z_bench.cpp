#include "benchsupport.h"
#include "un7z.h"
#include "unzip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace
{

// ROM-like data: text, noise and runs, deterministic.
std::vector<std::uint8_t> mixed_data(std::size_t size, std::uint32_t state)
{
    static char const *const words[] = {"the ",  "quick ", "brown ", "fox ", "jumps ",
                                        "over ", "lazy ",  "dog ",   "rom ", "data\n"};
    std::vector<std::uint8_t> out;
    out.reserve(size + 4096);
    auto const next = [&state] { return state = state * 1664525u + 1013904223u; };
    while (out.size() < size)
    {
        std::uint32_t const kind = next() >> 24;
        if (kind < 100)
        {
            for (int i = 0; i < 20; ++i)
            {
                char const *const word = words[(next() >> 16) % 10];
                out.insert(out.end(), word, word + std::char_traits<char>::length(word));
            }
        }
        else if (kind < 180)
        {
            for (int i = 0; i < 256; ++i)
                out.push_back(std::uint8_t(next() >> 24));
        }
        else
        {
            out.insert(out.end(), 16 + (next() >> 20) % 4096, std::uint8_t(next() >> 24));
        }
    }
    out.resize(size);
    return out;
}

bool write_bytes(std::string const &path, std::vector<std::uint8_t> const &data)
{
    std::FILE *const file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool const ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return (std::fclose(file) == 0) && ok;
}

// Runs a program with its standard output discarded; its exit code, or -1.
int run(std::vector<std::string> const &args, std::string const &folder = {})
{
    std::vector<char *> argv;
    for (auto const &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string const cwd = std::filesystem::current_path().string();
    if (!folder.empty())
        std::filesystem::current_path(folder);
    pid_t pid = 0;
    int const err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (!folder.empty())
        std::filesystem::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    if (err)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The archives, made once per run with 7z a in a folder removed at exit: 64 MiB in sixteen files
// as one solid block (LZMA2, and LZMA for the LzmaDec path), and 1,000 files of 16 KiB, each
// in a block of its own.
struct fixture
{
    std::filesystem::path folder;
    std::string solid_lzma2;
    std::string solid_lzma;
    std::string many;
    std::string problem; // empty when all is well

    fixture()
    {
        char name[] = "/tmp/zelk-un7z-bench-XXXXXX";
        if (!::mkdtemp(name))
        {
            problem = "cannot make a temporary folder";
            return;
        }
        folder = name;
        std::filesystem::create_directories(folder / "solid");
        std::filesystem::create_directories(folder / "many");
        for (int i = 0; (i < 16) && problem.empty(); ++i)
        {
            if (!write_bytes((folder / "solid" / ("f" + std::to_string(i) + ".bin")).string(),
                             mixed_data(std::size_t(4) << 20, std::uint32_t(i + 1))))
                problem = "cannot write the members";
        }
        for (int i = 0; (i < 1000) && problem.empty(); ++i)
        {
            if (!write_bytes((folder / "many" / ("m" + std::to_string(i) + ".bin")).string(),
                             mixed_data(16 << 10, std::uint32_t(i + 100))))
                problem = "cannot write the members";
        }
        solid_lzma2 = (folder / "solid_lzma2.7z").string();
        solid_lzma = (folder / "solid_lzma.7z").string();
        many = (folder / "many.7z").string();
        struct job
        {
            std::string const &archive;
            char const *method;
            char const *solid;
            char const *source;
        };
        for (job const &j : {job{solid_lzma2, "-m0=LZMA2", "-ms=on", "solid"},
                             job{solid_lzma, "-m0=LZMA", "-ms=on", "solid"}, job{many, "-m0=LZMA2", "-ms=off", "many"}})
        {
            if (problem.empty() && (run({"7z", "a", "-bd", "-mmt=1", j.method, j.solid, j.archive, "."},
                                        (folder / j.source).string()) != 0))
                problem = "7z a failed (is p7zip-full installed?)";
        }
    }

    ~fixture()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

fixture const &archives()
{
    static fixture const f;
    return f;
}

// Opens the archive afresh and decompresses every member in archive order.
void extract_all(benchmark::State &state, std::string const &path)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        util::archive_file::cache_clear();
        util::archive_file::ptr archive;
        if (util::archive_file::open_7z(path, archive))
        {
            state.SkipWithError("cannot open the archive");
            break;
        }
        bool failed = false;
        for (int found = archive->first_file(); !failed && (found >= 0); found = archive->next_file())
        {
            if (archive->current_is_directory())
                continue;
            auto const size = std::size_t(archive->current_uncompressed_length());
            if (buffer.size() < size)
                buffer.resize(size);
            failed = bool(archive->decompress(buffer.data(), size));
            benchmark::DoNotOptimize(buffer.data());
            bytes += size;
        }
        archive.reset();
        util::archive_file::cache_clear();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (failed)
        {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

// 7-Zip itself, single-threaded, from spawn to exit.
void extract_with_7z(benchmark::State &state, std::string const &path)
{
    if (!archives().problem.empty())
    {
        state.SkipWithError(archives().problem.c_str());
        return;
    }
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        int const status = run({"7z", "x", "-so", "-mmt=1", path});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
        {
            state.SkipWithError("7z x failed");
            break;
        }
    }
}

void BM_un7z_solid_lzma2(benchmark::State &state)
{
    extract_all(state, archives().solid_lzma2);
}
void BM_7z_solid_lzma2(benchmark::State &state)
{
    extract_with_7z(state, archives().solid_lzma2);
}
void BM_un7z_solid_lzma(benchmark::State &state)
{
    extract_all(state, archives().solid_lzma);
}
void BM_7z_solid_lzma(benchmark::State &state)
{
    extract_with_7z(state, archives().solid_lzma);
}
void BM_un7z_many_lzma2(benchmark::State &state)
{
    extract_all(state, archives().many);
}
void BM_7z_many_lzma2(benchmark::State &state)
{
    extract_with_7z(state, archives().many);
}

BENCHMARK(BM_un7z_solid_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_solid_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_un7z_solid_lzma)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_solid_lzma)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_un7z_many_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_7z_many_lzma2)->UseManualTime()->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_un7z_solid_lzma2/manual_time", "BM_7z_solid_lzma2/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_un7z_solid_lzma/manual_time", "BM_7z_solid_lzma/manual_time", 1.5);
ZELK_BENCH_RATIO("BM_un7z_many_lzma2/manual_time", "BM_7z_many_lzma2/manual_time", 1.5);

} // namespace
