/*
 * Lists the input fields whose live state is marked as a toggle, under device headings, and flips,
 * steps or resets their values. populate collects the fields into m_toggle_fields and hands the
 * menu pointers to that vector's elements; handle casts them back to reach the field, and
 * jump_group turns them into an index. The elements must therefore stay where they are while items
 * refer to them. A changed value shows once reset has the list built again.
 */
#include "inputtoggle.h"

#include "confswitch.h"

#include "emu/device.h"
#include "lib/util/language.h"
#include "emu/machine.h"

#include <algorithm>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

menu_input_toggles::menu_input_toggles(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("menu-inputtoggle", "Toggle Inputs"));
}

void menu_input_toggles::populate()
{
    // Filled once and then kept, since filling the vector again could move the elements that item
    // references point to. While no toggle is found it stays empty and the ports are scanned anew.
    if (m_toggle_fields.empty())
    {
        for (auto const &port : machine().ioport().ports())
        {
            for (ioport_field *field = port.second->first_field(); field; field = field->next())
            {
                switch (field->type_class())
                {
                case INPUT_CLASS_KEYBOARD:
                case INPUT_CLASS_CONTROLLER:
                case INPUT_CLASS_MISC:
                    if (field->live().toggle)
                        m_toggle_fields.emplace_back(*field);
                    break;
                default:
                    break;
                }
            }
        }
    }

    device_t *previous = nullptr;
    bool appended = false;
    for (field_ref &ref : m_toggle_fields)
    {
        ioport_field &field = ref;
        if (!field.enabled())
            continue;
        // Compares with the last listed field alone, so fields of one device share a heading only
        // when no other device's field is listed between them.
        if (&field.device() != previous)
        {
            item_append(device_group_heading(field.device()), std::string(), ITEM_HEADING | ITEM_DISABLED, nullptr);
            previous = &field.device();
        }
        if (field.settings().empty())
        {
            // On means different from the default, not non-zero: with mask 0x10 and default 0x10,
            // a flip gives 0x00, which reads On.
            bool const on = field.live().value != field.defvalue();
            item_append(field.name(), std::string(on ? lang_translate("On") : lang_translate("Off")),
                        on ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW, &ref);
        }
        else
        {
            item_append(field.name(), setting_text(field), setting_arrows(field), &ref);
        }
        appended = true;
    }
    if (!appended)
        item_append(std::string(lang_translate("menu-inputtoggle", "[no toggle inputs are enabled]")), std::string(),
                    ITEM_DISABLED, nullptr);
    item_append(menu_item_type::separator);
}

void menu_input_toggles::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    field_ref &ref = *static_cast<field_ref *>(ev->item_ref);
    ioport_field &field = ref;
    bool const plain = field.settings().empty();
    auto const restore_default = [&]()
    {
        if (field.live().value != field.defvalue())
        {
            field.live().value = field.defvalue();
            reset(reset_options::keep_ref);
        }
    };
    switch (ev->key)
    {
    case IPT_UI_LEFT:
    case IPT_UI_RIGHT:
        if (plain)
            field.live().value ^= field.mask();
        else if (ev->key == IPT_UI_LEFT)
            field.select_previous_setting();
        else
            field.select_next_setting();
        reset(reset_options::keep_ref);
        break;
    case IPT_UI_SELECT:
        if (plain)
        {
            field.live().value ^= field.mask();
            reset(reset_options::keep_ref);
        }
        else
            restore_default();
        break;
    case IPT_UI_CLEAR:
        restore_default();
        break;
    case IPT_UI_PREV_GROUP:
        jump_group(ref, false);
        break;
    case IPT_UI_NEXT_GROUP:
        jump_group(ref, true);
        break;
    default:
        break;
    }
}

void menu_input_toggles::jump_group(field_ref const &current, bool next)
{
    // current must be an element of the vector, as the index is its distance from the first one.
    std::size_t const index = std::size_t(&current - m_toggle_fields.data());
    if (index >= m_toggle_fields.size())
        return;
    device_t const *const device = &current.get().device();
    auto const enabled = [this](std::size_t i) { return m_toggle_fields[i].get().enabled(); };
    auto const device_of = [this](std::size_t i) { return &m_toggle_fields[i].get().device(); };
    field_ref *target = nullptr;
    if (next)
    {
        for (std::size_t i = index + 1; i < m_toggle_fields.size() && !target; ++i)
            if (enabled(i) && device_of(i) != device)
                target = &m_toggle_fields[i];
    }
    else
    {
        // Example with fields of devices A A B B, all enabled, from index 3: i falls to 2, where
        // the field before it belongs to A, then to 1; the second loop goes on to 0, the first
        // enabled field of A.
        std::size_t i = index;
        while (i > 0 && (!enabled(i - 1) || device_of(i - 1) == device))
            --i;
        if (i == 0)
            return;
        std::size_t earliest = --i;
        device_t const *const other = device_of(i);
        while (i > 0 && device_of(i - 1) == other)
        {
            --i;
            if (enabled(i))
                earliest = i;
        }
        target = &m_toggle_fields[earliest];
    }
    if (!target)
        return;
    set_selection(target);
    // Starts the view two rows above the selection, which keeps the device heading just over it in
    // sight; near the top it stops at 0.
    m_first_shown = std::max(m_selected_index - 2, 0);
}

void menu_input_toggles::menu_activated()
{
    reset(reset_options::keep_ref);
}

} // namespace ui
