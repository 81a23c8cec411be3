// Render targets on the ROT270 test system (one 320 x 240 RGB32 screen) at 1920 x 1080, keeping
// the aspect: a host's frame (screen quad, 40 characters and 2 rectangles of interface, sizing,
// the list built) against copying the screen's pixels once; the same frame on an artwork view
// (a bezel over two screen items, 100 seven-segment digits whose outputs change every frame);
// hit testing a view of 1,000 clickable items against a linear scan of their bounds; making a
// target for a 12-screen system (loading and generating its views) against parsing the
// generated document's text.
#include "bench/support/benchsupport.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include "lib/util/corefile.h"
#include "lib/util/xmlfile.h"

#include "tests/support/renderaccess.h"
#include "tests/support/renderframe.h"
#include "tests/support/screensystems.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Sets the cost of render target work against simpler jobs, pairing each benchmark with its
// yardstick by name in ZELK_BENCH_RATIO. The plain and artwork frames share this one rig, built on
// the first call and kept, so the view that the artwork benchmark adds stays on the target and
// each of the two selects its own view before timing. Hit testing and the linear scan share a
// second rig and follow the same pointer path. A third machine, with twelve screens, supplies both
// the targets being made and the layout text being parsed.
zelk::test::render_frame_rig &frame_rig()
{
    static zelk::test::render_frame_rig rig;
    return rig;
}

void BM_RenderTarget_Frame(benchmark::State &state)
{
    zelk::test::render_frame_rig &rig = frame_rig();
    rig.target().set_view(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.frame().count());
}
BENCHMARK(BM_RenderTarget_Frame)->Unit(benchmark::kMicrosecond);

void BM_Memcpy_Screen(benchmark::State &state)
{
    bitmap_rgb32 const &source = frame_rig().screen_pixels();
    // The rows are taken as one unbroken run of 320 * 240 = 76,800 pixels, so a single call moves
    // 307,200 bytes.
    std::vector<u32> dest(320 * 240);
    for (auto _ : state)
    {
        std::memcpy(dest.data(), &source.pix(0)[0], 320 * 240 * sizeof(u32));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy_Screen)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_RenderTarget_Frame", "BM_Memcpy_Screen", 0.5);

// A bezel over two screen items and 100 digits driven by outputs "digit0" to "digit99".
std::string artwork_view()
{
    // The repeat expands to 100 elements: i runs from 0 to 99 and names the outputs, while x steps
    // by 0.06, so the last digit starts at 99 * 0.06 = 5.94 and ends at 5.99, just inside the
    // 6-wide bezel. Both screen items show screen 0.
    return "<?xml version=\"1.0\"?><zelklayout version=\"2\">"
           "<element name=\"bezel\"><rect><color red=\"0.2\" green=\"0.2\" blue=\"0.3\" "
           "alpha=\"0.5\"/></rect></element>"
           "<element name=\"digit\" defstate=\"0\"><led7seg><color red=\"1\" green=\"0.2\" "
           "blue=\"0.2\"/></led7seg></element>"
           "<view name=\"Artwork\">"
           "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"3\" height=\"4\"/></screen>"
           "<screen index=\"0\"><bounds x=\"3\" y=\"0\" width=\"3\" height=\"4\"/></screen>"
           "<element ref=\"bezel\"><bounds x=\"0\" y=\"0\" width=\"6\" height=\"4.5\"/></element>"
           "<repeat count=\"100\"><param name=\"i\" start=\"0\" increment=\"1\"/>"
           "<param name=\"x\" start=\"0\" increment=\"0.06\"/>"
           "<element name=\"digit~i~\" ref=\"digit\"><bounds x=\"~x~\" y=\"4.1\" width=\"0.05\" "
           "height=\"0.3\"/></element>"
           "</repeat></view></zelklayout>";
}

void BM_RenderTarget_ArtworkFrame(benchmark::State &state)
{
    zelk::test::render_frame_rig &rig = frame_rig();
    static util::xml::file::ptr const doc = util::xml::file::string_read(artwork_view().c_str(), nullptr);
    // The benchmark library may call this function several times while it settles on an iteration
    // count; a static initializer adds the view on the first call alone.
    static bool const loaded = [&]
    {
        zelk::test::render_target_access(rig.target()).add_layout(rig.rig().machine().root_device(), *doc);
        return true;
    }();
    (void)loaded;
    // The added view is taken to be the last in the list, so nothing else may add a view to this
    // target after it.
    unsigned const view = unsigned(rig.target().view_count() - 1);
    rig.target().set_view(view);
    output_manager &outputs = rig.rig().machine().output();
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("digit" + std::to_string(i));
    s32 frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // The mask keeps seven bits, and moving on by one per frame changes all 100 outputs. In
        // frame 1 digit0 gets 1 and digit99 gets 100; in frame 29 digit99 wraps from 127 to 0.
        for (int i = 0; i < 100; ++i)
            outputs.set_value(names[std::size_t(i)], (frame + i) & 0x7f);
        benchmark::DoNotOptimize(rig.frame().count());
    }
    rig.target().set_view(0);
}
BENCHMARK(BM_RenderTarget_ArtworkFrame)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_RenderTarget_ArtworkFrame", "BM_Memcpy_Screen", 1.0);

// 1,000 clickable items in a 40 x 25 grid, the pointer walking over them.
std::string clickable_view()
{
    // The outer repeat makes the rows and the inner one the columns. Items are 0.9 wide and high
    // on a grid of 1, which leaves gaps where the pointer hits nothing.
    return "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"key\"><rect/></element>"
           "<view name=\"Keys\"><repeat count=\"25\"><param name=\"y\" start=\"0\" increment=\"1\"/>"
           "<repeat count=\"40\"><param name=\"x\" start=\"0\" increment=\"1\"/>"
           "<element ref=\"key\" clickthrough=\"no\"><bounds x=\"~x~\" y=\"~y~\" width=\"0.9\" "
           "height=\"0.9\"/></element>"
           "</repeat></repeat></view></zelklayout>";
}

struct click_rig
{
    click_rig() : machine(zelk::test::screen_system::CV1000)
    {
        doc = util::xml::file::string_read(clickable_view().c_str(), nullptr);
        render_target &target = *machine.host().targets()[0];
        zelk::test::render_target_access(target).add_layout(machine.machine().root_device(), *doc);
        target.set_bounds(1600, 1000, 1.0f);
    }
    zelk::test::screen_machine machine;
    util::xml::file::ptr doc;
};

click_rig &clicks()
{
    static click_rig rig;
    return rig;
}

void BM_RenderTarget_MapPointInput1000(benchmark::State &state)
{
    render_target &target = *clicks().machine.host().targets()[0];
    s32 x = 0;
    for (auto _ : state)
    {
        // 37 shares no factor with 1600, so x visits all 1,600 columns before it repeats. y
        // follows from x: 37 gives 259, and 148 gives 1036 % 1000 = 36. The linear scan must keep
        // the same steps to stay comparable.
        x = (x + 37) % 1600;
        ioport_port *port;
        u32 mask;
        float ix, iy;
        benchmark::DoNotOptimize(target.map_point_input(x, (x * 7) % 1000, port, mask, ix, iy));
    }
}
BENCHMARK(BM_RenderTarget_MapPointInput1000);

void BM_LinearScan1000(benchmark::State &state)
{
    render_target &target = *clicks().machine.host().targets()[0];
    // Copying the bounds out first lets the scan run over one packed array without touching the
    // items.
    std::vector<render_bounds> bounds;
    for (layout_view_item const &item : target.current_view()->clickable_items())
        bounds.push_back(item.bounds());
    s32 x = 0;
    for (auto _ : state)
    {
        x = (x + 37) % 1600;
        // The bounds are compared as fractions of the target, so x = 37, y = 259 becomes 0.023125,
        // 0.259.
        float const px = float(x) / 1600.0f, py = float((x * 7) % 1000) / 1000.0f;
        // Stays -1 when the point falls in a gap, which costs a pass over all the bounds; a hit
        // ends the scan early.
        int found = -1;
        for (std::size_t i = 0; i < bounds.size(); ++i)
        {
            render_bounds const &b = bounds[i];
            if (b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1)
            {
                found = int(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LinearScan1000);
ZELK_BENCH_RATIO("BM_RenderTarget_MapPointInput1000", "BM_LinearScan1000", 2.0);

// Twelve 320 x 240 screens.
zelk::test::screen_machine &twelve_screens()
{
    static zelk::test::screen_machine machine(zelk::test::screen_system::NONE,
                                              zelk::test::configured(
                                                  [](machine_config &config, device_t &owner)
                                                  {
                                                      // A named local, so the token lives until the last
                                                      // of the twelve screens has been added.
                                                      auto const token = config.begin_configuration(owner);
                                                      for (int i = 0; i < 12; ++i)
                                                          zelk::test::add_plain_screen(
                                                              config, ("screen" + std::to_string(i)).c_str());
                                                  }));
    return machine;
}

void BM_RenderTarget_Construct12(benchmark::State &state)
{
    render_manager &render = twelve_screens().render();
    for (auto _ : state)
    {
        // Each target is freed in the iteration that made it, so targets do not pile up in the
        // manager and the time covers both steps.
        render_target *const target = render.target_alloc(nullptr, RENDER_CREATE_HIDDEN);
        benchmark::DoNotOptimize(target->view_count());
        render.target_free(target);
    }
}
BENCHMARK(BM_RenderTarget_Construct12)->Unit(benchmark::kMicrosecond);

std::string generated_text()
{
    std::vector<screen_device *> screens;
    for (screen_device &screen : screen_device_enumerator(twelve_screens().machine().root_device()))
        screens.push_back(&screen);
    util::xml::file::ptr const doc = render_generate_screen_layout(screens, true);
    std::string const path = std::string(ZELK_BINARY_DIR) + "/render_target_bench_12.lay";
    {
        // The inner block lets go of the file before the stream below opens the same path to read
        // it back.
        util::core_file::ptr file;
        // A true result is an error, and the text then comes back empty.
        if (util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file))
            return {};
        doc->write(*file);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

void BM_Xml_ParseGenerated12(benchmark::State &state)
{
    static std::string const text = generated_text();
    for (auto _ : state)
    {
        util::xml::file::ptr doc = util::xml::file::string_read(text.c_str(), nullptr);
        benchmark::DoNotOptimize(doc.get());
    }
}
BENCHMARK(BM_Xml_ParseGenerated12)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_RenderTarget_Construct12", "BM_Xml_ParseGenerated12", 3.0);

} // namespace
