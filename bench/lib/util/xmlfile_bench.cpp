/*
 * Measures building an XML tree with util::xml::file against running expat alone, and how the tree
 * building scales with the number of siblings. The first two cases share one generated document,
 * made on first use and kept for the whole run. The last case builds its own flat list for each
 * size and lets the library fit the times to linear growth.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/corefile.h"
#include "lib/util/xmlfile.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

// A configuration-like document of about 20 MiB: 1,000 systems of 200 ports with 5 attributes each.
std::string const &config_document()
{
    static std::string const text = []
    {
        std::string doc = "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\">\n";
        // Reserves more than the expected size, so appending should not have to move the text
        // repeatedly.
        doc.reserve(24 << 20);
        for (int s = 0; s < 1000; ++s)
        {
            doc += "    <system name=\"system" + std::to_string(s) + "\">\n        <input>\n";
            for (int p = 0; p < 200; ++p)
            {
                doc += "            <port tag=\":IN" + std::to_string(p % 8) + "\" type=\"P" +
                       std::to_string(p % 4 + 1) + "_BUTTON" + std::to_string(p % 10) + "\" mask=\"0x" +
                       std::to_string(1 << (p % 16)) + "\" defvalue=\"" + std::to_string(p % 3) + "\" value=\"" +
                       std::to_string(p % 2) + "\">\n";
                doc += "                <newseq type=\"standard\">KEYCODE_" + std::to_string(p) + "</newseq>\n";
                doc += "            </port>\n";
            }
            doc += "        </input>\n    </system>\n";
        }
        doc += "</zelkconfig>\n";
        return doc;
    }();
    return text;
}

void BM_xml_read(benchmark::State &state)
{
    std::string const &doc = config_document();
    util::core_file::ptr file;
    // Returns an error, true on failure. The document is a static, so it outlives the file opened
    // over it.
    if (util::core_file::open_ram(doc.data(), doc.size(), OPEN_FLAG_READ, file))
    {
        state.SkipWithError("open_ram failed");
        return;
    }
    for (auto _ : state)
    {
        // The previous parse has read the file through; without the rewind the next one would
        // start at the end.
        file->seek(0, SEEK_SET);
        util::xml::file::ptr const tree = util::xml::file::read(*file, nullptr);
        if (!tree)
        {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}
BENCHMARK(BM_xml_read)->Unit(benchmark::kMillisecond);

// Empty but still registered: with no handlers set, expat could skip the work of delivering
// events, and the reference would be too cheap.
void start_nothing(void *, XML_Char const *, XML_Char const **) {}
void end_nothing(void *, XML_Char const *) {}
void data_nothing(void *, XML_Char const *, int) {}

// The parser alone, over the same bytes in the same chunks, handing every event to an empty handler.
void BM_expat_empty(benchmark::State &state)
{
    std::string const &doc = config_document();
    for (auto _ : state)
    {
        XML_Parser const parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, &start_nothing, &end_nothing);
        XML_SetCharacterDataHandler(parser, &data_nothing);
        bool ok = true;
        for (std::size_t offset = 0; ok; offset += 4096)
        {
            // The offset is clamped to the size, so the count falls to 0 past the end. For 10,000
            // bytes the counts are 4096, 4096, 1808 and 0, and the empty last call tells expat
            // that the document is complete.
            std::size_t const count = std::min<std::size_t>(4096, doc.size() - std::min(offset, doc.size()));
            ok = XML_Parse(parser, doc.data() + std::min(offset, doc.size()), int(count), count == 0) == XML_STATUS_OK;
            if (count == 0)
                break;
        }
        // Freed before the result is checked, so a failed parse releases it too.
        XML_ParserFree(parser);
        if (!ok)
        {
            state.SkipWithError("parse failed");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}
BENCHMARK(BM_expat_empty)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_xml_read", "BM_expat_empty", 3.0);

// N flat siblings: appending keeps the last child, so the parse grows linearly.
void BM_xml_string_read_flat(benchmark::State &state)
{
    std::string doc = "<list>";
    // Distinct numbers give each item its own attribute text.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        doc += "<item n=\"" + std::to_string(i) + "\"/>";
    doc += "</list>";
    for (auto _ : state)
    {
        util::xml::file::ptr const tree = util::xml::file::string_read(doc.c_str(), nullptr);
        if (!tree)
        {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(tree.get());
    }
    // Supplies the N against which the linear fit requested below is made: 10,000, 100,000 and
    // 1,000,000 items.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_xml_string_read_flat)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
