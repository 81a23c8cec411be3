// The parts of a render target the tests reach directly: layouts placed on a target, the
// primitive builders and the clear pass one step at a time, the clear extents.
#ifndef ZELK_TESTS_SUPPORT_RENDERACCESS_H
#define ZELK_TESTS_SUPPORT_RENDERACCESS_H

#include "emu/render/render.h"

#include "lib/util/xmlfile.h"

#include <vector>

namespace zelk::test
{

class render_target_access
{
public:
    using object_transform = render_target::object_transform;

    explicit render_target_access(render_target &target) noexcept : m_target(target) {}

    // A layout file built from the document for the device, its views appended to the target's
    // and bound; the first of them becomes the current view.
    layout_file &add_layout(device_t &device, util::xml::data_node const &document)
    {
        layout_file &file = m_target.m_filelist.emplace_back(device, document, nullptr, nullptr);
        unsigned const first = unsigned(m_target.m_views.size());
        for (layout_view &view : file.views())
        {
            m_target.m_views.push_back(&view);
            m_target.m_masks.push_back(view.default_mask());
        }
        file.resolve_tags();
        m_target.set_view(first);
        return file;
    }
    // Leaves the target without views.
    void drop_views() noexcept
    {
        m_target.m_views.clear();
        m_target.m_masks.clear();
    }

    static object_transform transform(float x, float y, float w, float h, int orientation = 0)
    {
        return {x, y, w, h, {1.0f, 1.0f, 1.0f, 1.0f}, orientation, false};
    }
    void add_container_primitives(render_primitive_list &list, object_transform const &root,
                                  object_transform const &xform, render_container &container, int blendmode)
    {
        m_target.add_container_primitives(list, root, xform, container, blendmode);
    }
    void add_element_primitives(render_primitive_list &list, object_transform const &xform, layout_view_item &item)
    {
        m_target.add_element_primitives(list, xform, item, 0);
    }
    void init_clear_extents() noexcept { m_target.init_clear_extents(); }
    bool remove_clear_extent(render_bounds const &bounds) noexcept { return m_target.remove_clear_extent(bounds); }
    void add_clear_and_optimize_primitive_list(render_primitive_list &list)
    {
        m_target.add_clear_and_optimize_primitive_list(list);
    }
    std::vector<s32> clear_extents() const
    {
        return {m_target.m_clear_extents.begin(), m_target.m_clear_extents.begin() + m_target.m_clear_extent_count};
    }

private:
    render_target &m_target;
};

} // namespace zelk::test

#endif
