/*
 * Builds the top-level menu from what the system offers and opens the chosen submenu. populate
 * looks at devices, options and the front end, and gives the selectable items a small integer code
 * in place of a pointer; handle turns the code back into a menu and pushes it on the stack. The
 * machine phase at the time of building is stored, because several items depend on it, and
 * menu_activated has the list rebuilt when it has changed.
 */
#include "mainmenu.h"
#include "utils.h"

#include "confirmquit.h"
#include "confswitch.h"
#include "datmenu.h"
#include "filemngr.h"
#include "infomenus.h"
#include "inifile.h"
#include "about.h"
#include "cheatopt.h"
#include "inputopts.h"
#include "miscmenus.h"
#include "pluginmenu.h"
#include "ptyinfo.h"
#include "selgame.h"
#include "simpleselgame.h"
#include "sliders.h"
#include "slotopt.h"
#include "barcode.h"
#include "tapectrl.h"
#include "videoopt.h"

#include "frontend/zelkmgr.h"

#include "frontend/luaengine.h"

#include "emu/crosshair.h"
#include "emu/diimage.h"
#include "emu/dinetwork.h"
#include "emu/dipty.h"
#include "emu/dislot.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Codes travel in the item's reference pointer, hence the pointer-sized underlying type. They must
// stay within 0 to LAST_CODE, the range handle accepts.
enum : std::uintptr_t
{
    INPUT_OPTIONS = 0, // a null reference
    SETTINGS_DIP_SWITCHES,
    SETTINGS_MACHINE_CONFIG,
    BOOKKEEPING,
    GAME_INFO,
    WARN_INFO,
    IMAGE_MENU_IMAGE_INFO,
    IMAGE_MENU_FILE_MANAGER,
    TAPE_CONTROL,
    BIOS_SELECTION,
    SLOT_DEVICES,
    BARCODE_READ,
    NETWORK_DEVICES,
    SLIDERS,
    CROSSHAIR,
    PLUGINS,
    EXTERNAL_DATS,
    ADD_FAVORITE,
    REMOVE_FAVORITE,
    PTY_INFO,
    VIDEO_TARGETS,
    CHEAT,
    ABOUT,
    SELECT_GAME,
    QUIT_GAME,
    // A code added after QUIT_GAME has to become the new limit, or handle throws for it.
    LAST_CODE = QUIT_GAME
};

// The English text is itself the lookup key, under the menu-main context.
char const *main_text(char const *text)
{
    return lang_translate("menu-main", text);
}

// The favourites of the machine's own manager, else the program's; none without a manager.
favorite_manager *favorites_of(running_machine &machine)
{
    // has_favorite is asked before favorite() is used, and callers must expect null.
    zelk_machine_manager *const manager = front_end(machine);
    return (manager && manager->has_favorite()) ? &manager->favorite() : nullptr;
}

} // namespace

// Starting from PREINIT makes the first activation in a later phase ask for a build. The menu's
// own back item is turned off because populate ends with a closing item.
menu_main::menu_main(zelk_ui_manager &ui, render_container &container)
    : menu(ui, container), m_populated_phase(machine_phase::PREINIT)
{
    set_back_item(false);
}

// Plugin, DAT and closing items depend on the phase, so a list built in another one is stale.
// Without a phase change nothing is rebuilt here.
void menu_main::menu_activated()
{
    if (machine().phase() != m_populated_phase)
        reset(reset_options::keep_ref);
}

void menu_main::populate()
{
    // Stored first, since the tests further down read it.
    m_populated_phase = machine().phase();

    item_append(std::string(main_text("Input Settings")), 0, item_ref(INPUT_OPTIONS));
    // machine_info() is used only after this test; without the information both settings items are
    // left out.
    if (ui().has_machine_info())
    {
        if (ui().machine_info().has_dips())
            item_append(std::string(main_text("DIP Switches")), 0, item_ref(SETTINGS_DIP_SWITCHES));
        if (ui().machine_info().has_config())
            item_append(std::string(main_text("Machine Configuration")), 0, item_ref(SETTINGS_MACHINE_CONFIG));
    }
    item_append(std::string(main_text("Bookkeeping Info")), 0, item_ref(BOOKKEEPING));
    item_append(std::string(main_text("System Information")), 0, item_ref(GAME_INFO));
    if (ui().has_warnings())
        item_append(std::string(main_text("Warning Information")), 0, item_ref(WARN_INFO));

    // One loadable image is enough for the two items; the break keeps further images from adding
    // them again.
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
    {
        if (image.user_loadable())
        {
            item_append(std::string(main_text("Media Image Information")), 0, item_ref(IMAGE_MENU_IMAGE_INFO));
            item_append(std::string(main_text("File Manager")), 0, item_ref(IMAGE_MENU_FILE_MANAGER));
            break;
        }
    }

    // first() gives null when the system has no such device, and the item is then left out;
    // several tests below work likewise.
    if (device_type_enumerator<cassette_image_device>(machine().root_device()).first())
        item_append(std::string(main_text("Tape Control")), 0, item_ref(TAPE_CONTROL));

    if (device_interface_enumerator<device_pty_interface>(machine().root_device()).first())
        item_append(std::string(main_text("Pseudo Terminals")), 0, item_ref(PTY_INFO));
    if (has_bios_choices(machine()))
        item_append(std::string(main_text("BIOS Selection")), 0, item_ref(BIOS_SELECTION));
    if (device_interface_enumerator<device_slot_interface>(machine().root_device()).first())
        item_append(std::string(main_text("Slot Devices")), 0, item_ref(SLOT_DEVICES));
    if (device_type_enumerator<barcode_reader_device>(machine().root_device()).first())
        item_append(std::string(main_text("Barcode Reader")), 0, item_ref(BARCODE_READ));
    if (device_interface_enumerator<device_network_interface>(machine().root_device()).first())
        item_append(std::string(main_text("Network Devices")), 0, item_ref(NETWORK_DEVICES));

    item_append(std::string(main_text("Slider Controls")), 0, item_ref(SLIDERS));
    item_append(std::string(main_text("Video Options")), 0, item_ref(VIDEO_TARGETS));
    if (machine().crosshair().usage())
        item_append(std::string(main_text("Crosshair Options")), 0, item_ref(CROSSHAIR));
    if (machine().options().int_value(emu_options::OPTION_CHEAT) != 0)
        item_append(std::string(main_text("Cheat")), 0, item_ref(CHEAT));

    // Needs a phase later than INIT, the plugin option and a manager of the front end's type. The
    // cast gives null for another type, which is tested before lua() is called; an empty plugin
    // menu adds no item.
    if (m_populated_phase > machine_phase::INIT && machine().options().int_value(emu_options::OPTION_PLUGINS) != 0)
    {
        zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(machine().manager());
        if (manager && !manager->lua().menu().empty())
            item_append(std::string(main_text("Plugin Options")), 0, item_ref(PLUGINS));
    }
    // front_end is tested before the Lua call is made, and the item appears when the data_list
    // check reports true.
    if (m_populated_phase > machine_phase::INIT && front_end(machine()))
    {
        if (ui_lua_engine(ui()).call_plugin_check_string("data_list", "", true))
            item_append(std::string(main_text("External DAT View")), 0, item_ref(EXTERNAL_DATS));
    }

    item_append(menu_item_type::separator);
    // Exactly one of the two items is added, by the present state, so handle has to rebuild the
    // list after a change. Without a favourites manager the second separator is dropped too, which
    // avoids two in a row.
    if (favorite_manager const *const favorites = favorites_of(machine()))
    {
        if (favorites->is_favorite(machine()))
            item_append(std::string(main_text("Remove From Favorites")), 0, item_ref(REMOVE_FAVORITE));
        else
            item_append(std::string(main_text("Add To Favorites")), 0, item_ref(ADD_FAVORITE));
        item_append(menu_item_type::separator);
    }
    item_append(util::string_format(main_text("About %1$s"), emulator_info::get_appname()), 0, item_ref(ABOUT));
    item_append(menu_item_type::separator);
    // QUIT_GAME carries two labels: during INIT, closing this menu is offered as starting the
    // system, and the item for choosing a new system is left out.
    if (m_populated_phase == machine_phase::INIT)
        item_append(std::string(main_text("Start System")), 0, item_ref(QUIT_GAME));
    else
    {
        item_append(std::string(main_text("Select New System")), 0, item_ref(SELECT_GAME));
        item_append(std::string(main_text("Close Menu")), 0, item_ref(QUIT_GAME));
    }
}

void menu_main::handle(event const *ev)
{
    // The reference is not checked for null, because INPUT_OPTIONS is zero and so looks just like
    // a null pointer.
    if (!ev || ev->key != IPT_UI_SELECT)
        return;
    std::uintptr_t const code = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    // Stops on a reference that no item of this menu uses, before the switch would silently ignore
    // it.
    if (code > LAST_CODE)
        throw emu_fatalerror("ui::menu_main::handle - unknown reference\n");
    switch (code)
    {
    case INPUT_OPTIONS:
        stack_push(std::make_unique<menu_input_options>(ui(), container()));
        break;
    case SETTINGS_DIP_SWITCHES:
        stack_push(std::make_unique<menu_settings_dip_switches>(ui(), container()));
        break;
    case SETTINGS_MACHINE_CONFIG:
        stack_push(std::make_unique<menu_settings_machine_config>(ui(), container()));
        break;
    case SLOT_DEVICES:
        stack_push(std::make_unique<menu_slot_devices>(ui(), container()));
        break;
    case TAPE_CONTROL:
        stack_push(std::make_unique<menu_tape_control>(ui(), container(), nullptr));
        break;
    case BARCODE_READ:
        stack_push(std::make_unique<menu_barcode_reader>(ui(), container(), nullptr));
        break;
    case CROSSHAIR:
        stack_push(std::make_unique<menu_crosshair>(ui(), container()));
        break;
    case ADD_FAVORITE:
    case REMOVE_FAVORITE:
        // Looked up anew, as the pointer from populate is not kept. The rebuild swaps the add and
        // remove items.
        if (favorite_manager *const favorites = favorites_of(machine()))
        {
            if (code == ADD_FAVORITE)
                favorites->add_favorite(machine());
            else
                favorites->remove_favorite(machine());
            reset(reset_options::keep_ref);
        }
        break;
    case BOOKKEEPING:
        stack_push(std::make_unique<menu_bookkeeping>(ui(), container()));
        break;
    case BIOS_SELECTION:
        stack_push(std::make_unique<menu_bios_selection>(ui(), container()));
        break;
    case NETWORK_DEVICES:
        stack_push(std::make_unique<menu_network_devices>(ui(), container()));
        break;
    case GAME_INFO:
        stack_push(std::make_unique<menu_game_info>(ui(), container()));
        break;
    case WARN_INFO:
        stack_push(std::make_unique<menu_warn_info>(ui(), container()));
        break;
    case IMAGE_MENU_IMAGE_INFO:
        stack_push(std::make_unique<menu_image_info>(ui(), container()));
        break;
    case IMAGE_MENU_FILE_MANAGER:
        stack_push(std::make_unique<menu_file_manager>(ui(), container(), nullptr));
        break;
    case SLIDERS:
        stack_push(std::make_unique<menu_sliders>(ui(), container(), false));
        break;
    case PLUGINS:
        stack_push(std::make_unique<menu_plugin>(ui(), container()));
        break;
    case EXTERNAL_DATS:
        stack_push(std::make_unique<menu_dats_view>(ui(), container(), nullptr));
        break;
    case PTY_INFO:
        stack_push(std::make_unique<menu_pty_info>(ui(), container()));
        break;
    case VIDEO_TARGETS:
        stack_push(std::make_unique<menu_video_targets>(ui(), container()));
        break;
    case CHEAT:
    {
        // The item depends on the cheat option alone, so there may be no front end; menu_cheat is
        // then given null.
        zelk_machine_manager *const manager = front_end(machine());
        stack_push(std::make_unique<menu_cheat>(ui(), container(), manager ? manager->cheat() : nullptr));
        break;
    }
    case ABOUT:
        stack_push(std::make_unique<menu_about>(ui(), container()));
        break;
    case SELECT_GAME:
        // The simple selector serves the simple interface mode, and the other one the remaining
        // modes.
        if (machine().options().ui_mode() == emu_options::UI_MODE_SIMPLE)
            stack_push(std::make_unique<simple_menu_select_game>(ui(), container(), nullptr));
        else
            stack_push(std::make_unique<menu_select_game>(ui(), container()));
        break;
    case QUIT_GAME:
        // The whole action is to take this menu off the stack, for both labels of the item.
        stack_pop();
        break;
    default:
        break;
    }
}

} // namespace ui
