// The immediate-mode UI layer of the renderers: one Dear ImGui context for the process, frames
// built by the debugger and drawn by the renderer of the window that shows the UI target, with
// ImGui's OpenGL 3 back end, after its own primitives and before the swap.
#ifndef ZELK_OSD_MODULES_RENDER_IMGUIBGFX_H
#define ZELK_OSD_MODULES_RENDER_IMGUIBGFX_H

#include <cstdint>

// Makes the context when none exists; each call rebuilds the font texture from the current atlas.
void imguiCreate(float font_size = 18.0f, void *allocator = nullptr);
void imguiDestroy();
// 0 while not created.
float imguiFontSize();

// Begins a frame: display size, mouse, buttons (bit 0 the primary one) and the typed character
// (0 for none). The wheel and the view are accepted and not used.
void imguiBeginFrame(std::int32_t mouse_x, std::int32_t mouse_y, std::uint8_t buttons, std::int32_t scroll,
                     std::uint16_t width, std::uint16_t height, char32_t input_char = 0, std::uint16_t view = 255);
// Ends the frame and keeps its draw data for the next draw.
void imguiEndFrame();

// For renderers, with their OpenGL context current: draws the kept frame once, returning whether
// there was one. A renderer that goes away calls imguiRendererGone so that the next one starts
// the back end afresh on its own context. The GLSL version line suits the context: the default
// for compatibility contexts, "#version 330 core" for core ones.
bool imguiDrawFrame(void const *renderer, char const *glsl_version = "#version 130");
void imguiRendererGone(void const *renderer);
// A frame waits to be drawn.
bool imguiFramePending();

#endif
