// Warm OpenGL frames allocate nothing of ours: a program of its own, whose operator new counts
// (Mesa's own malloc does not). Each frame is a whole emulated frame, so the screen changes and
// its texture is converted and uploaded every time, through each upload path and the passes.
#include "osd/modules/render/drawogl.h"
#include "osd/sdl/winwindow.h"

#include "emu/emupal.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/osd/modules/render/llvmpipetest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace zelk::test;

namespace
{

struct alloc_case
{
    char const *name;
    screen_system system;
    std::vector<std::pair<char const *, std::string>> options;
    char const *kind; // the verbose texture line's "copy …, shader …, dynamic …"
};

void PrintTo(alloc_case const &test, std::ostream *out)
{
    *out << test.name;
}

std::string const s_shaders = ZELK_RENDER_TEST_DATA "/shaders/";

std::vector<alloc_case> const &cases()
{
    static std::vector<alloc_case> const table = {
        // RGB32 straight from the bitmap; the 640 x 480 30 Hz screen.
        {"DirectRgb32", screen_system::EMPTY, {}, "copy 0, shader 0, dynamic 0"},
        // IND16 converted into the mapped pixel buffer.
        {"Ind16PixelBuffer", screen_system::IND16, {}, "copy 1, shader 0, dynamic 1"},
        // IND16 converted into the client copy.
        {"Ind16ClientCopy", screen_system::IND16, {{"gl_pbo", "0"}}, "copy 1, shader 0, dynamic 0"},
        {"GlslBicubic", screen_system::EMPTY, {{"gl_glsl", "1"}, {"gl_glsl_filter", "2"}}, "shader 1"},
        // Two bitmap passes and a screen pass: framebuffers flipped every frame.
        {"GlslPasses",
         screen_system::IND16,
         {{"gl_glsl", "1"},
          {"glsl_shader_zelk0", s_shaders + "invert"},
          {"glsl_shader_zelk1", s_shaders + "invert"},
          {"glsl_shader_screen0", s_shaders + "swaprb"}},
         "shader 1"},
    };
    return table;
}

// The sequence number the renderer last uploaded for the window's screen, after checking that
// it is the one the current list carries.
u32 uploaded_seqid(win_window_info &window)
{
    render_primitive_list *const list = window.primitives();
    if (!list)
        return 0;
    auto &renderer = dynamic_cast<renderer_ogl &>(window.renderer());
    for (render_primitive const *prim = list->first(); prim; prim = prim->next())
        if (prim->flags & PRIMFLAG_SCREENTEX)
            if (ogl_texture_info const *const texture = renderer.texture_find(*prim))
            {
                EXPECT_EQ(texture->texinfo.seqid, prim->texture.seqid);
                return texture->texinfo.seqid;
            }
    ADD_FAILURE() << "no screen texture";
    return 0;
}

class OpenGlAllocations : public LlvmpipeTest, public testing::WithParamInterface<alloc_case>
{
protected:
    void TearDown() override
    {
        m_rig.reset();
        LlvmpipeTest::TearDown();
    }

    std::unique_ptr<screen_machine> m_rig;
};

TEST_P(OpenGlAllocations, WarmFramesAllocateNothing)
{
    alloc_case const &test = GetParam();
    screen_machine::settings how;
    how.options = [&test](emu_options &options)
    {
        options.set_value("video", "opengl", OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
        options.set_value("verbose", 1, OPTION_PRIORITY_CMDLINE);
        for (auto const &[name, value] : test.options)
            options.set_value(name, value.c_str(), OPTION_PRIORITY_CMDLINE);
    };
    m_rig = std::make_unique<screen_machine>(test.system, how);
    output_capture output;
    win_window_info &window = dynamic_cast<win_window_info &>(*osd_window_list().front());
    ASSERT_NE(dynamic_cast<renderer_ogl *>(window.renderer_ptr()), nullptr);
    m_rig->recorder().record = false;
    if (test.system == screen_system::IND16)
        for (int pen = 0; pen < 256; ++pen)
            m_rig->rig().device<palette_device>("palette").set_pen_color(pen, rgb_t(u8(pen), u8(~pen), u8(pen * 5)));
    m_rig->run_frames(8);
    EXPECT_NE(output.verbose().find(test.kind), std::string::npos) << output.verbose();
    output.clear();

    // The rig's host keeps a record of its calls: room made beforehand.
    std::vector<recording_host::call> &calls = m_rig->host().calls;
    calls.reserve(calls.size() + 1000);
    std::size_t const first_call = calls.size();
    u32 const seqid_before = uploaded_seqid(window);

    allocation_counter const counter;
    m_rig->run_frames(100);
    std::size_t const allocations = counter.value();

    EXPECT_EQ(allocations, 0u);
    // Nothing said per frame (a message would also count here).
    EXPECT_TRUE(output.messages().empty()) << output.messages().front().second;
    // Every frame drawn, and the screen's latest picture uploaded.
    EXPECT_EQ(std::count_if(calls.begin() + std::ptrdiff_t(first_call), calls.end(),
                            [](recording_host::call const &call) { return call.what == "update 0"; }),
              100);
    EXPECT_NE(uploaded_seqid(window), seqid_before);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenGlAllocations, testing::ValuesIn(cases()),
                         [](testing::TestParamInfo<alloc_case> const &info) { return std::string(info.param.name); });

} // namespace
