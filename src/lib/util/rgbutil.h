// Colour arithmetic on four signed 32-bit channels (alpha, red, green, blue), wide enough to
// hold intermediate results of blends and scales before they are limited back to bytes.
// Every operation wraps modulo 2^32 per channel: sums, differences and products are taken in
// unsigned arithmetic, as 32-bit hardware computes them. Comparisons give -1 (all bits set)
// where they hold and 0 where not; shifts count from 0 to 31.
#ifndef ZELK_LIB_UTIL_RGBUTIL_H
#define ZELK_LIB_UTIL_RGBUTIL_H

#include "palette.h"

#include <algorithm>
#include <iterator>

class rgbaint_t
{
public:
    constexpr rgbaint_t() noexcept = default;
    // Each byte of a packed colour zero-extended into its channel.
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
    constexpr void set(rgbaint_t const &other) noexcept { *this = other; }
    constexpr void set(u32 argb) noexcept { *this = rgbaint_t(argb); }
    constexpr void set(rgb_t const &rgb) noexcept { *this = rgbaint_t(rgb); }

    // The whole channel.
    constexpr s32 get_a32() const noexcept { return m_value[0]; }
    constexpr s32 get_r32() const noexcept { return m_value[1]; }
    constexpr s32 get_g32() const noexcept { return m_value[2]; }
    constexpr s32 get_b32() const noexcept { return m_value[3]; }
    // The low eight bits of the channel.
    constexpr u8 get_a() const noexcept { return u8(m_value[0]); }
    constexpr u8 get_r() const noexcept { return u8(m_value[1]); }
    constexpr u8 get_g() const noexcept { return u8(m_value[2]); }
    constexpr u8 get_b() const noexcept { return u8(m_value[3]); }
    constexpr void set_a(s32 value) noexcept { m_value[0] = value; }
    constexpr void set_r(s32 value) noexcept { m_value[1] = value; }
    constexpr void set_g(s32 value) noexcept { m_value[2] = value; }
    constexpr void set_b(s32 value) noexcept { m_value[3] = value; }
    constexpr void merge_alpha(rgbaint_t const &other) noexcept { m_value[0] = other.m_value[0]; }

    // Packed as alpha, red, green, blue from bit 31 down; channels outside 0..255 are clamped.
    constexpr u32 to_rgba() const noexcept
    {
        bool const bytes = std::all_of(std::begin(m_value), std::end(m_value), [](s32 v) { return u32(v) <= 255; });
        return bytes ? pack(m_value[0], m_value[1], m_value[2], m_value[3]) : to_rgba_clamp();
    }
    // Each channel limited to 0..255, then packed.
    constexpr u32 to_rgba_clamp() const noexcept
    {
        return pack(clamp_byte(m_value[0]), clamp_byte(m_value[1]), clamp_byte(m_value[2]), clamp_byte(m_value[3]));
    }
    constexpr void clamp_to_uint8() noexcept
    {
        for (s32 &v : m_value)
            v = clamp_byte(v);
    }

    // Arithmetic with another colour, one value for every channel, or four values (a, r, g, b).
    constexpr void add(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x + y; });
    }
    constexpr void add_imm(s32 imm) noexcept { add(splat(imm)); }
    constexpr void add_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { add(rgbaint_t(a, r, g, b)); }
    constexpr void sub(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x - y; });
    }
    constexpr void sub_imm(s32 imm) noexcept { sub(splat(imm)); }
    constexpr void sub_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { sub(rgbaint_t(a, r, g, b)); }
    // The other operand minus this one.
    constexpr void subr(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return y - x; });
    }
    constexpr void subr_imm(s32 imm) noexcept { subr(splat(imm)); }
    constexpr void subr_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { subr(rgbaint_t(a, r, g, b)); }
    // The low 32 bits of the products.
    constexpr void mul(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x * y; });
    }
    constexpr void mul_imm(s32 imm) noexcept { mul(splat(imm)); }
    constexpr void mul_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { mul(rgbaint_t(a, r, g, b)); }

    constexpr rgbaint_t &operator+=(rgbaint_t const &other) noexcept
    {
        add(other);
        return *this;
    }
    constexpr rgbaint_t &operator+=(s32 imm) noexcept
    {
        add_imm(imm);
        return *this;
    }
    constexpr rgbaint_t &operator-=(rgbaint_t const &other) noexcept
    {
        sub(other);
        return *this;
    }
    constexpr rgbaint_t &operator*=(rgbaint_t const &other) noexcept
    {
        mul(other);
        return *this;
    }
    constexpr rgbaint_t &operator*=(s32 imm) noexcept
    {
        mul_imm(imm);
        return *this;
    }

    // A colour with one channel in all four.
    constexpr rgbaint_t select_alpha32() const noexcept { return splat(m_value[0]); }
    constexpr rgbaint_t select_red32() const noexcept { return splat(m_value[1]); }
    constexpr rgbaint_t select_green32() const noexcept { return splat(m_value[2]); }
    constexpr rgbaint_t select_blue32() const noexcept { return splat(m_value[3]); }

    constexpr void andnot_reg(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x & ~y; });
    }
    constexpr void or_reg(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x | y; });
    }
    constexpr void and_reg(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x & y; });
    }
    constexpr void xor_reg(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x ^ y; });
    }
    constexpr void or_imm(s32 imm) noexcept { or_reg(splat(imm)); }
    constexpr void and_imm(s32 imm) noexcept { and_reg(splat(imm)); }
    constexpr void xor_imm(s32 imm) noexcept { xor_reg(splat(imm)); }
    constexpr void or_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { or_reg(rgbaint_t(a, r, g, b)); }
    constexpr void and_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { and_reg(rgbaint_t(a, r, g, b)); }
    constexpr void xor_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { xor_reg(rgbaint_t(a, r, g, b)); }

    // Each channel by the count in the same channel of the other colour; logical or arithmetic
    // to the right.
    constexpr void shl(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x << (y & 31); });
    }
    constexpr void shr(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return x >> (y & 31); });
    }
    constexpr void sra(rgbaint_t const &other) noexcept
    {
        apply(other, [](u32 x, u32 y) { return u32(s32(x) >> (y & 31)); });
    }
    constexpr void shl_imm(u8 shift) noexcept { shl(splat(shift)); }
    constexpr void shr_imm(u8 shift) noexcept { shr(splat(shift)); }
    constexpr void sra_imm(u8 shift) noexcept { sra(splat(shift)); }
    constexpr rgbaint_t &operator>>=(s32 shift) noexcept
    {
        sra(splat(shift));
        return *this;
    }

    // Signed comparisons.
    constexpr void cmpeq(rgbaint_t const &other) noexcept
    {
        compare(other, [](s32 x, s32 y) { return x == y; });
    }
    constexpr void cmpgt(rgbaint_t const &other) noexcept
    {
        compare(other, [](s32 x, s32 y) { return x > y; });
    }
    constexpr void cmplt(rgbaint_t const &other) noexcept
    {
        compare(other, [](s32 x, s32 y) { return x < y; });
    }
    constexpr void cmpeq_imm(s32 imm) noexcept { cmpeq(splat(imm)); }
    constexpr void cmpgt_imm(s32 imm) noexcept { cmpgt(splat(imm)); }
    constexpr void cmplt_imm(s32 imm) noexcept { cmplt(splat(imm)); }
    constexpr void cmpeq_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { cmpeq(rgbaint_t(a, r, g, b)); }
    constexpr void cmpgt_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { cmpgt(rgbaint_t(a, r, g, b)); }
    constexpr void cmplt_imm_rgba(s32 a, s32 r, s32 g, s32 b) noexcept { cmplt(rgbaint_t(a, r, g, b)); }

    // Blends four texels, weights u (between the first and second of a row) and v (between the
    // rows) from 0 to 255, each channel as
    // (((t0 * (256 - u) + t1 * u) >> 1) * (256 - v) + ((t2 * (256 - u) + t3 * u) >> 1) * v) >> 15.
    static constexpr u32 bilinear_filter(u32 rgb00, u32 rgb01, u32 rgb10, u32 rgb11, u8 u, u8 v) noexcept
    {
        rgbaint_t result;
        result.bilinear_filter_rgbaint(rgb00, rgb01, rgb10, rgb11, u, v);
        return result.to_rgba();
    }
    constexpr void bilinear_filter_rgbaint(u32 rgb00, u32 rgb01, u32 rgb10, u32 rgb11, u8 u, u8 v) noexcept
    {
        rgbaint_t const t0(rgb00), t1(rgb01), t2(rgb10), t3(rgb11);
        u32 const iu = 256u - u, iv = 256u - v;
        for (int i = 0; i < 4; ++i)
        {
            u32 const top = (u32(t0.m_value[i]) * iu + u32(t1.m_value[i]) * u) >> 1;
            u32 const bottom = (u32(t2.m_value[i]) * iu + u32(t3.m_value[i]) * u) >> 1;
            m_value[i] = s32((top * iv + bottom * v) >> 15);
        }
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
    constexpr void scale_and_clamp(s32 scale) noexcept { scale_and_clamp(splat(scale)); }

    constexpr bool operator==(rgbaint_t const &) const noexcept = default;

private:
    static constexpr rgbaint_t splat(s32 value) noexcept { return rgbaint_t(value, value, value, value); }
    static constexpr s32 clamp_byte(s32 value) noexcept { return std::clamp<s32>(value, 0, 255); }
    static constexpr u32 pack(s32 a, s32 r, s32 g, s32 b) noexcept
    {
        return (u32(a) << 24) | (u32(r) << 16) | (u32(g) << 8) | u32(b);
    }

    template <typename Operation> constexpr void apply(rgbaint_t const &other, Operation op) noexcept
    {
        for (int i = 0; i < 4; ++i)
            m_value[i] = s32(op(u32(m_value[i]), u32(other.m_value[i])));
    }
    template <typename Predicate> constexpr void compare(rgbaint_t const &other, Predicate holds) noexcept
    {
        for (int i = 0; i < 4; ++i)
            m_value[i] = holds(m_value[i], other.m_value[i]) ? -1 : 0;
    }

    s32 m_value[4] = {0, 0, 0, 0}; // a, r, g, b
};

#endif
