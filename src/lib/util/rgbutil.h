// Colour arithmetic on four signed 32-bit channels (alpha, red, green, blue), wide enough to
// hold intermediate results of blends and scales before they are limited back to bytes.
// Products are taken in unsigned arithmetic so that they wrap as 32-bit hardware does; shifts
// of the signed results are arithmetic.
#ifndef ZELK_LIB_UTIL_RGBUTIL_H
#define ZELK_LIB_UTIL_RGBUTIL_H

#include "palette.h"

#include <algorithm>

class rgbaint_t
{
public:
    constexpr rgbaint_t() noexcept = default;
    constexpr explicit rgbaint_t(u32 argb) noexcept
        : m_value{s32((argb >> 24) & 0xff), s32((argb >> 16) & 0xff), s32((argb >> 8) & 0xff), s32(argb & 0xff)}
    {
    }
    constexpr rgbaint_t(s32 a, s32 r, s32 g, s32 b) noexcept : m_value{a, r, g, b} {}
    constexpr explicit rgbaint_t(rgb_t const &rgb) noexcept : rgbaint_t(u32(rgb)) {}

    constexpr void set(s32 a, s32 r, s32 g, s32 b) noexcept
    {
        m_value[0] = a;
        m_value[1] = r;
        m_value[2] = g;
        m_value[3] = b;
    }
    constexpr void set(rgb_t const &rgb) noexcept { *this = rgbaint_t(rgb); }

    constexpr s32 get_a() const noexcept { return m_value[0]; }
    constexpr s32 get_r() const noexcept { return m_value[1]; }
    constexpr s32 get_g() const noexcept { return m_value[2]; }
    constexpr s32 get_b() const noexcept { return m_value[3]; }
    constexpr void set_a(s32 value) noexcept { m_value[0] = value; }
    constexpr void set_r(s32 value) noexcept { m_value[1] = value; }
    constexpr void set_g(s32 value) noexcept { m_value[2] = value; }
    constexpr void set_b(s32 value) noexcept { m_value[3] = value; }

    // The low byte of each channel.
    constexpr rgb_t to_rgba() const noexcept
    {
        return rgb_t(u8(m_value[0]), u8(m_value[1]), u8(m_value[2]), u8(m_value[3]));
    }
    // Each channel limited to 0..255.
    constexpr rgb_t to_rgba_clamp() const noexcept
    {
        auto const limit = [](s32 v) { return u8(std::clamp<s32>(v, 0, 255)); };
        return rgb_t(limit(m_value[0]), limit(m_value[1]), limit(m_value[2]), limit(m_value[3]));
    }

    // this = (this * factor + other * (256 - factor)) >> 8, per channel.
    constexpr void blend(rgbaint_t const &other, u8 factor) noexcept
    {
        u32 const keep = factor;
        u32 const take = 256u - factor;
        for (int i = 0; i < 4; ++i)
            m_value[i] = s32(u32(m_value[i]) * keep + u32(other.m_value[i]) * take) >> 8;
    }

    // this = (this * scale) >> 8, then limited to 0..255, per channel.
    constexpr void scale_and_clamp(rgbaint_t const &scale) noexcept
    {
        for (int i = 0; i < 4; ++i)
            m_value[i] = std::clamp<s32>(s32(u32(m_value[i]) * u32(scale.m_value[i])) >> 8, 0, 255);
    }
    constexpr void scale_and_clamp(s32 scale) noexcept { scale_and_clamp(rgbaint_t(scale, scale, scale, scale)); }

    constexpr bool operator==(rgbaint_t const &) const noexcept = default;

private:
    s32 m_value[4] = {0, 0, 0, 0}; // a, r, g, b
};

#endif
