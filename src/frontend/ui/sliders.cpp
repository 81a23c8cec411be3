// The sliders of the running machine: volumes, analog adjusters, overclocking, and per-screen
// and vector display settings. Each update function applies a new value (unless it is
// slider_no_change) and reports the current one with its display text.
#include "frontend/zelkui.h"

#include "emu/diexec.h"
#include "emu/disound.h"
#include "emu/emuopts.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "emu/sound.h"
#include "devices/video/vector/vector.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

using util::lang_translate;

namespace
{

// Scales a setting to slider units and rounds to the nearest whole one. A float holds 0.7 as about
// 0.69999999, which a bare cast would turn into 699; adding 0.5 before the floor gives 700, so a
// value set from a slider reads back as the same position.
s32 rounded(double value, double scale = 1000.0)
{
    return s32(std::floor(value * scale + 0.5));
}

} // namespace

// The four numbers are all s32 and come in the order minimum, default, maximum, step, so a swapped
// pair still compiles. Nothing here enforces the range: menu_sliders clamps to it before it calls
// update.
std::unique_ptr<slider_state> zelk_ui_manager::slider_alloc(std::string &&title, s32 minval, s32 defval, s32 maxval,
                                                            s32 incval, std::function<s32(std::string *, s32)> update)
{
    auto state = std::make_unique<slider_state>();
    state->update = std::move(update);
    state->min_value = minval;
    state->default_value = defval;
    state->max_value = maxval;
    state->step = incval;
    state->description = std::move(title);
    return state;
}

std::vector<ui::menu_item> zelk_ui_manager::slider_init(running_machine &machine)
{
    // Rows returned by an earlier call hold raw pointers to these states, so they must not be used
    // once the list is cleared.
    m_sliders.clear();
    using namespace std::placeholders;

    // Whole decibels, unscaled: this slider can only lower the sound, from 0, its default, down to
    // -32.
    m_sliders.push_back(slider_alloc(std::string(lang_translate("Master Volume")), -32, 0, 0, 1,
                                     [this](std::string *str, s32 newval) { return slider_volume(str, newval); }));

    sound_manager::mixer_input info;
    // The loop ends at the first index without a mixer input. info is overwritten on each turn, so
    // the slider captures the index alone and slider_mixervol looks the input up again on every
    // call.
    for (int item = 0; machine.sound().indexed_mixer_input(item, info); ++item)
    {
        std::string const name = info.stream->input(u32(info.inputnum)).name();
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Volume"), name), 0, 1000, 2000, 20,
                                         [this, item](std::string *str, s32 newval)
                                         { return slider_mixervol(item, str, newval); }));
    }

    for (auto const &port : machine.ioport().ports())
    {
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
        {
            if (field->type() != IPT_ADJUSTER)
                continue;
            // The lambda has to refer to the field itself; capturing the loop's pointer by
            // reference would leave it dangling after the loop.
            ioport_field &target = *field;
            m_sliders.push_back(slider_alloc(
                field->name(), s32(field->minval()), s32(field->defvalue()), s32(field->maxval()), 1,
                [this, &target](std::string *str, s32 newval) { return slider_adjuster(target, str, newval); }));
        }
    }

    bool const cheat = machine.options().int_value(emu_options::OPTION_CHEAT) != 0;
    if (cheat)
    {
        for (device_execute_interface &exec :
             device_interface_enumerator<device_execute_interface>(machine.root_device()))
        {
            device_t &device = exec.device();
            m_sliders.push_back(slider_alloc(
                util::string_format(lang_translate("Overclock CPU %1$s"), device.tag()), 100, 1000, 4000, 10,
                [this, &device](std::string *str, s32 newval) { return slider_overclock(device, str, newval); }));
        }
        for (device_sound_interface &sound : device_interface_enumerator<device_sound_interface>(machine.root_device()))
        {
            device_t &device = sound.device();
            device_execute_interface *exec = nullptr;
            // A sound device that also executes code got its slider in the loop above, and a
            // second one would drive the same clock scale. A device whose unscaled clock is zero
            // has nothing to scale.
            if (device.interface(exec) || !device.unscaled_clock())
                continue;
            m_sliders.push_back(slider_alloc(
                util::string_format(lang_translate("Overclock %1$s sound"), device.tag()), 100, 1000, 4000, 10,
                [this, &device](std::string *str, s32 newval) { return slider_overclock(device, str, newval); }));
        }
    }

    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        std::string const desc = m_machine_info ? m_machine_info->get_screen_desc(screen) : std::string(screen.tag());
        // Makes the update function for one setting of this screen. The returned lambda is kept in
        // the slider long after this loop turn, so it takes which by value and refers to the
        // screen device, not to a local of this scope.
        auto const setting = [this, &screen](screen_setting which)
        {
            return [this, &screen, which](std::string *str, s32 newval)
            { return slider_screen_setting(screen, which, str, newval); };
        };
        // The value is an offset from the configured rate in thousandths of a hertz: up to 10 Hz
        // either way, in steps of 1 Hz.
        if (cheat)
            m_sliders.push_back(slider_alloc(
                util::string_format(lang_translate("%1$s Refresh Rate"), desc), -10000, 0, 10000, 1000,
                [this, &screen](std::string *str, s32 newval) { return slider_refresh(screen, str, newval); }));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Brightness"), desc), 100, 1000, 2000,
                                         10, setting(screen_setting::brightness)));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Contrast"), desc), 100, 1000, 2000,
                                         50, setting(screen_setting::contrast)));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Gamma"), desc), 100, 1000, 3000, 50,
                                         setting(screen_setting::gamma)));
        // The stretch and position defaults come from the screen's own configuration, so going
        // back to the default restores that layout and not a plain 1.0 or 0. A configured scale of
        // 0.95 gives a default of 950.
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Horiz Stretch"), desc), 500,
                                         rounded(double(screen.xscale())), 1500, 2, setting(screen_setting::xscale)));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Horiz Position"), desc), -500,
                                         rounded(double(screen.xoffset())), 500, 2, setting(screen_setting::xoffset)));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Vert Stretch"), desc), 500,
                                         rounded(double(screen.yscale())), 1500, 2, setting(screen_setting::yscale)));
        m_sliders.push_back(slider_alloc(util::string_format(lang_translate("%1$s Vert Position"), desc), -500,
                                         rounded(double(screen.yoffset())), 500, 2, setting(screen_setting::yoffset)));
    }

    // The vector settings are program-wide: one set for the first vector screen.
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        if (screen.screen_type() != SCREEN_TYPE_VECTOR)
            continue;
        m_sliders.push_back(slider_alloc(std::string(lang_translate("Vector Flicker")), 0, 0, 1000, 10,
                                         std::bind(&zelk_ui_manager::slider_flicker, this, _1, _2)));
        m_sliders.push_back(slider_alloc(std::string(lang_translate("Beam Width Minimum")), 100, 100, 1000, 1,
                                         std::bind(&zelk_ui_manager::slider_beam_width_min, this, _1, _2)));
        m_sliders.push_back(slider_alloc(std::string(lang_translate("Beam Width Maximum")), 100, 100, 1000, 1,
                                         std::bind(&zelk_ui_manager::slider_beam_width_max, this, _1, _2)));
        m_sliders.push_back(slider_alloc(std::string(lang_translate("Beam Dot Size")), 100, 100, 1000, 1,
                                         std::bind(&zelk_ui_manager::slider_beam_dot_size, this, _1, _2)));
        m_sliders.push_back(slider_alloc(std::string(lang_translate("Beam Intensity Weight")), -1000, 0, 1000, 10,
                                         std::bind(&zelk_ui_manager::slider_beam_intensity_weight, this, _1, _2)));
        break;
    }

    // The items do not own the states, m_sliders does. Holding each state through a unique_ptr
    // keeps its address fixed while the list grows.
    std::vector<ui::menu_item> items;
    items.reserve(m_sliders.size());
    for (auto const &slider : m_sliders)
        items.emplace_back(slider->description, std::string(), 0, slider.get(), ui::menu_item_type::slider);
    return items;
}

s32 zelk_ui_manager::slider_volume(std::string *str, s32 newval)
{
    sound_manager &sound = machine().sound();
    if (newval != slider_no_change)
        sound.set_attenuation(float(newval));
    if (str)
        *str = util::string_format(lang_translate("%1$3ddB"), sound.attenuation());
    return sound.attenuation();
}

// Works in thousandths of the gain, 1000 being 1.0. If the index finds no mixer input the result
// is 0 and str is left untouched.
s32 zelk_ui_manager::slider_mixervol(int item, std::string *str, s32 newval)
{
    sound_manager::mixer_input info;
    if (!machine().sound().indexed_mixer_input(item, info))
        return 0;
    sound_stream_input &input = info.stream->input(u32(info.inputnum));
    if (newval != slider_no_change)
    {
        // Brought to the same thousandths as newval for the comparison. From 1000, a request for
        // 1003 is stored as 1007 and one for 1005 as it stands; decreases are not altered.
        s32 const current = rounded(double(input.user_gain()));
        // Small increases would vanish in the float: they take a bigger step.
        if (newval > current && newval - current < 5)
            newval += 4;
        input.set_user_gain(float(newval) * 0.001f);
    }
    if (str)
        *str = util::string_format("%4.2f", input.user_gain());
    return rounded(double(input.user_gain()));
}

s32 zelk_ui_manager::slider_adjuster(ioport_field &field, std::string *str, s32 newval)
{
    ioport_field::user_settings settings;
    // The whole block is read first and written back with just the value replaced, so the field's
    // other user settings survive.
    field.get_user_settings(settings);
    if (newval != slider_no_change)
    {
        settings.value = ioport_value(newval);
        field.set_user_settings(settings);
    }
    if (str)
        *str = util::string_format(lang_translate("%1$d%%"), s32(settings.value));
    return s32(settings.value);
}

// Serves processors and sound devices alike, in thousandths of the normal clock: 1250 sets a scale
// of 1.25 and shows 125%. A request of zero or less changes nothing, and the present scale is
// still reported.
s32 zelk_ui_manager::slider_overclock(device_t &device, std::string *str, s32 newval)
{
    // A clock scale must be positive.
    if (newval != slider_no_change && newval > 0)
        device.set_clock_scale(double(newval) * 0.001);
    if (str)
        *str = util::string_format(lang_translate("%1$3.0f%%"), std::floor(device.clock_scale() * 100.0 + 0.5));
    return rounded(device.clock_scale());
}

// Both newval and the result are offsets from the configured rate, not rates. On a screen
// configured for 60 Hz, 1000 asks for 61 Hz, and the present frame period then reads back as 1000.
// A screen without a configured period has no base to work from and is left alone.
s32 zelk_ui_manager::slider_refresh(screen_device &screen, std::string *str, s32 newval)
{
    attoseconds_t const configured = screen.refresh_attoseconds();
    double const defrefresh = (configured > 0) ? (double(ATTOSECONDS_PER_SECOND) / double(configured)) : 0.0;
    if (newval != slider_no_change && configured > 0)
    {
        // Under 1 Hz, or a period that no attosecond count holds, the screen keeps its rate.
        double const refresh = defrefresh + double(newval) * 0.001;
        // A rate of zero makes this infinite, which the test below rejects. The upper comparison
        // is strict because converting the largest count to double may round it up to a value that
        // the cast could not hold.
        double const period = double(ATTOSECONDS_PER_SECOND) / refresh;
        if (refresh >= 1.0 && period >= 1.0 && period < double(std::numeric_limits<attoseconds_t>::max()))
            screen.configure(screen.width(), screen.height(), screen.visible_area(), attoseconds_t(period));
    }
    double const current =
        (screen.frame_period() > 0) ? (double(ATTOSECONDS_PER_SECOND) / double(screen.frame_period())) : 0.0;
    if (str)
        *str = util::string_format(lang_translate("%1$.3f\u00a0Hz"), current);
    return rounded(current - defrefresh);
}

s32 zelk_ui_manager::slider_screen_setting(screen_device &screen, screen_setting setting, std::string *str, s32 newval)
{
    render_container &container = screen.container();
    // This is a local copy. Writing through value does not reach the screen until
    // set_user_settings hands the whole copy back, with the other settings as they were.
    render_container::user_settings settings = container.get_user_settings();
    float *value = nullptr;
    // slider_init passes just these seven settings. A new one needs its own case, since value is
    // dereferenced even when the slider is only being read.
    switch (setting)
    {
    case screen_setting::brightness:
        value = &settings.brightness;
        break;
    case screen_setting::contrast:
        value = &settings.contrast;
        break;
    case screen_setting::gamma:
        value = &settings.gamma;
        break;
    case screen_setting::xscale:
        value = &settings.xscale;
        break;
    case screen_setting::xoffset:
        value = &settings.xoffset;
        break;
    case screen_setting::yscale:
        value = &settings.yscale;
        break;
    case screen_setting::yoffset:
        value = &settings.yoffset;
        break;
    }
    if (newval != slider_no_change)
    {
        *value = float(newval) * 0.001f;
        container.set_user_settings(settings);
    }
    if (str)
        *str = util::string_format(lang_translate("%1$.3f"), *value);
    return rounded(double(*value));
}

// Stored as a fraction, so 250 becomes 0.25. The text has two decimals, so a fine move of 1 can
// change the value and leave the text as it was.
s32 zelk_ui_manager::slider_flicker(std::string *str, s32 newval)
{
    if (newval != slider_no_change)
        vector_options::s_flicker = float(newval) * 0.001f;
    if (str)
        *str = util::string_format(lang_translate("%1$1.2f"), vector_options::s_flicker);
    return rounded(double(vector_options::s_flicker));
}

// Works in hundredths and never lets the minimum pass the maximum. With a maximum of 2.00, a
// request for 300 stores 2.00 and returns 200, so the slider stops there until the maximum is
// raised.
s32 zelk_ui_manager::slider_beam_width_min(std::string *str, s32 newval)
{
    if (newval != slider_no_change)
        vector_options::s_beam_width_min = std::min(float(newval) * 0.01f, vector_options::s_beam_width_max);
    if (str)
        *str = util::string_format(lang_translate("%1$1.2f"), vector_options::s_beam_width_min);
    return rounded(double(vector_options::s_beam_width_min), 100.0);
}

s32 zelk_ui_manager::slider_beam_width_max(std::string *str, s32 newval)
{
    if (newval != slider_no_change)
        vector_options::s_beam_width_max = std::max(float(newval) * 0.01f, vector_options::s_beam_width_min);
    if (str)
        *str = util::string_format(lang_translate("%1$1.2f"), vector_options::s_beam_width_max);
    return rounded(double(vector_options::s_beam_width_max), 100.0);
}

// The slider's range starts at 100, a size of 1.00. The floor of 0.1 matters only for a direct
// request under 10 and keeps the size above zero.
s32 zelk_ui_manager::slider_beam_dot_size(std::string *str, s32 newval)
{
    if (newval != slider_no_change)
        vector_options::s_beam_dot_size = std::max(0.1f, float(newval) * 0.01f);
    if (str)
        *str = util::string_format(lang_translate("%1$1.2f"), vector_options::s_beam_dot_size);
    return rounded(double(vector_options::s_beam_dot_size), 100.0);
}

// The weight is signed, from -1.00 to 1.00. Reading back -0.25 shows why rounded uses floor: -250
// + 0.5 is -249.5, which floors to -250 where a cast would give -249.
s32 zelk_ui_manager::slider_beam_intensity_weight(std::string *str, s32 newval)
{
    if (newval != slider_no_change)
        vector_options::s_beam_intensity_weight = float(newval) * 0.001f;
    if (str)
        *str = util::string_format(lang_translate("%1$1.2f"), vector_options::s_beam_intensity_weight);
    return rounded(double(vector_options::s_beam_intensity_weight));
}
