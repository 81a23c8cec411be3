// Small integer helpers: widening products, divisions of 64-bit dividends by 32-bit divisors,
// leading-bit counts and rotations, plus an approximate reciprocal.
//
// Every helper is plain 64-bit arithmetic or a compiler built-in, so none can trap on a value
// within its stated range: the shifting divisions return the low 32 bits of a quotient that does
// not fit instead of faulting as a 64-by-32-bit divide instruction would. The divisions other
// than those leave the divisor non-zero and the quotient within 32 bits to the caller.
#ifndef ZELK_LIB_UTIL_INTMATH_H
#define ZELK_LIB_UTIL_INTMATH_H

#include "coretypes.h"

#include <bit>

#include <xmmintrin.h>

// The full product of two 32-bit values.
constexpr s64 mul_32x32(s32 a, s32 b) noexcept
{
    return s64(a) * s64(b);
}

constexpr u64 mulu_32x32(u32 a, u32 b) noexcept
{
    return u64(a) * u64(b);
}

// The upper 32 bits of the product.
constexpr s32 mul_32x32_hi(s32 a, s32 b) noexcept
{
    return s32(mul_32x32(a, b) >> 32);
}

constexpr u32 mulu_32x32_hi(u32 a, u32 b) noexcept
{
    return u32(mulu_32x32(a, b) >> 32);
}

// The product shifted right (arithmetically for the signed form), truncated to 32 bits.
constexpr s32 mul_32x32_shift(s32 a, s32 b, u8 shift) noexcept
{
    return s32(mul_32x32(a, b) >> shift);
}

constexpr u32 mulu_32x32_shift(u32 a, u32 b, u8 shift) noexcept
{
    return u32(mulu_32x32(a, b) >> shift);
}

// Quotients truncated toward zero; remainders take the dividend's sign.
constexpr s32 div_64x32(s64 a, s32 b) noexcept
{
    return s32(a / b);
}

constexpr u32 divu_64x32(u64 a, u32 b) noexcept
{
    return u32(a / b);
}

constexpr s32 div_64x32_rem(s64 a, s32 b, s32 &remainder) noexcept
{
    remainder = s32(a % b);
    return s32(a / b);
}

constexpr u32 divu_64x32_rem(u64 a, u32 b, u32 &remainder) noexcept
{
    remainder = u32(a % b);
    return u32(a / b);
}

constexpr s32 mod_64x32(s64 a, s32 b) noexcept
{
    return s32(a % b);
}

constexpr u32 modu_64x32(u64 a, u32 b) noexcept
{
    return u32(a % b);
}

// (a << shift) / b with the dividend widened to 64 bits first, shift below 32: the low 32 bits
// of the quotient, also when it does not fit.
constexpr s32 div_32x32_shift(s32 a, s32 b, u8 shift) noexcept
{
    u64 const dividend = u64(s64(a)) << shift;
    // The one quotient that 64-bit division cannot represent: negate in unsigned arithmetic.
    if (b == -1)
        return s32(u32(0) - u32(dividend));
    return s32(s64(dividend) / b);
}

constexpr u32 divu_32x32_shift(u32 a, u32 b, u8 shift) noexcept
{
    return u32((u64(a) << shift) / b);
}

// The processor's approximate reciprocal (about 12 bits of precision).
inline float recip_approx(float value) noexcept
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(value)));
}

// 32 for 0, and for 0xffffffff respectively.
constexpr u8 count_leading_zeros_32(u32 value) noexcept
{
    return u8(std::countl_zero(value));
}

constexpr u8 count_leading_ones_32(u32 value) noexcept
{
    return u8(std::countl_one(value));
}

// Any count: modulo the width, and a negative count rotates the other way.
constexpr u32 rotr_32(u32 value, int shift) noexcept
{
    return std::rotr(value, shift);
}

constexpr u32 rotl_32(u32 value, int shift) noexcept
{
    return std::rotl(value, shift);
}

constexpr u64 rotr_64(u64 value, int shift) noexcept
{
    return std::rotr(value, shift);
}

constexpr u64 rotl_64(u64 value, int shift) noexcept
{
    return std::rotl(value, shift);
}

#endif
