/*
 * Lists the loadable image devices of the running machine and opens a control menu for the one
 * chosen. populate() walks the device tree and stores each image's pointer as its row's reference;
 * handle() casts it back and pushes either the floppy menu or the general one. The warning text
 * given at construction also acts as a mode: when it is not empty, the last row starts the system
 * instead of resetting it, and is held back while required media are missing.
 */
#include "filemngr.h"
#include "utils.h"

#include "imgcntrl.h"

#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/softlist.h"
#include "lib/util/strformat.h"

#include <cstdint>
#include <set>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// Shares the reference slot with the image rows, whose references are device pointers.
void *const RESET_REF = item_ref(1);

} // namespace

// Null warnings become an empty string, which populate() takes as an ordinary opening.
menu_file_manager::menu_file_manager(zelk_ui_manager &ui, render_container &container, char const *warnings)
    : menu(ui, container), m_warnings(warnings ? warnings : "")
{
    set_title(lang_translate("File Manager"));
}

void menu_file_manager::force_file_manager(zelk_ui_manager &ui, render_container &container, char const *warnings)
{
    global_state &state = get_global_state(ui);
    // The stack is emptied first, so no earlier menu is left beneath this one.
    state.stack_reset();
    auto manager = std::make_unique<menu_file_manager>(ui, container, warnings);
    // Must be set before the push, which gives the pointer away.
    manager->set_special_main_menu(true);
    state.stack_push(std::move(manager));
    ui.show_menu();
    ui.machine().pause();
}

// Gives the two columns of a row. An image "game" from part "flop1" with part_id "Disk A" reads
// "game (flop1: Disk A)"; without a part name only "game" is shown, and an empty device shows
// dashes.
void menu_file_manager::fill_image_line(device_image_interface &image, std::string &instance, std::string &filename)
{
    instance = util::string_format("%s (%s)", image.instance_name(), image.brief_instance_name());
    if (image.basename())
    {
        filename = image.basename();
        software_part const *const part = image.part_entry();
        if (part && !part->name().empty())
        {
            filename.append(" (").append(part->name());
            if (char const *const part_id = image.get_feature("part_id"))
                filename.append(": ").append(part_id);
            filename.append(")");
        }
    }
    else
        filename = "---";
}

void menu_file_manager::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_file_manager::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                      float y2)
{
    (void)selectedref;
    // This is the path of the device last opened from this menu, not of the highlighted row, so
    // the box has no path until one has been chosen.
    char const *const path = m_selected_device ? m_selected_device->filename() : nullptr;
    extra_text_render(top, bottom, x1, y1, x2, y2, std::string_view(),
                      path ? std::string_view(path) : std::string_view());
}

void menu_file_manager::populate()
{
    if (!m_warnings.empty())
        item_append(std::string(m_warnings), ITEM_DISABLED, nullptr);

    // Holds the tags of owners and of listed images alike, so no tag is handled twice.
    std::set<std::string> handled;
    bool missing_mandatory = false;
    for (device_t &owner : device_enumerator(machine().root_device()))
    {
        if (!handled.insert(owner.tag()).second)
            continue;
        bool heading = false;
        for (device_image_interface &image : device_interface_enumerator<device_image_interface>(owner))
        {
            device_t &device = image.device();
            device_t *const image_owner = device.owner();
            if (!image.user_loadable())
                continue;
            // Only images directly owned by this device go under its heading; the others wait for
            // their own owner's turn.
            bool const same_owner =
                image_owner ? std::string_view(image_owner->tag()) == owner.tag() : &device == &owner;
            // The owner test must come first: inserting the tag of an image that belongs elsewhere
            // would keep it from being listed later.
            if (!same_owner || !handled.insert(device.tag()).second)
                continue;
            if (!image.basename() && image.must_be_loaded())
                missing_mandatory = true;
            // The heading is added with the first image that qualifies, so owners without one get
            // no empty heading. The tag ":ext" gives "[root:ext]".
            if (!heading)
            {
                item_append(util::string_format(lang_translate("[root%1$s]"), owner.tag()), std::string(),
                            ITEM_HEADING | ITEM_DISABLED, nullptr);
                heading = true;
            }
            std::string instance;
            std::string filename;
            fill_image_line(image, instance, filename);
            // Stored as a device_image_interface pointer; handle() must cast back to exactly that
            // type, as a void pointer carries no adjustment between base classes.
            item_append(std::move(instance), std::move(filename), 0, &image);
        }
    }

    item_append(menu_item_type::separator);
    // With warnings and a required image still missing, neither row is added, so the system cannot
    // be started from here.
    if (m_warnings.empty())
        item_append(std::string(lang_translate("Reset System")), 0, RESET_REF);
    else if (!missing_mandatory)
        item_append(std::string(lang_translate("Start System")), 0, RESET_REF);
}

void menu_file_manager::handle(event const *ev)
{
    if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
        return;
    // Must be tested before the cast below, because this reference is not a device.
    if (ev->item_ref == RESET_REF)
    {
        machine().schedule_hard_reset();
        return;
    }
    m_selected_device = static_cast<device_image_interface *>(ev->item_ref);
    if (dynamic_cast<floppy_image_device *>(m_selected_device))
        stack_push(std::make_unique<menu_control_floppy_image>(ui(), container(), *m_selected_device));
    else
        stack_push(std::make_unique<menu_control_device_image>(ui(), container(), *m_selected_device));
    // The mounted names change underneath.
    reset(reset_options::keep_position);
}

} // namespace ui
