/*
 * Draws a window's primitive list through OpenGL, keeping a cache of GL textures for the images
 * its quads show. create makes the context and reads what the driver offers; the first draw, and
 * the first after a size change, loads entry points and shaders and sets the projection. For a
 * quad, texture_update finds or creates the texture, uploads the image if its sequence number
 * changed and sets the coordinates. Screen images may run through several shader passes, bouncing
 * between two framebuffer textures until the last pass reaches the window. A size change or a full
 * cache drops all textures at the next draw.
 */
#include "drawogl.h"

#include "osd/modules/opengl/gl_win_context.h"
#include "osd/modules/osdopts.h"
#include "imguibgfx.h"
#include "window.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Entry points of the buffer and framebuffer extensions, shared by every renderer; each
// extension load writes them again.
namespace
{

// Null until loadGLExtensions looks them up for a feature that is switched on. The drawing code
// goes by the m_use_ flags rather than by these pointers, so a flag has to be cleared whenever one
// of its pointers is missing.
PFNGLGENBUFFERSPROC pfn_glGenBuffers = nullptr;
PFNGLDELETEBUFFERSPROC pfn_glDeleteBuffers = nullptr;
PFNGLBINDBUFFERPROC pfn_glBindBuffer = nullptr;
PFNGLBUFFERDATAPROC pfn_glBufferData = nullptr;
PFNGLBUFFERSUBDATAPROC pfn_glBufferSubData = nullptr;
PFNGLMAPBUFFERPROC pfn_glMapBuffer = nullptr;
PFNGLUNMAPBUFFERPROC pfn_glUnmapBuffer = nullptr;
PFNGLISFRAMEBUFFEREXTPROC pfn_glIsFramebuffer = nullptr;
PFNGLBINDFRAMEBUFFEREXTPROC pfn_glBindFramebuffer = nullptr;
PFNGLDELETEFRAMEBUFFERSEXTPROC pfn_glDeleteFramebuffers = nullptr;
PFNGLGENFRAMEBUFFERSEXTPROC pfn_glGenFramebuffers = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC pfn_glCheckFramebufferStatus = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC pfn_glFramebufferTexture2D = nullptr;
PFNGLACTIVETEXTUREARBPROC pfn_glActiveTexture = nullptr;

// Gates loadGLExtensions' messages: they are printed by the first load of the process only.
bool s_first_load = true;

// A function-local static is built on first use, so set_context_maker works however early it is
// called. While it is empty, create falls back to win_gl_context.
renderer_ogl::context_maker &replaced_context_maker()
{
    static renderer_ogl::context_maker s_maker;
    return s_maker;
}

template <typename T> void lookup(osd_gl_context &context, T &pointer, char const *name)
{
    // The result may be null when the driver lacks the function; loadGLExtensions tests the
    // pointers afterwards, by group.
    pointer = reinterpret_cast<T>(context.getProcAddress(name));
}

bool has_extension(char const *extensions, char const *name)
{
    // Whole words only: a name may begin another.
    std::size_t const length = std::strlen(name);
    for (char const *at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name))
    {
        // The first test guards at[-1] at the very start of the string. at[length] can be read
        // because a hit leaves at least the terminator behind it. A partial hit moves on by one
        // character, so a whole word further along is still found.
        bool const starts = at == extensions || at[-1] == ' ';
        bool const ends = at[length] == 0 || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

char const *gl_text(GLenum name)
{
    char const *const text = reinterpret_cast<char const *>(glGetString(name));
    // glGetString gives null when it fails, for instance without a current context. The empty
    // string lets has_extension search it and the log print it.
    return text ? text : "";
}

// Formats 1 and 2 are opaque: their top byte is no alpha.
GLint internal_format_of(int format)
{
    // A direct upload hands over the source words with their top byte unmasked. Storage without an
    // alpha channel makes GL read the alpha as 1, so stray bits there cannot turn an opaque image
    // transparent.
    return (format == SDL_TEXFORMAT_RGB32 || format == SDL_TEXFORMAT_RGB32_PALETTED) ? GL_RGB8 : GL_RGBA8;
}

// Coordinates from layouts and scripts reach GL bounded.
float bounded(float value)
{
    // A NaN fails both comparisons inside std::clamp and would come out unchanged, so values that
    // are not finite are replaced first.
    if (!std::isfinite(value))
        return 0.0f;
    return std::clamp(value, -1.0e6f, 1.0e6f);
}

// Fixed-point conversion with 8 fraction bits. The constants fold in the offsets, 16 for y (298 *
// 16 = 4768) and 128 for cb and cr, plus 128 for rounding. So y 16 with cb = cr = 128 gives 128 >>
// 8 = 0 in each channel, and y 235 gives 65390 >> 8 = 255. Results outside 0 to 255 are clamped,
// and the alpha is opaque.
std::uint32_t ycc_to_rgb(unsigned y, unsigned cb, unsigned cr)
{
    int const c = 298 * int(y) - 4768;
    int const r = std::clamp((c + 409 * int(cr) - 52224) >> 8, 0, 255);
    int const g = std::clamp((c - 100 * int(cb) - 208 * int(cr) + 39552) >> 8, 0, 255);
    int const b = std::clamp((c + 516 * int(cb) - 65920) >> 8, 0, 255);
    return 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

} // namespace

// Indexed by texture format. The first column says that the source words already have the layout
// GL is given, the second that a palette is involved. Only a row of {1, 0} allows a direct upload,
// which here means rows 0, 1 and 6. The order has to match the names in texfmt_to_string.
int const texture_copy_properties[9][2] = {{1, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

char const *texfmt_to_string(int format)
{
    static char const *const names[] = {"ARGB32",    "RGB32", "RGB32_PALETTED", "YUV16",     "YUV16_PALETTED",
                                        "PALETTE16", "RGB15", "RGB15_PALETTE",  "PALETTE16A"};
    return (format >= 0 && format < int(std::size(names))) ? names[format] : "UNKNOWN";
}

std::uintptr_t ogl_texture_compute_hash(render_texinfo const &texsource, std::uint32_t flags)
{
    // The shift drops the low eight bits, so with equal flags the bases 0x12345600 and 0x12345678
    // share a slot. Such clashes are expected: texture_create moves the later texture to an
    // overflow slot and texture_find searches there.
    return ((reinterpret_cast<std::uintptr_t>(texsource.base) ^ (flags & 0xff0)) >> 8) % renderer_ogl::HASH_SIZE;
}

// The sequence number is left out on purpose. A texture whose image has merely changed still
// matches, and texture_update then uploads into it instead of making another one.
bool ogl_texture_matches(ogl_texture_info const &texture, render_texinfo const &texsource, std::uint32_t flags)
{
    // The id too: a texture made where a freed one lived may carry its sequence number.
    return texture.texinfo.base == texsource.base && texture.texinfo.width == texsource.width &&
           texture.texinfo.height == texsource.height && texture.texinfo.rowpixels == texsource.rowpixels &&
           texture.texinfo.palette == texsource.palette && texture.texinfo.unique_id == texsource.unique_id &&
           ((texture.flags ^ flags) & (PRIMFLAG_BLENDMODE_MASK | PRIMFLAG_TEXFORMAT_MASK)) == 0;
}

// Where a format has a paletted variant, the presence of a palette picks it, and the choice
// decides whether the pixels need converting. An unknown format is reported and handled as ARGB32.
int ogl_texture_format(render_texinfo const &texsource, std::uint32_t flags)
{
    switch (PRIMFLAG_GET_TEXFORMAT(flags))
    {
    case TEXFORMAT_ARGB32:
        return SDL_TEXFORMAT_ARGB32;
    case TEXFORMAT_RGB32:
        return texsource.palette ? SDL_TEXFORMAT_RGB32_PALETTED : SDL_TEXFORMAT_RGB32;
    case TEXFORMAT_PALETTE16:
        return SDL_TEXFORMAT_PALETTE16;
    case TEXFORMAT_YUY16:
        return texsource.palette ? SDL_TEXFORMAT_YUY16_PALETTED : SDL_TEXFORMAT_YUY16;
    default:
        osd_printf_error("Unknown textureformat %d\n", int(PRIMFLAG_GET_TEXFORMAT(flags)));
        return SDL_TEXFORMAT_ARGB32;
    }
}

// Decides how a texture is uploaded and how large it is. The caller must have set format and both
// prescales beforehand; the prescales may come back smaller. Nothing is created in GL here, so the
// outcome depends on the arguments alone.
void ogl_texture_compute_size_type(ogl_texture_caps const &caps, render_texinfo const &texsource,
                                   ogl_texture_info &texture, std::uint32_t flags)
{
    texture.border = 0;

    // The kind.
    bool const screen = (flags & PRIMFLAG_SCREENTEX) != 0;
    texture.kind = TEXTURE_TYPE_NONE;
    texture.direct_upload = 0;
    // Images that are not screens are plain. A screen gets the shader path if GLSL is on, no
    // prescale is asked for and a source row fits a texture; otherwise the kind stays open until
    // direct_upload is known.
    if (!screen)
        texture.kind = TEXTURE_TYPE_PLAIN;
    else if (caps.use_glsl && texture.x_prescale == 1 && texture.y_prescale == 1 &&
             std::int64_t(texsource.rowpixels) <= caps.max_texture_width)
    {
        texture.kind = TEXTURE_TYPE_SHADER;
        texture.gl_target = GL_TEXTURE_2D;
        texture.pow2_size = caps.pow2_only;
    }
    // Keeps the table lookups below in range, whatever the format field holds.
    int const format = std::clamp(texture.format, 0, 8);
    // GL can read the source memory itself only if there is nothing to convert, scale or look up.
    // The row check uses rowpixels rather than width because the stride is what becomes the unpack
    // row length.
    if (texture_copy_properties[format][0] && !texture_copy_properties[format][1] && texture.x_prescale == 1 &&
        texture.y_prescale == 1 && texture.border == 0 && !texsource.palette &&
        std::int64_t(texsource.rowpixels) <= caps.max_texture_width)
        texture.direct_upload = 1;
    // A pixel buffer pays off as the place the converted pixels are written to. With a direct
    // upload there is no such copy, so the texture becomes a surface even when pixel buffers are
    // available.
    if (texture.kind == TEXTURE_TYPE_NONE)
        texture.kind = (caps.use_pbo && !texture.direct_upload) ? TEXTURE_TYPE_DYNAMIC : TEXTURE_TYPE_SURFACE;
    if (texture.kind != TEXTURE_TYPE_SHADER)
    {
        // Rectangle textures take sizes that are no power of two, so no rounding is needed for
        // them. In return they are addressed in pixels, which texture_coord_update allows for.
        if (caps.use_texture_rect)
        {
            texture.gl_target = GL_TEXTURE_RECTANGLE_ARB;
            texture.pow2_size = 0;
        }
        else
        {
            texture.gl_target = GL_TEXTURE_2D;
            texture.pow2_size = caps.pow2_only;
        }
    }

    // The sizes.
    int const width = int(std::min<std::uint32_t>(texsource.width, 1u << 24));
    int const height = int(std::min<std::uint32_t>(texsource.height, 1u << 24));
    int storage_width = width, storage_height = height;
    if (texture.pow2_size)
    {
        storage_width = gl_round_to_pow2(width);
        storage_height = gl_round_to_pow2(height);
    }
    else if (texture.kind == TEXTURE_TYPE_SHADER)
    {
        // Rounds up to a multiple of eight: 321 becomes (321 + 7) & ~7 = 328, while 320 stays as
        // it is.
        storage_width = (width + 7) & ~7;
        storage_height = (height + 7) & ~7;
    }
    // Lowers the prescale until the scaled storage fits, but never below 1. With a storage width
    // of 1024, a limit of 2048 and a prescale of 3, 3072 is too wide and the prescale drops to 2.
    // The product is taken in 64 bits so that it cannot wrap. Width and height are reduced
    // separately and may end up different.
    while (texture.x_prescale > 1 && std::int64_t(storage_width) * texture.x_prescale > caps.max_texture_width)
        --texture.x_prescale;
    while (texture.y_prescale > 1 && std::int64_t(storage_height) * texture.y_prescale > caps.max_texture_height)
        --texture.y_prescale;
    if (screen && (texture.x_prescale != caps.window_prescale || texture.y_prescale != caps.window_prescale))
        osd_printf_warning("SDL: adjusting prescale from %dx%d to %dx%d\n", caps.window_prescale, caps.window_prescale,
                           texture.x_prescale, texture.y_prescale);
    // raw is the part that holds the image, create what is allocated in GL. A 321x241 screen on
    // the shader path without power-of-two rounding has a raw size of 321x241 and a create size of
    // 328x248. Uploads cover raw, and the texture coordinates stop at its edge.
    int const raw_width = width * texture.x_prescale;
    int const raw_height = height * texture.y_prescale;
    storage_width *= texture.x_prescale;
    storage_height *= texture.y_prescale;

    if (storage_width > caps.max_texture_width || storage_height > caps.max_texture_height)
    {
        static bool printed = false;
        if (!printed)
            osd_printf_warning("Texture too big! (wanted: %dx%d, max is %dx%d)\n", storage_width, storage_height,
                               caps.max_texture_width, caps.max_texture_height);
        printed = true;
    }

    // Textures that go up untouched as ARGB32 are kept out of the log; the others get one entry
    // when they are created.
    if (!(texture.direct_upload && texture.format == SDL_TEXFORMAT_ARGB32 &&
          (texture.kind == TEXTURE_TYPE_PLAIN || texture.kind == TEXTURE_TYPE_SURFACE)))
        osd_printf_verbose("GL texture: copy %d, shader %d, dynamic %d, %dx%d %dx%d [%s, Equal: %d, Palette: %d,\n"
                           "            scale %dx%d, border %d, pitch %d,%d/%d], bytes/pix %d\n",
                           !texture.direct_upload, texture.kind == TEXTURE_TYPE_SHADER,
                           texture.kind == TEXTURE_TYPE_DYNAMIC, width, height, storage_width, storage_height,
                           texfmt_to_string(texture.format), texture_copy_properties[format][0],
                           texture_copy_properties[format][1], texture.x_prescale, texture.y_prescale, texture.border,
                           int(texsource.rowpixels), width, caps.max_texture_width, 4);

    texture.raw_width = raw_width;
    texture.raw_height = raw_height;
    texture.create_width = storage_width;
    texture.create_height = storage_height;
}

// Writes the image as 32-bit pixels, repeating each one x_prescale times across and y_prescale
// times down. dest needs room for raw_width * raw_height pixels, and its rows are packed at
// raw_width, whatever the stride of the source.
void ogl_texture_convert(ogl_texture_info const &texture, render_texinfo const &texsource, std::uint32_t flags,
                         std::uint32_t *dest)
{
    int const xps = std::max(texture.x_prescale, 1);
    int const yps = std::max(texture.y_prescale, 1);
    // The size is taken from both sides: the source may be larger than what the texture was made
    // for, and the loops must not run past either.
    std::uint32_t const width = std::min<std::uint32_t>(texsource.width, std::uint32_t(texture.raw_width / xps));
    std::uint32_t const height = std::min<std::uint32_t>(texsource.height, std::uint32_t(texture.raw_height / yps));
    rgb_t const *const palette = texsource.palette;
    std::uint32_t const palette_length = palette ? texsource.palette_length : 0;
    // An index beyond the palette gives 0 instead of reading past its end. Without a palette the
    // length is 0, so each lookup gives 0.
    auto look = [palette, palette_length](std::uint32_t index) -> std::uint32_t
    { return index < palette_length ? std::uint32_t(palette[index]) : 0; };
    std::uint32_t const format = PRIMFLAG_GET_TEXFORMAT(flags);

    for (std::uint32_t y = 0; y < height; ++y)
    {
        // A source row is converted again for each repeat instead of being copied from the row
        // above. With a prescale of 2 and a raw width of 640, source row 3 and r = 1 start at (3 *
        // 2 + 1) * 640 = pixel 4480.
        for (int r = 0; r < yps; ++r)
        {
            std::uint32_t *out =
                dest + (std::size_t(y) * std::size_t(yps) + std::size_t(r)) * std::size_t(texture.raw_width);
            auto put = [&out, xps](std::uint32_t pixel)
            {
                for (int k = 0; k < xps; ++k)
                    *out++ = pixel;
            };
            switch (format)
            {
            // Indexed pixels carry no alpha of their own, so the result is forced opaque.
            case TEXFORMAT_PALETTE16:
            {
                auto const *src =
                    static_cast<std::uint16_t const *>(texsource.base) + std::size_t(y) * texsource.rowpixels;
                for (std::uint32_t x = 0; x < width; ++x)
                    put(0xff000000u | look(src[x]));
                break;
            }
            case TEXFORMAT_RGB32:
            case TEXFORMAT_ARGB32:
            {
                auto const *src =
                    static_cast<std::uint32_t const *>(texsource.base) + std::size_t(y) * texsource.rowpixels;
                std::uint32_t const keep = format == TEXFORMAT_ARGB32 ? 0 : 0xff000000u;
                for (std::uint32_t x = 0; x < width; ++x)
                {
                    std::uint32_t const pixel = src[x];
                    std::uint32_t const alpha = format == TEXFORMAT_ARGB32 ? (pixel & 0xff000000u) : 0xff000000u;
                    // The palette serves as three tables of 256 entries: blue from 0, green from
                    // 0x100 and red from 0x200. Pixel 0x102030 reads entries 0x210, 0x120 and 0x30
                    // and ORs them together.
                    if (palette)
                        put(alpha | look(0x200 + ((pixel >> 16) & 0xff)) | look(0x100 + ((pixel >> 8) & 0xff)) |
                            look(pixel & 0xff));
                    else
                        put(pixel | keep);
                }
                break;
            }
            case TEXFORMAT_YUY16:
            {
                auto const *src =
                    static_cast<std::uint16_t const *>(texsource.base) + std::size_t(y) * texsource.rowpixels;
                // With a palette the luma goes through it first, and just the low byte of the
                // entry is used. The chroma bytes are taken as they are.
                auto luma = [&](unsigned value) -> unsigned { return palette ? (look(value) & 0xff) : value; };
                for (std::uint32_t x = 0; x < width; x += 2)
                {
                    std::uint16_t const first = src[x];
                    // An odd row's last pixel reuses its own word as the missing second one.
                    std::uint16_t const second = x + 1 < width ? src[x + 1] : first;
                    // Two neighbouring pixels share their chroma: each word has its own luma in
                    // the high byte, the first word has cb in the low byte and the second cr. The
                    // words 0x8040 and 0x9060 give lumas 0x80 and 0x90 with cb 0x40 and cr 0x60.
                    unsigned const cb = first & 0xff, cr = second & 0xff;
                    put(ycc_to_rgb(luma(first >> 8), cb, cr));
                    if (x + 1 < width)
                        put(ycc_to_rgb(luma(second >> 8), cb, cr));
                }
                break;
            }
            default:
                osd_printf_error("Unknown texture blendmode=%d format=%d\n", int(PRIMFLAG_GET_BLENDMODE(flags)),
                                 int(format));
                break;
            }
        }
    }
}

bool renderer_ogl::s_dll_loaded = false;
// Set once a renderer has logged the driver's details, so that further windows and later create
// calls do not repeat them.
bool renderer_ogl::s_shown_video_info = false;

renderer_ogl::renderer_ogl(std::shared_ptr<osd_window> const &window) : osd_renderer(window, FLAG_NEEDS_OPENGL) {}

renderer_ogl::~renderer_ogl()
{
    // The order matters: the GL objects are deleted while their context still exists, the
    // debugger's drawing code is told while that context is current, and the context itself goes
    // last.
    destroy_all_textures();
    if (m_context && !m_context->LastErrorMsg())
    {
        m_context->MakeCurrent();
        imguiRendererGone(this);
    }
    m_context.reset();
}

renderer_ogl::context_maker renderer_ogl::set_context_maker(context_maker maker)
{
    // The old maker is handed back so that a caller can put it in place again later. Only contexts
    // made by later create calls are affected.
    context_maker previous = std::move(replaced_context_maker());
    replaced_context_maker() = std::move(maker);
    return previous;
}

void renderer_ogl::init(running_machine &)
{
    std::string error;
    s_dll_loaded = gl_load_library(error);
    if (!s_dll_loaded)
        osd_printf_error("OpenGL: %s\n", error);
    osd_printf_verbose("Using Windows OpenGL driver\n");
}

void renderer_ogl::exit()
{
    for (std::string &name : video_config.glsl_bitmap_shaders)
        name.clear();
    for (std::string &name : video_config.glsl_screen_shaders)
        name.clear();
    gl_unload_library();
    s_dll_loaded = false;
}

int renderer_ogl::create()
{
    std::shared_ptr<osd_window> const window = assert_window();
    // An installed maker takes the place of the Windows context. Whichever made it, a context that
    // carries an error message counts as failed.
    if (context_maker const &maker = replaced_context_maker())
        m_context = maker(window->platform_window());
    else
        m_context = std::make_unique<win_gl_context>(window->platform_window());
    if (!m_context || m_context->LastErrorMsg())
    {
        osd_printf_error("%s\n", m_context ? m_context->LastErrorMsg() : "no context");
        return 1;
    }
    m_context->SetSwapInterval(video_config.wait_vsync ? 1 : 0);
    m_clear_frames = 0;
    m_configured_width = m_configured_height = 0;
    // Entry points and shaders are not loaded here: a zero m_gl_ready makes the first draw call
    // loadGLExtensions.
    m_gl_ready = 0;
    m_max_texture_width = m_max_texture_height = 64;
    initialize_gl();
    m_init_pending = 0;
    // The host debugger draws over the windows: its context exists before it sets up its fonts.
    if (window->machine().debug_flags & DEBUG_FLAG_OSD_ENABLED)
        imguiCreate(18.0f);
    osd_printf_verbose("Leave renderer_ogl::create\n");
    return 0;
}

// Turns the extension string and the user's options into the m_use_ flags. These are wishes at
// this point: loadGLExtensions may still clear them when an entry point or a shader is missing,
// and nothing but this method sets them again.
void renderer_ogl::initialize_gl()
{
    bool const show = !s_shown_video_info;
    char const *const extensions = gl_text(GL_EXTENSIONS);
    if (show)
        osd_printf_verbose("OpenGL: %s\nOpenGL: %s\nOpenGL: %s\n", gl_text(GL_VENDOR), gl_text(GL_RENDERER),
                           gl_text(GL_VERSION));
    auto say = [show](char const *text)
    {
        if (show)
            osd_printf_verbose("%s", text);
    };

    // Starts from the most limited driver, with power-of-two sizes and no extensions, and each
    // extension found relaxes it.
    m_use_texture_rect = 0;
    m_use_glsl = 0;
    m_pow2_only = 1;
    m_use_vbo = m_use_pbo = m_use_fbo = 0;

    bool const rect = video_config.allow_texture_rect && (has_extension(extensions, "GL_ARB_texture_rectangle") ||
                                                          has_extension(extensions, "GL_EXT_texture_rectangle"));
    if (rect)
        say("OpenGL: texture rectangle supported\n");
    if (!video_config.force_pow2_texture && has_extension(extensions, "GL_ARB_texture_non_power_of_two"))
    {
        say("OpenGL: non-power-of-2 textures supported (new method)\n");
        m_pow2_only = 0;
    }
    else if (rect)
    {
        say("OpenGL: non-power-of-2 textures supported (old method)\n");
        // Chosen only when the general extension is absent or power-of-two sizes are forced.
        // m_pow2_only stays 1 because shader textures use GL_TEXTURE_2D even here and still need
        // the rounding.
        m_use_texture_rect = 1;
    }
    else
        say("OpenGL: forcing power-of-2 textures (creation, not copy)\n");

    if (has_extension(extensions, "GL_ARB_vertex_buffer_object"))
    {
        m_use_vbo = video_config.use_vbo;
        say(m_use_vbo ? "OpenGL: vertex buffer supported\n" : "OpenGL: vertex buffer supported, but disabled\n");
    }
    if (has_extension(extensions, "GL_ARB_pixel_buffer_object"))
    {
        // Pixel buffers share their create, bind and delete functions with vertex buffers, and
        // those are looked up only when m_use_vbo is on.
        if (m_use_vbo)
        {
            m_use_pbo = video_config.use_pbo;
            say(m_use_pbo ? "OpenGL: pixel buffers supported\n" : "OpenGL: pixel buffers supported, but disabled\n");
        }
        else
            say("OpenGL: pixel buffers supported, but disabled due to disabled vbo\n");
    }
    else
        say("OpenGL: pixel buffers not supported\n");
    if (has_extension(extensions, "GL_EXT_framebuffer_object"))
    {
        m_use_fbo = 1;
        say("OpenGL: framebuffer object supported\n");
    }
    // All four extensions are needed: the objects, the language and both shader stages.
    if (has_extension(extensions, "GL_ARB_shader_objects") &&
        has_extension(extensions, "GL_ARB_shading_language_100") && has_extension(extensions, "GL_ARB_vertex_shader") &&
        has_extension(extensions, "GL_ARB_fragment_shader"))
    {
        m_use_glsl = video_config.use_glsl;
        say(m_use_glsl ? "OpenGL: GLSL supported\n" : "OpenGL: GLSL supported, but disabled\n");
    }
    else
        say("OpenGL: GLSL not supported\n");

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // One GL limit serves both directions. ogl_texture_compute_size_type keeps prescaled sizes
    // below it where it can.
    m_max_texture_width = m_max_texture_height = max_size;
    if (show)
        osd_printf_verbose("OpenGL: max texture size %d x %d\n", m_max_texture_width, m_max_texture_height);
    s_shown_video_info = true;
}

// Looks up the entry points and builds the shader passes; needs the context to be current. It runs
// again after each destroy_all_textures, because that frees the shader set. Flags are only ever
// cleared here, so a feature that failed once stays off until create runs again. The order follows
// the dependencies: buffers first, then framebuffers, then shaders.
void renderer_ogl::loadGLExtensions()
{
    bool const once = s_first_load;
    osd_gl_context &context = *m_context;

    // Pixel buffers and GLSL are both tied to vertex buffers here, so switching those off in the
    // options switches off all three.
    if (!m_use_vbo)
    {
        if (m_use_pbo)
        {
            m_use_pbo = 0;
            if (once)
                osd_printf_warning("OpenGL: PBO not supported, no VBO support. (sdlzelk error)\n");
        }
        if (m_use_glsl)
        {
            m_use_glsl = 0;
            if (once)
                osd_printf_warning("OpenGL: GLSL not supported, no VBO support. (sdlzelk error)\n");
        }
    }

    if (m_use_vbo)
    {
        lookup(context, pfn_glGenBuffers, "glGenBuffers");
        lookup(context, pfn_glDeleteBuffers, "glDeleteBuffers");
        lookup(context, pfn_glBindBuffer, "glBindBuffer");
        lookup(context, pfn_glBufferData, "glBufferData");
        lookup(context, pfn_glBufferSubData, "glBufferSubData");
    }
    if (m_use_pbo)
    {
        lookup(context, pfn_glMapBuffer, "glMapBuffer");
        lookup(context, pfn_glUnmapBuffer, "glUnmapBuffer");
    }
    if (m_use_fbo)
    {
        lookup(context, pfn_glIsFramebuffer, "glIsFramebufferEXT");
        lookup(context, pfn_glBindFramebuffer, "glBindFramebufferEXT");
        lookup(context, pfn_glDeleteFramebuffers, "glDeleteFramebuffersEXT");
        lookup(context, pfn_glGenFramebuffers, "glGenFramebuffersEXT");
        lookup(context, pfn_glCheckFramebufferStatus, "glCheckFramebufferStatusEXT");
        lookup(context, pfn_glFramebufferTexture2D, "glFramebufferTexture2DEXT");
    }

    // One missing function disables the whole group. Pixel buffers go with it, as they could not
    // be created or bound without these.
    if (m_use_vbo &&
        (!pfn_glGenBuffers || !pfn_glDeleteBuffers || !pfn_glBindBuffer || !pfn_glBufferData || !pfn_glBufferSubData))
    {
        m_use_vbo = m_use_pbo = 0;
        if (once)
        {
            osd_printf_warning("OpenGL: VBO not supported, missing: ");
            if (!pfn_glGenBuffers)
                osd_printf_warning("glGenBuffers, ");
            if (!pfn_glDeleteBuffers)
                osd_printf_warning("glDeleteBuffers");
            if (!pfn_glBindBuffer)
                osd_printf_warning("glBindBuffer, ");
            if (!pfn_glBufferData)
                osd_printf_warning("glBufferData, ");
            if (!pfn_glBufferSubData)
                osd_printf_warning("glBufferSubData, ");
            osd_printf_warning("\n");
            osd_printf_warning("OpenGL: PBO not supported, no VBO support.\n");
        }
    }
    if (m_use_pbo && (!pfn_glMapBuffer || !pfn_glUnmapBuffer))
    {
        m_use_pbo = 0;
        if (once)
        {
            osd_printf_warning("OpenGL: PBO not supported, missing: ");
            if (!pfn_glMapBuffer)
                osd_printf_warning("glMapBuffer, ");
            if (!pfn_glUnmapBuffer)
                osd_printf_warning("glUnmapBuffer, ");
            osd_printf_warning("\n");
        }
    }
    // Losing framebuffers does not rule out shaders, but it limits them to a single pass further
    // down.
    if (m_use_fbo && (!pfn_glIsFramebuffer || !pfn_glBindFramebuffer || !pfn_glDeleteFramebuffers ||
                      !pfn_glGenFramebuffers || !pfn_glCheckFramebufferStatus || !pfn_glFramebufferTexture2D))
    {
        m_use_fbo = 0;
        if (once)
        {
            osd_printf_warning("OpenGL: FBO not supported, missing: ");
            if (!pfn_glIsFramebuffer)
                osd_printf_warning("pfn_glIsFramebuffer, ");
            if (!pfn_glBindFramebuffer)
                osd_printf_warning("pfn_glBindFramebuffer, ");
            if (!pfn_glDeleteFramebuffers)
                osd_printf_warning("pfn_glDeleteFramebuffers, ");
            if (!pfn_glGenFramebuffers)
                osd_printf_warning("pfn_glGenFramebuffers, ");
            if (!pfn_glCheckFramebufferStatus)
                osd_printf_warning("pfn_glCheckFramebufferStatus, ");
            if (!pfn_glFramebufferTexture2D)
                osd_printf_warning("pfn_glFramebufferTexture2D, ");
            osd_printf_warning("\n");
        }
    }

    // A summary of what is left after the checks, once per process. GLSL is missing from it
    // because its own checks are still to come.
    if (once)
    {
        auto report = [](int used, char const *good, char const *bad)
        {
            if (used)
                osd_printf_verbose("%s", good);
            else
                osd_printf_warning("%s", bad);
        };
        report(m_use_vbo, "OpenGL: VBO supported\n", "OpenGL: VBO not supported\n");
        report(m_use_pbo, "OpenGL: PBO supported\n", "OpenGL: PBO not supported\n");
        report(m_use_fbo, "OpenGL: FBO supported\n", "OpenGL: FBO not supported\n");
    }

    if (m_use_glsl)
    {
        // The shader path switches texture units throughout, so without this function it cannot be
        // used.
        lookup(context, pfn_glActiveTexture, "glActiveTextureARB");
        if (!pfn_glActiveTexture)
        {
            if (once)
                osd_printf_warning("OpenGL: GLSL disabled, glActiveTexture(ARB) not supported\n");
            m_use_glsl = 0;
        }
    }
    if (m_use_glsl)
    {
        m_shader_set = glsl_shader_init(&context);
        if (!m_shader_set)
        {
            m_use_glsl = 0;
            if (once)
                osd_printf_warning("OpenGL: GLSL supported, but shader instantiation failed - disabled\n");
        }
    }
    if (m_use_glsl)
    {
        std::shared_ptr<osd_window> const window = assert_window();
        // ogl_texture_compute_size_type refuses the shader kind to a prescaled screen, so with a
        // prescale the shaders would have no work. They are freed again and the screen takes the
        // ordinary path.
        if (window->prescale() != 1)
        {
            m_use_glsl = 0;
            glsl_shader_free(std::move(m_shader_set));
            if (once)
                osd_printf_warning("OpenGL: GLSL supported, but disabled due to: prescale !=1 \n");
        }
    }
    if (m_use_glsl)
    {
        m_glsl_shader_feature = GLSL_SHADER_FEAT_PLAIN;
        // With shaders on, the textures are sampled with GL_NEAREST and any smoothing is left to
        // the shader. The setting lies in video_config rather than in this object, which is why
        // the fallback below has to restore it.
        video_config.bilinear_filter = 0;
        m_pass_count = 0;
        m_last_bitmap_pass = 0;
        // m_pass_count is both the number of passes built so far and the index of the next one. A
        // shader that fails to load is skipped without leaving a gap: if the second of three
        // fails, the third becomes pass 1.
        for (int i = 0; i < video_config.glsl_bitmap_shader_count && i < GLSL_SHADER_SLOTS; ++i)
        {
            // A second pass has to read what the first one drew, and that takes a framebuffer to
            // draw into. Without one, the first shader that loads is the only pass.
            if (!m_use_fbo && m_pass_count == 1)
            {
                if (once)
                    osd_printf_verbose("OpenGL: GLSL multipass not supported, due to unsupported FBO. Skipping "
                                       "followup shader\n");
                break;
            }
            char const *const name = video_config.glsl_bitmap_shaders[i].c_str();
            if (glsl_shader_add_zelkbm(m_shader_set.get(), name, m_pass_count) != 0)
                osd_printf_error("OpenGL: GLSL loading zelk bitmap shader %d failed (%s)\n", i, name);
            else
            {
                m_glsl_shader_feature = GLSL_SHADER_FEAT_CUSTOM;
                if (once)
                    osd_printf_verbose("OpenGL: GLSL using zelk bitmap shader filter %d: '%s'\n", m_pass_count, name);
                m_last_bitmap_pass = m_pass_count;
                ++m_pass_count;
            }
        }
        if (video_config.glsl_screen_shader_count > 0 && m_pass_count == 0)
            osd_printf_verbose("OpenGL: GLSL cannot use screen bitmap shader without bitmap shader\n");
        // Screen passes follow the bitmap passes and have an index of their own. With two bitmap
        // passes, m_last_bitmap_pass is 1 and m_pass_count 2, so the first screen shader gets 2 -
        // 1 - 1 = 0. They need a framebuffer, as they work on the picture the bitmap passes have
        // drawn.
        for (int i = 0;
             m_use_fbo && m_pass_count > 0 && i < video_config.glsl_screen_shader_count && i < GLSL_SHADER_SLOTS; ++i)
        {
            char const *const name = video_config.glsl_screen_shaders[i].c_str();
            if (glsl_shader_add_scrn(m_shader_set.get(), name, m_pass_count - 1 - m_last_bitmap_pass) != 0)
                osd_printf_error("OpenGL: GLSL loading screen bitmap shader %d failed (%s)\n", i, name);
            else
            {
                if (once)
                    osd_printf_verbose("OpenGL: GLSL using screen bitmap shader filter %d: '%s'\n", m_pass_count, name);
                ++m_pass_count;
            }
        }
        // Without a custom shader, a built-in filter supplies the one pass. The mode itself
        // becomes the feature number, so only 0 to 2 are accepted.
        if (m_pass_count == 0 && video_config.glsl_filter_mode >= 0 && video_config.glsl_filter_mode <= 2)
        {
            m_last_bitmap_pass = 0;
            m_pass_count = 1;
            m_glsl_shader_feature = video_config.glsl_filter_mode;
            if (once)
                osd_printf_verbose("OpenGL: GLSL using shader filter '%s', idx: %d, num %d (vid filter: %d)\n",
                                   glsl_shader_get_filter_name_zelkbm(m_glsl_shader_feature), m_glsl_shader_feature,
                                   m_pass_count, video_config.bilinear_filter);
        }
        if (m_pass_count == 0)
        {
            // Without a pass no screen would be drawn at all.
            m_use_glsl = 0;
            glsl_shader_free(std::move(m_shader_set));
            std::shared_ptr<osd_window> const window = assert_window();
            // Undoes the forced 0 from above, since the ordinary path does its filtering through
            // GL again.
            video_config.bilinear_filter = window->machine().options().int_value(osd_options::OPTION_FILTER) ? 1 : 0;
            osd_printf_warning("OpenGL: GLSL supported, but no shader pass could be built - disabled\n");
        }
    }
    if (!m_use_glsl && once)
        osd_printf_verbose("OpenGL: using vid filter: %d\n", video_config.bilinear_filter);
    s_first_load = false;
}

// Marks the renderer as changed when the window has a new size, so the next draw rebuilds its
// textures for it. If the window is already gone there is no list, which is no error here.
render_primitive_list *renderer_ogl::get_primitives()
{
    std::shared_ptr<osd_window> const window = try_getwindow();
    if (!window)
        return nullptr;
    osd_dim const size = window->get_size();
    if (size.width != m_view_width || size.height != m_view_height)
    {
        m_view_width = size.width;
        m_view_height = size.height;
        set_flags(FI_CHANGED);
    }
    return osd_renderer_sized_primitives(*this);
}

void renderer_ogl::clear_to_black()
{
    // May be called for a renderer whose context could not be made; there is then nothing to
    // clear. It swaps by itself, so the black frame shows without a draw.
    if (!m_context || m_context->LastErrorMsg())
        return;
    m_context->MakeCurrent();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    m_context->SwapBuffer();
}

void renderer_ogl::set_blendmode(int blendmode)
{
    // Skips GL calls when the mode is already set. This holds only while m_current_blend agrees
    // with GL, so code that changes the blending directly must update it too, as the setup in draw
    // does.
    if (blendmode == m_current_blend)
        return;
    switch (blendmode)
    {
    case BLENDMODE_NONE:
        glDisable(GL_BLEND);
        break;
    case BLENDMODE_ALPHA:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BLENDMODE_RGB_MULTIPLY:
        glEnable(GL_BLEND);
        // Source times destination: 0.5 drawn over 0.8 leaves 0.4. The alpha of the source plays
        // no part in the colour.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case BLENDMODE_ADD:
        glEnable(GL_BLEND);
        // The source is weighted by its alpha and added to what is there, so the destination never
        // gets darker.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default:
        break;
    }
    m_current_blend = blendmode;
}

int renderer_ogl::draw(int)
{
    std::shared_ptr<osd_window> const window = assert_window();
    osd_dim const size = window->get_size();
    if (!m_context || m_context->LastErrorMsg())
        return 0;

    // Pass textures and shader uniforms depend on the window size, so a new size drops them all.
    // The flag alone has the same effect, which is how a full cache in texture_create asks for a
    // fresh start.
    if (has_flags(FI_CHANGED) || size.width != m_width || size.height != m_height)
    {
        destroy_all_textures();
        clear_flags(FI_CHANGED);
        m_width = size.width;
        m_height = size.height;
        // A repaint can see a new size before get_primitives does: one change, one mark.
        m_view_width = size.width;
        m_view_height = size.height;
        // After such a change three frames in a row are cleared. Later frames are drawn over what
        // the buffer holds.
        m_clear_frames = 3;
        m_init_pending = 1;
    }

    m_context->MakeCurrent();
    if (m_init_pending)
    {
        glShadeModel(GL_SMOOTH);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    }
    if (m_clear_frames > 0)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        --m_clear_frames;
    }

    // Without a ready context everything is loaded and set up. With one, the setup is skipped as
    // long as it was made for the present size.
    bool configure = true;
    if (!m_gl_ready)
        loadGLExtensions();
    else if (m_configured_width == m_width && m_configured_height == m_height)
        configure = false;
    if (configure)
    {
        m_configured_width = m_width;
        m_configured_height = m_height;
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Matches the blend function set just above, so that set_blendmode does not skip a call
        // that is needed or repeat one that is not.
        m_current_blend = BLENDMODE_ALPHA;
        glViewport(0, 0, m_width, m_height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Maps GL units to window pixels with the origin at the top left, as the primitive bounds
        // expect: bottom is m_height and top is 0.
        glOrtho(0.0, m_width, m_height, 0.0, 0.0, -1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (!m_gl_ready)
        {
            glEnableClientState(GL_VERTEX_ARRAY);
            // GL keeps this address and reads the corners from it at each glDrawArrays, so new
            // corners are simply written into m_quad_vertices and no further call is needed. No
            // array buffer may be bound at this moment, or GL would take the address for an offset
            // into it; texture_all_disable has unbound any earlier one.
            glVertexPointer(2, GL_FLOAT, 0, m_quad_vertices.data());
            m_gl_ready = 1;
        }
    }

    if (render_primitive_list *const list = window->primitives())
    {
        // Held while the list is walked, so that the list is not changed during the drawing.
        render_list_lock const lock(*list);
        // 0 none, GL_POINTS or GL_LINES: the open block.
        GLenum open = 0;
        bool is_open = false;
        for (render_primitive const *prim = list->first(); prim; prim = prim->next())
        {
            switch (prim->type)
            {
            case render_primitive::LINE:
            {
                float const x0 = bounded(prim->bounds.x0), y0 = bounded(prim->bounds.y0);
                float const x1 = bounded(prim->bounds.x1), y1 = bounded(prim->bounds.y1);
                // A line without length would draw nothing as GL_LINES, so it is drawn as a point
                // with a single vertex.
                GLenum const kind = (x1 - x0 == 0.0f && y1 - y0 == 0.0f) ? GL_POINTS : GL_LINES;
                // Successive lines of one kind share a glBegin block, which saves calls. A point
                // after a line, or the reverse, has to close it.
                if (is_open && open != kind)
                {
                    glEnd();
                    is_open = false;
                }
                // GL allows neither blend nor width changes between glBegin and glEnd, so both are
                // set only when a block opens and hold for the lines that join it. The colour may
                // change inside a block and is set for each line.
                if (!is_open)
                    set_blendmode(int(PRIMFLAG_GET_BLENDMODE(prim->flags)));
                glColor4f(prim->color.r, prim->color.g, prim->color.b, prim->color.a);
                if (!is_open)
                {
                    // A width that is not finite becomes 1, and others are held between 0 and 1024
                    // before they reach GL.
                    float const width = std::isfinite(prim->width) ? std::clamp(prim->width, 0.0f, 1024.0f) : 1.0f;
                    glLineWidth(width);
                    glBegin(kind);
                    open = kind;
                    is_open = true;
                }
                glVertex2f(x0, y0);
                if (kind == GL_LINES)
                    glVertex2f(x1, y1);
                break;
            }
            case render_primitive::QUAD:
            {
                // Texture and state calls are errors inside an open block, so the lines collected
                // so far are finished first. This also keeps the drawing order of the list.
                if (is_open)
                {
                    glEnd();
                    is_open = false;
                }
                glColor4f(prim->color.r, prim->color.g, prim->color.b, prim->color.a);
                set_blendmode(int(PRIMFLAG_GET_BLENDMODE(prim->flags)));
                ogl_texture_info *texture = texture_update(*prim, 0);
                float const x0 = bounded(prim->bounds.x0), y0 = bounded(prim->bounds.y0);
                float const x1 = bounded(prim->bounds.x1), y1 = bounded(prim->bounds.y1);
                // Top left, top right, bottom right, bottom left: the same order in which
                // texture_coord_update writes the coordinates.
                auto corners = [this](float l, float t, float r, float b)
                { m_quad_vertices = {l, t, r, t, r, b, l, b}; };
                if (texture && texture->kind == TEXTURE_TYPE_SHADER)
                {
                    if (m_pass_count < 1)
                        pfn_glUseProgramObjectARB(0);
                    for (int pass = 0; pass < m_pass_count; ++pass)
                    {
                        // The last bitmap pass puts the image at its place in the window. The
                        // others cover the full window in GL units, which fills whatever viewport
                        // is set: the image size for earlier bitmap passes, the window for screen
                        // passes.
                        if (pass == m_last_bitmap_pass)
                            corners(x0, y0, x1, y1);
                        else
                            corners(0.0f, 0.0f, float(m_width), float(m_height));
                        // Pass 0 was prepared by the call above; calling again would flip the pass
                        // textures twice.
                        if (pass > 0)
                            texture = texture_update(*prim, pass);
                        if (!texture)
                            break;
                        glDrawArrays(GL_QUADS, 0, 4);
                    }
                }
                else
                {
                    corners(x0, y0, x1, y1);
                    glDrawArrays(GL_QUADS, 0, 4);
                }
                // Without a texture the quad was drawn in its plain colour, and there is nothing
                // to switch off.
                if (texture)
                    texture_disable(*texture);
                break;
            }
            default:
                throw emu_fatalerror("Unexpected render_primitive type");
            }
        }
        if (is_open)
            glEnd();
    }
    m_init_pending = 0;
    // The debugger is drawn over the finished picture and before the swap, and only in the window
    // that shows the UI target.
    if (window->target() == window->machine().render().ui_target())
        imguiDrawFrame(this);
    m_context->SwapBuffer();
    return 0;
}

// A snapshot of the settings the size calculation needs, so that ogl_texture_compute_size_type can
// stay a free function without access to the renderer.
ogl_texture_caps renderer_ogl::caps() const
{
    ogl_texture_caps result;
    result.max_texture_width = m_max_texture_width;
    result.max_texture_height = m_max_texture_height;
    result.pow2_only = m_pow2_only;
    result.use_texture_rect = m_use_texture_rect;
    result.use_glsl = m_use_glsl;
    result.use_pbo = m_use_pbo;
    result.window_prescale = assert_window()->prescale();
    return result;
}

ogl_texture_info *renderer_ogl::texture_find(render_primitive const &prim)
{
    std::uintptr_t const hash = ogl_texture_compute_hash(prim.texture, prim.flags);
    ogl_texture_info *const first = m_texture_table[hash].get();
    // An empty home slot proves that the texture is not cached. texture_create uses an overflow
    // slot only when the home slot is taken, and slots are emptied all together in
    // destroy_all_textures. Removing single textures would break this.
    if (!first)
        return nullptr;
    if (ogl_texture_matches(*first, prim.texture, prim.flags))
        return first;
    // The overflow slots are shared by all hash values, so they are searched in full; empty ones
    // are skipped.
    for (int slot = HASH_SIZE; slot < TABLE_SIZE; ++slot)
    {
        ogl_texture_info *const texture = m_texture_table[slot].get();
        if (texture && ogl_texture_matches(*texture, prim.texture, prim.flags))
            return texture;
    }
    return nullptr;
}

// Makes the GL texture and its buffers and files them in the table, without uploading the image;
// texture_update does that next. Null means that the quad is drawn without a texture.
ogl_texture_info *renderer_ogl::texture_create(render_texinfo const &texsource, std::uint32_t flags)
{
    if (texsource.width == 0 || texsource.height == 0)
        return nullptr;
    std::uintptr_t const hash = ogl_texture_compute_hash(texsource, flags);
    int slot = int(hash);
    // The home slot belongs to another image, so the first free overflow slot is taken. If none is
    // left, slot remains -1.
    if (m_texture_table[slot])
    {
        slot = -1;
        for (int other = HASH_SIZE; other < TABLE_SIZE && slot < 0; ++other)
            if (!m_texture_table[other])
                slot = other;
    }
    if (slot < 0)
    {
        // Ids no list uses any more pile up until a size change: start afresh next frame.
        set_flags(FI_CHANGED);
        osd_printf_verbose("OpenGL: texture cache full, all textures dropped\n");
        return nullptr;
    }

    auto texture = std::make_unique<ogl_texture_info>();
    texture->hash = hash;
    texture->flags = flags;
    texture->texinfo = texsource;
    // Marks the texture as holding no image yet, so the comparison in texture_update finds a
    // difference and uploads.
    texture->texinfo.seqid = ~0u;
    if (flags & PRIMFLAG_SCREENTEX)
        texture->x_prescale = texture->y_prescale = assert_window()->prescale();
    else
        texture->x_prescale = texture->y_prescale = 1;
    // The format and the prescales have to be known before the size calculation, which reads them.
    texture->format = ogl_texture_format(texsource, flags);
    ogl_texture_compute_size_type(caps(), texsource, *texture, flags);
    // Images no GL could hold, and sizes no buffer should take.
    if (texture->raw_width <= 0 || texture->raw_height <= 0 || texture->create_width > (1 << 20) ||
        texture->create_height > (1 << 20))
        return nullptr;

    texture->pixel_buffer = 0;
    // This texture is drawn without a shader, so a program still in use is switched off.
    if (texture->kind != TEXTURE_TYPE_SHADER && m_use_glsl)
        pfn_glUseProgramObjectARB(0);
    GLint const internal = internal_format_of(texture->format);
    if (texture->kind == TEXTURE_TYPE_SHADER)
    {
        if (texture_shader_create(texsource, *texture, flags) != 0)
        {
            // The shader path may fail halfway, with some of its textures and framebuffers already
            // made. They are deleted here because the texture never reaches the table.
            delete_texture_objects(*texture);
            return nullptr;
        }
    }
    else
    {
        glGenTextures(1, &texture->texture_name);
        glEnable(texture->gl_target);
        glBindTexture(texture->gl_target, texture->texture_name);
        // Allocates storage without contents; the null pointer means that no pixels are read. The
        // format and type match those of the later upload.
        glTexImage2D(texture->gl_target, 0, internal, texture->create_width, texture->create_height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        GLint const filter = ((flags & PRIMFLAG_SCREENTEX) && video_config.bilinear_filter) ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(texture->gl_target, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(texture->gl_target, GL_TEXTURE_MAG_FILTER, filter);
        // Rectangle textures do not support GL_REPEAT, so wrapping is granted to GL_TEXTURE_2D
        // alone.
        GLint const wrap =
            (texture->gl_target == GL_TEXTURE_2D && (flags & PRIMFLAG_TEXWRAP)) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(texture->gl_target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(texture->gl_target, GL_TEXTURE_WRAP_T, wrap);
    }

    std::size_t const bytes = std::size_t(texture->raw_width) * std::size_t(texture->raw_height) * 4;
    if (texture->kind == TEXTURE_TYPE_DYNAMIC)
    {
        // The new buffer stays bound, which texture_set_data counts on when it maps the buffer
        // straight afterwards.
        pfn_glGenBuffers(1, &texture->pixel_buffer);
        pfn_glBindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, texture->pixel_buffer);
        pfn_glBufferData(GL_PIXEL_UNPACK_BUFFER_ARB, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
    }
    else if (!texture->direct_upload)
    {
        // Memory of its own is needed only for converted pixels. For a direct upload, data is
        // pointed at the source instead, and owned_data stays empty. The division turns bytes into
        // 32-bit pixels.
        texture->owned_data = std::make_unique<std::uint32_t[]>(bytes / 4);
        texture->data = texture->owned_data.get();
    }

    if (m_use_vbo)
    {
        pfn_glGenBuffers(1, &texture->texcoord_buffer);
        pfn_glBindBuffer(GL_ARRAY_BUFFER_ARB, texture->texcoord_buffer);
        pfn_glBufferData(GL_ARRAY_BUFFER_ARB, sizeof(texture->texcoords), texture->texcoords.data(), GL_STREAM_DRAW);
        // With an array buffer bound the pointer is an offset into it, so null means its start.
        // Without one, GL reads the texture's own array.
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    else
        glTexCoordPointer(2, GL_FLOAT, 0, texture->texcoords.data());

    // The table owns the texture. The pointer returned stays good until destroy_all_textures
    // empties the slots.
    m_texture_table[slot] = std::move(texture);
    return m_texture_table[slot].get();
}

// Brings the image into GL, converted if necessary. A dynamic texture must have its pixel buffer
// bound on entry, because mapping and uploading both act on the bound one.
void renderer_ogl::texture_set_data(ogl_texture_info &texture, render_texinfo const &texsource, std::uint32_t flags)
{
    if (texture.kind == TEXTURE_TYPE_DYNAMIC)
    {
        texture.data = static_cast<std::uint32_t *>(pfn_glMapBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY));
        // If the buffer cannot be mapped, the old sequence number stays, and the upload is tried
        // again the next time the image is drawn.
        if (!texture.data)
            return;
    }
    if (texture.direct_upload)
        texture.data = static_cast<std::uint32_t *>(texsource.base);
    else
        ogl_texture_convert(texture, texsource, flags, texture.data);

    // A direct upload reads rows at the stride of the source; converted rows are packed at
    // raw_width.
    GLint const row_length = texture.direct_upload ? GLint(texsource.rowpixels) : texture.raw_width;
    void const *source = texture.data;
    if (texture.kind == TEXTURE_TYPE_SHADER)
        pfn_glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture.gl_target, texture.texture_name);
    if (texture.kind == TEXTURE_TYPE_DYNAMIC)
    {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, texture.raw_width);
        // GL refuses to read from a buffer that is still mapped, so it is unmapped before the
        // upload. The source is then null, which means offset 0 in the bound buffer.
        pfn_glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER_ARB);
        texture.data = nullptr;
        source = nullptr;
    }
    else
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    glTexSubImage2D(texture.gl_target, 0, 0, 0, texture.raw_width, texture.raw_height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, source);
    // Recorded last, so that it always names the image that went up.
    texture.texinfo.seqid = texsource.seqid;
}

// Makes a quad's texture ready for one pass: program, render target, image and coordinates. Pass 0
// must come first, as only it uploads. Draw the quad right after the call, since the next call
// rebinds all of this.
ogl_texture_info *renderer_ogl::texture_update(render_primitive const &prim, int pass)
{
    ogl_texture_info *texture = texture_find(prim);
    if (texture)
    {
        // A texture made just now needs none of this: texture_create leaves the program of pass 0,
        // the pixel buffer or the texture target already set.
        if (texture->kind == TEXTURE_TYPE_SHADER)
            pfn_glUseProgramObjectARB(m_pass_programs[pass]);
        else if (texture->kind == TEXTURE_TYPE_DYNAMIC)
        {
            pfn_glBindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, texture->pixel_buffer);
            glEnable(texture->gl_target);
        }
        else
            glEnable(texture->gl_target);
    }
    else
    {
        // A primitive without an image is a plain coloured quad.
        if (!prim.texture.base)
            return nullptr;
        texture = texture_create(prim.texture, prim.flags);
        if (!texture)
            return nullptr;
    }

    // The unit a pass switch leaves active; the source image always goes to unit 0.
    GLenum active = GL_TEXTURE0;
    if (texture->kind == TEXTURE_TYPE_SHADER)
    {
        texture_shader_update(*texture, prim.container, pass);
        if (m_pass_count > 1)
        {
            texture_mpass_flip(*texture, pass);
            // texture_mpass_flip has swapped the roles, so pass_target now names the texture being
            // drawn into. Its unit is made active again after the upload has gone through unit 0.
            // The last pass draws to the window and ends on unit 0.
            active = pass < m_pass_count - 1 ? texture->pass_units[texture->pass_target] : GL_TEXTURE0;
        }
    }

    // An image goes up once for each new sequence number, and only before the first pass; later
    // passes read the same texture.
    if (pass == 0 && prim.texture.base && prim.texture.seqid != texture->texinfo.seqid)
        texture_set_data(*texture, prim.texture, prim.flags);
    else
    {
        if (texture->kind == TEXTURE_TYPE_SHADER)
            pfn_glActiveTexture(GL_TEXTURE0);
        glBindTexture(texture->gl_target, texture->texture_name);
    }
    if (texture->kind == TEXTURE_TYPE_SHADER && active != GL_TEXTURE0)
        pfn_glActiveTexture(active);

    texture_coord_update(*texture, prim, pass);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (m_use_vbo)
    {
        pfn_glBindBuffer(GL_ARRAY_BUFFER_ARB, texture->texcoord_buffer);
        // The buffer keeps its storage and just gets this quad's coordinates. They are written for
        // each quad, since several may show the same image with different corners.
        pfn_glBufferSubData(GL_ARRAY_BUFFER_ARB, 0, sizeof(texture->texcoords), texture->texcoords.data());
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    else
        glTexCoordPointer(2, GL_FLOAT, 0, texture->texcoords.data());
    return texture;
}

// The storage size for textures that hold a whole window. It uses the size last seen by
// get_primitives or draw, and rounds it only where the texture needs powers of two.
void renderer_ogl::pass_screen_size(ogl_texture_info const &texture, int &width, int &height) const
{
    width = texture.pow2_size ? gl_round_to_pow2(m_view_width) : m_view_width;
    height = texture.pow2_size ? gl_round_to_pow2(m_view_height) : m_view_height;
}

void renderer_ogl::texture_coord_update(ogl_texture_info &texture, render_primitive const &prim, int pass)
{
    float u_end, v_end;
    // Later passes sample a window-sized texture, so the used part is measured against the window.
    // The other branch measures the image against its own storage.
    if (texture.kind == TEXTURE_TYPE_SHADER && pass > m_last_bitmap_pass)
    {
        int const w = texture.pow2_size ? gl_round_to_pow2(m_width) : m_width;
        int const h = texture.pow2_size ? gl_round_to_pow2(m_height) : m_height;
        u_end = float(m_width) / float(w);
        v_end = float(m_height) / float(h);
    }
    else
    {
        // Storage can be larger than the image: a width of 321 in a texture of 328 ends at 321 /
        // 328, about 0.979. Going up to 1.0 would show the padding.
        u_end = float(texture.texinfo.width * texture.x_prescale) / float(texture.create_width);
        v_end = float(texture.texinfo.height * texture.y_prescale) / float(texture.create_height);
    }
    if (texture.gl_target == GL_TEXTURE_RECTANGLE_ARB)
    {
        // Rectangle textures are addressed in pixels. Their storage is not rounded, so u_end was
        // 1.0 and becomes raw_width.
        u_end *= float(texture.raw_width);
        v_end *= float(texture.raw_height);
    }
    // For passes that copy whole textures, the top corners take v_end and the bottom ones 0. GL
    // counts the rows of a render target from the bottom, so what was at v 0 lands at v 0 again
    // and the orientation is kept. The last bitmap pass places the image in the window and so uses
    // the primitive's own coordinates, scaled to the used part.
    if (texture.kind == TEXTURE_TYPE_SHADER && pass != m_last_bitmap_pass)
        texture.texcoords = {0.0f, v_end, u_end, v_end, u_end, 0.0f, 0.0f, 0.0f};
    else
    {
        render_quad_texuv const &uv = prim.texcoords;
        texture.texcoords = {u_end * uv.tl.u, v_end * uv.tl.v, u_end * uv.tr.u, v_end * uv.tr.v,
                             u_end * uv.br.u, v_end * uv.br.v, u_end * uv.bl.u, v_end * uv.bl.v};
    }
}

void renderer_ogl::texture_disable(ogl_texture_info &texture)
{
    if (texture.kind == TEXTURE_TYPE_SHADER)
        pfn_glUseProgramObjectARB(0);
    else if (texture.kind == TEXTURE_TYPE_DYNAMIC)
    {
        // With a pixel buffer left bound, the next texture's upload would take its memory address
        // for an offset into that buffer.
        pfn_glBindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
        glDisable(texture.gl_target);
    }
    else
        glDisable(texture.gl_target);
}

// Detaches everything from the context before the objects are deleted, and leaves no array buffer
// bound for the glVertexPointer call in draw.
void renderer_ogl::texture_all_disable()
{
    if (m_use_glsl)
    {
        pfn_glUseProgramObjectARB(0);
        // Unit 0 comes last so that it is the active one afterwards, as the calls below and the
        // ordinary path expect.
        for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0})
        {
            pfn_glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            if (m_use_fbo)
                pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        }
    }
    // A driver without rectangle textures refuses their target.
    if (m_use_texture_rect)
    {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (m_use_vbo)
        pfn_glBindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    if (m_use_pbo)
        pfn_glBindBuffer(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

// Can be given a half-built texture: names that are still 0 were never created and are skipped.
// The context must be current.
void renderer_ogl::delete_texture_objects(ogl_texture_info &texture)
{
    if (m_use_vbo && texture.texcoord_buffer)
        pfn_glDeleteBuffers(1, &texture.texcoord_buffer);
    if (m_use_pbo && texture.pixel_buffer)
        pfn_glDeleteBuffers(1, &texture.pixel_buffer);
    if (m_use_fbo && pfn_glDeleteFramebuffers)
    {
        for (GLuint &fbo : texture.bitmap_pass_fbos)
            if (fbo)
                pfn_glDeleteFramebuffers(1, &fbo);
        for (GLuint &fbo : texture.screen_pass_fbos)
            if (fbo)
                pfn_glDeleteFramebuffers(1, &fbo);
    }
    for (GLuint &name : texture.bitmap_pass_textures)
        if (name)
            glDeleteTextures(1, &name);
    for (GLuint &name : texture.screen_pass_textures)
        if (name)
            glDeleteTextures(1, &name);
    if (texture.texture_name)
        glDeleteTextures(1, &texture.texture_name);
    // Resets all names to 0, so a second call deletes nothing, and frees the pixel memory the
    // texture owns.
    texture = ogl_texture_info{};
}

void renderer_ogl::destroy_all_textures()
{
    // Textures are created only after draw has set m_gl_ready, so without it there is nothing to
    // drop.
    if (!m_gl_ready)
        return;
    std::shared_ptr<osd_window> const window = try_getwindow();
    if (!window || !m_context)
        return;
    m_context->MakeCurrent();
    render_primitive_list *const list = window->primitives();
    // The lock is taken by hand and released at the end, so a return added in between would have
    // to release it too.
    if (list)
        list->acquire_lock();
    // Waits until GL has finished the drawing that may still use the textures.
    glFinish();
    texture_all_disable();
    glFinish();
    glDisableClientState(GL_VERTEX_ARRAY);
    for (std::unique_ptr<ogl_texture_info> &slot : m_texture_table)
    {
        std::unique_ptr<ogl_texture_info> const texture = std::move(slot);
        if (texture)
            delete_texture_objects(*texture);
    }
    // The shaders go together with the textures. m_pass_programs keeps stale handles until
    // texture_shader_create fills it again from the new set.
    if (m_use_glsl)
        glsl_shader_free(std::move(m_shader_set));
    // Makes the next draw load everything again and turn the vertex array back on, which was
    // disabled above.
    m_gl_ready = 0;
    if (list)
        list->release_lock();
}

// Builds all a shader texture needs: the programs with their fixed uniforms, the framebuffer
// textures if there is more than one pass, and the texture for the image. Returns 0 on success. On
// failure it leaves what it has made to the caller, which deletes it.
int renderer_ogl::texture_shader_create(render_texinfo const &, ogl_texture_info &texture, std::uint32_t flags)
{
    int screen_width, screen_height;
    pass_screen_size(texture, screen_width, screen_height);
    GL_CHECK_ERROR_QUIET();

    if (m_pass_count > 1)
    {
        texture.pass_target = 0;
        // The two pass textures live on units of their own, away from unit 0, where the source
        // image stays bound for all passes.
        texture.pass_units = {GL_TEXTURE3, GL_TEXTURE2};
    }
    for (int pass = 0; pass < m_pass_count && pass < MAX_PASSES; ++pass)
    {
        // Passes up to m_last_bitmap_pass use the bitmap programs, later ones the screen programs,
        // counted from 0 again. With m_last_bitmap_pass at 1, pass 2 is screen program 2 - 1 - 1 =
        // 0.
        GLhandleARB const program =
            pass <= m_last_bitmap_pass
                ? glsl_shader_get_program_zelkbm(m_shader_set.get(), m_glsl_shader_feature, pass)
                : glsl_shader_get_program_scrn(m_shader_set.get(), pass - 1 - m_last_bitmap_pass);
        m_pass_programs[pass] = program;
        // Uniform calls act on the program in use, so each one is selected before its values are
        // set.
        pfn_glUseProgramObjectARB(program);
        if (pass <= m_last_bitmap_pass)
        {
            pfn_glUniform1iARB(pfn_glGetUniformLocationARB(program, "color_texture"), 0);
            GL_CHECK_ERROR_NORMAL();
        }
        GLfloat const color_size[2] = {GLfloat(texture.raw_width), GLfloat(texture.raw_height)};
        pfn_glUniform2fvARB(pfn_glGetUniformLocationARB(program, "color_texture_sz"), 1, color_size);
        GL_CHECK_ERROR_NORMAL();
        GLfloat const color_pow2[2] = {GLfloat(texture.create_width), GLfloat(texture.create_height)};
        pfn_glUniform2fvARB(pfn_glGetUniformLocationARB(program, "color_texture_pow2_sz"), 1, color_pow2);
        GL_CHECK_ERROR_NORMAL();
        GLfloat const screen_size[2] = {GLfloat(m_view_width), GLfloat(m_view_height)};
        pfn_glUniform2fvARB(pfn_glGetUniformLocationARB(program, "screen_texture_sz"), 1, screen_size);
        GL_CHECK_ERROR_NORMAL();
        GLfloat const screen_pow2[2] = {GLfloat(screen_width), GLfloat(screen_height)};
        pfn_glUniform2fvARB(pfn_glGetUniformLocationARB(program, "screen_texture_pow2_sz"), 1, screen_pow2);
        GL_CHECK_ERROR_NORMAL();
    }
    // The texture is drawn right after it is made, beginning with pass 0, and texture_update does
    // not select a program for a new texture.
    pfn_glUseProgramObjectARB(m_pass_programs[0]);

    if (m_pass_count > 1)
    {
        // Two of each, because a pass cannot read the texture it is drawing into. This pair has
        // the size of the image, for the steps between bitmap passes.
        pfn_glGenFramebuffers(2, texture.bitmap_pass_fbos.data());
        glGenTextures(2, texture.bitmap_pass_textures.data());
        for (int k = 0; k < 2; ++k)
            if (texture_fbo_create(texture.pass_units[k], texture.bitmap_pass_textures[k], texture.bitmap_pass_fbos[k],
                                   texture.create_width, texture.create_height) != 0)
                return -1;
        pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        osd_printf_verbose("GL texture: mpass zelk-bmp   2x %dx%d (pow2 %dx%d)\n", texture.raw_width,
                           texture.raw_height, texture.create_width, texture.create_height);
    }
    // The second pair has the size of the window. It is needed only if screen passes follow, the
    // first of which reads what the last bitmap pass has drawn there.
    if (m_pass_count > 1 && m_last_bitmap_pass < m_pass_count - 1)
    {
        pfn_glGenFramebuffers(2, texture.screen_pass_fbos.data());
        glGenTextures(2, texture.screen_pass_textures.data());
        for (int k = 0; k < 2; ++k)
            if (texture_fbo_create(texture.pass_units[k], texture.screen_pass_textures[k], texture.screen_pass_fbos[k],
                                   screen_width, screen_height) != 0)
                return -1;
        osd_printf_verbose("GL texture: mpass screen-bmp 2x %dx%d (pow2 %dx%d)\n", m_width, m_height, screen_width,
                           screen_height);
    }

    GLint const internal = internal_format_of(texture.format);
    glGenTextures(1, &texture.texture_name);
    pfn_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.texture_name);
    // The zeros below are packed at create_width; a row length left from an earlier upload would
    // make GL read them wrongly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, texture.create_width);
    GLint avail_width = 0, avail_height = 0;
    // A smaller size that fits is no texture of this size: asking for it anyway is a GL error.
    if (gl_texture_check_size(GL_TEXTURE_2D, 0, internal, texture.create_width, texture.create_height, 0, GL_BGRA,
                              GL_UNSIGNED_INT_8_8_8_8_REV, &avail_width, &avail_height, 1) != 0 ||
        avail_width != texture.create_width || avail_height != texture.create_height)
    {
        osd_printf_error("cannot create bitmap texture, req: %dx%d, avail: %dx%d - bail out\n", texture.create_width,
                         texture.create_height, avail_width, avail_height);
        return -1;
    }
    {
        // Uploads fill only the raw size. Clearing the whole storage gives the padding to the
        // right and below a defined colour in case a shader samples past the edge. GL has copied
        // the zeros when glTexImage2D returns, so the vector may go at the end of the block.
        std::vector<std::uint32_t> const zeros(std::size_t(texture.create_width) * std::size_t(texture.create_height));
        glTexImage2D(GL_TEXTURE_2D, 0, internal, texture.create_width, texture.create_height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, zeros.data());
        glFinish();
    }
    GLint const filter = ((flags & PRIMFLAG_SCREENTEX) && video_config.bilinear_filter) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GLint const wrap = (flags & PRIMFLAG_TEXWRAP) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    GL_CHECK_ERROR_NORMAL();
    return 0;
}

// Allocates one pass texture on the given unit and attaches it to the framebuffer as its colour
// target. Both stay bound on return. Anything but 0 means that the driver refused the size or the
// combination.
int renderer_ogl::texture_fbo_create(GLenum unit, GLuint texture, GLuint framebuffer, int width, int height)
{
    pfn_glActiveTexture(unit);
    pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint avail_width = 0, avail_height = 0;
    if (gl_texture_check_size(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                              &avail_width, &avail_height, 1) != 0 ||
        avail_width != width || avail_height != height)
    {
        osd_printf_error("cannot create fbo texture, req: %dx%d, avail: %dx%d - bail out\n", width, height, avail_width,
                         avail_height);
        return -1;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // The default minifying filter expects mipmaps, and a texture without them would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    pfn_glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    // Whether a driver accepts an attachment is known only by asking after it has been made.
    GLenum const status = pfn_glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return 0;
    osd_printf_error("%s", ogl_fbo_status_text(status));
    osd_printf_error("FBO error fbo texture - bail out\n");
    return -1;
}

// The texts end with a line break of their own, so the caller prints them with a bare "%s".
char const *ogl_fbo_status_text(unsigned status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        return "GL FBO: incomplete,incomplete attachment\n";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        return "GL FBO: incomplete,missing attachment\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "GL FBO: incomplete,attached images must have same dimensions\n";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "GL FBO: incomplete,attached images must have same format\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        return "GL FBO: incomplete,missing draw buffer\n";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        return "GL FBO: incomplete,missing read buffer\n";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
        return "GL FBO: Unsupported framebuffer format\n";
    // GL returns 0 when the check itself failed, rather than a verdict on the framebuffer.
    case 0:
        return "GL FBO: incomplete, implementation fault\n";
    default:
        return "GL FBO: incomplete, implementation ERROR\n";
    }
}

void renderer_ogl::texture_shader_update(ogl_texture_info &, render_container *container, int pass)
{
    // Primitives without a container have no user settings, and the program keeps the values it
    // had.
    if (!container)
        return;
    render_container::user_settings const &settings = container->get_user_settings();
    GLfloat const attributes[4] = {settings.gamma, settings.contrast, settings.brightness, 0.0f};
    GLhandleARB const program = m_pass_programs[pass];
    // Set at each pass rather than at creation, because the user can change these settings while
    // the texture lives. The program of this pass must be in use already; texture_update sees to
    // that.
    pfn_glUniform4fvARB(pfn_glGetUniformLocationARB(program, "vid_attributes"), 1, attributes);
    if (GL_CHECK_ERROR_QUIET())
        osd_printf_verbose("GLSL: could not set 'vid_attributes' for shader prog idx %d\n", pass);
}

// Swaps the roles of the two pass textures: what the previous pass drew into becomes the source
// and the other one the target. Starting from pass_target 0, pass 0 draws into texture 1, and pass
// 1 reads 1 and draws into 0. Called once a pass, in order, and only when there are several
// passes.
void renderer_ogl::texture_mpass_flip(ogl_texture_info &texture, int pass)
{
    int const source = texture.pass_target;
    int const dest = 1 - source;
    texture.pass_target = dest;
    if (pass > 0)
    {
        GLhandleARB const program = m_pass_programs[pass];
        // The sampler takes a unit number, not a GL constant: with source 1 the unit is
        // GL_TEXTURE2 and the value 2. Pass 0 has no earlier result to read and uses only the
        // source image on unit 0.
        pfn_glUniform1iARB(pfn_glGetUniformLocationARB(program, "mpass_texture"),
                           int(texture.pass_units[source] - GL_TEXTURE0));
        GL_CHECK_ERROR_NORMAL();
    }
    pfn_glActiveTexture(texture.pass_units[source]);
    // Passes after the last bitmap pass read the window-sized pair, because that is what the last
    // bitmap pass and the screen passes draw into.
    glBindTexture(texture.gl_target, pass > m_last_bitmap_pass ? texture.screen_pass_textures[source]
                                                               : texture.bitmap_pass_textures[source]);
    pfn_glActiveTexture(texture.pass_units[dest]);
    glBindTexture(texture.gl_target, 0);
    pfn_glActiveTexture(texture.pass_units[dest]);

    if (pass < m_pass_count - 1)
    {
        // Bitmap passes before the last one stay at the size of the image. The last one already
        // draws at the size of the window, and so do the screen passes after it.
        if (pass < m_last_bitmap_pass)
        {
            glBindTexture(texture.gl_target, texture.bitmap_pass_textures[dest]);
            pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, texture.bitmap_pass_fbos[dest]);
        }
        else
        {
            glBindTexture(texture.gl_target, texture.screen_pass_textures[dest]);
            pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, texture.screen_pass_fbos[dest]);
        }
        // The window's viewport is saved once and replaced by the image size for the bitmap
        // passes. It comes back at the last bitmap pass, either here or in the final branch below,
        // so there is one push and one pop for each quad. With a single bitmap pass both happen in
        // this same call.
        if (pass == 0)
        {
            glPushAttrib(GL_VIEWPORT_BIT);
            GL_CHECK_ERROR_NORMAL();
            glViewport(0, 0, texture.raw_width, texture.raw_height);
        }
        if (pass == m_last_bitmap_pass)
        {
            glPopAttrib();
            GL_CHECK_ERROR_NORMAL();
        }
        // Clears the framebuffer just bound, which still holds an earlier picture that blending
        // would mix in.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    else
    {
        glBindTexture(texture.gl_target, 0);
        // The final pass goes to the window.
        pfn_glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        // If no screen passes exist, the last bitmap pass is the final one and never reaches the
        // pop above.
        if (m_last_bitmap_pass == m_pass_count - 1)
        {
            glPopAttrib();
            GL_CHECK_ERROR_NORMAL();
        }
        pfn_glActiveTexture(GL_TEXTURE0);
        glBindTexture(texture.gl_target, 0);
    }
}
