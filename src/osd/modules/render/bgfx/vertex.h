// The one vertex format of the bgfx renderer and its chain passes: position, colour (red in the
// lowest byte) and texture coordinates.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_VERTEX_H
#define ZELK_OSD_MODULES_RENDER_BGFX_VERTEX_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>

struct ScreenVertex
{
    float m_x;
    float m_y;
    float m_z;
    std::uint32_t m_rgba;
    float m_u;
    float m_v;

    // Position (3 floats), Color0 (4 normalised bytes), TexCoord0 (2 floats).
    static void init();
    static bgfx::VertexLayout ms_decl;
};

static_assert(sizeof(ScreenVertex) == 24);

#endif
