// Accesses of any width at any address, turned into the bus-word accesses that cover them.
// The operation that performs one bus-word access is a template parameter and inlines:
//   rop(address, mem_mask) -> bus word;  wop(address, data, mem_mask).
// Every address handed to it has the bits within a bus word clear; the calls of one access
// come in ascending address order, wrapping at 2^32.
#ifndef ZELK_EMU_MEMORY_EMUMEM_GENERIC_H
#define ZELK_EMU_MEMORY_EMUMEM_GENERIC_H

#include "emumem_handler.h"
#include "lib/util/endianness.h"

#include <type_traits>
#include <utility>

namespace emu::detail
{

// Shifts in which a count of the full width or more gives 0, where C++ leaves it undefined.
// Narrow values are widened first so that no promotion to int can overflow.
template <typename T> constexpr T shift_left(T value, u32 count) noexcept
{
    static_assert(std::is_unsigned_v<T>);
    if (count >= sizeof(T) * 8)
        return T(0);
    return T(u64(value) << count);
}

template <typename T> constexpr T shift_right(T value, u32 count) noexcept
{
    static_assert(std::is_unsigned_v<T>);
    if (count >= sizeof(T) * 8)
        return T(0);
    return T(u64(value) >> count);
}

template <int Width, int AddrShift> struct bus_word_geometry
{
    static constexpr u32 NATIVE_BYTES = u32(1) << Width;
    static constexpr u32 NATIVE_BITS = 8 * NATIVE_BYTES;
    static constexpr offs_t NATIVE_STRIDE = AddrShift >= 0 ? NATIVE_BYTES << AddrShift : NATIVE_BYTES >> -AddrShift;
    static constexpr offs_t NATIVE_MASK = NATIVE_STRIDE - 1;
    static_assert(NATIVE_MASK == bus_shape{Width, AddrShift}.native_mask());

    // How many bytes into its bus word an address lies.
    static constexpr u32 byte_offset(offs_t address) noexcept
    {
        if constexpr (AddrShift >= 0)
            return (address >> AddrShift) & (NATIVE_BYTES - 1);
        else
            return (address << -AddrShift) & (NATIVE_BYTES - 1);
    }
};

// Word I of an access wider than the bus from a word boundary, in the lanes of the result its
// place and the byte order give; skipped when the mask leaves them out.
template <int Width, int AddrShift, int TargetWidth, bool Big, u32 I, typename T>
[[gnu::always_inline]] inline void memory_read_word(T &rop, offs_t a, typename handler_entry_size<TargetWidth>::uX mask,
                                                    typename handler_entry_size<TargetWidth>::uX &value)
{
    using TargetType = typename handler_entry_size<TargetWidth>::uX;
    using NativeType = typename handler_entry_size<Width>::uX;
    using geometry = bus_word_geometry<Width, AddrShift>;
    constexpr u32 SHIFT = Big ? (8u << TargetWidth) - geometry::NATIVE_BITS * (I + 1) : geometry::NATIVE_BITS * I;
    NativeType const m = NativeType(mask >> SHIFT);
    if (m)
        value |= TargetType(rop(offs_t(a + I * geometry::NATIVE_STRIDE), m)) << SHIFT;
}

// All the words from a word boundary, in ascending address order. In line, so a constant mask
// drops the tests.
template <int Width, int AddrShift, bool Big, int TargetWidth, typename T, u32... I>
[[gnu::always_inline]] inline typename handler_entry_size<TargetWidth>::uX
memory_read_words(T rop, offs_t a, typename handler_entry_size<TargetWidth>::uX mask, std::integer_sequence<u32, I...>)
{
    typename handler_entry_size<TargetWidth>::uX value = 0;
    (memory_read_word<Width, AddrShift, TargetWidth, Big, I>(rop, a, mask, value), ...);
    return value;
}

} // namespace emu::detail

template <int Width, int AddrShift, endianness_t Endian, int TargetWidth, bool Aligned, typename T>
[[gnu::always_inline]] inline typename emu::detail::handler_entry_size<TargetWidth>::uX
memory_read_generic(T rop, offs_t address, typename emu::detail::handler_entry_size<TargetWidth>::uX mask)
{
    using namespace emu::detail;
    using TargetType = typename handler_entry_size<TargetWidth>::uX;
    using NativeType = typename handler_entry_size<Width>::uX;
    using geometry = bus_word_geometry<Width, AddrShift>;
    constexpr u32 NATIVE_BITS = geometry::NATIVE_BITS;
    constexpr u32 TARGET_BITS = 8u << TargetWidth;
    constexpr offs_t NATIVE_STRIDE = geometry::NATIVE_STRIDE;
    constexpr offs_t NATIVE_MASK = geometry::NATIVE_MASK;
    constexpr bool BIG = Endian == endianness_t::big;

    offs_t const a = address & ~NATIVE_MASK;

    if constexpr (TargetWidth <= Width)
    {
        if constexpr (TargetWidth == Width)
        {
            // One whole bus word.
            if (Aligned || !(address & NATIVE_MASK))
                return rop(a, mask);
        }
        else
        {
            // A lane of one bus word.
            constexpr u32 step = Aligned ? (u32(1) << TargetWidth) : 1;
            constexpr u32 lanes = geometry::NATIVE_BYTES - step;
            if constexpr (Aligned)
            {
                // An aligned lane's offset has only the bits of lanes, so a big-endian lane
                // counts from the other end by flipping them.
                u32 const o = 8 * ((geometry::byte_offset(address) ^ (BIG ? lanes : 0)) & lanes);
                return TargetType(shift_right(rop(a, shift_left(NativeType(mask), o)), o));
            }
            u32 o = 8 * (geometry::byte_offset(address) & lanes);
            if (o + TARGET_BITS <= NATIVE_BITS)
            {
                if constexpr (BIG)
                    o = NATIVE_BITS - TARGET_BITS - o;
                return TargetType(shift_right(rop(a, shift_left(NativeType(mask), o)), o));
            }
        }

        // Two bus words; parts with nothing to access are skipped.
        u32 const o = 8 * geometry::byte_offset(address);
        u32 const p = NATIVE_BITS - o;
        if constexpr (!BIG)
        {
            TargetType value = 0;
            NativeType const m1 = shift_left(NativeType(mask), o);
            if (m1)
                value = TargetType(shift_right(rop(a, m1), o));
            NativeType const m2 = NativeType(shift_right(mask, p));
            if (m2)
                value |= TargetType(shift_left(rop(a + NATIVE_STRIDE, m2), p));
            return value;
        }
        else
        {
            // Left-justified in a bus word, the first word holding the high bits.
            u32 const j = NATIVE_BITS - TARGET_BITS;
            NativeType const jm = shift_left(NativeType(mask), j);
            NativeType w = 0;
            NativeType const m1 = shift_right(jm, o);
            if (m1)
                w = shift_left(rop(a, m1), o);
            NativeType const m2 = shift_left(jm, p);
            if (m2)
                w |= shift_right(rop(a + NATIVE_STRIDE, m2), p);
            return TargetType(shift_right(w, j));
        }
    }
    else
    {
        // Several bus words: k + 1 from a word boundary, k + 2 from inside a word.
        constexpr u32 k = (u32(1) << (TargetWidth - Width)) - 1;
        u32 o = 8 * geometry::byte_offset(address);
        // From a word boundary every lane's shift is a constant: the words are read unrolled.
        if (!o)
            return memory_read_words<Width, AddrShift, BIG, TargetWidth>(rop, a, mask,
                                                                         std::make_integer_sequence<u32, k + 1>());
        offs_t cur = a;
        TargetType value = 0;
        if constexpr (!BIG)
        {
            NativeType m = NativeType(shift_left(mask, o));
            if (m)
                value = TargetType(shift_right(TargetType(rop(cur, m)), o));
            o = NATIVE_BITS - o;
            for (u32 i = 0; i != k; i++)
            {
                cur += NATIVE_STRIDE;
                m = NativeType(shift_right(mask, o));
                if (m)
                    value |= shift_left(TargetType(rop(cur, m)), o);
                o += NATIVE_BITS;
            }
            if (!Aligned && o < TARGET_BITS)
            {
                m = NativeType(shift_right(mask, o));
                if (m)
                    value |= shift_left(TargetType(rop(cur + NATIVE_STRIDE, m)), o);
            }
        }
        else
        {
            o = TARGET_BITS - (NATIVE_BITS - o);
            NativeType m = NativeType(shift_right(mask, o));
            if (m)
                value = shift_left(TargetType(rop(cur, m)), o);
            for (u32 i = 0; i != k; i++)
            {
                o -= NATIVE_BITS;
                cur += NATIVE_STRIDE;
                m = NativeType(shift_right(mask, o));
                if (m)
                    value |= shift_left(TargetType(rop(cur, m)), o);
            }
            if (!Aligned && o != 0)
            {
                o = NATIVE_BITS - o;
                m = NativeType(shift_left(mask, o));
                if (m)
                    value |= shift_right(TargetType(rop(cur + NATIVE_STRIDE, m)), o);
            }
        }
        return value;
    }
}

template <int Width, int AddrShift, endianness_t Endian, int TargetWidth, bool Aligned, typename T>
inline void memory_write_generic(T wop, offs_t address, typename emu::detail::handler_entry_size<TargetWidth>::uX data,
                                 typename emu::detail::handler_entry_size<TargetWidth>::uX mask)
{
    using namespace emu::detail;
    using NativeType = typename handler_entry_size<Width>::uX;
    using geometry = bus_word_geometry<Width, AddrShift>;
    constexpr u32 NATIVE_BITS = geometry::NATIVE_BITS;
    constexpr u32 TARGET_BITS = 8u << TargetWidth;
    constexpr offs_t NATIVE_STRIDE = geometry::NATIVE_STRIDE;
    constexpr offs_t NATIVE_MASK = geometry::NATIVE_MASK;
    constexpr bool BIG = Endian == endianness_t::big;

    offs_t const a = address & ~NATIVE_MASK;

    if constexpr (TargetWidth <= Width)
    {
        if constexpr (TargetWidth == Width)
        {
            if (Aligned || !(address & NATIVE_MASK))
                return wop(a, data, mask);
        }
        else
        {
            constexpr u32 step = Aligned ? (u32(1) << TargetWidth) : 1;
            u32 o = 8 * (geometry::byte_offset(address) & (geometry::NATIVE_BYTES - step));
            if (Aligned || o + TARGET_BITS <= NATIVE_BITS)
            {
                if constexpr (BIG)
                    o = NATIVE_BITS - TARGET_BITS - o;
                return wop(a, shift_left(NativeType(data), o), shift_left(NativeType(mask), o));
            }
        }

        u32 const o = 8 * geometry::byte_offset(address);
        u32 const p = NATIVE_BITS - o;
        if constexpr (!BIG)
        {
            NativeType const m1 = shift_left(NativeType(mask), o);
            if (m1)
                wop(a, shift_left(NativeType(data), o), m1);
            NativeType const m2 = NativeType(shift_right(mask, p));
            if (m2)
                wop(a + NATIVE_STRIDE, NativeType(shift_right(data, p)), m2);
        }
        else
        {
            u32 const j = NATIVE_BITS - TARGET_BITS;
            NativeType const jm = shift_left(NativeType(mask), j);
            NativeType const jd = shift_left(NativeType(data), j);
            NativeType const m1 = shift_right(jm, o);
            if (m1)
                wop(a, shift_right(jd, o), m1);
            NativeType const m2 = shift_left(jm, p);
            if (m2)
                wop(a + NATIVE_STRIDE, shift_left(jd, p), m2);
        }
    }
    else
    {
        constexpr u32 k = (u32(1) << (TargetWidth - Width)) - 1;
        u32 o = 8 * geometry::byte_offset(address);
        offs_t cur = a;
        if constexpr (!BIG)
        {
            NativeType m = NativeType(shift_left(mask, o));
            if (m)
                wop(cur, NativeType(shift_left(data, o)), m);
            o = NATIVE_BITS - o;
            for (u32 i = 0; i != k; i++)
            {
                cur += NATIVE_STRIDE;
                m = NativeType(shift_right(mask, o));
                if (m)
                    wop(cur, NativeType(shift_right(data, o)), m);
                o += NATIVE_BITS;
            }
            if (!Aligned && o < TARGET_BITS)
            {
                m = NativeType(shift_right(mask, o));
                if (m)
                    wop(cur + NATIVE_STRIDE, NativeType(shift_right(data, o)), m);
            }
        }
        else
        {
            o = TARGET_BITS - (NATIVE_BITS - o);
            NativeType m = NativeType(shift_right(mask, o));
            if (m)
                wop(cur, NativeType(shift_right(data, o)), m);
            for (u32 i = 0; i != k; i++)
            {
                o -= NATIVE_BITS;
                cur += NATIVE_STRIDE;
                m = NativeType(shift_right(mask, o));
                if (m)
                    wop(cur, NativeType(shift_right(data, o)), m);
            }
            if (!Aligned && o != 0)
            {
                o = NATIVE_BITS - o;
                m = NativeType(shift_left(mask, o));
                if (m)
                    wop(cur + NATIVE_STRIDE, NativeType(shift_left(data, o)), m);
            }
        }
    }
}

#endif
