// The disk component: a filled ellipse inscribed in its bounds, antialiased by the exact area of
// each edge pixel that lies inside it.
//
// In unit-circle coordinates (u = (x - xc) / xr, v = (y - yc) / yr) a pixel's coverage is xr * yr
// times the area of the unit disc inside the pixel's rectangle, the signed sum of four corner
// areas. A corner area needs integral(u) at the pixel's column edges and sqrt(1 - v^2) at its
// row edges: the first are computed once per column edge and only for edge pixels, the second
// once per row edge. Pixels wholly inside the ellipse are filled without either.
#include "layoutcomp.h"

#include "rendconv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

double layout_element::disk_component::integral(double u) noexcept
{
    double const a = std::asin(u);
    return 2.0 * a + std::sin(2.0 * a);
}

namespace
{

struct disk_colour
{
    float alpha;  // the colour's own
    u32 a;        // 0..255
    float c[3];   // r, g, b in 0..1
    int pre[3];   // (int)(c * 65025), for edge blends
    u32 solid[3]; // premultiplied by a, for a translucent interior
    rgb_t opaque;
};

// Rows of the unit disc: the half chord at a row edge, and the corner areas there.
struct row_edge
{
    double v;   // clamped to -1..1
    double xs;  // sqrt(1 - v^2)
    double ixs; // integral(xs)
};

class disk_painter
{
public:
    disk_painter(bitmap_argb32 &dest, disk_colour const &colour, double xc, double yc, double xr, double yr, s32 minx,
                 s32 maxx)
        : m_dest(dest), m_colour(colour), m_xc(xc), m_yc(yc), m_xr(xr), m_yr(yr), m_rxr(1.0 / xr), m_minx(minx),
          m_integrals(std::size_t(maxx - minx + 2), std::numeric_limits<double>::quiet_NaN())
    {
    }

    row_edge edge(double y) const
    {
        double const v = std::clamp((y - m_yc) / m_yr, -1.0, 1.0);
        double const xs = std::sqrt(std::max(1.0 - v * v, 0.0));
        return row_edge{v, xs, layout_element::disk_component::integral(xs)};
    }

    // Half width of the ellipse at a row edge, in pixels.
    double half_chord(row_edge const &e) const noexcept { return m_xr * e.xs; }

    void row(s32 y, s32 x0, s32 x1, row_edge const &top, row_edge const &bottom)
    {
        // Pixels with x >= lo and x + 1 <= hi lie wholly inside.
        double const lo = std::max(m_xc - half_chord(top), m_xc - half_chord(bottom));
        double const hi = std::min(m_xc + half_chord(top), m_xc + half_chord(bottom));
        s32 solid0 = x1 + 1, solid1 = x1;
        if (hi - lo >= 1.0)
        {
            solid0 = std::max(x0, render_trunc_int(std::ceil(lo)));
            solid1 = std::min(x1, render_trunc_int(std::floor(hi)) - 1);
            if (solid1 < solid0)
                solid0 = x1 + 1, solid1 = x1;
        }
        u32 *const pixels = m_dest.pix(y);
        edges(pixels, std::min(x0, solid0), std::min(x1, solid0 - 1), top, bottom);
        if (solid0 <= solid1)
            fill(pixels, solid0, solid1);
        edges(pixels, std::max(x0, solid1 + 1), x1, top, bottom);
    }

private:
    // integral(|u|) at the column edge x, computed on first use.
    double column_integral(s32 x)
    {
        double &slot = m_integrals[std::size_t(x - m_minx)];
        if (std::isnan(slot))
            slot = layout_element::disk_component::integral(std::min(std::fabs((double(x) - m_xc) * m_rxr), 1.0));
        return slot;
    }

    // Area of the unit disc within [0, u] x [0, v], signed by the quadrant.
    double corner(s32 x, row_edge const &e)
    {
        double const ur = (double(x) - m_xc) * m_rxr;
        double const u = std::min(std::fabs(ur), 1.0);
        double const v = std::fabs(e.v);
        double area;
        if (u <= e.xs)
            area = u * v;
        else
            area = v * e.xs + (column_integral(x) - e.ixs) * 0.25;
        return ((ur < 0.0) != (e.v < 0.0)) ? -area : area;
    }

    // Each column edge's corner areas serve the pixels on both sides of it.
    void edges(u32 *pixels, s32 x0, s32 x1, row_edge const &top, row_edge const &bottom)
    {
        if (x1 < x0)
            return;
        double ct = corner(x0, top);
        double cb = corner(x0, bottom);
        double const area = m_xr * m_yr;
        for (s32 x = x0; x <= x1; ++x)
        {
            double const nt = corner(x + 1, top);
            double const nb = corner(x + 1, bottom);
            edge_pixel(pixels[x], std::clamp((nb - cb - nt + ct) * area, 0.0, 1.0));
            ct = nt;
            cb = nb;
        }
    }

    void fill(u32 *pixels, s32 x0, s32 x1) const noexcept
    {
        if (m_colour.a >= 255)
            std::fill(pixels + x0, pixels + x1 + 1, u32(m_colour.opaque));
        else
            for (s32 x = x0; x <= x1; ++x)
                solid(pixels[x]);
    }

    void solid(u32 &pixel) const noexcept
    {
        disk_colour const &c = m_colour;
        if (c.a >= 255)
        {
            pixel = c.opaque;
            return;
        }
        rgb_t const d(pixel);
        u32 const da = d.a();
        u32 const inv = 255 - c.a;
        u32 const f = c.a * 255 + da * inv;
        pixel = rgb_t(u8(f / 255), u8((c.solid[0] + d.r() * da * inv) / f), u8((c.solid[1] + d.g() * da * inv) / f),
                      u8((c.solid[2] + d.b() * da * inv) / f));
    }

    void edge_pixel(u32 &pixel, double cover) const noexcept
    {
        disk_colour const &c = m_colour;
        u32 const e = u32(std::clamp(render_trunc_int(float(cover) * c.alpha * 255.0f), 0, 255));
        if (!e)
            return;
        rgb_t const d(pixel);
        u32 const da = d.a();
        u32 const inv = 255 - e;
        u32 const f = e * 255 + inv * da;
        pixel = rgb_t(u8(f / 255), u8((e * u32(c.pre[0]) + d.r() * da * inv) / f),
                      u8((e * u32(c.pre[1]) + d.g() * da * inv) / f), u8((e * u32(c.pre[2]) + d.b() * da * inv) / f));
    }

    bitmap_argb32 &m_dest;
    disk_colour const &m_colour;
    double const m_xc, m_yc, m_xr, m_yr;
    double const m_rxr; // 1 / xr
    s32 const m_minx;
    std::vector<double> m_integrals;
};

} // namespace

void layout_element::disk_component::draw(running_machine &, bitmap_argb32 &dest, int state)
{
    render_color const col = color(state);
    disk_colour c;
    c.alpha = std::clamp(col.a, 0.0f, 1.0f);
    c.a = u32(std::clamp(render_trunc_int(col.a * 255.0f), 0, 255));
    if (!c.a)
        return;
    float const rgb[3] = {col.r, col.g, col.b};
    for (int i = 0; i < 3; ++i)
    {
        c.c[i] = std::clamp(rgb[i], 0.0f, 1.0f);
        c.pre[i] = std::clamp(render_trunc_int(c.c[i] * 65025.0f), 0, 65025);
        c.solid[i] = u32(std::clamp(render_trunc_int(c.c[i] * 65025.0f * float(c.a)), 0, 65025 * 255));
    }
    c.opaque = rgb_t(0xff, u8(std::clamp(render_trunc_int(c.c[0] * 255.0f), 0, 255)),
                     u8(std::clamp(render_trunc_int(c.c[1] * 255.0f), 0, 255)),
                     u8(std::clamp(render_trunc_int(c.c[2] * 255.0f), 0, 255)));

    render_bounds const b = bounds(state);
    double const w = dest.width();
    double const h = dest.height();
    double const xc = double(b.x0 + b.x1) * w * 0.5;
    double const yc = double(b.y0 + b.y1) * h * 0.5;
    double const xr = double(b.x1 - b.x0) * w * 0.5;
    double const yr = double(b.y1 - b.y0) * h * 0.5;
    if (!(xr > 0.0) || !(yr > 0.0) || !std::isfinite(xr) || !std::isfinite(yr) || !std::isfinite(xc) ||
        !std::isfinite(yc))
        return;

    s32 const miny = std::max(render_trunc_int(double(b.y0) * h), 0);
    s32 const maxy = std::min(render_trunc_int(std::ceil(double(b.y1) * h)) - 1, dest.height() - 1);
    s32 const fullx0 = std::max(render_trunc_int(double(b.x0) * w), 0);
    s32 const fullx1 = std::min(render_trunc_int(std::ceil(double(b.x1) * w)) - 1, dest.width() - 1);
    if (maxy < miny || fullx1 < fullx0)
        return;

    disk_painter painter(dest, c, xc, yc, xr, yr, fullx0, fullx1);
    row_edge top = painter.edge(double(miny));
    for (s32 y = miny; y <= maxy; ++y)
    {
        row_edge const bottom = painter.edge(double(y) + 1.0);
        s32 x0 = fullx0;
        s32 x1 = fullx1;
        // A row the centre line passes through spans the full width; the others, their widest edge.
        if (!(double(y) < yc && yc < double(y) + 1.0))
        {
            double const half = std::max(painter.half_chord(top), painter.half_chord(bottom));
            x0 = std::max(x0, render_trunc_int(xc - half));
            x1 = std::min(x1, render_trunc_int(std::ceil(xc + half)) - 1);
        }
        painter.row(y, x0, x1, top, bottom);
        top = bottom;
    }
}
