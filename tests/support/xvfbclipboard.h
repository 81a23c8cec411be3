// Fixture for tests of the host clipboard: an X server of its own (XvfbTest), SDL's video on
// its x11 driver over the dummy driver the test environment names, and xclip to set or read
// the selection from outside.
// Header-only: the test programs that use it link SDL through the host layer.
#ifndef ZELK_TESTS_SUPPORT_XVFBCLIPBOARD_H
#define ZELK_TESTS_SUPPORT_XVFBCLIPBOARD_H

#include "testsupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace zelk::test
{

class XvfbClipboardTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ZELK_REQUIRE_TOOL("xclip");
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // SDL loads libdbus at run time and unloads it at quit; what libdbus keeps can then no
        // longer be traced to it, so the leak suppressions cannot see it. Ignore what video
        // start and stop allocate.
        leak_checks(false);
        int const result = SDL_InitSubSystem(SDL_INIT_VIDEO);
        leak_checks(true);
        ASSERT_EQ(result, 0) << SDL_GetError();
        m_video = true;
    }

    void TearDown() override
    {
        if (m_video)
        {
            leak_checks(false);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            leak_checks(true);
        }
        XvfbTest::TearDown();
    }

    bool m_video = false;
};

} // namespace zelk::test

#endif
