/*
 * Builds, keeps and looks up the shader programs for the bitmap and the screen. glsl_shader_init
 * loads the GL entry points, compiles the vertex shader the built-in filters share and links one
 * program per filter; the add functions then fill custom slots from files. The handles live in
 * glsl_shader_info, where 0 marks an empty place, so glsl_shader_free can release a partly filled
 * set. A token from glsl_shader_init also shows that the entry points are loaded, which the other
 * GL work here needs.
 */
#include "gl_shader_mgr.h"

#include <cstdio>

// Transforms the position and the first texture coordinate as the fixed pipeline would, so the
// ordinary matrix and vertex calls feed it and it needs no uniforms.
char const *const glsl_general_vsh_src = "void main()\n"
                                         "{\n"
                                         "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
                                         "    gl_Position = ftransform();\n"
                                         "}\n";

namespace
{

// The output every filter shares: contrast and brightness of the container; gamma is carried.
#define ZELK_GLSL_HEAD "#pragma optimize (on)\n#pragma debug (off)\n"
// Contrast 1.0 with brightness 1.0 leaves the colour as it is; brightness 1.2 adds 0.2 to each
// component.
#define ZELK_GLSL_OUTPUT "    gl_FragColor = color * vid_attributes.g + vid_attributes.b - 1.0;\n"
// Splits the sampling point into a texel centre c and the fraction f towards the next one. With a
// width of 256 and coordinate 0.5, p.x is 127.5, f.x is 0.5 and c.x is 127.5 / 256, the centre of
// texel 127. color_texture_pow2_sz must therefore be the texture's full size in texels.
#define ZELK_GLSL_GRID                                                                                                 \
    "    vec2 p = gl_TexCoord[0].st * color_texture_pow2_sz - 0.5;\n"                                                  \
    "    vec2 f = fract(p);\n"                                                                                         \
    "    vec2 one = 1.0 / color_texture_pow2_sz;\n"                                                                    \
    "    vec2 c = (floor(p) + 0.5) * one;\n"

char const s_plain_fsh[] =
    ZELK_GLSL_HEAD "uniform sampler2D color_texture;\n"
                   "uniform vec4 vid_attributes; // gamma, contrast, brightness\n"
                   "void main()\n"
                   "{\n"
                   "    vec4 color = texture2D(color_texture, gl_TexCoord[0].st);\n" ZELK_GLSL_OUTPUT "}\n";

// Fetches four texel centres and blends them itself, so the result does not hang on the texture's
// own filter setting. With f.x = 0.25 the left texel counts three quarters and the right one a
// quarter.
char const s_bilinear_fsh[] =
    ZELK_GLSL_HEAD "uniform sampler2D color_texture;\n"
                   "uniform vec2 color_texture_pow2_sz;\n"
                   "uniform vec4 vid_attributes; // gamma, contrast, brightness\n"
                   "void main()\n"
                   "{\n" ZELK_GLSL_GRID "    vec4 t00 = texture2D(color_texture, c);\n"
                   "    vec4 t10 = texture2D(color_texture, c + vec2(one.x, 0.0));\n"
                   "    vec4 t01 = texture2D(color_texture, c + vec2(0.0, one.y));\n"
                   "    vec4 t11 = texture2D(color_texture, c + one);\n"
                   "    vec4 color = mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);\n" ZELK_GLSL_OUTPUT "}\n";

// Keys' cubic convolution, a = -1/2.
char const s_bicubic_fsh[] = ZELK_GLSL_HEAD
    "uniform sampler2D color_texture;\n"
    "uniform vec2 color_texture_pow2_sz;\n"
    "uniform vec4 vid_attributes; // gamma, contrast, brightness\n"
    "vec4 weights(float f)\n"
    "{\n"
    "    float f2 = f * f;\n"
    "    float f3 = f2 * f;\n"
    "    return vec4(-f3 + 2.0 * f2 - f, 3.0 * f3 - 5.0 * f2 + 2.0, -3.0 * f3 + 4.0 * f2 + f, f3 - f2) "
    "* 0.5;\n"
    "}\n"
    "void main()\n"
    "{\n" ZELK_GLSL_GRID "    vec4 wx = weights(f.x);\n"
    "    vec4 wy = weights(f.y);\n"
    "    vec4 color = vec4(0.0);\n"
    "    for (int j = 0; j < 4; j++)\n"
    "    {\n"
    "        vec4 row = vec4(0.0);\n"
    "        for (int i = 0; i < 4; i++)\n"
    "            row += wx[i] * texture2D(color_texture, c + vec2(float(i) - 1.0, float(j) - 1.0) * one);\n"
    "        color += wy[j] * row;\n"
    "    }\n" ZELK_GLSL_OUTPUT "}\n";

#undef ZELK_GLSL_HEAD
#undef ZELK_GLSL_OUTPUT
#undef ZELK_GLSL_GRID

// The vertex shader entry of each feature: the built-in filters share the general one.
constexpr int s_fsh2vsh[GLSL_SHADER_FEAT_MAX_NUMBER] = {0, 0, 0, 1};

// Indexed by glsl_shader_features, so the order must follow the enumeration.
char const *const s_filter_names[GLSL_SHADER_FEAT_MAX_NUMBER] = {"plain", "bilinear", "bicubic", "custom"};

// format must hold exactly one %s. A null name counts as empty, and a result too long for the
// buffer is cut.
std::string formatted(char const *format, char const *name)
{
    char fname[8192];
    std::snprintf(fname, sizeof(fname), format, name ? name : "");
    return fname;
}

// Compiles the vertex file first and passes it on as an existing shader, so a vertex failure ends
// before a program is made. If the later step fails, the tool deletes the vertex shader too and
// zeroes the handles; as they are references into the token, the slot then reads as empty.
int add_pair(char const *name, bool bitmap, GLhandleARB &program, GLhandleARB &vertex, GLhandleARB &fragment)
{
    auto const [vertex_file, fragment_file] = glsl_shader_file_names(name, bitmap);
    int const result = gl_compile_shader_file(&vertex, GL_VERTEX_SHADER_ARB, vertex_file.c_str(), 0);
    if (result != 0)
    {
        vertex = 0; // deleted by the tool
        return result;
    }
    return gl_compile_shader_files(&program, &vertex, &fragment, nullptr, fragment_file.c_str(), 0);
}

} // namespace

// In the order of the feature numbers, since glsl_shader_init picks the source by feature.
std::array<char const *, 3> const glsl_zelkbm_fsh_sources = {s_plain_fsh, s_bilinear_fsh, s_bicubic_fsh};

std::pair<std::string, std::string> glsl_shader_file_names(char const *name, bool bitmap)
{
    return {formatted("%s.vsh", name), formatted(bitmap ? "%s_rgb32_dir.fsh" : "%s.fsh", name)};
}

std::unique_ptr<glsl_shader_info> glsl_shader_init(osd_gl_context *context)
{
    if (gl_shader_loadExtention(context) != 0)
        return nullptr;
    auto token = std::make_unique<glsl_shader_info>();
    if (gl_compile_shader_source(&token->zelkbm_vsh_shader[0], GL_VERTEX_SHADER_ARB, glsl_general_vsh_src, 0) != 0)
    {
        token->zelkbm_vsh_shader[0] = 0; // deleted by the tool
        return nullptr;
    }
    for (int feature = 0; feature < GLSL_SHADER_FEAT_CUSTOM; ++feature)
    {
        // The three filters link the same vertex object. When one fails, the tool has already
        // deleted that object and zeroed its handle, so freeing the token removes just what is
        // left.
        GLhandleARB &vertex = token->zelkbm_vsh_shader[s_fsh2vsh[feature]];
        if (gl_compile_shader_sources(&token->zelkbm_programs[feature], &vertex, &token->zelkbm_fsh_shader[feature],
                                      nullptr, glsl_zelkbm_fsh_sources[feature]) != 0)
        {
            glsl_shader_free(std::move(token));
            return nullptr;
        }
    }
    return token;
}

int glsl_shader_free(std::unique_ptr<glsl_shader_info> token)
{
    if (!token)
        return 0;
    // A program in use would only be marked for deletion, so it is unbound first.
    pfn_glUseProgramObjectARB(0);
    glFinish();
    // Shaders still attached to a program are merely marked here and vanish once the programs
    // holding them are deleted.
    for (GLhandleARB &handle : token->zelkbm_vsh_shader)
        gl_delete_shader(nullptr, &handle, nullptr);
    for (GLhandleARB &handle : token->zelkbm_fsh_shader)
        gl_delete_shader(nullptr, nullptr, &handle);
    for (GLhandleARB &handle : token->zelkbm_programs)
        gl_delete_shader(&handle, nullptr, nullptr);
    for (int slot = 0; slot < GLSL_SHADER_SLOTS; ++slot)
        gl_delete_shader(&token->scrn_programs[slot], &token->scrn_vsh_shader[slot], &token->scrn_fsh_shader[slot]);
    return 0;
}

int glsl_shader_add_zelkbm(glsl_shader_info *token, char const *name, int slot)
{
    if (!token || slot < 0 || slot >= GLSL_SHADER_SLOTS)
        return -1;
    // Custom slot 2 uses program and fragment place 5 and vertex place 3, behind the three
    // built-in filters and the one general vertex shader.
    return add_pair(name, true, token->zelkbm_programs[slot + 3], token->zelkbm_vsh_shader[slot + 1],
                    token->zelkbm_fsh_shader[slot + 3]);
}

int glsl_shader_add_scrn(glsl_shader_info *token, char const *name, int slot)
{
    if (!token || slot < 0 || slot >= GLSL_SHADER_SLOTS)
        return -1;
    return add_pair(name, false, token->scrn_programs[slot], token->scrn_vsh_shader[slot],
                    token->scrn_fsh_shader[slot]);
}

GLhandleARB glsl_shader_get_program_zelkbm(glsl_shader_info const *token, int feature, int pass)
{
    if (!token || feature < 0 || feature >= GLSL_SHADER_FEAT_MAX_NUMBER)
        return 0;
    // Feature 3 with pass 2 gives place 5, which is custom slot 2. For a built-in filter the pass
    // must be 0, as another value would land on a different program. An empty slot gives 0.
    int const index = feature + pass;
    if (index < 0 || index >= int(token->zelkbm_programs.size()))
        return 0;
    return token->zelkbm_programs[index];
}

GLhandleARB glsl_shader_get_program_scrn(glsl_shader_info const *token, int slot)
{
    if (!token || slot < 0 || slot >= GLSL_SHADER_SLOTS)
        return 0;
    return token->scrn_programs[slot];
}

char const *glsl_shader_get_filter_name_zelkbm(int feature)
{
    if (feature < 0 || feature >= GLSL_SHADER_FEAT_MAX_NUMBER)
        return "illegal shader feature";
    return s_filter_names[feature];
}
