// Artwork image loading and render geometry: PNG, JPEG and Windows DIB files into ARGB bitmaps
// (a PNG also as an alpha mask over an existing bitmap), a detector for the three, the
// high-quality ARGB resampler behind scaled textures, and clipping of lines and quads.
//
// The loaders read a util::random_read and report problems on the error channel; a failed load
// leaves an empty bitmap (the alpha mode leaves the bitmap's pixels as they were). Nothing is
// sized from a file before the reader in question has checked it: the PNG and DIB readers bound
// their images, and the JPEG loader refuses more than 2^26 output pixels before it allocates.
#ifndef ZELK_EMU_RENDER_RENDUTIL_H
#define ZELK_EMU_RENDER_RENDUTIL_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"
#include "lib/util/ioprocs.h"
#include "renderprim.h"

#include <utility>

enum class detected_image_format : u8
{
    PNG = 0,
    JPEG = 1,
    MSDIB = 2,
    INVALID = 3
};

// Fills dest, at its size, from the whole of source, modulated by color. Area averaging when
// shrinking on either axis (or when forced), bilinear otherwise; a translucent colour blends
// over what dest held.
void render_resample_argb_bitmap_hq(bitmap_argb32 &dest, bitmap_argb32 const &source, render_color const &color,
                                    bool force = false);

// True when the line lies wholly outside clip; otherwise its end points are clipped in place.
bool render_clip_line(render_bounds &bounds, render_bounds const &clip);
// True when the quad lies wholly outside; otherwise it and its texture coordinates are clipped.
bool render_clip_quad(render_bounds &bounds, render_bounds const &clip, render_quad_texuv *texcoords);
// The quad corners at the line's start (first) and end (second).
std::pair<render_bounds, render_bounds> render_line_to_quad(render_bounds const &bounds, float width,
                                                            float length_extension);

// Whether some pixel is not opaque. With load_as_alpha the PNG's brightness becomes the alpha
// of the existing bitmap, which must have the PNG's size.
bool render_load_png(bitmap_argb32 &bitmap, util::random_read &file, bool load_as_alpha = false);
void render_load_jpeg(bitmap_argb32 &bitmap, util::random_read &file);
void render_load_msdib(bitmap_argb32 &bitmap, util::random_read &file);
// Prints nothing; the stream is back at its start on every path.
detected_image_format render_detect_image(util::random_read &file);

#endif
