// How a pass's view is cleared before it draws.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_CLEAR_H
#define ZELK_OSD_MODULES_RENDER_BGFX_CLEAR_H

#include <cstdint>

// Fixed once constructed; bind() may be called repeatedly and for different views.
class clear_state
{
public:
    clear_state(std::uint64_t flags, std::uint32_t color, float depth, std::uint8_t stencil)
        : m_flags(flags), m_color(color), m_depth(depth), m_stencil(stencil)
    {
    }

    void bind(int view) const;

    std::uint64_t flags() const noexcept { return m_flags; }
    std::uint32_t color() const noexcept { return m_color; }
    float depth() const noexcept { return m_depth; }
    std::uint8_t stencil() const noexcept { return m_stencil; }

private:
    // Holds BGFX_CLEAR_* bits. bind() narrows them to the 16 bits bgfx takes, so higher bits would
    // be lost.
    std::uint64_t m_flags;
    std::uint32_t m_color;
    float m_depth;
    std::uint8_t m_stencil;
};

#endif
