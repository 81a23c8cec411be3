/*
 * Holds the browsers' icons as SVG text compiled into the program, so getting one needs no artwork
 * file on disk. The toolbar pictures go into one table that is read by position, while the
 * placeholder picture has an accessor of its own. Both accessors return views of constant data:
 * the caller owns nothing, frees nothing and may keep a view for as long as the program runs.
 */
#include "selpictures.h"

#include <array>

namespace ui
{

namespace
{

// The view box is 104 units wide where the other toolbar icons use 100, so code that scales the
// set cannot assume one size for it. The top point lies at y = 6 and the 8-unit stroke adds 4
// around the outline, which still leaves it inside the box.
constexpr std::string_view FAVORITE_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="104" height="104" viewBox="0 0 104 104">
<path d="M52 6 L64.3 38.1 L98.6 39.9 L71.9 61.6 L80.8 94.9 L52 76.2 L23.2 94.9 L32.1 61.6 L5.4 39.9 L39.7 38.1 Z"
 fill="#ffef0f" stroke="#ffdf1f" stroke-width="8" stroke-linejoin="round"/>
</svg>)";

constexpr std::string_view EXPORT_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<path d="M8 14 Q8 8 14 8 L80 8 L92 20 L92 86 Q92 92 86 92 L14 92 Q8 92 8 86 Z" fill="#ffcf0f"/>
<rect x="26" y="8" width="46" height="28" fill="#ffbf1f"/>
<rect x="54" y="13" width="11" height="18" fill="#b0b0b0"/>
<rect x="20" y="50" width="60" height="38" rx="3" fill="#e7e7e7"/>
<rect x="20" y="56" width="60" height="6" fill="#f71f1f"/>
</svg>)";

constexpr std::string_view AUDIT_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<line x1="60" y1="60" x2="90" y2="90" stroke="#cf8f3f" stroke-width="14" stroke-linecap="round"/>
<circle cx="40" cy="40" r="30" fill="#9ebeff" stroke="#cfcfcf" stroke-width="10"/>
<path d="M24 36 A17 17 0 0 1 38 22" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round"/>
</svg>)";

constexpr std::string_view DATS_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<circle cx="50" cy="50" r="44" fill="#001fff" stroke="#3f56ff" stroke-width="8"/>
<circle cx="50" cy="28" r="8" fill="#ffffff"/>
<rect x="42" y="42" width="16" height="38" rx="3" fill="#ffffff"/>
</svg>)";

constexpr std::string_view BACK_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<rect x="6" y="6" width="88" height="88" rx="16" fill="#001fff" stroke="#3f56ff" stroke-width="8"/>
<path d="M74 74 Q78 38 44 38 L44 26 L20 46 L44 66 L44 54 Q66 52 74 74 Z" fill="#ffffff"/>
</svg>)";

constexpr std::string_view EXIT_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<rect x="6" y="6" width="88" height="88" rx="16" fill="#ff0000" stroke="#ff3f3f" stroke-width="8"/>
<path d="M30 30 L70 70 M70 30 L30 70" stroke="#ffffff" stroke-width="12" stroke-linecap="round"/>
</svg>)";

constexpr std::string_view NO_IMAGE_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
<rect x="4" y="4" width="248" height="248" rx="28" fill="#262626" stroke="#3a3a3a" stroke-width="4"/>
<text x="128" y="62" font-family="sans-serif" font-size="30" font-weight="bold" fill="#ffffff" text-anchor="middle">No image</text>
<path d="M64 104 L96 104 L106 88 L150 88 L160 104 L192 104 Q200 104 200 112 L200 176 Q200 184 192 184 L64 184 Q56 184 56 176 L56 112 Q56 104 64 104 Z" fill="#ffffff"/>
<circle cx="128" cy="144" r="30" fill="#262626"/>
<circle cx="128" cy="144" r="20" fill="#ffffff"/>
<rect x="172" y="112" width="14" height="8" fill="#262626"/>
<text x="128" y="224" font-family="sans-serif" font-size="30" font-weight="bold" fill="#ffffff" text-anchor="middle">Available</text>
</svg>)";

// The position in this table is the index that callers pass, so 0 is the star and 5 the exit
// cross. Reordering the entries changes which button shows which picture, and a seventh entry also
// needs the array size raised.
constexpr std::array<std::string_view, 6> TOOLBAR_SVGS = {FAVORITE_SVG, EXPORT_SVG, AUDIT_SVG,
                                                          DATS_SVG,     BACK_SVG,   EXIT_SVG};

} // namespace

std::string_view toolbar_icon_svg(int index) noexcept
{
    // Index 5 gives the last entry, while 6 and -1 both give an empty view, so a caller tests the
    // result with empty() and has no exception to catch.
    return (index >= 0 && std::size_t(index) < TOOLBAR_SVGS.size()) ? TOOLBAR_SVGS[std::size_t(index)]
                                                                    : std::string_view();
}

std::string_view no_image_svg() noexcept
{
    return NO_IMAGE_SVG;
}

} // namespace ui
