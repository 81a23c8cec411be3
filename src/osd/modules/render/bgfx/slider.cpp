/*
 * Keeps a shader setting as a float and presents it to the core slider interface as whole steps.
 * The constructor builds a slider_state whose callback leads back to update, which stores a new
 * value, formats text on request and returns the current step count. import enters the same path
 * from a float.
 */
#include "slider.h"

#include "lib/util/strformat.h"

#include <cmath>
#include <limits>

bgfx_slider::bgfx_slider(running_machine &machine, std::string name, float min, float def, float max, float step,
                         slider_type type, screen_type screen, std::string format, std::string description,
                         std::vector<std::string> const &strings)
    : m_name(std::move(name)), m_min(min), m_default(def), m_max(max), m_step(step), m_type(type),
      m_screen_type(screen), m_format(std::move(format)), m_description(std::move(description)), m_strings(strings),
      m_value(def), m_machine(machine)
{
    m_slider = create_core_slider();
}

bgfx_slider::~bgfx_slider() = default;

// Rounds to the nearest step: 0.3 with step 0.25 gives 1.2, plus 0.5 is 1.7, so 1. A zero or
// non-finite step counts as 1.
std::int32_t bgfx_slider::to_steps(float x) const
{
    float const step = m_step != 0.0f && std::isfinite(m_step) ? m_step : 1.0f;
    float const scaled = x / step + 0.5f;
    double const steps = std::floor(double(scaled));
    // Negated so that NaN also takes this branch; converting it to an integer would be undefined.
    if (!(steps >= double(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (steps > double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(steps);
}

std::unique_ptr<slider_state> bgfx_slider::create_core_slider()
{
    auto state = std::make_unique<slider_state>();
    state->description = m_description;
    state->min_value = to_steps(m_min);
    state->default_value = to_steps(m_default);
    state->max_value = to_steps(m_max);
    state->step = to_steps(m_step);
    // The callback captures this, so the state must not be used after the slider is gone.
    state->update = [this](std::string *text, std::int32_t newval) { return update(text, newval); };
    return state;
}

std::int32_t bgfx_slider::update(std::string *text, std::int32_t newval)
{
    switch (m_type)
    {
    case SLIDER_INT_ENUM:
    {
        if (newval != slider_no_change)
            m_value = float(newval);
        std::int32_t const index = to_steps(m_value);
        // An index outside the strings yields empty text but is still returned.
        if (text)
            *text = index >= 0 && std::size_t(index) < m_strings.size()
                        ? util::string_format(m_format, m_strings[std::size_t(index)])
                        : std::string();
        return index;
    }
    case SLIDER_INT:
    {
        if (newval != slider_no_change)
            m_value = float(newval);
        std::int32_t const steps = to_steps(m_value);
        if (text)
            *text = util::string_format(m_format, steps);
        return steps;
    }
    default:
    {
        // newval counts steps here, whereas the two cases above store it directly.
        if (newval != slider_no_change)
            m_value = float(newval) * m_step;
        if (text)
            *text = util::string_format(m_format, m_value);
        return to_steps(m_value);
    }
    }
}

std::int32_t bgfx_slider::import(float value)
{
    m_value = value;
    // Replaces the raw value with the rounded one, without clamping to the minimum or maximum; the
    // raw value stays only if the step count equals slider_no_change.
    return update(nullptr, to_steps(value));
}

// Sizes are in bytes, four for each component.
std::size_t bgfx_slider::get_size_for_type(slider_type type)
{
    switch (type)
    {
    case SLIDER_INT_ENUM:
    case SLIDER_FLOAT:
    case SLIDER_INT:
        return 4;
    case SLIDER_COLOR:
        return 12;
    case SLIDER_VEC2:
        return 8;
    default:
        return 0;
    }
}
