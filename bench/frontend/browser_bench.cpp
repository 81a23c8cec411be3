// The browsers' hot paths, each beside a reference doing the core of its work:
// - fitting a 1920 x 1080 picture into a 600 x 500 pixel artwork panel, against the resampler
//   alone on the same sizes (the fitting adds the placement and the copy into the panel bitmap);
// - making the six toolbar icons at 64 and 65 pixels, against rasterising the same six documents
//   into plain buffers (the cache adds the byte order rewrite and the textures);
// - one frame of the browser frame over 40 visible rows with both panels and the toolbar on a
//   1920 x 1080 target, against the menu base's own frame of a plain menu of the same 40 rows;
// - the media audit menu over every system of this build (64 of them with their ROM files
//   written, 512 KiB each), against one thread auditing the same systems in a loop;
// - a populate of the software browser with a 3-character search over 5,000 items, against the
//   same edit distances in a plain loop.
#include "bench/support/benchsupport.h"

#include "frontend/ui/auditmenu.h"
#include "frontend/ui/selmenu.h"
#include "frontend/ui/selpictures.h"
#include "frontend/ui/selsoft.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"

#include "frontend/audit.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"

#include "emu/render/render.h"
#include "emu/render/rendutil.h"
#include "lib/util/svg.h"

#include "tests/support/swlistsystems.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"
#include "tests/support/uirig.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A board of two 256 KiB ROM files of zero bytes.
class audit_state : public zelk::test::rig_state
{
public:
    using rig_state::rig_state;
    // Left empty because the audits read only the ROM table, so the board needs no devices.
    void config(machine_config &) {}
};

// The files lie back to back: a.bin fills 0 to 0x3ffff and b.bin 0x40000 to 0x7ffff, which
// together cover the 0x80000 byte region exactly. Both entries carry one hash string because both
// files get the same contents. The names, the lengths and the contents must stay in step with what
// bench_folders writes.
tiny_rom_entry const audit_roms[] = {
    rom_region("maincpu", 0x80000), rom_load("a.bin", 0, 0x40000, "Re20eea22S2e000fa7e85759c7f4c254d4d9c33ef481e459a7"),
    rom_load("b.bin", 0x40000, 0x40000, "Re20eea22S2e000fa7e85759c7f4c254d4d9c33ef481e459a7"), rom_end()};

// The machine creator shared by every driver that AUDIT_SYSTEM defines.
constexpr auto audit_creator = &emu::detail::driver_machine_creator<audit_state, &audit_state::config>;

} // namespace

DEFINE_DRIVER_TYPE(BENCH_AUDIT_TYPE, audit_state, "benchaudit", "Benchmark Audit System");

// Defines one driver per use, all with the same type, creator and ROM table and differing only in
// the short name, which comes from #Name. The extern declaration has to come first: a const object
// at namespace scope would otherwise have internal linkage and could not be named from other
// translation units.
#define AUDIT_SYSTEM(Name)                                                                                             \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{BENCH_AUDIT_TYPE,                                                                  \
                                    "0",                                                                               \
                                    "2004",                                                                            \
                                    "Bench",                                                                           \
                                    audit_creator,                                                                     \
                                    nullptr,                                                                           \
                                    nullptr,                                                                           \
                                    audit_roms,                                                                        \
                                    nullptr,                                                                           \
                                    nullptr,                                                                           \
                                    machine_flags::TYPE_ARCADE,                                                        \
                                    #Name};
#include "bench_audit_systems.inc"

namespace
{

using zelk::test::ui_machine;
namespace fs = std::filesystem;

// Used both to write the list and to check that the browser loaded it whole, so the two cannot
// drift apart.
constexpr int SOFTWARE_ITEMS = 5000;

// The audit systems' ROM folders, a software list of 5,000 items for uiswmust and a UI folder.
struct bench_folders
{
    bench_folders()
    {
        // 0x40000 bytes, the length that each rom_load in audit_roms declares.
        std::string const zeros(0x40000, '\0');
        for (std::size_t i = 0; i < driver_list::total(); ++i)
        {
            // The systems are picked by the shape of their names, four characters starting with
            // "ba". A name of another length gets no folder, so a new entry in the list of audit
            // systems has to keep to this pattern.
            std::string const name = driver_list::driver(i).name;
            if (name.size() == 4 && name.starts_with("ba"))
            {
                fs::create_directories(folder.path() / "roms" / name);
                for (char const *file : {"a.bin", "b.bin"})
                    zelk::test::write_file((folder.path() / "roms" / name / file).string(), zeros);
            }
        }
        std::string list = "<softwarelist name=\"uilista\" description=\"Bench List\">\n";
        // Items come in threes, a parent and two clones: item 3 has no cloneof, while 4 and 5 both
        // name sw00003. The descriptions are a permutation, because 7919 and 5000 share no factor:
        // item 1 is "Software 02919" and item 4 is "Software 01676", so the file is not in
        // description order. The largest product, 4999 * 7919, is about 39.6 million and fits an
        // int. The alternative titles repeat after 97 items.
        for (int i = 0; i < SOFTWARE_ITEMS; ++i)
            list += util::string_format("<software name=\"sw%05d\"%s><description>Software %05d</description>"
                                        "<info name=\"alt_title\" value=\"Other Name %d\"/>"
                                        "<part name=\"a\" interface=\"swa\"/></software>\n",
                                        i, (i % 3) ? util::string_format(" cloneof=\"sw%05d\"", i - i % 3) : "",
                                        (i * 7919) % SOFTWARE_ITEMS, i % 97);
        list += "</softwarelist>\n";
        fs::create_directories(folder.path() / "hash");
        fs::create_directories(folder.path() / "ui");
        zelk::test::write_file((folder.path() / "hash" / "uilista.xml").string(), list);
    }

    zelk::test::temp_folder folder;
};

bench_folders &folders()
{
    // Made on the first call, so the files are written once for the whole run.
    static bench_folders s_folders;
    return s_folders;
}

ui_machine &machine()
{
    // One machine serves all the cases that need one, so whatever a case leaves in it is seen by
    // the next. The initialiser calls folders(), which therefore finishes first and is destroyed
    // after the machine, so the paths in the options outlast their user.
    static std::unique_ptr<ui_machine> rig = []
    {
        auto result = std::make_unique<ui_machine>();
        // The pixel sizes in panel() and BM_cache_toolbar are fractions of exactly this target;
        // changing the bounds here means changing the divisors there.
        result->machine().render().ui_target()->set_bounds(1920, 1080);
        emu_options &options = result->machine().options();
        options.set_value("rompath", (folders().folder.path() / "roms").string(), OPTION_PRIORITY_CMDLINE);
        options.set_value("hashpath", (folders().folder.path() / "hash").string(), OPTION_PRIORITY_CMDLINE);
        result->ui().options().set_value("ui_path", (folders().folder.path() / "ui").string(), OPTION_PRIORITY_CMDLINE);
        return result;
    }();
    return *rig;
}

// The browser frame over numbered rows, with the system browser's reserved space.
class bench_browser : public ui::menu_select_launch
{
public:
    bench_browser(zelk_ui_manager &ui, render_container &container, int rows)
        : menu_select_launch(ui, container, false), m_rows(std::size_t(rows))
    {
    }

    using menu_select_launch::arts_render_images;
    using menu_select_launch::draw;
    // Opens the base's handling pass to the cases, which run it once before their timed loop.
    void prepare() { do_handle(); }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        // The base goes first so that the space below is worked out from the line height and
        // border for the new size.
        menu_select_launch::recompute_metrics(width, height, aspect);
        set_custom_space(3.0f * m_line_h + 5.0f * m_border_y, 4.0f * m_line_h + 3.0f * m_border_y);
    }
    void populate() override
    {
        // Each row's reference is the address of its own element, so the references are distinct.
        // Rows 0, 3, 6 and so on are inverted, which gives the draw a mix of both row styles.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            item_append("Row number " + std::to_string(i) + " of the list", (i % 3) ? 0 : ITEM_INVERT, &m_rows[i]);
    }
    void handle(event const *) override {}
    void inkey_export() override {}
    float draw_left_panel(float x1, float y1, float x2, float y2) override
    {
        // The filter map stays empty, so the panel is drawn with ALL as the current filter and no
        // filter objects behind it.
        return menu_select_launch::draw_left_panel<ui::machine_filter>(ui::machine_filter::ALL, m_filters, x1, y1, x2,
                                                                       y2);
    }
    void get_selection(ui_software_info const *&software, ui_system_info const *&system) const override
    {
        // Both outputs are always written, so a caller never reads an unset pointer; null stands
        // for no selection.
        software = nullptr;
        system = nullptr;
    }
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override
    {
        // Fixed text keeps the cost of the top box the same from run to run, whatever systems the
        // build holds.
        line0 = "ZELK 0.1 ( 40 / 40 systems (0 BIOS) )";
        line1 = "Search: _";
        line2.clear();
    }
    std::string make_software_description(ui_software_info const &, ui_system_info const *) const override
    {
        return std::string();
    }
    void filter_selected() override {}
    // No row has an icon, so loading icons stays out of the frame time.
    render_texture *get_icon_texture(int, void *) override { return nullptr; }

private:
    // Only the addresses of the elements are used, never their values. The vector must not be
    // resized once populate has handed those addresses out.
    std::vector<int> m_rows;
    std::map<ui::machine_filter::type, ui::machine_filter::ptr> m_filters;
};

class plain_menu : public ui::menu
{
public:
    plain_menu(zelk_ui_manager &ui, render_container &container) : menu(ui, container) {}
    using menu::draw;
    void prepare() { do_handle(); }

protected:
    void populate() override
    {
        // These rows have the same wording as the browser's, so the text costs about the same to
        // lay out, but they carry no flags and no reference.
        for (int i = 0; i < 39; ++i)
            item_append("Row number " + std::to_string(i) + " of the list", 0, nullptr);
    }
    void handle(event const *) override {}
};

bitmap_argb32 picture()
{
    bitmap_argb32 bitmap(1920, 1080);
    // The sum is at most 1919 * 7 + 1079 * 13 = 27460, which stays within the low 16 bits. The
    // alpha byte therefore remains 0xff and the picture is opaque throughout, with only green and
    // blue varying.
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.pix(y, x)[0] = 0xff000000 | u32(x * 7 + y * 13);
    return bitmap;
}

// The panel rectangle whose pixel size on the 1920 x 1080 target is 600 x 500.
void panel(bench_browser const &browser, float &x2, float &y2)
{
    // The extra half pixel keeps float rounding from turning 600 into 599 when the width is cut to
    // whole pixels. The other terms make up for the margins around the artwork, and they use the
    // browser's own metrics, so the browser must be prepared before this is called.
    x2 = 600.5f / 1920.0f + 0.02f;
    y2 = 500.5f / 1080.0f + 0.02f + 3.0f * browser.border_y() + 2.0f * browser.line_height();
}

void BM_arts_render_images(benchmark::State &state)
{
    bench_browser browser(machine().ui(), machine().container(), 40);
    browser.prepare();
    bitmap_argb32 const source = picture();
    float x2, y2;
    panel(browser, x2, y2);
    for (auto _ : state)
    {
        // The picture is made and freed outside the timing, as the loader's work.
        state.PauseTiming();
        // The call below takes the bitmap as an rvalue and may leave it moved from, so each
        // iteration needs its own copy while the source stays intact. Copying row by row makes no
        // assumption about the padding between rows.
        auto copy = std::make_unique<bitmap_argb32>(source.width(), source.height());
        for (int y = 0; y < source.height(); ++y)
            std::copy_n(source.pix(y), source.width(), copy->pix(y));
        state.ResumeTiming();
        browser.arts_render_images(std::move(*copy), 0.0f, 0.0f, x2, y2);
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_arts_render_images)->Unit(benchmark::kMillisecond);

// The size follows from the smaller of the two scales: 600 / 1920 = 0.3125 against 500 / 1080 =
// 0.463. The height is then 1080 * 0.3125 = 337.5, cut to 337.
void BM_reference_resample(benchmark::State &state)
{
    bitmap_argb32 const source = picture();
    // The fitted size: the width bound, 600 x 337.
    bitmap_argb32 dest(600, 337);
    for (auto _ : state)
    {
        render_resample_argb_bitmap_hq(dest, source, render_color{1.0f, 1.0f, 1.0f, 1.0f}, true);
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(dest.pix(0));
    }
}
BENCHMARK(BM_reference_resample)->Unit(benchmark::kMillisecond);
// The cases are matched by name, so renaming a function means changing the string here too.
ZELK_BENCH_RATIO("BM_arts_render_images", "BM_reference_resample", 1.2);

void BM_cache_toolbar(benchmark::State &state)
{
    running_machine &m = machine().machine();
    ui::menu_select_launch::cache cache(m);
    // The size of one target pixel, since cache_toolbar takes its sizes as fractions of the
    // target.
    float const width = 1.0f / 1920.0f, height = 1.0f / 1080.0f;
    for (auto _ : state)
    {
        // The two sizes alternate, so each call asks for a size other than the one before it and
        // cannot be answered with the icons already made.
        cache.cache_toolbar(m, 64.0f * width, 64.0f * height);
        cache.cache_toolbar(m, 65.0f * width, 65.0f * height);
    }
}
BENCHMARK(BM_cache_toolbar)->Unit(benchmark::kMillisecond);

void BM_reference_rasterize(benchmark::State &state)
{
    std::vector<std::unique_ptr<util::svg_image>> images;
    // Parsing happens once before the loop, so only the rasterising is timed.
    for (int i = 0; i < ui::menu_select_launch::TOOLBAR_COUNT; ++i)
        images.push_back(util::svg_image::parse(ui::toolbar_icon_svg(i)));
    util::svg_rasterizer const rasterizer;
    // Sized for the larger side, 65 * 65 * 4 = 16900 bytes; the 64 pixel icons need 16384 and
    // reuse the same buffer.
    std::vector<u8> buffer(65 * 65 * 4);
    for (auto _ : state)
    {
        // The larger of the two scales makes the shorter side of the document fill the square. A
        // document 32 wide and 16 high at 64 pixels gets max(4, 2) = 4.
        for (u32 side : {64u, 65u})
            for (auto const &image : images)
                rasterizer.rasterize(*image, std::max(float(side) / image->height(), float(side) / image->width()),
                                     buffer.data(), side, side, side * 4);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_reference_rasterize)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_cache_toolbar", "BM_reference_rasterize", 1.1);

void BM_browser_draw(benchmark::State &state)
{
    render_container &container = machine().container();
    // Far more rows than fit on the target, so the visible part of the list is full.
    auto browser = std::make_unique<bench_browser>(machine().ui(), container, 400);
    browser->prepare();
    for (auto _ : state)
    {
        // Clears what the last frame added; otherwise the container would grow with each
        // iteration.
        container.empty();
        browser->draw(0);
    }
    // Reported in both drawing cases, so it can be checked that they drew a like number of lines.
    state.counters["rows"] = double(browser->shown_lines());
}
BENCHMARK(BM_browser_draw)->Unit(benchmark::kMicrosecond);

void BM_reference_menu_draw(benchmark::State &state)
{
    render_container &container = machine().container();
    auto menu = std::make_unique<plain_menu>(machine().ui(), container);
    menu->prepare();
    for (auto _ : state)
    {
        container.empty();
        menu->draw(0);
    }
    state.counters["rows"] = double(menu->shown_lines());
}
BENCHMARK(BM_reference_menu_draw)->Unit(benchmark::kMicrosecond);
// The allowance is wide because the browser also draws two panels and a toolbar, which the plain
// menu lacks.
ZELK_BENCH_RATIO("BM_browser_draw", "BM_reference_menu_draw", 3.0);

ui::system_list &audit_list()
{
    ui::system_list &list = ui::system_list::instance();
    // The loading has to be started before the wait, and the wait must end before anyone walks
    // sorted_list(). Both audit cases get the list through here for that reason.
    list.cache_data(machine().ui().options());
    list.wait_available(ui::system_list::AVAIL_SORTED);
    return list;
}

void BM_audit_menu(benchmark::State &state)
{
    ui_machine &m = machine();
    ui::system_list &list = audit_list();
    ui::menu::global_state &menus = ui::menu::get_global_state(m.ui());
    for (auto _ : state)
    {
        state.PauseTiming();
        // Clears the results of the iteration before, so that the count below reflects this audit
        // alone.
        for (ui_system_info &info : list.sorted_list())
            info.available = false;
        auto owned = std::make_unique<ui::menu_audit>(m.ui(), m.container());
        // Taken before the pointer is moved into the stack. It serves only for comparing
        // addresses, because the menu may be gone once it leaves the top of the stack.
        ui::menu const &audit = *owned;
        menus.stack_push(std::move(owned));
        m.ui().show_menu();
        // The menu gets two frames, outside the timing, before the key is pressed.
        m.frame();
        m.frame();
        state.ResumeTiming();
        m.press(ITEM_ID_ENTER);
        // The audit is over when the menu is no longer on top of the stack, so the time covers
        // everything from the key press to its leaving.
        while (menus.top() == &audit)
            m.frame();
        state.PauseTiming();
        int available = 0;
        for (ui_system_info const &info : list.sorted_list())
            available += info.available ? 1 : 0;
        // The 64 systems with written ROM files plus three others that are expected to pass. Any
        // other count means that the audit did different work, so the time is rejected.
        // SkipWithError does not leave the loop body, so the stack is still reset below.
        if (available != 64 + 3)
            state.SkipWithError(util::string_format("%d systems found", available).c_str());
        menus.stack_reset();
        m.frame();
        state.ResumeTiming();
    }
    state.counters["cpus"] = double(ui::menu_audit::task_count());
}
// The audit runs on several threads, and the CPU time of the main thread would miss their work, so
// the wall clock is used. This also adds "/real_time" to the registered name.
BENCHMARK(BM_audit_menu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_reference_audit_loop(benchmark::State &state)
{
    ui_machine &m = machine();
    ui::system_list &list = audit_list();
    for (auto _ : state)
    {
        int available = 0;
        for (ui_system_info const &info : list.sorted_list())
        {
            driver_enumerator enumerator(m.machine().options(), info.driver->name);
            // The enumerator starts in front of its first match, so it has to be advanced once
            // before the auditor can use it.
            enumerator.next();
            media_auditor auditor(enumerator);
            // The summaries are ordered from best to worst, so this accepts each result up to and
            // including SUMMARY_BEST_DUMP. The list's own flags are left alone.
            available += (auditor.audit_media("R") <= media_auditor::SUMMARY_BEST_DUMP) ? 1 : 0;
        }
        benchmark::DoNotOptimize(available);
    }
}
BENCHMARK(BM_reference_audit_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
// With four or more tasks the menu has to take no more than half the time of the single loop; with
// fewer, too little runs in parallel for that, and 1.1 only bounds the overhead.
ZELK_BENCH_RATIO("BM_audit_menu/real_time", "BM_reference_audit_loop/real_time",
                 ui::menu_audit::task_count() >= 4 ? 0.5 : 1.1);

// The software browser with its populate and search text open to the case.
class search_browser : public ui::menu_select_software
{
public:
    using menu_select_software::menu_select_software;
    // The text is set before populate(), which fills the list from it. Calling populate() directly
    // keeps input handling and drawing out of the measurement.
    void search(std::string text)
    {
        m_search = std::move(text);
        reset(reset_options::first_item);
        populate();
    }
    // Valid only after a first search(), which builds the data.
    machine_data &data() { return *m_data; }

protected:
    void handle(event const *) override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }
};

void BM_software_search(benchmark::State &state)
{
    ui_machine &m = machine();
    // The index is looked up by the short name of the same driver, so the two arguments agree.
    ui_system_info const system(driver_uiswmust, driver_list::find("uiswmust"), false);
    search_browser browser(m.ui(), m.container(), system);
    browser.search("abc"); // builds the data and waits for its search keys
    if (browser.data().m_search_items.size() != std::size_t(SOFTWARE_ITEMS))
        state.SkipWithError("items lost");
    // The data and keys exist by now, so each pass times the matching and the filling of the list,
    // not the loading.
    for (auto _ : state)
        browser.search("abc");
    state.counters["listed"] = double(browser.items().size());
}
BENCHMARK(BM_software_search)->Unit(benchmark::kMillisecond);

void BM_reference_software_penalties(benchmark::State &state)
{
    ui_machine &m = machine();
    ui_system_info const system(driver_uiswmust, driver_list::find("uiswmust"), false);
    search_browser browser(m.ui(), m.container(), system);
    // Needed for its side effect: it builds the items that the keys below are made from.
    browser.search("abc");
    // Keys of its own, made as the browser makes them.
    struct keys
    {
        std::u32string shortname, longname;
        std::vector<std::u32string> titles;
    };
    std::vector<keys> all;
    for (ui::menu_select_software::search_item const &item : browser.data().m_search_items)
    {
        keys &k = all.emplace_back();
        k.shortname = ui::search_key(item.entry.get().shortname);
        k.longname = ui::search_key(item.entry.get().longname);
        for (std::string const &title : item.entry.get().alttitles)
            k.titles.push_back(ui::search_key(title));
    }
    // The search text goes through the same conversion as the names, so both sides are compared in
    // one form.
    std::u32string const key = ui::search_key("abc");
    for (auto _ : state)
    {
        double total = 0.0;
        for (keys const &k : all)
        {
            // The penalty of an item is the smallest distance over its short name, long name and
            // alternative titles. Zero is an exact match that cannot be bettered, so the remaining
            // distances are skipped: if the short name matches, neither the long name nor the
            // titles are compared.
            double penalty = util::edit_distance(key, k.shortname);
            if (penalty)
                penalty = std::min(penalty, util::edit_distance(key, k.longname));
            for (std::u32string const &title : k.titles)
                if (penalty)
                    penalty = std::min(penalty, util::edit_distance(key, title));
            // The sum has no meaning of its own; it ties every distance to a value that is used.
            total += penalty;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_reference_software_penalties)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_software_search", "BM_reference_software_penalties", 1.3);

} // namespace
