// The OpenGL renderer's parts that need no GL: the cache's hash and match, the kind and size
// choice, the converters (judged by the software renderer's nearest 1:1 drawing), the shader
// tool's rounding, the shader sets' names and ranges, and the framebuffer status texts.
#include "osd/modules/render/drawogl.h"

#include "osd/modules/opengl/gl_shader_mgr.h"
#include "osd/modules/opengl/gl_shader_tool.h"

#include "emu/render/rendersw.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using judge_renderer = software_renderer<u32, 0, 0, 0, 16, 8, 0>;

// The baseline the tests adjust. Only the size limit is raised, to 16384 a side, so each test
// switches on just the capability it is about and the others keep their defaults.
ogl_texture_caps wide_caps()
{
    ogl_texture_caps caps;
    caps.max_texture_width = caps.max_texture_height = 16384;
    return caps;
}

// A record as texture_create makes it, without GL.
ogl_texture_info make_record(ogl_texture_caps const &caps, render_texinfo const &source, std::uint32_t flags,
                             int prescale = 1)
{
    // The steps depend on one another: flags, source, prescale and format must be in the record
    // before ogl_texture_compute_size_type is called, because that call works on the record
    // itself. It fills in the sizes, kind and target and may lower the prescale again, as the 3x3
    // to 2x3 case in KindAndSizeChoice shows.
    ogl_texture_info texture;
    texture.flags = flags;
    texture.texinfo = source;
    // Only a screen texture takes the prescale; without PRIMFLAG_SCREENTEX both factors are 1,
    // whatever the caller passes.
    texture.x_prescale = texture.y_prescale = (flags & PRIMFLAG_SCREENTEX) ? prescale : 1;
    texture.format = ogl_texture_format(source, flags);
    ogl_texture_compute_size_type(caps, source, texture, flags);
    return texture;
}

// The converted image, raw_width x raw_height.
std::vector<std::uint32_t> converted(ogl_texture_info const &texture, render_texinfo const &source, std::uint32_t flags)
{
    // The buffer is sized from the record, so the record must already have its raw sizes. The fill
    // value makes a pixel that the converter leaves unwritten stand out, and the unknown-format
    // case relies on it to show that the image was not touched.
    std::vector<std::uint32_t> image(std::size_t(texture.raw_width) * texture.raw_height, 0xdeadbeef);
    ogl_texture_convert(texture, source, flags, image.data());
    return image;
}

// The software renderer's nearest drawing of the whole source over width x height pixels.
std::vector<std::uint32_t> drawn(render_texinfo const &source, std::uint32_t flags, int width, int height)
{
    // The quad covers exactly width x height pixels and its texture coordinates run from 0 to 1,
    // so a 3 x 2 source drawn at 6 x 4 gives each texel a 2 x 2 block, the same layout a prescale
    // of 2 must produce. White colour and BLENDMODE_NONE keep tint and background out of the
    // result.
    render_primitive prim;
    prim.type = render_primitive::QUAD;
    prim.bounds = {0.0f, 0.0f, float(width), float(height)};
    prim.color = {1.0f, 1.0f, 1.0f, 1.0f};
    prim.flags = flags | PRIMFLAG_BLENDMODE(BLENDMODE_NONE);
    prim.texture = source;
    prim.texcoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    std::vector<std::uint32_t> image(std::size_t(width) * height, 0);
    // The last argument is the row pitch, counted in pixels; it equals the width because the
    // vector holds the rows without padding.
    judge_renderer::setup_and_draw_textured_quad(prim, image.data(), width, height, width);
    return image;
}

// The slot is the address xored with the blend and format bits, shifted right by 8, modulo 1025.
// For the alpha flags 0x12345600 ^ 0x120 is 0x12345720, shifted 0x123457, slot 972; for the
// additive flags it is 0x123455, slot 970. The format's 0x20 falls below the shift, so the blend
// mode is what separates these two slots.
TEST(OglTextureTable, HashSplitsOnBlendAndFormatBitsOnly)
{
    render_texinfo source;
    // A made-up address is enough here, since the hash takes the pointer as a number and has no
    // need to read the pixels behind it.
    source.base = reinterpret_cast<void *>(std::uintptr_t(0x12345600));
    std::uint32_t const alpha = PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
    std::uint32_t const add = PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ADD);
    EXPECT_EQ(ogl_texture_compute_hash(source, alpha), ((0x12345600u ^ 0x120u) >> 8) % 1025);
    EXPECT_EQ(ogl_texture_compute_hash(source, add), ((0x12345600u ^ 0x320u) >> 8) % 1025);
    EXPECT_NE(ogl_texture_compute_hash(source, alpha), ogl_texture_compute_hash(source, add));
    // The screen and wrap bits do not move a record.
    EXPECT_EQ(ogl_texture_compute_hash(source, alpha | PRIMFLAG_SCREENTEX | PRIMFLAG_TEXWRAP),
              ogl_texture_compute_hash(source, alpha));
    // Addresses differing in their low 8 bits share a slot.
    render_texinfo neighbour = source;
    // 0x00 and 0xf0 differ only in the byte that the shift drops. Textures that lie close together
    // can therefore collide, and ogl_texture_matches has to tell them apart within a slot.
    neighbour.base = reinterpret_cast<void *>(std::uintptr_t(0x123456f0));
    EXPECT_EQ(ogl_texture_compute_hash(neighbour, alpha), ogl_texture_compute_hash(source, alpha));
}

// Starts from a record that matches, then changes one property at a time and expects each change
// alone to break the match. A field dropped from the comparison would let a cached texture be
// drawn for a different source.
TEST(OglTextureTable, MatchNeedsTheSourceTheBitsAndTheId)
{
    // Static so that the lambdas below can name it without a capture; a lambda with a capture
    // would not convert to the plain function pointer in the table.
    static std::uint32_t pixels[16];
    // In order: address, row length in pixels, width, height, sequence number 7, unique id 42, the
    // old id, palette and palette length.
    render_texinfo source{pixels, 4, 4, 4, 7, 42, ~0ull, nullptr, 0};
    std::uint32_t const flags = PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
    ogl_texture_info record;
    record.texinfo = source;
    record.texinfo.seqid = ~0u; // the sequence number plays no part
    record.flags = flags;
    // Two differences are tolerated at once: the record's sequence number is ~0 against the
    // source's 7, and the screen bit is set only in the flags asked for. A changed sequence number
    // means new content for the same texture, not another texture.
    EXPECT_TRUE(ogl_texture_matches(record, source, flags | PRIMFLAG_SCREENTEX));

    struct
    {
        char const *what;
        // Receives both the source and the flags, because some cases alter a bit field in the
        // flags and others a member of the source.
        void (*change)(render_texinfo &, std::uint32_t &);
    } const cases[] = {
        {"blend mode",
         [](render_texinfo &, std::uint32_t &f) { f = (f & ~PRIMFLAG_BLENDMODE_MASK) | PRIMFLAG_BLENDMODE(3); }},
        {"format",
         [](render_texinfo &, std::uint32_t &f) { f = (f & ~PRIMFLAG_TEXFORMAT_MASK) | PRIMFLAG_TEXFORMAT(2); }},
        {"width", [](render_texinfo &t, std::uint32_t &) { t.width = 3; }},
        {"height", [](render_texinfo &t, std::uint32_t &) { t.height = 3; }},
        {"row length", [](render_texinfo &t, std::uint32_t &) { t.rowpixels = 8; }},
        {"palette", [](render_texinfo &t, std::uint32_t &) { t.palette = reinterpret_cast<rgb_t const *>(pixels); }},
        {"address", [](render_texinfo &t, std::uint32_t &) { t.base = pixels + 1; }},
        // A texture made where a freed one lived, with an equal sequence number.
        {"unique id", [](render_texinfo &t, std::uint32_t &) { t.unique_id = 43; }},
    };
    for (auto const &c : cases)
    {
        // Fresh copies for each case, so that a mismatch can come only from the one change just
        // applied.
        render_texinfo other = source;
        std::uint32_t other_flags = flags;
        c.change(other, other_flags);
        EXPECT_FALSE(ogl_texture_matches(record, other, other_flags)) << c.what;
    }
}

// Follows one record per storage rule: power-of-two, rectangle, prescale against the size limit,
// and shader storage. Each block starts again from wide_caps, so no setting carries over from the
// block before.
TEST(OglTextureSizes, KindAndSizeChoice)
{
    // One element stands in for images of up to 1024 x 600, so the size choice must work from the
    // description alone and must not read pixels.
    static std::uint32_t pixels[1];
    std::uint32_t const screen = PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX;
    output_capture output;

    // Power-of-two storage: coordinates end where the image does.
    ogl_texture_caps pow2 = wide_caps();
    // Each side is rounded up on its own: 1000 becomes 1024, and 600, being above 512, becomes
    // 1024 as well. The image fills only part of the storage, so the far texture coordinates are
    // 1000/1024 and 600/1024 instead of 1.
    pow2.pow2_only = true;
    render_texinfo big{pixels, 1000, 1000, 600, 1, 1, ~0ull, nullptr, 0};
    ogl_texture_info texture = make_record(pow2, big, screen);
    EXPECT_EQ(texture.create_width, 1024);
    EXPECT_EQ(texture.create_height, 1024);
    EXPECT_EQ(texture.gl_target, GLenum(GL_TEXTURE_2D));
    EXPECT_FLOAT_EQ(float(texture.texinfo.width * texture.x_prescale) / float(texture.create_width), 1000.0f / 1024.0f);
    EXPECT_FLOAT_EQ(float(texture.texinfo.height * texture.y_prescale) / float(texture.create_height),
                    600.0f / 1024.0f);

    // Rectangles: exact storage, coordinates in texels.
    ogl_texture_caps rect = wide_caps();
    // Rectangle support wins over the power-of-two restriction: although pow2_only is set, the
    // storage stays 300 x 200 and pow2_size is 0.
    rect.pow2_only = true;
    rect.use_texture_rect = true;
    render_texinfo small{pixels, 300, 300, 200, 1, 1, ~0ull, nullptr, 0};
    texture = make_record(rect, small, screen);
    EXPECT_EQ(texture.gl_target, GLenum(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(texture.pow2_size, 0);
    EXPECT_EQ(texture.create_width, 300);
    EXPECT_EQ(texture.create_height, 200);

    // Prescale 3 does not fit 2048: it drops to 2, with the warning.
    ogl_texture_caps narrow = wide_caps();
    // The axes are limited separately. Across, 3 x 1024 = 3072 exceeds 2048 while 2 x 1024 just
    // fits, so x drops to 2; down, 3 x 200 = 600 fits and y stays 3.
    narrow.max_texture_width = narrow.max_texture_height = 2048;
    narrow.window_prescale = 3;
    render_texinfo wide{pixels, 1024, 1024, 200, 1, 1, ~0ull, nullptr, 0};
    // Drops what the earlier records printed, so that the check below sees the output of this
    // record only.
    output.clear();
    texture = make_record(narrow, wide, screen, 3);
    EXPECT_EQ(texture.x_prescale, 2);
    EXPECT_EQ(texture.y_prescale, 3);
    EXPECT_EQ(texture.raw_width, 2048);
    EXPECT_EQ(texture.raw_height, 600);
    EXPECT_EQ(output.warnings(), "SDL: adjusting prescale from 3x3 to 2x3\n");

    // Shader storage rounds up to a multiple of 8.
    ogl_texture_caps glsl = wide_caps();
    // 321 goes up to 328 (41 x 8) and 239 to 240 (30 x 8). The odd sizes are chosen because a
    // multiple of 8 would hide the rounding.
    glsl.use_glsl = true;
    render_texinfo odd{pixels, 321, 321, 239, 1, 1, ~0ull, nullptr, 0};
    texture = make_record(glsl, odd, screen);
    EXPECT_EQ(texture.kind, TEXTURE_TYPE_SHADER);
    EXPECT_EQ(texture.create_width, 328);
    EXPECT_EQ(texture.create_height, 240);
}

// An image is uploaded directly only if its pixels can go to GL as they are: a palette, a prescale
// or a row longer than the maximum each force a copy. A copied screen is a dynamic texture when
// pixel buffers are on and a plain surface when they are off.
TEST(OglTextureSizes, DirectUploadAndKinds)
{
    static std::uint32_t pixels[1];
    static rgb_t palette[0x300];
    struct
    {
        char const *what;
        std::uint32_t flags;
        rgb_t const *palette;
        int prescale;
        // Kept apart from the width, which is 320 in each case. The 20000 case exceeds the 16384
        // limit by its row length alone, and that is enough to rule out a direct upload.
        std::uint32_t rowpixels;
        bool use_pbo;
        // The expected results start here; the fields above it are the input.
        int direct;
        texture_kind kind;
    } const cases[] = {
        {"rgb32 screen", PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX, nullptr, 1, 320, true, 1,
         TEXTURE_TYPE_SURFACE},
        {"argb32 ui", PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32), nullptr, 1, 320, true, 1, TEXTURE_TYPE_PLAIN},
        {"paletted rgb32", PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX, palette, 1, 320, true, 0,
         TEXTURE_TYPE_DYNAMIC},
        {"palette16", PRIMFLAG_TEXFORMAT(TEXFORMAT_PALETTE16) | PRIMFLAG_SCREENTEX, palette, 1, 320, true, 0,
         TEXTURE_TYPE_DYNAMIC},
        {"palette16 without pbo", PRIMFLAG_TEXFORMAT(TEXFORMAT_PALETTE16) | PRIMFLAG_SCREENTEX, palette, 1, 320, false,
         0, TEXTURE_TYPE_SURFACE},
        {"prescaled", PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX, nullptr, 2, 320, true, 0,
         TEXTURE_TYPE_DYNAMIC},
        {"row beyond the maximum", PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX, nullptr, 1, 20000, true, 0,
         TEXTURE_TYPE_DYNAMIC},
    };
    output_capture output;
    for (auto const &c : cases)
    {
        ogl_texture_caps caps = wide_caps();
        caps.use_pbo = c.use_pbo;
        // The prescale goes in twice, as the window's setting in the capabilities and as the
        // record's own factor through make_record; the two must agree.
        caps.window_prescale = c.prescale;
        // A length of 0x300 goes with a palette and 0 with none, so the description is consistent
        // in each case.
        render_texinfo const source{pixels, c.rowpixels, 320, 240, 1, 1, ~0ull, c.palette, c.palette ? 0x300u : 0u};
        ogl_texture_info const texture = make_record(caps, source, c.flags, c.prescale);
        EXPECT_EQ(texture.direct_upload, c.direct) << c.what;
        EXPECT_EQ(texture.kind, c.kind) << c.what;
    }
}

// Two records of the same oversize source give one warning but two copy lines. The warning is
// spent for the rest of the process, so this has to be the first test in the process to ask for a
// texture beyond the limit; otherwise the expected text has already been printed.
TEST(OglTextureSizes, TooBigWarnsOncePerProcessAndCopyLinesNameTheKind)
{
    static std::uint32_t pixels[1];
    output_capture output;
    ogl_texture_caps caps = wide_caps();
    caps.max_texture_width = caps.max_texture_height = 256;
    render_texinfo const source{pixels, 512, 512, 100, 1, 1, ~0ull, nullptr, 0};
    std::uint32_t const flags = PRIMFLAG_TEXFORMAT(TEXFORMAT_RGB32) | PRIMFLAG_SCREENTEX;
    make_record(caps, source, flags);
    make_record(caps, source, flags);
    EXPECT_EQ(output.warnings(), "Texture too big! (wanted: 512x100, max is 256x256)\n");
    // Rows wider than the maximum are copied.
    std::string const line = "GL texture: copy 1, shader 0, dynamic 0, 512x100 512x100 [RGB32, Equal: 1, Palette: 0,\n"
                             "            scale 1x1, border 0, pitch 512,512/256], bytes/pix 4\n";
    // The line is expected twice, once per record, since unlike the warning it is not held back
    // after the first time.
    EXPECT_EQ(output.text(OSD_OUTPUT_CHANNEL_VERBOSE), line + line);
    // A direct RGB32 screen prints its line; a direct ARGB32 one does not.
    output.clear();
    // 64 x 32 lies within the 256 limit in width, height and row length, so both records below
    // take the direct path and only the format decides whether a line appears.
    render_texinfo const fits{pixels, 64, 64, 32, 1, 1, ~0ull, nullptr, 0};
    make_record(caps, fits, flags);
    make_record(caps, fits, PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_SCREENTEX);
    EXPECT_EQ(output.text(OSD_OUTPUT_CHANNEL_VERBOSE),
              "GL texture: copy 0, shader 0, dynamic 0, 64x32 64x32 [RGB32, Equal: 1, Palette: 0,\n"
              "            scale 1x1, border 0, pitch 64,64/256], bytes/pix 4\n");
    // Nothing here is oversize, so this confirms that no other warning comes with a texture that
    // fits.
    EXPECT_EQ(output.warnings(), "");
}

// Each converted image equals the software renderer's nearest drawing at its own size.
TEST(OglTextureConvert, ConvertersEqualTheSoftwareRenderer)
{
    // A 32-bit source's palette is three channel tables (blue, green, red from 0, 0x100,
    // 0x200): each entry holds its value in its own channel, as both renderers read it.
    std::vector<rgb_t> palette(0x300);
    // Multiplying by 7, an odd number, modulo 256 gives 256 different values, and i * 7 + 3 does
    // not equal i for any entry. A skipped lookup or a neighbouring entry therefore changes the
    // result: entry 0 holds 3, entry 1 holds 10, entry 100 holds 191.
    for (std::uint32_t i = 0; i < 0x100; ++i)
    {
        std::uint32_t const v = (i * 7 + 3) & 0xff;
        palette[i] = rgb_t(v);
        palette[0x100 + i] = rgb_t(v << 8);
        palette[0x200 + i] = rgb_t(v << 16);
    }
    // The PALETTE16 indices run over the whole palette and reach all three tables. 300 is 0x100 +
    // 44, giving 0x003700 (44 * 7 + 3 = 311, low byte 0x37); 0x2ff is the last valid entry and
    // gives 0xfc0000.
    std::vector<std::uint16_t> const indices = {0, 5, 9, 300, 1, 0x2ff};
    // The top bytes differ from pixel to pixel, including 0x00 and 0xff, so that keeping the
    // source's alpha can be told from forcing it to opaque.
    std::vector<std::uint32_t> const argb = {0x00102030, 0x80405060, 0xff708090, 0x12a0b0c0, 0x34d0e0f0, 0x56010203};
    // Rows are 3 pixels wide, so the last one in each row has no partner to share chroma with, and
    // the odd-width rule is tested at prescale 1 and 2.
    std::vector<std::uint16_t> const yuy = {0x1080, 0xeb80, 0x5050, 0xa0c0, 0x8010, 0x30f0};

    struct
    {
        char const *what;
        void const *base;
        std::uint32_t format;
        rgb_t const *palette;
        int prescale;
    } const cases[] = {
        {"palette16", indices.data(), TEXFORMAT_PALETTE16, palette.data(), 1},
        {"palette16 prescaled", indices.data(), TEXFORMAT_PALETTE16, palette.data(), 2},
        {"rgb32", argb.data(), TEXFORMAT_RGB32, nullptr, 1},
        {"rgb32 paletted", argb.data(), TEXFORMAT_RGB32, palette.data(), 1},
        {"argb32", argb.data(), TEXFORMAT_ARGB32, nullptr, 1},
        {"argb32 paletted", argb.data(), TEXFORMAT_ARGB32, palette.data(), 3},
        {"yuy16", yuy.data(), TEXFORMAT_YUY16, nullptr, 1},
        {"yuy16 prescaled", yuy.data(), TEXFORMAT_YUY16, nullptr, 2},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cast is needed because the source's base is a plain void pointer while the test data
        // is const.
        render_texinfo const source{const_cast<void *>(c.base),
                                    3,
                                    3,
                                    2,
                                    1,
                                    1,
                                    ~0ull,
                                    c.palette,
                                    c.palette ? std::uint32_t(palette.size()) : 0u};
        std::uint32_t const flags = PRIMFLAG_TEXFORMAT(c.format) | PRIMFLAG_SCREENTEX;
        ogl_texture_caps caps = wide_caps();
        caps.window_prescale = c.prescale;
        ogl_texture_info const texture = make_record(caps, source, flags, c.prescale);
        // An assertion that ends the test, because the loops below turn a pixel number back into a
        // source texel on the assumption that the image is exactly 3 x 2 times the prescale.
        ASSERT_EQ(texture.raw_width, 3 * c.prescale);
        ASSERT_EQ(texture.raw_height, 2 * c.prescale);
        std::vector<std::uint32_t> const image = converted(texture, source, flags);
        std::vector<std::uint32_t> const judge = drawn(source, flags, texture.raw_width, texture.raw_height);
        // Only colour is compared with the software renderer's drawing; alpha has its own rule and
        // is checked in the next loop.
        for (std::size_t i = 0; i < image.size(); ++i)
            EXPECT_EQ(image[i] & 0xffffff, judge[i] & 0xffffff) << "pixel " << i;
        // Alpha: forced opaque but for ARGB32.
        for (std::size_t i = 0; i < image.size(); ++i)
        {
            if (c.format == TEXFORMAT_ARGB32)
            {
                // Undoes the prescale to find the source texel. At prescale 3 a row has 9 pixels,
                // so pixel 13 lies in column 4 of row 1, which is texel x 1, y 0, and its alpha
                // must be 0x80.
                std::size_t const x = (i % texture.raw_width) / c.prescale, y = (i / texture.raw_width) / c.prescale;
                EXPECT_EQ(image[i] >> 24, argb[y * 3 + x] >> 24) << "pixel " << i;
            }
            else
                EXPECT_EQ(image[i] >> 24, 0xffu) << "pixel " << i;
        }
    }
}

// Checks converted pixels against written-out values, so an error that the converters and the
// software renderer had in common would still show.
TEST(OglTextureConvert, FixedPixelsAndRulings)
{
    output_capture output;
    ogl_texture_caps const caps = wide_caps();
    // Converts a single row. The flags lack PRIMFLAG_SCREENTEX, so the prescale is 1 and the
    // result has exactly one value per source pixel.
    auto one_row = [&](std::uint32_t format, void *base, std::uint32_t width, rgb_t const *palette = nullptr,
                       std::uint32_t palette_length = 0)
    {
        render_texinfo const source{base, width, width, 1, 1, 1, ~0ull, palette, palette_length};
        std::uint32_t const flags = PRIMFLAG_TEXFORMAT(format) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
        return converted(make_record(caps, source, flags), source, flags);
    };

    // The high byte of each word is luma and the low byte is chroma. Video range puts black at
    // 0x10 and white at 0xeb, and chroma 0x80 is neutral, so the expected pixels are pure black
    // and pure white.
    std::uint16_t black[2] = {0x1080, 0x1080}, white[2] = {0xeb80, 0xeb80};
    EXPECT_EQ(one_row(TEXFORMAT_YUY16, black, 2), (std::vector<std::uint32_t>{0xff000000, 0xff000000}));
    EXPECT_EQ(one_row(TEXFORMAT_YUY16, white, 2), (std::vector<std::uint32_t>{0xffffffff, 0xffffffff}));
    // An odd row's last pixel takes its own word as the second of its pair.
    std::uint16_t odd[3] = {0x1080, 0x1080, 0xeb80};
    EXPECT_EQ(one_row(TEXFORMAT_YUY16, odd, 3), (std::vector<std::uint32_t>{0xff000000, 0xff000000, 0xffffffff}));

    // A paletted luma: each Y is replaced by its entry's low byte.
    std::vector<rgb_t> luma(0x100, rgb_t(0xeb));
    // The words still hold luma 0x10, but entry 0x10 of the table is 0xeb, so the row that was
    // black above now comes out white.
    EXPECT_EQ(one_row(TEXFORMAT_YUY16, black, 2, luma.data(), 0x100),
              (std::vector<std::uint32_t>{0xffffffff, 0xffffffff}));

    // The same two words go through both formats: ARGB32 keeps the alpha bytes 0x00 and 0x80,
    // while RGB32 replaces them with 0xff.
    std::uint32_t argb[2] = {0x00123456, 0x80abcdef};
    EXPECT_EQ(one_row(TEXFORMAT_ARGB32, argb, 2), (std::vector<std::uint32_t>{0x00123456, 0x80abcdef}));
    EXPECT_EQ(one_row(TEXFORMAT_RGB32, argb, 2), (std::vector<std::uint32_t>{0xff123456, 0xffabcdef}));

    // Indices past the palette read nothing beyond it: black.
    rgb_t palette[4] = {rgb_t(0, 1, 2, 3), rgb_t(0, 4, 5, 6), rgb_t(0, 7, 8, 9), rgb_t(0, 10, 11, 12)};
    // With 4 entries, 3 is the last valid index, 4 is the first one past the end and 0xffff is the
    // largest a 16-bit pixel can hold. The entries have alpha 0, yet the results are opaque.
    std::uint16_t indices[3] = {3, 4, 0xffff};
    EXPECT_EQ(one_row(TEXFORMAT_PALETTE16, indices, 3, palette, 4),
              (std::vector<std::uint32_t>{0xff0a0b0c, 0xff000000, 0xff000000}));

    // An unknown format: its line at creation, then one per row, and the image as it was.
    output.clear();
    std::uint32_t pixels[4] = {};
    render_texinfo const source{pixels, 2, 2, 2, 1, 1, ~0ull, nullptr, 0};
    std::uint32_t const flags = PRIMFLAG_TEXFORMAT(9) | PRIMFLAG_BLENDMODE(BLENDMODE_ADD);
    // Must come before the conversion for the order of the expected lines: choosing the format
    // prints the first one and falls back to ARGB32, then converting the two rows prints one line
    // each. Blend mode 3 in the text is the BLENDMODE_ADD from the flags.
    ogl_texture_info const texture = make_record(caps, source, flags);
    EXPECT_EQ(texture.format, SDL_TEXFORMAT_ARGB32);
    EXPECT_EQ(converted(texture, source, flags), (std::vector<std::uint32_t>(4, 0xdeadbeef)));
    EXPECT_EQ(output.errors(), "Unknown textureformat 9\n"
                               "Unknown texture blendmode=3 format=9\n"
                               "Unknown texture blendmode=3 format=9\n");
}

TEST(OglShaderTool, RoundToPowerOfTwo)
{
    // Covers zero, which stays zero, exact powers, which are kept, and values just above one,
    // which double it: 65 gives 128. The entries from 131072 up show that the rounding is not
    // limited to 16 bits.
    std::pair<int, int> const cases[] = {{0, 0},           {1, 1},          {3, 4},         {64, 64},
                                         {65, 128},        {600, 1024},     {65535, 65536}, {131072, 131072},
                                         {131073, 262144}, {200000, 262144}};
    for (auto const &[in, out] : cases)
        EXPECT_EQ(gl_round_to_pow2(in), out) << in;
}

TEST(OglShaderSets, NamesRangesAndStatusTexts)
{
    EXPECT_EQ(glsl_shader_file_names("shaders/crt", true),
              (std::pair<std::string, std::string>{"shaders/crt.vsh", "shaders/crt_rgb32_dir.fsh"}));
    EXPECT_EQ(glsl_shader_file_names("shaders/crt", false),
              (std::pair<std::string, std::string>{"shaders/crt.vsh", "shaders/crt.fsh"}));
    // Longer than a file name may be. The cut at 8191 characters falls inside the base name, so
    // both suffixes are lost and the vertex and fragment names come out the same.
    std::string const long_name(9000, 'a');
    auto const [vertex, fragment] = glsl_shader_file_names(long_name.c_str(), true);
    EXPECT_EQ(vertex, std::string(8191, 'a'));
    EXPECT_EQ(fragment, std::string(8191, 'a'));

    glsl_shader_info token;
    // Plain numbers take the place of program handles, so the lookups run without GL and the value
    // returned tells which slot was read.
    for (std::size_t i = 0; i < token.zelkbm_programs.size(); ++i)
        token.zelkbm_programs[i] = GLhandleARB(100 + i);
    for (std::size_t i = 0; i < token.scrn_programs.size(); ++i)
        token.scrn_programs[i] = GLhandleARB(200 + i);
    EXPECT_EQ(glsl_shader_get_program_zelkbm(&token, GLSL_SHADER_FEAT_BILINEAR, 0), 101u);
    // The custom programs follow the built-in filters in the same array: custom pass 2 is slot 3 +
    // 2 = 5, hence 105. A feature or pass outside the range gives 0, which is not a program.
    EXPECT_EQ(glsl_shader_get_program_zelkbm(&token, GLSL_SHADER_FEAT_CUSTOM, 2), 105u);
    EXPECT_EQ(glsl_shader_get_program_zelkbm(&token, 4, 0), 0u);
    EXPECT_EQ(glsl_shader_get_program_zelkbm(&token, -1, 0), 0u);
    EXPECT_EQ(glsl_shader_get_program_zelkbm(&token, GLSL_SHADER_FEAT_CUSTOM, 10), 0u);
    // 9 is the last screen pass. The index 10, a negative index and a null token each give 0
    // instead of reading outside the array.
    EXPECT_EQ(glsl_shader_get_program_scrn(&token, 9), 209u);
    EXPECT_EQ(glsl_shader_get_program_scrn(&token, 10), 0u);
    EXPECT_EQ(glsl_shader_get_program_scrn(&token, -1), 0u);
    EXPECT_EQ(glsl_shader_get_program_scrn(nullptr, 0), 0u);
    EXPECT_STREQ(glsl_shader_get_filter_name_zelkbm(2), "bicubic");
    EXPECT_STREQ(glsl_shader_get_filter_name_zelkbm(7), "illegal shader feature");
    EXPECT_STREQ(glsl_shader_get_filter_name_zelkbm(-1), "illegal shader feature");

    // 0 is not a framebuffer status but what GL returns when the status query itself fails, so it
    // has a text of its own, distinct from the one for an unrecognized code such as 0x1234.
    std::pair<unsigned, char const *> const statuses[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL FBO: incomplete,incomplete attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "GL FBO: incomplete,missing attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL FBO: incomplete,attached images must have same dimensions\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL FBO: incomplete,attached images must have same format\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL FBO: incomplete,missing draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL FBO: incomplete,missing read buffer\n"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL FBO: Unsupported framebuffer format\n"},
        {0, "GL FBO: incomplete, implementation fault\n"},
        {0x1234, "GL FBO: incomplete, implementation ERROR\n"},
    };
    for (auto const &[status, text] : statuses)
        EXPECT_STREQ(ogl_fbo_status_text(status), text) << status;
}

} // namespace
