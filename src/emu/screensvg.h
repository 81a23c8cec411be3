// The renderer of an SVG screen. Every shape outside defs, symbols, clip paths, masks, patterns
// and markers belongs to the key of the nearest non-empty id on it or an ancestor below the
// root; shapes with none are background. A key is lit while the machine's output of its name
// is non-zero. Each state is rasterised with a stylesheet that hides the dark keys and shows
// the lit ones, scaled by the smaller ratio of the bitmap to the image and placed top left.
//
// This build draws each state directly: a state is rasterised when it differs from the last
// one drawn (or the bitmap's size changed), into one bitmap-sized picture that is copied to the
// screen every frame. The document comes from the user's files: both the project's XML tree
// and librsvg must accept it, no external entity or file is loaded, and librsvg bounds sizes.
#ifndef ZELK_EMU_SCREENSVG_H
#define ZELK_EMU_SCREENSVG_H

#include "screen.h"
#include "svg.h"

#include <string>
#include <unordered_map>
#include <vector>

class memory_region;

class screen_device::svg_renderer
{
public:
    // Refuses a document either parser rejects with the screen's fatal error.
    svg_renderer(screen_device const &screen, memory_region &region);

    int width() const noexcept { return int(m_image->width() + 0.5f); }
    int height() const noexcept { return int(m_image->height() + 0.5f); }
    int key_count() const noexcept { return int(m_key_names.size()); }
    std::vector<std::string> const &key_names() const noexcept { return m_key_names; }

    int render(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);
    // Names that are no key change nothing.
    void output_change(char const *name, s32 value);

    // The stylesheet of one state: each key hidden or shown, its id as a CSS string.
    std::string stylesheet(std::vector<bool> const &state) const;

private:
    void render_state();

    std::unique_ptr<util::svg_image> m_image;
    util::svg_rasterizer m_rasterizer;
    std::vector<bool> m_key_state;
    std::vector<std::string> m_key_names;
    std::unordered_map<std::string, int> m_key_ids;
    bool m_empty = false; // no drawable size: black, no keys
    int m_sb_width = 0;
    int m_sb_height = 0;
    double m_scale = 1.0;
    std::vector<bool> m_drawn_state;
    bool m_drawn = false;
    std::vector<u8> m_rgba;
    std::vector<u32> m_picture;
};

#endif
