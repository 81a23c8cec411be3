/*
 * Picks the renderer for a video mode and gives renderers a shared way to size their window's
 * target. make_for_type asks the replaceable creator first and otherwise uses the switch in
 * make_default. Because a renderer holds its window weakly, the window is locked before each use,
 * and its absence either throws or yields null.
 */
#include "renderer.h"

#include "drawbgfx.h"
#include "drawgdi.h"
#include "drawogl.h"
#include "videoconfig.h"
#include "window.h"

#include "emu/emucore.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/render.h"

namespace
{

osd_renderer::creator &replaced_creator()
{
    // Built on first use, so a creator can be set even while other static objects are still being
    // initialized.
    static osd_renderer::creator s_creator;
    return s_creator;
}

} // namespace

std::shared_ptr<osd_window> osd_renderer::assert_window() const
{
    std::shared_ptr<osd_window> window = m_window.lock();
    if (!window)
        throw emu_fatalerror("osd_renderer::assert_window: Window weak_ptr is not available!");
    return window;
}

std::unique_ptr<osd_renderer> osd_renderer::make_for_type(int mode, std::shared_ptr<osd_window> window, int extra_flags)
{
    // An empty std::function tests false, which is how an unset creator leads to the default.
    if (creator const &replacement = replaced_creator())
        return replacement(mode, std::move(window), extra_flags);
    return make_default(mode, std::move(window), extra_flags);
}

std::unique_ptr<osd_renderer> osd_renderer::make_default(int mode, std::shared_ptr<osd_window> window, int)
{
    switch (mode)
    {
    case VMODE_NONE:
        return std::make_unique<renderer_none>(window);
    case VMODE_GDI:
        return std::make_unique<renderer_gdi>(window);
    case VMODE_BGFX:
        return std::make_unique<renderer_bgfx>(window);
    case VMODE_OPENGL:
        return std::make_unique<renderer_ogl>(window);
    default:
        // Direct3D 9 is not built for this host.
        return nullptr;
    }
}

osd_renderer::creator osd_renderer::set_creator(creator replacement)
{
    // The move leaves the stored creator in an unspecified state until the next line assigns it.
    creator previous = std::move(replaced_creator());
    replaced_creator() = std::move(replacement);
    return previous;
}

render_primitive_list *osd_renderer_sized_primitives(osd_renderer const &renderer)
{
    // The local shared pointer keeps the window alive while its target is sized and read below.
    std::shared_ptr<osd_window> const window = renderer.try_getwindow();
    // A target without a view (a system without screens, before layouts load) builds nothing.
    if (!window || !window->target() || !window->target()->current_view())
        return nullptr;
    osd_dim const size = window->get_size();
    if (size.width == 0 || size.height == 0)
        return nullptr;
    render_target &target = *window->target();
    // The bounds must be set before the list is fetched, so that the list fits the current client
    // area.
    target.set_bounds(size.width, size.height, window->pixel_aspect());
    return &target.get_primitives();
}

render_primitive_list *renderer_none::get_primitives()
{
    return osd_renderer_sized_primitives(*this);
}

bool renderer_d3d9::init(running_machine &)
{
    // The probe decides only whether the verbose line is printed.
    osd::dynamic_module::ptr const library = osd::dynamic_module::open({"d3d9.dll"});
    if (!library || !library->get_symbol_address("Direct3DCreate9"))
        osd_printf_verbose("Direct3D: Unable to find Direct3D 9 runtime library\n");
    // No Direct3D 9 renderer is built for this host, whatever loads.
    return true;
}
