// Layout groups: their bounds under the parameters in force, and the transforms that place them.
// Group references may form chains and cycles in a hostile file: the path of groups being
// resolved is checked before each recursion, and nesting and work are counted against the file.
#include "layoutenv.h"

#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using emu::render::detail::layout_syntax_error;

namespace
{

bool is_item_name(char const *name) noexcept
{
    for (char const *item : {"element", "backdrop", "screen", "overlay", "bezel", "cpanel", "marquee"})
    {
        if (!std::strcmp(name, item))
            return true;
    }
    return false;
}

// On a group's first item the bounds are replaced, not joined, because m_bounds starts as the unit
// square and a union would pull that square into the result. The flag is passed by reference
// through nested repeats and collections, so this happens once per walk of a group.
void merge(render_bounds &bounds, render_bounds const &item, bool &empty) noexcept
{
    if (empty)
        bounds = item;
    else
        bounds |= item;
    empty = false;
}

} // namespace

layout_group::layout_group(util::xml::data_node const &groupnode) : m_groupnode(groupnode) {}

// The translation sits in the third column, so the product applies b first and a second;
// exchanging the arguments gives a different placement.
layout_group::transform layout_group::multiply(transform const &a, transform const &b) noexcept
{
    transform result{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return result;
}

// Orientation is applied as an axis swap (4), then a flip of the resulting x (1) and y (2), so the
// order of the three tests matters. For 5, x' = -y and y' = x. The turned bounds are then scaled
// and shifted to fill dest.
layout_group::transform layout_group::make_transform(int orientation, render_bounds const &dest) const
{
    float r00 = 1.0f, r01 = 0.0f, r10 = 0.0f, r11 = 1.0f;
    if (orientation & 4)
    {
        r00 = 0.0f;
        r01 = 1.0f;
        r10 = 1.0f;
        r11 = 0.0f;
    }
    if (orientation & 1)
    {
        r00 = -r00;
        r01 = -r01;
    }
    if (orientation & 2)
    {
        r10 = -r10;
        r11 = -r11;
    }

    float const tx0 = r00 * m_bounds.x0 + r01 * m_bounds.y0;
    float const ty0 = r10 * m_bounds.x0 + r11 * m_bounds.y0;
    float const tx1 = r00 * m_bounds.x1 + r01 * m_bounds.y1;
    float const ty1 = r10 * m_bounds.x1 + r11 * m_bounds.y1;
    float const dw = dest.x1 - dest.x0;
    float const dh = dest.y1 - dest.y0;
    float const ew = std::fabs(tx1 - tx0);
    float const eh = std::fabs(ty1 - ty0);

    // A group of zero extent collapses onto dest's origin on that axis.
    float const sx = (ew != 0.0f) ? (dw / ew) : 0.0f;
    float const sy = (eh != 0.0f) ? (dh / eh) : 0.0f;
    // The lower edge of the turned bounds has to land on dest.x0, hence the min. With bounds x 10
    // to 30, an x flip and dest 0 to 100, tx0 is -10, tx1 is -30, sx is 5 and ox is 150, so x = 10
    // maps to 100 and x = 30 to 0.
    float const ox = (ew != 0.0f) ? (dest.x0 - dw * std::min(tx0, tx1) / ew) : dest.x0;
    float const oy = (eh != 0.0f) ? (dest.y0 - dh * std::min(ty0, ty1) / eh) : dest.y0;
    return {{{r00 * sx, r01 * sx, ox}, {r10 * sy, r11 * sy, oy}, {0.0f, 0.0f, 1.0f}}};
}

layout_group::transform layout_group::make_transform(int orientation, transform const &trans) const
{
    // Dest keeps the group's own size, with width and height exchanged for a swap, so the inner
    // transform turns the group without scaling it: 4 by 3 bounds go to a 3 by 4 dest.
    render_bounds dest = m_bounds;
    if (orientation & 4)
    {
        dest.x1 = dest.x0 + (m_bounds.y1 - m_bounds.y0);
        dest.y1 = dest.y0 + (m_bounds.x1 - m_bounds.x0);
    }
    return multiply(trans, make_transform(orientation, dest));
}

layout_group::transform layout_group::make_transform(int orientation, render_bounds const &dest,
                                                     transform const &trans) const
{
    return multiply(trans, make_transform(orientation, dest));
}

void layout_group::resolve_bounds(environment &env, group_map &groupmap)
{
    if (m_bounds_resolved)
        return;
    // Bounds that depended on no parameter are reused without a walk, but their recorded steps are
    // still charged. If the recorded depth would pass the limit from here, the group is walked
    // again instead.
    if (m_invariant && env.depth() + m_invariant->depth <= emu::render::detail::LAYOUT_MAX_NESTING)
    {
        env.count_steps(m_invariant->steps);
        m_bounds = m_invariant->bounds;
        m_bounds_resolved = true;
        return;
    }
    std::vector<layout_group const *> seen;
    environment::dependency_probe const probe(env);
    resolve_bounds(env, groupmap, seen);
    if (!probe.dependent())
        m_invariant = invariant_bounds{m_bounds, probe.steps(), probe.depth()};
}

void layout_group::resolve_bounds(environment &env, group_map &groupmap, std::vector<layout_group const *> &seen)
{
    // The vector holds the chain of groups still being resolved, not those already finished, so
    // two references to one group side by side pass, while a group that reaches itself throws.
    if (std::find(seen.begin(), seen.end(), this) != seen.end())
    {
        std::string path;
        for (layout_group const *group : seen)
        {
            path += ' ';
            path += group->m_groupnode.get_attribute_string("name", "");
        }
        path += ' ';
        path += m_groupnode.get_attribute_string("name", "");
        throw layout_syntax_error(util::string_format("recursively nested groups %s", path));
    }

    environment::nesting const level(env);
    seen.push_back(this);
    // Bounds found elsewhere, under other parameters, unless they depend on none.
    if (m_bounds_resolved && !m_invariant)
        env.mark_dependent();
    if (!m_bounds_resolved)
    {
        // A group with no items keeps this unit square.
        m_bounds = render_bounds{0.0f, 0.0f, 1.0f, 1.0f};
        environment local(env);
        bool empty = true;
        resolve_bounds(local, m_groupnode, groupmap, seen, empty, false, false, true);
    }
    seen.pop_back();
}

void layout_group::resolve_bounds(environment &env, util::xml::data_node const &parentnode, group_map &groupmap,
                                  std::vector<layout_group const *> &seen, bool &empty, bool vistoggle, bool repeat,
                                  bool init)
{
    bool envaltered = false;
    // True while no group reference at this level has been resolved since the last parameter
    // change. With envaltered it tells when the stored bounds of other groups rest on values that
    // no longer hold.
    bool unresolved = true;
    // Other groups' state changes here: a walk that does this cannot be skipped.
    auto const unresolve_all = [&env, &groupmap]()
    {
        env.mark_dependent();
        for (auto &group : groupmap)
            group.second.set_bounds_unresolved();
    };

    // An explicit bounds element sets m_bounds_resolved, which ends this loop and the enclosing
    // repeat and collection walks of the group; areas merged before it are overwritten.
    for (util::xml::data_node const *itemnode = parentnode.get_first_child(); !m_bounds_resolved && itemnode;
         itemnode = itemnode->get_next())
    {
        char const *const name = itemnode->get_name();
        if (!name)
            continue; // text and comments carry no name
        env.count_step();
        if (!std::strcmp(name, "bounds"))
        {
            env.parse_bounds(itemnode, m_bounds);
            m_bounds_resolved = true;
        }
        else if (!std::strcmp(name, "param"))
        {
            envaltered = true;
            if (!unresolved)
                unresolve_all();
            if (repeat)
                env.set_repeat_parameter(*itemnode, init);
            else
                env.set_parameter(*itemnode);
            unresolved = true;
        }
        else if (is_item_name(name))
        {
            render_bounds itembounds;
            util::xml::data_node const *const boundsnode = itemnode->get_child("bounds");
            env.parse_bounds(boundsnode, itembounds);
            if (boundsnode)
            {
                for (util::xml::data_node const *more = boundsnode->get_next_sibling("bounds"); more;
                     more = more->get_next_sibling("bounds"))
                {
                    render_bounds extra;
                    env.parse_bounds(more, extra);
                    itembounds |= extra;
                }
            }
            merge(m_bounds, itembounds, empty);
        }
        else if (!std::strcmp(name, "group"))
        {
            // A reference with its own bounds is measured by them alone, so the referenced group
            // is neither looked up nor resolved here.
            if (util::xml::data_node const *const boundsnode = itemnode->get_child("bounds"))
            {
                render_bounds itembounds;
                env.parse_bounds(boundsnode, itembounds);
                merge(m_bounds, itembounds, empty);
            }
            else
            {
                std::string const ref(env.get_attribute_string(*itemnode, "ref", ""));
                if (ref.empty())
                    throw layout_syntax_error("nested group must have non-empty ref attribute");
                auto const found = groupmap.find(ref);
                if (found == groupmap.end())
                    throw layout_syntax_error(util::string_format("unable to find group %s", ref));
                int const orientation = env.parse_orientation(itemnode->get_child("orientation"));
                environment local(env);
                found->second.resolve_bounds(local, groupmap, seen);
                render_bounds itembounds = found->second.m_bounds;
                // Flips leave the extents alone, while a swap exchanges them around the same
                // corner, as make_transform does for its dest.
                if (orientation & 4)
                {
                    render_bounds const b = itembounds;
                    itembounds.x1 = b.x0 + (b.y1 - b.y0);
                    itembounds.y1 = b.y0 + (b.x1 - b.x0);
                }
                merge(m_bounds, itembounds, empty);
                unresolved = false;
            }
        }
        else if (!std::strcmp(name, "repeat"))
        {
            int const count = env.get_attribute_int(*itemnode, "count", -1);
            if (count < 1)
                throw layout_syntax_error("repeat must have positive integer count attribute");
            environment::nesting const level(env);
            environment local(env);
            for (int i = 0; !m_bounds_resolved && i < count; ++i)
            {
                // Counted per pass, so a large count costs steps even when the repeat has no
                // children.
                env.count_step();
                // One local environment serves all passes: init is true just for the first, and
                // increment_parameters then moves the values on.
                resolve_bounds(local, *itemnode, groupmap, seen, empty, false, true, i == 0);
                local.increment_parameters();
            }
        }
        else if (!std::strcmp(name, "collection"))
        {
            if (!environment::attribute(*itemnode, "name"))
                throw layout_syntax_error("collection must have name attribute");
            environment::nesting const level(env);
            environment local(env);
            resolve_bounds(local, *itemnode, groupmap, seen, empty, true, false, true);
        }
        else
        {
            throw layout_syntax_error(util::string_format("unknown group element %s", name));
        }
    }

    // Groups resolved under this level's parameters may not fit the caller's, so they are cleared
    // on the way out. The clearing can reach this group too, so a result set by a bounds element
    // is put back.
    if (envaltered && !unresolved)
    {
        bool const resolved = m_bounds_resolved;
        unresolve_all();
        m_bounds_resolved = resolved;
    }
    // Repeat and collection walks cover just part of a group, so the outermost walk alone declares
    // the bounds final.
    if (!vistoggle && !repeat)
        m_bounds_resolved = true;
}
