#include "submenu.h"

#include "inifile.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace ui
{

using util::lang_translate;

namespace
{

using k = submenu;

struct row
{
    submenu::row_kind kind;
    char const *label;
    char const *option_name;
};

template <std::size_t N> std::vector<submenu::option> table_rows(row const (&table)[N])
{
    std::vector<submenu::option> result;
    result.reserve(N);
    for (row const &r : table)
        result.push_back(submenu::option{r.kind, r.label, r.option_name, {}, nullptr, {}});
    return result;
}

bool edits_option(submenu::row_kind kind) noexcept
{
    return kind == submenu::ROW_EMU || kind == submenu::ROW_UI || kind == submenu::ROW_HOST;
}

bool has_choices_type(core_options::option_type type) noexcept
{
    using ot = core_options::option_type;
    return type == ot::STRING || type == ot::PATH || type == ot::MULTIPATH;
}

// An empty bound text leaves that side open.
float float_bound(char const *text, float open) noexcept
{
    return (text && *text) ? float(std::atof(text)) : open;
}

long long int_bound(char const *text, long long open) noexcept
{
    return (text && *text) ? std::atoi(text) : open;
}

std::size_t choice_index(submenu::option const &row)
{
    auto const found = std::find(row.choices.begin(), row.choices.end(), std::string_view(row.entry->value()));
    return std::size_t(std::distance(row.choices.begin(), found));
}

} // namespace

submenu::submenu(zelk_ui_manager &ui, render_container &container, std::vector<option> &&rows,
                 game_driver const *driver, emu_options *options)
    : menu(ui, container), m_options(std::move(rows)), m_driver(driver), m_system_options(options)
{
    prepare_rows();
}

submenu::submenu(zelk_ui_manager &ui, render_container &container, std::vector<option> const &rows,
                 game_driver const *driver, emu_options *options)
    : submenu(ui, container, std::vector<option>(rows), driver, options)
{
}

submenu::~submenu() = default;

std::vector<std::string> submenu::description_choices(std::string_view description)
{
    std::vector<std::string> result;
    std::size_t const open = description.find('(');
    if (open == std::string_view::npos)
        return result;
    std::size_t const bar = description.find('|', open + 1);
    if (bar == std::string_view::npos)
        return result;
    std::size_t const close = description.find(')', bar + 1);
    if (close == std::string_view::npos)
        return result;
    std::string_view inner = description.substr(open + 1, close - open - 1);
    for (;;)
    {
        std::size_t const split = inner.find('|');
        result.emplace_back(inner.substr(0, split));
        if (split == std::string_view::npos)
            break;
        inner.remove_prefix(split + 1);
    }
    return result;
}

std::vector<std::string> submenu::host_choices(std::string_view description, std::string_view default_value)
{
    std::size_t const colon = description.find(':');
    std::size_t const cut = (colon == std::string_view::npos) ? 1 : colon + 2;
    std::string text(description.substr(std::min(cut, description.size())));
    if (default_value == "auto")
        text.insert(0, "auto, ");

    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        pos = text.find_first_not_of(", ", pos);
        if (pos == std::string::npos)
            break;
        std::size_t const end = std::min(text.find_first_of(", ", pos), text.size());
        tokens.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] != "or" || i + 1 == tokens.size())
            result.push_back(std::move(tokens[i]));
    return result;
}

void submenu::prepare_rows()
{
    set_proc_flags(PF_LRREPEAT);
    if (!m_options.empty())
        set_title(std::string(lang_translate(m_options[0].label ? m_options[0].label : "")));

    core_options &running = machine().options();
    core_options &emu = (m_driver && m_system_options) ? static_cast<core_options &>(*m_system_options) : running;
    for (option &row : m_options)
    {
        if (!edits_option(row.kind))
            continue;
        core_options &set = (row.kind == ROW_UI) ? static_cast<core_options &>(ui().options()) : emu;
        row.entry = row.option_name ? set.get_entry(row.option_name) : nullptr;
        row.option_set = row.entry ? &set : nullptr;
        row.choices.clear();
        if (!row.entry)
        {
            osd_printf_error("Unknown option: %s\n", row.option_name ? row.option_name : "");
            continue;
        }
        if (row.kind == ROW_UI || !has_choices_type(row.entry->type()))
            continue;
        if (row.kind == ROW_EMU)
        {
            char const *const description = row.entry->description();
            row.choices = description_choices(description ? description : "");
        }
        else
        {
            // The running set's description is the one the host completed with its modules.
            char const *const description = running.description(row.option_name);
            row.choices = host_choices(description ? description : "", row.entry->default_value());
        }
    }
}

void submenu::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void submenu::populate()
{
    using ot = core_options::option_type;
    bool first = true;
    for (option &row : m_options)
    {
        bool const title_row = first && row.kind == ROW_HEADING;
        first = false;
        if (title_row)
            continue;
        switch (row.kind)
        {
        case ROW_HEADING:
            item_append(std::string(lang_translate(row.label)), std::string(), ITEM_DISABLED | ITEM_HEADING, nullptr);
            break;
        case ROW_SEPARATOR:
            item_append(menu_item_type::separator);
            break;
        case ROW_COMMAND:
            item_append(std::string(lang_translate(row.label)), std::string(), 0, &row);
            break;
        case ROW_EMU:
        case ROW_UI:
        case ROW_HOST:
        {
            if (!row.entry)
                break; // reported at construction
            std::string label = lang_translate(row.label);
            char const *const value = row.entry->value();
            switch (row.entry->type())
            {
            case ot::BOOLEAN:
                item_append_on_off(label, row.option_set->int_value(row.option_name) != 0, 0, &row);
                break;
            case ot::INTEGER:
            {
                long long const cur = std::atoi(value);
                long long const min = row.entry->has_range() ? int_bound(row.entry->minimum(), INT_MIN) : INT_MIN;
                long long const max = row.entry->has_range() ? int_bound(row.entry->maximum(), INT_MAX) : INT_MAX;
                u32 const flags = (cur > min ? ITEM_LEFT_ARROW : 0) | (cur < max ? ITEM_RIGHT_ARROW : 0);
                item_append(std::move(label), std::string(value), flags, &row);
                break;
            }
            case ot::FLOAT:
            {
                float const cur = float(std::atof(value));
                float min = 0.0f;
                float max = std::numeric_limits<float>::max();
                if (row.entry->has_range())
                {
                    min = float_bound(row.entry->minimum(), -std::numeric_limits<float>::max());
                    max = float_bound(row.entry->maximum(), std::numeric_limits<float>::max());
                }
                u32 const flags = (cur > min ? ITEM_LEFT_ARROW : 0) | (cur < max ? ITEM_RIGHT_ARROW : 0);
                item_append(std::move(label), util::string_format("%g", cur), flags, &row);
                break;
            }
            case ot::STRING:
            {
                std::size_t const index = choice_index(row);
                u32 const flags =
                    (index > 0 ? ITEM_LEFT_ARROW : 0) | (index + 1 < row.choices.size() ? ITEM_RIGHT_ARROW : 0);
                item_append(std::move(label), std::string(row.option_set->value(row.option_name)), flags, &row);
                break;
            }
            default:
                // Paths and the rest show their value but are not stepped here.
                item_append(std::move(label), std::string(row.option_set->value(row.option_name)), 0, &row);
                break;
            }
            break;
        }
        default:
            osd_printf_error("Unknown option type: %s\n", lang_translate(row.label ? row.label : ""));
            break;
        }
    }
    item_append(menu_item_type::separator);
}

bool submenu::set_row_value(option &row, std::string const &value)
{
    try
    {
        row.option_set->set_value(row.option_name, value, OPTION_PRIORITY_CMDLINE);
        return true;
    }
    catch (options_exception const &error)
    {
        ui().popup_time_string(3, error.message());
        return false;
    }
}

void submenu::handle(event const *ev)
{
    using ot = core_options::option_type;
    if (!ev || !ev->item_ref)
        return;
    int const key = ev->key;
    if (key != IPT_UI_LEFT && key != IPT_UI_RIGHT && key != IPT_UI_SELECT)
        return;
    option &row = *static_cast<option *>(ev->item_ref);
    if (!edits_option(row.kind) || !row.entry)
    {
        osd_printf_error("Unhandled option: %s\n", lang_translate(row.label ? row.label : ""));
        return;
    }
    bool const lr = key != IPT_UI_SELECT;
    bool const left = key == IPT_UI_LEFT;
    std::string const value = row.entry->value();
    bool changed = false;
    switch (row.entry->type())
    {
    case ot::BOOLEAN:
        changed = set_row_value(row, value == "1" ? "0" : "1");
        break;
    case ot::INTEGER:
        if (lr)
        {
            // Stepped in 64 bits and kept in range, so no refusal can come from the step itself.
            long long next = std::atoi(value.c_str()) + (left ? -1LL : 1LL);
            long long min = INT_MIN, max = INT_MAX;
            if (row.entry->has_range())
            {
                min = std::max(min, int_bound(row.entry->minimum(), INT_MIN));
                max = std::min(max, int_bound(row.entry->maximum(), INT_MAX));
            }
            next = std::clamp(next, min, std::max(min, max));
            changed = set_row_value(row, std::to_string(next));
        }
        break;
    case ot::FLOAT:
        if (lr)
        {
            float step;
            char const *const minimum = row.entry->minimum();
            char const *const maximum = row.entry->maximum();
            if (row.entry->has_range() && float_bound(minimum, 0.0f) > 0.0f)
            {
                step = float_bound(minimum, 0.0f);
            }
            else
            {
                int const digits = row.entry->has_range() ? std::max(getprecisionchr(minimum ? minimum : ""),
                                                                     getprecisionchr(maximum ? maximum : ""))
                                                          : getprecisionchr(row.entry->default_value().c_str());
                step = float(1.0 / std::pow(10.0, double(std::clamp(digits, 0, 38))));
            }
            float next = float(std::atof(value.c_str())) + (left ? -step : step);
            if (row.entry->has_range())
            {
                // A value less than one step from a bound lands on the bound.
                float const lo = float_bound(minimum, -std::numeric_limits<float>::max());
                float const hi = float_bound(maximum, std::numeric_limits<float>::max());
                next = std::clamp(next, lo, std::max(lo, hi));
            }
            changed = set_row_value(row, util::string_format("%g", next));
        }
        break;
    case ot::STRING:
        if (lr)
        {
            std::size_t const index = choice_index(row);
            if (left && index > 0 && index - 1 < row.choices.size())
                changed = set_row_value(row, row.choices[index - 1]);
            else if (!left && index + 1 < row.choices.size())
                changed = set_row_value(row, row.choices[index + 1]);
        }
        break;
    default:
        break;
    }
    if (changed)
        reset(reset_options::keep_ref);
}

void submenu::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top;
    (void)y1;
    if (!selectedref)
        return;
    option const &row = *static_cast<option const *>(selectedref);
    if (!row.entry)
        return;
    // The description is shown as stored, cut to one line; the box is drawn even when it is empty.
    char const *const description = row.entry->description();
    draw_lines_below({description ? description : ""}, x1, x2, y2, bottom, ui().colors().background_color(),
                     text_layout::word_wrapping::TRUNCATE);
}

std::vector<submenu::option> submenu::video_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Video Options", nullptr},
        {k::ROW_HOST, "Video Mode", "video"},
        {k::ROW_HOST, "Number Of Screens", "numscreens"},
        {k::ROW_HOST, "Triple Buffering", "triplebuffer"},
        {k::ROW_HOST, "HLSL", "hlsl_enable"},
        {k::ROW_HOST, "GLSL", "gl_glsl"},
        {k::ROW_HOST, "Bilinear Filtering", "filter"},
        {k::ROW_HOST, "Bitmap Prescaling", "prescale"},
        {k::ROW_HOST, "Window Mode", "window"},
        {k::ROW_EMU, "Enforce Aspect Ratio", "keepaspect"},
        {k::ROW_HOST, "Start Out Maximized", "maximize"},
        {k::ROW_HOST, "Synchronized Refresh", "syncrefresh"},
        {k::ROW_HOST, "Wait Vertical Sync", "waitvsync"},
    };
    return table_rows(table);
}

std::vector<submenu::option> submenu::control_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Input Device Options", nullptr},
        {k::ROW_EMU, "Lightgun Device Assignment", "lightgun_device"},
        {k::ROW_EMU, "Trackball Device Assignment", "trackball_device"},
        {k::ROW_EMU, "Pedal Device Assignment", "pedal_device"},
        {k::ROW_EMU, "AD Stick Device Assignment", "adstick_device"},
        {k::ROW_EMU, "Paddle Device Assignment", "paddle_device"},
        {k::ROW_EMU, "Dial Device Assignment", "dial_device"},
        {k::ROW_EMU, "Positional Device Assignment", "positional_device"},
        {k::ROW_EMU, "Mouse Device Assignment", "mouse_device"},
        {k::ROW_SEPARATOR, nullptr, nullptr},
        {k::ROW_HOST, "Keyboard Input Provider", "keyboardprovider"},
        {k::ROW_HOST, "Mouse Input Provider", "mouseprovider"},
        {k::ROW_HOST, "Lightgun Input Provider", "lightgunprovider"},
        {k::ROW_HOST, "Joystick Input Provider", "joystickprovider"},
    };
    return table_rows(table);
}

std::vector<submenu::option> submenu::misc_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Miscellaneous Options", nullptr},
        {k::ROW_UI, "Skip imperfect emulation warnings", "skip_warnings"},
        {k::ROW_UI, "Re-select last system launched", "remember_last"},
        {k::ROW_UI, "Enlarge images in the right panel", "enlarge_snaps"},
        {k::ROW_EMU, "Cheats", "cheat"},
        {k::ROW_EMU, "Show mouse pointer", "ui_mouse"},
        {k::ROW_EMU, "Confirm quit from emulation", "confirm_quit"},
        {k::ROW_EMU, "Skip system information screen", "skip_gameinfo"},
        {k::ROW_UI, "Force 4:3 aspect for snapshot display", "forced4x3"},
        {k::ROW_UI, "Use image as background", "use_background"},
        {k::ROW_UI, "Skip BIOS selection menu", "skip_biosmenu"},
        {k::ROW_UI, "Skip software part selection menu", "skip_partsmenu"},
        {k::ROW_UI, "Info auto audit", "info_audit_enabled"},
        {k::ROW_UI, "Hide romless machine from available list", "hide_romless"},
    };
    return table_rows(table);
}

std::vector<submenu::option> submenu::advanced_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Advanced Options", nullptr},
        {k::ROW_HEADING, "Performance Options", nullptr},
        {k::ROW_EMU, "Auto frame skip", "autoframeskip"},
        {k::ROW_EMU, "Frame skip", "frameskip"},
        {k::ROW_EMU, "Throttle", "throttle"},
        {k::ROW_UI, "Mute when unthrottled", "unthrottle_mute"},
        {k::ROW_EMU, "Sleep", "sleep"},
        {k::ROW_EMU, "Speed", "speed"},
        {k::ROW_EMU, "Adjust speed to match refresh rate", "refreshspeed"},
        {k::ROW_EMU, "Low latency", "lowlatency"},
        {k::ROW_HEADING, "Rotation Options", nullptr},
        {k::ROW_EMU, "Rotate", "rotate"},
        {k::ROW_EMU, "Rotate right", "ror"},
        {k::ROW_EMU, "Rotate left", "rol"},
        {k::ROW_EMU, "Auto rotate right", "autoror"},
        {k::ROW_EMU, "Auto rotate left", "autorol"},
        {k::ROW_EMU, "Flip X", "flipx"},
        {k::ROW_EMU, "Flip Y", "flipy"},
        {k::ROW_HEADING, "Artwork Options", nullptr},
        {k::ROW_EMU, "Zoom to screen area", "artwork_crop"},
        {k::ROW_HEADING, "State/Playback Options", nullptr},
        {k::ROW_EMU, "Automatic save/restore", "autosave"},
        {k::ROW_EMU, "Allow rewind", "rewind"},
        {k::ROW_EMU, "Rewind capacity", "rewind_capacity"},
        {k::ROW_EMU, "Bilinear filtering for snapshots", "snapbilinear"},
        {k::ROW_EMU, "Burn-in", "burnin"},
        {k::ROW_HEADING, "Input Options", nullptr},
        {k::ROW_EMU, "Coin lockout", "coin_lockout"},
        {k::ROW_EMU, "Mouse", "mouse"},
        {k::ROW_EMU, "Joystick", "joystick"},
        {k::ROW_EMU, "Lightgun", "lightgun"},
        {k::ROW_EMU, "Multi-keyboard", "multikeyboard"},
        {k::ROW_EMU, "Multi-mouse", "multimouse"},
        {k::ROW_EMU, "Steadykey", "steadykey"},
        {k::ROW_EMU, "UI active", "ui_active"},
        {k::ROW_EMU, "Off-screen reload", "offscreen_reload"},
        {k::ROW_EMU, "Joystick deadzone", "joystick_deadzone"},
        {k::ROW_EMU, "Joystick saturation", "joystick_saturation"},
        {k::ROW_EMU, "Natural keyboard", "natural"},
        {k::ROW_EMU, "Allow contradictory joystick inputs", "joystick_contradictory"},
        {k::ROW_EMU, "Coin impulse", "coin_impulse"},
    };
    return table_rows(table);
}

} // namespace ui
