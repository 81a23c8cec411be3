/*
 * Applies a stored clear state to one bgfx view.
 */
#include "clear.h"

#include "osd/modules/render/bgfxgl/bgfx.h"

void clear_state::bind(int view) const
{
    bgfx::setViewClear(bgfx::ViewId(view), std::uint16_t(m_flags), m_color, m_depth, m_stencil);
}
