// The fixture of the in-process OpenGL tests: a private X server, SDL's x11 driver and Mesa's
// llvmpipe, asserted through glxinfo before any test runs.
#ifndef ZELK_TESTS_OSD_MODULES_RENDER_LLVMPIPETEST_H
#define ZELK_TESTS_OSD_MODULES_RENDER_LLVMPIPETEST_H

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

namespace zelk::test
{

class LlvmpipeTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_env.set("SDL_VIDEODRIVER", "x11").set("LIBGL_ALWAYS_SOFTWARE", "1").set("GALLIUM_DRIVER", "llvmpipe");
        ASSERT_TRUE(require_tool("glxinfo"));
        ASSERT_NE(run_command("glxinfo -B").out.find("OpenGL renderer string: llvmpipe"), std::string::npos);
        // SDL's X11 driver and Mesa leak from libraries they unload again.
        leak_checks(false);
        m_leak_checks_off = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }

    void TearDown() override
    {
        if (m_leak_checks_off)
            leak_checks(true);
        XvfbTest::TearDown();
    }

    scoped_env m_env;
    bool m_leak_checks_off = false;
};

} // namespace zelk::test

#endif
