// The GLSL shader tool: the ARB shader-object entry points, GL error and object-status checks
// with readable messages, shader compilation from text or files, program linking and deletion,
// the texture size probe and power-of-two rounding. Nothing throws; every failure is a result
// and a message. Callers hold a current GL context.
#ifndef ZELK_OSD_MODULES_OPENGL_GL_SHADER_TOOL_H
#define ZELK_OSD_MODULES_OPENGL_GL_SHADER_TOOL_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

class osd_gl_context;

enum gl_check_mode
{
    check_quiet = 0,
    check_verbose = 1,
    check_always_verbose = 2
};

extern PFNGLGETOBJECTPARAMETERIVARBPROC pfn_glGetObjectParameterivARB;
extern PFNGLGETINFOLOGARBPROC pfn_glGetInfoLogARB;
extern PFNGLDELETEOBJECTARBPROC pfn_glDeleteObjectARB;
extern PFNGLCREATESHADEROBJECTARBPROC pfn_glCreateShaderObjectARB;
extern PFNGLSHADERSOURCEARBPROC pfn_glShaderSourceARB;
extern PFNGLCOMPILESHADERARBPROC pfn_glCompileShaderARB;
extern PFNGLCREATEPROGRAMOBJECTARBPROC pfn_glCreateProgramObjectARB;
extern PFNGLATTACHOBJECTARBPROC pfn_glAttachObjectARB;
extern PFNGLLINKPROGRAMARBPROC pfn_glLinkProgramARB;
extern PFNGLVALIDATEPROGRAMARBPROC pfn_glValidateProgramARB;
extern PFNGLUSEPROGRAMOBJECTARBPROC pfn_glUseProgramObjectARB;
extern PFNGLGETUNIFORMLOCATIONARBPROC pfn_glGetUniformLocationARB;
extern PFNGLUNIFORM1FARBPROC pfn_glUniform1fARB;
extern PFNGLUNIFORM1IARBPROC pfn_glUniform1iARB;
extern PFNGLUNIFORM1FVARBPROC pfn_glUniform1fvARB;
extern PFNGLUNIFORM2FVARBPROC pfn_glUniform2fvARB;
extern PFNGLUNIFORM3FVARBPROC pfn_glUniform3fvARB;
extern PFNGLUNIFORM4FVARBPROC pfn_glUniform4fvARB;
extern PFNGLUNIFORM1IVARBPROC pfn_glUniform1ivARB;
extern PFNGLUNIFORM2IVARBPROC pfn_glUniform2ivARB;
extern PFNGLUNIFORM3IVARBPROC pfn_glUniform3ivARB;
extern PFNGLUNIFORM4IVARBPROC pfn_glUniform4ivARB;

// 0 when all 22 entry points exist, -1 (with the missing names) otherwise.
int gl_shader_loadExtention(osd_gl_context *context);

GLenum gl_check_error(gl_check_mode mode, char const *file, int line);
int gl_shader_check_error(GLhandleARB object, GLenum query, gl_check_mode mode, char const *file, int line);
#define GL_CHECK_ERROR_VERBOSE() gl_check_error(check_always_verbose, __FILE__, __LINE__)
#define GL_CHECK_ERROR_NORMAL() gl_check_error(check_verbose, __FILE__, __LINE__)
#define GL_CHECK_ERROR_QUIET() gl_check_error(check_quiet, __FILE__, __LINE__)

// The smallest power of two at or above v, for v up to 2^31.
int gl_round_to_pow2(int v);

int gl_texture_check_size(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                          GLint border, GLenum format, GLenum type, GLint *avail_width, GLint *avail_height,
                          int verbose);

int gl_compile_shader_source(GLhandleARB *shader, GLenum type, char const *source, int verbose);
int gl_compile_shader_file(GLhandleARB *shader, GLenum type, char const *file_name, int verbose);
int gl_compile_shader_files(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader,
                            char const *vertex_file, char const *fragment_file, int verbose);
int gl_compile_shader_sources(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader,
                              GLchar const *vertex_source, GLchar const *fragment_source);
int gl_delete_shader(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader);

// Sees every source handed to gl_compile_shader_source with its stage; for tools and tests.
using gl_shader_source_observer = std::function<void(GLenum type, char const *source)>;
void gl_set_shader_source_observer(gl_shader_source_observer observer);

#endif
