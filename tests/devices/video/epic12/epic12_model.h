// A plain formula model of the EPIC12's drawing and lists, written apart from the device: the
// per-pixel operations by integer division and std::min (no tables), the clip steps and the
// strict pixel walk, and a list interpreter with its own cost function.
#ifndef ZELK_TESTS_DEVICES_VIDEO_EPIC12_EPIC12_MODEL_H
#define ZELK_TESTS_DEVICES_VIDEO_EPIC12_EPIC12_MODEL_H

#include "devices/video/epic12/epic12.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zelk::test::epic12_model
{

constexpr int WIDTH = 8192;
constexpr int HEIGHT = 4096;
constexpr std::size_t PIXELS = std::size_t(WIDTH) * HEIGHT;

enum class kind
{
    BLEND,
    PLAIN,
    SIMPLE
};

struct draw_args
{
    kind k = kind::BLEND;
    bool f = false, t = false, r = false;
    int s = 0, d = 0;
    rectangle clip;
    int src_x = 0, src_y = 0, dst_x = 0, dst_y = 0, dimx = 1, dimy = 1;
    bool flipy = false;
    u8 sa = 0, da = 0;
    epic12_device::clr_t tint{32, 32, 32, 0};
};

// One pixel of a member of this kind: source s over destination d.
u32 pixel(draw_args const &a, u32 s, u32 d);
// The whole draw on a frame buffer of WIDTH x HEIGHT pixels.
void draw(u32 *fb, draw_args const &a);

// The result of running one list.
struct list_result
{
    u64 delay_ns = 0;   // the busy period, overhead included
    u16 idle_bytes = 0; // the idle count after the list
    u64 commands = 0;   // commands run
    bool cut = false;   // stopped by the work limit
    int popups = 0;     // invalid kinds shown
};

// Runs the list at address on fb, reading words through word(address), with the draw window
// origin (x, y) and the idle count carried in.
list_result run_list(u32 *fb, std::function<u16(u32)> const &word, u32 address, u32 scroll1_x, u32 scroll1_y,
                     u16 idle_bytes);

// A P6 PPM of a region of 32-bit pixels (channels in bits 23-16, 15-8, 7-0) with a row pitch.
bool write_ppm(std::string const &path, u32 const *pixels, int pitch, int width, int height);

} // namespace zelk::test::epic12_model

#endif
