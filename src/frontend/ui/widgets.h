// The textures every menu draws with: a horizontal highlight ramp for selected rows, a vertical
// background gradient, and an upward arrow that the render system rasterises at whatever size it
// is drawn. Each texture is held with the render manager that made it and goes back to it when
// its holder goes.
#ifndef ZELK_FRONTEND_UI_WIDGETS_H
#define ZELK_FRONTEND_UI_WIDGETS_H

#include "lib/util/bitmap.h"

#include <memory>

class render_manager;
class render_texture;
class running_machine;

namespace ui
{

// Frees the texture through the manager that allocated it.
class texture_deleter
{
public:
    texture_deleter() noexcept = default;
    explicit texture_deleter(render_manager &manager) noexcept : m_manager(&manager) {}
    void operator()(render_texture *texture) const noexcept;

private:
    render_manager *m_manager = nullptr;
};
using texture_ptr = std::unique_ptr<render_texture, texture_deleter>;

// A texture from the manager's pool, held.
texture_ptr make_texture(render_manager &manager,
                         void (*scaler)(bitmap_argb32 &, bitmap_argb32 &, rectangle const &, void *) = nullptr,
                         void *param = nullptr);

class widgets_manager
{
public:
    explicit widgets_manager(running_machine &machine);

    render_texture *hilight_texture() const noexcept { return m_hilight_texture.get(); }
    render_texture *bgrnd_texture() const noexcept { return m_bgrnd_texture.get(); }
    render_texture *arrow_texture() const noexcept { return m_arrow_texture.get(); }
    bitmap_argb32 const &hilight_bitmap() const noexcept { return *m_hilight_bitmap; }
    bitmap_argb32 const &bgrnd_bitmap() const noexcept { return *m_bgrnd_bitmap; }

    // The arrow's scaler: a white triangle pointing up, its tip in the top row, drawn over the
    // whole destination (within its clipping rectangle); the source and parameter play no part.
    static void render_triangle(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param);

private:
    std::unique_ptr<bitmap_argb32> m_hilight_bitmap;
    texture_ptr m_hilight_texture;
    std::unique_ptr<bitmap_argb32> m_bgrnd_bitmap;
    texture_ptr m_bgrnd_texture;
    texture_ptr m_arrow_texture;
};

} // namespace ui

#endif
