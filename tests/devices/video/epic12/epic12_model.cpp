/*
 * Computes in plain arithmetic what a list of draw commands does to a frame buffer and how long it
 * keeps the device busy. run_list fetches command words through a callback, turns a draw command
 * into a draw_args and hands it to draw, which clips it and passes source and destination through
 * pixel. Source and destination lie in the same buffer, so the order of commands and of pixels is
 * part of the result. The busy time is summed in run_list alone and does not depend on the pixels.
 */
#include "epic12_model.h"

#include <algorithm>
#include <fstream>

namespace zelk::test::epic12_model
{

namespace
{

// Truncating product on a scale where 31 means one. A tint factor may reach 63, hence the cap:
// mul(20, 63) is 1260 / 31 = 40, held to 31. A factor of 32 gives x back for x from 0 to 31.
unsigned mul(unsigned x, unsigned y)
{
    return std::min(x * y / 31, 31u);
}

// Weights y by the complement of x. x must not exceed 31, or the unsigned subtraction wraps.
unsigned rev(unsigned x, unsigned y)
{
    return std::min((31 - x) * y / 31, 31u);
}

// Modes 3 and 7 fall to the default and take the colour unweighted. Destination modes 1 and 5
// weigh by the tinted source, not the raw one.
unsigned blend_channel(draw_args const &a, unsigned sc, unsigned dc, unsigned tint)
{
    unsigned const tc = a.t ? mul(sc, tint) : sc;
    unsigned const sa = a.sa, da = a.da;
    unsigned src = 0, dst = 0;
    switch (a.s)
    {
    case 0:
        src = mul(sa, tc);
        break;
    case 1:
        src = mul(tc, tc);
        break;
    case 2:
        src = mul(dc, tc);
        break;
    case 4:
        src = rev(sa, tc);
        break;
    case 5:
        src = rev(tc, tc);
        break;
    case 6:
        src = rev(dc, tc);
        break;
    default:
        src = tc;
        break;
    }
    switch (a.d)
    {
    case 0:
        dst = mul(da, dc);
        break;
    case 1:
        dst = mul(tc, dc);
        break;
    case 2:
        dst = mul(dc, dc);
        break;
    case 4:
        dst = rev(da, dc);
        break;
    case 5:
        dst = rev(tc, dc);
        break;
    case 6:
        dst = rev(dc, dc);
        break;
    default:
        dst = dc;
        break;
    }
    return std::min(src + dst, 31u);
}

unsigned red(u32 p)
{
    return (p >> 19) & 31;
}
unsigned green(u32 p)
{
    return (p >> 11) & 31;
}
unsigned blue(u32 p)
{
    return (p >> 3) & 31;
}
u32 compose(unsigned r, unsigned g, unsigned b, u32 flag_source)
{
    // Bit 29 comes from the source pixel; the destination's own flag is lost.
    return (r << 19) | (g << 11) | (b << 3) | (flag_source & 0x20000000);
}

// 32-pixel tiles of a span.
u32 spans(u32 start, u32 length)
{
    // Off a tile edge, a full 32 pixels counts as two tiles: start 10 and length 40 give 2, plus 1
    // for the last 8 pixels, since 10 + 8 stays within 32.
    u32 const phase = start % 32;
    if (phase == 0)
        return (length + 31) / 32;
    u32 n = (length / 32) * 2;
    if (length % 32 != 0)
        n += (phase + length % 32 > 32) ? 2 : 1;
    return n;
}

rectangle window_at(u32 x, u32 y)
{
    rectangle r;
    r.min_x = s32(x);
    r.max_x = s32(x + 319u);
    r.min_y = s32(y);
    r.max_y = s32(y + 239u);
    return r;
}

} // namespace

u32 pixel(draw_args const &a, u32 s, u32 d)
{
    switch (a.k)
    {
    case kind::SIMPLE:
        return s;
    case kind::PLAIN:
        return compose(mul(red(s), a.tint.r), mul(green(s), a.tint.g), mul(blue(s), a.tint.b), s);
    case kind::BLEND:
        break;
    }
    return compose(blend_channel(a, red(s), red(d), a.tint.r), blend_channel(a, green(s), green(d), a.tint.g),
                   blend_channel(a, blue(s), blue(d), a.tint.b), s);
}

void draw(u32 *fb, draw_args const &a)
{
    rectangle const &c = a.clip;
    // Ends are exclusive, clip bounds inclusive: dst_y 230, dimy 20 and max_y 239 leave 239 - 230
    // + 1 = 10 rows.
    int rows_end = a.dimy;
    if (c.max_y < a.dst_y + a.dimy)
        rows_end = c.max_y - a.dst_y + 1;
    // A source span that runs over the right edge drops the whole draw: src_x 8190 with dimx 4
    // ends at 8193, which masks to 1, below 8190.
    int const last_col = a.src_x + a.dimx - 1;
    if ((last_col & 0x1fff) < (a.src_x & 0x1fff))
        return;
    int cols_end = a.dimx;
    if (c.max_x < a.dst_x + a.dimx)
        cols_end = c.max_x - a.dst_x + 1;
    int const rows_start = a.dst_y < c.min_y ? c.min_y - a.dst_y : 0;
    int const cols_start = a.dst_x < c.min_x ? c.min_x - a.dst_x : 0;
    if (rows_start >= rows_end || cols_start >= cols_end)
        return;
    // The walk goes down and to the right in the destination even when flipped, so where the areas
    // overlap a later pixel reads what an earlier one wrote.
    for (int y = rows_start; y < rows_end; y++)
    {
        int const sy = (a.flipy ? a.src_y + a.dimy - 1 - y : a.src_y + y) % HEIGHT;
        for (int x = cols_start; x < cols_end; x++)
        {
            int const sx = a.f ? a.src_x + a.dimx - 1 - x : a.src_x + x;
            u32 const s = fb[std::size_t(sy) * WIDTH + std::size_t(sx)];
            if (a.r && !(s & 0x20000000))
                continue;
            // Nothing is wrapped or checked here: the clip must lie inside the buffer, which
            // run_list ensures by its intersection.
            u32 &d = fb[std::size_t(a.dst_y + y) * WIDTH + std::size_t(a.dst_x + x)];
            d = pixel(a, s, d);
        }
    }
}

list_result run_list(u32 *fb, std::function<u16(u32)> const &word, u32 address, u32 scroll1_x, u32 scroll1_y,
                     u16 idle_bytes)
{
    list_result out;
    u64 delay = 0;
    unsigned idle = idle_bytes;
    // One subtraction is enough for a count that comes in below 64, as the steps are 2 and 20: 60
    // + 20 leaves 16 and adds 700.
    auto add_idle = [&](unsigned n)
    {
        idle += n;
        if (idle >= 64)
        {
            delay += 700;
            idle -= 64;
        }
    };
    rectangle const buffer(0, WIDTH - 1, 0, HEIGHT - 1);
    rectangle clip = window_at(scroll1_x, scroll1_y);
    u32 const start = address & 0x1fffffff;
    u32 a = start;
    u64 work = 0;
    for (;;)
    {
        // Bounds the run on memory that holds no end command. The test comes before a command, so
        // the last one may overshoot the limit.
        if (work > 2 * u64(PIXELS))
        {
            out.cut = true;
            break;
        }
        u16 const w0 = word(a);
        unsigned const op = w0 >> 12;
        if (op == 0 || op == 0xf)
            break;
        if (op == 0xc)
        {
            clip = word(a + 2) != 0 ? window_at(scroll1_x, scroll1_y) : buffer;
            add_idle(2);
            a += 4;
            work += 2;
        }
        else if (op == 1)
        {
            u16 v[10];
            for (int i = 0; i < 10; i++)
                v[i] = word(a + 2 * u32(i));
            a += 20;
            u32 const w = (v[6] & 0x1fff) + 1u, h = (v[7] & 0xfff) + 1u;
            u32 const dx = v[4], dy = v[5];
            // This decides the cost only; the draw further down goes by its own clip.
            bool const outside = s32(dx) > clip.max_x || s32((dx + w - 1) % 65536) < clip.min_x ||
                                 s32(dy) > clip.max_y || s32((dy + h - 1) % 65536) < clip.min_y;
            if (outside)
                add_idle(20);
            else
            {
                idle = 0;
                u32 const src_tiles = (spans(v[2] & 0x1fff, w) * spans(v[3] & 0xfff, h)) % 65536;
                u32 const dst_tiles = (spans(dx, w) * spans(dy, h)) % 65536;
                // The destination width is widened to multiples of 4: dx 5 and w 6 run from 4 to
                // 12, so 8.
                u32 const end4 = (dx + w + 3) / 4 * 4, begin4 = dx / 4 * 4;
                u32 const aligned = (end4 - begin4) % 65536;
                // A 32 x 32 draw with both corners on tile edges costs 13 * (256 + 512 + 6 + 31 +
                // 12) = 10621.
                delay += u32(13u * (w * h / 4 + aligned * h / 2 + 6 * src_tiles + 31 * dst_tiles + 12));
            }
            draw_args d;
            d.f = v[0] & 0x800;
            d.flipy = v[0] & 0x400;
            bool const blend = v[0] & 0x200;
            d.r = v[0] & 0x100;
            d.s = (v[0] >> 4) & 7;
            d.d = v[0] & 7;
            d.sa = (v[1] >> 11) & 31;
            d.da = (v[1] >> 3) & 31;
            d.src_x = v[2] & 0x1fff;
            d.src_y = v[3] & 0xfff;
            d.dst_x = s16(v[4]);
            d.dst_y = s16(v[5]);
            d.dimx = int(w);
            d.dimy = int(h);
            d.tint = {u8((v[9] >> 2) & 63), u8((v[9] >> 10) & 63), u8((v[8] >> 2) & 63), 0};
            bool const neutral = d.tint.r == 32 && d.tint.g == 32 && d.tint.b == 32;
            // With these modes the source weighs 31 / 31 and the destination 0, so blending would
            // give the plain result.
            bool const copy = d.s == 0 && d.sa == 31 && d.d == 4 && d.da == 31;
            d.t = !neutral;
            d.k = (!blend || copy) ? (neutral ? kind::SIMPLE : kind::PLAIN) : kind::BLEND;
            d.clip = clip & buffer;
            if (!d.clip.empty())
            {
                draw(fb, d);
                // Counts the clipped area even where draw skips pixels.
                rectangle const dest(d.dst_x, d.dst_x + d.dimx - 1, d.dst_y, d.dst_y + d.dimy - 1);
                rectangle const drawn = dest & d.clip;
                if (!drawn.empty())
                    work += u64(drawn.width()) * u64(drawn.height());
            }
            work += 10;
        }
        else if (op == 2)
        {
            u32 const x0 = word(a + 8) & 0x1fff, y0 = word(a + 10) & 0xfff;
            u32 const w = (word(a + 12) & 0x1fff) + 1u, h = (word(a + 14) & 0xfff) + 1u;
            u32 p = a + 16;
            for (u32 r = 0; r < h; r++)
                for (u32 c = 0; c < w; c++, p += 2)
                {
                    // A row past the right edge runs on into the next buffer row; only indices
                    // beyond the last pixel are dropped, and p still moves on for them.
                    u64 const linear = (u64(y0) + r) * WIDTH + x0 + c;
                    u16 const cw = word(p);
                    if (linear < PIXELS)
                        fb[linear] = ((cw >> 10) & 31u) << 19 | ((cw >> 5) & 31u) << 11 | (cw & 31u) << 3 |
                                     ((cw >> 15) & 1u) << 29;
                }
            idle = 0;
            delay += 20 * ((16 + 2 * u64(w) * h) / 4);
            a = p;
            work += 8 + u64(w) * h;
        }
        else
        {
            out.popups++;
            break;
        }
        out.commands++;
    }
    // Each full 63600 of delay adds 2160: 127200 becomes 131520.
    out.delay_ns = u64(double(delay) + double(delay / 63600) * 2160.0);
    out.idle_bytes = u16(idle);
    return out;
}

bool write_ppm(std::string const &path, u32 const *pixels, int pitch, int width, int height)
{
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            u32 const p = pixels[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
            char const rgb[3] = {char((p >> 16) & 0xff), char((p >> 8) & 0xff), char(p & 0xff)};
            file.write(rgb, 3);
        }
    // False when the open failed or a write was seen to fail, as the stream keeps its error state.
    return bool(file);
}

} // namespace zelk::test::epic12_model
