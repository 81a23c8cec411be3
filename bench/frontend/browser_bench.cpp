// The browsers' hot paths, each beside a reference doing the core of its work:
// - fitting a 1920 x 1080 picture into a 600 x 500 pixel artwork panel, against the resampler
//   alone on the same sizes (the fitting adds the placement and the copy into the panel bitmap);
// - making the six toolbar icons at 64 and 65 pixels, against rasterising the same six documents
//   into plain buffers (the cache adds the byte order rewrite and the textures);
// - one frame of the browser frame over 40 visible rows with both panels and the toolbar on a
//   1920 x 1080 target, against the menu base's own frame of a plain menu of the same 40 rows.
#include "benchsupport.h"

#include "selmenu.h"
#include "selpictures.h"
#include "utils.h"

#include "render.h"
#include "rendutil.h"
#include "svg.h"

#include "uirig.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zelk::test::ui_machine;

ui_machine &machine()
{
    static std::unique_ptr<ui_machine> rig = []
    {
        auto result = std::make_unique<ui_machine>();
        result->machine().render().ui_target()->set_bounds(1920, 1080);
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
    void prepare() { do_handle(); }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        menu_select_launch::recompute_metrics(width, height, aspect);
        set_custom_space(3.0f * m_line_h + 5.0f * m_border_y, 4.0f * m_line_h + 3.0f * m_border_y);
    }
    void populate() override
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            item_append("Row number " + std::to_string(i) + " of the list", (i % 3) ? 0 : ITEM_INVERT, &m_rows[i]);
    }
    void handle(event const *) override {}
    void inkey_export() override {}
    float draw_left_panel(float x1, float y1, float x2, float y2) override
    {
        return menu_select_launch::draw_left_panel<ui::machine_filter>(ui::machine_filter::ALL, m_filters, x1, y1, x2,
                                                                       y2);
    }
    void get_selection(ui_software_info const *&software, ui_system_info const *&system) const override
    {
        software = nullptr;
        system = nullptr;
    }
    void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const override
    {
        line0 = "ZELK 0.1 ( 40 / 40 systems (0 BIOS) )";
        line1 = "Search: _";
        line2.clear();
    }
    std::string make_software_description(ui_software_info const &, ui_system_info const *) const override
    {
        return std::string();
    }
    void filter_selected() override {}
    render_texture *get_icon_texture(int, void *) override { return nullptr; }

private:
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
        for (int i = 0; i < 39; ++i)
            item_append("Row number " + std::to_string(i) + " of the list", 0, nullptr);
    }
    void handle(event const *) override {}
};

bitmap_argb32 picture()
{
    bitmap_argb32 bitmap(1920, 1080);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.pix(y, x)[0] = 0xff000000 | u32(x * 7 + y * 13);
    return bitmap;
}

// The panel rectangle whose pixel size on the 1920 x 1080 target is 600 x 500.
void panel(bench_browser const &browser, float &x2, float &y2)
{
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

void BM_reference_resample(benchmark::State &state)
{
    bitmap_argb32 const source = picture();
    // The fitted size: the width bound, 600 x 337.
    bitmap_argb32 dest(600, 337);
    for (auto _ : state)
    {
        render_resample_argb_bitmap_hq(dest, source, render_color{1.0f, 1.0f, 1.0f, 1.0f}, true);
        benchmark::DoNotOptimize(dest.pix(0));
    }
}
BENCHMARK(BM_reference_resample)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_arts_render_images", "BM_reference_resample", 1.2);

void BM_cache_toolbar(benchmark::State &state)
{
    running_machine &m = machine().machine();
    ui::menu_select_launch::cache cache(m);
    float const width = 1.0f / 1920.0f, height = 1.0f / 1080.0f;
    for (auto _ : state)
    {
        cache.cache_toolbar(m, 64.0f * width, 64.0f * height);
        cache.cache_toolbar(m, 65.0f * width, 65.0f * height);
    }
}
BENCHMARK(BM_cache_toolbar)->Unit(benchmark::kMillisecond);

void BM_reference_rasterize(benchmark::State &state)
{
    std::vector<std::unique_ptr<util::svg_image>> images;
    for (int i = 0; i < ui::menu_select_launch::TOOLBAR_COUNT; ++i)
        images.push_back(util::svg_image::parse(ui::toolbar_icon_svg(i)));
    util::svg_rasterizer const rasterizer;
    std::vector<u8> buffer(65 * 65 * 4);
    for (auto _ : state)
    {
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
    auto browser = std::make_unique<bench_browser>(machine().ui(), container, 400);
    browser->prepare();
    for (auto _ : state)
    {
        container.empty();
        browser->draw(0);
    }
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
ZELK_BENCH_RATIO("BM_browser_draw", "BM_reference_menu_draw", 3.0);

} // namespace
