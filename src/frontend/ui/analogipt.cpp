/*
 * Collects the enabled analog fields into two lists: one entry per adjustable setting, which
 * become the menu rows, and one per field, which become the live bars. populate fills both when
 * they are empty and refreshes the current values from the user settings; handle changes one
 * setting, writes it back to the field and updates the row in place. custom_render draws the bars
 * from live positions, following the selected row or, with the rows hidden, the scroll position
 * that handle moves. Rows carry pointers into m_item_list, so that vector must not grow while they
 * are in use.
 */
#include "analogipt.h"

#include "confswitch.h"

#include "emu/device.h"
#include "emu/input.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/screen.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

constexpr u32 FLAGS_ALPHA = BLENDMODE_ALPHA << PRIMFLAG_BLENDMODE_SHIFT;
constexpr u32 VISIBLE_FLAGS = menu::PF_LRREPEAT;
constexpr u32 HIDDEN_FLAGS = menu::PF_LRREPEAT | menu::PF_CUSTOMNAV | menu::PF_CUSTOM_ONLY;

// The upper bound of a speed or sensitivity: max(255, 4 x default) within the int range.
int adjust_limit(s32 def) noexcept
{
    // The product is formed in 64 bits so that a large default cannot overflow before the clamp. A
    // default of 100 gives 400; a default of 50 gives 255, as 200 is below the floor.
    return int(std::clamp<long long>(std::max<long long>(255, 4LL * def), INT_MIN, INT_MAX));
}

// Decides which fields get an auto-centering row. A positional control counts only when it does
// not wrap.
bool self_centring(ioport_field const &field) noexcept
{
    switch (field.type())
    {
    case IPT_AD_STICK_X:
    case IPT_AD_STICK_Y:
    case IPT_AD_STICK_Z:
    case IPT_PADDLE:
    case IPT_PADDLE_V:
    case IPT_PEDAL:
    case IPT_PEDAL2:
    case IPT_PEDAL3:
        return true;
    case IPT_POSITIONAL:
    case IPT_POSITIONAL_V:
        return !field.analog_wraps();
    default:
        return false;
    }
}

} // namespace

menu_analog::field_data::field_data(ioport_field &f) noexcept : field(f)
{
    // The differences are taken modulo 2^32, so a minimum held as 0xffffff80 with a maximum of
    // 0x7f still gives a span of 255.
    ioport_value const def = f.defvalue(), minval = f.minval(), maxval = f.maxval();
    // A field without travel draws over a range of one.
    u32 const span = u32(maxval - minval);
    range = span ? float(span) : 1.0f;
    // The default's place along the bar as a fraction, measured from the maximum when the field is
    // reversed. With limits 0 and 255 and a default of 128 it is 128/255, or 127/255 reversed.
    neutral = f.analog_reverse() ? float(u32(maxval - def)) / range : float(u32(def - minval)) / range;
    // A default at either limit would put the neutral line on the edge of the bar's frame, so none
    // is drawn.
    show_neutral = def != minval && def != maxval;
    // The filled part grows from the neutral point, except that a wrapping field with its default
    // inside the range fills from the left edge.
    origin = (f.analog_wraps() && show_neutral) ? 0.0f : neutral;
    // The number of zero bits below the mask, which brings a raw position down to the scale of
    // minval: mask 0xff00 gives 8. For an empty mask countr_zero would return the full bit width,
    // not a usable shift count, so zero is taken instead.
    shift = f.mask() ? u8(std::countr_zero(f.mask())) : 0;
}

menu_analog::menu_analog(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_proc_flags(VISIBLE_FLAGS);
    set_title(lang_translate("Analog Input Adjustments"));
}

// Appends up to four settings per field, kept next to each other because populate detects a new
// field by comparing neighbours. Both lists must be complete before any row is made, as growing
// m_item_list would move the entries that rows point to.
void menu_analog::find_fields()
{
    for (auto const &port : machine().ioport().ports())
    {
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
        {
            if (!field->is_analog() || !field->enabled())
                continue;
            // The field's own values serve as defaults here; the current value stays -1 until
            // populate reads the user settings.
            m_item_list.emplace_back(*field, ADJUST_KEY_SPEED, field->delta(), 0, adjust_limit(field->delta()));
            if (self_centring(*field))
                m_item_list.emplace_back(*field, ADJUST_CENTRE_SPEED, field->centerdelta(), 0,
                                         adjust_limit(field->centerdelta()));
            // Reversal is held as a number from 0 to 1, so the same stepping and clamping serve it
            // as the speeds.
            m_item_list.emplace_back(*field, ADJUST_REVERSE, field->analog_reverse() ? 1 : 0, 0, 1);
            // Sensitivity is the one setting whose lower limit is 1, not 0.
            m_item_list.emplace_back(*field, ADJUST_SENSITIVITY, field->sensitivity(), 1,
                                     adjust_limit(field->sensitivity()));
            m_field_list.emplace_back(*field);
        }
    }
    m_visible_rows = int(m_field_list.size());
    // The bars may take at most 0.4 of the height. With 20 fields and a line height of 0.03 they
    // would need 0.6, so 13 rows are shown and the rest scroll. The first test also avoids
    // dividing by a line height not yet known.
    if (m_line_h > 0.0f && float(m_visible_rows) * m_line_h > 0.4f)
        m_visible_rows = int(std::floor(0.4f / m_line_h));
}

std::string menu_analog::item_text(int kind, int value) const
{
    if (kind == ADJUST_REVERSE)
        return value ? lang_translate("On") : lang_translate("Off");
    return util::string_format("%d", value);
}

// An arrow is offered only in a direction in which the value can still move.
u32 menu_analog::item_flags(item_data const &data) noexcept
{
    if (data.current <= data.min_value)
        return ITEM_RIGHT_ARROW;
    if (data.current >= data.max_value)
        return ITEM_LEFT_ARROW;
    return ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW;
}

namespace
{

// The case numbers are the values of the ADJUST_ constants, which are protected inside menu_analog
// and cannot be named from here. Reordering that enum means changing these cases too.
int setting_of(ioport_field::user_settings const &settings, int kind) noexcept
{
    switch (kind)
    {
    case 0:
        return settings.delta;
    case 1:
        return settings.centerdelta;
    case 2:
        return settings.reverse ? 1 : 0;
    default:
        return settings.sensitivity;
    }
}

} // namespace

void menu_analog::populate()
{
    // Entries are kept across rebuilds of the menu, so the pointers given out as row references
    // stay valid; only an empty list is collected again.
    if (m_item_list.empty())
        find_fields();

    ioport_field *previous_field = nullptr;
    device_t *heading_device = nullptr;
    ioport_field::user_settings settings;
    bool appended = false;
    for (item_data &data : m_item_list)
    {
        ioport_field &field = data.field;
        // The settings are read once per field and serve its whole run of rows. A heading is added
        // whenever the device differs from that of the field before.
        if (&field != previous_field)
        {
            field.get_user_settings(settings);
            if (&field.device() != heading_device)
            {
                item_append(device_group_heading(field.device()), std::string(), ITEM_HEADING | ITEM_DISABLED, nullptr);
                heading_device = &field.device();
            }
            previous_field = &field;
        }
        data.current = setting_of(settings, data.kind);

        char const *format = nullptr;
        switch (data.kind)
        {
        case ADJUST_KEY_SPEED:
            format = "%1$s Increment/Decrement Speed";
            break;
        case ADJUST_CENTRE_SPEED:
            format = "%1$s Auto-centering Speed";
            break;
        case ADJUST_REVERSE:
            format = "%1$s Reverse";
            break;
        default:
            format = "%1$s Sensitivity";
            break;
        }
        // The entry's address is the row's reference: handle casts it back, and custom_render
        // compares it to find the selected field.
        item_append(util::string_format(lang_translate(format), field.name()), item_text(data.kind, data.current),
                    item_flags(data), &data);
        appended = true;
    }
    if (!appended)
        item_append(std::string(lang_translate("[no analog inputs are enabled]")), std::string(), ITEM_DISABLED,
                    nullptr);
    item_append(menu_item_type::separator);
    // Done here because the row count is known only after find_fields, and again in
    // recompute_metrics because the line height can change. The three borders are the gap above
    // the box and its two inner margins.
    set_custom_space(0.0f, float(m_visible_rows) * m_line_h + 3.0f * m_border_y);
}

void menu_analog::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, float(m_visible_rows) * m_line_h + 3.0f * m_border_y);
}

// Works in two modes: with the rows hidden the keys only scroll the bars, otherwise they edit the
// selected entry or jump between devices.
void menu_analog::handle(event const *ev)
{
    if (!ev)
        return;
    if (ev->key == IPT_UI_ON_SCREEN_DISPLAY)
    {
        m_hidden = !m_hidden;
        set_proc_flags(m_hidden ? HIDDEN_FLAGS : VISIBLE_FLAGS);
        return;
    }
    if (m_hidden)
    {
        switch (ev->key)
        {
        case IPT_UI_UP:
            // The scroll position may leave its range here; custom_render brings it back before
            // drawing. End, for instance, stores the field count, which with 20 fields and 8 rows
            // becomes 12.
            --m_first_row;
            break;
        case IPT_UI_DOWN:
            ++m_first_row;
            break;
        case IPT_UI_HOME:
            m_first_row = 0;
            break;
        case IPT_UI_END:
            m_first_row = int(m_field_list.size());
            break;
        default:
            break;
        }
        return;
    }
    // Headings and the separator carry no entry, so there is nothing to adjust.
    if (!ev->item_ref)
        return;

    item_data &data = *static_cast<item_data *>(ev->item_ref);
    bool const shift = machine().input().code_value(input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH,
                                                               ITEM_MODIFIER_NONE, ITEM_ID_LSHIFT)) != 0;
    // Wider than int so that a step from a value near the int limits cannot overflow before the
    // clamp. Shift and left at 5 with a minimum of 0 gives -5, then 0.
    long long value = data.current;
    switch (ev->key)
    {
    case IPT_UI_LEFT:
        value -= shift ? 10 : 1;
        break;
    case IPT_UI_RIGHT:
        value += shift ? 10 : 1;
        break;
    case IPT_UI_SELECT:
    case IPT_UI_CLEAR:
        value = data.default_value;
        break;
    case IPT_UI_PREV_GROUP:
        // A jump leaves the value alone, so for a value within its limits the comparison below
        // ends the call without a write.
        jump_group(data, false);
        break;
    case IPT_UI_NEXT_GROUP:
        jump_group(data, true);
        break;
    default:
        break;
    }
    int const clamped = int(std::clamp<long long>(value, data.min_value, data.max_value));
    if (clamped == data.current)
        return;

    ioport_field &field = data.field;
    // The whole set is read first and one member replaced, so the field's other settings are
    // written back unchanged.
    ioport_field::user_settings settings;
    field.get_user_settings(settings);
    switch (data.kind)
    {
    case ADJUST_KEY_SPEED:
        settings.delta = clamped;
        break;
    case ADJUST_CENTRE_SPEED:
        settings.centerdelta = clamped;
        break;
    case ADJUST_REVERSE:
        settings.reverse = clamped != 0;
        break;
    default:
        settings.sensitivity = clamped;
        break;
    }
    field.set_user_settings(settings);
    // Must come before item_flags, which picks the arrows from the stored current value.
    data.current = clamped;
    if (ev->item)
    {
        ev->item->set_subtext(item_text(data.kind, clamped));
        ev->item->set_flags(item_flags(data));
    }
}

// Moves the selection to the first entry of the next device, or of the device before the current
// one; without such a device nothing moves.
void menu_analog::jump_group(item_data &entry, bool next)
{
    std::size_t const index = std::size_t(&entry - m_item_list.data());
    if (index >= m_item_list.size())
        return;
    device_t const *const device = &entry.field.get().device();
    item_data *target = nullptr;
    if (next)
    {
        for (std::size_t i = index + 1; i < m_item_list.size() && !target; ++i)
            if (&m_item_list[i].field.get().device() != device)
                target = &m_item_list[i];
    }
    else if (index > 0)
    {
        // Walks back to the start of this device's run, then to the start of the run before it.
        // With devices A A B B and the entry at index 3, it stops at 2, steps to 1 and ends at 0.
        std::size_t i = index;
        while (i > 0 && &m_item_list[i - 1].field.get().device() == device)
            --i;
        if (i == 0)
            return;
        device_t const *const other = &m_item_list[i - 1].field.get().device();
        --i;
        while (i > 0 && &m_item_list[i - 1].field.get().device() == other)
            --i;
        target = &m_item_list[i];
    }
    if (!target)
        return;
    set_selection(target);
    // Leaves two rows above the target, so the device heading just over it is visible.
    m_first_shown = std::max(m_selected_index - 2, 0);
}

void menu_analog::menu_activated()
{
    // Clearing makes populate collect the fields afresh, picking up any enabled or disabled since.
    // The old rows point into this list, so the reset has to go with it.
    m_item_list.clear();
    m_field_list.clear();
    reset(reset_options::keep_position);
}

void menu_analog::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top, (void)x1, (void)x2;
    ui_colors const &colors = ui().colors();
    float const lh = m_line_h;
    float const aspect = machine().render().ui_aspect(&container());
    float const ulh = ui().get_line_height(1.0f);
    float const tfh = ui().target_font_height();
    int const fields = int(m_field_list.size());

    float const extra = 0.4f + aspect * (ulh + 0.5f * tfh);
    float name_width = 0.0f;
    for (field_data const &data : m_field_list)
        name_width = std::max(name_width, ui().get_string_width(data.field.get().name(), lh));
    // Long names give way to the bar: the column is cut so that the box and a border on both sides
    // fit the full width of 1.
    name_width = std::min(name_width, 1.0f - 2.0f * m_border_x - extra);
    float const box_x0 = (1.0f - name_width - extra) * 0.5f;
    float const box_x1 = box_x0 + name_width + extra;
    float const name_x = box_x0 + m_border_x;
    float const name_column = name_width + aspect * lh;
    float const bar_left = name_x + name_width + aspect * lh;
    float const bar_right = bar_left + 0.4f;

    int rows = 0;
    float first_y = 0.0f;
    if (!m_hidden)
    {
        ui().draw_outlined_box(container(), box_x0, y2 + m_border_y, box_x1, y2 + bottom, colors.background_color());
        rows = m_visible_rows;
        first_y = y2 + 2.0f * m_border_y;
    }
    else
    {
        // The text is built on first use and kept, so the key it names is looked up once per menu.
        if (m_prompt.empty())
            m_prompt =
                util::string_format(lang_translate("Press %s to show menu"),
                                    ui().get_general_input_setting(IPT_UI_ON_SCREEN_DISPLAY, 0, SEQ_TYPE_STANDARD));
        text_layout layout =
            create_layout(1.0f, text_layout::text_justify::CENTER, text_layout::word_wrapping::TRUNCATE);
        layout.add_text(m_prompt, text_layout::char_style{colors.text_color(), rgb_t(0), 1.0f});
        float const prompt_width = std::max(box_x1 - box_x0 - 2.0f * m_border_x, layout.actual_width());
        ui().draw_outlined_box(container(), 0.5f - 0.5f * prompt_width - m_border_x, y1,
                               0.5f + 0.5f * prompt_width + m_border_x, y1 + lh + 2.0f * m_border_y,
                               colors.background_color());
        ui().draw_text_full(container(), m_prompt, 0.5f - 0.5f * prompt_width, y1 + m_border_y, prompt_width,
                            zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::TRUNCATE,
                            zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                            nullptr, lh);
        // The prompt box takes one line and two borders; the other two are the gap between the
        // boxes and the inner margin of the second.
        first_y = y1 + lh + 4.0f * m_border_y;
        float const room = y2 + bottom - m_border_y - first_y;
        int const fit = (lh > 0.0f && room > 0.0f) ? int(std::floor(room / lh)) : 0;
        rows = std::clamp(fit, 0, fields);
        ui().draw_outlined_box(container(), box_x0, y1 + lh + 3.0f * m_border_y, box_x1,
                               first_y + float(rows) * lh + m_border_y, colors.background_color());
    }

    ioport_field const *selected_field = nullptr;
    if (selectedref)
    {
        // The reference is only compared, never followed, so one that matches no entry simply
        // leaves no field selected.
        for (item_data const &data : m_item_list)
            if (&data == selectedref)
                selected_field = &data.field.get();
    }
    if (!m_hidden && selected_field)
    {
        for (int i = 0; i < fields; ++i)
        {
            if (&m_field_list[i].field.get() != selected_field)
                continue;
            // Scrolls just far enough to show the selected field. With 8 rows from 0 and field 10
            // selected, the first row becomes 3.
            if (i < m_first_row)
                m_first_row = i;
            else if (i >= m_first_row + m_visible_rows)
                m_first_row = i - m_visible_rows + 1;
            break;
        }
    }
    if (m_first_row < 0)
        m_first_row = 0;
    // Keeps the last page full, or starts at 0 when there are fewer fields than rows.
    if (m_first_row + rows > fields)
        m_first_row = std::max(fields - rows, 0);

    rgb_t const fg = colors.text_color();
    for (int r = 0; r < rows; ++r)
    {
        float const y = first_y + float(r) * lh;
        if (m_hidden)
        {
            // With the rows hidden, an arrow takes the place of the first or last line when more
            // fields lie beyond it. The field on that line is not drawn; when one line is both,
            // the upward arrow wins.
            bool const up = r == 0 && m_first_row > 0;
            bool const down = !up && r == rows - 1 && m_first_row + r < fields - 1;
            if (up || down)
            {
                float const mid = 0.5f * (name_x + bar_right);
                draw_arrow(mid - 0.5f * aspect * lh, y + 0.25f * lh, mid + 0.5f * aspect * lh, y + 0.75f * lh, fg,
                           up ? ROT0 : ORIENTATION_FLIP_Y);
                continue;
            }
        }
        int const index = m_first_row + r;
        if (index < 0 || index >= fields)
            continue;
        field_data const &data = m_field_list[index];
        ioport_field &field = data.field;
        ui().draw_text_full(container(), field.name(), name_x, y, name_column, zelk_ui_manager::text_justify::LEFT,
                            zelk_ui_manager::word_wrapping::NEVER, zelk_ui_manager::draw_mode::plain,
                            (&field == selected_field) ? colors.selected_color() : fg, colors.text_bg_color(), nullptr,
                            nullptr, lh);

        // A field without live analog state is drawn as if its raw position were 0.
        ioport_value position = 0;
        if (field.has_live() && field.live().analog)
            field.live().analog->read(position);
        // The signed cast turns a position just below the minimum into a small negative number,
        // not one near 2^32. With mask 0xff00, a raw 0x8000 shifts to 128, which over a range of
        // 255 is about half the bar.
        float f = float(s32(u32(position >> data.shift) - u32(field.minval()))) / data.range;
        if (field.analog_reverse())
            f = 1.0f - f;
        if (!std::isfinite(f))
            f = 0.0f;
        float const bar_top = y + 0.2f * lh, bar_bottom = y + 0.8f * lh;
        // The position can lie on either side of the origin, so the ends are sorted: origin 0.5
        // and position 0.25 fill from 0.1 to 0.2 past bar_left.
        container().add_quad(bar_left + 0.4f * std::min(data.origin, f), bar_top,
                             bar_left + 0.4f * std::max(data.origin, f), bar_bottom, fg, nullptr, FLAGS_ALPHA);
        container().add_line(bar_left, bar_top, bar_right, bar_top, 0.002f, fg, FLAGS_ALPHA);
        container().add_line(bar_right, bar_top, bar_right, bar_bottom, 0.002f, fg, FLAGS_ALPHA);
        container().add_line(bar_right, bar_bottom, bar_left, bar_bottom, 0.002f, fg, FLAGS_ALPHA);
        container().add_line(bar_left, bar_bottom, bar_left, bar_top, 0.002f, fg, FLAGS_ALPHA);
        if (data.show_neutral)
            container().add_line(bar_left + 0.4f * data.neutral, bar_top, bar_left + 0.4f * data.neutral, bar_bottom,
                                 0.002f, fg, FLAGS_ALPHA);
    }
}

} // namespace ui
