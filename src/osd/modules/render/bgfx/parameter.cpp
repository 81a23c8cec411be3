#include "parameter.h"

#include <cmath>

void bgfx_time_parameter::tick(double delta)
{
    m_current_time += delta;
    if (m_limit > 0.0 && m_current_time >= m_limit)
    {
        // A huge delta must not spin: the remainder is what repeated subtraction leaves.
        if (m_current_time / m_limit > 1000.0)
            m_current_time = std::fmod(m_current_time, m_limit);
        while (m_current_time >= m_limit)
            m_current_time -= m_limit;
    }
}
