// The bus shapes an address space can have: (Width, AddrShift) pairs, Width being log2 of the
// data width in bytes. This list is the only place they are written down; every per-shape table
// and every explicit instantiation is generated from it.
#ifndef ZELK_EMU_MEMORY_EMUMEM_SHAPES_H
#define ZELK_EMU_MEMORY_EMUMEM_SHAPES_H

#include "lib/util/coretypes.h"

#define ZELK_BUS_SHAPE_LIST(F, X)                                                                                      \
    F(X, 0, 0)                                                                                                         \
    F(X, 0, 1)                                                                                                         \
    F(X, 1, -1)                                                                                                        \
    F(X, 1, 0)                                                                                                         \
    F(X, 1, 3)                                                                                                         \
    F(X, 2, -2)                                                                                                        \
    F(X, 2, -1)                                                                                                        \
    F(X, 2, 0)                                                                                                         \
    F(X, 2, 3)                                                                                                         \
    F(X, 3, -3)                                                                                                        \
    F(X, 3, -2)                                                                                                        \
    F(X, 3, -1)                                                                                                        \
    F(X, 3, 0)

// X(Width, AddrShift) for every shape.
#define ZELK_BUS_SHAPE_EVERY(X, w, s) X(w, s)
#define ZELK_MEMORY_BUS_SHAPES(X) ZELK_BUS_SHAPE_LIST(ZELK_BUS_SHAPE_EVERY, X)

// X(Width, AddrShift) for the shapes with a bus wider than 8 bits, which narrower handlers split.
#define ZELK_BUS_SHAPE_WIDE(X, w, s) ZELK_BUS_SHAPE_WIDE_##w(X, w, s)
#define ZELK_BUS_SHAPE_WIDE_0(X, w, s)
#define ZELK_BUS_SHAPE_WIDE_1(X, w, s) X(w, s)
#define ZELK_BUS_SHAPE_WIDE_2(X, w, s) X(w, s)
#define ZELK_BUS_SHAPE_WIDE_3(X, w, s) X(w, s)
#define ZELK_WIDE_BUS_SHAPES(X) ZELK_BUS_SHAPE_LIST(ZELK_BUS_SHAPE_WIDE, X)

namespace emu::detail
{

struct bus_shape
{
    int width;     // log2 of the data width in bytes
    int addrshift; // 0 byte addresses, negative word addresses, positive sub-byte addresses

    constexpr int data_bits() const noexcept { return 8 << width; }
    // Address steps one bus word spans.
    constexpr offs_t granularity() const noexcept { return offs_t(data_bits()) >> (3 - addrshift); }
    // Address bits inside one bus word.
    constexpr offs_t native_mask() const noexcept
    {
        return width + addrshift >= 0 ? (offs_t(1) << (width + addrshift)) - 1 : 0;
    }
};

#define ZELK_BUS_SHAPE_ROW(w, s) bus_shape{w, s},
inline constexpr bus_shape bus_shapes[] = {ZELK_MEMORY_BUS_SHAPES(ZELK_BUS_SHAPE_ROW)};
#undef ZELK_BUS_SHAPE_ROW

inline constexpr int bus_shape_count = int(sizeof(bus_shapes) / sizeof(bus_shapes[0]));

// The shape of a data width in bits and an address shift; null when no space has it.
constexpr bus_shape const *find_bus_shape(int databits, int addrshift) noexcept
{
    for (bus_shape const &shape : bus_shapes)
        if (shape.data_bits() == databits && shape.addrshift == addrshift)
            return &shape;
    return nullptr;
}

} // namespace emu::detail

#endif
