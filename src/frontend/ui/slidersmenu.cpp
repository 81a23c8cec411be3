/*
 * Shows the sliders of the UI manager and of the OSD layer as menu rows and turns key presses into
 * new values. populate asks each slider for its present value through its update function; handle
 * works out a new value, clamps it, passes it to the same function and resets the menu so that the
 * result is read back. A slider row's item ref is its slider_state, which handle and custom_render
 * cast back only after checking the row's type.
 */
#include "sliders.h"

#include "emu/input.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdinterface.h"
#include "emu/render/render.h"
#include "lib/osdcore/sliderstate.h"

#include <algorithm>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// The remembered slider lives with the UI session.
struct remembered_slider
{
    void *ref = nullptr;
};

bool either_pressed(input_manager &input, input_item_id left, input_item_id right)
{
    auto key = [](input_item_id id)
    { return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id); };
    return input.code_pressed(key(left)) || input.code_pressed(key(right));
}

} // namespace

menu_sliders::menu_sliders(zelk_ui_manager &ui, render_container &container, bool menuless_mode)
    : menu(ui, container), m_menuless_mode(menuless_mode), m_hidden(menuless_mode)
{
    set_proc_flags(m_hidden ? (PF_CUSTOM_ONLY | PF_LRREPEAT) : PF_LRREPEAT);
    set_single_use(menuless_mode);
    set_back_item(!menuless_mode);
    set_title(lang_translate("Slider Controls"));
    remembered(); // made now, so that later hooks only look it up
}

// Returns a reference into the session data, so assigning to the result is what stores the slider.
// It is null until one has been remembered.
void *&menu_sliders::remembered() const
{
    return ui().get_session_data<menu_sliders, remembered_slider>().ref;
}

void menu_sliders::populate()
{
    auto append = [this](std::vector<menu_item> const &list)
    {
        for (menu_item const &item : list)
        {
            if (item.type() == menu_item_type::slider)
            {
                slider_state &slider = *static_cast<slider_state *>(item.ref());
                std::string text;
                // With slider_no_change the update function only reports, so building the rows
                // alters no setting.
                s32 const current = slider.update(&text, slider_no_change);
                u32 flags = 0;
                // An arrow appears only where there is room to move: a master volume of 0, its
                // maximum, gets the left arrow alone.
                if (slider.min_value < current)
                    flags |= ITEM_LEFT_ARROW;
                if (current < slider.max_value)
                    flags |= ITEM_RIGHT_ARROW;
                item_append(std::string(slider.description), std::move(text), flags, &slider, menu_item_type::slider);
            }
            else
                item_append(item.text(), item.subtext(), item.flags(), item.ref(), item.type());
        }
    };
    append(zelk_ui_manager::get_slider_list());
    item_append(menu_item_type::separator);
    append(machine().osd().get_slider_list());
    // This has to follow the appends, as the remembered row must exist before it can be selected.
    if (m_menuless_mode && remembered())
        set_selection(remembered());
}

void menu_sliders::handle(event const *ev)
{
    if (!ev)
        return;
    if (ev->key == IPT_UI_ON_SCREEN_DISPLAY)
    {
        if (m_menuless_mode)
            stack_pop();
        else
        {
            m_hidden = !m_hidden;
            set_proc_flags(m_hidden ? (PF_CUSTOM_ONLY | PF_LRREPEAT) : PF_LRREPEAT);
        }
        return;
    }

    if (ev->item_ref && ev->item && ev->item->type() == menu_item_type::slider)
    {
        slider_state &slider = *static_cast<slider_state *>(ev->item_ref);
        s64 const current = slider.update(nullptr, slider_no_change);
        input_manager &input = machine().input();
        bool const shift = either_pressed(input, ITEM_ID_LSHIFT, ITEM_ID_RSHIFT);
        bool const control = either_pressed(input, ITEM_ID_LCONTROL, ITEM_ID_RCONTROL);
        bool const alt = either_pressed(input, ITEM_ID_LALT, ITEM_ID_RALT);
        s64 const step = slider.step;
        s64 change = 0;
        switch (ev->key)
        {
        // Shift is tested first and so wins over Ctrl. With a step of 50, a plain press moves by
        // 50, Shift by 5, Shift with Alt by 1 and Ctrl by 500, while Alt alone jumps to the end of
        // the range. For steps of 10 or less Shift moves by 1, since a tenth of a smaller step
        // would be zero.
        case IPT_UI_LEFT:
            if (shift)
                change = (step > 10 && !alt) ? -(step / 10) : -1;
            else if (alt)
                change = s64(slider.min_value) - current;
            else if (control)
                change = -10 * step;
            else
                change = -step;
            break;
        case IPT_UI_RIGHT:
            if (shift)
                change = (step > 10 && !alt) ? step / 10 : 1;
            else if (alt)
                change = s64(slider.max_value) - current;
            else if (control)
                change = 10 * step;
            else
                change = step;
            break;
        case IPT_UI_SELECT:
        case IPT_UI_CLEAR:
            change = s64(slider.default_value) - current;
            break;
        default:
            break;
        }
        if (change == 0)
            return;
        // In 64 bits, so that ten steps near the range's ends cannot overflow.
        s64 value = current + change;
        // A brightness of 1950 raised by ten steps of 10 would be 2050 and stops at 2000. Once
        // clamped, the value fits the s32 that update takes.
        value = std::max<s64>(value, slider.min_value);
        value = std::min<s64>(value, slider.max_value);
        slider.update(nullptr, s32(value));
        if (m_menuless_mode)
            remembered() = ev->item_ref;
        // The update function may have stored something other than what was asked, so the rows are
        // rebuilt from what it now reports, with the same slider still selected.
        reset(reset_options::keep_ref);
        return;
    }

    if (m_hidden)
    {
        int const count = int(items().size());
        if (ev->key == IPT_UI_UP || ev->key == IPT_UI_PAGE_UP)
        {
            if (m_selected_index <= 0)
                select_last_item();
            else
            {
                --m_selected_index;
                validate_selection(-1);
            }
        }
        else if (ev->key == IPT_UI_DOWN || ev->key == IPT_UI_PAGE_DOWN)
        {
            if (m_selected_index >= count - 1)
                select_first_item();
            else
            {
                ++m_selected_index;
                validate_selection(+1);
            }
        }
    }
}

void menu_sliders::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // Room for one line of bar and one of text, with a border above and below. custom_render lays
    // its panel out to this height, so the two must change together.
    set_custom_space(0.0f, 2.0f * m_line_h + 2.0f * m_border_y);
}

void menu_sliders::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top, (void)x1, (void)y1, (void)x2, (void)y2;
    menu_item const *const item = selected_item();
    if (!selectedref || !item || item->type() != menu_item_type::slider)
        return;
    slider_state &slider = *static_cast<slider_state *>(selectedref);
    std::string text;
    s32 const current = slider.update(&text, slider_no_change);
    std::string const panel = slider.description + " " + text;

    ui_colors const &colors = ui().colors();
    // The panel is placed from the screen's lower edge, wherever the menu itself is, which is why
    // the position arguments go unused.
    float const box_top = 1.0f - m_border_y - bottom;
    ui().draw_outlined_box(container(), m_border_x, box_top, 1.0f - m_border_x, 1.0f - m_border_y,
                           colors.background_color());

    float const left = m_border_x + m_border_x;
    float const width = (1.0f - 2.0f * m_border_x) - 2.0f * m_border_x;
    float const line_top = box_top + m_border_y;
    float const bar_top = line_top + 0.125f * m_line_h;
    float const bar_bottom = line_top + 0.875f * m_line_h;
    // A slider without a range draws its bar at the left edge.
    double const range = double(slider.max_value) - double(slider.min_value);
    // Maps a value to its place along the bar: for a range of 100 to 2000, 1000 lies at 900 /
    // 1900, about 47% of the width.
    auto x_of = [&](s32 value)
    { return range > 0.0 ? left + float((double(value) - double(slider.min_value)) / range) * width : left; };
    float const current_x = x_of(current);
    float const default_x = x_of(slider.default_value);

    container().add_quad(left, bar_top, current_x, bar_bottom, colors.slider_color(), nullptr, 0x100);
    container().add_line(left, bar_top, left + width, bar_top, 0.002f, colors.border_color(), 0x100);
    container().add_line(left, bar_bottom, left + width, bar_bottom, 0.002f, colors.border_color(), 0x100);
    // Two short ticks mark the default value. They fit in the eighth of a line left free above and
    // below the bar.
    container().add_line(default_x, line_top, default_x, bar_top, 0.002f, colors.border_color(), 0x100);
    container().add_line(default_x, bar_bottom, default_x, line_top + m_line_h, 0.002f, colors.border_color(), 0x100);

    ui().draw_text_full(container(), panel, left, line_top + m_line_h, width, zelk_ui_manager::text_justify::CENTER,
                        zelk_ui_manager::word_wrapping::WORD, zelk_ui_manager::draw_mode::plain, colors.text_color(),
                        colors.text_bg_color(), nullptr, nullptr, m_line_h);
}

void menu_sliders::menu_activated()
{
    // Makes populate read each slider again, so that values changed while this menu was inactive
    // show up.
    reset(reset_options::keep_position);
}

void menu_sliders::menu_deactivated()
{
    // handle remembers a slider only when its value changes; this also keeps one that was merely
    // selected.
    if (m_menuless_mode)
        remembered() = selected_ref();
}

} // namespace ui
