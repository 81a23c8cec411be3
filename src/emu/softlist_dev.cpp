#include "softlist_dev.h"

#include "diimage.h"
#include "emuopts.h"
#include "fileio.h"
#include "machine.h"
#include "mconfig.h"

#include "corestr.h"
#include "osdoutput.h"
#include "unicode.h"

#include <sstream>
#include <stdexcept>
#include <vector>

DEFINE_DEVICE_TYPE(SOFTWARE_LIST, software_list_device, "software_list", "Software List")

false_software_list_loader const false_software_list_loader::s_instance;
image_software_list_loader const image_software_list_loader::s_instance;

bool false_software_list_loader::load_software(device_image_interface &, software_list_device &, std::string_view,
    rom_entry const *) const
{
    return false;
}

bool image_software_list_loader::load_software(device_image_interface &image, software_list_device &swlist,
    std::string_view swname, rom_entry const *start_entry) const
{
    return image.load_software(swlist, swname, start_entry);
}

software_list_device::software_list_device(machine_config const &mconfig, char const *tag, device_t *owner,
    u32 clock)
    : device_t(mconfig, SOFTWARE_LIST, tag, owner, clock)
{
}

software_list_device::~software_list_device() = default;

void software_list_device::device_start()
{
}

void software_list_device::parse()
{
    if (m_parsed)
        return;

    m_errors.clear();
    emu_file file(mconfig().options().value("hashpath"), OPEN_FLAG_READ);
    std::error_condition const filerr = file.open(m_list_name + ".xml");
    m_file_name = file.filename();
    if (!filerr)
    {
        std::ostringstream errs;
        parse_software_list(static_cast<util::core_file &>(file), m_file_name, m_short_name, m_description, m_items,
            errs);
        file.close();
        m_errors = std::move(errs).str();
    }
    else if (filerr == std::errc::no_such_file_or_directory)
        osd_printf_verbose("%s: Software list %s not found\n", tag(), m_file_name);
    else
        m_errors = util::string_format("Error opening file: %s\n", m_file_name);

    m_parsed = true;
}

void software_list_device::release()
{
    osd_printf_verbose("%s: Resetting %s\n", tag(), m_list_name);
    m_parsed = false;
    m_file_name.clear();
    m_short_name.clear();
    m_description.clear();
    m_errors.clear();
    m_items.clear();
}

software_info const *software_list_device::find(std::string_view look_for)
{
    if (look_for.empty())
        return nullptr;
    bool const iswild = look_for.find_first_of("*?") != std::string_view::npos;
    for (software_info const &info : get_info())
    {
        if ((iswild && !core_strwildcmp(look_for, info.short_name())) || util::streqlower(look_for, info.short_name()))
            return &info;
    }
    return nullptr;
}

namespace {

std::u32string prepare_for_matching(std::string_view text)
{
    return ustr_from_utf8(normalize_unicode(text, unicode_normalization_form::D, true));
}

} // namespace

void software_list_device::find_approx_matches(std::string_view name, int matches, software_info const **list,
    char const *interface)
{
    if (name.empty())
        return;
    if (matches < 0)
        throw std::length_error("software_list_device::find_approx_matches: negative count");

    std::vector<double> penalty(std::size_t(matches), 2.0);
    for (int i = 0; i < matches; ++i)
        list[i] = nullptr;

    std::u32string const search = prepare_for_matching(name);
    for (software_info const &swinfo : get_info())
    {
        for (software_part const &swpart : swinfo.parts())
        {
            if ((interface && !swpart.matches_interface(interface)) || is_compatible(swpart) != FILTER_COMPATIBLE)
                continue;

            double const longpenalty = util::edit_distance(search, prepare_for_matching(swinfo.long_name()));
            double const shortpenalty = util::edit_distance(search, prepare_for_matching(swinfo.short_name()));
            double const curpenalty = std::min(longpenalty, shortpenalty);

            // An item with several matching parts is listed once.
            bool duplicate = false;
            for (int i = 0; i < matches && list[i]; ++i)
            {
                if (penalty[std::size_t(i)] == curpenalty && list[i]->long_name() == swinfo.long_name() &&
                    list[i]->short_name() == swinfo.short_name())
                {
                    duplicate = true;
                    break;
                }
            }
            if (duplicate)
                continue;

            for (int i = matches - 1; i >= 0; --i)
            {
                if (curpenalty >= penalty[std::size_t(i)])
                    break;
                if (i < matches - 1)
                {
                    list[i + 1] = list[i];
                    penalty[std::size_t(i) + 1] = penalty[std::size_t(i)];
                }
                list[i] = &swinfo;
                penalty[std::size_t(i)] = curpenalty;
            }
        }
    }
}

softlist_filter_result software_list_device::is_compatible(software_part const &swpart) const
{
    if (!m_filter)
        return FILTER_COMPATIBLE;

    std::vector<std::string> filters;
    std::string const filt = std::string(m_filter) + ",";
    for (std::string::size_type start = 0; start < filt.size();)
    {
        std::string::size_type const comma = filt.find(',', start);
        filters.emplace_back(filt.substr(start, comma + 1 - start));
        start = comma + 1;
    }

    auto const contains_any = [&filters](std::string const &text) {
        for (std::string const &word : filters)
            if (text.find(word) != std::string::npos)
                return true;
        return false;
    };

    char const *const incompatibility = swpart.feature("incompatibility");
    if (incompatibility && contains_any(std::string(incompatibility) + ","))
        return FILTER_INCOMPATIBLE;

    char const *const compatibility = swpart.feature("compatibility");
    if (!compatibility)
        return FILTER_COMPATIBLE;
    return contains_any(std::string(compatibility) + ",") ? FILTER_COMPATIBLE : FILTER_MISSING;
}

software_list_device *software_list_device::find_by_name(machine_config const &config, std::string_view name)
{
    for (software_list_device &swlistdev : device_type_enumerator<software_list_device>(config.root_device()))
        if (swlistdev.list_name() == name)
            return &swlistdev;
    return nullptr;
}

device_image_interface *software_list_device::find_mountable_image(machine_config const &config,
    software_part const &part, std::function<bool(device_image_interface const &)> filter)
{
    char const *const mount = part.feature("automount");
    if (mount && !std::strcmp(mount, "no"))
        return nullptr;

    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(config.root_device()))
    {
        char const *const interface = image.image_interface();
        if (interface && part.matches_interface(interface) && filter(image))
            return &image;
    }
    return nullptr;
}

device_image_interface *software_list_device::find_mountable_image(machine_config const &config,
    software_part const &part)
{
    return find_mountable_image(config, part, [](device_image_interface const &image) { return !image.exists(); });
}

void software_list_device::display_matches(machine_config const &config, char const *interface,
    std::string_view name)
{
    device_type_enumerator<software_list_device> iter(config.root_device());
    if (iter.first())
        osd_printf_error(
            "\n\"%s\" approximately matches the following\nsupported software items (best match first):\n\n",
            name);

    for (software_list_device &swlistdev : iter)
    {
        software_info const *matches[16] = {};
        swlistdev.find_approx_matches(name, 16, matches, interface);
        if (!matches[0])
            continue;

        if (swlistdev.list_status() == softlist_status::ORIGINAL)
            osd_printf_error("* Software list \"%s\" (%s) matches: \n", swlistdev.list_name(), swlistdev.description());
        else
            osd_printf_error("* Compatible software list \"%s\" (%s) matches: \n", swlistdev.list_name(),
                swlistdev.description());
        for (software_info const *match : matches)
            if (match)
                osd_printf_error("%-18s%s\n", match->short_name(), match->long_name());
        osd_printf_error("\n");
    }
}
