// Host modules and their registry. Every host service that can be provided in several ways is
// a module with a kind and a name; the host creates and probes each module once, keeps those
// that can work here, and selects one per kind when a machine starts.
#ifndef ZELK_OSD_MODULES_OSDMODULE_H
#define ZELK_OSD_MODULES_OSDMODULE_H

#include <memory>
#include <string>
#include <vector>

class core_options;
class osd_options;

class osd_module
{
public:
    osd_module(osd_module const &) = delete;
    osd_module &operator=(osd_module const &) = delete;
    virtual ~osd_module() = default;

    std::string const &name() const noexcept { return m_name; }
    std::string const &kind() const noexcept { return m_kind; }

    // False when the module cannot work in this build or on this computer.
    virtual bool probe() { return true; }
    // 0 on success. The host does not look at the result: a module reports its own failures.
    virtual int init(osd_options const &options) = 0;
    virtual void exit() {}

protected:
    osd_module(char const *kind, char const *name) : m_name(name), m_kind(kind) {}

private:
    std::string const m_name;
    std::string const m_kind;
};

// Makes one module; each module class has one, named by a constant of this type.
using module_type = std::unique_ptr<osd_module> (*)();

template <class ModuleClass> std::unique_ptr<osd_module> module_creator()
{
    return std::make_unique<ModuleClass>();
}

// Kinds and names compare exactly, case counting; an empty (or null) name matches every
// module of the kind, and the first match in registration order wins.
class osd_module_manager
{
public:
    osd_module_manager() = default;
    osd_module_manager(osd_module_manager const &) = delete;
    osd_module_manager &operator=(osd_module_manager const &) = delete;
    // Destroys every registered module, selected or not, in registration order.
    ~osd_module_manager();

    // Creates the module and keeps it when its probe succeeds; a declined module is destroyed
    // at once. Both outcomes are told on the verbose channel.
    void register_module(module_type creator);

    bool type_has_name(char const *kind, char const *name) const;
    osd_module *get_module_generic(char const *kind, char const *name) const;
    // The index of the first match among the registered modules, or -1.
    int get_module_index(char const *kind, char const *name) const;

    // The first match, also appended to the selection (once per call); null, with the selection
    // unchanged, when nothing matches.
    osd_module *select_module(char const *kind, char const *name = "");
    // The same selection, seen through the kind's interface (null when the module lacks it).
    template <class C> C select_module(char const *kind, char const *name = "")
    {
        return dynamic_cast<C>(select_module(kind, name));
    }

    // Selection by the option named after the kind: "auto", an empty value or a missing option
    // take the first module of the kind; a name no registered module of the kind has is warned
    // about and falls back to the same.
    osd_module *select_module_options(core_options const &options, char const *kind);
    template <class C> C select_module_options(core_options const &options, char const *kind)
    {
        return dynamic_cast<C>(select_module_options(options, kind));
    }

    // Stores the names of the registered modules of the kind, in registration order, at most
    // max of them; count receives how many. The names live as long as their modules.
    void get_module_names(char const *kind, int max, int &count, char const **names) const;

    // Every selected module's init, in selection order; the results are not looked at.
    void init(osd_options const &options);
    // Every selected module's exit, last selected first; the selection ends empty.
    void exit();

private:
    std::vector<std::unique_ptr<osd_module>> m_modules;
    std::vector<osd_module *> m_selected;
};

#endif
