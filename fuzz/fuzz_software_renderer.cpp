// The software renderer: primitives decoded from the bytes (lines, fills and textured quads of
// every format, blend mode and wrap, with any float values), drawn by both instances into a
// 64 x 64 buffer whose guard border must stay untouched.
#include "fuzzsupport.h"

#include "emu/emucore.h"
#include "emu/render/rendersw.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// The buffer is 96 pixels a side: 64 to draw in, with a 16-pixel border all round.
constexpr int SIZE = 64, GUARD = 16, PITCH = SIZE + 2 * GUARD;
constexpr u32 GUARD_VALUE = 0xA5A5A5A5;

struct reader
{
    std::uint8_t const *data;
    std::size_t size;
    std::size_t pos = 0;

    bool more() const { return pos < size; }
    // Past the end of the input this gives 0 and leaves `pos` alone, so a primitive cut short is
    // completed with zeros.
    u8 byte() { return pos < size ? data[pos++] : 0; }
    float number()
    {
        // Mostly small values, sometimes raw bit patterns (NaN, infinities, huge).
        u8 const kind = byte();
        // An odd first byte takes four more as a big-endian bit pattern, an even one takes a
        // single signed byte and halves it, for -64.0 to 63.5. Bytes 02 03 give 1.5, and 01 7F 80
        // 00 00 give infinity.
        if (kind & 1)
        {
            u32 bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = (bits << 8) | byte();
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        return (float(s8(byte())) / 2.0f);
    }
};

template <typename R> void draw(render_primitive_list &list, std::vector<u32> &buffer)
{
    try
    {
        // The renderer is handed the first pixel inside the border, index 16 * 96 + 16 = 1552, and
        // the full pitch of 96, so a step past any edge lands in the border.
        R::draw_primitive_list(list, &buffer[GUARD * PITCH + GUARD], SIZE, SIZE, PITCH);
    }
    catch (emu_fatalerror const &)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    reader in{data, size};
    static std::array<u32, 16 * 16> texels;
    static std::array<rgb_t, 256> palette;
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = u32(i * 0x01030507u);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = rgb_t(u32(i * 0x00010101u) | 0xff000000u);

    render_primitive_list list;
    // Each round takes at least one byte, and 16 primitives are the most one input can draw.
    for (int count = 0; in.more() && count < 16; ++count)
    {
        u8 const kind = in.byte();
        render_primitive *const prim = list.alloc((kind & 1) ? render_primitive::LINE : render_primitive::QUAD);
        // Braced initialisers are evaluated left to right, so the same bytes always fill the same
        // fields.
        prim->bounds = {in.number(), in.number(), in.number(), in.number()};
        prim->color = {in.number(), in.number(), in.number(), in.number()};
        prim->width = in.number();
        prim->flags = u32(in.byte()) << 4 | u32(in.byte()) << 12;
        if (!(kind & 1) && (kind & 2))
        {
            // The format comes out as 1 to 4, never 0. With `kind` 0x0A, a textured quad, 0x0A >>
            // 2 is 2 and the format is 3.
            prim->flags = (prim->flags & ~PRIMFLAG_TEXFORMAT_MASK) | PRIMFLAG_TEXFORMAT(1 + (kind >> 2) % 4);
            prim->texture.base = texels.data();
            // The remainder gives 0 to 16, so empty textures are tried too and the largest still
            // fits the 16 x 16 texels.
            prim->texture.width = in.byte() % 17;
            prim->texture.height = in.byte() % 17;
            prim->texture.rowpixels = 16;
            // The palette format must have a palette; the others get one when bit 0x40 of `kind`
            // is set.
            if (PRIMFLAG_GET_TEXFORMAT(prim->flags) == TEXFORMAT_PALETTE16 || (kind & 0x40))
            {
                prim->texture.palette = palette.data();
                prim->texture.palette_length = u32(palette.size());
            }
            prim->texcoords = {
                {in.number(), in.number()}, {in.number(), in.number()}, {in.number(), in.number()}, {0, 0}};
        }
        list.append_or_return(prim, false);
    }

    std::vector<u32> buffer(std::size_t(PITCH) * PITCH, GUARD_VALUE);
    for (int y = 0; y < SIZE; ++y)
        std::fill_n(&buffer[std::size_t(y + GUARD) * PITCH + GUARD], SIZE, 0u);
    // The lock is held over both draws, and the second blends over what the first left. The
    // primitives go back to the list only after the border check.
    list.acquire_lock();
    draw<software_renderer_nearest>(list, buffer);
    draw<software_renderer_bilinear>(list, buffer);
    list.release_lock();
    for (int y = 0; y < PITCH; ++y)
        for (int x = 0; x < PITCH; ++x)
        {
            bool const inside = x >= GUARD && x < GUARD + SIZE && y >= GUARD && y < GUARD + SIZE;
            if (!inside && buffer[std::size_t(y) * PITCH + x] != GUARD_VALUE)
                zelk::fuzz::contract_broken("a pixel written outside the buffer");
        }
    list.release_all();
    return 0;
}
