// Render fonts: BDF parsing (10x20 and unifont, converted from Debian's PCF at start) against
// FreeType opening the same bytes, BDC loading against BDF parsing, and the width of an 80-
// character line against decoding it alone.
#include "bench/support/benchsupport.h"

#include "lib/util/ioprocs.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"
#include "lib/util/unicode.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{

// Times font loading and text measuring, with the render manager of this one machine, made on
// first use, behind the fonts. An outside converter turns a system font into BDF text once per
// name, and the renderer's parser and FreeType are both fed that kept text. The BDC benchmark
// parses the text once, saves the font into a memory stream and then reloads it from those bytes.
// Where the text is empty, the benchmarks that need it report an error and stop before their
// loops.
zelk::test::test_machine &machine()
{
    static std::unique_ptr<zelk::test::test_machine> const s_machine =
        std::make_unique<zelk::test::test_machine>(driver_rigplain);
    return *s_machine;
}

// The BDF text of a font of Debian's X fonts, empty when it cannot be converted.
std::string const &bdf_text(std::string const &name)
{
    // Callers hold references into this map, which stay valid when other fonts are added later. A
    // failed conversion is stored as an empty text, so it is not tried again.
    static std::map<std::string, std::string> s_texts;
    auto const found = s_texts.find(name);
    if (found != s_texts.end())
        return found->second;
    std::string const bdf = "/tmp/zelk-bench-" + name + ".bdf";
    std::string const cmd = "zcat /usr/share/fonts/X11/misc/" + name + ".pcf.gz | pcf2bdf -o " + bdf + " 2>/dev/null";
    std::string text;
    // The shell reports the status of the last command in the pipe, so this tests pcf2bdf; a zcat
    // failure shows up only if pcf2bdf then fails on its input.
    if (std::system(cmd.c_str()) == 0)
    {
        std::ifstream in(bdf, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        text = out.str();
    }
    std::remove(bdf.c_str());
    return s_texts[name] = text;
}

void load_bdf(benchmark::State &state, std::string const &name)
{
    std::string const &text = bdf_text(name);
    if (text.empty())
    {
        state.SkipWithError("pcf2bdf or the font is missing");
        return;
    }
    render_font font(machine().machine().render(), nullptr);
    for (auto _ : state)
    {
        if (!font.load_bdf_text(text))
            state.SkipWithError("the font did not load");
    }
    state.SetBytesProcessed(s64(state.iterations() * text.size()));
}

void freetype_open(benchmark::State &state, std::string const &name)
{
    std::string const &text = bdf_text(name);
    FT_Library lib;
    // FreeType's calls return nonzero on failure. The empty text is tested first, so the library
    // is not set up on that path and the early return has nothing to release.
    if (text.empty() || FT_Init_FreeType(&lib))
    {
        state.SkipWithError("pcf2bdf, the font or FreeType is missing");
        return;
    }
    for (auto _ : state)
    {
        FT_Face face;
        // FreeType reads the face straight from this memory without copying it, so the text must
        // stay in place until FT_Done_Face.
        if (FT_New_Memory_Face(lib, reinterpret_cast<FT_Byte const *>(text.data()), FT_Long(text.size()), 0, &face))
            state.SkipWithError("FreeType refused the font");
        else
            FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    state.SetBytesProcessed(s64(state.iterations() * text.size()));
}

void BM_LoadBDF_10x20(benchmark::State &state)
{
    load_bdf(state, "10x20");
}
BENCHMARK(BM_LoadBDF_10x20);
void BM_FreeType_10x20(benchmark::State &state)
{
    freetype_open(state, "10x20");
}
BENCHMARK(BM_FreeType_10x20);
void BM_LoadBDF_Unifont(benchmark::State &state)
{
    load_bdf(state, "unifont");
}
BENCHMARK(BM_LoadBDF_Unifont);
void BM_FreeType_Unifont(benchmark::State &state)
{
    freetype_open(state, "unifont");
}
BENCHMARK(BM_FreeType_Unifont);
ZELK_BENCH_RATIO("BM_LoadBDF_10x20", "BM_FreeType_10x20", 1.0);
ZELK_BENCH_RATIO("BM_LoadBDF_Unifont", "BM_FreeType_Unifont", 1.0);

// A memory write stream for the cache: bytes in a string.
class string_writer : public util::random_write
{
public:
    std::string bytes;
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        // Sequential writes go through the positioned one, then move on by the count it reports.
        auto const err = write_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return err;
    }
    std::error_condition write_at(u64 offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        // Grows for a write past the end and fills any gap with zeros: 4 bytes written at offset
        // 10 of an empty stream leave 14 bytes, the first 10 zero. Writes inside the present
        // length overwrite without shrinking it.
        if (bytes.size() < offset + length)
            bytes.resize(offset + length);
        std::memcpy(bytes.data() + offset, buffer, length);
        actual = length;
        return {};
    }
    std::error_condition seek(s64 offset, int whence) noexcept override
    {
        // Any whence other than SEEK_SET and SEEK_CUR counts from the end, so with 100 bytes held,
        // an offset of -4 and SEEK_END gives 96.
        m_pos = u64((whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s64(m_pos) : s64(bytes.size())) + offset);
        return {};
    }
    std::error_condition tell(u64 &result) noexcept override
    {
        result = m_pos;
        return {};
    }
    std::error_condition length(u64 &result) noexcept override
    {
        result = bytes.size();
        return {};
    }

private:
    u64 m_pos = 0;
};

void BM_LoadBDC_Unifont(benchmark::State &state)
{
    std::string const &text = bdf_text("unifont");
    if (text.empty())
    {
        state.SkipWithError("pcf2bdf or the font is missing");
        return;
    }
    render_font font(machine().machine().render(), nullptr);
    font.load_bdf_text(text);
    string_writer cache;
    if (!font.save_cached(cache, text.size(), 0))
    {
        state.SkipWithError("the cache was not written");
        return;
    }
    for (auto _ : state)
    {
        // Emptied first so that each pass loads into a bare font; the clearing is part of the
        // measured time.
        font.clear();
        util::random_read::ptr const reader = util::ram_read(cache.bytes.data(), cache.bytes.size());
        if (!font.load_cached(*reader, 0, 0))
            state.SkipWithError("the cache did not load");
    }
}
BENCHMARK(BM_LoadBDC_Unifont);
ZELK_BENCH_RATIO("BM_LoadBDC_Unifont", "BM_LoadBDF_Unifont", 0.1);

// 80 characters mixing Latin and Greek.
std::string const &line80()
{
    static std::string const s_line = []
    {
        std::string line;
        // These eight letters take 11 bytes in UTF-8, two for each Greek one, so ten rounds give
        // 80 characters in 110 bytes.
        char32_t const letters[] = {U'A', U'b', U'\u03B1', U'\u03B2', U'c', U' ', U'\u03A9', U'z'};
        for (int i = 0; i < 80; ++i)
            line += utf8_from_uchar(letters[i % 8]);
        return line;
    }();
    return s_line;
}

void BM_StringWidth_80(benchmark::State &state)
{
    render_font font(machine().machine().render(), nullptr);
    float const warm = font.string_width(1.0f, 1.0f, line80()); // expands the glyphs
    benchmark::DoNotOptimize(warm);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.string_width(1.0f, 1.0f, line80()));
}
BENCHMARK(BM_StringWidth_80);

void BM_Utf8Decode_80(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::string_view rest = line80();
        u32 sum = 0;
        while (!rest.empty())
        {
            char32_t ch = 0;
            int const n = uchar_from_utf8(&ch, rest);
            // A result of zero or less would leave the view the same length and the loop would not
            // end. Otherwise n bytes are dropped: after A, b and alpha, 110 bytes have become 106.
            if (n <= 0)
                break;
            sum += u32(ch);
            rest.remove_prefix(std::size_t(n));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Utf8Decode_80);
ZELK_BENCH_RATIO("BM_StringWidth_80", "BM_Utf8Decode_80", 2.0);

} // namespace
