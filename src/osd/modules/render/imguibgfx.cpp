#include "imguibgfx.h"

namespace
{

float s_font_size = 0.0f;

} // namespace

void imguiCreate(float font_size, void *)
{
    s_font_size = font_size;
}

void imguiDestroy()
{
    s_font_size = 0.0f;
}

float imguiFontSize()
{
    return s_font_size;
}
