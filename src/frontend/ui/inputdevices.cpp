#include "inputdevices.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdlib.h"
#include "emu/render/render.h"
#include "lib/util/strformat.h"

#include <algorithm>

namespace ui
{

namespace
{

char const *dev_text(char const *text)
{
    return util::lang_translate("menu-inputdev", text);
}

constexpr input_device_class LISTED_CLASSES[] = {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_MOUSE, DEVICE_CLASS_LIGHTGUN,
                                                 DEVICE_CLASS_JOYSTICK};

bool is_axis(input_device_item const &item) noexcept
{
    return item.item_class() == ITEM_CLASS_ABSOLUTE || item.item_class() == ITEM_CLASS_RELATIVE;
}

s32 item_value(input_device_item &item)
{
    switch (item.item_class())
    {
    case ITEM_CLASS_ABSOLUTE:
        return item.read_as_absolute(ITEM_MODIFIER_NONE);
    case ITEM_CLASS_RELATIVE:
        return item.read_as_relative(ITEM_MODIFIER_NONE);
    default:
        return item.read_as_switch(ITEM_MODIFIER_NONE);
    }
}

// One device: its items with live values, the selected item's token and, for axes, a bar.
class menu_input_device : public menu
{
public:
    menu_input_device(zelk_ui_manager &ui, render_container &container, input_device &device)
        : menu(ui, container), device(device)
    {
        set_title(util::string_format(dev_text("%1$s (%2$s %3$d)"), device.name(), device.classobj().name(),
                                      device.devindex() + 1));
    }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override
    {
        menu::recompute_metrics(width, height, aspect);
        reserve_bottom();
    }

    void populate() override
    {
        item_append(std::string(dev_text("Copy Device ID")), 0, nullptr);
        item_append(menu_item_type::separator);
        for (int id = ITEM_ID_FIRST_VALID; id <= int(device.highest_item()); ++id)
        {
            input_device_item *const item = device.item(input_item_id(id));
            if (!item)
                continue;
            if (is_axis(*item))
                has_axes = true;
            item_append(std::string(item->name()), util::string_format("%d", item_value(*item)), 0, item);
        }
        item_append(menu_item_type::separator);
        reserve_bottom();
    }

    void handle(event const *ev) override
    {
        if (ev && ev->key == IPT_UI_SELECT && ev->item && !items().empty() && ev->item == &items()[0])
        {
            if (osd_set_clipboard_text(device.id()))
                machine().popup_message(util::lang_translate("Error copying device ID to clipboard"));
            else
                machine().popup_message(util::lang_translate("Copied device ID to clipboard"));
        }
        // Values are rewritten in place each frame, so they stay live without a rebuild.
        for (menu_item &row : m_items)
            if (row.ref())
            {
                std::string value = util::string_format("%d", item_value(*static_cast<input_device_item *>(row.ref())));
                if (value != row.subtext())
                    row.set_subtext(std::move(value));
            }
    }

    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override
    {
        (void)top;
        (void)y1;
        if (!selectedref)
            return;
        input_device_item &item = *static_cast<input_device_item *>(selectedref);
        input_code code = item.code();
        if (!device.classobj().multi())
            code.set_device_index(0);
        std::string const token = machine().input().code_to_token(code);

        float const width =
            std::max(x2 - x1, std::min(1.0f, ui().get_string_width(token, m_line_h) + 2.0f * m_gutter_w));
        ui_colors const &colors = ui().colors();
        ui().draw_outlined_box(container(), (1.0f - width) * 0.5f, y2 + m_border_y, (1.0f + width) * 0.5f, y2 + bottom,
                               colors.background_color());
        ui().draw_text_full(container(), token, (1.0f - width) * 0.5f, y2 + 2.0f * m_border_y, width,
                            zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::TRUNCATE,
                            zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                            nullptr, m_line_h);

        if (!is_axis(item))
            return;
        float const value = float(item.item_class() == ITEM_CLASS_ABSOLUTE ? item.read_as_absolute(ITEM_MODIFIER_NONE)
                                                                           : item.read_as_relative(ITEM_MODIFIER_NONE));
        float const left = x1 + m_gutter_w, right = x2 - m_gutter_w, centre = (x1 + x2) * 0.5f;
        float const bar_top = y2 + 2.0f * m_border_y + 1.2f * m_line_h;
        float const bar_bottom = y2 + 2.0f * m_border_y + 1.8f * m_line_h;
        rgb_t const fg = colors.text_color();
        u32 const flags = 0x100; // alpha blending
        if (value > 0.0f)
            container().add_quad(centre, bar_top, std::min(right, centre + (value / 65536.0f) * (right - centre)),
                                 bar_bottom, fg, nullptr, flags);
        else if (value < 0.0f)
            container().add_quad(std::max(left, centre + (value / 65536.0f) * (centre - left)), bar_top, centre,
                                 bar_bottom, fg, nullptr, flags);
        container().add_line(left, bar_top, right, bar_top, 0.002f, fg, flags);
        container().add_line(right, bar_top, right, bar_bottom, 0.002f, fg, flags);
        container().add_line(right, bar_bottom, left, bar_bottom, 0.002f, fg, flags);
        container().add_line(left, bar_bottom, left, bar_top, 0.002f, fg, flags);
        container().add_line(centre, bar_top, centre, bar_bottom, 0.002f, fg, flags);
    }

private:
    void reserve_bottom() { set_custom_space(0.0f, (has_axes ? 2.0f : 1.0f) * m_line_h + 3.0f * m_border_y); }

    input_device &device;
    bool has_axes = false;
};

} // namespace

menu_input_devices::menu_input_devices(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(dev_text("Input Devices"));
}

void menu_input_devices::populate()
{
    bool any = false;
    for (input_device_class devclass : LISTED_CLASSES)
    {
        input_class &cls = machine().input().device_class(devclass);
        if (!cls.enabled())
            continue;
        bool heading = false;
        for (int index = 0; index <= cls.highest_index(); ++index)
        {
            input_device *const device = cls.device(index);
            if (!device)
                continue;
            if (!heading)
            {
                item_append(std::string(cls.name()), std::string(), ITEM_DISABLED | ITEM_HEADING, nullptr);
                heading = true;
            }
            item_append(util::string_format("%d", index + 1), std::string(device->name()), 0, device);
            any = true;
        }
    }
    if (!any)
        item_append(std::string(dev_text("[no input devices are enabled]")), ITEM_DISABLED, nullptr);
    item_append(menu_item_type::separator);
}

void menu_input_devices::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    input_device &selected = *static_cast<input_device *>(ev->item_ref);
    input_device_class const own = selected.device_class();
    auto class_at = [this](int index) -> input_device *
    { return static_cast<input_device *>(items()[std::size_t(index)].ref()); };
    int const count = int(items().size());
    switch (ev->key)
    {
    case IPT_UI_SELECT:
        stack_push(std::make_unique<menu_input_device>(ui(), container(), selected));
        break;
    case IPT_UI_NEXT_GROUP:
        for (int i = selected_index() + 1; i < count; ++i)
            if (input_device *const device = class_at(i); device && device->device_class() != own)
            {
                m_selected_index = i;
                break;
            }
        break;
    case IPT_UI_PREV_GROUP:
    {
        int found = -1;
        input_device_class group = own;
        for (int i = selected_index() - 1; i >= 0; --i)
        {
            input_device *const device = class_at(i);
            if (!device || device->device_class() == own)
            {
                if (found < 0 || !device)
                    continue;
                break; // back in the selected class above the previous group
            }
            if (found < 0)
                group = device->device_class();
            else if (device->device_class() != group)
                break;
            found = i;
        }
        if (found >= 0)
            m_selected_index = found;
        break;
    }
    default:
        break;
    }
}

} // namespace ui
