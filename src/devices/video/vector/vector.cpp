/*
 * Collects beam positions in a fixed array and replays them as lines on each screen update.
 * device_start must run first, as it loads the shared beam settings and allocates the array.
 * add_point appends a position with its colour and brightness, and screen_update joins each one to
 * its predecessor, treating zero intensity as a move without drawing. The intensity range gathered
 * while adding decides whether line widths vary.
 */
#include "vector.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include <algorithm>
#include <cmath>

// The type's source text is fixed whatever the build's path to this file.
emu::detail::device_type_impl<vector_device> const VECTOR_device_type_record("vector_device", "VECTOR",
                                                                             "devices/video/vector");
emu::detail::device_type_impl_base const &VECTOR = VECTOR_device_type_record;

// Static, so all vector devices share one set, rewritten whenever one of them starts.
float vector_options::s_beam_width_min = 0.0f;
float vector_options::s_beam_width_max = 0.0f;
float vector_options::s_beam_dot_size = 0.0f;
float vector_options::s_beam_intensity_weight = 0.0f;
float vector_options::s_flicker = 0.0f;

void vector_options::init(emu_options &options)
{
    s_beam_width_min = options.float_value("beam_width_min");
    s_beam_width_max = options.float_value("beam_width_max");
    s_beam_dot_size = options.float_value("beam_dot_size");
    s_beam_intensity_weight = options.float_value("beam_intensity_weight");
    s_flicker = options.float_value("flicker");
}

vector_device::vector_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, VECTOR, tag, owner, clock), device_video_interface(mconfig, *this)
{
}

vector_device::~vector_device() = default;

void vector_device::device_start()
{
    vector_options::init(machine().options());
    m_point_count = 0;
    m_points = std::make_unique<vector_point[]>(VECTOR_MAX_POINTS);
}

// Bends a 0-1 value while keeping both ends fixed, for k strictly between -1 and 1. With n 0.5, k
// 0 returns 0.5 and k 0.5 returns 0.25, so a positive k thins the middle intensities.
float vector_device::normalized_sigmoid(float n, float k) noexcept
{
    float const numerator = n - n * k;
    double const denominator = double(k) - double(std::fabs(n)) * 2.0 * double(k) + 1.0;
    return float(double(numerator) / denominator);
}

void vector_device::add_point(int x, int y, rgb_t colour, int intensity)
{
    intensity = std::clamp(intensity, 0, 255);
    if (intensity > 0)
    {
        // The range is taken before flicker and leaves out zero-intensity moves, so neither random
        // dimming nor blank travel changes the choice of width.
        m_lowest_intensity = std::min(m_lowest_intensity, intensity);
        m_highest_intensity = std::max(m_highest_intensity, intensity);
        if (vector_options::s_flicker != 0.0f)
        {
            float const r = float(machine().rand() & 255) / 255.0f;
            // A NaN or infinite flicker is no number of steps: the point goes dark.
            float const dim = std::trunc((r * float(intensity)) * vector_options::s_flicker);
            // Clamping as a float first keeps the conversion to int in range. Intensity 200,
            // flicker 0.5 and a random byte of 255 give a dim of 100 and leave 100.
            intensity =
                std::isfinite(dim) ? std::clamp(int(std::clamp(float(intensity) - dim, -1.0f, 256.0f)), 0, 255) : 0;
        }
    }

    vector_point &point = m_points[m_point_count];
    point.x = x;
    point.y = y;
    point.colour = colour;
    point.intensity = intensity;

    // The count stops one short of the array size, so further points overwrite the last slot,
    // which is never drawn, instead of running past the end.
    if (m_point_count + 1 <= VECTOR_MAX_POINTS - 1)
        ++m_point_count;
    else
        logerror("*** Warning! Vector list overflow!\n");
}

u32 vector_device::screen_update(screen_device &screen, bitmap_rgb32 &, rectangle const &)
{
    rectangle const &visible = screen.visible_area();
    render_container &container = screen.container();
    container.empty();
    container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(0xff, 0x00, 0x00, 0x00), nullptr, BACKGROUND_FLAGS);

    // Shifted in 64 bits; an empty visible area has nothing to scale to.
    s64 const visible_w = s64(visible.max_x) - visible.min_x + 1;
    s64 const visible_h = s64(visible.max_y) - visible.min_y + 1;
    if (visible_w <= 0 || visible_h <= 0)
        return 0;
    // Point coordinates carry 16 fraction bits: in a 400-wide area starting at 0, x = 200 << 16
    // maps to 0.5.
    float const xscale = 1.0f / float(visible_w << 16);
    float const yscale = 1.0f / float(visible_h << 16);
    s64 const xoffs = visible.min_x;
    s64 const yoffs = visible.min_y;

    s32 lastx = 0, lasty = 0;
    for (int i = 0; i < m_point_count; ++i)
    {
        vector_point const &point = m_points[i];
        float width =
            m_lowest_intensity == m_highest_intensity
                ? vector_options::s_beam_width_min
                : normalized_sigmoid(float(point.intensity) / 255.0f, vector_options::s_beam_intensity_weight) *
                          (vector_options::s_beam_width_max - vector_options::s_beam_width_min) +
                      vector_options::s_beam_width_min;
        width *= 1.0f / VECTOR_WIDTH_DENOMINATOR;
        // A repeated position is a dot, a line of no length, so its width alone sets its size.
        if (point.x == lastx && point.y == lasty)
            width *= vector_options::s_beam_dot_size;
        if (point.intensity != 0)
            container.add_line(float(lastx - xoffs) * xscale, float(lasty - yoffs) * yscale,
                               float(point.x - xoffs) * xscale, float(point.y - yoffs) * yscale, width,
                               rgb_t((u32(point.intensity) << 24) | (point.colour & 0xffffff)), STROKE_FLAGS);
        // Updated for undrawn points too, or the next line would start from the wrong place.
        lastx = point.x;
        lasty = point.y;
    }
    return 0;
}
