/*
 * Builds the bgfx layout of ScreenVertex during static initialisation and again on init();
 * attributes are added in member order because each offset follows from those before.
 */
#include "vertex.h"

namespace
{

bgfx::VertexLayout make_layout()
{
    bgfx::VertexLayout layout;
    layout.begin(bgfx::RendererType::Noop)
        .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float);
    layout.end();
    return layout;
}

} // namespace

bgfx::VertexLayout ScreenVertex::ms_decl = make_layout();

void ScreenVertex::init()
{
    ms_decl = make_layout();
}
