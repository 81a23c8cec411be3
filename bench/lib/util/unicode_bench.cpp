#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"
#include "lib/util/unicode.h"

#include <iconv.h>

#include <cstdint>
#include <string>

namespace
{

// Mixed-script text: ASCII, Latin with diacritics, Greek, Cyrillic, Arabic, Devanagari, CJK,
// Hangul and astral emoji, repeated to 8 MiB.
std::string const &mixed_text()
{
    static std::string const text = zelk::bench::mixed_script_text(8u << 20);
    return text;
}

void BM_ustr_from_utf8(benchmark::State &state)
{
    std::string const &text = mixed_text();
    for (auto _ : state)
    {
        std::u32string result = ustr_from_utf8(text);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ustr_from_utf8)->Unit(benchmark::kMillisecond);

// What a caller would write with iconv: a buffer of the largest possible size, trimmed after.
void BM_iconv_utf8_to_utf32le(benchmark::State &state)
{
    std::string const &text = mixed_text();
    iconv_t const cd = ::iconv_open("UTF-32LE", "UTF-8");
    if (cd == iconv_t(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        std::u32string result(text.size(), U'\0');
        char *in = const_cast<char *>(text.data());
        std::size_t in_left = text.size();
        char *out = reinterpret_cast<char *>(result.data());
        std::size_t out_left = result.size() * sizeof(char32_t);
        ::iconv(cd, &in, &in_left, &out, &out_left);
        result.resize(result.size() - out_left / sizeof(char32_t));
        benchmark::DoNotOptimize(result.data());
    }
    ::iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_iconv_utf8_to_utf32le)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_ustr_from_utf8", "BM_iconv_utf8_to_utf32le", 2.0);

} // namespace
