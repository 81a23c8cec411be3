// Warm OpenGL frames allocate nothing of ours: a program of its own, whose operator new counts
// (Mesa's own malloc does not).
#include "drawogl.h"
#include "winwindow.h"

#include "allocation_count.h"
#include "llvmpipetest.h"
#include "screensystems.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zelk::test;

namespace {

class OpenGlAllocations : public LlvmpipeTest
{
protected:
    void TearDown() override
    {
        m_rig.reset();
        LlvmpipeTest::TearDown();
    }

    std::unique_ptr<screen_machine> m_rig;
};

TEST_F(OpenGlAllocations, WarmFramesAllocateNothing)
{
    screen_machine::settings how;
    how.options = [](emu_options &options)
    {
        options.set_value("video", "opengl", OPTION_PRIORITY_CMDLINE);
        options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
    };
    m_rig = std::make_unique<screen_machine>(screen_system::EMPTY, how);
    win_window_info &window = dynamic_cast<win_window_info &>(*osd_window_list().front());
    ASSERT_NE(dynamic_cast<renderer_ogl *>(window.renderer_ptr()), nullptr);
    m_rig->run_frames(3);
    for (int i = 0; i < 5; ++i)
        window.update();
    allocation_counter const counter;
    for (int i = 0; i < 100; ++i)
        window.update();
    EXPECT_EQ(counter.value(), 0u);
    EXPECT_NE(window.primitives(), nullptr);
}

} // namespace
