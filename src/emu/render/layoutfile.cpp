// Layout files: the document's top level, its elements and groups, and the views built from them.
// A document is hostile until built: every node and repeat pass counts against the file's
// budget, nesting is bounded, and any syntax error discards all that was built.
#include "layout.h"

#include "emu/emucore.h"
#include "emu/emuinfo.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <cstring>

using emu::render::detail::layout_reference_error;
using emu::render::detail::layout_syntax_error;

// Builds the whole layout in the constructor and binds it to the machine's tags in a separate
// later call. The build takes two passes over the top level: the first defines elements and groups
// in document order, the second makes the views, so a view may use an element or group written
// after it. The scope and the group map last only for the build, while elements and views stay as
// members. A syntax error anywhere ends the build, whereas a missing machine object costs only the
// view that named it.
layout_file::layout_file(device_t &device, util::xml::data_node const &rootnode, char const *searchpath,
                         char const *dirname)
    : m_device(device)
{
    try
    {
        build(rootnode, searchpath, dirname);
    }
    catch (layout_syntax_error const &err)
    {
        // Views were built with the element map, so they are dropped before it.
        m_view_list.clear();
        m_element_map.clear();
        throw emu_fatalerror(0, "Error parsing XML layout: %s", err.what());
    }
}

layout_file::~layout_file() = default;

void layout_file::build(util::xml::data_node const &rootnode, char const *searchpath, char const *dirname)
{
    environment env(m_device, searchpath, dirname);
    util::xml::data_node const *const layoutnode = rootnode.get_child("zelklayout");
    if (!layoutnode)
        throw layout_syntax_error("missing zelklayout node");
    // A missing version reads as 0 and is rejected like any other wrong one.
    long long const version = layoutnode->get_attribute_int("version", 0);
    if (version != 2)
        throw layout_syntax_error(util::string_format("unsupported version %d", version));

    group_map groupmap;
    add_elements(env, *layoutnode, groupmap, false, true);

    for (util::xml::data_node const *viewnode = layoutnode->get_child("view"); viewnode;
         viewnode = viewnode->get_next_sibling("view"))
    {
        // The first pass has already counted this node, so a view costs two steps here before its
        // own content.
        env.count_step();
        try
        {
            m_view_list.emplace_back(env, *viewnode, m_element_map, groupmap);
        }
        catch (layout_reference_error const &err)
        {
            // Copied because the returned view may point into the scope's buffer, which the next
            // expansion overwrites.
            std::string const name(env.get_attribute_string(*viewnode, "name", ""));
            osd_printf_warning("Error instantiating layout view %s: %s\n", name, err.what());
        }
    }

    // With every view skipped or none defined, the script is not run; otherwise only the first
    // script node is used.
    if (!m_view_list.empty())
    {
        if (util::xml::data_node const *const script = layoutnode->get_child("script"))
            emulator_info::layout_script_cb(*this, script->get_value());
    }
}

void layout_file::add_elements(environment &env, util::xml::data_node const &parentnode, group_map &groupmap,
                               bool repeat, bool init)
{
    auto const name_of = [&env](util::xml::data_node const &node)
    {
        std::string const *const raw = environment::attribute(node, "name");
        return raw ? std::string(env.expand(*raw)) : std::string();
    };

    for (util::xml::data_node const *childnode = parentnode.get_first_child(); childnode;
         childnode = childnode->get_next())
    {
        char const *const kind = childnode->get_name();
        if (!kind)
            continue; // text and comments
        env.count_step();
        if (!std::strcmp(kind, "param"))
        {
            if (repeat)
                env.set_repeat_parameter(*childnode, init);
            else
                env.set_parameter(*childnode);
        }
        else if (!std::strcmp(kind, "element"))
        {
            std::string const name = name_of(*childnode);
            if (name.empty())
                throw layout_syntax_error("element must have non-empty name attribute");
            // Names are compared after expansion, so an element in a repeat of 2 with a fixed name
            // fails on the second pass.
            if (m_element_map.find(name) != m_element_map.end())
            {
                // The element's own errors come first.
                layout_element const discarded(env, *childnode);
                throw layout_syntax_error(util::string_format("duplicate element name %s", name));
            }
            m_element_map.try_emplace(name, env, *childnode);
        }
        else if (!std::strcmp(kind, "group"))
        {
            std::string const name = name_of(*childnode);
            if (name.empty())
                throw layout_syntax_error("group must have non-empty name attribute");
            // The group receives its node but no scope, so its body is read later, with the
            // parameters of the place that uses it.
            if (!groupmap.try_emplace(name, *childnode).second)
                throw layout_syntax_error(util::string_format("duplicate group name %s", name));
        }
        else if (!std::strcmp(kind, "repeat"))
        {
            // The default of -1 makes a missing count fail the same test as zero or a negative
            // one.
            int const count = env.get_attribute_int(*childnode, "count", -1);
            if (count < 1)
                throw layout_syntax_error("repeat must have positive integer count attribute");
            environment::nesting const level(env);
            // One scope serves all passes, so parameters set up in the first keep their progress
            // in the next.
            environment local(env);
            for (int i = 0; i < count; ++i)
            {
                // Counted per pass so that even an empty body with a count of two billion soon
                // hits the step limit.
                env.count_step();
                add_elements(local, *childnode, groupmap, true, i == 0);
                local.increment_parameters();
            }
        }
        else if (!repeat && (!std::strcmp(kind, "view") || !std::strcmp(kind, "script")))
        {
            // views are built after the walk; the script follows them
        }
        else
        {
            // A view or script inside a repeat also ends here, since the branch above accepts them
            // only outside one.
            throw layout_syntax_error(util::string_format("unknown layout item %s", kind));
        }
    }
}

void layout_file::resolve_tags()
{
    for (layout_view &view : m_view_list)
        view.resolve_tags();
    // Runs after the loop, so the callback finds the views already resolved.
    if (!m_resolve_tags_callback.isnull())
        m_resolve_tags_callback();
}
