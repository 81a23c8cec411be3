// The software list parser against xmllint's streaming reader over the same generated 20 MB
// list (items of two parts, each with a data area and its ROMs), page cache warmed by both.
#include "emu/softlist.h"

#include "lib/util/corefile.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

namespace
{

std::string const &list_path()
{
    // A folder of the run's own, removed when the program ends.
    static zelk::test::temp_folder const folder;
    // Runs once, on the first call, and needs `folder` to be built already, so the two statics
    // must keep this order. Both benchmarks call list_path before their timed loop.
    static std::string const path = []
    {
        std::string const file = folder / "list.xml";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\"?>\n<softwarelist name=\"bench\" description=\"Bench\">\n";
        std::size_t written = 0;
        // The size is checked only between items, so the list always ends with a whole item and
        // passes 20 MB by less than one.
        for (int i = 0; written < 20u * 1024 * 1024; ++i)
        {
            std::string const n = std::to_string(i);
            std::string item = "<software name=\"item" + n + "\">\n<description>Item number " + n +
                               "</description>\n<year>1990</year>\n<publisher>Publisher</publisher>\n"
                               "<info name=\"serial\" value=\"S-" +
                               n + "\"/>\n";
            for (char const *part : {"flop1", "flop2"})
            {
                item += std::string("<part name=\"") + part +
                        "\" interface=\"floppy_3_5\">\n"
                        "<dataarea name=\"flop\" size=\"737280\">\n";
                // Two ROMs of 368640 bytes at offsets 0 and 368640 fill the 737280-byte area
                // exactly.
                for (int r = 0; r < 2; ++r)
                    item += "<rom name=\"i" + n + part + std::to_string(r) +
                            ".img\" size=\"368640\" crc=\"0123abcd\" sha1=\"00112233445566778899aabbccddeeff00112233\" "
                            "offset=\"" +
                            std::to_string(r * 368640) + "\"/>\n";
                item += "</dataarea>\n</part>\n";
            }
            item += "</software>\n";
            out << item;
            written += item.size();
        }
        out << "</softwarelist>\n";
        // The stream is flushed and closed as the lambda ends, before any caller gets the path.
        return file;
    }();
    return path;
}

void BM_softlist_parse(benchmark::State &state)
{
    std::string const &path = list_path();
    for (auto _ : state)
    {
        util::core_file::ptr file;
        if (util::core_file::open(path, OPEN_FLAG_READ, file))
        {
            state.SkipWithError("cannot open the list");
            break;
        }
        // Fresh containers for each pass, so building and freeing the whole item list is part of
        // the measured time, as is opening the file.
        std::string name, description;
        std::list<software_info> items;
        std::ostringstream errors;
        parse_software_list(*file, "bench.xml", name, description, items, errors);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_softlist_parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_xmllint_stream(benchmark::State &state)
{
    // The quotes keep a folder name with spaces as one shell argument.
    std::string const command = "xmllint --stream --noout '" + list_path() + "'";
    for (auto _ : state)
    {
        // Starting the shell and the process is timed along with the parsing.
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
}
// The work happens in a child process, whose CPU time is not counted for this one, so only elapsed
// time makes the two comparable.
BENCHMARK(BM_xmllint_stream)->Unit(benchmark::kMillisecond)->UseRealTime();

// UseRealTime adds "/real_time" to the benchmark names, so the strings need it too.
ZELK_BENCH_RATIO("BM_softlist_parse/real_time", "BM_xmllint_stream/real_time", 2.0);

} // namespace
