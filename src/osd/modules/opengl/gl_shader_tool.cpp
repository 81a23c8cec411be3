/*
 * Loads the ARB shader entry points and uses them to compile, link, check and delete shader
 * objects, printing what goes wrong. A program is created, given its two stages, linked and
 * validated, with gl_shader_check_error judging the steps; the first failure jumps to a cleanup
 * that deletes what was made. gl_shader_loadExtention must have succeeded before any shader call,
 * since the pfn_ pointers start out null. Two further helpers round a size to a power of two and
 * find a texture size that GL accepts.
 */
#include "gl_shader_tool.h"

#include "osd_opengl.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"

#include <utility>
#include <vector>

// Shared by the whole process: loading for another context overwrites these pointers for earlier
// users too.
PFNGLGETOBJECTPARAMETERIVARBPROC pfn_glGetObjectParameterivARB = nullptr;
PFNGLGETINFOLOGARBPROC pfn_glGetInfoLogARB = nullptr;
PFNGLDELETEOBJECTARBPROC pfn_glDeleteObjectARB = nullptr;
PFNGLCREATESHADEROBJECTARBPROC pfn_glCreateShaderObjectARB = nullptr;
PFNGLSHADERSOURCEARBPROC pfn_glShaderSourceARB = nullptr;
PFNGLCOMPILESHADERARBPROC pfn_glCompileShaderARB = nullptr;
PFNGLCREATEPROGRAMOBJECTARBPROC pfn_glCreateProgramObjectARB = nullptr;
PFNGLATTACHOBJECTARBPROC pfn_glAttachObjectARB = nullptr;
PFNGLLINKPROGRAMARBPROC pfn_glLinkProgramARB = nullptr;
PFNGLVALIDATEPROGRAMARBPROC pfn_glValidateProgramARB = nullptr;
PFNGLUSEPROGRAMOBJECTARBPROC pfn_glUseProgramObjectARB = nullptr;
PFNGLGETUNIFORMLOCATIONARBPROC pfn_glGetUniformLocationARB = nullptr;
PFNGLUNIFORM1FARBPROC pfn_glUniform1fARB = nullptr;
PFNGLUNIFORM1IARBPROC pfn_glUniform1iARB = nullptr;
PFNGLUNIFORM1FVARBPROC pfn_glUniform1fvARB = nullptr;
PFNGLUNIFORM2FVARBPROC pfn_glUniform2fvARB = nullptr;
PFNGLUNIFORM3FVARBPROC pfn_glUniform3fvARB = nullptr;
PFNGLUNIFORM4FVARBPROC pfn_glUniform4fvARB = nullptr;
PFNGLUNIFORM1IVARBPROC pfn_glUniform1ivARB = nullptr;
PFNGLUNIFORM2IVARBPROC pfn_glUniform2ivARB = nullptr;
PFNGLUNIFORM3IVARBPROC pfn_glUniform3ivARB = nullptr;
PFNGLUNIFORM4IVARBPROC pfn_glUniform4ivARB = nullptr;

namespace
{

// A local static is built at first use, so an observer can be set even while other globals are
// still being initialised.
gl_shader_source_observer &source_observer()
{
    static gl_shader_source_observer s_observer;
    return s_observer;
}

struct entry_point
{
    void **slot;
    char const *name;
    bool separated; // printed with ", " when missing
};

template <typename T> void **slot_of(T &pointer)
{
    // Treats a function pointer as a void pointer, which needs both to have the same size and
    // form, as on POSIX systems.
    return reinterpret_cast<void **>(&pointer);
}

void drop_gl_error()
{
    // glGetError returns and clears a recorded error; calling it here keeps an older one from
    // being blamed on the next step.
    glGetError();
}

} // namespace

// The observer sees each source just before it is compiled, even one that then fails; an empty
// observer turns this off.
void gl_set_shader_source_observer(gl_shader_source_observer observer)
{
    source_observer() = std::move(observer);
}

// Looks up the whole table even after a miss, so that the message can name each missing function.
// Without a context the entries become null and the load fails with -1.
int gl_shader_loadExtention(osd_gl_context *context)
{
    entry_point const entries[] = {
        {slot_of(pfn_glGetObjectParameterivARB), "glGetObjectParameterivARB", true},
        {slot_of(pfn_glGetInfoLogARB), "glGetInfoLogARB", true},
        {slot_of(pfn_glDeleteObjectARB), "glDeleteObjectARB", true},
        {slot_of(pfn_glCreateShaderObjectARB), "glCreateShaderObjectARB", true},
        {slot_of(pfn_glShaderSourceARB), "glShaderSourceARB", true},
        {slot_of(pfn_glCompileShaderARB), "glCompileShaderARB", true},
        {slot_of(pfn_glCreateProgramObjectARB), "glCreateProgramObjectARB", true},
        {slot_of(pfn_glAttachObjectARB), "glAttachObjectARB", true},
        {slot_of(pfn_glLinkProgramARB), "glLinkProgramARB", true},
        {slot_of(pfn_glValidateProgramARB), "glValidateProgramARB", true},
        {slot_of(pfn_glUseProgramObjectARB), "glUseProgramObjectARB", true},
        {slot_of(pfn_glGetUniformLocationARB), "glGetUniformLocationARB", true},
        {slot_of(pfn_glUniform1fARB), "glUniform1fARB", true},
        {slot_of(pfn_glUniform1iARB), "glUniform1iARB", false},
        {slot_of(pfn_glUniform1fvARB), "glUniform1fvARB", true},
        {slot_of(pfn_glUniform2fvARB), "glUniform2fvARB", true},
        {slot_of(pfn_glUniform3fvARB), "glUniform3fvARB", true},
        {slot_of(pfn_glUniform4fvARB), "glUniform4fvARB", true},
        {slot_of(pfn_glUniform1ivARB), "glUniform1ivARB", false},
        {slot_of(pfn_glUniform2ivARB), "glUniform2ivARB", false},
        {slot_of(pfn_glUniform3ivARB), "glUniform3ivARB", false},
        {slot_of(pfn_glUniform4ivARB), "glUniform4ivARB", false},
    };
    bool complete = true;
    for (entry_point const &entry : entries)
    {
        *entry.slot = context ? context->getProcAddress(entry.name) : nullptr;
        complete = complete && *entry.slot;
    }
    if (complete)
        return 0;
    osd_printf_error("OpenGL: missing ARB shader function: ");
    for (entry_point const &entry : entries)
    {
        if (*entry.slot)
            continue;
        if (entry.separated)
            osd_printf_error("%s, ", entry.name);
        else
            osd_printf_error("%s", entry.name);
    }
    osd_printf_error("\n");
    return -1;
}

// Takes one error off GL and returns it in any mode; the mode decides just the printing. The
// comparison relies on the modes being ordered from quiet to talkative.
GLenum gl_check_error(gl_check_mode mode, char const *file, int line)
{
    GLenum const error = glGetError();
    if (error != GL_NO_ERROR && mode >= check_verbose)
        osd_printf_warning("%s:%d: GL Error: %d 0x%X\n", file, line, int(error), unsigned(error));
    return error;
}

// Judges an object by one status query. A zero object, as from a failed creation, yields the
// pending GL error instead, since there is nothing to ask. For a real object that error is at most
// printed, and the result comes from the query: 0 when good, -1 when bad or when the query is not
// one of the five handled.
int gl_shader_check_error(GLhandleARB object, GLenum query, gl_check_mode mode, char const *file, int line)
{
    GLenum const error = gl_check_error(mode, file, line);
    if (!object)
        return int(error);
    if (query != GL_OBJECT_TYPE_ARB && query != GL_OBJECT_DELETE_STATUS_ARB && query != GL_OBJECT_COMPILE_STATUS_ARB &&
        query != GL_OBJECT_LINK_STATUS_ARB && query != GL_OBJECT_VALIDATE_STATUS_ARB)
    {
        osd_printf_warning("%s:%d: GL Error: gl_shader_check_error unsupported object query 0x%X\n", file, line,
                           unsigned(query));
        return -1;
    }
    GLint param = 0;
    pfn_glGetObjectParameterivARB(object, query, &param);
    int result = 0;
    bool const always = mode == check_always_verbose;
    bool const verbose = mode >= check_verbose;
    // Success and failure lines of the three status queries.
    auto status = [&](char const *good, char const *bad)
    {
        // GL answers these queries with 1 for success. The mode governs the printing, while a
        // failure sets the result in any mode.
        if (param == 1)
        {
            if (always)
                osd_printf_warning(good, file, line, unsigned(object));
        }
        else
        {
            result = -1;
            if (verbose)
                osd_printf_warning(bad, file, line, unsigned(object));
        }
    };
    switch (query)
    {
    case GL_OBJECT_TYPE_ARB:
        if (param == GL_PROGRAM_OBJECT_ARB)
        {
            if (always)
                osd_printf_warning("%s:%d: GL Error: object type 0x%X is PROGRAM, successful\n", file, line,
                                   unsigned(object));
        }
        else if (param == GL_SHADER_OBJECT_ARB)
        {
            if (always)
                osd_printf_warning("%s:%d: GL Info: object type 0x%X is SHADER, successful\n", file, line,
                                   unsigned(object));
        }
        else
        {
            result = -1;
            if (verbose)
                osd_printf_warning("%s:%d: GL Error: object type 0x%X generation failed\n", file, line,
                                   unsigned(object));
        }
        break;
    // An object not yet marked is no failure: this query informs and leaves the result at 0.
    case GL_OBJECT_DELETE_STATUS_ARB:
        if (always)
        {
            if (param == 1)
                osd_printf_warning("%s:%d: GL Info: object 0x%X deletion successful\n", file, line, unsigned(object));
            else
                osd_printf_warning("%s:%d: GL Info: object 0x%X not yet marked for deletion\n", file, line,
                                   unsigned(object));
        }
        break;
    case GL_OBJECT_COMPILE_STATUS_ARB:
        status("%s:%d: GL Info: object 0x%X compiled successful\n",
               "%s:%d: GL Error: object 0x%X compilation failed\n");
        break;
    case GL_OBJECT_LINK_STATUS_ARB:
        status("%s:%d: GL Info: object 0x%X linked successful\n", "%s:%d: GL Error: object 0x%X linking failed\n");
        break;
    case GL_OBJECT_VALIDATE_STATUS_ARB:
        status("%s:%d: GL Info: object 0x%X validation successful\n",
               "%s:%d: GL Error: object 0x%X validation failed\n");
        break;
    }
    // A failure prints the info log whatever the mode, since it holds the driver's reason. A log
    // longer than the array is cut and still ends in a zero.
    if (result != 0 || always)
    {
        GLcharARB log[256] = {};
        GLsizei length = 0;
        pfn_glGetInfoLogARB(object, sizeof(log) - 1, &length, log);
        log[sizeof(log) - 1] = 0;
        if (length > 0)
            osd_printf_warning("%s:%d glInfoLog: %s\n", file, line, log);
    }
    // The queries may have raised errors, which the next check would otherwise take for its own.
    drop_gl_error();
    return result;
}

// Rounds up by copying the highest set bit into the places below it and adding one: 100 becomes
// 127, then 128. Powers of two return early, or 64 would become 128; 0 passes the same test and
// stays 0. The argument must be at most 1 << 30, the largest power of two an int holds.
int gl_round_to_pow2(int v)
{
    if ((v & (v - 1)) == 0)
        return v;
    unsigned u = unsigned(v);
    u |= u >> 1;
    u |= u >> 2;
    u |= u >> 4;
    u |= u >> 8;
    u |= u >> 16;
    return int(u + 1);
}

// Asks GL through a proxy target, which checks a size without allocating a texture, and halves the
// size until it fits. Returns 0 with the fitting size in avail_width and avail_height; it may be
// smaller than the one asked for, so the caller must compare. 1 means that no size is left, -1 a
// null result pointer, and other values are GL error codes.
int gl_texture_check_size(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                          GLint border, GLenum format, GLenum type, GLint *avail_width, GLint *avail_height,
                          int verbose)
{
    if (!avail_width || !avail_height)
        return -1;
    *avail_width = 0;
    *avail_height = 0;
    drop_gl_error();
    if (width <= 0 || height <= 0)
        return 1;
    GLenum const proxy = target == GL_TEXTURE_RECTANGLE_ARB ? GL_PROXY_TEXTURE_RECTANGLE_ARB : GL_PROXY_TEXTURE_2D;
    for (;;)
    {
        glTexImage2D(proxy, level, internal_format, width, height, border, format, type, nullptr);
        if (GLenum const error = gl_check_error(check_verbose, __FILE__, __LINE__))
            return int(error);
        glGetTexLevelParameteriv(proxy, level, GL_TEXTURE_WIDTH, avail_width);
        glGetTexLevelParameteriv(proxy, level, GL_TEXTURE_HEIGHT, avail_height);
        if (GLenum const error = gl_check_error(check_verbose, __FILE__, __LINE__))
            return int(error);
        if (*avail_width == width && *avail_height == height)
            return 0;
        if (verbose)
            osd_printf_warning("gl_texture_size_check: TexImage2D(0x%X, %d, 0x%X, %d, %d, %d, 0x%X, 0x%X): returned "
                               "size does not match: %dx%d\n",
                               unsigned(target), level, unsigned(internal_format), width, height, border,
                               unsigned(format), unsigned(type), *avail_width, *avail_height);
        // A refused proxy reports zero for both sides, so the larger one is halved, or the height
        // on a tie: 8192x4096 goes to 4096x4096, then to 4096x2048. If one side alone differs,
        // that one shrinks.
        if (*avail_width == width)
            height >>= 1;
        else if (*avail_height == height)
            width >>= 1;
        else if (width > height)
            width >>= 1;
        else
            height >>= 1;
        if (verbose)
            std::fprintf(stderr, "gl_texture_size_check: trying [%dx%d] !\n", height, width);
        if (width == 0 || height == 0)
            return 1;
    }
}

// Creates one shader and compiles source into it. On failure the object is deleted but *shader
// keeps its former name, so the caller must zero it before anything uses or deletes it again.
int gl_compile_shader_source(GLhandleARB *shader, GLenum type, char const *source, int verbose)
{
    if (!shader || !source)
    {
        if (!shader)
            osd_printf_warning("error: gl_compile_shader_source: nullptr shader passed\n");
        if (!source)
            osd_printf_warning("error: gl_compile_shader_source: nullptr shader source passed\n");
        return -1;
    }
    if (gl_shader_source_observer const &observer = source_observer())
        observer(type, source);
    *shader = pfn_glCreateShaderObjectARB(type);
    int result = gl_shader_check_error(*shader, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
    if (result == 0)
    {
        // The null length array tells GL that the string ends at its zero byte.
        pfn_glShaderSourceARB(*shader, 1, &source, nullptr);
        pfn_glCompileShaderARB(*shader);
        result = gl_shader_check_error(*shader, GL_OBJECT_COMPILE_STATUS_ARB, check_verbose, __FILE__, __LINE__);
    }
    if (result == 0)
    {
        if (verbose)
            osd_printf_warning("<%s>\n", source);
        return 0;
    }
    if (*shader)
        pfn_glDeleteObjectARB(*shader);
    osd_printf_warning("failed to process shader: <%s>\n", source);
    // An object made but not a shader still fails.
    return result ? result : -1;
}

// Hands the loaded text to gl_compile_shader_source and passes its result on, so the caller must
// zero *shader after a failure here as well. Failures before that point return -1 and leave
// *shader as it was.
int gl_compile_shader_file(GLhandleARB *shader, GLenum type, char const *file_name, int verbose)
{
    if (!shader || !file_name)
    {
        if (!shader)
            osd_printf_warning("error: gl_compile_shader_source: nullptr shader passed\n");
        if (!file_name)
            osd_printf_warning("error: gl_compile_shader_source: nullptr shader file passed\n");
        return -1;
    }
    // Only a regular file is read: a FIFO or a device would stall the window or never end.
    std::vector<std::uint8_t> text;
    std::error_condition const err = util::core_file::load(file_name, text);
    if (err == osd::file_error::not_regular)
        osd_printf_warning("%s\n", osd::not_regular_message(file_name));
    if (err)
    {
        osd_printf_warning("cannot open shader_file: %s\n", file_name);
        return -1;
    }
    // GL reads up to the first zero byte, so the text needs one at its end; a zero within the file
    // would end the source early.
    text.push_back(0);
    int const result = gl_compile_shader_source(shader, type, reinterpret_cast<char const *>(text.data()), verbose);
    if (result != 0)
    {
        osd_printf_warning("failed to process shader_file: %s\n", file_name);
        return result;
    }
    if (verbose)
        osd_printf_warning("shader file: %s\n", file_name);
    return 0;
}

namespace
{

// Clean-up after a failure, so it reports nothing of its own. Null pointers and zero handles are
// skipped, and zeroing a handle keeps it from being deleted twice.
void delete_objects(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader)
{
    drop_gl_error();
    for (GLhandleARB *handle : {program, vertex_shader, fragment_shader})
    {
        if (handle && *handle)
        {
            pfn_glDeleteObjectARB(*handle);
            *handle = 0;
        }
    }
}

bool null_pointers(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader)
{
    if (!program)
        osd_printf_warning("no program ptr passed\n");
    else if (!vertex_shader)
        osd_printf_warning("no vertex_shader ptr passed\n");
    else if (!fragment_shader)
        osd_printf_warning("no fragment_shader ptr passed\n");
    else
        return false;
    return true;
}

} // namespace

// Builds a program from files or, for a stage whose file is null, from a shader the caller already
// has. Success leaves the three handles with the caller. Failure deletes and zeroes them,
// including a shader that was passed in, so one shared with other programs is lost to the caller
// too.
int gl_compile_shader_files(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader,
                            char const *vertex_file, char const *fragment_file, int verbose)
{
    // Starts as a failure because a null pointer jumps to cleanup before any other result is set.
    // It stands ahead of the jumps, as goto may not skip an initialisation.
    int result = -1;
    // A stage without a file needs an existing shader object.
    auto existing = [](GLhandleARB *shader, char const *missing) -> int
    {
        if (!*shader)
        {
            osd_printf_warning("%s", missing);
            return -1;
        }
        return gl_shader_check_error(*shader, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
    };
    if (null_pointers(program, vertex_shader, fragment_shader))
        goto cleanup;
    *program = pfn_glCreateProgramObjectARB();
    result = gl_shader_check_error(*program, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
        goto cleanup;

    if (!vertex_file)
    {
        result = existing(vertex_shader, "no vertex_shader_file, nor vertex_shader id passed\n");
        if (result)
            goto cleanup;
    }
    else if ((result = gl_compile_shader_file(vertex_shader, GL_VERTEX_SHADER_ARB, vertex_file, verbose)) != 0)
    {
        // Already deleted by the compiler; the program made here goes too.
        *vertex_shader = 0;
        goto cleanup;
    }
    pfn_glAttachObjectARB(*program, *vertex_shader);

    if (!fragment_file)
    {
        result = existing(fragment_shader, "no fragment_shader_file, nor fragment_shader id passed\n");
        if (result)
            goto cleanup;
    }
    else if ((result = gl_compile_shader_file(fragment_shader, GL_FRAGMENT_SHADER_ARB, fragment_file, verbose)) != 0)
    {
        *fragment_shader = 0;
        goto cleanup;
    }
    pfn_glAttachObjectARB(*program, *fragment_shader);

    pfn_glLinkProgramARB(*program);
    result = gl_shader_check_error(*program, GL_OBJECT_LINK_STATUS_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
        goto cleanup;
    // Validation tests whether the program can run in the current GL state, so the outcome also
    // depends on what is set at the time of the call.
    pfn_glValidateProgramARB(*program);
    result = gl_shader_check_error(*program, GL_OBJECT_VALIDATE_STATUS_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
        goto cleanup;
    return 0;

cleanup:
    delete_objects(program, vertex_shader, fragment_shader);
    return result;
}

// Works like gl_compile_shader_files with texts instead of files, but tests the reused shaders
// before compiling anything, so a missing one costs no compilation.
int gl_compile_shader_sources(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader,
                              GLchar const *vertex_source, GLchar const *fragment_source)
{
    int result = -1;
    // Prints both texts after a link or validation failure, where either stage may be the cause; a
    // reused shader shows as empty brackets.
    auto sources = [&]
    {
        osd_printf_warning("vertex shader: <%s>\n", vertex_source ? vertex_source : "");
        osd_printf_warning("fragment shader: <%s>\n", fragment_source ? fragment_source : "");
    };
    if (null_pointers(program, vertex_shader, fragment_shader))
        goto cleanup;
    *program = pfn_glCreateProgramObjectARB();
    result = gl_shader_check_error(*program, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
        goto cleanup;

    if (!vertex_source)
    {
        if (!*vertex_shader)
        {
            osd_printf_warning("no vertex_shader_source nor a vertex_shader id passed\n");
            result = -1;
        }
        else
            result = gl_shader_check_error(*vertex_shader, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
        if (result)
            goto cleanup;
    }
    if (!fragment_source)
    {
        if (!*fragment_shader)
        {
            osd_printf_warning("no fragment_shader_source nor a fragment_shader id passed\n");
            result = -1;
        }
        else
            result = gl_shader_check_error(*fragment_shader, GL_OBJECT_TYPE_ARB, check_verbose, __FILE__, __LINE__);
        if (result)
            goto cleanup;
    }
    if (vertex_source)
    {
        result = gl_compile_shader_source(vertex_shader, GL_VERTEX_SHADER_ARB, vertex_source, 0);
        if (result)
        {
            *vertex_shader = 0;
            goto cleanup;
        }
    }
    pfn_glAttachObjectARB(*program, *vertex_shader);
    if (fragment_source)
    {
        result = gl_compile_shader_source(fragment_shader, GL_FRAGMENT_SHADER_ARB, fragment_source, 0);
        if (result)
        {
            *fragment_shader = 0;
            goto cleanup;
        }
    }
    pfn_glAttachObjectARB(*program, *fragment_shader);

    pfn_glLinkProgramARB(*program);
    result = gl_shader_check_error(*program, GL_OBJECT_LINK_STATUS_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
    {
        osd_printf_warning("failed to link program\n");
        sources();
        goto cleanup;
    }
    pfn_glValidateProgramARB(*program);
    result = gl_shader_check_error(*program, GL_OBJECT_VALIDATE_STATUS_ARB, check_verbose, __FILE__, __LINE__);
    if (result)
    {
        osd_printf_warning("failed to validate program\n");
        sources();
        goto cleanup;
    }
    return 0;

// Reached by failures alone. A shader that failed to compile was zeroed above, since it is already
// deleted.
cleanup:
    delete_objects(program, vertex_shader, fragment_shader);
    return result;
}

// Null pointers and zero handles are skipped, so a caller can pass just the objects it has, and a
// repeated call finds nothing to delete.
int gl_delete_shader(GLhandleARB *program, GLhandleARB *vertex_shader, GLhandleARB *fragment_shader)
{
    // An object no program holds is gone once deleted: asking for its delete status would
    // only be a GL error. What deletion reports is its own error.
    int result = 0;
    drop_gl_error();
    for (GLhandleARB *handle : {program, vertex_shader, fragment_shader})
    {
        if (handle && *handle)
        {
            pfn_glDeleteObjectARB(*handle);
            // Error codes are ORed together, so the result tells that something failed, not what:
            // 0x0501 and 0x0502 give 0x0503.
            result |= int(gl_check_error(check_verbose, __FILE__, __LINE__));
            *handle = 0;
        }
    }
    return result;
}
