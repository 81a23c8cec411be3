// The renderer of an SVG screen. Every shape outside defs, symbols, clip paths, masks, patterns
// and markers belongs to the key of the nearest non-empty id on it or an ancestor below the
// root; shapes with none are background. A key is lit while the machine's output of its name
// is non-zero. Each state is rasterised with a stylesheet that hides the dark keys and shows
// the lit ones, scaled by the smaller ratio of the bitmap to the image and placed top left.
//
// Rendering keeps a cache of difference images, built at the first render and again whenever
// the bitmap's size changes: the background with every key dark, per key the pixels it changes
// when lit alone, and per set of keys whose lit pixels collide the pixels they give together.
// A new state is then the background copied and the lit entries blitted, breadth first, into
// one picture that each frame of that state copies. Where keys overlap so much that the cache
// would pass its bounds (4,096 combinations, or 32 bitmaps' worth of pixels in its images), it
// is dropped with one warning and each new state is rasterised whole instead. The document
// comes from the user's files: both the project's XML tree and librsvg must accept it, no
// external entity or file is loaded, and librsvg bounds sizes.
#ifndef ZELK_EMU_SCREENSVG_H
#define ZELK_EMU_SCREENSVG_H

#include "screen.h"
#include "lib/util/svg.h"

#include <optional>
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

    struct paired_entry
    {
        int key;   // another key
        int entry; // the entry for this entry's keys together with that key
    };
    // An image placed at (x, y) in the bitmap; a pixel of 0 leaves the bitmap's pixel as it is.
    struct cached_bitmap
    {
        int x = 0, y = 0;
        int sx = 0, sy = 0;
        std::vector<u32> image;
        std::vector<paired_entry> pairs;
        // The spans of non-zero pixels, found once the cache is built.
        struct run
        {
            int row, column, length;
            std::size_t start; // in image
        };
        std::vector<run> runs;
    };
    struct bbox
    {
        int x0, y0, x1, y1;
    };

    // Builds the cache for the current bitmap size; false, with the cache dropped, when the keys
    // overlap too much to cache.
    bool rebuild_cache(screen_device const &screen);
    // Entries 0 to key_count() - 1 are the single keys, combinations follow; empty once dropped.
    std::vector<cached_bitmap> const &keyed_bitmaps() const noexcept { return m_keyed_bitmaps; }
    bool cached() const noexcept { return m_cached; }

    static constexpr std::size_t MAX_COMBINATIONS = 4096;
    static constexpr std::size_t MAX_CACHED_BITMAPS = 32; // in bitmaps' worth of pixels

private:
    void render_state(std::vector<u32> &pixels, std::vector<bool> const &state);
    void blit(cached_bitmap const &entry, std::vector<u32> &pixels) const;
    void compute_initial_bboxes(std::vector<bbox> &boxes) const;
    void compute_diff_image(std::vector<u32> const &pixels, bbox const &box, cached_bitmap &out) const;
    bool compute_mask_intersection_bbox(int i, int j, bbox &box) const;
    void compute_dual_diff_image(std::vector<u32> const &pixels, bbox const &box, cached_bitmap const &a,
                                 cached_bitmap const &b, cached_bitmap &out) const;
    static void find_runs(cached_bitmap &entry);
    void compose(std::vector<u32> &pixels);

    std::unique_ptr<util::svg_image> m_image;
    util::svg_rasterizer m_rasterizer;
    std::vector<bool> m_key_state;
    std::vector<std::string> m_key_names;
    std::vector<bool> m_key_measurable; // one element carries the id, so librsvg's bounds are its
    std::unordered_map<std::string, int> m_key_ids;
    bool m_empty = false; // no drawable size: black, no keys
    int m_sb_width = 0;
    int m_sb_height = 0;
    double m_scale = 1.0;
    std::vector<u32> m_background;
    std::vector<cached_bitmap> m_keyed_bitmaps;
    bool m_cached = false;
    bool m_warned = false;
    // The last state drawn and its picture.
    std::vector<bool> m_drawn_state;
    bool m_drawn = false;
    std::vector<u8> m_rgba;
    std::vector<u32> m_picture;
    std::vector<int> m_queue;
};

#endif
