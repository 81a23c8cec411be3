// Places rectangles into square packs, largest area first: each free area takes the largest
// input that fits and is split into the two areas left over, larger first. Used for the bgfx
// renderer's texture atlas.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_RECTPACKER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_RECTPACKER_H

#include "lib/util/palette.h"

#include <cstdint>
#include <vector>

class rectangle_packer
{
public:
    // A texture that should go into the atlas.
    class packable_rectangle
    {
    public:
        packable_rectangle() = default;
        packable_rectangle(std::uint32_t hash, std::uint32_t format, int width, int height, int rowpixels,
                           rgb_t const *palette, void const *base)
            : m_hash(hash), m_format(format), m_width(width), m_height(height), m_rowpixels(rowpixels),
              m_palette(palette), m_base(base)
        {
        }

        std::uint32_t m_hash = 0;
        std::uint32_t m_format = 0;
        int m_width = -1;
        int m_height = -1;
        int m_rowpixels = 0;
        rgb_t const *m_palette = nullptr;
        void const *m_base = nullptr;
        // Not the packer's: what the renderer checks a candidate against (its texture's id and
        // sequence number).
        std::uint64_t m_unique_id = ~std::uint64_t(0);
        std::uint32_t m_seqid = 0;
    };

    // A placed texture; hash 0 marks one not in the atlas, 0xffffffff free space.
    class packed_rectangle
    {
    public:
        packed_rectangle() = default;
        packed_rectangle(std::uint32_t hash, std::uint32_t format, int width, int height, int x, int y, int rowpixels,
                         rgb_t const *palette, void const *base)
            : m_hash(hash), m_format(format), m_width(width), m_height(height), m_x(x), m_y(y), m_rowpixels(rowpixels),
              m_palette(palette), m_base(base)
        {
        }

        std::uint32_t m_hash = 0;
        std::uint32_t m_format = 0;
        int m_width = -1;
        int m_height = -1;
        int m_x = -1;
        int m_y = -1;
        int m_rowpixels = 0;
        rgb_t const *m_palette = nullptr;
        void const *m_base = nullptr;
    };

    struct rectangle
    {
        int m_x = 0;
        int m_y = 0;
        int m_width = 0;
        int m_height = 0;
        std::uint32_t m_hash = 0;
        std::uint32_t m_format = 0;
        int m_rowpixels = 0;
        rgb_t const *m_palette = nullptr;
        void const *m_base = nullptr;
        int m_children[2] = {-1, -1};
        bool m_packed = false;

        long long area() const noexcept { return (long long)m_width * m_height; }
    };

    bool pack(std::vector<packable_rectangle> const &rects, std::vector<std::vector<packed_rectangle>> &packs,
              int pack_size);
    void clear();

    bool fill(int node);
    void split(int node, int input);
    void add_pack_to_array(int node, std::vector<packed_rectangle> &pack) const;
    static bool fits(rectangle const &rect, rectangle const &other)
    {
        return other.m_width >= rect.m_width && other.m_height >= rect.m_height;
    }

private:
    // The first input at or after index not yet packed (the input count when none is left).
    int next_unpacked(int index);

    int m_pack_size = 0;
    int m_num_packed = 0;
    std::vector<rectangle> m_inputs;
    std::vector<rectangle> m_nodes;
    std::vector<int> m_packs;
    std::vector<int> m_skip;
    int m_min_width = 0;
    int m_min_height = 0;
    bool m_by_area = false;
};

#endif
