/*
 * Lets the card in each slot be rotated with left and right and writes the choice into the
 * machine's options. rotate_slot_device picks a name; set_slot_device records the present choices,
 * specifies the new one, applies saved choices that differ, and resets the menu so that populate
 * builds a new m_config. The item refs point to slots inside m_config and die with it, so whatever
 * must last longer, the saved values and the rotation state, is kept by device tag.
 */
#include "slotopt.h"

#include "confswitch.h"
#include "devopt.h"

#include "emu/emuopts.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <algorithm>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

menu_slot_devices::menu_slot_devices(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Slot Devices"));
}

// Defined here because the header only declares machine_config, and destroying the unique_ptr
// needs the complete type.
menu_slot_devices::~menu_slot_devices() = default;

// A fixed slot ignores the options. For others an existing option decides even when its value is
// empty, so a slot emptied on purpose does not fall back to its default card. An empty choice
// gives null. The + 1 skips the colon that starts a device tag.
device_slot_interface::slot_option const *menu_slot_devices::get_current_option(device_slot_interface &slot) const
{
    std::string current;
    if (slot.fixed())
    {
        if (!slot.default_option())
            return nullptr;
        current = slot.default_option();
    }
    else
    {
        ::slot_option const *const option = machine().options().find_slot_option(slot.device().tag() + 1);
        if (option)
            current = option->value();
        else if (slot.default_option())
            current = slot.default_option();
    }
    return current.empty() ? nullptr : slot.option(current.c_str());
}

void menu_slot_devices::populate()
{
    m_config = std::make_unique<machine_config>(machine().system(), machine().options());
    for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(m_config->root_device()))
    {
        bool const selectable = slot.has_selectable_options();
        std::string text = "------";
        if (device_slot_interface::slot_option const *const option = get_current_option(slot))
            text = selectable ? std::string(option->name())
                              : util::string_format(lang_translate("%s [internal]"), option->name());
        item_append(std::string(slot.device().tag() + 1), std::move(text),
                    selectable ? (ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW) : ITEM_DISABLED, &slot);
    }
    append_reset_system(*this);
}

void menu_slot_devices::handle(event const *ev)
{
    // The reset row's ref is not a slot, so that row has to be dealt with before the cast below.
    if (!ev || !ev->item_ref || handle_reset_system(*ev, machine()))
        return;
    device_slot_interface &slot = *static_cast<device_slot_interface *>(ev->item_ref);
    if (ev->key == IPT_UI_LEFT)
        rotate_slot_device(slot, STEP_BACKWARD);
    else if (ev->key == IPT_UI_RIGHT)
        rotate_slot_device(slot, STEP_FORWARD);
    else if (ev->key == IPT_UI_SELECT)
    {
        if (device_slot_interface::slot_option const *const option = get_current_option(slot))
            stack_push(std::make_unique<menu_device_config>(ui(), container(), &slot, option));
    }
}

void menu_slot_devices::rotate_slot_device(device_slot_interface &slot, step_t step)
{
    // The tag is compared, not the slot's address, because each populate creates new slot objects.
    // The list is rebuilt only when another slot is rotated.
    if (m_rotation_slot != slot.device().tag())
    {
        device_slot_interface::slot_option const *const current = get_current_option(slot);
        m_rotation_list.assign(1, std::string());
        for (auto const &option : slot.option_list())
            if (option.second->selectable())
                m_rotation_list.emplace_back(option.second->name());
        std::sort(m_rotation_list.begin(), m_rotation_list.end());
        std::string const name = current ? current->name() : "";
        // A current card that is not selectable is not in the list, which leaves the position at
        // the list's size. From there forward goes to entry 0, the empty slot, and backward to the
        // last name.
        m_rotation_pos =
            std::size_t(std::find(m_rotation_list.begin(), m_rotation_list.end(), name) - m_rotation_list.begin());
        m_rotation_slot = slot.device().tag();
    }

    std::size_t const count = m_rotation_list.size();
    if (step == STEP_FORWARD)
        m_rotation_pos = (m_rotation_pos >= count - 1) ? 0 : m_rotation_pos + 1;
    else
        m_rotation_pos = (m_rotation_pos == 0 || m_rotation_pos >= count) ? count - 1 : m_rotation_pos - 1;
    // The position has already moved on, so if the options refuse this name the next press tries
    // the one after it.
    set_slot_device(slot, m_rotation_list[m_rotation_pos]);
}

// Entries of slots missing from the present configuration are left in place. That is how a choice
// survives while the card that brings its slot is out.
void menu_slot_devices::record_current_options()
{
    for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(m_config->root_device()))
    {
        if (!slot.has_selectable_options())
            continue;
        char const *const name = slot.device().tag() + 1;
        if (::slot_option const *const option = machine().options().find_slot_option(name))
            m_saved_values[name] = option->specified_value();
    }
}

// Stops after one successful change, because specifying a card can alter which slot options exist;
// the caller repeats the call until nothing changes. A refused value is passed over and does not
// count as a change.
bool menu_slot_devices::try_refresh_current_options()
{
    for (auto const &[name, value] : m_saved_values)
    {
        ::slot_option *const option = machine().options().find_slot_option(name);
        if (!option || option->specified_value() == value)
            continue;
        try
        {
            option->specify(value, true);
            return true;
        }
        catch (options_exception const &)
        {
        }
    }
    return false;
}

void menu_slot_devices::set_slot_device(device_slot_interface &slot, std::string_view value)
{
    record_current_options();
    char const *const name = slot.device().tag() + 1;
    ::slot_option *const option = machine().options().find_slot_option(name);
    if (!option)
        return;
    try
    {
        option->specify(value, true);
    }
    catch (options_exception const &error)
    {
        ui().popup_time(3, "%s", error.message());
        return;
    }
    // The old choice was recorded above; left in the map, it would be applied again below and undo
    // the new one.
    m_saved_values.erase(name);

    // Saved values of slots that came back are applied again, a bounded number of times: two
    // choices that keep undoing each other would otherwise never end.
    std::size_t const limit = 16 * (m_saved_values.size() + 1);
    // With three saved values the limit is 64 calls, and the last call that finds nothing to
    // change is counted too.
    std::size_t calls = 0;
    bool changed = true;
    while (changed && calls < limit)
    {
        changed = try_refresh_current_options();
        ++calls;
    }
    if (changed)
        osd_printf_error("Slot device choices did not settle\n");
    reset(reset_options::keep_position);
}

void menu_slot_devices::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // One border of gap under the menu, then a box of one text line between two borders.
    // custom_render relies on this sum.
    set_custom_space(0.0f, 3.0f * m_border_y + m_line_h);
}

void menu_slot_devices::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                      float y2)
{
    (void)top, (void)y1;
    if (!selectedref || selectedref == RESET_SYSTEM_REF)
        return;
    device_slot_interface &slot = *static_cast<device_slot_interface *>(selectedref);
    device_slot_interface::slot_option const *const option = get_current_option(slot);
    std::string const text = option ? std::string(option->devtype().fullname()) : lang_translate("[empty slot]");

    ui_colors const &colors = ui().colors();
    text_layout layout = create_layout(1.0f, text_layout::text_justify::CENTER, text_layout::word_wrapping::TRUNCATE);
    layout.add_text(text, text_layout::char_style{colors.text_color(), rgb_t(0), 1.0f});
    // The box is at least as wide as the menu and grows with a longer device name, centred on the
    // screen in both cases.
    float const width = std::max(x2 - x1 - 2.0f * m_border_x, layout.actual_width());
    ui().draw_outlined_box(container(), 0.5f - 0.5f * width - m_border_x, y2 + m_border_y,
                           0.5f + 0.5f * width + m_border_x, y2 + bottom, colors.background_color());
    ui().draw_text_full(container(), text, 0.5f - 0.5f * width, y2 + 2.0f * m_border_y, width,
                        zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::TRUNCATE,
                        zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                        nullptr, m_line_h);
}

} // namespace ui
