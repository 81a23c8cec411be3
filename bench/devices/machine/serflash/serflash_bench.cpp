// NVRAM save and load of a 65,536-page flash with every page flagged (138,674,180 bytes), through
// the file objects the machine uses, against one write(2) or read(2) of the same bytes.
#include "devices/machine/serflash/serflash.h"

#include "emu/fileio.h"

#include "tests/devices/machine/serflash/flashsystem.h"

#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Each NVRAM benchmark is paired with one that moves the same number of bytes by plain system
// calls, and the ratio lines allow the device's path twice the time. All four share a single
// fixture, which holds the flash, a scratch folder and a plain buffer of the file's size. Building
// the fixture also writes the file "game", which both read cases depend on. The write cases create
// their own files and remove them with the timer paused, so each pass starts without one.
constexpr u32 PAGES = 65536;
// Each page takes its data and 4 more bytes, and the file has 4 bytes besides: 65,536 x 2,116 + 4
// = 138,674,180.
constexpr std::size_t FILE_BYTES = std::size_t(PAGES) * (zelk::test::FLASH_PAGE + 4) + 4;

struct fixture
{
    zelk::bench::scratch_folder scratch{"zelk-serflash-bench"};
    // Initialised from scratch, so it must stay declared after it.
    std::string folder = scratch.path.string();
    zelk::test::flash_system flash = zelk::test::flash_system::of_pages(PAGES);
    std::vector<u8> bytes = std::vector<u8>(FILE_BYTES, 0x5a);

    fixture()
    {
        // Erasing flags each page as changed, which makes the save write all of them instead of a
        // few.
        for (u32 page = 0; page < PAGES; ++page)
            flash.erase_page(page);
        // The file the read cases share.
        atomic_output_file file(folder);
        // open() and commit() return an error, so true means failure, while nvram_write() returns
        // true on success. A failure is kept in scratch.problem, which the NVRAM benchmarks check
        // before they start.
        if (file.open("game") || !nvram().nvram_write(file.file()) || file.commit())
            scratch.problem = "cannot write the NVRAM file";
    }
    device_nvram_interface &nvram() { return flash.flash(); }
};

fixture &state()
{
    // Built on the first call, which comes before any timed loop, and reused when the library
    // calls a benchmark again to settle its iteration count.
    static fixture f;
    return f;
}

void BM_NvramWrite_Full(benchmark::State &st)
{
    fixture &f = state();
    if (!f.scratch.problem.empty())
        return st.SkipWithError(f.scratch.problem.c_str());
    for (auto _ : st)
    {
        atomic_output_file file(f.folder);
        if (file.open("written") || !f.nvram().nvram_write(file.file()))
            return st.SkipWithError("nvram_write failed");
        // Pushes out what the file object still buffers while the clock runs; otherwise part of
        // the writing would escape the measurement.
        file.file().flush();
        st.PauseTiming();
        file.discard();
        st.ResumeTiming();
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

void BM_Write_Reference(benchmark::State &st)
{
    fixture &f = state();
    std::string const path = f.folder + "/reference";
    for (auto _ : st)
    {
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A write that stores fewer bytes than asked counts as a failure, since the reference must
        // cover the whole file.
        if (fd < 0 || ::write(fd, f.bytes.data(), f.bytes.size()) != ssize_t(f.bytes.size()))
            return st.SkipWithError("write failed");
        ::close(fd);
        st.PauseTiming();
        ::unlink(path.c_str());
        st.ResumeTiming();
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

void BM_NvramRead_Full(benchmark::State &st)
{
    fixture &f = state();
    if (!f.scratch.problem.empty())
        return st.SkipWithError(f.scratch.problem.c_str());
    for (auto _ : st)
    {
        emu_file file(f.folder, OPEN_FLAG_READ);
        if (file.open("game"))
            return st.SkipWithError("cannot open the file");
        util::core_file &stream = file;
        if (!f.nvram().nvram_read(stream))
            return st.SkipWithError("nvram_read failed");
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

void BM_Read_Reference(benchmark::State &st)
{
    fixture &f = state();
    std::string const path = f.folder + "/game";
    for (auto _ : st)
    {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        // read(2) may return less than requested, so it is repeated until it gives 0, either at
        // the end of the file or once no room is left in the buffer. If the open failed, total
        // stays 0 and the size check reports it.
        for (ssize_t got; fd >= 0 && (got = ::read(fd, f.bytes.data() + total, f.bytes.size() - total)) > 0;)
            total += std::size_t(got);
        if (fd >= 0)
            ::close(fd);
        if (total != FILE_BYTES)
            return st.SkipWithError("read failed");
        benchmark::DoNotOptimize(f.bytes.data());
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(FILE_BYTES));
}

// Wall-clock time is used because time spent waiting for the disk would not show up as CPU time.
BENCHMARK(BM_NvramWrite_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Write_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NvramRead_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

ZELK_BENCH_RATIO("BM_NvramWrite_Full/real_time", "BM_Write_Reference/real_time", 2.0);
ZELK_BENCH_RATIO("BM_NvramRead_Full/real_time", "BM_Read_Reference/real_time", 2.0);

} // namespace
