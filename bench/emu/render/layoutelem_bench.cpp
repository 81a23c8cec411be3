// Layout element drawing: a disk filling a 256 x 256 element against cairo's antialiased ellipse
// fill of the same size, and a led7seg digit into 64 x 96 (canvas, segments, skew, resample)
// against the resample alone of an already drawn canvas.
#include "bench/support/benchsupport.h"

#include "emu/render/layoutcomp.h"
#include "emu/render/layoutelem.h"
#include "emu/machine.h"
#include "emu/render/rendutil.h"
#include "lib/util/xmlfile.h"

#include "tests/support/screensystems.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

using namespace zelk::test;

namespace
{

// Parses a piece of layout XML and builds one drawable element from its top-level node. The
// members are destroyed in reverse order, so the element goes first, then the document it was
// built from, then the machine.
struct element_rig
{
    screen_machine rig{screen_system::DUAL};
    util::xml::file::ptr doc;
    std::unique_ptr<layout_element> element;

    explicit element_rig(char const *xml) : doc(util::xml::file::string_read(xml, nullptr))
    {
        emu::render::detail::layout_environment env(rig.machine().root_device(), nullptr, nullptr);
        element = std::make_unique<layout_element>(env, *doc->get_first_child());
    }
};

void BM_layout_disk_256(benchmark::State &state)
{
    // The library may call this function several times while it settles on an iteration count; the
    // static rig is built only on the first call, outside the timed loop.
    static element_rig r(R"(<element><disk><color red="0.8" green="0.6" blue="0.2"/></disk></element>)");
    bitmap_argb32 dest(256, 256);
    for (auto _ : state)
    {
        dest.fill(0);
        r.element->draw_folded(dest, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_layout_disk_256);

void BM_cairo_ellipse_256(benchmark::State &state)
{
    cairo_surface_t *const surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_t *const cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (auto _ : state)
    {
        // The save and restore confine the CLEAR operator to the wipe, so the fill below uses the
        // default operator again. The wipe is timed, as dest.fill is in the disk benchmark.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        // The unit circle around (1, 1) becomes a circle of radius 128 around (128, 128), touching
        // all four edges. Cairo keeps the path in device coordinates, so restoring the scale
        // before the fill does not change it.
        cairo_scale(cr, 128.0, 128.0);
        cairo_arc(cr, 1.0, 1.0, 1.0, 0.0, 2.0 * M_PI);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.8, 0.6, 0.2);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_cairo_ellipse_256);

void BM_layout_led7seg_64x96(benchmark::State &state)
{
    static element_rig r("<element><led7seg/></element>");
    bitmap_argb32 dest(64, 96);
    for (auto _ : state)
    {
        dest.fill(0);
        r.element->draw_folded(dest, 0x7f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_layout_led7seg_64x96);

void BM_resample_canvas_64x96(benchmark::State &state)
{
    static element_rig r("<element><led7seg/></element>");
    // The cast to a reference throws if the first component is of another type.
    auto const &seg = dynamic_cast<layout_element::led7seg_component const &>(*r.element->components().front());
    bitmap_argb32 canvas(290, 400);
    canvas.fill(0);
    // Drawn once, with the same state 0x7f as the full digit benchmark, so the loop times only the
    // clear and the resample.
    seg.draw_canvas(canvas, 0x7f);
    bitmap_argb32 dest(64, 96);
    for (auto _ : state)
    {
        dest.fill(0);
        render_resample_argb_bitmap_hq(dest, canvas, render_color{1.0f, 1.0f, 1.0f, 1.0f}, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_resample_canvas_64x96);

} // namespace

ZELK_BENCH_RATIO("BM_layout_disk_256", "BM_cairo_ellipse_256", 2.0);
ZELK_BENCH_RATIO("BM_layout_led7seg_64x96", "BM_resample_canvas_64x96", 3.0);
