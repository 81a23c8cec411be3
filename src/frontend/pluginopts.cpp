/*
 * Keeps the list of known plug-ins and whether each is to start. scan_directory finds definition
 * files and hands them to load_plugin, which appends a record only after the whole definition has
 * passed its checks. The start flags travel to and from INI text through a temporary core_options
 * built from the list. The scan therefore has to come before parse_ini_file, which can only set
 * flags of plug-ins already listed.
 */
#include "pluginopts.h"

#include "emu/emuopts.h"

#include "lib/util/corefile.h"
#include "lib/util/jsonread.h"
#include "lib/util/options.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"

#include <rapidjson/error/en.h>
#include <rapidjson/istreamwrapper.h>

#include <fstream>

namespace
{

std::string join_path(std::string const &path, char const *name)
{
    // Both "a" and "a/" joined with "b" give "a/b". An empty path gets no slash, since that would
    // turn a relative name into one at the root.
    std::string result = path;
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result += name;
}

// One boolean option per plug-in, defaulting to its start flag.
core_options create_core_options(std::list<plugin_options::plugin> const &plugins)
{
    static options_entry const s_option_entries[] = {
        {nullptr, nullptr, core_options::option_type::HEADER, "PLUGINS OPTIONS"},
        {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

    core_options opts;
    opts.add_entries(s_option_entries);
    for (plugin_options::plugin const &p : plugins)
        opts.add_entry({p.name}, nullptr, core_options::option_type::BOOLEAN, p.start ? "1" : "0");
    return opts;
}

} // namespace

// The name must match exactly, and the first of any duplicates wins. The pointer refers into a
// std::list, so it stays valid while further plug-ins are appended.
plugin_options::plugin *plugin_options::find(std::string const &name)
{
    for (plugin &p : m_plugins)
        if (p.name == name)
            return &p;
    return nullptr;
}

void plugin_options::scan_directory(std::string const &path, bool recursive)
{
    osd::directory::ptr const dir = osd::directory::open(path);
    // A folder that cannot be opened is skipped without a message.
    if (!dir)
        return;
    while (osd::directory::entry const *const entry = dir->read())
    {
        std::string const name = entry->name;
        // The result of load_plugin is not used, so one bad definition does not stop the scan.
        // Below, "." and ".." are left out because following them would re-enter this folder or
        // climb out of it.
        if (entry->type == osd::directory::entry::entry_type::FILE && name == "plugin.json")
            load_plugin(join_path(path, "plugin.json"));
        else if (entry->type == osd::directory::entry::entry_type::DIR && recursive && name != "." && name != "..")
            scan_directory(join_path(path, name.c_str()), recursive);
    }
}

bool plugin_options::load_plugin(std::string const &path)
{
    // The whole file is one JSON document. The iterative parser keeps hostile nesting off the
    // stack: it parses the same grammar and reports the same errors as the recursive one.
    std::ifstream ifs(path, std::ios::in | std::ios::binary);
    rapidjson::IStreamWrapper wrapper(ifs);
    util::json_document document;
    document.ParseStream<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(wrapper);
    // A file that could not be opened reads as an empty stream, which is a parse error too, so it
    // also ends here.
    if (document.HasParseError())
    {
        osd_printf_error("Unable to parse plugin definition file %s. Errors returned:\n%s", path,
                         rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }

    // Every member is type-checked before it is read: reading a value as the wrong type is
    // undefined in RapidJSON.
    auto const string_member = [](rapidjson::Value const &object, char const *name) -> rapidjson::Value const *
    {
        // The pointer returned leads into the document and is good only while that lives.
        rapidjson::Value::ConstMemberIterator const found = object.FindMember(name);
        return (found != object.MemberEnd() && found->value.IsString()) ? &found->value : nullptr;
    };
    // Stays null unless the root is an object with an object named "plugin"; the lookups below
    // then give null as well, and a single test rejects every case.
    rapidjson::Value const *definition = nullptr;
    if (document.IsObject())
    {
        rapidjson::Value::ConstMemberIterator const found = document.FindMember("plugin");
        if (found != document.MemberEnd() && found->value.IsObject())
            definition = &found->value;
    }
    rapidjson::Value const *name = definition ? string_member(*definition, "name") : nullptr;
    rapidjson::Value const *description = definition ? string_member(*definition, "description") : nullptr;
    rapidjson::Value const *type = definition ? string_member(*definition, "type") : nullptr;
    // The start member is optional: when absent it leaves this true and the plug-in off. When
    // present it must be a string, so an unquoted true rejects the whole definition.
    bool start_ok = true;
    rapidjson::Value const *start = nullptr;
    if (definition)
    {
        rapidjson::Value::ConstMemberIterator const found = definition->FindMember("start");
        if (found != definition->MemberEnd())
        {
            start_ok = found->value.IsString();
            start = start_ok ? &found->value : nullptr;
        }
    }
    if (!name || !description || !type || !start_ok)
    {
        osd_printf_error("Bad plugin definition file %s:\n", path);
        return false;
    }

    plugin record;
    record.name.assign(name->GetString(), name->GetStringLength());
    record.description.assign(description->GetString(), description->GetStringLength());
    record.type.assign(type->GetString(), type->GetStringLength());
    std::string::size_type const slash = path.rfind('/');
    // "plugins/foo/plugin.json" gives "plugins/foo"; a path without a slash gives the current
    // folder.
    record.directory = (slash == std::string::npos) ? std::string(".") : path.substr(0, slash);
    // Only the exact text "true" turns the flag on; "True" or "1" leaves it off.
    record.start = start && std::string_view(start->GetString(), start->GetStringLength()) == "true";
    m_plugins.push_back(std::move(record));
    return true;
}

void plugin_options::parse_ini_file(util::core_file &inifile)
{
    // The current flags go in as defaults, so a plug-in the INI does not mention keeps its
    // setting.
    core_options opts = create_core_options(m_plugins);
    // Lines for plug-ins that are gone are dropped silently; a throw leaves every flag alone.
    opts.parse_ini_file(inifile, OPTION_PRIORITY_PLUGIN_INI, true, true);
    for (plugin &p : m_plugins)
        p.start = opts.int_value(p.name) != 0;
}

std::string plugin_options::output_ini() const
{
    return create_core_options(m_plugins).output_ini();
}
