/*
 * Keeps the registered host modules and a second list of those selected for use. Registration
 * creates and probes a module, lookups scan the owned list by kind and name, and selection appends
 * a borrowed pointer to m_selected. init then walks that list forwards and exit empties it
 * backwards. Registration must therefore come before selection, and selection before init.
 */
#include "osdmodule.h"

#include "lib/util/options.h"
#include "lib/osdcore/osdoutput.h"

#include <string_view>

namespace
{

// Building a string_view from a null pointer is undefined, so null becomes an empty view here.
std::string_view text_of(char const *s) noexcept
{
    return s ? std::string_view(s) : std::string_view();
}

bool matches(osd_module const &module, std::string_view kind, std::string_view name) noexcept
{
    return module.kind() == kind && (name.empty() || module.name() == name);
}

} // namespace

osd_module_manager::~osd_module_manager()
{
    // The selection holds raw pointers into m_modules, so it goes first. Modules get no exit call
    // here; exit must have run before if they need one.
    m_selected.clear();
    // Explicit resets fix the destruction order, which the vector's own destructor does not
    // promise.
    for (auto &module : m_modules)
        module.reset();
}

void osd_module_manager::register_module(module_type creator)
{
    if (!creator)
        return;
    std::unique_ptr<osd_module> module = creator();
    if (!module)
        return;
    if (!module->probe())
    {
        osd_printf_verbose("===> not supported %s %s\n", module->name(), module->kind());
        return;
    }
    osd_printf_verbose("===> registered module %s %s\n", module->name(), module->kind());
    m_modules.push_back(std::move(module));
}

bool osd_module_manager::type_has_name(char const *kind, char const *name) const
{
    return get_module_index(kind, name) >= 0;
}

osd_module *osd_module_manager::get_module_generic(char const *kind, char const *name) const
{
    int const index = get_module_index(kind, name);
    return index >= 0 ? m_modules[std::size_t(index)].get() : nullptr;
}

int osd_module_manager::get_module_index(char const *kind, char const *name) const
{
    std::string_view const k = text_of(kind), n = text_of(name);
    for (std::size_t i = 0; i < m_modules.size(); ++i)
        if (matches(*m_modules[i], k, n))
            return int(i);
    return -1;
}

osd_module *osd_module_manager::select_module(char const *kind, char const *name)
{
    osd_module *const module = get_module_generic(kind, name);
    if (module)
        m_selected.push_back(module);
    return module;
}

osd_module *osd_module_manager::select_module_options(core_options const &options, char const *kind)
{
    std::string value;
    if (auto const entry = options.get_entry(text_of(kind)))
        if (char const *const current = entry->value())
            value = current;
    // An empty name matches the first module of the kind, so "auto" and unknown names are both
    // reduced to it. With "console" and "network" registered in that order, "foo" warns and then
    // selects "console".
    if (value == "auto")
        value.clear();
    else if (!type_has_name(kind, value.c_str()))
    {
        osd_printf_warning("Value %s not supported for option %s - falling back to auto\n", value, text_of(kind));
        value.clear();
    }
    return select_module(kind, value.c_str());
}

void osd_module_manager::get_module_names(char const *kind, int max, int &count, char const **names) const
{
    count = 0;
    if (!names)
        return;
    std::string_view const k = text_of(kind);
    for (auto const &module : m_modules)
    {
        // Tested before each store, so a max of zero or less writes nothing and leaves count at 0.
        if (count >= max)
            break;
        if (module->kind() == k)
            names[count++] = module->name().c_str();
    }
}

void osd_module_manager::init(osd_options const &options)
{
    // Indexes, not iterators: an init that selects another module must not break the walk.
    for (std::size_t i = 0; i < m_selected.size(); ++i)
        m_selected[i]->init(options);
}

void osd_module_manager::exit()
{
    while (!m_selected.empty())
    {
        osd_module *const module = m_selected.back();
        // Removed before its exit runs, so the selection no longer holds a module that is shutting
        // down. A module selected twice is exited twice.
        m_selected.pop_back();
        module->exit();
    }
}
