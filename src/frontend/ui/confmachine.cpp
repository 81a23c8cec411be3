#include "confmachine.h"
#include "utils.h"

#include "miscmenus.h"
#include "submenu.h"
#include "frontend/zelkmgr.h"

#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "inifile.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/romentry.h"
#include "lib/util/strformat.h"
#include "osd/sdl/winopts.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>

namespace ui
{

using util::lang_translate;

namespace
{

enum : std::uintptr_t
{
    ADDFAV = 1,
    DELFAV,
    SAVE,
    VIDEO,
    CONTROLLER,
    BIOS,
    ADVANCED
};

} // namespace

menu_machine_configure::menu_machine_configure(zelk_ui_manager &ui, render_container &container,
                                               ui_system_info const &system, std::function<void(bool, bool)> &&handler)
    : menu(ui, container), m_handler(std::move(handler)), m_system(system)
{
    if (zelk_machine_manager *const manager = front_end(machine());
        manager && manager->has_favorite() && m_system.driver)
        m_was_favorite = m_want_favorite = manager->favorite().is_favorite_system(*m_system.driver);
    osd_setup_osd_specific_emu_options(m_system_options);
    std::ostringstream dropped; // the INI reader's complaints are not shown here
    zelk_options::parse_standard_inis(m_system_options, dropped, m_system.driver);
    setup_bios();
    set_title(util::string_format(lang_translate("System Settings:\n%1$s"), m_system.description));
}

menu_machine_configure::~menu_machine_configure()
{
    if (m_want_favorite != m_was_favorite && m_system.driver)
    {
        zelk_machine_manager *const manager = front_end(machine());
        if (manager && manager->has_favorite())
        {
            if (m_want_favorite)
                manager->favorite().add_favorite_system(*m_system.driver);
            else
                manager->favorite().remove_favorite_system(*m_system.driver);
        }
    }
    if (m_handler)
        m_handler(m_want_favorite, m_want_favorite != m_was_favorite);
}

void menu_machine_configure::setup_bios()
{
    tiny_rom_entry const *const roms = m_system.driver ? m_system.driver->rom : nullptr;
    if (!roms)
        return;

    std::string const wanted = m_system_options.value(emu_options::OPTION_BIOS);
    char const *default_name = nullptr;
    for (tiny_rom_entry const *rom = roms; !ROMENTRY_ISEND(rom); ++rom)
        if (ROMENTRY_ISDEFAULT_BIOS(rom))
            default_name = rom->name_;

    std::size_t index = 0;
    for (tiny_rom_entry const *rom = roms; !ROMENTRY_ISEND(rom); ++rom)
    {
        if (!ROMENTRY_ISSYSTEM_BIOS(rom))
            continue;
        std::string description = rom->hashdata_ ? rom->hashdata_ : "";
        int const number = int(rom->bios_number()) - 1;
        bool const named = rom->name_ && wanted == rom->name_;
        if (wanted == std::to_string(number) || named)
            m_current_bios = index;
        if (default_name && rom->name_ && std::string_view(default_name) == rom->name_)
        {
            description += lang_translate(" (default)");
            if (wanted == "default")
                m_current_bios = index;
        }
        m_bios.emplace_back(std::move(description), number);
        ++index;
    }
}

void menu_machine_configure::populate()
{
    item_append(lang_translate("BIOS"), std::string(), ITEM_HEADING | ITEM_DISABLED, nullptr);
    if (m_bios.empty())
    {
        item_append(lang_translate("[this system has no BIOS settings]"), std::string(), ITEM_DISABLED, nullptr);
    }
    else
    {
        u32 flags = 0;
        if (m_current_bios > 0)
            flags |= ITEM_LEFT_ARROW;
        if (m_current_bios + 1 < m_bios.size())
            flags |= ITEM_RIGHT_ARROW;
        item_append(lang_translate("System"), std::string(m_bios[m_current_bios].first), flags, item_ref(BIOS));
    }
    item_append(menu_item_type::separator);

    item_append(lang_translate(submenu::advanced_options()[0].label), std::string(), 0, item_ref(ADVANCED));
    item_append(lang_translate(submenu::video_options()[0].label), std::string(), 0, item_ref(VIDEO));
    item_append(lang_translate(submenu::control_options()[0].label), std::string(), 0, item_ref(CONTROLLER));
    item_append(menu_item_type::separator);

    if (m_want_favorite)
        item_append(lang_translate("Remove From Favorites"), std::string(), 0, item_ref(DELFAV));
    else
        item_append(lang_translate("Add To Favorites"), std::string(), 0, item_ref(ADDFAV));
    item_append(menu_item_type::separator);

    item_append(lang_translate("Save System Settings"), std::string(), 0, item_ref(SAVE));
}

void menu_machine_configure::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    std::uintptr_t const ref = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    if (ev->key == IPT_UI_SELECT)
    {
        switch (ref)
        {
        case ADDFAV:
            m_want_favorite = true;
            reset(reset_options::keep_position);
            break;
        case DELFAV:
            m_want_favorite = false;
            reset(reset_options::keep_position);
            break;
        case SAVE:
            save_settings();
            break;
        case VIDEO:
            stack_push(std::make_unique<submenu>(ui(), container(), submenu::video_options(), m_system.driver,
                                                 &m_system_options));
            break;
        case CONTROLLER:
            stack_push(std::make_unique<submenu>(ui(), container(), submenu::control_options(), m_system.driver,
                                                 &m_system_options));
            break;
        case ADVANCED:
            stack_push(std::make_unique<submenu>(ui(), container(), submenu::advanced_options(), m_system.driver,
                                                 &m_system_options));
            break;
        default:
            break;
        }
    }
    else if (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT)
    {
        if (m_bios.empty())
            return;
        if (ev->key == IPT_UI_LEFT && m_current_bios > 0)
            --m_current_bios;
        else if (ev->key == IPT_UI_RIGHT && m_current_bios + 1 < m_bios.size())
            ++m_current_bios;
        else
            return;
        m_system_options.set_value(emu_options::OPTION_BIOS, m_bios[m_current_bios].second, OPTION_PRIORITY_CMDLINE);
        reset(reset_options::keep_position);
    }
}

void menu_machine_configure::save_settings()
{
    // The first "inipath" folder that exists; none is created.
    std::string const name = std::string(m_system.driver->name) + ".ini";
    path_iterator folders(machine().options().value(emu_options::OPTION_INIPATH));
    std::string folder;
    bool found = false;
    while (!found && folders.next(folder))
    {
        std::error_code ec;
        found = std::filesystem::is_directory(folder.empty() ? std::string(".") : folder, ec);
    }
    atomic_output_file file(folder);
    if (!found || file.open(name))
    {
        osd_printf_error("Unable to write %s\n", name);
        return;
    }
    // Written whole under a temporary name; only a complete file replaces the old one.
    if (!write_whole(file, m_system_options.output_ini()))
    {
        ui().popup_time(3, lang_translate("**Error saving %s.ini**"), m_system.driver->name);
        return;
    }
    ui().popup_time_string(2, lang_translate("\n    Settings saved    \n\n"));
}

} // namespace ui
