/*
 * Builds the settings menu of the two system choosers, a short one for the simple chooser and a
 * longer one for the full browser that extends it. Each row carries a small number as its
 * reference, and picking the row sends that number through handle to handle_item_event, which
 * opens the matching page or saves. The browser menu deals with its own rows first and passes the
 * rest down to the simple menu. Closing either menu saves the UI options and then runs the handler
 * given by the opener; the browser menu stores its filter choice just before that.
 */
#include "optsmenu.h"
#include "utils.h"

#include "custui.h"
#include "dirmenu.h"
#include "inputdevices.h"
#include "inputmap.h"
#include "miscmenus.h"
#include "selector.h"
#include "sndmenu.h"
#include "submenu.h"
#include "uiglobals.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/rendfont.h"
#include "lib/util/strformat.h"

#include <memory>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

//-------------------------------------------------
//  The simple chooser's settings
//-------------------------------------------------

menu_simple_game_options::menu_simple_game_options(zelk_ui_manager &ui, render_container &container,
                                                   std::function<void()> &&handler)
    : menu(ui, container), m_handler(std::move(handler))
{
    set_title(lang_translate("General Settings"));
    set_proc_flags(PF_LRREPEAT);
}

// Leaving the menu is what saves the UI options, however it is left. The handler runs after the
// save, and in the browser menu also after the derived destructor has stored the filter, so it
// finds both up to date.
menu_simple_game_options::~menu_simple_game_options()
{
    ui().save_ui_options();
    // Calling an empty std::function throws, which in a destructor would end the program, so a
    // menu opened without a handler needs this test.
    if (m_handler)
        m_handler();
}

void menu_simple_game_options::populate()
{
    // The label is entry 0 of the same list that handle_item_event gives to the submenu, so row
    // and page share one text and the list must not be empty.
    item_append(std::string(lang_translate(submenu::video_options()[0].label)), 0, item_ref(VIDEO_OPTIONS));
    item_append(std::string(lang_translate("Sound Options")), 0, item_ref(SOUND_OPTIONS));
    item_append(std::string(lang_translate(submenu::misc_options()[0].label)), 0, item_ref(MISC_OPTIONS));
    item_append(std::string(lang_translate(submenu::control_options()[0].label)), 0, item_ref(CONTROLLER_OPTIONS));
    item_append(std::string(lang_translate("Input Assignments")), 0, item_ref(INPUT_ASSIGNMENTS));
    item_append(std::string(lang_translate(submenu::advanced_options()[0].label)), 0, item_ref(ADVANCED_OPTIONS));
    // With the option at 0 there is no such row, and the PLUGINS case below is then not reached.
    if (machine().options().int_value(emu_options::OPTION_PLUGINS))
        item_append(std::string(lang_translate("Plugins")), 0, item_ref(PLUGINS));
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Input Devices")), 0, item_ref(INPUT_DEVICES));
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Save Settings")), 0, item_ref(SAVE_CONFIG));
}

void menu_simple_game_options::handle(event const *ev)
{
    // Both tests are needed: ev may be null, and a null reference belongs to no action. For that
    // reason an action number must not be 0.
    if (ev && ev->item_ref)
        handle_item_event(*ev);
}

void menu_simple_game_options::handle_item_event(event const &ev)
{
    if (ev.key != IPT_UI_SELECT)
        return;
    // The reference is a number stored as a pointer and is never dereferenced; the cast turns it
    // back.
    switch (reinterpret_cast<std::uintptr_t>(ev.item_ref))
    {
    case VIDEO_OPTIONS:
        stack_push(std::make_unique<submenu>(ui(), container(), submenu::video_options()));
        // The flag is raised as the page opens, whether or not an option is changed there.
        ui_globals::reset = true;
        break;
    case SOUND_OPTIONS:
        stack_push(std::make_unique<menu_sound_options>(ui(), container()));
        ui_globals::reset = true;
        break;
    case MISC_OPTIONS:
        stack_push(std::make_unique<submenu>(ui(), container(), submenu::misc_options()));
        ui_globals::reset = true;
        break;
    case CONTROLLER_OPTIONS:
        stack_push(std::make_unique<submenu>(ui(), container(), submenu::control_options()));
        break;
    case INPUT_ASSIGNMENTS:
        stack_push(std::make_unique<menu_input_groups>(ui(), container()));
        break;
    case ADVANCED_OPTIONS:
        stack_push(std::make_unique<submenu>(ui(), container(), submenu::advanced_options()));
        ui_globals::reset = true;
        break;
    case PLUGINS:
        stack_push(std::make_unique<menu_plugins_configure>(ui(), container()));
        break;
    case INPUT_DEVICES:
        stack_push(std::make_unique<menu_input_devices>(ui(), container()));
        break;
    case SAVE_CONFIG:
        ui().save_main_option();
        break;
    default:
        break;
    }
}

//-------------------------------------------------
//  The full browser's settings
//-------------------------------------------------

menu_game_options::menu_game_options(zelk_ui_manager &ui, render_container &container, machine_filter_data &filter_data,
                                     std::function<void()> &&handler)
    : menu_simple_game_options(ui, container, std::move(handler)), m_filter_data(filter_data),
      m_main_filter(std::uint16_t(filter_data.get_current_filter_type()))
{
}

// The filter type is written back only here, so while the menu is open m_filter_data still reports
// the old one. This body runs before the base destructor, and so before the handler.
menu_game_options::~menu_game_options()
{
    m_filter_data.set_current_filter_type(machine_filter::type(m_main_filter));
}

void menu_game_options::populate()
{
    // There may be no filter object for the type; the row then shows an empty name and no adjuster
    // row follows.
    machine_filter *const filter = m_filter_data.get_filter(machine_filter::type(m_main_filter));
    u32 arrows = ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW;
    if (m_main_filter == 0)
        arrows = ITEM_RIGHT_ARROW;
    else if (m_main_filter >= machine_filter::LAST)
        arrows = ITEM_LEFT_ARROW;
    item_append(std::string(lang_translate("System Filter")), std::string(filter ? filter->display_name() : ""), arrows,
                item_ref(FILTER_MENU));
    if (filter && filter->wants_adjuster())
        item_append(convert_command_glyph("^!"), std::string(filter->adjust_text()), filter->arrow_flags(),
                    item_ref(FILTER_ADJUST));
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Customize UI")), 0, item_ref(CUSTOM_UI));
    item_append(std::string(lang_translate("Configure Folders")), 0, item_ref(CONF_DIR));
    menu_simple_game_options::populate();
}

void menu_game_options::handle_item_event(event const &ev)
{
    // The key is not tested up front as in the simple menu, because the filter rows also take left
    // and right. Numbers must differ between the two menus, or a case here would hide the one
    // below.
    switch (reinterpret_cast<std::uintptr_t>(ev.item_ref))
    {
    case FILTER_MENU:
        // Each step tests its end first, so the type stays within 0 to LAST, matching the arrows
        // set in populate: at 0 left does nothing, at LAST right does nothing.
        if (ev.key == IPT_UI_LEFT && m_main_filter > 0)
        {
            --m_main_filter;
            reset(reset_options::keep_ref);
        }
        else if (ev.key == IPT_UI_RIGHT && m_main_filter < machine_filter::LAST)
        {
            ++m_main_filter;
            reset(reset_options::keep_ref);
        }
        else if (ev.key == IPT_UI_SELECT)
        {
            // Names are added in type order without gaps, since the selector's index is stored
            // directly as the type: index 3 must be type 3, which holds while FIRST is 0.
            std::vector<std::string> names;
            for (int type = machine_filter::FIRST; type <= machine_filter::LAST; ++type)
                names.emplace_back(machine_filter::display_name(machine_filter::type(type)));
            stack_push(std::make_unique<menu_selector>(ui(), container(), lang_translate("System Filter"),
                                                       std::move(names), int(m_main_filter),
                                                       [this](int index)
                                                       {
                                                           m_main_filter = std::uint16_t(index);
                                                           reset(reset_options::keep_ref);
                                                       }));
        }
        break;
    case FILTER_ADJUST:
    {
        machine_filter *const filter = m_filter_data.get_filter(machine_filter::type(m_main_filter));
        if (!filter)
            break;
        if (ev.key == IPT_UI_LEFT || ev.key == IPT_UI_RIGHT)
        {
            // Rows are rebuilt only when the filter reports a change. Unlike the type, the
            // adjustment acts on the filter object at once.
            if (ev.key == IPT_UI_LEFT ? filter->adjust_left() : filter->adjust_right())
                reset(reset_options::keep_ref);
        }
        else if (ev.key == IPT_UI_SELECT)
        {
            filter->show_ui(ui(), container(),
                            [this](machine_filter &chosen)
                            {
                                // Only a custom filter is written out, to a name built from the
                                // configuration name: "abc" gives "custom_abc_filter.ini".
                                if (chosen.get_type() == machine_filter::CUSTOM)
                                {
                                    std::string const name =
                                        util::string_format("custom_%s_filter.ini", emulator_info::get_configname());
                                    atomic_output_file file(ui().options().value(ui_options::OPTION_UI_PATH));
                                    // open and commit both return a true value on failure. A
                                    // failure is only printed, and the rows are rebuilt below in
                                    // either case.
                                    if (file.open(name))
                                        osd_printf_error("Unable to write %s\n", name);
                                    else
                                    {
                                        chosen.save_ini(file.file(), 0);
                                        if (file.commit())
                                            osd_printf_error("Unable to write %s\n", name);
                                    }
                                }
                                reset(reset_options::keep_ref);
                            });
        }
        break;
    }
    case CONF_DIR:
        if (ev.key == IPT_UI_SELECT)
            stack_push(std::make_unique<menu_directory>(ui(), container()));
        break;
    case CUSTOM_UI:
        if (ev.key == IPT_UI_SELECT)
            stack_push(std::make_unique<menu_custom_ui>(ui(), container(), [this] { reset(reset_options::keep_ref); }));
        break;
    default:
        menu_simple_game_options::handle_item_event(ev);
        break;
    }
}

} // namespace ui
