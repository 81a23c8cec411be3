// Layout documents: any bytes parsed as XML and built into a layout file. A build either
// succeeds or throws "Error parsing XML layout: ..."; a built file's elements draw at two sizes
// for a few states, its items resolve, and its views recompute under a few masks with finite
// bounds and edges in order.
#include "fuzzsupport.h"

#include "emu/emucore.h"
#include "emu/render/layout.h"
#include "emu/machine.h"

#include "lib/util/xmlfile.h"

#include "tests/emu/memrig.h"
#include "tests/support/testmachine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// A document is built into a layout file against the root device of one shared machine, and the
// result is then used in a fixed order: elements are drawn, tags are resolved, views are
// recomputed. The document and layout file are new in each run; only the machine persists. Text
// that does not parse, or a build that fails with the expected error, ends the run early without
// counting as a failure.
zelk::test::test_machine &machine()
{
    static std::unique_ptr<zelk::test::test_machine> const s_machine = std::make_unique<zelk::test::test_machine>(
        zelk::test::mem_rig_system, std::function<void(emu_options &)>{}, zelk::test::test_machine::sound::WITHOUT);
    return *s_machine;
}

// False for NaN as well as for infinities. It does not compare the corners, so bounds with x1
// below x0 still pass.
bool finite(render_bounds const &b) noexcept
{
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

void check_view(layout_view &view, u32 mask, bool zoom)
{
    view.recompute(mask, zoom);
    if (!std::isfinite(view.effective_aspect()) || !finite(view.bounds()))
        zelk::fuzz::contract_broken("a view's aspect or bounds are not finite");
    for (layout_view_item &item : view.items())
    {
        if (!finite(item.bounds()))
            zelk::fuzz::contract_broken("an item's bounds are not finite");
        (void)item.element_state();
        (void)item.animation_state();
        (void)item.color();
        if (!std::isfinite(item.scroll_pos_x()) || !std::isfinite(item.scroll_pos_y()))
            zelk::fuzz::contract_broken("a scroll position is not finite");
    }
    // Each clickable item contributes a left and a right edge, so 3 items need 6 entries. Equal
    // neighbours count as sorted, which lets items touch or have no width.
    auto const &edges = view.clickable_edges_x();
    if (edges.size() != view.clickable_items().size() * 2 || !std::is_sorted(edges.begin(), edges.end()))
        zelk::fuzz::contract_broken("the clickable edges are not two per item in order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    std::string const text(reinterpret_cast<char const *>(data), size);
    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
    if (!doc)
        return 0;

    std::unique_ptr<layout_file> file;
    try
    {
        file = std::make_unique<layout_file>(machine().machine().root_device(), *doc, nullptr, nullptr);
    }
    catch (emu_fatalerror const &err)
    {
        // 26 is the length of the prefix with its trailing space. Exceptions of other types are
        // not caught here and leave the function.
        if (std::strncmp(err.what(), "Error parsing XML layout: ", 26))
            zelk::fuzz::contract_broken("a layout failure without its prefix");
        return 0;
    }

    int drawn = 0;
    for (auto &[name, element] : const_cast<layout_file::element_map &>(file->elements()))
    {
        // Stops at the fifth element, which caps the work at 4 elements, 4 states and 2 sizes, or
        // 32 bitmaps, however many elements the document defines.
        if (drawn++ == 4)
            break;
        for (int state : {0, 1, 5, -1})
        {
            for (auto const &[w, h] : {std::pair{16, 16}, std::pair{33, 7}})
            {
                bitmap_argb32 bitmap(w, h);
                bitmap.fill(0);
                element.draw_folded(bitmap, int(element.fold_state(state)));
            }
        }
    }

    // Done before the views are checked, because check_view() reads state, colour and scroll
    // positions from their items.
    file->resolve_tags();
    for (layout_view &view : file->views())
    {
        check_view(view, view.default_mask(), false);
        check_view(view, ~u32(0), true);
        check_view(view, 0, false);
    }
    return 0;
}
