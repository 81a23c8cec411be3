/*
 * Times a full listing of one folder through osd::directory against
 * std::filesystem::directory_iterator. Both cases share a fixture built on first use, so creating
 * the files stays outside the timed loops. Each pass opens the folder afresh and sums something
 * from every entry, which keeps the reads from being optimised away.
 */
#include "bench/support/benchsupport.h"
#include "lib/osdcore/osdfile.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// A folder of 10,000 small files, removed at exit.
class listing_fixture
{
public:
    listing_fixture()
    {
        char const *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelk-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so the folder's name is known only after
        // this call.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        for (int i = 0; i < 10000; ++i)
        {
            std::string const name = m_folder + "/entry" + std::to_string(i) + ".bin";
            int const fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            // Sizes cycle from 0 to 4 bytes: entry0 is empty and entry7 holds the two bytes "da".
            if (fd < 0 || ::write(fd, "data", std::size_t(i % 5)) < 0)
                std::abort();
            ::close(fd);
        }
    }

    ~listing_fixture()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string const &folder() const { return m_folder; }

private:
    std::string m_folder;
};

listing_fixture &fixture()
{
    static listing_fixture instance;
    return instance;
}

void BM_osd_directory_list(benchmark::State &state)
{
    std::string const &folder = fixture().folder();
    for (auto _ : state)
    {
        std::uint64_t total = 0;
        auto dir = osd::directory::open(folder);
        while (auto const *entry = dir->read())
            total += entry->size + std::uint64_t(entry->type) + std::uint64_t(entry->name[0]);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_osd_directory_list)->Unit(benchmark::kMillisecond);

void BM_directory_iterator_status(benchmark::State &state)
{
    std::filesystem::path const folder = fixture().folder();
    for (auto _ : state)
    {
        std::uint64_t total = 0;
        // The status() call makes the reference obtain each entry's type as well as its name.
        for (auto const &entry : std::filesystem::directory_iterator(folder))
            total += std::uint64_t(entry.status().type()) + std::uint64_t(entry.path().native().back());
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_directory_iterator_status)->Unit(benchmark::kMillisecond);

} // namespace

ZELK_BENCH_RATIO("BM_osd_directory_list", "BM_directory_iterator_status", 1.2);
