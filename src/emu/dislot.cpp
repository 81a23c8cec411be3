/*
 * Keeps the named card options of a slot and lets a slot look at mounted media when it picks a
 * default card. Each option is a heap record owned by a map under its name; the public add and
 * replace calls differ only in the selectable flag they hand to add_option and replace_option.
 * Misuse while configuring throws, a plain lookup returns null, and the validity check only prints
 * its error.
 */
#include "dislot.h"

#include "emucore.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/zippath.h"

namespace
{

// A card runs at its slot's own clock unless its option says otherwise.
constexpr u32 SLOT_DEFAULT_CLOCK = 0xff001001;

// Null and the empty string both count as no name. The null test must come first, because the
// second test reads the first character.
bool no_name(char const *option) noexcept
{
    return !option || !*option;
}

} // namespace

get_default_card_software_hook::get_default_card_software_hook(std::string const &path,
                                                               extrainfo_func &&get_hashfile_extrainfo)
    : m_get_hashfile_extrainfo(std::move(get_hashfile_extrainfo))
{
    if (path.empty())
        return;
    std::string revised_path;
    // The call returns an error, so "not" means success. The type is taken from revised_path
    // rather than path, because the two differ when a file inside an archive was opened. On
    // failure the file is reset, so a null image_file and an empty type go together.
    if (!util::zippath_fopen(path, OPEN_FLAG_READ, m_image_file, revised_path) && m_image_file)
        m_file_type = core_filename_extract_extension(revised_path, true);
    else
        m_image_file.reset();
}

bool get_default_card_software_hook::is_filetype(std::string_view candidate_filetype) const
{
    // Without an open file the type is empty and so matches no real extension.
    return util::streqlower(m_file_type, candidate_filetype);
}

bool get_default_card_software_hook::hashfile_extrainfo(std::string &extrainfo)
{
    if (!m_called_get_hashfile_extrainfo)
    {
        if (m_get_hashfile_extrainfo && m_image_file)
            m_has_hash_extrainfo = m_get_hashfile_extrainfo(*m_image_file, m_hash_extrainfo);
        // Set even when the function could not run or returned false, so a failure is remembered
        // like a success and the image is not read again.
        m_called_get_hashfile_extrainfo = true;
    }
    extrainfo = m_hash_extrainfo;
    return m_has_hash_extrainfo;
}

device_slot_interface::device_slot_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "slot"), m_default_clock(SLOT_DEFAULT_CLOCK)
{
    (void)mconfig;
}

device_slot_interface::~device_slot_interface() = default;

device_slot_interface::slot_option &device_slot_interface::add_option(char const *option, bool selectable,
                                                                      device_type devtype)
{
    if (no_name(option))
        throw emu_fatalerror("slot '%s' attempt to add option without name\n", device().tag());
    // On a new name this stores a null pointer, filled just below; on a duplicate it changes
    // nothing, so the first option survives the exception.
    auto const [it, inserted] = m_options.try_emplace(option);
    if (!inserted)
        throw emu_fatalerror("slot '%s' duplicate option '%s'\n", device().tag(), option);
    // The map key is a copy of the name, but the record keeps the caller's pointer, so the string
    // must live as long as the option. A string literal does.
    it->second = std::make_unique<slot_option>(option, selectable, devtype, m_default_clock);
    // The reference stays good when more options are added, since the map moves only the owning
    // pointers. Replacing or removing this option ends it.
    return *it->second;
}

device_slot_interface::slot_option &device_slot_interface::replace_option(char const *option, bool selectable,
                                                                          device_type devtype)
{
    if (no_name(option))
        throw emu_fatalerror("slot '%s' attempt to replace option without name\n", device().tag());
    auto const it = m_options.find(option);
    // A name that is not there is an error, so a misspelt replacement cannot quietly become an
    // additional option.
    if (it == m_options.end())
        throw emu_fatalerror("slot '%s' attempt to replace nonexistent option '%s'\n", device().tag(), option);
    // A fresh record: the old one's BIOS, configuration, input defaults and clock go with it.
    it->second = std::make_unique<slot_option>(option, selectable, devtype, m_default_clock);
    return *it->second;
}

device_slot_interface::slot_option &device_slot_interface::option_add(char const *option, device_type devtype)
{
    return add_option(option, true, devtype);
}

// An internal option can be looked up and configured like the others, but it does not count in
// has_selectable_options.
device_slot_interface::slot_option &device_slot_interface::option_add_internal(char const *option, device_type devtype)
{
    return add_option(option, false, devtype);
}

device_slot_interface::slot_option &device_slot_interface::option_replace(char const *option, device_type devtype)
{
    return replace_option(option, true, devtype);
}

device_slot_interface::slot_option &device_slot_interface::option_replace_internal(char const *option,
                                                                                   device_type devtype)
{
    return replace_option(option, false, devtype);
}

void device_slot_interface::option_remove(char const *option)
{
    if (no_name(option))
        throw emu_fatalerror("slot '%s' attempt to remove option without name\n", device().tag());
    // The default option's name is left alone; if it named the removed option, the validity check
    // reports it.
    if (!m_options.erase(option))
        throw emu_fatalerror("slot '%s' attempt to remove nonexistent option '%s'\n", device().tag(), option);
}

device_slot_interface::slot_option &device_slot_interface::config_option(char const *option)
{
    // A null name cannot be looked up; it is no option either.
    auto const it = option ? m_options.find(option) : m_options.end();
    if (it == m_options.end())
        throw emu_fatalerror("slot '%s' has no option '%s'\n", device().tag(), option ? option : "");
    return *it->second;
}

device_slot_interface::slot_option *device_slot_interface::option(char const *name) const
{
    // The map's key is a std::string, which cannot be built from null.
    if (!name)
        return nullptr;
    auto const it = m_options.find(name);
    return it != m_options.end() ? it->second.get() : nullptr;
}

bool device_slot_interface::has_selectable_options() const
{
    // A fixed slot leaves the user no choice, whatever its options say.
    if (m_fixed)
        return false;
    for (auto const &entry : m_options)
        if (entry.second->selectable())
            return true;
    return false;
}

std::string device_slot_interface::get_default_card_software(get_default_card_software_hook &hook) const
{
    (void)hook;
    return std::string();
}

void device_slot_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;
    // No default at all is valid; a default that is set must name an option, selectable or
    // internal.
    if (m_default_option && !m_options.count(m_default_option))
        osd_printf_error("Default option '%s' does not correspond to any configured option\n", m_default_option);
}
