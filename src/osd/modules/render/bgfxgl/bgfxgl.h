// What the graphics interface (bgfx.h) reports about itself beyond bgfx's names: the context it
// draws with, the views its last frame ran and how often each texture was uploaded. The
// renderer's library check and the tests read it. Beyond bgfx, a renderer may draw over a
// window's picture with plain OpenGL (draw_over_next_frame).
#ifndef ZELK_OSD_MODULES_RENDER_BGFXGL_BGFXGL_H
#define ZELK_OSD_MODULES_RENDER_BGFXGL_BGFXGL_H

#include "bgfx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bgfxgl
{

// One view that frame() ran: its id, what it drew into (the invalid index for the first
// window's back buffer) and how much it did.
struct view_record
{
    bgfx::ViewId id = 0;
    std::uint16_t framebuffer = bgfx::kInvalidHandle;
    std::uint16_t clear = 0;
    std::uint32_t draws = 0;
    std::uint32_t blits = 0;
    std::uint32_t vertices = 0;
};

struct frame_record
{
    std::vector<view_record> views;
    std::uint32_t draws = 0;
    std::uint32_t windows_swapped = 0;
};

// The views of the frame that ran last (empty before the first).
frame_record const &last_frame();
// Frames run since init.
std::uint32_t frame_count();
// Whether init made a GL context (false: everything is recorded, nothing drawn).
bool has_context();
// Uploads into the texture so far (creation with data counts as one).
std::uint32_t texture_uploads(bgfx::TextureHandle handle);
// The size and format a live texture was made with; 0 x 0 for an invalid one.
bgfx::TextureInfo texture_info(bgfx::TextureHandle handle);
// Live objects (destroyed ones count until their frame has run).
std::uint32_t live_textures();
std::uint32_t live_programs();
std::uint32_t live_frame_buffers();
// Makes the 3.3 core context on a hidden 1 x 1 window and destroys both; false with SDL's or
// GL's reason. SDL's video must be running and the GL library loaded.
bool probe_core_context(std::string &reason);

// The next frame calls draw once, after its views and before the window (the platform window
// handle) is shown, with the context current on it and its default frame buffer bound. A frame
// that does not draw the window drops it; so does a layer without a context.
void draw_over_next_frame(void *nwh, std::function<void()> draw);

// Asked before each view a frame runs: true drops that view and the rest of the frame (an exit
// asked for is not held up by a long chain). Null, the default, never drops.
void set_frame_interrupt(std::function<bool()> interrupted);

} // namespace bgfxgl

#endif
