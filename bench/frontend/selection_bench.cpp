// The selection menus' hot paths, each beside a reference doing the core of its work:
// - ranking 30,000 records with all five search keys against a 6-character search, against the
//   same 150,000 edit distances written into a vector (the ranking adds the minimum, the early
//   stop and a stable sort);
// - the Working, Parents and Manufacturer filters over 30,000 records, against a loop testing the
//   same flag bit, making the same driver look-up and one string copy per record;
// - the browser-order sort of 30,000 records (families of a parent and up to four clones, readings
//   on a third), against a stable sort of the same wide keys with the bare collate facet;
// - the icon loader over a 256 x 256 PNG icon with three smaller images, against the PNG reader
//   over the same PNG stream.
#include "bench/support/benchsupport.h"

#include "frontend/ui/selgame.h"
#include "frontend/ui/selmenu.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/utils.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"

#include "lib/util/corefile.h"
#include "lib/util/unicode.h"
#include "lib/util/corestr.h"
#include "lib/util/png.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace
{

// Both data sets and the score vector are sized from this, so the menus and their references
// handle equal numbers of records.
constexpr std::size_t RECORDS = 30000;

// Reaches the browser's ranking without a browser.
struct ranking : ui::menu_select_game
{
    using menu_select_game::rank;
    using menu_select_game::search_entry;
};

std::u32string random_key(std::mt19937 &random, std::size_t length)
{
    // One draw is used per letter, and the generator's sequence is fixed by the standard for a
    // given seed. Changing a length or the order of calls changes all the keys that follow.
    std::u32string key;
    for (std::size_t i = 0; i < length; ++i)
        key.push_back(char32_t('a' + random() % 26));
    return key;
}

// Records over copies of the build's drivers: flags, parents and manufacturers vary.
struct record_set
{
    record_set()
    {
        std::mt19937 random(71);
        for (std::size_t i = 0; i < RECORDS; ++i)
        {
            // The index runs from 1 to total - 1 and wraps, leaving out driver 0; the build
            // therefore needs at least two drivers. With a total of 5, records 0 to 4 copy drivers
            // 1, 2, 3, 4, 1. Copying lets the fields below be changed without touching the build's
            // list.
            game_driver &driver = drivers.emplace_back(driver_list::driver(1 + i % (driver_list::total() - 1)));
            // Every third record, 10,000 in all, is marked not working; the other flags of the
            // copied driver are dropped.
            driver.flags = machine_flags::type((i % 3) ? 0u : u32(machine_flags::NOT_WORKING));
            // Every fourth record, 7,500 in all, names a driver from the list as its parent, so
            // the filters have real look-ups to do. "0" stands for no parent.
            driver.parent = (i % 4) ? "0" : driver_list::driver(1 + (i / 4) % (driver_list::total() - 1)).name;
            manufacturers.push_back("Maker " + std::to_string(i % 10) + ((i % 7) ? "" : " (licensed)"));
            // The driver keeps a bare pointer into the string just stored. A deque does not move
            // its elements when it grows at the end; in a vector, growth could leave this pointer
            // dangling.
            driver.manufacturer = manufacturers.back().c_str();
            ui_system_info &info = records.emplace_back(driver, int(i), false);
            // Random letters take the place of keys made from the names. The five keys add up to
            // 88 characters per record.
            info.search_shortname = random_key(random, 8);
            info.search_description = random_key(random, 16);
            info.search_manufacturer_description = random_key(random, 24);
            info.search_default_description = random_key(random, 16);
            info.search_manufacturer_default_description = random_key(random, 24);
        }
    }

    // Records point to drivers, and drivers to manufacturer strings, so all three are deques with
    // stable addresses. Members are destroyed in reverse order, records first.
    std::deque<game_driver> drivers;
    std::deque<std::string> manufacturers;
    std::deque<ui_system_info> records;
};

record_set &records()
{
    static record_set s_records;
    return s_records;
}

constexpr unsigned ALL_KEYS = ui::system_list::AVAIL_SEARCH_SHORTNAME | ui::system_list::AVAIL_SEARCH_DESCRIPTION |
                              ui::system_list::AVAIL_SEARCH_MANUF_DESCRIPTION |
                              ui::system_list::AVAIL_SEARCH_DEFAULT_DESCRIPTION |
                              ui::system_list::AVAIL_SEARCH_MANUF_DEFAULT_DESCRIPTION;

void BM_populate_search(benchmark::State &state)
{
    std::vector<ranking::search_entry> list;
    // The entries refer to the records without copying them, which works because the record set is
    // static and no longer grows.
    for (ui_system_info const &info : records().records)
        list.emplace_back(1.0, std::cref(info));
    std::u32string const key = U"qwerty";
    // The same list goes into each pass without being rebuilt, so later passes start from what the
    // previous ranking left.
    for (auto _ : state)
        ranking::rank(list, key, ALL_KEYS);
    benchmark::DoNotOptimize(list.front().first);
}
BENCHMARK(BM_populate_search);

void BM_reference_edit_distances(benchmark::State &state)
{
    std::u32string const key = U"qwerty";
    // Allocated once outside the loop, so the timing covers only the distances and their storing:
    // 30,000 records times five keys, or 150,000 slots.
    std::vector<double> scores(RECORDS * 5);
    for (auto _ : state)
    {
        std::size_t n = 0;
        for (ui_system_info const &info : records().records)
        {
            scores[n++] = util::edit_distance(key, info.search_shortname);
            scores[n++] = util::edit_distance(key, info.search_description);
            scores[n++] = util::edit_distance(key, info.search_manufacturer_description);
            scores[n++] = util::edit_distance(key, info.search_default_description);
            scores[n++] = util::edit_distance(key, info.search_manufacturer_default_description);
        }
        benchmark::DoNotOptimize(scores.data());
    }
}
BENCHMARK(BM_reference_edit_distances);
ZELK_BENCH_RATIO("BM_populate_search", "BM_reference_edit_distances", 1.15);

void BM_apply_filters(benchmark::State &state)
{
    ui::machine_filter_data data;
    for (int i = 0; i < 10; ++i)
        data.add_manufacturer("Maker " + std::to_string(i));
    // This follows the last added manufacturer and precedes the filters, which are created from
    // the finished data.
    data.finalise();
    ui::machine_filter::ptr const working = ui::machine_filter::create(ui::machine_filter::WORKING, data);
    ui::machine_filter::ptr const parents = ui::machine_filter::create(ui::machine_filter::PARENTS, data);
    ui::machine_filter::ptr const maker = ui::machine_filter::create(ui::machine_filter::MANUFACTURER, data, "Maker 3");
    for (auto _ : state)
    {
        std::size_t passed = 0;
        // Each filter result counts as 0 or 1, so a record adds between 0 and 3. All three filters
        // run on each record, with no short cut after a failure.
        for (ui_system_info const &info : records().records)
            passed += working->apply(info) + parents->apply(info) + maker->apply(info);
        benchmark::DoNotOptimize(passed);
    }
}
BENCHMARK(BM_apply_filters);

void BM_reference_filters(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::size_t passed = 0;
        for (ui_system_info const &info : records().records)
        {
            passed += !(info.driver->flags & machine_flags::NOT_WORKING);
            // Only a parent other than "0" costs a search of the driver list, which happens for
            // 7,500 records per pass; the others add 1 directly.
            passed += std::strcmp(info.driver->parent, "0") ? driver_list::find(info.driver->parent) >= 0 : 1;
            std::string const name(info.driver->manufacturer);
            // "Maker 3" has 7 characters and "Maker 3 (licensed)" has 18, so this passes all
            // unlicensed makers. The test is there to make use of the copied string.
            passed += name.size() == 7;
        }
        benchmark::DoNotOptimize(passed);
    }
}
BENCHMARK(BM_reference_filters);
ZELK_BENCH_RATIO("BM_apply_filters", "BM_reference_filters", 1.1);

// Families of a parent and up to four clones with made-up names; a third carry readings.
struct family_set
{
    family_set()
    {
        std::mt19937 random(72);
        auto const word = [&random]
        {
            std::string text;
            // The length is drawn once, before the letters, and lies between 5 and 14. The text is
            // thus never empty when its first letter is made a capital.
            for (int i = 0, n = 5 + int(random() % 10); i < n; ++i)
                text.push_back(char('a' + random() % 26));
            text[0] = char(text[0] - 'a' + 'A');
            return text;
        };
        game_driver const &base = driver_list::driver(1);
        while (records.size() < RECORDS)
        {
            // Each step below adds one driver and one record, so this index finds the parent in
            // both containers until the shuffle.
            std::size_t const parent_index = records.size();
            int const clones = int(random() % 5);
            std::string const parent_description = word() + " " + word();
            bool const read = random() % 3 == 0;
            // Pass 0 makes the parent and the later ones its clones. The second condition cuts the
            // last family short so that the total is exactly RECORDS.
            for (int c = 0; c <= clones && records.size() < RECORDS; ++c)
            {
                game_driver &driver = drivers.emplace_back(base);
                std::snprintf(driver.name, sizeof(driver.name), "s%zu", records.size());
                // The clone points at the name buffer inside the parent's driver, which relies on
                // the deque keeping that driver in place.
                driver.parent = c ? drivers[parent_index].name : "0";
                // The records are in a vector, so this reference holds only until the next record
                // is added. That is why the parent is reached by index further down.
                ui_system_info &info = records.emplace_back(driver, int(records.size()), false);
                info.is_clone = c != 0;
                info.description = c ? parent_description + " (" + word() + ")" : parent_description;
                // This holds the parent's full description, not its short name, and stays empty
                // for a parent.
                info.parent = c ? parent_description : std::string();
                // The draw was made once per family, so either all its members have readings or
                // none has. Clones repeat the reading of their parent, which was added first.
                if (read)
                {
                    info.description_reading = wstring_from_utf8(word());
                    info.parent_reading = c ? records[parent_index].description_reading : std::wstring();
                }
            }
        }
        // Shuffling must come before the loop below: the list refers to positions in the vector,
        // and the keys are stored in the same order. The drivers are not moved, so the pointers to
        // parents' names still hold.
        std::shuffle(records.begin(), records.end(), random);
        for (ui_system_info &info : records)
        {
            list.emplace_back(info);
            // The reading replaces the description as the key where there is one, so the reference
            // sorts about a third of its entries by reading.
            keys.push_back(info.description_reading.empty() ? wstring_from_utf8(info.description)
                                                            : info.description_reading);
        }
    }

    std::deque<game_driver> drivers;
    std::vector<ui_system_info> records;
    ui::system_list::system_reference_vector list;
    std::vector<std::wstring> keys;
};

family_set &families()
{
    static family_set s_families;
    return s_families;
}

void BM_browser_order_sort(benchmark::State &state)
{
    ui::wide_collation const collation("C.UTF-8");
    family_set &set = families();
    for (auto _ : state)
    {
        // A fresh copy gives each pass the shuffled order; sorting the set's own list would leave
        // later passes with sorted input. The copy is timed, as it is in the reference.
        ui::system_list::system_reference_vector list = set.list;
        ui::system_list::sort_browser_order(list, collation);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_browser_order_sort);

void BM_reference_collate_sort(benchmark::State &state)
{
    // A named locale keeps the facet alive for the whole function. It is the same locale as the
    // browser sort uses, so both compare by the same rules.
    std::locale const locale("C.UTF-8");
    auto const &facet = std::use_facet<std::collate<wchar_t>>(locale);
    family_set &set = families();
    for (auto _ : state)
    {
        std::vector<std::wstring> keys = set.keys;
        std::stable_sort(keys.begin(), keys.end(),
                         [&facet](std::wstring const &a, std::wstring const &b)
                         { return facet.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) < 0; });
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_reference_collate_sort);
ZELK_BENCH_RATIO("BM_browser_order_sort", "BM_reference_collate_sort", 1.6);

// PNG bytes of a patterned square.
std::vector<std::uint8_t> png_bytes(int side)
{
    bitmap_argb32 bitmap(side, side);
    // The casts wrap each value to 8 bits. At x = 100 and y = 60 the four values are 88, 44, 44
    // and 160, as both 300s wrap to 44.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            bitmap.pix(y, x)[0] =
                rgb_t(std::uint8_t(x ^ y), std::uint8_t(x * 3), std::uint8_t(y * 5), std::uint8_t(x + y));
    // The process id in the name keeps two runs at the same time from writing the same file.
    std::string const path = "/tmp/zelk_selection_bench_" + std::to_string(::getpid()) + ".png";
    {
        // The inner scope closes the file, so the whole PNG is written out before it is opened for
        // reading. If opening fails, the second operand is not evaluated and the empty pointer is
        // not used.
        util::core_file::ptr file;
        if (util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file) ||
            util::png_write_bitmap(*file, nullptr, bitmap, 0, nullptr))
            throw std::runtime_error("cannot write the PNG");
    }
    util::core_file::ptr file;
    std::uint64_t length = 0;
    if (util::core_file::open(path, OPEN_FLAG_READ, file) || file->length(length))
        throw std::runtime_error("cannot read the PNG");
    std::vector<std::uint8_t> bytes(length);
    std::size_t actual = 0;
    file->read(bytes.data(), bytes.size(), actual);
    // The file is closed before it is removed; from here on the bytes exist only in memory.
    file.reset();
    std::remove(path.c_str());
    return bytes;
}

struct icon_bytes
{
    icon_bytes()
    {
        // Kept apart from the icon so that the reference decodes exactly the PNG stream embedded
        // as the icon's largest image.
        big = png_bytes(256);
        std::vector<std::vector<std::uint8_t>> const images = {png_bytes(16), png_bytes(32), png_bytes(48), big};
        // ICO fields are little-endian, so the low byte goes first, and put32 likewise writes its
        // low half first: 70,000 becomes 70 11 01 00 in hexadecimal.
        auto put16 = [this](unsigned v)
        {
            ico.push_back(std::uint8_t(v));
            ico.push_back(std::uint8_t(v >> 8));
        };
        auto put32 = [&put16](unsigned v)
        {
            put16(v & 0xffff);
            put16(v >> 16);
        };
        put16(0);
        put16(1);
        put16(unsigned(images.size()));
        // Image data starts after the 6-byte header and a 16-byte entry per image. With four
        // images the first offset is 70.
        unsigned offset = unsigned(6 + 16 * images.size());
        // A side is stored in one byte, which cannot hold 256, so the format writes it as 0. The
        // order must match that of the images.
        int const sides[] = {16, 32, 48, 0};
        for (std::size_t i = 0; i < images.size(); ++i)
        {
            ico.push_back(std::uint8_t(sides[i]));
            ico.push_back(std::uint8_t(sides[i]));
            ico.push_back(0);
            ico.push_back(0);
            put16(1);
            put16(32);
            put32(unsigned(images[i].size()));
            put32(offset);
            // Offsets count from the start of the file. If the first image had 100 bytes, the
            // second would start at 170.
            offset += unsigned(images[i].size());
        }
        // The streams follow in the order of their entries with no padding, as the offsets above
        // assume.
        for (std::vector<std::uint8_t> const &image : images)
            ico.insert(ico.end(), image.begin(), image.end());
    }

    std::vector<std::uint8_t> big;
    std::vector<std::uint8_t> ico;
};

icon_bytes &icons()
{
    static icon_bytes s_icons;
    return s_icons;
}

void BM_load_ico(benchmark::State &state)
{
    std::vector<std::uint8_t> const &ico = icons().ico;
    bitmap_argb32 bitmap;
    for (auto _ : state)
    {
        // The file is opened anew over the same memory in each pass, so reading starts at the
        // first byte. The bitmap is kept between passes, here and in the reference.
        util::core_file::ptr file;
        util::core_file::open_ram(ico.data(), ico.size(), OPEN_FLAG_READ, file);
        ui::render_load_ico_highest_detail(*file, bitmap);
        // Decoding a smaller image would take less time and make the comparison with the 256 x 256
        // reference meaningless, so that case is reported as an error.
        if (bitmap.width() != 256)
            state.SkipWithError("the 256 x 256 image was not chosen");
    }
}
BENCHMARK(BM_load_ico);

void BM_reference_png(benchmark::State &state)
{
    std::vector<std::uint8_t> const &png = icons().big;
    bitmap_argb32 bitmap;
    for (auto _ : state)
    {
        util::core_file::ptr file;
        util::core_file::open_ram(png.data(), png.size(), OPEN_FLAG_READ, file);
        util::png_read_bitmap(*file, bitmap);
        benchmark::DoNotOptimize(bitmap.pix(0));
    }
}
BENCHMARK(BM_reference_png);
ZELK_BENCH_RATIO("BM_load_ico", "BM_reference_png", 1.1);

} // namespace
