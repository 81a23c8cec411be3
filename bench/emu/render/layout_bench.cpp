// Layout files: building a view of 1,000 segment displays from a parsed tree (against parsing
// the same text), and reading 1,000 bound items' state, bounds and colour (against plain
// std::function calls over fields).
#include "bench/support/benchsupport.h"

#include "emu/render/layout.h"
#include "emu/machine.h"

#include "lib/util/xmlfile.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// 1,000 led7seg items: a group of ten placed by a repeat of 100, each item from a nested repeat.
std::string const &thousand_digits()
{
    static std::string const text =
        "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"digit\"><led7seg/></element>"
        "<group name=\"row\"><repeat count=\"10\"><param name=\"x\" start=\"0\" increment=\"1\"/>"
        "<element ref=\"digit\" name=\"digit~r~_~x~\"><bounds x=\"~x~\" y=\"0\" width=\"1\" height=\"1.5\"/></element>"
        "</repeat></group><view name=\"Digits\"><repeat count=\"100\"><param name=\"r\" start=\"0\" increment=\"1\"/>"
        "<group ref=\"row\"><bounds x=\"0\" y=\"~r~\" width=\"10\" height=\"1\"/></group></repeat></view></zelklayout>";
    return text;
}

zelk::test::test_machine &bench_machine()
{
    static zelk::test::test_machine machine(driver_rigplain);
    return machine;
}

// The build alone: each file is destroyed outside the timed part. Its reference is the same 1,000
// items written out flat and parsed (below); the nested text parses a dozen nodes that the build
// expands 1,000-fold, so its ratio is a counter only.
void BM_Layout_Build1000(benchmark::State &state)
{
    util::xml::file::ptr const doc = util::xml::file::string_read(thousand_digits().c_str(), nullptr);
    device_t &root = bench_machine().machine().root_device();
    std::optional<layout_file> file;
    for (auto _ : state)
    {
        file.emplace(root, *doc, nullptr, nullptr);
        benchmark::DoNotOptimize(file->views().front().items().size());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1000);
}
BENCHMARK(BM_Layout_Build1000)->Unit(benchmark::kMicrosecond);

void BM_Xml_Parse1000(benchmark::State &state)
{
    for (auto _ : state)
    {
        util::xml::file::ptr doc = util::xml::file::string_read(thousand_digits().c_str(), nullptr);
        benchmark::DoNotOptimize(doc.get());
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1000);
}
BENCHMARK(BM_Xml_Parse1000)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_Layout_Build1000", "BM_Xml_Parse1000", 0);

// The build's reference: the same view written out item by item, parsed; freed outside the
// timing, as the build's file is.
void BM_Xml_Parse1000Flat(benchmark::State &state)
{
    std::string text = "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"digit\"><led7seg/></element>"
                       "<view name=\"Digits\">";
    for (int r = 0; r < 100; ++r)
        for (int x = 0; x < 10; ++x)
            text += "<element ref=\"digit\" name=\"digit" + std::to_string(r) + "_" + std::to_string(x) +
                    "\"><bounds x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(r) +
                    "\" width=\"1\" height=\"1.5\"/></element>";
    text += "</view></zelklayout>";
    for (auto _ : state)
    {
        util::xml::file::ptr doc = util::xml::file::string_read(text.c_str(), nullptr);
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1000);
}
BENCHMARK(BM_Xml_Parse1000Flat)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_Layout_Build1000", "BM_Xml_Parse1000Flat", 2.0);

void BM_Layout_ItemQueries1000(benchmark::State &state)
{
    util::xml::file::ptr const doc = util::xml::file::string_read(thousand_digits().c_str(), nullptr);
    layout_file file(bench_machine().machine().root_device(), *doc, nullptr, nullptr);
    file.resolve_tags();
    layout_view &view = file.views().front();
    for (auto _ : state)
    {
        for (layout_view_item &item : view.items())
        {
            benchmark::DoNotOptimize(item.element_state());
            benchmark::DoNotOptimize(item.bounds());
            benchmark::DoNotOptimize(item.color());
        }
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1000);
}
BENCHMARK(BM_Layout_ItemQueries1000);

// The same three queries through std::function over plain fields.
void BM_Function_ItemQueries1000(benchmark::State &state)
{
    struct plain
    {
        int state = 0;
        render_bounds bounds{0, 0, 1, 1};
        render_color color{1, 1, 1, 1};
        std::function<int()> get_state;
        std::function<render_bounds()> get_bounds;
        std::function<render_color()> get_color;
    };
    std::vector<std::unique_ptr<plain>> items;
    for (int i = 0; i < 1000; ++i)
    {
        auto p = std::make_unique<plain>();
        plain *const self = p.get();
        p->get_state = [self] { return self->state; };
        p->get_bounds = [self] { return self->bounds; };
        p->get_color = [self] { return self->color; };
        items.push_back(std::move(p));
    }
    for (auto _ : state)
    {
        for (auto const &item : items)
        {
            benchmark::DoNotOptimize(item->get_state());
            benchmark::DoNotOptimize(item->get_bounds());
            benchmark::DoNotOptimize(item->get_color());
        }
    }
    state.SetItemsProcessed(s64(state.iterations()) * 1000);
}
BENCHMARK(BM_Function_ItemQueries1000);
ZELK_BENCH_RATIO("BM_Layout_ItemQueries1000", "BM_Function_ItemQueries1000", 1.2);

} // namespace
