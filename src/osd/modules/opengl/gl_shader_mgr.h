// The GLSL shader sets of one renderer: the general vertex shader, the built-in plain, bilinear
// and bicubic bitmap filters, and the user's bitmap and screen shader pairs by slot. GL names
// belong to one context, so each renderer keeps its own set in the token glsl_shader_init
// returns; every call is made with that renderer's context current.
#ifndef ZELK_OSD_MODULES_OPENGL_GL_SHADER_MGR_H
#define ZELK_OSD_MODULES_OPENGL_GL_SHADER_MGR_H

#include "gl_shader_tool.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

class osd_gl_context;

enum glsl_shader_features
{
    GLSL_SHADER_FEAT_PLAIN = 0,
    GLSL_SHADER_FEAT_BILINEAR = 1,
    GLSL_SHADER_FEAT_BICUBIC = 2,
    GLSL_SHADER_FEAT_CUSTOM = 3,
    GLSL_SHADER_FEAT_MAX_NUMBER = 4
};

constexpr int GLSL_SHADER_SLOTS = 10;

struct glsl_shader_info
{
    int unused = 0;
    // 0: the general vertex shader; 1 to 10: custom bitmap slots 0 to 9.
    std::array<GLhandleARB, 1 + GLSL_SHADER_SLOTS> zelkbm_vsh_shader{};
    // 0 to 2: the built-in filters by feature; 3 to 12: custom bitmap slots 0 to 9.
    std::array<GLhandleARB, 3 + GLSL_SHADER_SLOTS> zelkbm_fsh_shader{};
    std::array<GLhandleARB, 3 + GLSL_SHADER_SLOTS> zelkbm_programs{};
    std::array<GLhandleARB, GLSL_SHADER_SLOTS> scrn_vsh_shader{};
    std::array<GLhandleARB, GLSL_SHADER_SLOTS> scrn_fsh_shader{};
    std::array<GLhandleARB, GLSL_SHADER_SLOTS> scrn_programs{};
};

// Null on any failure, after deleting what it had built.
std::unique_ptr<glsl_shader_info> glsl_shader_init(osd_gl_context *context);
// Deletes every object of the set; 0.
int glsl_shader_free(std::unique_ptr<glsl_shader_info> token);
// 0, or the shader tool's failure value; slot 0 to 9.
int glsl_shader_add_zelkbm(glsl_shader_info *token, char const *name, int slot);
int glsl_shader_add_scrn(glsl_shader_info *token, char const *name, int slot);
// 0 for a feature or slot out of range.
GLhandleARB glsl_shader_get_program_zelkbm(glsl_shader_info const *token, int feature, int pass);
GLhandleARB glsl_shader_get_program_scrn(glsl_shader_info const *token, int slot);
char const *glsl_shader_get_filter_name_zelkbm(int feature);

// The vertex and fragment file names of a base name, each at most 8191 characters: "%s.vsh"
// with "%s_rgb32_dir.fsh" for a bitmap pair, "%s.fsh" for a screen pair.
std::pair<std::string, std::string> glsl_shader_file_names(char const *name, bool bitmap);

// The built-in texts, for tools that check them.
extern char const *const glsl_general_vsh_src;
extern std::array<char const *, 3> const glsl_zelkbm_fsh_sources;

#endif
