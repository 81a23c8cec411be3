// The media menus' hot paths, each beside a reference doing the core of its work:
// - the file selector's populate over a folder of 20,000 files, against listing the folder with
//   std::filesystem and sorting the names by the wide collation on wide forms made first;
// - the software item chooser's first populate over a parsed list of 5,000 items, against a
//   stable sort of the same (description, short name) pairs on wide forms made first;
// - one frame of the tape deck (it rebuilds every frame), against formatting its sub-texts.
#include "bench/support/benchsupport.h"
#include "uibenchrig.h"

#include "frontend/ui/filesel.h"
#include "frontend/ui/swlist.h"
#include "frontend/ui/tapectrl.h"

#include "devices/imagedev/cassette.h"
#include "emu/softlist_dev.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <locale>
#include <numeric>
#include <string>
#include <vector>

namespace zelk::bench
{

// The list file is written before the rig starts; the folder of files when first asked for.
zelk::test::temp_folder const &media_bench_folder()
{
    // The folder is built before the lambda that writes into it, and both statics run once, on the
    // first call. The folder object lives until the program ends, so the paths handed out stay
    // usable for each benchmark.
    static zelk::test::temp_folder const folder;
    static bool const written = []
    {
        std::filesystem::create_directories(folder.path());
        std::ofstream list(folder.path() / "benchlist.xml");
        list << "<softwarelist name=\"benchlist\" description=\"Bench List\">\n";
        // Since 7919 shares no factor with 5,000, the product modulo 5,000 gives each number from
        // 0 to 4,999 once, out of order: i = 1 gives item2919, i = 2 gives item838.
        for (int i = 0; i < 5000; ++i)
        {
            // Descriptions repeat every 1,000 items, so the short names decide among equals.
            list << "<software name=\"item" << (i * 7919) % 5000 << "\"><description>Title " << (i * 31) % 1000
                 << "</description><year>2024</year><publisher>Bench</publisher>"
                    "<part name=\"p1\" interface=\"swa\"/></software>\n";
        }
        list << "</softwarelist>\n";
        // The returned value exists only to initialise the static. The stream closes as the lambda
        // ends, so the list is on disk before a caller sees the folder.
        return true;
    }();
    (void)written;
    return folder;
}

} // namespace zelk::bench

namespace
{

using zelk::bench::media_bench_folder;
using zelk::bench::ui_rig;

std::string const &file_folder()
{
    static std::string const folder = []
    {
        // A subfolder of its own keeps benchlist.xml and tape.wav out of the listing, which both
        // benchmarks walk.
        std::filesystem::path const path = media_bench_folder().path() / "files";
        std::filesystem::create_directories(path);
        // Each pass leaves an empty file, as the temporary stream opens and closes at once. The
        // numbers are distinct and scattered: Disk 0, Disk 7919, Disk 15838, Disk 3757.
        for (int i = 0; i < 20000; ++i)
            std::ofstream(path / ("Disk " + std::to_string((i * 7919) % 20000) + ".img"));
        return path.string();
    }();
    return folder;
}

class bench_selector : public ui::menu_file_selector
{
public:
    bench_selector(std::string &directory, std::string &file, int &result)
        : ui::menu_file_selector(ui_rig().ui(), ui_rig().container(), nullptr, directory, file, true, false, true,
                                 result)
    {
    }

    void rebuild()
    {
        // The reset comes before populate so that each pass starts again from the first item,
        // whatever the pass before left.
        reset(reset_options::first_item);
        populate();
    }
};

void BM_file_selector_populate_20000(benchmark::State &state)
{
    // The selector takes a non-const reference, so it gets a copy and the shared path cannot
    // change. These three locals are declared before the selector and so outlive it. The call also
    // creates the files ahead of the timing.
    std::string directory = file_folder();
    std::string file;
    int result = -1;
    bench_selector selector(directory, file, result);
    for (auto _ : state)
    {
        selector.rebuild();
        benchmark::DoNotOptimize(selector.items().data());
    }
}
BENCHMARK(BM_file_selector_populate_20000)->Unit(benchmark::kMillisecond);

void BM_directory_collate_sort_20000(benchmark::State &state)
{
    std::string const &folder = file_folder();
    // The facet reference is valid only while some locale object holds the facet. Here that is the
    // global locale, which must not be replaced during the run.
    std::collate<wchar_t> const &collate = std::use_facet<std::collate<wchar_t>>(std::locale());
    for (auto _ : state)
    {
        std::vector<std::string> names;
        for (std::filesystem::directory_entry const &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Converting each name once keeps the conversion out of the comparator, which runs many
        // times per name.
        std::vector<std::wstring> wide;
        wide.reserve(names.size());
        for (std::string const &name : names)
            wide.push_back(wstring_from_utf8(name));
        std::sort(wide.begin(), wide.end(),
                  [&collate](std::wstring const &a, std::wstring const &b)
                  { return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0; });
        benchmark::DoNotOptimize(wide.data());
    }
}
BENCHMARK(BM_directory_collate_sort_20000)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_file_selector_populate_20000", "BM_directory_collate_sort_20000", 1.5);

software_list_device &bench_list()
{
    // The cast is to a reference, so a device of another type throws std::bad_cast. Parsing here
    // keeps it out of the timing loops of both callers.
    auto &list = dynamic_cast<software_list_device &>(*ui_rig().machine().root_device().subdevice("benchlist"));
    list.parse();
    return list;
}

class bench_items : public ui::menu_software_list
{
public:
    // "swa" is the interface carried by the part of each item in benchlist.xml.
    bench_items(software_list_device &list, std::string &result)
        : ui::menu_software_list(ui_rig().ui(), ui_rig().container(), &list, "swa", result)
    {
    }

    void first_populate() { populate(); }
};

void BM_software_list_first_populate_5000(benchmark::State &state)
{
    software_list_device &list = bench_list();
    std::string result;
    for (auto _ : state)
    {
        // A new menu is made in each pass because a second populate of the same menu would not be
        // a first one. Its construction and destruction are therefore timed too.
        bench_items items(list, result);
        items.first_populate();
        benchmark::DoNotOptimize(items.items().data());
    }
}
BENCHMARK(BM_software_list_first_populate_5000)->Unit(benchmark::kMillisecond);

void BM_collate_stable_sort_5000(benchmark::State &state)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (software_info const &item : bench_list().get_info())
        pairs.emplace_back(item.long_name(), item.short_name());
    std::collate<wchar_t> const &collate = std::use_facet<std::collate<wchar_t>>(std::locale());
    struct keyed
    {
        std::wstring wide;
        std::string description;
        std::string short_name;
    };
    for (auto _ : state)
    {
        // The vector is rebuilt from the unsorted pairs each time, so no pass sorts data already
        // in order.
        std::vector<keyed> sorted;
        sorted.reserve(pairs.size());
        for (auto const &[description, short_name] : pairs)
            sorted.push_back(keyed{wstring_from_utf8(description), description, short_name});
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&collate](keyed const &a, keyed const &b)
                         {
                             int const order = collate.compare(a.wide.data(), a.wide.data() + a.wide.size(),
                                                               b.wide.data(), b.wide.data() + b.wide.size());
                             // Equal descriptions fall back to a plain byte order of the short
                             // names. The five items called Title 31 come out as item1919,
                             // item2919, item3919, item4919, item919.
                             return order ? order < 0 : a.short_name < b.short_name;
                         });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_collate_stable_sort_5000)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_software_list_first_populate_5000", "BM_collate_stable_sort_5000", 1.3);

class bench_deck : public ui::menu_tape_control
{
public:
    bench_deck() : ui::menu_tape_control(ui_rig().ui(), ui_rig().container(), nullptr) {}

    void frame()
    {
        // Unlike the file selector's rebuild, this keeps the position, as a redraw between two
        // frames would.
        reset(reset_options::keep_position);
        populate();
    }
};

cassette_image_device &bench_cassette()
{
    auto &cassette = dynamic_cast<cassette_image_device &>(*ui_rig().machine().root_device().subdevice("cass"));
    // Both tape benchmarks share one image: whichever runs first creates it, and the other finds
    // it present.
    if (!cassette.exists())
        cassette.create((media_bench_folder().path() / "tape.wav").string());
    return cassette;
}

void BM_tape_frame(benchmark::State &state)
{
    // Called for its effect alone: the tape must be in place before the deck is built and drawn.
    bench_cassette();
    bench_deck deck;
    for (auto _ : state)
    {
        deck.frame();
        benchmark::DoNotOptimize(deck.items().data());
    }
}
BENCHMARK(BM_tape_frame);

void BM_tape_subtexts(benchmark::State &state)
{
    cassette_image_device &cassette = bench_cassette();
    for (auto _ : state)
    {
        std::string texts[7];
        texts[0] = util::string_format("%s", cassette.filename());
        // The casts drop fractions to suit the integer format: position 7.9 of length 60 reads
        // 0007/0060.
        texts[1] = util::string_format("%04d/%04d", int(cassette.get_position()), int(cassette.get_length()));
        // The five remaining texts are empty but still go through the formatter, so the cost of
        // seven calls is counted.
        for (int i = 2; i < 7; ++i)
            texts[i] = util::string_format("%s", "");
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_tape_subtexts);

// The strings repeat the function names registered by BENCHMARK, so renaming a function means
// changing them here as well.
ZELK_BENCH_RATIO("BM_tape_frame", "BM_tape_subtexts", 3.0);

} // namespace
