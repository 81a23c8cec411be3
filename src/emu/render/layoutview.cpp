// Layout views: the walk over a view's groups, repeats and collections, the legacy layers and
// their toggles, and the normalisation of item bounds into target units. The walk is bounded by
// the file's budget (nesting depth and steps), so a hostile document fails fast; a recompute
// reuses the storage of its lists and allocates nothing once they have grown.
#include "layout.h"

#include "emu/device.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;

// Items sorted by layer during the walk, with document order kept inside a layer. order_layers
// hands out the toggles and then splices these lists into m_item_list in drawing order, which
// leaves them empty.
struct layout_view::layer_lists
{
    item_list backdrops;
    item_list screens;
    item_list overlays;
    item_list bezels;
    item_list cpanels;
    item_list marquees;
};

namespace
{

// Group bounds are worked out in an environment, so a change of parameters can make them stale.
// Marking the groups unresolved makes the next instantiation work them out again.
void unresolve_all(layout_view::group_map &groupmap) noexcept
{
    for (auto &group : groupmap)
        group.second.set_bounds_unresolved();
}

// Leaves every group unresolved when a view's construction ends, however it ends.
class unresolve_on_exit
{
public:
    explicit unresolve_on_exit(layout_view::group_map &groupmap) noexcept : m_groupmap(groupmap) {}
    ~unresolve_on_exit() { unresolve_all(m_groupmap); }
    // A copy would sweep the map a second time when it died, so the guard stays tied to the one
    // scope that made it.
    unresolve_on_exit(unresolve_on_exit const &) = delete;
    unresolve_on_exit &operator=(unresolve_on_exit const &) = delete;

private:
    layout_view::group_map &m_groupmap;
};

// Needs at least one step, since front() on an empty vector is undefined. Starting from the first
// step and not from a zero box keeps the origin out: a single step from 2 to 4 gives 2 to 4, not 0
// to 4.
render_bounds steps_union(layout_view_item::bounds_vector const &steps) noexcept
{
    render_bounds result = steps.front().bounds;
    for (auto const &step : steps)
        result |= step.bounds;
    return result;
}

// The target origin and scale of one axis: the view fills the unit range, or (zoomed) the
// screens do. A zero extent scales by 1; a zoomed axis whose screens have no extent is not zoomed.
template <typename T>
void map_axis(float v0, float v1, float s0, float s1, bool no_screen, float &target0, float &scale) noexcept
{
    // With a view from 0 to 4 and screens from 1 to 3, w is 4 and sw is 2, so t0 is -0.5, t1 is
    // 1.5 and the scale is 0.5. Coordinate 1 then lands on 0 and coordinate 3 on 1: the screens
    // fill the unit range and the rest of the view falls outside it.
    T const w = T(v1) - T(v0);
    T const sw = T(s1) - T(s0);
    if (no_screen || sw == T(0))
    {
        target0 = 0.0f;
        // Without zoom a view 4 units wide scales by 0.25 from origin 0.
        scale = float((w != T(0)) ? (T(1) / w) : T(1));
        return;
    }
    T const t0 = (T(v0) - T(s0)) / sw;
    T const t1 = t0 + w / sw;
    target0 = float(t0);
    scale = float((w != T(0)) ? ((t1 - t0) / w) : T(1));
}

} // namespace

// Walks the document into layers, puts the layers in drawing order, indexes the items by id and
// computes the default state. A malformed document throws out of the constructor, so a view that
// exists has passed these checks.
layout_view::layout_view(layout_environment &env, util::xml::data_node const &viewnode, element_map &elemmap,
                         group_map &groupmap)
    : m_view_name(make_name(env, viewnode))
{
    // Declared ahead of the walk so that a throw from it also sweeps the map. The map belongs to
    // the caller, and bounds resolved with this view's parameters must not be taken over by its
    // next user.
    unresolve_on_exit const unresolve(groupmap);
    m_unqualified_name = std::string(env.get_attribute_string(viewnode, "name", ""));

    environment local(env, m_view_name.c_str());
    local.set_text("viewname", m_view_name);
    layer_lists layers;
    // The white colour is neutral when group tints are multiplied in. The root flag lets this
    // level, and not the nested ones, set the explicit bounds of the view.
    add_items(layers, local, viewnode, elemmap, groupmap, 0, layout_group::identity(),
              render_color{1.0f, 1.0f, 1.0f, 1.0f}, true, false, true);
    // m_item_list is empty until this call fills it, so the id index and the recompute below have
    // to follow it.
    order_layers(layers);

    for (layout_view_item &item : m_item_list)
    {
        // The map refers to the items in m_item_list and does not hold copies. Items without an id
        // are left out, so several of them may exist, while a repeated id makes emplace fail and
        // the view is refused.
        if (!item.id().empty() && !m_id_map.emplace(item.id(), item).second)
            throw layout_syntax_error("view contains item with duplicate id attribute");
    }

    recompute(m_default_mask, false);
}

layout_view::~layout_view() = default;

// Runs from the constructor's initialiser list, so an unnamed view is refused before its items are
// walked. Views of a device other than the root get the device tag in front, which tells apart
// equal names from several devices.
std::string layout_view::make_name(layout_environment &env, util::xml::data_node const &viewnode)
{
    std::string const name(env.get_attribute_string(viewnode, "name", ""));
    if (name.empty())
        throw layout_syntax_error("view must have non-empty name attribute");
    device_t &device = env.device();
    if (&device == &env.machine().root_device())
        return name;
    // The leading colon is dropped: a view "Front" of the device ":slot:card" becomes "slot:card
    // Front".
    std::string_view tag = device.tag();
    if (!tag.empty() && tag.front() == ':')
        tag.remove_prefix(1);
    return util::string_format("%s %s", tag, name);
}

// Calls itself for groups, repeats and collections, passing down the combined orientation,
// transform and colour. With repeat set, parameters go through set_repeat_parameter, and init
// marks the first pass over the body.
void layout_view::add_items(layer_lists &layers, environment &env, util::xml::data_node const &parentnode,
                            element_map &elemmap, group_map &groupmap, int orientation, transform const &trans,
                            render_color const &color, bool root, bool repeat, bool init)
{
    // unresolved turns false once this call has instantiated a group after its latest param;
    // envaltered records that a param was seen here. Together they limit the sweeps of the group
    // map to the moments when bounds may have gone stale.
    bool unresolved = true;
    bool envaltered = false;
    auto const add_legacy = [&](item_list &list, char const *kind, util::xml::data_node const &node)
    {
        // The list is empty just for the first element of its layer, so a view warns once per
        // deprecated layer and not once per element.
        if (list.empty())
            osd_printf_warning("Warning: layout view '%s' contains deprecated %s element\n", m_view_name, kind);
        list.emplace_back(env, node, elemmap, orientation, trans, color);
        m_has_art = true;
    };

    for (util::xml::data_node const *itemnode = parentnode.get_first_child(); itemnode; itemnode = itemnode->get_next())
    {
        char const *const name = itemnode->get_name();
        if (!name)
            continue; // text and comments
        env.count_step();
        if (!std::strcmp(name, "bounds"))
        {
            // A bounds element below the root of the view passes without effect here; it is
            // accepted so that it does not count as an unknown item.
            if (root)
                env.parse_bounds(itemnode, m_explicit_bounds);
        }
        else if (!std::strcmp(name, "param"))
        {
            // Groups instantiated so far were resolved with the old value, so they are swept
            // before the parameter changes.
            if (!unresolved)
                unresolve_all(groupmap);
            // The environment of a repeat lives through the passes, so init tells the first pass,
            // which sets the parameter up, from the later ones, whose values have been moved on by
            // increment_parameters.
            if (repeat)
                env.set_repeat_parameter(*itemnode, init);
            else
                env.set_parameter(*itemnode);
            envaltered = true;
            unresolved = true;
        }
        else if (!std::strcmp(name, "screen"))
        {
            layers.screens.emplace_back(env, *itemnode, elemmap, orientation, trans, color);
        }
        else if (!std::strcmp(name, "element"))
        {
            // Elements share the list of the screens, so the two are drawn in the order in which
            // the document mixes them.
            layers.screens.emplace_back(env, *itemnode, elemmap, orientation, trans, color);
            m_has_art = true;
        }
        else if (!std::strcmp(name, "backdrop"))
        {
            add_legacy(layers.backdrops, "backdrop", *itemnode);
        }
        else if (!std::strcmp(name, "overlay"))
        {
            add_legacy(layers.overlays, "overlay", *itemnode);
        }
        else if (!std::strcmp(name, "bezel"))
        {
            add_legacy(layers.bezels, "bezel", *itemnode);
        }
        else if (!std::strcmp(name, "cpanel"))
        {
            add_legacy(layers.cpanels, "cpanel", *itemnode);
        }
        else if (!std::strcmp(name, "marquee"))
        {
            add_legacy(layers.marquees, "marquee", *itemnode);
        }
        else if (!std::strcmp(name, "group"))
        {
            std::string const ref(env.get_attribute_string(*itemnode, "ref", ""));
            if (ref.empty())
                throw layout_syntax_error("group instantiation must have non-empty ref attribute");
            auto const found = groupmap.find(ref);
            if (found == groupmap.end())
                throw layout_syntax_error(util::string_format("unable to find group %s", ref));
            layout_group &group = found->second;
            // Resolved in the environment as it stands at this point, so the params read above
            // take part in the bounds.
            group.resolve_bounds(env, groupmap);

            int const grouporient = env.parse_orientation(itemnode->get_child("orientation"));
            // A group with neither bounds nor orientation keeps the transform of its parent.
            transform grouptrans(trans);
            if (util::xml::data_node const *const boundsnode = itemnode->get_child("bounds"))
            {
                render_bounds dest;
                env.parse_bounds(boundsnode, dest);
                grouptrans = group.make_transform(grouporient, dest, trans);
            }
            else if (itemnode->get_child("orientation"))
            {
                grouptrans = group.make_transform(grouporient, trans);
            }

            // Counts one level of depth until the end of this branch. A group that instantiates
            // itself would otherwise recurse without end.
            layout_environment::nesting const level(env);
            environment local(env, false);
            render_color const tint = env.parse_color(itemnode->get_child("color"));
            // Tints multiply down the tree: red 0.5 on a group inside a group with red 0.5 leaves
            // 0.25 for its items.
            render_color const groupcolor{tint.a * color.a, tint.r * color.r, tint.g * color.g, tint.b * color.b};
            add_items(layers, local, group.get_groupnode(), elemmap, groupmap,
                      orientation_combine(grouporient, orientation), grouptrans, groupcolor, false, false, true);
            unresolved = false;
        }
        else if (!std::strcmp(name, "repeat"))
        {
            // A missing count reads as -1 and is refused together with zero and negative counts.
            int const count = env.get_attribute_int(*itemnode, "count", -1);
            if (count < 1)
                throw layout_syntax_error("repeat must have positive integer count attribute");
            layout_environment::nesting const level(env);
            environment local(env, false);
            for (int i = 0; i < count; ++i)
            {
                // Each pass costs a step of its own, so a huge count on an empty body uses up the
                // budget too.
                env.count_step();
                add_items(layers, local, *itemnode, elemmap, groupmap, orientation, trans, color, false, true, i == 0);
                local.increment_parameters();
            }
        }
        else if (!std::strcmp(name, "collection"))
        {
            std::string name(env.get_attribute_string(*itemnode, "name", ""));
            if (name.empty())
                throw layout_syntax_error("collection must have non-empty name attribute");
            // Names must be unique because render_target::config_load finds a saved toggle by its
            // name and stops at the first match.
            if (std::any_of(m_toggles.begin(), m_toggles.end(),
                            [&name](visibility_toggle const &t) { return t.name() == name; }))
                throw layout_syntax_error(util::string_format("duplicate collection name '%s'", name));
            bool const visible = env.get_attribute_bool(*itemnode, "visible", true);
            layout_environment::nesting const level(env);
            environment local(env, true); // the 33rd toggle fails here
            // The bit is the position the toggle is about to take, so this has to precede
            // emplace_back: with two toggles present the third gets bit 2, value 4. The
            // environment above has already thrown when the shift would reach 32.
            if (visible)
                m_default_mask |= u32(1) << m_toggles.size();
            m_toggles.emplace_back(std::move(name), local.visibility_mask());
            add_items(layers, local, *itemnode, elemmap, groupmap, orientation, trans, color, false, false, true);
        }
        else
        {
            throw layout_syntax_error(util::string_format("unknown view item %s", name));
        }
    }

    // Groups resolved here after a local param carry values that the caller's environment does not
    // have, so they are swept before returning.
    if (envaltered && !unresolved)
        unresolve_all(groupmap);
}

void layout_view::order_layers(layer_lists &layers)
{
    // Bits are handed out from 0 upwards, which matches the positions in m_toggles because legacy
    // toggles are made just when no collection exists.
    u32 mask = 1;
    auto const add_toggle = [this, &mask](char const *name, item_list &list)
    {
        // An empty layer gets no toggle and uses up no bit. A view with backdrops and bezels alone
        // has masks 1 and 2.
        if (list.empty())
            return;
        m_toggles.emplace_back(name, mask);
        for (layout_view_item &item : list)
            item.set_visibility_mask(mask);
        m_default_mask |= mask;
        mask <<= 1;
    };

    if (m_toggles.empty())
    {
        add_toggle("Backdrops", layers.backdrops);
        add_toggle("Overlays", layers.overlays);
    }
    else if (!layers.backdrops.empty() || !layers.overlays.empty() || !layers.bezels.empty() ||
             !layers.cpanels.empty() || !layers.marquees.empty())
    {
        throw layout_syntax_error("view contains visibility toggles as well as legacy backdrop, overlay, bezel, "
                                  "cpanel and/or marquee elements");
    }
    // With collections present these three lists are empty, as checked above, so the calls add
    // nothing.
    add_toggle("Bezels", layers.bezels);
    add_toggle("Control Panels", layers.cpanels);
    add_toggle("Marquees", layers.marquees);

    // Two drawing orders. With overlays, or with at most one backdrop, the screens come first and
    // the backdrops are added on top of them. With several backdrops and no overlay, the backdrops
    // come first and the screens are added over them.
    if (!layers.overlays.empty() || layers.backdrops.size() <= 1)
    {
        for (layout_view_item &backdrop : layers.backdrops)
            backdrop.set_blend_mode(BLENDMODE_ADD);
        m_item_list.splice(m_item_list.end(), layers.screens);
        m_item_list.splice(m_item_list.end(), layers.overlays);
        m_item_list.splice(m_item_list.end(), layers.backdrops);
    }
    else
    {
        for (layout_view_item &item : layers.screens)
        {
            // -1 means that the item names no blend mode; a mode given in the document is kept.
            if (item.blend_mode() == -1)
                item.set_blend_mode(BLENDMODE_ADD);
        }
        m_item_list.splice(m_item_list.end(), layers.backdrops);
        m_item_list.splice(m_item_list.end(), layers.screens);
    }
    m_item_list.splice(m_item_list.end(), layers.bezels);
    m_item_list.splice(m_item_list.end(), layers.cpanels);
    m_item_list.splice(m_item_list.end(), layers.marquees);
}

layout_view_item *layout_view::get_item(std::string const &id)
{
    // Items without an id are not in the index, so an empty id has no match to offer.
    if (id.empty())
        return nullptr;
    auto const found = m_id_map.find(id);
    return (found != m_id_map.end()) ? &found->second : nullptr;
}

bool layout_view::has_screen(screen_device const &screen) const
{
    return std::any_of(m_item_list.begin(), m_item_list.end(),
                       [&screen](layout_view_item const &item) { return item.screen() == &screen; });
}

// Answers from the last recompute, so it follows the toggles, while has_screen looks at hidden
// items as well.
bool layout_view::has_visible_screen(screen_device const &screen) const noexcept
{
    return std::any_of(m_visible_screens.begin(), m_visible_screens.end(),
                       [&screen](screen_device const &s) { return &s == &screen; });
}

// Mark k holds one bit per item, toggled once for each of its edges among the first k * m_stride
// sorted edges. The hit test starts from the nearest mark and not from the first edge. With 10000
// items there are 20000 edges, a stride of 625 and 33 marks of 157 words.
void layout_view::edge_marks::build(edge_vector const &edges, std::size_t items)
{
    // At most about 33 marks, so the memory stays a few bytes per item.
    m_stride = std::max<std::size_t>(64, (edges.size() + 31) / 32);
    m_words = (items + 63) / 64;
    std::size_t const marks = m_words ? edges.size() / m_stride + 1 : 0;
    m_bits.assign(marks * m_words, 0); // keeps its storage from the last recompute
    for (std::size_t mark = 1; mark < marks; ++mark)
    {
        u64 *const bits = m_bits.data() + mark * m_words;
        // A mark continues from the one before it, so a stride of edges is toggled once. An item
        // with both edges passed is toggled twice and reads 0 again; a set bit means started but
        // not ended.
        std::copy_n(bits - m_words, m_words, bits);
        for (std::size_t i = (mark - 1) * m_stride; i < mark * m_stride; ++i)
        {
            std::size_t const index = edges[i].index();
            if (index < items)
                bits[index >> 6] ^= u64(1) << (index & 63);
        }
    }
}

// Rebuilds what depends on the toggles or the zoom: bounds, visible lists, aspect, item positions
// and the sorted edges for hit testing. The steps feed one another, so their order matters.
void layout_view::recompute(u32 visibility_mask, bool zoom_to_screens)
{
    m_view_bounds = render_bounds{0.0f, 0.0f, 0.0f, 0.0f};
    m_visible_items.clear();
    m_visible_screen_items.clear();
    m_clickable_items.clear();
    m_clickable_edges_x.clear();
    m_clickable_edges_y.clear();
    m_visible_screens.clear();

    // A separate flag, because joining the first item to the zero box would pull the origin into
    // the bounds.
    bool first = true;
    bool no_screen = true;
    render_bounds scrbounds{0.0f, 0.0f, 0.0f, 0.0f};
    for (layout_view_item &item : m_item_list)
    {
        u32 const mask = item.visibility_mask();
        // An item shows when the toggles in its mask are all on: mask 5 needs bits 0 and 2, and
        // mask 0 is visible whatever the toggles say.
        if ((mask & visibility_mask) != mask)
            continue;
        render_bounds const u = steps_union(item.raw_bounds());
        m_visible_items.emplace_back(item);
        if (first)
            m_view_bounds = u;
        else
            m_view_bounds |= u;
        first = false;
        if (item.screen())
        {
            m_visible_screen_items.emplace_back(item);
            if (no_screen)
                scrbounds = u;
            else
                scrbounds |= u;
            // One entry per item, so a screen that is shown twice is listed twice.
            m_visible_screens.emplace_back(*item.screen());
            no_screen = false;
        }
        if (!item.clickthrough() || item.has_input())
            m_clickable_items.emplace_back(item);
    }

    // From here on no_screen means "do not zoom", so this must stay below the loop, which uses the
    // flag for its first screen.
    if (!zoom_to_screens)
        no_screen = true;
    // Explicit bounds replace the union of the items, but just when they have a positive width.
    if (m_explicit_bounds.x1 > m_explicit_bounds.x0)
        m_view_bounds = m_explicit_bounds;

    float const w = m_view_bounds.x1 - m_view_bounds.x0;
    float const h = m_view_bounds.y1 - m_view_bounds.y0;
    float aspect = (m_view_bounds.x1 > m_view_bounds.x0 && m_view_bounds.y1 > m_view_bounds.y0) ? (w / h) : 1.0f;
    if (!no_screen)
    {
        float const sw = scrbounds.x1 - scrbounds.x0;
        float const sh = scrbounds.y1 - scrbounds.y0;
        aspect = (scrbounds.x1 > scrbounds.x0 && scrbounds.y1 > scrbounds.y0) ? (sw / sh) : 1.0f;
    }
    // Extents beyond the float range give infinity or NaN here, which turns into a square aspect.
    m_effective_aspect = std::isfinite(aspect) ? aspect : 1.0f;

    float target_x0, target_y0, xscale, yscale;
    map_axis<float>(m_view_bounds.x0, m_view_bounds.x1, scrbounds.x0, scrbounds.x1, no_screen, target_x0, xscale);
    map_axis<float>(m_view_bounds.y0, m_view_bounds.y1, scrbounds.y0, scrbounds.y1, no_screen, target_y0, yscale);
    // Bounds wider than the float range: the same arithmetic in double.
    auto const overflows = [](float a0, float a1) { return !std::isfinite(a1 - a0); };
    // From -3e38 to 3e38 the difference exceeds the largest float, about 3.4e38, and becomes
    // infinite. The axes are checked apart, so an ordinary axis keeps its float result.
    if (overflows(m_view_bounds.x0, m_view_bounds.x1) || overflows(scrbounds.x0, scrbounds.x1))
        map_axis<double>(m_view_bounds.x0, m_view_bounds.x1, scrbounds.x0, scrbounds.x1, no_screen, target_x0, xscale);
    if (overflows(m_view_bounds.y0, m_view_bounds.y1) || overflows(scrbounds.y0, scrbounds.y1))
        map_axis<double>(m_view_bounds.y0, m_view_bounds.y1, scrbounds.y0, scrbounds.y1, no_screen, target_y0, yscale);

    // Hidden items are placed too; render_target::compute_minimum_size reads the bounds of hidden
    // screens as well.
    for (layout_view_item &item : m_item_list)
        item.normalize(target_x0, target_y0, m_view_bounds.x0, m_view_bounds.y0, xscale, yscale);

    std::size_t const count = m_clickable_items.size();
    m_clickable_edges_x.reserve(count * 2);
    m_clickable_edges_y.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        // The edges span the animation steps together, so they hold while the item moves between
        // its steps. The hit test checks the current bounds afterwards.
        render_bounds const v = steps_union(m_clickable_items[i].get().bounds_steps());
        m_clickable_edges_x.emplace_back(unsigned(i), v.x0, false);
        m_clickable_edges_x.emplace_back(unsigned(i), v.x1, true);
        m_clickable_edges_y.emplace_back(unsigned(i), v.y0, false);
        m_clickable_edges_y.emplace_back(unsigned(i), v.y1, true);
    }
    std::sort(m_clickable_edges_x.begin(), m_clickable_edges_x.end());
    std::sort(m_clickable_edges_y.begin(), m_clickable_edges_y.end());
    // Marks count positions in the sorted order, so they are built after both sorts.
    m_clickable_marks_x.build(m_clickable_edges_x, count);
    m_clickable_marks_y.build(m_clickable_edges_y, count);

    // Called last, when the lists and bounds agree with one another.
    if (!m_recomputed_cb.isnull())
        m_recomputed_cb();
}

void layout_view::preload()
{
    // Visits visible items alone, which is why render_target preloads again when a toggle may have
    // revealed others.
    for (layout_view_item &item : m_visible_items)
    {
        if (item.element())
            item.element()->preload();
    }
    if (!m_preload_cb.isnull())
        m_preload_cb();
}

void layout_view::resolve_tags()
{
    for (layout_view_item &item : m_item_list)
        item.resolve_tags();
}

void layout_view::prepare_items()
{
    if (!m_prepare_items_cb.isnull())
        m_prepare_items_cb();
}
