// The SDL keyboard's scan-code map: SDL scancodes (USB usages) to the key table's codes, the
// set-1 make codes with 0x80 added for the E0-prefixed keys.
#ifndef ZELK_OSD_MODULES_INPUT_INPUT_SDL_H
#define ZELK_OSD_MODULES_INPUT_INPUT_SDL_H

namespace osd
{

constexpr int SDL_SCANCODE_LIMIT = 512;

// The key code of an SDL scancode; 0 for one outside the map, negative, or from 512 on.
int sdl_scancode_to_keycode(int scancode) noexcept;
// The first SDL scancode mapped to the key code; 0 when none is.
int keycode_to_sdl_scancode(int keycode) noexcept;

} // namespace osd

#endif
