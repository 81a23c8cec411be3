// View items: what a layout node configures, and the value sources the item's callbacks read.
// The node's text comes from a layout document and may be hostile: masks, ranges and states are
// used in 32-bit unsigned arithmetic, a scroll range that wraps to zero steps divides by 2^32,
// and bounds that are not finite after the transform are refused.
#include "layout.h"

#include "emu/device.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using emu::render::detail::bounds_step;
using emu::render::detail::color_step;
using emu::render::detail::layout_reference_error;
using emu::render::detail::layout_syntax_error;

namespace
{

// A zero mask needs its own case: countr_zero(0) gives 32, and shifting a u32 by 32 is undefined.
// With shift 0 an empty mask simply yields 0. A mask of 0x30 gives 4.
u8 trailing_zeros(u32 mask) noexcept
{
    return mask ? u8(std::countr_zero(mask)) : 0;
}

// A null node reads as an empty attribute, so the optional children found by the constructor can
// be passed in unchecked.
std::string expanded_attribute(layout_view_item::environment &env, util::xml::data_node const *node, char const *name)
{
    return node ? std::string(env.get_attribute_string(*node, name, "")) : std::string();
}

// The expanded "name" of a child; empty without one.
std::string make_child_output_tag(layout_view_item::environment &env, util::xml::data_node const *child)
{
    return expanded_attribute(env, child, "name");
}

// An input tag made absolute against the layout's device; empty when not given.
std::string make_input_tag(layout_view_item::environment &env, util::xml::data_node const *node)
{
    std::string const tag = expanded_attribute(env, node, "inputtag");
    // An empty tag is returned before subtag() sees it, because resolve_tags() takes an empty tag
    // to mean that there is no port to look up.
    return tag.empty() ? tag : env.device().subtag(tag);
}

u32 attribute_mask(layout_view_item::environment &env, util::xml::data_node const *node)
{
    // The default of -1 becomes all ones, the same mask as with no node at all, so the whole
    // 32-bit value is used with a shift of 0.
    return node ? u32(env.get_attribute_int(*node, "mask", -1)) : ~u32(0);
}

float scroll_size(layout_view_item::environment &env, util::xml::data_node const *node)
{
    float const size = node ? env.get_attribute_float(*node, "size", 1.0f) : 1.0f;
    // The test is negated so that NaN, which fails every comparison, also lands on 0.01. The
    // result stays within 0.01 to 1: a size of 0 becomes 0.01 and 2.5 becomes 1.
    return !(size >= 0.01f) ? 0.01f : (size > 1.0f) ? 1.0f : size;
}

// Position within a scroll range, in the range's own units; d is taken as 2^32 where the 32-bit
// difference wraps to zero steps.
float scroll_position(u32 raw, u32 mask, u8 shift, u32 min, u32 max, bool wrap) noexcept
{
    // The mask is in raw bit positions, while min and max are in units of the shifted value. With
    // mask 0xff0, raw 0x120 gives v = 0x12.
    u32 const v = (raw & mask) >> shift;
    // The subtraction is unsigned and may wrap; read back as signed it is the distance from min,
    // negative when v lies below it. For a reversed range of 255 to 0, v = 0 gives -255, which the
    // negative d turns into a positive position.
    s32 const n = s32(v - min);
    s32 d;
    bool forward;
    if (wrap)
    {
        forward = min < max;
        // A wrapping range counts its last value as a step of its own, since one step past max is
        // min again. For 0 to 255, v = 64 gives 64/256 = 0.25 here, against 64/255 when not
        // wrapping. A reversed range needs its extra step on the negative side, so 255 to 0 gives
        // -256.
        d = forward ? s32(max - min + 1) : s32(max - min - 1);
    }
    else
    {
        forward = min <= max;
        d = s32(max - min);
    }
    // A wrapping range of 0 to 0xffffffff gets here, as max - min + 1 overflows to 0; v =
    // 0x40000000 then gives 0.25. The sign of the divisor keeps the direction of a reversed range.
    // Equal limits without wrap also arrive here, which the constructor allows only for screen
    // items.
    if (d == 0)
        return float(n) / (forward ? 4294967296.0f : -4294967296.0f);
    return float(n) / float(d);
}

// The delegate holds the address of one step and reads it at call time, so bounds rewritten by
// normalize() are picked up without binding again. The vector that owns the step must not
// reallocate while it is bound.
render_bounds step_bounds(bounds_step &step)
{
    return step.bounds;
}

// Bound to the only colour step when there is nothing to interpolate; it relies on that step
// staying at its address.
render_color step_color(color_step &step)
{
    return step.color;
}

// Binds to the named output of the device's machine, creating it with value 0.
output_manager::output_item &resolve_output(device_t &device, std::string const &name)
{
    return device.machine().output().find_or_create_item(name, 0);
}

// Counts from 0 in the order of the enumerator. An index past the last screen, or a negative one,
// gives null, which the constructor reports as an error only for screen items.
screen_device *screen_by_index(running_machine &machine, int index)
{
    int count = 0;
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        if (count++ == index)
            return &screen;
    }
    return nullptr;
}

} // namespace

// Reads and checks everything the node configures, but does not look up outputs or ports. Of the
// callbacks only the bounds one is set here, so resolve_tags() has to run before the others are
// used. Errors in the node are thrown as layout errors.
layout_view_item::layout_view_item(environment &env, util::xml::data_node const &itemnode, element_map &elemmap,
                                   int orientation, transform const &trans, render_color const &color)
    : m_element(find_element(env, itemnode, elemmap)), m_device(env.device())
{
    // Building an item is work of its own, and so is each node it reads. One pass finds the
    // first child of each kind the item reads.
    env.count_step();
    env.count_object();
    util::xml::data_node const *animnode = nullptr;
    util::xml::data_node const *scrollxnode = nullptr;
    util::xml::data_node const *scrollynode = nullptr;
    util::xml::data_node const *orientnode = nullptr;
    util::xml::data_node const *boundsnode = nullptr;
    util::xml::data_node const *colornode = nullptr;
    for (util::xml::data_node const *child = itemnode.get_first_child(); child; child = child->get_next())
    {
        char const *const kind = child->get_name();
        if (!kind)
            continue;
        env.count_step();
        // Later children of the same kind do not replace the first. For bounds and color,
        // make_bounds() and make_color() go on from it through the siblings; repeated animate,
        // scroll or orientation nodes are ignored.
        auto const first = [child, kind](util::xml::data_node const *&slot, char const *wanted)
        {
            if (!slot && !std::strcmp(kind, wanted))
                slot = child;
        };
        first(animnode, "animate");
        first(scrollxnode, "xscroll");
        first(scrollynode, "yscroll");
        first(orientnode, "orientation");
        first(boundsnode, "bounds");
        first(colornode, "color");
    }

    m_output.name = expanded_attribute(env, &itemnode, "name");
    m_anim_output.name = make_child_output_tag(env, animnode);
    m_scrollx_output.name = make_child_output_tag(env, scrollxnode);
    m_scrolly_output.name = make_child_output_tag(env, scrollynode);

    m_scroll_wrap_x = scrollxnode && env.get_attribute_bool(*scrollxnode, "wrap", false);
    m_scroll_wrap_y = scrollynode && env.get_attribute_bool(*scrollynode, "wrap", false);
    m_elem_state = m_element ? m_element->default_state() : 0;
    m_scrollsizex = scroll_size(env, scrollxnode);
    m_scrollsizey = scroll_size(env, scrollynode);
    m_anim_mask = attribute_mask(env, animnode);
    m_scrollx_mask = attribute_mask(env, scrollxnode);
    m_scrolly_mask = attribute_mask(env, scrollynode);
    m_anim_shift = trailing_zeros(m_anim_mask);
    m_scrollx_shift = trailing_zeros(m_scrollx_mask);
    m_scrolly_shift = trailing_zeros(m_scrolly_mask);
    // The limits are read as signed and kept as unsigned, so a minimum of -1 is stored as
    // 0xffffffff and scroll_position() relies on wrapping subtraction to get the distances right.
    m_scrollx_min = scrollxnode ? u32(env.get_attribute_int(*scrollxnode, "min", 0)) : 0;
    m_scrolly_min = scrollynode ? u32(env.get_attribute_int(*scrollynode, "min", 0)) : 0;
    // The default maximum is the largest value the mask can produce: 0xff0 shifted by 4 gives 255.
    // Without a scroll node the range becomes 0 to 0xffffffff, which passes the check for equal
    // limits below. A zero mask gives 0, which fails that check unless min or max is set.
    u32 const defmaxx = m_scrollx_mask >> m_scrollx_shift;
    u32 const defmaxy = m_scrolly_mask >> m_scrolly_shift;
    // The cast to int only carries the bits through the signed attribute call: a default of
    // 0xffffffff goes in as -1 and comes back unchanged.
    m_scrollx_max = scrollxnode ? u32(env.get_attribute_int(*scrollxnode, "max", int(defmaxx))) : defmaxx;
    m_scrolly_max = scrollynode ? u32(env.get_attribute_int(*scrollynode, "max", int(defmaxy))) : defmaxy;

    m_input_mask = u32(env.get_attribute_int(itemnode, "inputmask", 0));
    m_input_shift = trailing_zeros(m_input_mask);
    m_clickthrough = env.get_attribute_bool(itemnode, "clickthrough", true);

    m_item_orientation = orientation_combine(env.parse_orientation(orientnode), orientation);
    m_color_steps = make_color(env, itemnode, colornode, color);

    // Names are matched exactly, so an attribute that is present but empty is an unknown mode and
    // throws rather than falling back to the default.
    if (std::string const *const blend = environment::attribute(itemnode, "blend"))
    {
        if (*blend == "none")
            m_blend_mode = BLENDMODE_NONE;
        else if (*blend == "alpha")
            m_blend_mode = BLENDMODE_ALPHA;
        else if (*blend == "multiply")
            m_blend_mode = BLENDMODE_RGB_MULTIPLY;
        else if (*blend == "add")
            m_blend_mode = BLENDMODE_ADD;
        else
            throw layout_syntax_error(util::string_format("unknown blend mode %s", *blend));
    }
    else
    {
        char const *const kind = itemnode.get_name();
        if (!std::strcmp(kind, "screen"))
            m_blend_mode = -1;
        else
            m_blend_mode = !std::strcmp(kind, "overlay") ? BLENDMODE_RGB_MULTIPLY : BLENDMODE_ALPHA;
    }

    m_visibility_mask = env.visibility_mask();
    m_id = expanded_attribute(env, &itemnode, "id");

    m_input_tag = make_input_tag(env, &itemnode);
    m_anim_input_tag = make_input_tag(env, animnode);
    m_scrollx_input_tag = make_input_tag(env, scrollxnode);
    m_scrolly_input_tag = make_input_tag(env, scrollynode);

    // These bounds are transformed but not yet normalized. They are kept apart from m_bounds_steps
    // so that normalize() can start from them on each call.
    m_raw_bounds = make_bounds(env, itemnode, boundsnode, trans);

    m_have_output = !m_output.name.empty();
    m_input_raw = env.get_attribute_bool(itemnode, "inputraw", false);
    m_have_anim_output = !m_anim_output.name.empty();
    m_have_scrollx_output = !m_scrollx_output.name.empty();
    m_have_scrolly_output = !m_scrolly_output.name.empty();
    // m_clickthrough alone cannot tell a default of true from one that was asked for. This flag
    // records that the attribute was given, so that resolve_tags() leaves an explicit choice
    // alone.
    m_has_clickthrough = !expanded_attribute(env, &itemnode, "clickthrough").empty();

    // -1 stands for no index. The lookup is done for any kind of item, but a failed one is an
    // error only for a screen without a tag.
    int const index = env.get_attribute_int(itemnode, "index", -1);
    if (index != -1)
        m_item_screen = screen_by_index(env.machine(), index);

    bool const is_screen = !std::strcmp(itemnode.get_name(), "screen");
    if (is_screen && environment::attribute(itemnode, "tag"))
    {
        std::string const tag = expanded_attribute(env, &itemnode, "tag");
        // A tag that expands to nothing refers to the layout's own device. A tag attribute
        // replaces whatever screen the index found.
        device_t *const dev = tag.empty() ? &env.device() : env.device().subdevice(tag);
        // The cast gives null both for a device that was not found and for one that is not a
        // screen, so one check covers both.
        m_item_screen = dynamic_cast<screen_device *>(dev);
        if (!m_item_screen)
            throw layout_reference_error(util::string_format("invalid screen tag '%d'", tag));
    }
    else if (is_screen && !m_item_screen)
    {
        throw layout_reference_error(util::string_format("invalid screen index %d", index));
    }
    else if (!is_screen && !m_element)
    {
        // Reached only when no element was named; a name that is not in the map has already thrown
        // in find_element().
        throw layout_syntax_error(util::string_format("item of type %s requires an element tag", itemnode.get_name()));
    }
    else if (!is_screen)
    {
        // Equal limits leave no distance to scroll over, so scroll_position() would have a step
        // count of 0. Limits are compared after conversion to unsigned.
        if (m_scrollx_min == m_scrollx_max)
            throw layout_syntax_error(
                util::string_format("item X scroll minimum and maximum both equal to %u", m_scrollx_min));
        if (m_scrolly_min == m_scrolly_max)
            throw layout_syntax_error(
                util::string_format("item Y scroll minimum and maximum both equal to %u", m_scrolly_min));
    }

    m_bounds_steps = m_raw_bounds;
    // The address is taken after the assignment above, which may allocate new storage. Until
    // resolve_tags() picks the real default, an item with several steps reports the first one and
    // counts as fixed.
    m_get_bounds = bounds_delegate(&step_bounds, &m_bounds_steps.front());
    m_fixed_bounds = m_bounds_steps.front().bounds;
    m_bounds_fixed = true;
    m_fixed_color = m_color_steps.front().color;
}

layout_view_item::~layout_view_item() = default;

// The result points into elemmap, so the map entry must outlive the item. Null means that no
// element was named, which is valid for a screen; the constructor decides whether it is an error.
layout_element *layout_view_item::find_element(environment &env, util::xml::data_node const &itemnode,
                                               element_map &elemmap)
{
    // An "element" node names its target with "ref", while the other kinds use an "element"
    // attribute.
    char const *const attr = !std::strcmp(itemnode.get_name(), "element") ? "ref" : "element";
    std::string const name = expanded_attribute(env, &itemnode, attr);
    if (name.empty())
        return nullptr;
    auto const found = elemmap.find(name);
    if (found == elemmap.end())
        throw layout_syntax_error(util::string_format("unable to find element %s", name));
    return &found->second;
}

layout_view_item::bounds_vector layout_view_item::make_bounds(environment &env, util::xml::data_node const &itemnode,
                                                              util::xml::data_node const *first, transform const &trans)
{
    bounds_vector result;
    for (util::xml::data_node const *bounds = first; bounds; bounds = bounds->get_next_sibling("bounds"))
    {
        // Each state may have one step only; a second step for the same state is refused rather
        // than replacing the first.
        if (!emu::render::detail::add_bounds_step(env, result, *bounds))
            throw layout_syntax_error(
                util::string_format("%s item has duplicate bounds for state", itemnode.get_name()));
    }
    for (bounds_step &step : result)
    {
        render_bounds &b = step.bounds;
        // Each row of the matrix gives one coordinate, with the offset in its third column. All
        // four results go into locals first because b is overwritten below and every one of them
        // needs the old values.
        float const x0 = trans[0][0] * b.x0 + trans[0][1] * b.y0 + trans[0][2];
        float const y0 = trans[1][0] * b.x0 + trans[1][1] * b.y0 + trans[1][2];
        float const x1 = trans[0][0] * b.x1 + trans[0][1] * b.y1 + trans[0][2];
        float const y1 = trans[1][0] * b.x1 + trans[1][1] * b.y1 + trans[1][2];
        // A flip or rotation can swap the corners, so they are sorted again. With rows (0, -1, 4)
        // and (1, 0, 0), bounds 0,0 to 2,1 map to 4,0 and 3,2, which are stored as 3,0 to 4,2.
        b = render_bounds{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1))
            throw layout_syntax_error(
                util::string_format("%s item has bounds that are not finite", itemnode.get_name()));
    }
    // Runs last so that the deltas between steps come from the transformed bounds.
    emu::render::detail::set_bounds_deltas(result);
    return result;
}

layout_view_item::color_vector layout_view_item::make_color(environment &env, util::xml::data_node const &itemnode,
                                                            util::xml::data_node const *first,
                                                            render_color const &color)
{
    color_vector result;
    for (util::xml::data_node const *node = first; node; node = node->get_next_sibling("color"))
    {
        if (!emu::render::detail::add_color_step(env, result, *node))
            throw layout_syntax_error(
                util::string_format("%s item has duplicate color for state", itemnode.get_name()));
    }
    if (result.empty())
    {
        // Without a color node the inherited colour is used as it is, as a single step for state
        // 0. This keeps the result non-empty, which the constructor needs when it takes the first
        // step.
        result.push_back(color_step{0, color, {}});
    }
    else
    {
        // The item's own colours are scaled by the inherited one, channel by channel: alpha 0.5
        // inside a group of alpha 0.5 gives 0.25. The deltas are set afterwards so that they match
        // the scaled values.
        for (color_step &step : result)
        {
            step.color.a *= color.a;
            step.color.r *= color.r;
            step.color.g *= color.g;
            step.color.b *= color.b;
        }
        emu::render::detail::set_color_deltas(result);
    }
    return result;
}

// Binds the names and tags kept by the constructor to live outputs and ports, then installs the
// default callbacks. The order matters, since the defaults are chosen by which outputs and ports
// were found. Any handler set before this call is replaced.
void layout_view_item::resolve_tags()
{
    if (m_have_output)
    {
        m_output.item = &resolve_output(m_device, m_output.name);
        // Gives the output the element's default state, overwriting the value it had, so that
        // get_output() starts from the same state as an item without an output.
        if (m_element)
            m_output.item->set(m_element->default_state());
    }
    if (m_have_anim_output)
        m_anim_output.item = &resolve_output(m_device, m_anim_output.name);
    if (m_have_scrollx_output)
        m_scrollx_output.item = &resolve_output(m_device, m_scrollx_output.name);
    if (m_have_scrolly_output)
        m_scrolly_output.item = &resolve_output(m_device, m_scrolly_output.name);

    // Input tags were made absolute in the constructor, so they are looked up from the root and
    // not from the layout's device. A port that is not found stays null, and the defaults then
    // treat the item as having no such input.
    device_t &root = m_device.machine().root_device();
    if (!m_anim_input_tag.empty())
        m_anim_input_port = root.ioport(m_anim_input_tag);
    if (!m_scrollx_input_tag.empty())
        m_scrollx_input_port = root.ioport(m_scrollx_input_tag);
    if (!m_scrolly_input_tag.empty())
        m_scrolly_input_port = root.ioport(m_scrolly_input_tag);

    if (!m_input_tag.empty())
    {
        m_input_port = root.ioport(m_input_tag);
        if (m_input_port)
        {
            // Only the first field that overlaps the mask counts, hence the break even when it is
            // not cached. A field with a condition may not be the active one later, so
            // m_input_field is left unset for it and get_input_field_conditional() looks it up on
            // each read.
            for (ioport_field const *field = m_input_port->first_field(); field; field = field->next())
            {
                if (field->mask() & m_input_mask)
                {
                    if (field->condition().none())
                        m_input_field = field;
                    break;
                }
            }
            // An item with a working input stops clicks from passing through, unless the layout
            // set clickthrough itself.
            if (!m_has_clickthrough)
                m_clickthrough = false;
        }
    }

    // A null delegate makes a setter install its default and update its flags, so the same path
    // serves startup and a later reset by the caller.
    set_element_state_callback(state_delegate());
    m_get_anim_state = default_get_anim_state();
    set_bounds_callback(bounds_delegate());
    set_color_callback(color_delegate());
    set_scroll_size_x_callback(scroll_size_delegate());
    set_scroll_size_y_callback(scroll_size_delegate());
    set_scroll_pos_x_callback(scroll_pos_delegate());
    set_scroll_pos_y_callback(scroll_pos_delegate());
}

// Maps the raw bounds to the target area. Starting from m_raw_bounds each time keeps repeated
// calls, as after a resize, from scaling bounds that are already scaled.
void layout_view_item::normalize(float x0, float y0, float xoffs, float yoffs, float xscale, float yscale)
{
    // Same size as the raw steps: the storage, and what the callbacks point at, stays.
    std::copy(m_raw_bounds.begin(), m_raw_bounds.end(), m_bounds_steps.begin());
    emu::render::detail::normalize_bounds(m_bounds_steps, x0, y0, xoffs, yoffs, xscale, yscale);
    m_fixed_bounds = m_bounds_steps.front().bounds;

    // A view wider than the float range overflows (x - xoffs); map that one in double instead.
    bool const finite = std::all_of(m_bounds_steps.begin(), m_bounds_steps.end(),
                                    [](bounds_step const &s)
                                    {
                                        // The deltas are tested as well, because the difference
                                        // between two finite bounds can itself overflow.
                                        return std::isfinite(s.bounds.x0) && std::isfinite(s.bounds.y0) &&
                                               std::isfinite(s.bounds.x1) && std::isfinite(s.bounds.y1) &&
                                               std::isfinite(s.delta.x0) && std::isfinite(s.delta.y0) &&
                                               std::isfinite(s.delta.x1) && std::isfinite(s.delta.y1);
                                    });
    if (finite)
        return;
    // The result is origin + (v - offs) * scale: v = 15, offs = 10, scale = 0.1 and origin = 0
    // give 0.5. With v = 3e38 and offs = -3e38 the difference of 6e38 exceeds the float range but
    // fits a double, and only the scaled result is narrowed.
    auto const map = [](float v, float origin, float offs, float scale)
    { return float(double(origin) + (double(v) - double(offs)) * double(scale)); };
    for (std::size_t i = 0; i < m_raw_bounds.size(); ++i)
    {
        render_bounds const &r = m_raw_bounds[i].bounds;
        m_bounds_steps[i].bounds = render_bounds{map(r.x0, x0, xoffs, xscale), map(r.y0, y0, yoffs, yscale),
                                                 map(r.x1, x0, xoffs, xscale), map(r.y1, y0, yoffs, yscale)};
    }
    // The bounds are already mapped, and the loop left the old deltas in place. A call with no
    // offset and a scale of 1 keeps the bounds and brings the deltas in line with them.
    emu::render::detail::normalize_bounds(m_bounds_steps, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    m_fixed_bounds = m_bounds_steps.front().bounds;
}

//-------------------------------------------------------------------------------------------------
// callbacks

void layout_view_item::set_element_state_callback(state_delegate &&handler)
{
    // Tested before the move, since a handler that was moved from can no longer be relied on to
    // say whether it was null.
    bool const restore = handler.isnull();
    m_get_elem_state = restore ? default_get_elem_state() : std::move(handler);
    // This must describe the same source as m_get_elem_state, because element_state() can bypass
    // the delegate when the source is not a callback.
    m_state_source = restore ? default_state_source() : state_source::callback;
    m_state_output = m_output.item;
}

void layout_view_item::set_animation_state_callback(state_delegate &&handler)
{
    m_get_anim_state = handler.isnull() ? default_get_anim_state() : std::move(handler);
}

void layout_view_item::set_bounds_callback(bounds_delegate &&handler)
{
    bool const restore = handler.isnull();
    m_get_bounds = restore ? default_get_bounds() : std::move(handler);
    // With the default handler and a single step the bounds do not depend on any state, so they
    // can be marked fixed. A custom handler may return something new on each call, so it clears
    // the flag.
    m_bounds_fixed = restore && m_bounds_steps.size() == 1;
}

void layout_view_item::set_color_callback(color_delegate &&handler)
{
    bool const restore = handler.isnull();
    m_get_color = restore ? default_get_color() : std::move(handler);
    m_color_fixed = restore && m_color_steps.size() == 1;
}

void layout_view_item::set_scroll_size_x_callback(scroll_size_delegate &&handler)
{
    bool const fixed = handler.isnull();
    m_get_scroll_size_x = handler.isnull() ? default_get_scroll_size_x() : std::move(handler);
    // m_scroll_fixed has one bit per scroll value: 1 for X size, 2 for Y size, 4 for X position
    // and 8 for Y position. A set bit means the value comes from the item's own member; with no
    // handlers, outputs or ports all four are set, giving 15.
    m_scroll_fixed = u8(fixed ? (m_scroll_fixed | 1) : (m_scroll_fixed & ~1));
}

void layout_view_item::set_scroll_size_y_callback(scroll_size_delegate &&handler)
{
    bool const fixed = handler.isnull();
    m_get_scroll_size_y = handler.isnull() ? default_get_scroll_size_y() : std::move(handler);
    m_scroll_fixed = u8(fixed ? (m_scroll_fixed | 2) : (m_scroll_fixed & ~2));
}

void layout_view_item::set_scroll_pos_x_callback(scroll_pos_delegate &&handler)
{
    // A default position is still not fixed if an output or port drives it, which is why
    // resolve_tags() must bind those before it calls this.
    bool const fixed = handler.isnull() && !m_have_scrollx_output && !m_scrollx_input_port;
    m_get_scroll_pos_x = handler.isnull() ? default_get_scroll_pos_x() : std::move(handler);
    m_scroll_fixed = u8(fixed ? (m_scroll_fixed | 4) : (m_scroll_fixed & ~4));
}

void layout_view_item::set_scroll_pos_y_callback(scroll_pos_delegate &&handler)
{
    bool const fixed = handler.isnull() && !m_have_scrolly_output && !m_scrolly_input_port;
    m_get_scroll_pos_y = handler.isnull() ? default_get_scroll_pos_y() : std::move(handler);
    m_scroll_fixed = u8(fixed ? (m_scroll_fixed | 8) : (m_scroll_fixed & ~8));
}

// An output wins over an input port, and without either the stored state is used. With a port,
// inputraw selects the masked value; otherwise the result is 0 or 1, through the cached field if
// there is one. The delegates hold this, so the item must stay at its address.
layout_view_item::state_delegate layout_view_item::default_get_elem_state()
{
    if (m_have_output)
        return state_delegate(&layout_view_item::get_output, this);
    if (!m_input_port)
        return state_delegate(&layout_view_item::get_state, this);
    if (m_input_raw)
        return state_delegate(&layout_view_item::get_input_raw, this);
    if (m_input_field)
        return state_delegate(&layout_view_item::get_input_field_cached, this);
    return state_delegate(&layout_view_item::get_input_field_conditional, this);
}

// The default element-state sources that element_state() reads in place; the rest are called.
layout_view_item::state_source layout_view_item::default_state_source() const noexcept
{
    if (m_have_output)
        return m_output.item ? state_source::output : state_source::callback;
    return m_input_port ? state_source::callback : state_source::fixed;
}

layout_view_item::state_delegate layout_view_item::default_get_anim_state()
{
    if (m_have_anim_output)
        return state_delegate(&layout_view_item::get_anim_output, this);
    if (m_anim_input_port)
        return state_delegate(&layout_view_item::get_anim_input, this);
    // Falls back to the default source of the element state, not to m_get_elem_state, so a custom
    // element state handler does not drive the animation.
    return default_get_elem_state();
}

layout_view_item::bounds_delegate layout_view_item::default_get_bounds()
{
    // One step needs no interpolation, so its bounds are read directly. The pointer stays valid
    // because normalize() copies into the existing storage.
    if (m_bounds_steps.size() == 1)
        return bounds_delegate(&step_bounds, &m_bounds_steps.front());
    return bounds_delegate(&layout_view_item::get_interpolated_bounds, this);
}

layout_view_item::color_delegate layout_view_item::default_get_color()
{
    if (m_color_steps.size() == 1)
        return color_delegate(&step_color, &m_color_steps.front());
    return color_delegate(&layout_view_item::get_interpolated_color, this);
}

layout_view_item::scroll_size_delegate layout_view_item::default_get_scroll_size_x()
{
    return scroll_size_delegate(&layout_view_item::get_scrollsizex, this);
}

layout_view_item::scroll_size_delegate layout_view_item::default_get_scroll_size_y()
{
    return scroll_size_delegate(&layout_view_item::get_scrollsizey, this);
}

layout_view_item::scroll_pos_delegate layout_view_item::default_get_scroll_pos_x()
{
    // The output wins over the port here too. Wrap is chosen once, as a template argument, since
    // it does not change after construction.
    if (m_have_scrollx_output)
        return m_scroll_wrap_x ? scroll_pos_delegate(&layout_view_item::get_scrollx_output<true>, this)
                               : scroll_pos_delegate(&layout_view_item::get_scrollx_output<false>, this);
    if (m_scrollx_input_port)
        return m_scroll_wrap_x ? scroll_pos_delegate(&layout_view_item::get_scrollx_input<true>, this)
                               : scroll_pos_delegate(&layout_view_item::get_scrollx_input<false>, this);
    return scroll_pos_delegate(&layout_view_item::get_scrollposx, this);
}

layout_view_item::scroll_pos_delegate layout_view_item::default_get_scroll_pos_y()
{
    if (m_have_scrolly_output)
        return m_scroll_wrap_y ? scroll_pos_delegate(&layout_view_item::get_scrolly_output<true>, this)
                               : scroll_pos_delegate(&layout_view_item::get_scrolly_output<false>, this);
    if (m_scrolly_input_port)
        return m_scroll_wrap_y ? scroll_pos_delegate(&layout_view_item::get_scrolly_input<true>, this)
                               : scroll_pos_delegate(&layout_view_item::get_scrolly_input<false>, this);
    return scroll_pos_delegate(&layout_view_item::get_scrollposy, this);
}

//-------------------------------------------------------------------------------------------------
// value sources

int layout_view_item::get_state() const
{
    return m_elem_state;
}

int layout_view_item::get_output() const
{
    // Requires the item bound by resolve_tags(); it is used only when the node names an output.
    return m_output.item->get();
}

int layout_view_item::get_input_raw() const
{
    // Gives the number held in the masked bits rather than on or off: with mask 0x30, a port value
    // of 0x2f gives 2.
    return int((m_input_port->read() & m_input_mask) >> m_input_shift);
}

int layout_view_item::get_input_field_cached() const
{
    // XOR with the default finds bits that differ from the idle state, so active-low inputs work
    // too. With mask 1 and default 1, a port reading of 0 gives 1, and a reading of 1 gives 0.
    return ((m_input_port->read() ^ m_input_field->defvalue()) & m_input_mask) ? 1 : 0;
}

int layout_view_item::get_input_field_conditional() const
{
    // Looked up on every read because conditions can change which field applies. With no field for
    // the mask the item reads as 0.
    ioport_field const *const field = m_input_port->field(m_input_mask);
    if (!field)
        return 0;
    return ((m_input_port->read() ^ field->defvalue()) & m_input_mask) ? 1 : 0;
}

int layout_view_item::get_anim_output() const
{
    // The output is treated as a bit pattern, so negative values work too: -1 with mask 0xf0 gives
    // 15.
    return int((u32(m_anim_output.item->get()) & m_anim_mask) >> m_anim_shift);
}

int layout_view_item::get_anim_input() const
{
    return int((m_anim_input_port->read() & m_anim_mask) >> m_anim_shift);
}

float layout_view_item::get_scrollsizex() const
{
    return m_scrollsizex;
}

float layout_view_item::get_scrollsizey() const
{
    return m_scrollsizey;
}

float layout_view_item::get_scrollposx() const
{
    return m_scrollposx;
}

float layout_view_item::get_scrollposy() const
{
    return m_scrollposy;
}

template <bool Wrap> float layout_view_item::get_scrollx_output() const
{
    // The output's signed value is passed on as raw bits; scroll_position() applies the mask,
    // shift and range.
    return scroll_position(u32(m_scrollx_output.item->get()), m_scrollx_mask, m_scrollx_shift, m_scrollx_min,
                           m_scrollx_max, Wrap);
}

template <bool Wrap> float layout_view_item::get_scrolly_output() const
{
    return scroll_position(u32(m_scrolly_output.item->get()), m_scrolly_mask, m_scrolly_shift, m_scrolly_min,
                           m_scrolly_max, Wrap);
}

template <bool Wrap> float layout_view_item::get_scrollx_input() const
{
    return scroll_position(m_scrollx_input_port->read(), m_scrollx_mask, m_scrollx_shift, m_scrollx_min, m_scrollx_max,
                           Wrap);
}

template <bool Wrap> float layout_view_item::get_scrolly_input() const
{
    return scroll_position(m_scrolly_input_port->read(), m_scrolly_mask, m_scrolly_shift, m_scrolly_min, m_scrolly_max,
                           Wrap);
}

// The template bodies are in this source file only. Instantiating them for both wrap settings lets
// code elsewhere link against them.
template float layout_view_item::get_scrollx_output<false>() const;
template float layout_view_item::get_scrollx_output<true>() const;
template float layout_view_item::get_scrolly_output<false>() const;
template float layout_view_item::get_scrolly_output<true>() const;
template float layout_view_item::get_scrollx_input<false>() const;
template float layout_view_item::get_scrollx_input<true>() const;
template float layout_view_item::get_scrolly_input<false>() const;
template float layout_view_item::get_scrolly_input<true>() const;

render_bounds layout_view_item::get_interpolated_bounds() const
{
    // Steps are chosen by the animation state, which can come from its own output or port and so
    // differ from the element state.
    return emu::render::detail::interpolate_bounds(m_bounds_steps, animation_state());
}

render_color layout_view_item::get_interpolated_color() const
{
    return emu::render::detail::interpolate_color(m_color_steps, animation_state());
}
