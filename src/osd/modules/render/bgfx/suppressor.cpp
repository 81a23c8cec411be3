/*
 * Compares the sliders' current values with integers copied at construction, each time suppress is
 * called; the sliders are kept as plain pointers and must outlive the object.
 */
#include "suppressor.h"

#include "slider.h"

#include <cstring>

bgfx_suppressor::bgfx_suppressor(std::vector<bgfx_slider *> sliders, std::uint32_t condition, combine_mode combine,
                                 void const *value)
    : m_sliders(std::move(sliders)), m_condition(condition), m_combine(combine)
{
    std::size_t const size = m_sliders.empty() ? 0 : m_sliders[0]->size();
    // Without a value the integers stay 0.
    m_value.resize(size / sizeof(std::int32_t));
    if (value && size)
        std::memcpy(m_value.data(), value, size);
}

bool bgfx_suppressor::suppress() const
{
    if (m_sliders.empty())
        return false;
    std::size_t const count = std::min(m_value.size(), m_sliders.size());
    bool equal = true;
    // The float comparison is exact: 1.5 never equals an integer.
    for (std::size_t i = 0; i < count; ++i)
        equal = equal && m_sliders[i]->value() == float(m_value[i]);
    switch (m_condition)
    {
    case CONDITION_EQUAL:
        return equal;
    case CONDITION_NOTEQUAL:
        return !equal;
    default:
        return false;
    }
}
