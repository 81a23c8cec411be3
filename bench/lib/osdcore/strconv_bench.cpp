/*
 * Times conversion between UTF-8 and wide strings in both directions, through osd::text and
 * through iconv. The four benchmarks share one text and its wide form, which are built on first
 * use, the wide one by converting the text. All of them report throughput in bytes of the UTF-8
 * text, so the two directions can be compared.
 */
#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "lib/osdcore/strconv.h"

#include <iconv.h>

#include <cstdint>
#include <string>

namespace
{

// Mixed-script text, 1 MiB of it.
std::string const &mixed_text()
{
    static std::string const text = zelk::bench::mixed_script_text(1u << 20);
    return text;
}

std::wstring const &mixed_wide()
{
    static std::wstring const wide = osd::text::to_wstring(mixed_text());
    return wide;
}

void BM_to_wstring(benchmark::State &state)
{
    // Fetched before the loop, so building the text on first use stays out of the timing.
    std::string const &text = mixed_text();
    for (auto _ : state)
    {
        std::wstring result = osd::text::to_wstring(text);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_to_wstring)->Unit(benchmark::kMicrosecond);

void BM_from_wstring(benchmark::State &state)
{
    std::wstring const &wide = mixed_wide();
    for (auto _ : state)
    {
        std::string result = osd::text::from_wstring(wide);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(mixed_text().size()));
}
BENCHMARK(BM_from_wstring)->Unit(benchmark::kMicrosecond);

// The iconv references: a destination of the largest possible size, trimmed after.
void BM_iconv_utf8_to_wchar_t(benchmark::State &state)
{
    std::string const &text = mixed_text();
    iconv_t const cd = ::iconv_open("WCHAR_T", "UTF-8");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    if (cd == iconv_t(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        // A UTF-8 byte gives at most one wide character, so one element per byte is enough.
        std::wstring result(text.size(), L'\0');
        // iconv moves these pointers and lowers these counts as it converts, so they are set up
        // afresh for each pass.
        char *in = const_cast<char *>(text.data());
        std::size_t in_left = text.size();
        char *out = reinterpret_cast<char *>(result.data());
        std::size_t out_left = result.size() * sizeof(wchar_t);
        ::iconv(cd, &in, &in_left, &out, &out_left);
        // out_left is in bytes and the string in elements. With a 4-byte wchar_t, two 3-byte
        // characters give 6 elements or 24 bytes; 8 are written, 16 are left, and 6 - 16 / 4 = 2
        // elements stay.
        result.resize(result.size() - out_left / sizeof(wchar_t));
        benchmark::DoNotOptimize(result.data());
    }
    ::iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_iconv_utf8_to_wchar_t)->Unit(benchmark::kMicrosecond);

void BM_iconv_wchar_t_to_utf8(benchmark::State &state)
{
    std::wstring const &wide = mixed_wide();
    iconv_t const cd = ::iconv_open("UTF-8", "WCHAR_T");
    if (cd == iconv_t(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        // UTF-8 takes at most four bytes for one code point, so this holds the longest result.
        std::string result(wide.size() * 4, '\0');
        char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(wide.data()));
        std::size_t in_left = wide.size() * sizeof(wchar_t);
        char *out = result.data();
        std::size_t out_left = result.size();
        ::iconv(cd, &in, &in_left, &out, &out_left);
        // Here an element is one byte, so the count left over is subtracted as it is.
        result.resize(result.size() - out_left);
        benchmark::DoNotOptimize(result.data());
    }
    ::iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(mixed_text().size()));
}
BENCHMARK(BM_iconv_wchar_t_to_utf8)->Unit(benchmark::kMicrosecond);

ZELK_BENCH_RATIO("BM_to_wstring", "BM_iconv_utf8_to_wchar_t", 1.2);
ZELK_BENCH_RATIO("BM_from_wstring", "BM_iconv_wchar_t_to_utf8", 1.2);

} // namespace
