#include "clear.h"

#include "bgfx.h"

void clear_state::bind(int view) const
{
    bgfx::setViewClear(bgfx::ViewId(view), std::uint16_t(m_flags), m_color, m_depth, m_stencil);
}
