// What tests reach inside a render target: its layout files and view list.
#ifndef ZELK_TESTS_SUPPORT_RENDERACCESS_H
#define ZELK_TESTS_SUPPORT_RENDERACCESS_H

#include "layout.h"
#include "machine.h"
#include "render.h"
#include "xmlfile.h"

#include <stdexcept>
#include <string>

namespace zelk::test
{

class render_target_access
{
public:
    explicit render_target_access(render_target &target) noexcept : m_target(target) {}

    // Adds the views of a layout document, for the machine's root device, after the target's
    // own; returns the index of the first one added.
    unsigned add_layout(std::string const &text)
    {
        util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
        if (!doc)
            throw std::invalid_argument("not a layout document");
        layout_file &file =
            m_target.m_filelist.emplace_back(m_target.m_manager.machine().root_device(), *doc, nullptr, nullptr);
        unsigned const first = unsigned(m_target.m_views.size());
        for (layout_view &view : file.views())
            m_target.m_views.push_back(&view);
        return first;
    }

private:
    render_target &m_target;
};

} // namespace zelk::test

#endif
