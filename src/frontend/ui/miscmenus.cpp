/*
 * Builds the small menus that show or change the state of a running machine: uptime and coin
 * counters, BIOS choice, network interfaces, plug-in switches, list export and crosshairs. In the
 * row-based menus, populate stores a pointer or a small number as a row's ref and handle gets it
 * back in the event and casts it, so the two must agree on what a ref is. Handlers that alter a
 * setting apply it directly, then call reset with keep_ref so that the rows are rebuilt from the
 * new state with the same row selected. The bookkeeping menu instead lays out text and refreshes
 * it when the emulated second changes. Plug-in switches are saved when their menu is destroyed.
 */
#include "miscmenus.h"
#include "utils.h"

#include "selector.h"

#include "frontend/pluginopts.h"
#include "frontend/zelkmgr.h"

#include "emu/bookkeeping.h"
#include "emu/crosshair.h"
#include "emu/device.h"
#include "emu/dinetwork.h"
#include "emu/dislot.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "lib/util/filename.h"
#include "emu/gamedrv.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "osd/modules/osdnet.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/romentry.h"
#include "emu/schedule.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Marks the reset row of the BIOS menu. The device rows there carry device pointers, so handle
// must test for this value before it casts a ref.
void *const RESET_REF = item_ref(1);

// The number sits in the top byte of the entry's flags, so it ranges from 0 to 255: flags of
// 0x02000000 give 2.
u32 bios_number(tiny_rom_entry const &entry)
{
    return (entry.get_flags() >> 24) & 0xff;
}

// The system-BIOS entries of a device, from the first one to the end of its list.
bool is_current_card(device_t &device);

// Walks the ROM list up to its end marker and counts only the BIOS entries among the others. A
// device without a ROM list counts as 0.
int bios_count(device_t &device)
{
    int count = 0;
    for (tiny_rom_entry const *rom = device.rom_region(); rom && !ROMENTRY_ISEND(rom); ++rom)
        if (ROMENTRY_ISSYSTEM_BIOS(rom))
            ++count;
    return count;
}

} // namespace

// Stops at the first device with a BIOS entry, and a single entry is enough. Only the root and
// cards now in a slot count, the same devices for which the BIOS menu makes rows; keep the two
// tests alike.
bool has_bios_choices(running_machine &machine)
{
    device_t &root = machine.root_device();
    for (device_t &device : device_enumerator(root))
        if ((&device == &root || is_current_card(device)) && bios_count(device) > 0)
            return true;
    return false;
}

namespace
{

// True when the owner is a slot and this device is the card selected in it. Other children of a
// slot's owner fail the comparison, and the root has no owner and so gives false, which is why
// callers test for the root separately.
bool is_current_card(device_t &device)
{
    device_t *const owner = device.owner();
    device_slot_interface *slot = nullptr;
    return owner && owner->interface(slot) && slot->get_card_device() == &device;
}

} // namespace

// Falls back to the global instance when the machine's manager is null or of another type. The
// callers here still test the result for null.
zelk_machine_manager *front_end(running_machine &machine)
{
    zelk_machine_manager *manager = dynamic_cast<zelk_machine_manager *>(machine.manager());
    return manager ? manager : zelk_machine_manager::instance();
}

//-------------------------------------------------
//  Bookkeeping
//-------------------------------------------------

menu_bookkeeping::menu_bookkeeping(zelk_ui_manager &ui, render_container &container)
    : menu_textbox(ui, container), m_prevtime(attotime::zero)
{
    set_proc_flags(PF_CUSTOMNAV);
}

void menu_bookkeeping::menu_activated()
{
    reset_layout();
}

// The time check comes before the event test, so the clock advances on frames without input too.
// Only whole seconds are compared, which avoids a new layout on each frame. m_prevtime isn't
// updated here but when populate_text makes the text.
void menu_bookkeeping::handle(event const *ev)
{
    attotime const now = machine().scheduler().time();
    if (now.seconds() != m_prevtime.seconds())
        reset_layout();
    if (ev)
        handle_key(ev->key);
}

// Builds the page from the counters and the uptime passed in, so it depends on no menu state.
// Hours appear only from 3600 seconds on: 3599 gives 59:59, while 5025 gives 1:23:45.
std::string menu_bookkeeping::bookkeeping_text(running_machine &machine, attotime const &uptime)
{
    std::string text;
    s64 const s = uptime.seconds();
    if (s < 3600)
        text = util::string_format(lang_translate("Uptime: %1$d:%2$02d\n\n"), int(s / 60), int(s % 60));
    else
        text = util::string_format(lang_translate("Uptime: %1$d:%2$02d:%3$02d\n\n"), int(s / 3600), int((s / 60) % 60),
                                   int(s % 60));
    bookkeeping_manager &counters = machine.bookkeeping();
    // The ticket line is left out altogether while nothing has been dispensed, unlike the coin
    // lines, which show even at zero.
    if (counters.get_dispensed_tickets() > 0)
        text += util::string_format(lang_translate("Tickets dispensed: %1$d\n\n"), counters.get_dispensed_tickets());
    // Eight counters, labelled A to H by adding the index to 'A'.
    for (int i = 0; i < 8; ++i)
    {
        std::string const lock_text = counters.coin_lockout_get_state(i) ? lang_translate(" (locked)") : "";
        int const count = counters.coin_counter_get_count(i);
        // A count of zero reads NA. That format skips argument 2, but count is still passed so
        // that the lock text remains argument 3 in both formats.
        if (count)
            text += util::string_format(lang_translate("Coin %1$c: %2$d%3$s\n"), char('A' + i), count, lock_text);
        else
            text += util::string_format(lang_translate("Coin %1$c: NA%3$s\n"), char('A' + i), count, lock_text);
    }
    return text;
}

void menu_bookkeeping::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    fill_layout(layout, width, lines,
                [this]
                {
                    // The time is stored in the same step that makes the text, so handle later
                    // compares against the second actually shown.
                    m_prevtime = machine().scheduler().time();
                    return bookkeeping_text(machine(), m_prevtime);
                });
}

//-------------------------------------------------
//  BIOS selection
//-------------------------------------------------

menu_bios_selection::menu_bios_selection(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("BIOS Selection"));
}

// Adds one row per root or slotted card whose current BIOS number matches an entry in its ROM
// list. A device with no match, or whose entry has no text, gets no row.
void menu_bios_selection::populate()
{
    device_t &root = machine().root_device();
    for (device_t &device : device_enumerator(root))
    {
        if (&device != &root && !is_current_card(device))
            continue;
        for (tiny_rom_entry const *rom = device.rom_region(); rom && !ROMENTRY_ISEND(rom); ++rom)
        {
            if (ROMENTRY_ISSYSTEM_BIOS(rom) && bios_number(*rom) == device.system_bios() && rom->hashdata_)
            {
                // The root is called System; for a card, the + 1 drops the first character of its
                // tag, the leading colon.
                std::string name =
                    (&device == &root) ? std::string(lang_translate("System")) : std::string(device.tag() + 1);
                item_append(std::move(name), std::string(rom->hashdata_), ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW, &device);
                // Only the first matching entry is used, so a device never gets two rows.
                break;
            }
        }
    }
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Reset")), 0, RESET_REF);
}

// Left and right step through the BIOS numbers of the selected device, select returns to its
// default, and the choice goes both to the device and to the options. The machine is reset only
// from the reset row, so several devices can be changed first.
void menu_bios_selection::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    // Must come before the cast below, since this ref is not a device.
    if (ev->item_ref == RESET_REF)
    {
        if (ev->key == IPT_UI_SELECT)
            machine().schedule_hard_reset();
        return;
    }
    device_t &device = *static_cast<device_t *>(ev->item_ref);
    int const count = bios_count(device);
    int bios;
    switch (ev->key)
    {
    case IPT_UI_SELECT:
        // A default of 0 means there is nothing to go back to, so the current choice stays.
        bios = device.default_bios();
        if (bios == 0)
            return;
        break;
    case IPT_UI_LEFT:
        if (count == 0)
            return;
        // BIOS numbers are taken to run from 1 to count, and stepping below 1 wraps to the last.
        // With three entries, left from 1 gives 0 and then 3.
        bios = device.system_bios() - 1;
        if (bios <= 0)
            bios = count;
        break;
    case IPT_UI_RIGHT:
        bios = device.system_bios() + 1;
        break;
    default:
        return;
    }
    // The wrap at the other end: with three entries, right from 3 gives 4 and then 1.
    if (bios > count)
        bios = 1;
    device.set_system_bios(u8(bios));
    // The options hold the choice counted from 0, as text, while the device counts from 1: BIOS 2
    // is stored as "1".
    std::string const value = std::to_string(bios - 1);
    // The root's choice belongs to the general BIOS option. A card's choice belongs to the slot it
    // sits in, so the option is looked up by the owner's tag, again without the colon. If no such
    // option is found, only the device itself changes.
    if (device.owner() == nullptr)
        machine().options().set_value(emu_options::OPTION_BIOS, value.c_str(), OPTION_PRIORITY_CMDLINE);
    else if (::slot_option *const slot = machine().options().find_slot_option(device.owner()->tag() + 1))
        slot->set_bios(std::string(value));
    reset(reset_options::keep_ref);
}

//-------------------------------------------------
//  Network devices
//-------------------------------------------------

menu_network_devices::menu_network_devices(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Network Devices"));
}

// Adds one row per network interface of the machine, with the description of the host interface
// whose id it holds. The dashes remain when no host interface has that id, as with -1 for none.
void menu_network_devices::populate()
{
    for (device_network_interface &network :
         device_interface_enumerator<device_network_interface>(machine().root_device()))
    {
        std::string description = "------";
        for (auto const &entry : get_netdev_list())
            if (entry->id == network.get_interface())
            {
                description = entry->description;
                break;
            }
        item_append(std::string(network.device().tag()), std::move(description), ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW,
                    &network);
    }
    item_append(menu_item_type::separator);
}

void menu_network_devices::handle(event const *ev)
{
    if (!ev || !ev->item_ref || (ev->key != IPT_UI_LEFT && ev->key != IPT_UI_RIGHT))
        return;
    device_network_interface &network = *static_cast<device_network_interface *>(ev->item_ref);
    // Interface numbers start at 0 and -1 stands for no interface, so left from 0 disconnects.
    int number = network.get_interface() + (ev->key == IPT_UI_LEFT ? -1 : 1);
    // Left from -1 gives -2, which wraps to the last host interface: with three of them, number 2.
    // With none, the result is -1 again.
    if (number == -2)
        number = netdev_count() - 1;
    network.set_interface(number);
    reset(reset_options::keep_ref);
}

//-------------------------------------------------
//  Plug-in switches
//-------------------------------------------------

menu_plugins_configure::menu_plugins_configure(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Plugins"));
}

// Saves the switches whenever the menu is destroyed, whether or not one was changed. Without a
// front-end manager there is nothing to save, and a failed write is only logged.
menu_plugins_configure::~menu_plugins_configure()
{
    zelk_machine_manager *const manager = front_end(machine());
    if (!manager)
        return;
    atomic_output_file file(machine().options().value(emu_options::OPTION_INIPATH));
    // open returns an error value, so true means failure, whereas write_whole returns true on
    // success; hence the negation on one side only.
    if (file.open("plugin.ini") || !write_whole(file, manager->plugins().output_ini()))
        osd_printf_error("Unable to write %s\n", "plugin.ini");
}

// Lists the plug-ins with their start state, leaving out entries of type library. If none remain,
// a disabled row says so.
void menu_plugins_configure::populate()
{
    bool any = false;
    if (zelk_machine_manager *const manager = front_end(machine()))
    {
        for (plugin_options::plugin &entry : manager->plugins().plugins())
        {
            if (entry.type == "library")
                continue;
            // The ref points at the characters of the entry's own name, and handle looks the
            // plug-in up by that string. The name must therefore not be changed or freed while the
            // row exists. The cast only satisfies the void pointer; nothing writes through it.
            item_append_on_off(entry.description, entry.start, 0, const_cast<char *>(entry.name.c_str()));
            any = true;
        }
    }
    if (!any)
        item_append(std::string(lang_translate("No plugins found")), ITEM_DISABLED, nullptr);
    item_append(menu_item_type::separator);
}

// Left, right and select all do the same, since a switch has just two states. The new state is
// kept in the manager's plug-in options until the destructor writes it out.
void menu_plugins_configure::handle(event const *ev)
{
    if (!ev || !ev->item_ref || (ev->key != IPT_UI_LEFT && ev->key != IPT_UI_RIGHT && ev->key != IPT_UI_SELECT))
        return;
    zelk_machine_manager *const manager = front_end(machine());
    if (!manager)
        return;
    if (plugin_options::plugin *const entry = manager->plugins().find(static_cast<char const *>(ev->item_ref)))
    {
        entry->start = !entry->start;
        reset(reset_options::keep_ref);
    }
}

//-------------------------------------------------
//  Export
//-------------------------------------------------

menu_export::menu_export(zelk_ui_manager &ui, render_container &container, std::vector<game_driver const *> &&list)
    : menu(ui, container), m_list(std::move(list))
{
    set_title(lang_translate("Export Displayed List to File"));
}

// The refs don't follow the order of the rows: 1 is XML with devices, 3 is XML without them and 2
// is plain text. handle decodes these numbers, so change both together.
void menu_export::populate()
{
    item_append(std::string(lang_translate("Export list in XML format (like -listxml)")), 0, item_ref(1));
    item_append(std::string(lang_translate("Export list in XML format (like -listxml, but exclude devices)")), 0,
                item_ref(3));
    item_append(std::string(lang_translate("Export list in TXT format (like -listfull)")), 0, item_ref(2));
    item_append(menu_item_type::separator);
}

// Returns a test that accepts the short names of the drivers in m_list and rejects null.
info_xml_creator::filter_func menu_export::filter() const
{
    // The set is shared rather than captured by value, so copies of the returned function don't
    // copy the names, and it stays valid independently of this menu. The transparent comparison
    // lets a string_view be looked up without building a string.
    auto names = std::make_shared<std::set<std::string, std::less<>>>();
    for (game_driver const *driver : m_list)
        names->insert(driver->name);
    return [names](char const *shortname, bool &done)
    {
        (void)done;
        return shortname && names->count(std::string_view(shortname)) != 0;
    };
}

// Finds a name, without its extension, that isn't in use in the UI folder. It tries exported
// first, then exported_0000 up to exported_9999, and gives nullopt when all are taken. The
// extension matters: an existing exported.xml doesn't block exported.txt.
std::optional<std::string> menu_export::free_name(char const *extension) const
{
    std::string const path = ui().options().value(ui_options::OPTION_UI_PATH);
    auto const taken = [&path, extension](std::string const &name)
    {
        emu_file file(path, OPEN_FLAG_READ);
        // A name counts as taken if the file can be opened for reading; open gives a false value
        // on success.
        return !file.open(name + extension);
    };
    if (!taken("exported"))
        return std::string("exported");
    for (int n = 0; n <= 9999; ++n)
    {
        std::string candidate = util::string_format("%s_%04d", "exported", n);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Chooses a free file name first, so that no time is spent on the output when there is nowhere to
// put it. The whole text is then built in memory and written in one go.
void menu_export::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT)
        return;
    std::uintptr_t const action = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    // Turns away rows whose ref isn't one of the three numbers, including rows with a null ref.
    if (action < 1 || action > 3)
        return;
    bool const xml = action != 2;
    char const *const extension = xml ? ".xml" : ".txt";
    std::optional<std::string> const name = free_name(extension);
    if (!name)
    {
        machine().popup_message(lang_translate("No free file name for the export in UI settings folder."));
        return;
    }

    std::string text;
    if (xml)
    {
        std::ostringstream stream;
        info_xml_creator creator(machine().options(), true);
        // The filter limits the output to the displayed list; the last argument is true only for
        // the row that keeps devices.
        creator.output(stream, filter(), action == 1);
        text = std::move(stream).str();
    }
    else
    {
        text = lang_translate("Name:             Description:\n");
        driver_enumerator drivers(machine().options());
        // Starts from nothing and includes only the listed drivers, so lines come out in the
        // enumerator's order rather than that of m_list, and a driver listed twice is written
        // once. Drivers that find doesn't know give a negative index and are skipped.
        drivers.exclude_all();
        for (game_driver const *driver : m_list)
        {
            int const index = driver_list::find(*driver);
            if (index >= 0)
                drivers.include(std::size_t(index));
        }
        // Short names are padded to 18 columns so that the descriptions line up.
        while (drivers.next())
            text += util::string_format("%-18s\"%s\"\n", drivers.driver().name, drivers.driver().type.fullname());
    }

    // Written under a temporary name and renamed only once complete.
    atomic_output_file file(ui().options().value(ui_options::OPTION_UI_PATH));
    if (file.open(*name + extension) || !write_whole(file, text))
    {
        osd_printf_error("Unable to write %s\n", *name + extension);
        return;
    }
    machine().popup_message(util::string_format(
        lang_translate(xml ? "%s.xml saved in UI settings folder." : "%s.txt saved in UI settings folder."), *name));
}

//-------------------------------------------------
//  Crosshairs
//-------------------------------------------------

menu_crosshair::menu_crosshair(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_proc_flags(PF_LRREPEAT);
    set_title(lang_translate("menu-crosshair", "Crosshair Options"));
}

// Applies a choice from the picture selector. Entry 0 is the built-in crosshair and entry n is
// m_pictures[n - 1], so with three pictures 0 to 3 are valid. A larger entry, or a record without
// a crosshair, is ignored.
void menu_crosshair::choose_picture(crosshair_item_data &data, std::size_t entry)
{
    if (!data.target_crosshair || entry > m_pictures.size())
        return;
    if (entry == 0)
        data.target_crosshair->set_default_bitmap();
    else
        data.target_crosshair->set_bitmap_name(m_pictures[entry - 1]);
    reset(reset_options::keep_ref);
}

// Appends to m_pictures the names of the PNG files on the crosshair path, without their extension,
// and sorts them for display. It doesn't clear the list first, so populate calls it only while the
// list is empty.
void menu_crosshair::find_pictures()
{
    file_enumerator path(machine().options().value(emu_options::OPTION_CROSSHAIRPATH));
    while (osd::directory::entry const *const entry = path.next())
    {
        std::string_view const name(entry->name);
        // The length test drops a file called just ".png", which would leave an empty name.
        if (name.size() > 4 && core_filename_ends_with(name, ".png"))
            m_pictures.emplace_back(name.substr(0, name.size() - 4));
    }
    // Uses the collation of the current global locale instead of byte order. The reference stays
    // valid after the temporary locale is gone because the global locale still holds the facet.
    auto const &collate = std::use_facet<std::collate<wchar_t>>(std::locale());
    std::stable_sort(m_pictures.begin(), m_pictures.end(),
                     [&collate](std::string const &a, std::string const &b)
                     {
                         std::wstring const wa = wstring_from_utf8(a), wb = wstring_from_utf8(b);
                         return collate.compare(wa.data(), wa.data() + wa.size(), wb.data(), wb.data() + wb.size()) < 0;
                     });
}

// Creates the records once, then on each rebuild reads the current values from the crosshairs and
// turns the records into rows.
void menu_crosshair::populate()
{
    // Indexed by the crosshair's mode, so the order must stay 0, 1, 2.
    char const *const vis_text[] = {"Never", "Always", "When moved"};
    auto const text = [](char const *s) { return lang_translate("menu-crosshair", s); };
    // Shows an arrow only on a side where the value can still move within its limits.
    auto const arrows = [](crosshair_item_data const &data)
    {
        u32 flags = 0;
        if (data.current_value > data.lowest)
            flags |= ITEM_LEFT_ARROW;
        if (data.current_value < data.highest)
            flags |= ITEM_RIGHT_ARROW;
        return flags;
    };

    // The rows' refs are the addresses of these elements, so the vector must not grow or be
    // rebuilt while rows or a picture selector refer to them. That is why it is filled only when
    // empty.
    if (m_records.empty())
    {
        for (int player = 0; player < CROSSHAIR_MAX_PLAYERS; ++player)
        {
            render_crosshair &crosshair = machine().crosshair().get_crosshair(player);
            if (!crosshair.is_used())
                continue;
            crosshair_item_data vis;
            vis.target_crosshair = &crosshair;
            vis.record_kind = CROSSHAIR_ITEM_VIS;
            vis.player_index = u8(player);
            vis.highest = 2;
            vis.default_value = 2;
            m_records.push_back(vis);
            crosshair_item_data pic;
            pic.target_crosshair = &crosshair;
            pic.record_kind = CROSSHAIR_ITEM_PIC;
            pic.player_index = u8(player);
            m_records.push_back(pic);
        }
        // Has no crosshair of its own, as the delay is shared by the players. It must be the last
        // record, because whether it is shown depends on the visibility records before it.
        crosshair_item_data autohide;
        autohide.record_kind = CROSSHAIR_ITEM_AUTO_TIME;
        autohide.highest = 50;
        autohide.default_value = 15;
        m_records.push_back(autohide);
    }
    if (m_pictures.empty())
        find_pictures();

    // Becomes true once some player's visibility is "When moved", the only mode for which the
    // delay row is shown.
    bool want_auto = false;
    for (crosshair_item_data &data : m_records)
    {
        switch (data.record_kind)
        {
        case CROSSHAIR_ITEM_VIS:
            data.current_value = data.target_crosshair->mode();
            // Keeps the index within the three texts of vis_text.
            if (data.current_value > 2)
                data.current_value = 2;
            want_auto = want_auto || data.current_value == 2;
            item_append(util::string_format(text("P%1$d Visibility"), data.player_index + 1),
                        std::string(text(vis_text[data.current_value])), arrows(data), &data);
            break;
        case CROSSHAIR_ITEM_PIC:
        {
            std::string const &name = data.target_crosshair->bitmap_name();
            data.previous_picture.clear();
            data.next_picture.clear();
            // 0 stands for the built-in crosshair and k + 1 for picture k, the same numbering as
            // in the selector's list and choose_picture.
            data.current_value = 0;
            u32 flags = 0;
            std::string subtext = name.empty() ? std::string(text("[built-in]")) : name;
            if (name.empty())
            {
                if (!m_pictures.empty())
                {
                    flags = ITEM_RIGHT_ARROW;
                    data.next_picture = m_pictures.front();
                }
            }
            else
            {
                auto const found = std::find(m_pictures.begin(), m_pictures.end(), name);
                if (found == m_pictures.end())
                {
                    flags = ITEM_RIGHT_ARROW;
                    if (!m_pictures.empty())
                        data.previous_picture = m_pictures.back();
                }
                else
                {
                    // The neighbours are worked out here so that handle needs no search. With
                    // three pictures and the second in use, k is 1, the neighbours are pictures 0
                    // and 2, and current_value is 2. For k = 0 previous_picture stays empty.
                    std::size_t const k = std::size_t(found - m_pictures.begin());
                    flags = ITEM_LEFT_ARROW;
                    if (k > 0)
                        data.previous_picture = m_pictures[k - 1];
                    if (k + 1 < m_pictures.size())
                    {
                        flags |= ITEM_RIGHT_ARROW;
                        data.next_picture = m_pictures[k + 1];
                    }
                    data.current_value = u32(k + 1);
                }
            }
            item_append(util::string_format(text("P%1$d Crosshair"), data.player_index + 1), std::move(subtext), flags,
                        &data);
            item_append(menu_item_type::separator);
            break;
        }
        default:
            if (!want_auto)
                break;
            data.current_value = machine().crosshair().auto_time();
            item_append(std::string(text("Auto-Hide Delay")), util::string_format(text("%1$d s"), data.current_value),
                        arrows(data), &data);
            item_append(menu_item_type::separator);
            break;
        }
    }
}

// Works out a new value for the numeric records and applies it only if it differs, so an unrelated
// key causes no rebuild. Picture records ignore that value and use the names prepared by populate.
void menu_crosshair::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    crosshair_item_data &data = *static_cast<crosshair_item_data *>(ev->item_ref);
    bool const shift = machine().input().code_value(input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH,
                                                               ITEM_MODIFIER_NONE, ITEM_ID_LSHIFT)) != 0;
    // Signed, so that a step below zero can be caught by the clamp instead of wrapping: 5 less 10
    // is -5, which becomes the lowest value. At the top, a delay of 45 plus 10 is 55, which
    // becomes 50.
    long long value = data.current_value;
    switch (ev->key)
    {
    case IPT_UI_RIGHT:
        value += shift ? 10 : 1;
        break;
    case IPT_UI_LEFT:
        value -= shift ? 10 : 1;
        break;
    case IPT_UI_SELECT:
        value = data.default_value;
        break;
    default:
        break;
    }
    value = std::clamp<long long>(value, data.lowest, data.highest);

    switch (data.record_kind)
    {
    case CROSSHAIR_ITEM_VIS:
        if (u32(value) != data.current_value)
        {
            data.target_crosshair->set_mode(u8(value));
            // Only "Always" makes the crosshair visible right away; "Never" and "When moved" both
            // start hidden.
            data.target_crosshair->set_visible(value == 1);
            reset(reset_options::keep_ref);
        }
        break;
    case CROSSHAIR_ITEM_AUTO_TIME:
        if (u32(value) != data.current_value)
        {
            machine().crosshair().set_auto_time(u16(value));
            reset(reset_options::keep_ref);
        }
        break;
    case CROSSHAIR_ITEM_PIC:
        if (ev->key == IPT_UI_RIGHT)
        {
            data.target_crosshair->set_bitmap_name(data.next_picture);
            reset(reset_options::keep_ref);
        }
        else if (ev->key == IPT_UI_LEFT)
        {
            data.target_crosshair->set_bitmap_name(data.previous_picture);
            reset(reset_options::keep_ref);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            // The built-in crosshair goes first, so an index in this list is exactly the entry
            // that choose_picture expects, and current_value marks the present choice.
            std::vector<std::string> choices;
            choices.reserve(m_pictures.size() + 1);
            choices.emplace_back(lang_translate("menu-crosshair", "[built-in]"));
            choices.insert(choices.end(), m_pictures.begin(), m_pictures.end());
            std::string title = ev->item ? ev->item->text() : std::string();
            // The callback holds this menu and a reference into m_records. Both stay valid because
            // this menu remains below the selector on the stack and the records aren't rebuilt. A
            // negative index changes nothing.
            stack_push(std::make_unique<menu_selector>(ui(), container(), std::move(title), std::move(choices),
                                                       int(data.current_value),
                                                       [this, &data](int index)
                                                       {
                                                           if (index >= 0)
                                                               choose_picture(data, std::size_t(index));
                                                       }));
        }
        break;
    default:
        break;
    }
}

} // namespace ui
