/*
 * Builds three views of the running machine. The two text views hand fill_layout() a callable that
 * produces their text, and pass key events on to handle_key(). The warning text is put together
 * section by section from the machine's flags and from the features each device type declares as
 * unemulated or imperfect. The image view instead appends ordinary menu rows, one group per image
 * device, and rebuilds them on each activation.
 */
#include "infomenus.h"

#include "machinfo.h"

#include "emu/device.h"
#include "emu/diimage.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/romload.h"
#include "emu/softlist.h"
#include "lib/util/strformat.h"

#include <set>
#include <sstream>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Flags that the start-up warnings report for the system itself.
constexpr u32 SYSTEM_WARNING_FLAGS = 0xe540;

} // namespace

menu_game_info::menu_game_info(zelk_ui_manager &ui, render_container &container) : menu_textbox(ui, container)
{
    // With custom navigation the keys reach handle(), which forwards them to handle_key() instead
    // of moving a selection.
    set_proc_flags(PF_CUSTOMNAV);
}

void menu_game_info::menu_activated()
{
    // Drops the old layout so that text which changed while another menu was in front is laid out
    // afresh.
    reset_layout();
}

void menu_game_info::handle(event const *ev)
{
    if (ev)
        handle_key(ev->key);
}

void menu_game_info::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    fill_layout(layout, width, lines, [this] { return ui().machine_info().game_info_string(); });
}

menu_warn_info::menu_warn_info(zelk_ui_manager &ui, render_container &container) : menu_textbox(ui, container)
{
    set_proc_flags(PF_CUSTOMNAV);
}

void menu_warn_info::handle(event const *ev)
{
    if (ev)
        handle_key(ev->key);
}

// General warnings come first, then a section for the system, then one for each device type with
// something to report. With nothing to report, no section headings are written.
std::string menu_warn_info::warning_text(zelk_ui_manager &ui)
{
    running_machine &machine = ui.machine();
    machine_info const &info = ui.machine_info();
    std::ostringstream buf;
    std::set<emu::detail::device_type_impl_base const *> reported;
    int const known_bad = machine.rom_load().known_bad_count();

    get_general_warnings(buf, machine, info.machine_flags(), info.unemulated_features(), info.imperfect_features());

    device_t &root = machine.root_device();
    bool first;
    if ((info.machine_flags() & SYSTEM_WARNING_FLAGS) || root.type().unemulated_features() ||
        root.type().imperfect_features())
    {
        // The device loop below starts at the root, so its type is marked here to keep it from
        // getting a second section.
        reported.insert(&root.type());
        if (known_bad)
            buf << '\n';
        buf << util::string_format(lang_translate("%1$s:\n"), root.name());
        get_system_warnings(buf, machine, info.machine_flags(), root.type().unemulated_features(),
                            root.type().imperfect_features());
        first = false;
    }
    else
        first = known_bad == 0;

    for (device_t &device : device_enumerator(root))
    {
        device_type type = device.type();
        // The features are tested before the insert, so only types with warnings enter the set.
        // Two devices of one type give a single section, under the name of the first.
        if (!(type.unemulated_features() || type.imperfect_features()) || !reported.insert(&type).second)
            continue;
        if (!first)
            buf << '\n';
        buf << util::string_format(lang_translate("%1$s:\n"), device.name());
        get_device_warnings(buf, type.unemulated_features(), type.imperfect_features());
        first = false;
    }
    return std::move(buf).str();
}

void menu_warn_info::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    fill_layout(layout, width, lines, [this] { return warning_text(ui()); });
}

menu_image_info::menu_image_info(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Media Image Information"));
}

void menu_image_info::menu_activated()
{
    // Images may have been changed from a menu above this one, so the rows are rebuilt while the
    // selected position is kept.
    reset(reset_options::keep_position);
}

void menu_image_info::populate()
{
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine().root_device()))
        image_info(image);
}

void menu_image_info::image_info(device_image_interface &image)
{
    if (image.exists())
    {
        // basename() may be null, in which case the row shows only the device's name.
        item_append(image.brief_instance_name(), image.basename() ? image.basename() : "", 0, nullptr);
        if (image.loaded_through_softlist())
        {
            software_info const &software = *image.software_entry();
            item_append(software.long_name(), std::string(), ITEM_DISABLED, nullptr);
            item_append(util::string_format("%1$s, %2$s", software.publisher(), software.year()), std::string(),
                        ITEM_DISABLED, nullptr);
            if (software.supported() == software_support::PARTIAL)
                item_append(std::string(lang_translate("Partially supported")), ITEM_DISABLED, nullptr);
            else if (software.supported() == software_support::NO)
                item_append(std::string(lang_translate("Not supported")), ITEM_DISABLED, nullptr);
        }
        if (image.is_writeable() && !image.keeps_changes())
            item_append(std::string(lang_translate("Read-only: changes are not saved")), ITEM_DISABLED, nullptr);
    }
    else
        item_append(image.brief_instance_name(), std::string(lang_translate("[empty]")), 0, nullptr);
    item_append(menu_item_type::separator);
}

} // namespace ui
