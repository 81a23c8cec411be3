/*
 * Redraws the first window's current primitive list with the software renderer into a bitmap of
 * the window's size, makes it opaque and writes it as a PNG.
 */
#include "softshot.h"

#include "window.h"

#include "render.h"
#include "renderprim.h"
#include "rendersw.h"

#include "bitmap.h"
#include "corefile.h"
#include "png.h"

#include <cstdio>

namespace zelk::test
{

void write_window_soft_png(std::string const &path, bool bilinear)
{
    if (osd_window_list().empty())
        return;
    osd_window &window = *osd_window_list().front();
    render_primitive_list *const list = window.primitives();
    osd_dim const size = window.get_size();
    if (!list || size.width <= 0 || size.height <= 0)
    {
        std::fputs("--soft-png: the window has no list to draw\n", stderr);
        return;
    }
    bitmap_argb32 picture(size.width, size.height);
    picture.fill(0);
    {
        // The lock covers the drawing alone; the block ends before the slower pixel loop and file
        // writing.
        render_list_lock const lock(*list);
        if (bilinear)
            software_renderer_bilinear::draw_primitive_list(*list, picture.pix(0), size.width, size.height,
                                                            picture.rowpixels());
        else
            software_renderer_nearest::draw_primitive_list(*list, picture.pix(0), size.width, size.height,
                                                           picture.rowpixels());
    }
    // Forces alpha to full whatever the renderer left there: 0x00123456 becomes 0xff123456.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            *picture.pix(y, x) |= 0xff000000u;
    util::core_file::ptr file;
    util::png_info info;
    // Either call gives a true value on an error. The || keeps the writer from using the file when
    // opening it failed.
    if (util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file) ||
        util::png_write_bitmap(*file, &info, picture, 0, nullptr))
        std::fprintf(stderr, "--soft-png: cannot write %s\n", path.c_str());
}

} // namespace zelk::test
