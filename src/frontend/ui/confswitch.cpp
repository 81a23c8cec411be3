#include "confswitch.h"

#include "emu/device.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

std::string device_group_heading(device_t const &device)
{
    if (device.owner())
        return util::string_format(lang_translate("%1$s [root%2$s]"), device.name(), device.tag());
    return util::string_format(lang_translate("[root%1$s]"), device.tag());
}

u32 setting_arrows(ioport_field const &field)
{
    u32 flags = 0;
    if (field.has_previous_setting())
        flags |= menu::ITEM_LEFT_ARROW;
    if (field.has_next_setting())
        flags |= menu::ITEM_RIGHT_ARROW;
    return flags;
}

std::string setting_text(ioport_field const &field)
{
    char const *const name = field.setting_name();
    return name ? std::string(name) : std::string();
}

void append_reset_system(menu &menu)
{
    menu.item_append(menu_item_type::separator);
    menu.item_append(std::string(lang_translate("Reset System")), std::string(), 0, RESET_SYSTEM_REF);
}

bool handle_reset_system(menu::event const &ev, running_machine &machine)
{
    if (ev.item_ref != RESET_SYSTEM_REF)
        return false;
    if (ev.key == IPT_UI_SELECT)
        machine.schedule_hard_reset();
    return true;
}

//-------------------------------------------------
//  The shared menu
//-------------------------------------------------

menu_confswitch::switch_group_descriptor::switch_group_descriptor(ioport_field const &field,
                                                                  ioport_diplocation const &loc) noexcept
    : name(loc.name().c_str()), owner(&field.device())
{
}

bool menu_confswitch::switch_group_descriptor::matches(ioport_field const &field,
                                                       ioport_diplocation const &loc) const noexcept
{
    return owner == &field.device() && loc.name() == name;
}

unsigned menu_confswitch::switch_group_descriptor::switch_count() const noexcept
{
    return used ? 32U - unsigned(std::countl_zero(used)) : 0U;
}

menu_confswitch::menu_confswitch(zelk_ui_manager &ui, render_container &container, ioport_type type)
    : menu(ui, container), m_field_type(type)
{
}

bool menu_confswitch::location_drives_switch(ioport_field const &field, std::size_t index) noexcept
{
    ioport_diplocation const &loc = field.diplocations()[index];
    return loc.number() >= 1 && loc.number() <= 32 && index < std::size_t(std::popcount(field.mask()));
}

menu_confswitch::switch_group_descriptor *menu_confswitch::find_group(ioport_field const &field,
                                                                      ioport_diplocation const &loc) noexcept
{
    for (switch_group_descriptor &group : m_groups)
        if (group.matches(field, loc))
            return &group;
    return nullptr;
}

void menu_confswitch::find_fields()
{
    for (auto const &port : machine().ioport().ports())
    {
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
        {
            if (field->type() != m_field_type)
                continue;
            m_field_list.emplace_back(*field);
            auto const &locations = field->diplocations();
            for (std::size_t i = 0; i < locations.size(); ++i)
            {
                ioport_diplocation const &loc = locations[i];
                // A switch outside the bank, or one for which the mask has no bit left, is left
                // out of the picture; the field itself is still listed.
                if (!location_drives_switch(*field, i))
                {
                    if (loc.number() < 1 || loc.number() > 32)
                        osd_printf_error("DIP location %s:%d of field %s is outside 1 to 32\n", loc.name(),
                                         int(loc.number()), field->name());
                    else
                        osd_printf_error("DIP location %s:%d of field %s has no bit of the field's mask\n", loc.name(),
                                         int(loc.number()), field->name());
                    continue;
                }
                if (!find_group(*field, loc))
                    m_groups.emplace_back(*field, loc);
            }
        }
    }
}

void menu_confswitch::populate()
{
    if (m_field_list.empty())
        find_fields();

    for (switch_group_descriptor &group : m_groups)
        group.used = group.state = 0;
    m_active_groups = 0;

    device_t *previous = nullptr;
    for (field_descriptor const &desc : m_field_list)
    {
        ioport_field &field = desc.field;
        if (!field.enabled())
            continue;

        if (!field.settings().empty())
        {
            if (&field.device() != previous)
                item_append(device_group_heading(field.device()), std::string(), ITEM_HEADING | ITEM_DISABLED, nullptr);
            item_append(field.name(), setting_text(field), setting_arrows(field), &field);
            previous = &field.device();
        }

        auto const &locations = field.diplocations();
        if (locations.empty())
            continue;
        ioport_field::user_settings settings;
        field.get_user_settings(settings);
        ioport_value remaining = field.mask();
        for (std::size_t i = 0; i < locations.size(); ++i)
        {
            if (!location_drives_switch(field, i))
                continue;
            ioport_diplocation const &loc = locations[i];
            switch_group_descriptor *const group = find_group(field, loc);
            if (!group)
                continue;
            if (!group->used)
                ++m_active_groups;
            ioport_value const bit = remaining & (~remaining + 1U);
            unsigned const n = loc.number() - 1U;
            group->switches[n].field = &field;
            group->switches[n].bit = bit;
            group->used |= u32(1) << n;
            if (bool(settings.value & bit) != loc.inverted())
                group->state |= u32(1) << n;
            remaining &= ~bit;
        }
    }

    append_reset_system(*this);
}

void menu_confswitch::handle(event const *ev)
{
    if (!ev || !ev->item_ref || handle_reset_system(*ev, machine()))
        return;

    ioport_field &field = *static_cast<ioport_field *>(ev->item_ref);
    switch (ev->key)
    {
    case IPT_UI_LEFT:
        field.select_previous_setting();
        reset(reset_options::keep_ref);
        break;
    case IPT_UI_RIGHT:
        field.select_next_setting();
        reset(reset_options::keep_ref);
        break;
    case IPT_UI_SELECT:
    {
        ioport_field::user_settings settings;
        field.get_user_settings(settings);
        settings.value = field.defvalue();
        field.set_user_settings(settings);
        reset(reset_options::keep_ref);
        break;
    }
    case IPT_UI_NEXT_GROUP:
        next_group();
        break;
    case IPT_UI_PREV_GROUP:
        previous_group();
        break;
    default:
        break;
    }
}

void menu_confswitch::next_group()
{
    int const count = int(m_items.size());
    int h = m_selected_index + 1;
    while (h < count && m_items[h].ref())
        ++h;
    if (h >= count || h + 1 >= count || m_items[h + 1].ref() == RESET_SYSTEM_REF)
        return;
    m_selected_index = h + 1;
    m_first_shown = h - 1;
}

void menu_confswitch::previous_group()
{
    if (m_selected_index <= 0)
        return;
    int a = m_selected_index - 1;
    while (a >= 0 && m_items[a].ref())
        --a;
    if (a <= 0)
        return;
    int b = a - 1;
    while (b >= 0 && m_items[b].ref())
        --b;
    if (b < 0)
        return;
    m_selected_index = b + 1;
    m_first_shown = b > 0 ? b - 1 : 0;
}

void menu_confswitch::menu_activated()
{
    reset(reset_options::keep_ref);
}

//-------------------------------------------------
//  DIP switches, with the banks drawn
//-------------------------------------------------

namespace
{

constexpr float BANK_HEIGHT = 1.6f;   // lines
constexpr float BANK_SPACING = 0.32f; // lines
constexpr float NUB_HEIGHT = 0.64f;   // lines

} // namespace

menu_settings_dip_switches::menu_settings_dip_switches(zelk_ui_manager &ui, render_container &container)
    : menu_confswitch(ui, container, IPT_DIPSWITCH)
{
    set_title(lang_translate("DIP Switches"));
}

float menu_settings_dip_switches::bottom_space() const noexcept
{
    if (!m_visible_groups)
        return 0.0f;
    float const v = float(m_visible_groups);
    return (v - 1.0f) * BANK_SPACING * m_line_h + v * BANK_HEIGHT * m_line_h + 3.0f * m_border_y;
}

void menu_settings_dip_switches::populate()
{
    menu_confswitch::populate();
    if (!m_active_groups)
    {
        m_visible_groups = 0;
        set_custom_space(0.0f, 0.0f);
        return;
    }
    m_group_top.resize(m_groups.size());
    m_visible_groups = m_active_groups;
    float const pitch = (BANK_HEIGHT + BANK_SPACING) * m_line_h;
    if (float(m_active_groups) * pitch > 0.7f)
        m_visible_groups = pitch > 0.0f ? unsigned(std::floor(0.7f / pitch)) : 0U;
    set_custom_space(0.0f, bottom_space());
}

void menu_settings_dip_switches::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu_confswitch::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, bottom_space());
}

void menu_settings_dip_switches::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                               float y2)
{
    (void)top, (void)y1;
    if (!m_visible_groups)
        return;

    ui_colors const &colors = ui().colors();
    float const lh = m_line_h;
    float const aspect = machine().render().ui_aspect(&container());
    m_cell_width = 0.8f * lh * aspect;

    float width = 0.0f;
    unsigned most = 0;
    for (switch_group_descriptor const &group : m_groups)
    {
        if (!group.used)
            continue;
        most = std::max(most, group.switch_count());
        float const candidate = float(most) * m_cell_width + ui().get_string_width(group.name, lh) + lh * aspect;
        width = std::min(1.0f - 2.0f * m_border_x, std::max(width, candidate));
    }

    float const box_width = std::max(x2 - x1, width + 2.0f * m_border_x);
    float const box_left = (1.0f - box_width) * 0.5f;
    ui().draw_outlined_box(container(), box_left, y2 + m_border_y, box_left + box_width, y2 + bottom,
                           colors.background_color());

    float const left = (1.0f - width) * 0.5f;
    float const bank_x = left + width - float(most) * m_cell_width;
    float const label_width = width - float(most) * m_cell_width - lh * aspect;
    m_nub_width = NUB_HEIGHT * lh * aspect;
    float const inset = (m_cell_width + 0.001f - m_nub_width) * 0.5f;
    m_first_nub_x = bank_x + inset;
    float const margin = 0.08f * lh;
    m_travel_height = BANK_HEIGHT * lh - 2.0f * margin;

    ioport_field const *selected = nullptr;
    if (selectedref && selectedref != RESET_SYSTEM_REF)
        selected = static_cast<ioport_field const *>(selectedref);

    u32 const blend = BLENDMODE_ALPHA << PRIMFLAG_BLENDMODE_SHIFT;
    unsigned drawn = 0;
    for (std::size_t index = 0; index < m_groups.size() && drawn < m_visible_groups; ++index)
    {
        switch_group_descriptor const &group = m_groups[index];
        if (!group.used)
            continue;
        float const y = y2 + 2.0f * m_border_y + (BANK_HEIGHT + BANK_SPACING) * lh * float(drawn);
        ++drawn;

        u32 highlight = 0;
        if (selected && &selected->device() == group.owner)
        {
            auto const &locations = selected->diplocations();
            for (std::size_t i = 0; i < locations.size(); ++i)
                if (location_drives_switch(*selected, i) && locations[i].name() == group.name)
                    highlight |= u32(1) << (locations[i].number() - 1U);
        }

        ui().draw_text_full(container(), group.name, left, y + 0.3f * lh, label_width,
                            zelk_ui_manager::text_justify::RIGHT, zelk_ui_manager::word_wrapping::NEVER,
                            zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                            nullptr, lh);

        unsigned const n = group.switch_count();
        float const bank_bottom = y + BANK_HEIGHT * lh;
        ui().draw_outlined_box(container(), bank_x, y, bank_x + float(n) * m_cell_width, bank_bottom,
                               colors.background_color());
        for (unsigned k = 1; k < n; ++k)
        {
            float const x = bank_x + float(k) * m_cell_width;
            container().add_line(x, y, x, bank_bottom, 0.002f, colors.text_color(), blend);
        }

        float const top_pos = y + 0.002f + margin;
        float const bottom_pos = bank_bottom - 0.002f - margin - NUB_HEIGHT * lh;
        m_group_top[index] = top_pos;
        for (unsigned k = 0; k < n; ++k)
        {
            float const x = bank_x + float(k) * m_cell_width + inset;
            u32 const bit = u32(1) << k;
            if (group.used & bit)
            {
                float const p = (group.state & bit) ? bottom_pos : top_pos;
                rgb_t const color = (highlight & bit) ? colors.dipsw_color() : colors.text_color();
                container().add_quad(x, p, x + m_nub_width, p + NUB_HEIGHT * lh, color, nullptr, blend);
            }
            else
            {
                container().add_quad(x, top_pos, x + m_nub_width, bottom_pos + NUB_HEIGHT * lh,
                                     colors.unavailable_color(), nullptr, blend);
            }
        }
    }
}

bool menu_settings_dip_switches::custom_mouse_down()
{
    float const x = m_pointer_x;
    float const y = m_pointer_y;
    if (!m_visible_groups || x < m_first_nub_x)
        return false;

    unsigned seen = 0;
    for (std::size_t index = 0; index < m_groups.size() && seen < m_visible_groups; ++index)
    {
        switch_group_descriptor const &group = m_groups[index];
        if (!group.used)
            continue;
        ++seen;
        if (index >= m_group_top.size() || y < m_group_top[index] || y >= m_group_top[index] + m_travel_height)
            continue;
        float const offset = x - m_first_nub_x;
        for (unsigned k = 0; k < 32; ++k)
        {
            if (!(group.used & (u32(1) << k)))
                continue;
            float const cell = float(k) * m_cell_width;
            if (offset >= cell && offset < cell + m_nub_width)
            {
                ioport_field &field = *group.switches[k].field;
                ioport_field::user_settings settings;
                field.get_user_settings(settings);
                settings.value ^= group.switches[k].bit;
                field.set_user_settings(settings);
                reset(reset_options::keep_ref);
                return true;
            }
        }
    }
    return false;
}

//-------------------------------------------------
//  Machine configuration
//-------------------------------------------------

menu_settings_machine_config::menu_settings_machine_config(zelk_ui_manager &ui, render_container &container)
    : menu_confswitch(ui, container, IPT_CONFIG)
{
    set_title(lang_translate("Machine Configuration"));
}

} // namespace ui
