/*
 * Times conversion between UTF-8 and wide strings in both directions, each against iconv doing the
 * same work on the same input. One block of text is built on first use and widened once, and the
 * benchmarks share the two strings, so that set-up stays outside the timed loops. Each iteration
 * makes a fresh result string, which puts allocation into the times of both sides.
 */
#include "benchsupport.h"
#include "strconv.h"

#include <iconv.h>

#include <cstdint>
#include <string>

namespace
{

// Mixed-script text as in the Unicode benchmarks, 1 MiB of it.
std::string const &mixed_text()
{
    static std::string const text = []
    {
        // The literals are split after \x9C and \x9F because a hex escape takes in all hex digits
        // that follow: the b and e of "ben" would otherwise join it.
        static char const sample[] =
            "The quick brown fox jumps over the lazy dog. "
            "Falsches \xC3\x9C"
            "ben von Xylophonmusik qu\xC3\xA4lt jeden gr\xC3\xB6\xC3\x9F"
            "eren Zwerg. "
            "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 \xCF\x84\xE1\xBD\xB4\xCE\xBD "
            "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
            "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 "
            "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
            "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
            "\xF0\x9F\x98\x80\xF0\x9F\x8E\xAE\xF0\x9F\x95\xB9 0123456789\n";
        std::string result;
        // sizeof counts the closing NUL, hence the - 1. Only whole samples are added, so the text
        // ends on a newline and never passes 1,048,576 bytes.
        while (result.size() + sizeof(sample) - 1 <= (1u << 20))
            result += sample;
        return result;
    }();
    return text;
}

std::wstring const &mixed_wide()
{
    static std::wstring const wide = osd::text::to_wstring(mixed_text());
    return wide;
}

void BM_to_wstring(benchmark::State &state)
{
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
    // Counted in UTF-8 bytes, not wchar_t elements, so the rates of both directions can be
    // compared.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(mixed_text().size()));
}
BENCHMARK(BM_from_wstring)->Unit(benchmark::kMicrosecond);

// The iconv references: a destination of the largest possible size, trimmed after.
void BM_iconv_utf8_to_wchar_t(benchmark::State &state)
{
    std::string const &text = mixed_text();
    iconv_t const cd = ::iconv_open("WCHAR_T", "UTF-8");
    if (cd == iconv_t(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        // Every UTF-8 character takes at least one byte, so one wchar_t per input byte is enough.
        std::wstring result(text.size(), L'\0');
        // iconv moves these pointers and counts as it goes, so they are set afresh in each
        // iteration; its interface takes a non-const input pointer, hence the cast.
        char *in = const_cast<char *>(text.data());
        std::size_t in_left = text.size();
        char *out = reinterpret_cast<char *>(result.data());
        std::size_t out_left = result.size() * sizeof(wchar_t);
        ::iconv(cd, &in, &in_left, &out, &out_left);
        // out_left is in bytes: with a four-byte wchar_t, 40 bytes left over trim 10 elements.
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
        // A code point needs at most four UTF-8 bytes, so three wide characters get room for 12.
        std::string result(wide.size() * 4, '\0');
        char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(wide.data()));
        std::size_t in_left = wide.size() * sizeof(wchar_t);
        char *out = result.data();
        std::size_t out_left = result.size();
        ::iconv(cd, &in, &in_left, &out, &out_left);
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
