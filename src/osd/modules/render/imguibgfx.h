// The immediate-mode UI glue of the bgfx renderer. The debugger front ends give it its ImGui
// body; until then it keeps the font size it was started with and draws nothing.
#ifndef ZELK_OSD_MODULES_RENDER_IMGUIBGFX_H
#define ZELK_OSD_MODULES_RENDER_IMGUIBGFX_H

void imguiCreate(float font_size = 18.0f, void *allocator = nullptr);
void imguiDestroy();
// 0 while not created.
float imguiFontSize();

#endif
