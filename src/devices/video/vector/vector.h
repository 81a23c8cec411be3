// A vector monitor's beam: the emulated generator adds points between frames, each ending a
// stroke from the previous one, and a screen update turns the list into line primitives of the
// screen's render container, with widths and flicker from the vector options. The screen's
// bitmap is not used. Nothing is saved in save states.
#ifndef ZELK_DEVICES_VIDEO_VECTOR_VECTOR_H
#define ZELK_DEVICES_VIDEO_VECTOR_VECTOR_H

#include "lib/util/bitmap.h"
#include "emu/device.h"
#include "emu/divideo.h"
#include "lib/util/palette.h"

#include <memory>

class emu_options;
class screen_device;

constexpr int VECTOR_MAX_POINTS = 20000;
constexpr int VECTOR_WIDTH_DENOMINATOR = 512;

struct vector_point
{
    s32 x = 0; // 1/65536 pixel units
    s32 y = 0;
    rgb_t colour = 0;
    s32 intensity = 0; // 0 moves the beam without drawing
};

// Read from the options at every vector device's start; 0 before the first.
class vector_options
{
public:
    static float s_beam_width_min;
    static float s_beam_width_max;
    static float s_beam_dot_size;
    static float s_beam_intensity_weight;
    static float s_flicker;

    static void init(emu_options &options);
};

class vector_device : public device_t, public device_video_interface
{
public:
    // Primitive flags: antialiased additive vector strokes; the alpha-blended vector buffer.
    static constexpr u32 STROKE_FLAGS = 0x21300;
    static constexpr u32 BACKGROUND_FLAGS = 0x40100;

    vector_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);
    ~vector_device() override;

    void add_point(int x, int y, rgb_t colour, int intensity);
    void clear_list() noexcept { m_point_count = 0; }
    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);

    // The width curve over intensity n, 0 to 1, for weight k; k = 0 is the identity.
    static float normalized_sigmoid(float n, float k) noexcept;

    int point_count() const noexcept { return m_point_count; }
    vector_point const &point(int index) const noexcept { return m_points[index]; }
    int lowest_intensity() const noexcept { return m_lowest_intensity; }
    int highest_intensity() const noexcept { return m_highest_intensity; }

protected:
    void device_start() override;

private:
    std::unique_ptr<vector_point[]> m_points;
    s32 m_point_count = 0;
    s32 m_lowest_intensity = 255;
    s32 m_highest_intensity = 0;
};

DECLARE_DEVICE_TYPE(VECTOR, vector_device)

#endif
