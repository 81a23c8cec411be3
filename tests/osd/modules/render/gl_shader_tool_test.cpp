// The GL context and the shader tool on a private X server with Mesa's llvmpipe: context
// errors, the size probe against the driver's limit, compiler messages and cleanup, and the
// missing-entry-point list through a context that hides names.
#include "osd/modules/opengl/gl_shader_mgr.h"
#include "osd/modules/opengl/gl_shader_tool.h"
#include "osd/modules/opengl/gl_win_context.h"

#include "tests/support/filteringglcontext.h"
#include "llvmpipetest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

using namespace zelk::test;

namespace
{

// Checks the GL context wrapper and the shader helpers against a real driver, mostly by comparing
// return codes and the exact text they print. SetUp builds the state every test shares: SDL video,
// the loaded GL library, a hidden window, and a current context with its shader entry points
// loaded. The order matters, since each step needs the one before it, and TearDown undoes them in
// reverse. Tests that expect messages put an output_capture around the calls and clear it between
// cases.
class OpenGlContext : public LlvmpipeTest
{
protected:
    void SetUp() override
    {
        LlvmpipeTest::SetUp();
        // A fatal assertion or skip in the base SetUp only returns from that function, so it has
        // to be checked here before SDL touches a display.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(gl_load_library(error)) << error;
        m_window = SDL_CreateWindow("gl", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_context = std::make_unique<win_gl_context>(m_window);
        ASSERT_EQ(m_context->LastErrorMsg(), nullptr);
        m_context->MakeCurrent();
        ASSERT_EQ(gl_shader_loadExtention(m_context.get()), 0);
    }

    void TearDown() override
    {
        // The context was made on m_window, so it goes before the window, and both go before the
        // library is unloaded.
        m_context.reset();
        // GoogleTest runs TearDown even after SetUp failed or skipped, so the window may never
        // have been made.
        if (m_window)
            SDL_DestroyWindow(m_window);
        gl_unload_library();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        LlvmpipeTest::TearDown();
    }

    SDL_Window *m_window = nullptr;
    std::unique_ptr<win_gl_context> m_context;
};

TEST_F(OpenGlContext, ContextErrorsAndSwapInterval)
{
    EXPECT_EQ(m_context->SetSwapInterval(5), 0);
    EXPECT_EQ(m_context->SetSwapInterval(0), 0);
    EXPECT_NE(m_context->getProcAddress("glGenBuffers"), nullptr);

    // A window made without OpenGL: SDL's reason.
    SDL_Window *const plain = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    {
        // The inner scope destroys this context before its window is destroyed below.
        win_gl_context refused(plain);
        ASSERT_NE(refused.LastErrorMsg(), nullptr);
        EXPECT_STREQ(refused.LastErrorMsg(), "The specified window isn't an OpenGL window");
    }
    SDL_DestroyWindow(plain);

    // Without the library every context says so.
    gl_unload_library();
    // From here the library stays unloaded while m_context is still alive; TearDown then frees
    // that context and calls the unload again.
    win_gl_context unloaded(m_window);
    EXPECT_STREQ(unloaded.LastErrorMsg(), "OpenGL library not loaded");
    EXPECT_EQ(unloaded.getProcAddress("glGenBuffers"), nullptr);
    // The result is 0 here too, so 0 does not prove that an interval was set.
    EXPECT_EQ(unloaded.SetSwapInterval(1), 0);
}

TEST_F(OpenGlContext, TextureSizeProbeHalvesToTheDriversLimit)
{
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // The sizes expected below are worked out from this limit, so another limit stops the test
    // here.
    ASSERT_EQ(max_size, 16384);
    output_capture output;
    GLint width = -1, height = -1;
    // The probe reports on two routes: the mismatch goes through the captured output as a warning,
    // the retry line straight to stderr.
    testing::internal::CaptureStderr();
    // A width of 32768 is over the limit and is halved once to 16384, which fits; the height of
    // 1024 stays as it is.
    EXPECT_EQ(gl_texture_check_size(GL_TEXTURE_2D, 0, GL_RGBA8, 32768, 1024, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                                    &width, &height, 1),
              0);
    std::string const stderr_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(width, 16384);
    EXPECT_EQ(height, 1024);
    // The hex values are the call's own arguments: GL_TEXTURE_2D, GL_RGBA8, GL_BGRA and
    // GL_UNSIGNED_INT_8_8_8_8_REV.
    EXPECT_EQ(output.warnings(), "gl_texture_size_check: TexImage2D(0xDE1, 0, 0x8058, 32768, 1024, 0, 0x80E1, 0x8367): "
                                 "returned size does not match: 0x0\n");
    // The retry line gives the height first, then the width.
    EXPECT_EQ(stderr_text, "gl_texture_size_check: trying [1024x16384] !\n");

    // A zero width returns 1, while a null result pointer returns -1, so callers can tell the two
    // apart.
    EXPECT_EQ(gl_texture_check_size(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 16, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &width,
                                    &height, 1),
              1);
    EXPECT_EQ(gl_texture_check_size(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                                    nullptr, &height, 1),
              -1);
    // The oversized attempt must not leave an error behind for a later glGetError to pick up.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGlContext, CompilerFailuresReportAndCleanUp)
{
    output_capture output;
    char const broken[] = "void main()\n{\n    gl_FragColor = undeclared_colour;\n}\n";
    GLhandleARB shader = 0;
    EXPECT_NE(gl_compile_shader_source(&shader, GL_FRAGMENT_SHADER_ARB, broken, 0), 0);
    std::string const &text = output.warnings();
    EXPECT_NE(text.find("GL Error: object 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("compilation failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("glInfoLog: "), std::string::npos) << text;
    // The log's wording belongs to the driver, so only the undeclared name is looked for.
    EXPECT_NE(text.find("undeclared_colour"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("failed to process shader: <") + broken + ">\n"), std::string::npos) << text;

    // No vertex source and no vertex shader: the line, and the program made is deleted.
    output.clear();
    GLhandleARB program = 0, vertex = 0, fragment = 0;
    // The fragment source is supplied, so the missing vertex half is what gets reported.
    EXPECT_EQ(gl_compile_shader_sources(&program, &vertex, &fragment, nullptr, glsl_zelkbm_fsh_sources[0]), -1);
    EXPECT_EQ(output.warnings(), "no vertex_shader_source nor a vertex_shader id passed\n");
    EXPECT_EQ(program, 0u);

    // Null pointers and a folder for a file.
    output.clear();
    // Both null arguments are reported by the one call, so the check does not stop at the first.
    EXPECT_EQ(gl_compile_shader_source(nullptr, GL_VERTEX_SHADER_ARB, nullptr, 0), -1);
    EXPECT_EQ(output.warnings(), "error: gl_compile_shader_source: nullptr shader passed\n"
                                 "error: gl_compile_shader_source: nullptr shader source passed\n");
    output.clear();
    EXPECT_EQ(gl_compile_shader_file(&shader, GL_VERTEX_SHADER_ARB, "/tmp", 0), -1);
    EXPECT_EQ(output.warnings(), "cannot open shader_file: /tmp\n");
}

TEST_F(OpenGlContext, ShaderSetsBuildPerContextAndFreeEverything)
{
    std::unique_ptr<glsl_shader_info> set = glsl_shader_init(m_context.get());
    ASSERT_NE(set, nullptr);
    for (int feature = 0; feature < 3; ++feature)
    {
        GLhandleARB const program = glsl_shader_get_program_zelkbm(set.get(), feature, 0);
        ASSERT_NE(program, 0u) << feature;
        GLint type = 0;
        // A non-zero handle could also be a shader object, so the driver is asked for its type.
        pfn_glGetObjectParameterivARB(program, GL_OBJECT_TYPE_ARB, &type);
        EXPECT_EQ(type, GL_PROGRAM_OBJECT_ARB) << feature;
    }
    // The handle is kept because the set cannot be asked for it once freed.
    GLhandleARB const bilinear = glsl_shader_get_program_zelkbm(set.get(), 1, 0);
    EXPECT_EQ(glsl_shader_free(std::move(set)), 0);
    GLint type = 0;
    pfn_glGetObjectParameterivARB(bilinear, GL_OBJECT_TYPE_ARB, &type);
    // The query on the old handle fails only if the driver really deleted the program.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE)); // gone
}

TEST_F(OpenGlContext, MissingShaderEntryPointsAreListed)
{
    output_capture output;
    // Wraps a second real context on the same window, so only the listed name is hidden.
    filtering_gl_context one(std::make_unique<win_gl_context>(m_window), {"glUniform2ivARB"});
    EXPECT_EQ(gl_shader_loadExtention(&one), -1);
    EXPECT_EQ(output.errors(), "OpenGL: missing ARB shader function: glUniform2ivARB\n");
    std::vector<std::string> lines;
    for (auto const &[channel, text] : output.messages())
        if (channel == OSD_OUTPUT_CHANNEL_ERROR)
            lines.push_back(text);
    // errors() joins the pieces, so this also pins that prefix, name and line end are sent
    // separately.
    EXPECT_EQ(lines, (std::vector<std::string>{"OpenGL: missing ARB shader function: ", "glUniform2ivARB", "\n"}));

    output.clear();
    filtering_gl_context two(std::make_unique<win_gl_context>(m_window), {"glCreateShaderObjectARB", "glUniform1fARB"});
    // Set creation returns null when entry points are missing, and the message names both, not
    // just the first.
    EXPECT_EQ(glsl_shader_init(&two), nullptr);
    EXPECT_EQ(output.errors(), "OpenGL: missing ARB shader function: glCreateShaderObjectARB, glUniform1fARB, \n");
}

} // namespace
