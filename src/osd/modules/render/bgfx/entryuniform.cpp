/*
 * Each bind() gathers its current values and sends them to the effect's uniform, with a byte size
 * that covers just the values it has.
 */
#include "entryuniform.h"

#include "parameter.h"
#include "slider.h"
#include "uniform.h"

#include <algorithm>

std::string const &bgfx_entry_uniform::name() const
{
    return m_uniform->name();
}

bgfx_value_uniform::bgfx_value_uniform(bgfx_uniform *uniform, float const *values, int count)
    : bgfx_entry_uniform(uniform), m_count(std::clamp(count, 0, 4))
{
    // m_count is already clamped to 0 to 4, so the copy cannot run past m_values.
    std::copy_n(values, m_count, m_values.begin());
}

void bgfx_value_uniform::bind()
{
    m_uniform->set(m_values.data(), sizeof(float) * std::size_t(m_count));
}

bgfx_slider_uniform::bgfx_slider_uniform(bgfx_uniform *uniform, std::vector<bgfx_slider *> sliders)
    : bgfx_entry_uniform(uniform), m_sliders(std::move(sliders))
{
    // bind() gathers the values in an array of four, so further sliders must be dropped here.
    if (m_sliders.size() > 4)
        m_sliders.resize(4);
}

void bgfx_slider_uniform::bind()
{
    std::array<float, 4> values{};
    for (std::size_t i = 0; i < m_sliders.size(); ++i)
        values[i] = m_sliders[i]->value();
    m_uniform->set(values.data(), sizeof(float) * m_sliders.size());
}

void bgfx_param_uniform::bind()
{
    float const value = m_param->value();
    m_uniform->set(&value, sizeof(value));
}
