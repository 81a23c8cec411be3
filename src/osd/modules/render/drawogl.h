// The OpenGL window renderer. Each window has its own SDL GL context; the first draw after
// creation or a size change probes the driver's facilities and (re)builds the texture cache and
// the GLSL passes. Source images are cached by address, size, pitch, palette, id and blend
// bits in a table of 2049 records (1025 hashed slots and 1024 overflow slots) and converted to
// 32-bit BGRA only when their sequence number changes. Lines and points are drawn in immediate
// mode, quads through a four-corner client vertex array.
//
// The kind and size choice and the pixel converters need no GL and are free functions here, so
// tests and the fuzz target drive them on their own. Texture descriptions come from layouts
// and scripts: sizes are checked products in size_t, palette look-ups are bounded by the
// palette's length, and a conversion never reads past a row or writes past its image.
#ifndef ZELK_OSD_MODULES_RENDER_DRAWOGL_H
#define ZELK_OSD_MODULES_RENDER_DRAWOGL_H

#include "renderer.h"

#include "osd/modules/opengl/gl_shader_mgr.h"
#include "osd/modules/opengl/osd_opengl.h"

#include "emu/render/renderprim.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class render_container;
struct SDL_Window;

enum texture_kind : int
{
    TEXTURE_TYPE_NONE = 0,
    TEXTURE_TYPE_PLAIN = 1,
    TEXTURE_TYPE_DYNAMIC = 2,
    TEXTURE_TYPE_SHADER = 3,
    TEXTURE_TYPE_SURFACE = 4
};

// Internal formats: indices into the format table.
enum
{
    SDL_TEXFORMAT_ARGB32 = 0,
    SDL_TEXFORMAT_RGB32,
    SDL_TEXFORMAT_RGB32_PALETTED,
    SDL_TEXFORMAT_YUY16,
    SDL_TEXFORMAT_YUY16_PALETTED,
    SDL_TEXFORMAT_PALETTE16,
    SDL_TEXFORMAT_RGB15,
    SDL_TEXFORMAT_RGB15_PALETTED,
    SDL_TEXFORMAT_PALETTE16A
};

// The format's name, or "UNKNOWN".
char const *texfmt_to_string(int format);
// Per format: the source layout equals the 32-bit destination; the source needs a palette.
extern int const texture_copy_properties[9][2];

struct ogl_texture_info
{
    std::uintptr_t hash = 0;
    std::uint32_t flags = 0;
    render_texinfo texinfo;
    int raw_width = 0, raw_height = 0;
    int create_width = 0, create_height = 0;
    texture_kind kind = TEXTURE_TYPE_NONE;
    int format = 0;
    int border = 0;
    int x_prescale = 0, y_prescale = 0;
    int direct_upload = 0;
    GLuint texture_name = 0;
    GLenum gl_target = 0;
    int pow2_size = 0;
    int pass_target = 0;
    std::array<GLenum, 2> pass_units{};
    std::array<GLuint, 2> bitmap_pass_textures{};
    std::array<GLuint, 2> bitmap_pass_fbos{};
    std::array<GLuint, 2> screen_pass_textures{};
    std::array<GLuint, 2> screen_pass_fbos{};
    GLuint pixel_buffer = 0;
    std::uint32_t *data = nullptr;
    std::unique_ptr<std::uint32_t[]> owned_data; // data when the record owns it
    std::array<float, 8> texcoords{};
    GLuint texcoord_buffer = 0;
};

// What the kind and size choice reads of the renderer.
struct ogl_texture_caps
{
    int max_texture_width = 0;
    int max_texture_height = 0;
    bool pow2_only = false;
    bool use_texture_rect = false;
    bool use_glsl = false;
    bool use_pbo = false;
    int window_prescale = 1; // of screen textures
};

// Prescales, kind, target, storage and image sizes of a new record; prints the ruled lines.
void ogl_texture_compute_size_type(ogl_texture_caps const &caps, render_texinfo const &texsource,
                                   ogl_texture_info &texture, std::uint32_t flags);
// The internal format of the texture format bits (prints "Unknown textureformat %d\n").
int ogl_texture_format(render_texinfo const &texsource, std::uint32_t flags);
// Converts the source into dest (raw_width x raw_height pixels), prescale repeats included.
void ogl_texture_convert(ogl_texture_info const &texture, render_texinfo const &texsource, std::uint32_t flags,
                         std::uint32_t *dest);
// The table slot of a source image.
std::uintptr_t ogl_texture_compute_hash(render_texinfo const &texsource, std::uint32_t flags);
// The error line of a framebuffer status other than complete.
char const *ogl_fbo_status_text(unsigned status);
// A record serves a primitive of that source and those format and blend bits.
bool ogl_texture_matches(ogl_texture_info const &texture, render_texinfo const &texsource, std::uint32_t flags);

class renderer_ogl : public osd_renderer
{
public:
    static constexpr int HASH_SIZE = 1025;
    static constexpr int OVERFLOW_SIZE = 1024;
    static constexpr int TABLE_SIZE = HASH_SIZE + OVERFLOW_SIZE;
    static constexpr int MAX_PASSES = 2 * GLSL_SHADER_SLOTS;

    // Makes the window's context; tests may give one of their own.
    using context_maker = std::function<std::unique_ptr<osd_gl_context>(SDL_Window *window)>;

    explicit renderer_ogl(std::shared_ptr<osd_window> const &window);
    ~renderer_ogl() override;

    // Before the first window: loads the GL library ("OpenGL: %s\n" when it does not load).
    static void init(running_machine &machine);
    // After the last window: forgets the custom shader names and unloads the library.
    static void exit();

    int create() override;
    render_primitive_list *get_primitives() override;
    bool draws_only_its_list() const override { return true; }
    int draw(int update) override;

    // The window without a list: black.
    void clear_to_black();

    static context_maker set_context_maker(context_maker maker);

    // The cache, for tests: the record of a primitive and the slot of each record.
    ogl_texture_info *texture_find(render_primitive const &prim);
    ogl_texture_info const *table_entry(int slot) const { return m_texture_table[slot].get(); }
    int pass_count() const noexcept { return m_pass_count; }
    int last_bitmap_pass() const noexcept { return m_last_bitmap_pass; }
    GLhandleARB pass_program(int pass) const noexcept { return m_pass_programs[pass]; }
    bool uses_glsl() const noexcept { return m_use_glsl; }
    osd_gl_context *context() const noexcept { return m_context.get(); }
    static bool library_loaded() noexcept { return s_dll_loaded; }

private:
    void initialize_gl();
    void loadGLExtensions();
    void set_blendmode(int blendmode);
    ogl_texture_caps caps() const;

    ogl_texture_info *texture_create(render_texinfo const &texsource, std::uint32_t flags);
    ogl_texture_info *texture_update(render_primitive const &prim, int pass);
    void texture_set_data(ogl_texture_info &texture, render_texinfo const &texsource, std::uint32_t flags);
    void texture_coord_update(ogl_texture_info &texture, render_primitive const &prim, int pass);
    void texture_disable(ogl_texture_info &texture);
    void texture_all_disable();
    void destroy_all_textures();
    void delete_texture_objects(ogl_texture_info &texture);
    int texture_shader_create(render_texinfo const &texsource, ogl_texture_info &texture, std::uint32_t flags);
    int texture_fbo_create(GLenum unit, GLuint texture, GLuint framebuffer, int width, int height);
    void texture_shader_update(ogl_texture_info &texture, render_container *container, int pass);
    void texture_mpass_flip(ogl_texture_info &texture, int pass);
    void pass_screen_size(ogl_texture_info const &texture, int &width, int &height) const;

    std::int32_t m_clear_frames = 0;
    int m_width = 0, m_height = 0;
    int m_view_width = 0, m_view_height = 0;
    std::unique_ptr<osd_gl_context> m_context;
    int m_gl_ready = 0;
    std::array<std::unique_ptr<ogl_texture_info>, TABLE_SIZE> m_texture_table;
    int m_current_blend = 0;
    std::int32_t m_max_texture_width = 0, m_max_texture_height = 0;
    int m_pow2_only = 0;
    int m_use_vbo = 0, m_use_pbo = 0, m_use_fbo = 0, m_use_glsl = 0;
    std::unique_ptr<glsl_shader_info> m_shader_set;
    std::array<GLhandleARB, MAX_PASSES> m_pass_programs{};
    int m_pass_count = 0;
    int m_last_bitmap_pass = 0;
    int m_use_texture_rect = 0;
    int m_init_pending = 0;
    int m_configured_width = 0, m_configured_height = 0;
    std::array<float, 8> m_quad_vertices{};
    int m_glsl_shader_feature = 0;

    static bool s_dll_loaded;
    static bool s_shown_video_info;
};

#endif
