// The flux screen: each head's disc drawn as rings of tracks, a pixel's grey the density of
// transitions around its angle, the track under the head in blue while the motor turns.
//
// Geometry: 501 x 1002 pixels, head 0's disc centred at (250, 250) and head 1's at (250, 751),
// outer radius 250 and hub radius 50. Combined track t of T (cylinders x 2^resolution) is the
// ring between radii 250 - 200 t / T and 250 - 200 (t + 1) / T, track 0 outermost. A pixel shows
// the angle clockwise from 12 o'clock, as a position of the revolution.
//
// A pixel's window is 40,000 positions wide on every track: a window as wide as the pixel (more
// than 250,000 positions on this disc) holds over 50 transitions of any recorded track, which
// the shade formula turns black, and the track under the head would vanish with them.
#include "floppy.h"

#include "lib/util/bitmap.h"
#include "emu/screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr int FLUX_WIDTH = 501;
constexpr int FLUX_HEIGHT = 1002;
constexpr double OUTER = 250.0;
constexpr double HUB = 50.0;
constexpr s32 HALF_WIDTH = 20'000;

u32 position_of(u32 cell) noexcept
{
    return std::min(cell & floppy_image::CELL_TIME_MASK, floppy_image::REVOLUTION - 1);
}

} // namespace

int floppy_image_device::flux_combined_track() const
{
    int const resolution = std::clamp(m_flux_resolution, 0, 2);
    return (m_cyl * 4 + m_subcyl) >> (2 - resolution);
}

void floppy_image_device::flux_image_prepare()
{
    int const resolution = m_image ? m_image->get_resolution() : 0;
    m_flux_resolution = resolution;
    int const total = std::max(m_tracks, 1) << resolution;

    m_flux_track_map.assign(std::size_t(total), flux_track{});
    for (int t = 0; t < total; ++t)
    {
        flux_track &track = m_flux_track_map[t];
        int const quarters = t << (2 - resolution);
        track.cylinder = u8(quarters / 4);
        track.quarter = u8(quarters % 4);
        track.half_width = HALF_WIDTH;
    }

    m_flux_pixel_map.assign(std::size_t(FLUX_WIDTH) * FLUX_HEIGHT, flux_pixel{-1, 0, 0, 255});
    for (int y = 0; y < FLUX_HEIGHT; ++y)
    {
        int const head = y >= FLUX_WIDTH ? 1 : 0;
        double const dy = double(y) - (OUTER + FLUX_WIDTH * head);
        for (int x = 0; x < FLUX_WIDTH; ++x)
        {
            double const dx = double(x) - OUTER;
            double const radius = std::sqrt(dx * dx + dy * dy);
            flux_pixel &pixel = m_flux_pixel_map[std::size_t(y) * FLUX_WIDTH + x];
            pixel.radius = u16(std::min(radius, 65535.0));
            if (radius > OUTER || radius < HUB)
                continue;
            int const t = std::min(int((OUTER - radius) * total / (OUTER - HUB)), total - 1);
            double angle = std::atan2(dx, -dy);
            if (angle < 0)
                angle += 2 * std::numbers::pi;
            pixel.position = std::min(s32(angle * floppy_image::REVOLUTION / (2 * std::numbers::pi)),
                                      s32(floppy_image::REVOLUTION - 1));
            pixel.track_id = u16(t);
            if (head < 2)
                m_flux_track_map[t].pixels[head].push_back(&pixel);
        }
    }
    for (flux_track &track : m_flux_track_map)
        for (auto &list : track.pixels)
            std::stable_sort(list.begin(), list.end(),
                             [](flux_pixel const *a, flux_pixel const *b) { return a->position < b->position; });
}

void floppy_image_device::flux_image_compute_for_track(int track, int head)
{
    if (track < 0 || track >= int(m_flux_track_map.size()) || head < 0 || head > 1)
        return;
    flux_track const &t = m_flux_track_map[track];
    std::vector<flux_pixel *> const &pixels = t.pixels[head];
    static std::vector<u32> const no_cells;
    std::vector<u32> const &cells = (m_image && m_image->has_track(t.cylinder, head, t.quarter))
                                        ? m_image->get_buffer(t.cylinder, head, t.quarter)
                                        : no_cells;
    int const n = int(cells.size());
    if (n == 0)
    {
        for (flux_pixel *pixel : pixels)
            pixel->shade = 255;
        return;
    }

    int a = 0;
    int previous_s = -1;
    for (flux_pixel *pixel : pixels)
    {
        int s = pixel->position - t.half_width;
        if (s < 0)
            s += int(floppy_image::REVOLUTION);
        int e = pixel->position + t.half_width;
        if (e > int(floppy_image::REVOLUTION) - 1)
            e -= int(floppy_image::REVOLUTION);
        if (s < previous_s)
            a = 0;
        previous_s = s;
        while (a < n - 1 && int(position_of(cells[a + 1])) < s)
            ++a;
        int b = s < e ? a : 0;
        while (b < n - 1 && int(position_of(cells[b + 1])) < e)
            ++b;
        int count;
        if (a <= b)
            count = b - a;
        else
            count =
                b + (n - 1 - a) +
                (((cells[n - 1] & floppy_image::CELL_TYPE_MASK) != (cells[0] & floppy_image::CELL_TYPE_MASK)) ? 1 : 0);
        pixel->shade = u8(255 - std::min(5 * count, 255));
    }
}

void floppy_image_device::flux_image_compute_all()
{
    if (!m_flux_screen_device)
        return;
    if (!m_image || m_image->get_resolution() != m_flux_resolution)
        flux_image_prepare();
    for (int t = 0; t < int(m_flux_track_map.size()); ++t)
        for (int head = 0; head < 2; ++head)
            flux_image_compute_for_track(t, head);
}

u32 floppy_image_device::flux_screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    (void)screen;
    int const current = (m_image && !m_mon) ? flux_combined_track() : -1;
    for (int y = cliprect.min_y; y <= cliprect.max_y; ++y)
    {
        u32 *const row = bitmap.pix(y);
        for (int x = cliprect.min_x; x <= cliprect.max_x; ++x)
        {
            if (y < 0 || y >= FLUX_HEIGHT || x < 0 || x >= FLUX_WIDTH || m_flux_pixel_map.empty())
            {
                row[x] = 0;
                continue;
            }
            flux_pixel const &pixel = m_flux_pixel_map[std::size_t(y) * FLUX_WIDTH + x];
            if (!m_image)
                row[x] = pixel.position != -1 ? 0x404040 : 0;
            else if (pixel.position == -1)
                row[x] = 0;
            else if (int(pixel.track_id) == current && m_ss == (y > 500 ? 1 : 0))
                row[x] = pixel.shade;
            else
                row[x] = pixel.shade * 0x010101u;
        }
    }
    return 0;
}
