// The browsers' built-in pictures: the six toolbar icons and the picture shown where there is no
// artwork, as SVG documents.
#ifndef ZELK_FRONTEND_UI_SELPICTURES_H
#define ZELK_FRONTEND_UI_SELPICTURES_H

#include <string_view>

namespace ui
{

// Favourite, export, audit, information, back, exit; an index outside gives an empty text.
std::string_view toolbar_icon_svg(int index) noexcept;
// A dark rounded square with a white camera, "No image" above it and "Available" below.
std::string_view no_image_svg() noexcept;

} // namespace ui

#endif
