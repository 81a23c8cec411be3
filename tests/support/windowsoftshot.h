// For window probes whose pictures a judge compares with the window's (ImageMagick import and
// compare): the software renderer's drawing of the first window's primitive list, and a
// trigger file that asks for one at the next frame. Header-only: the probes link the window
// layer, the test programs need not.
#ifndef ZELK_TESTS_SUPPORT_WINDOWSOFTSHOT_H
#define ZELK_TESTS_SUPPORT_WINDOWSOFTSHOT_H

#include "osd/modules/render/window.h"

#include "emu/machine.h"
#include "emu/render/renderprim.h"
#include "emu/render/rendersw.h"

#include "lib/util/bitmap.h"
#include "lib/util/corefile.h"
#include "lib/util/png.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace zelk::test
{

// Draws the list the first window holds (the one it drew last) at the window's size, nearest
// pixel or bilinear, and writes it to `file` as PNG; false with a message on standard error
// when there is no list or the file cannot be written.
inline bool write_window_soft_png(std::string const &file, bool bilinear)
{
    if (osd_window_list().empty())
        return false;
    osd_window &window = *osd_window_list().front();
    render_primitive_list *const list = window.primitives();
    osd_dim const size = window.get_size();
    if (!list || size.width <= 0 || size.height <= 0)
    {
        std::fputs("soft drawing: the window has no list to draw\n", stderr);
        return false;
    }
    bitmap_argb32 picture(size.width, size.height);
    picture.fill(0);
    {
        render_list_lock const lock(*list);
        if (bilinear)
            software_renderer_bilinear::draw_primitive_list(*list, picture.pix(0), size.width, size.height,
                                                            picture.rowpixels());
        else
            software_renderer_nearest::draw_primitive_list(*list, picture.pix(0), size.width, size.height,
                                                           picture.rowpixels());
    }
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            *picture.pix(y, x) |= 0xff000000u;
    util::core_file::ptr out;
    util::png_info info;
    if (util::core_file::open(file, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, out) ||
        util::png_write_bitmap(*out, &info, picture, 0, nullptr))
    {
        std::fprintf(stderr, "soft drawing: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

// With ZELK_PROBE_SHOT_FILE and ZELK_PROBE_SHOT_PNG set, every frame that finds the first file
// removes it, writes the software drawing to the second (bilinear with ZELK_PROBE_SHOT_BILINEAR
// set), runs `after` and prints "shot".
inline void add_soft_shot_trigger(running_machine &machine, std::function<void()> after = {})
{
    char const *const trigger = std::getenv("ZELK_PROBE_SHOT_FILE");
    char const *const png = std::getenv("ZELK_PROBE_SHOT_PNG");
    if (!trigger || !png)
        return;
    machine.add_notifier(MACHINE_NOTIFY_FRAME,
                         [trigger = std::string(trigger), png = std::string(png), after = std::move(after)]
                         {
                             if (std::remove(trigger.c_str()) != 0)
                                 return;
                             write_window_soft_png(png, std::getenv("ZELK_PROBE_SHOT_BILINEAR") != nullptr);
                             if (after)
                                 after();
                             std::fputs("shot\n", stdout);
                             std::fflush(stdout);
                         });
}

} // namespace zelk::test

#endif
