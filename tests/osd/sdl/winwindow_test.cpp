// The host windows on SDL's dummy driver: creation and placement on the test monitors, titles,
// the renderer families, the aspect constraint and size limits, full-screen switches, and the
// software renderer's pixels.
#include "osd/sdl/winwindow.h"

#include "osd/modules/render/drawbgfx.h"
#include "osd/modules/render/drawgdi.h"
#include "osd/modules/render/drawogl.h"
#include "osd/modules/render/renderer.h"
#include "lib/osdcore/sdlvideo.h"
#include "osd/modules/render/videoconfig.h"

#include "emu/render/layout.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/screen.h"

#include "allocationcount.h"
#include "tests/support/fataltext.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testmonitor.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zelk::test;

namespace
{

// Copies the window list, cast to the host's own window type. An entry of another type, such as a
// probe_window, becomes null but keeps its place, so the indices match those of osd_window_list().
std::vector<std::shared_ptr<win_window_info>> windows()
{
    std::vector<std::shared_ptr<win_window_info>> result;
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
        result.push_back(std::dynamic_pointer_cast<win_window_info>(window));
    return result;
}

// A machine on the real host with its windows on the test monitors (1920 x 1080 with a
// 1920 x 1040 work area first), windowed, not maximised and drawn by gdi unless the options
// say otherwise. The capture sits above the host, so it sees the start's messages.
class HostWindows : public ::testing::Test
{
protected:
    // The capture goes before the machine, the reverse of start(). Clearing the creator and the
    // monitor specs keeps one test's replacements out of the next. Tests also call this in
    // mid-body to start a second machine; gtest's own call afterwards then finds null pointers,
    // which reset() accepts.
    void TearDown() override
    {
        m_output.reset();
        m_rig.reset();
        osd_renderer::set_creator({});
        test_monitor_module::next_specs().clear();
    }

    // Builds the machine without starting it, installs the capture and only then starts, so
    // messages from the window creation are caught. Both members are set before the start, so
    // output() can still be read when the start ends in a fatal error.
    void start(screen_system which, std::function<void(emu_options &)> extra = {})
    {
        screen_machine::settings how;
        how.test_monitors = true;
        how.start = false;
        how.options = [extra](emu_options &options)
        {
            options.set_value("video", "gdi", OPTION_PRIORITY_CMDLINE);
            options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
            // Runs last: a test's value for video, window or maximize replaces the default set
            // just above at the same priority.
            if (extra)
                extra(options);
        };
        m_rig = std::make_unique<screen_machine>(which, how);
        m_output = std::make_unique<output_capture>();
        m_rig->start();
    }

    // The local list is gone on return, so the reference is good only while the window list itself
    // keeps the window. It must not be used after TearDown(). An index past the end throws instead
    // of reading outside the vector.
    win_window_info &window(std::size_t index = 0)
    {
        auto const list = windows();
        if (index >= list.size())
            throw std::out_of_range("no such window");
        return *list[index];
    }

    output_capture &output() { return *m_output; }
    screen_machine &rig() { return *m_rig; }

    // Declared before the capture, so that plain member destruction also takes the capture down
    // first.
    std::unique_ptr<screen_machine> m_rig;
    std::unique_ptr<output_capture> m_output;
};

// The window the renderers are tried on: a hidden SDL window of settable client size.
class probe_window : public osd_window
{
public:
    // Index 0 and a default configuration; the SDL window is real, since the renderers ask for
    // platform_window(), but it stays hidden.
    probe_window(running_machine &machine, std::shared_ptr<osd_monitor_info> monitor)
        : osd_window(machine, 0, std::move(monitor), osd_window_config{})
    {
        m_sdl = SDL_CreateWindow("probe", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    }
    ~probe_window() override
    {
        if (m_sdl)
            SDL_DestroyWindow(m_sdl);
    }

    // The reported size and the SDL window part ways for an empty size: SDL refuses sizes that are
    // not positive, so resize(0, 100) changes only what get_size() answers. That is how the tests
    // present an empty client area.
    void resize(int width, int height)
    {
        size = {width, height};
        if (width > 0 && height > 0)
            SDL_SetWindowSize(m_sdl, width, height);
    }

    // Answers with the size the test has set, not with what SDL reports.
    osd_dim get_size() override { return size; }
    void capture_pointer() override {}
    void release_pointer() override {}
    void show_pointer() override {}
    void hide_pointer() override {}
    void update() override {}
    void complete_destroy() override {}
    bool win_has_menu() override { return false; }
    SDL_Window *platform_window() const override { return m_sdl; }

    osd_dim size{100, 100};

private:
    SDL_Window *m_sdl = nullptr;
};

TEST_F(HostWindows, FactoryMakesTheNullSoftwareBgfxAndOpenGlRenderersOnly)
{
    start(screen_system::EMPTY);
    std::shared_ptr<osd_window> const owner = osd_window_list().front();
    // A null renderer also casts to null, so a missing family fails the expectation instead of
    // crashing.
    EXPECT_NE(dynamic_cast<renderer_none *>(osd_renderer::make_for_type(VMODE_NONE, owner).get()), nullptr);
    EXPECT_NE(dynamic_cast<renderer_gdi *>(osd_renderer::make_for_type(VMODE_GDI, owner, 0x55).get()), nullptr);
    std::unique_ptr<osd_renderer> const ogl = osd_renderer::make_for_type(VMODE_OPENGL, owner, 0x55);
    EXPECT_NE(dynamic_cast<renderer_ogl *>(ogl.get()), nullptr);
    // The request carried 0x55, yet flags() reads 1: the caller's flags are not taken over as they
    // stand.
    EXPECT_EQ(ogl->flags(), 1u);
    EXPECT_NE(dynamic_cast<renderer_bgfx *>(osd_renderer::make_for_type(VMODE_BGFX, owner).get()), nullptr);
    // Known modes without a renderer here and numbers that are no mode at all get the same answer,
    // a null pointer and not an error.
    for (int mode : {int(VMODE_SDL2_ACCEL), int(VMODE_DIRECT3D), int(VMODE_SOFT), 7, -1})
        EXPECT_EQ(osd_renderer::make_for_type(mode, owner), nullptr) << mode;
    EXPECT_EQ(osd_renderer::make_for_type(VMODE_GDI, owner)->flags(), 0u);

    // A replaced creator sees every request; an empty one restores the default.
    std::vector<int> asked;
    // The replacement forwards to make_default(). Calling make_for_type() here would come back
    // into this creator without end.
    osd_renderer::set_creator(
        [&asked](int mode, std::shared_ptr<osd_window> window, int flags)
        {
            asked.push_back(mode);
            return osd_renderer::make_default(mode, std::move(window), flags);
        });
    EXPECT_NE(osd_renderer::make_for_type(0, owner), nullptr);
    osd_renderer::set_creator({});
    EXPECT_NE(osd_renderer::make_for_type(1, owner), nullptr);
    // Only mode 0 was asked while the creator was in place; the request for mode 1 came after the
    // reset and must not appear.
    EXPECT_EQ(asked, std::vector<int>{0});
}

TEST_F(HostWindows, RenderersOutliveTheirWindowSafely)
{
    start(screen_system::EMPTY);
    auto probe = std::make_shared<probe_window>(rig().machine(), window().monitor());
    probe->create_target();
    // The machine resolved its targets' items at its start, before this one existed.
    probe->target()->resolve_tags();
    // Both renderers refer to the window weakly, so they neither keep it alive nor dangle once it
    // is gone.
    renderer_gdi gdi(probe);
    renderer_none none(probe);
    EXPECT_NE(gdi.get_primitives(), nullptr);
    // destroy() undoes create_target(), and reset() then drops the test's own reference. After
    // that the renderers' weak pointers have expired, as the null lists below show.
    probe->destroy();
    probe.reset();
    EXPECT_EQ(gdi.get_primitives(), nullptr);
    EXPECT_EQ(none.get_primitives(), nullptr);
    // Asking for a list after the window is gone gives null, but drawing or creating is a fatal
    // error, because there is nothing left to draw into.
    EXPECT_EQ(fatal_text([&] { gdi.draw(0); }), "osd_renderer::assert_window: Window weak_ptr is not available!");
    EXPECT_EQ(fatal_text([&] { gdi.create(); }), "osd_renderer::assert_window: Window weak_ptr is not available!");
}

// What every renderer of this host shares: no sliders, no processed snapshot, movie or effect
// toggle, no list once the window is gone, then the fatal window error; a type-0 primitive is
// fatal to the software renderer. OpenGL's drawing rows need a context (the opengl suite).
TEST_F(HostWindows, RendererContractOverNoneGdiAndOpenGl)
{
    start(screen_system::EMPTY);
    auto probe = std::make_shared<probe_window>(rig().machine(), window().monitor());
    probe->create_target();
    probe->target()->resolve_tags();
    std::vector<std::unique_ptr<osd_renderer>> renderers;
    // The order matters further down, where index 0 stands for the null renderer, 1 for gdi and 2
    // for OpenGL.
    for (int mode : {VMODE_NONE, VMODE_GDI, VMODE_OPENGL})
        renderers.push_back(osd_renderer::make_for_type(mode, probe));
    for (auto const &renderer : renderers)
    {
        SCOPED_TRACE(renderer->flags());
        // Asked twice, so that a first query which changed the state would show in the second.
        for (int call = 0; call < 2; ++call)
        {
            EXPECT_TRUE(renderer->get_slider_list().empty());
            EXPECT_FALSE(renderer->sliders_dirty());
        }
        std::int16_t const samples[4] = {1, 2, 3, 4};
        renderer->add_audio_to_recording(samples, 2);
        renderer->save();
        renderer->record();
        renderer->toggle_fsfx();
        renderer->build_slider_list();
        // Set to -1 beforehand: a refused conversion has to leave the caller's x as it was.
        int x = -1, y = -1;
        EXPECT_FALSE(renderer->xy_to_render_target(1, 1, &x, &y));
        EXPECT_EQ(x, -1);
        EXPECT_TRUE(renderer->get_slider_list().empty());
        EXPECT_FALSE(renderer->sliders_dirty());
        EXPECT_NE(renderer->get_primitives(), nullptr);
    }

    // The OpenGL renderer marks every change of the client size, an empty one too, which gets
    // no list.
    osd_renderer &ogl = *renderers[2];
    // The flag is cleared before each query, so what is read afterwards comes from that query
    // alone. The move to 0 x 100 sets it, although no list is returned. A second query at the same
    // size leaves it clear, which shows that the empty size was remembered.
    ogl.clear_flags(osd_renderer::FI_CHANGED);
    probe->resize(0, 100);
    EXPECT_EQ(ogl.get_primitives(), nullptr);
    EXPECT_TRUE(ogl.has_flags(osd_renderer::FI_CHANGED));
    ogl.clear_flags(osd_renderer::FI_CHANGED);
    EXPECT_EQ(ogl.get_primitives(), nullptr);
    EXPECT_FALSE(ogl.has_flags(osd_renderer::FI_CHANGED));
    // Back to a size with an area, before the software renderer is asked to draw.
    probe->resize(100, 100);

    // An invalid primitive stops the software renderer.
    render_primitive_list list;
    list.append_or_return(list.alloc(render_primitive::INVALID), false);
    // draw() takes its list from the window, so a hand-made list is handed over this way instead
    // of through get_primitives().
    probe->set_primitives(&list);
    EXPECT_EQ(fatal_text([&] { renderers[1]->draw(0); }), "Unexpected render_primitive type");
    // The window must let go of the list, which is local to this test, before its items are
    // released.
    probe->set_primitives(nullptr);
    {
        // Held while the items are returned; the block ends the lock before the list itself is
        // destroyed.
        render_list_lock const lock(list);
        list.release_all();
    }

    probe->destroy();
    probe.reset();
    for (auto const &renderer : renderers)
    {
        EXPECT_EQ(renderer->get_primitives(), nullptr);
        // The null renderer is left out because its draw() is not held to the window error.
        if (renderer.get() != renderers[0].get())
        {
            EXPECT_EQ(fatal_text([&] { renderer->draw(0); }),
                      "osd_renderer::assert_window: Window weak_ptr is not available!");
        }
    }
}

TEST_F(HostWindows, WindowsNotOwnedBySharedPointersRefuseTheList)
{
    start(screen_system::EMPTY);
    // Lives on the stack, so no shared_ptr owns it and asking it for a shared pointer to itself
    // throws std::bad_weak_ptr.
    probe_window loose(rig().machine(), window().monitor());
    EXPECT_THROW(loose.create_target(), std::bad_weak_ptr);
    EXPECT_THROW(loose.destroy(), std::bad_weak_ptr);
    // The machine's own window is still the single entry: the refused call left nothing behind in
    // the list.
    EXPECT_EQ(osd_window_list().size(), 1u);
}

TEST_F(HostWindows, SoftwareRendererPadsRowsAndGrowsItsBufferByDoubling)
{
    start(screen_system::EMPTY);
    auto probe = std::make_shared<probe_window>(rig().machine(), window().monitor());
    probe->create_target();
    // The machine resolved its targets' items at its start, before this one existed.
    probe->target()->resolve_tags();
    renderer_gdi gdi(probe);
    ASSERT_EQ(gdi.create(), 0);

    // The pitch is in pixels, the width rounded up to a multiple of 4: 1 gives 4, 101 gives 104,
    // 50 gives 52. A frame takes pitch x height x 4 bytes, and when the buffer is too small it
    // becomes twice that. So 1 x 10 needs 160 bytes and gets 320; 100 x 100 needs 40,000 and gets
    // 80,000.
    struct step
    {
        int width, height;
        int pitch;
        std::size_t buffer;
    } const steps[] = {
        {1, 10, 4, 10 * 4 * 4 * 2},         // one pixel wide: four to a row
        {100, 100, 100, 100 * 100 * 4 * 2}, // grows to twice the frame
        {101, 100, 104, 80000},             // 41,600 bytes fit in the 80,000 held
        {50, 50, 52, 80000},                // never shrinks
    };
    for (auto const &s : steps)
    {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        probe->resize(s.width, s.height);
        // get_primitives() sizes the target to the client area and returns its list; the window
        // has to hold that list before draw() can find it.
        probe->set_primitives(gdi.get_primitives());
        ASSERT_NE(probe->primitives(), nullptr);
        EXPECT_EQ(probe->target()->width(), s.width);
        EXPECT_EQ(probe->target()->height(), s.height);
        EXPECT_EQ(gdi.draw(0), 0);
        EXPECT_EQ(gdi.pitch(), s.pitch);
        EXPECT_EQ(gdi.buffer_size(), s.buffer);
    }

    // An empty client area gives no list, and the target keeps its size.
    for (osd_dim const empty : {osd_dim{0, 40}, osd_dim{40, 0}})
    {
        // An empty size in either direction is refused. The width of 50 left by the last step
        // shows that the target was not resized to it.
        probe->resize(empty.width, empty.height);
        EXPECT_EQ(gdi.get_primitives(), nullptr);
        EXPECT_EQ(probe->target()->width(), 50);
    }
    probe->destroy();
}

TEST_F(HostWindows, NullRendererSizesTheTargetAndDrawsNothing)
{
    start(screen_system::EMPTY);
    auto probe = std::make_shared<probe_window>(rig().machine(), window().monitor());
    probe->create_target();
    // The machine resolved its targets' items at its start, before this one existed.
    probe->target()->resolve_tags();
    renderer_none none(probe);
    EXPECT_EQ(none.create(), 0);
    // Odd numbers on purpose: the target takes the client size as it is, without the rounding that
    // the software renderer applies to its rows.
    probe->resize(321, 123);
    EXPECT_NE(none.get_primitives(), nullptr);
    EXPECT_EQ(probe->target()->width(), 321);
    EXPECT_EQ(probe->target()->height(), 123);
    // Nothing is read: a list held locked by another thread does not stop it.
    render_primitive_list &list = probe->target()->get_primitives();
    probe->set_primitives(&list);
    // The first promise tells the test that the other thread holds the lock, the second tells that
    // thread to let go. Without the first, draw() might run before the lock was taken and prove
    // nothing.
    std::promise<void> locked, drawn;
    std::thread holder(
        [&]
        {
            // Taken and released on the same thread, with the wait in between, so the lock is held
            // for the whole of draw().
            list.acquire_lock();
            locked.set_value();
            drawn.get_future().wait();
            list.release_lock();
        });
    locked.get_future().wait();
    // If draw() waited for the list's lock, the test would hang here, because the holder is
    // released only on the next line.
    EXPECT_EQ(none.draw(0), 0);
    drawn.set_value();
    holder.join();
    EXPECT_TRUE(none.get_slider_list().empty());
    EXPECT_FALSE(none.sliders_dirty());
    probe->destroy();
}

TEST_F(HostWindows, SoftwareFrameShowsTheScreenOneToOne)
{
    start(screen_system::EMPTY);
    win_window_info &w = window();
    // The client area has to match the 640 x 480 pattern exactly, otherwise the picture would be
    // scaled and the pixel comparison would mean nothing.
    ASSERT_EQ(w.get_size(), (osd_dim{640, 480}));
    rig().run_frames(2);
    SDL_Surface *const surface = SDL_GetWindowSurface(w.platform_window());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, 640);
    ASSERT_EQ(surface->h, 480);
    // The loop below reads each pixel as a 32-bit word, which is valid only for four bytes a
    // pixel.
    ASSERT_EQ(surface->format->BytesPerPixel, 4u);
    int mismatches = 0;
    for (int y = 0; y < 480; ++y)
    {
        // The surface's pitch is in bytes and may be larger than the width times four, so each row
        // is found by bytes before the cast.
        auto const *row = reinterpret_cast<std::uint32_t const *>(static_cast<std::uint8_t const *>(surface->pixels) +
                                                                  std::size_t(y) * surface->pitch);
        for (int x = 0; x < 640; ++x)
        {
            Uint8 r, g, b;
            SDL_GetRGB(row[x], surface->format, &r, &g, &b);
            std::uint32_t const expected = screen_recorder_device::rgb_pattern(x, y) & 0xffffff;
            // The count rises only for a pixel that differs. The first five are named in the
            // report, and the rest go only into the total checked at the end.
            if ((std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b) != expected && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// On the dummy driver, which has no OpenGL, the families that end on OpenGL fail the window;
// nothing falls back to gdi. bgfx finds no 3.3 core context and says why before the family
// goes on.
TEST_F(HostWindows, VideoValuesReachTheirFamilyThroughTheChain)
{
    char const d3d[] = "Direct3D: Unable to find Direct3D 9 runtime library\n";
    char const ogl[] = "Using Windows OpenGL driver\n";
    // One row for each video value: the mode the chain ends on, the family lines it prints on the
    // way, and the warnings. auto, d3d and bgfx try Direct3D first and then OpenGL, so they print
    // both lines; opengl prints just its own.
    struct
    {
        char const *video;
        int mode;
        std::string verbose; // the family lines, in order
        std::string warnings;
    } const cases[] = {
        {"auto", VMODE_OPENGL, std::string(d3d) + ogl, ""},
        {"d3d", VMODE_OPENGL, std::string(d3d) + ogl, ""},
        {"bgfx", VMODE_OPENGL, std::string(d3d) + ogl, ""},
        {"opengl", VMODE_OPENGL, ogl, ""},
        {"gdi", VMODE_GDI, "", ""},
        {"soft", VMODE_GDI, "", "Invalid video value soft; reverting to gdi\n"},
        {"D3D", VMODE_GDI, "", "Invalid video value D3D; reverting to gdi\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.video);
        auto const options = [&c](emu_options &options)
        {
            options.set_value("video", c.video, OPTION_PRIORITY_CMDLINE);
            // the shipped data, so that bgfx gets as far as its context
            options.set_value("bgfx_path", ZELK_BGFX_DATA, OPTION_PRIORITY_CMDLINE);
        };
        if (c.mode == VMODE_OPENGL)
        {
            // The fatal error is caught with the machine and the capture already in place, which
            // is why the messages can still be read below.
            EXPECT_EQ(fatal_text([&] { start(screen_system::EMPTY, options); }),
                      "Unable to complete window creation\n");
            std::string const bgfx = c.video == std::string("bgfx")
                                         ? "BGFX: Unable to create an OpenGL 3.3 core context (No dynamic OpenGL "
                                           "support in current SDL video driver (dummy)).\n"
                                         : "";
            // rfind() from position 0 is a test for a prefix. What follows "OpenGL: " is left
            // open, and for bgfx its own message must come first.
            EXPECT_EQ(output().errors().rfind(bgfx + "OpenGL: ", 0), 0u) << output().errors();
            EXPECT_FALSE(renderer_ogl::library_loaded());
        }
        else
            start(screen_system::EMPTY, options);
        // The mode is changed along the chain: "auto" is read as Direct3D from the options but
        // stands at OpenGL after the start.
        EXPECT_EQ(video_config.render_mode, c.mode);
        std::string family;
        // Keeps just the two family lines, in the order printed, because other verbose messages
        // may stand between them.
        for (auto const &[channel, text] : output().messages())
            if (channel == OSD_OUTPUT_CHANNEL_VERBOSE && (text == d3d || text == ogl))
                family += text;
        EXPECT_EQ(family, c.verbose);
        EXPECT_EQ(output().warnings(), c.warnings);
        if (c.mode == VMODE_GDI)
        {
            EXPECT_TRUE(rig().host().video_shown());
            ASSERT_EQ(osd_window_list().size(), 1u);
            EXPECT_NE(dynamic_cast<renderer_gdi *>(window().renderer_ptr()), nullptr);
        }
        // Each row needs a machine of its own, so this one is taken down inside the loop.
        TearDown();
    }
}

TEST_F(HostWindows, HlslWarnsOnceThatItNeedsDirect3D)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("hlsl_enable", 1, OPTION_PRIORITY_CMDLINE);
              options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
          });
    // There are two windows, yet the exact comparison allows the text a single time.
    EXPECT_EQ(output().warnings(),
              "HLSL post-processing needs Direct3D 9, which this build does not have; hlsl_enable is ignored\n");
}

TEST_F(HostWindows, UnavailableModesAreFatal)
{
    start(screen_system::EMPTY);
    struct
    {
        int mode;
        char const *text;
    } const cases[] = {{VMODE_SDL2_ACCEL, "SDL2-Accel renderer unavailable on Windows OSD."},
                       {VMODE_SOFT, "SDL1 renderer unavailable on Windows OSD."},
                       {9, "Unknown video mode."},
                       {-1, "Unknown video mode."}};
    for (auto const &c : cases)
    {
        // Written straight into the global configuration, because the option reader cannot produce
        // these modes: "soft", for one, reverts to gdi.
        video_config.render_mode = c.mode;
        EXPECT_EQ(fatal_text([&] { winwindow_init(rig().machine()); }), c.text) << c.mode;
    }
    // Put back to the mode the running window was made for, before the machine is taken down.
    video_config.render_mode = VMODE_GDI;
}

TEST_F(HostWindows, TitlesNameTheScreenOnlyWhenThereAreSeveral)
{
    start(screen_system::EMPTY);
    EXPECT_EQ(window().title(), "Rig Plain System [rigplain] - ZELK 0.1 (LP64)");
    EXPECT_EQ(SDL_GetWindowTitle(window().platform_window()), window().title());
    TearDown();
    start(screen_system::DUAL,
          [](emu_options &options) { options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE); });
    ASSERT_EQ(osd_window_list().size(), 2u);
    EXPECT_EQ(window(0).title(), "Rig Plain System [rigplain] screen 0 - ZELK 0.1 (LP64)");
    EXPECT_EQ(window(1).title(), "Rig Plain System [rigplain] screen 1 - ZELK 0.1 (LP64)");
    // Each window answers with window 0 as the main one, window 0 itself included.
    EXPECT_EQ(window(1).main_window().get(), &window(0));
    EXPECT_EQ(window(0).main_window().get(), &window(0));
}

TEST_F(HostWindows, WindowsArePlacedOnTheirMonitorAtTheirMinimum)
{
    start(screen_system::EMPTY);
    // A rectangle is left, top, width, height. The window stands 20 pixels in from the corner of
    // its monitor; on the second monitor below the same offset gives 1940, that is 1920 + 20.
    EXPECT_EQ(window().window_rect(), (osd_rect{20, 20, 640, 480}));
    EXPECT_FALSE(SDL_GetWindowFlags(window().platform_window()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(SDL_GetWindowFlags(window().platform_window()) & SDL_WINDOW_RESIZABLE);
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(window().platform_window(), &min_w, &min_h);
    // SDL is given only the floor of 200 x 50. The larger minimum of the target, 640 x 480, is
    // kept by the aspect constraint instead.
    EXPECT_EQ(min_w, 200);
    EXPECT_EQ(min_h, 50);
    EXPECT_EQ(window().creation_state(), 1);
    TearDown();

    start(screen_system::EMPTY,
          [](emu_options &options) { options.set_value("screen", "second", OPTION_PRIORITY_CMDLINE); });
    EXPECT_EQ(window().window_rect(), (osd_rect{1940, 20, 640, 480}));
    EXPECT_EQ(window().monitor()->name(), "second");
}

TEST_F(HostWindows, MaximisedWindowsAreCentredWithTruncation)
{
    // 4:3 in a 1920 x 1040 work area below a task bar: 1387 x 1040, and 533 pixels to share.
    test_monitor_module::next_specs() = {{"bar", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}}};
    start(screen_system::EMPTY,
          [](emu_options &options) { options.set_value("maximize", 1, OPTION_PRIORITY_CMDLINE); });
    // 1040 x 4 / 3 is 1386.7, rounded to 1387. Half of the 533 pixels left over is 266.5, cut to
    // 266. The top is 40, where the work area begins.
    EXPECT_EQ(window().window_rect(), (osd_rect{266, 40, 1387, 1040}));
}

TEST_F(HostWindows, SecondFullScreenWindowOnASharedMonitorStaysHiddenAndUndrawn)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
              options.set_value("window", 0, OPTION_PRIORITY_CMDLINE);
              // Sends both windows to the same monitor, which is what makes the second one give
              // way.
              options.set_value("screen", "first", OPTION_PRIORITY_CMDLINE);
          });
    ASSERT_EQ(osd_window_list().size(), 2u);
    EXPECT_TRUE(window(0).fullscreen_allowed());
    EXPECT_TRUE(window(0).has_renderer());
    // Full screen covers the whole monitor, 1080 high, not the 1040 of its work area.
    EXPECT_EQ(window(0).window_rect(), (osd_rect{0, 0, 1920, 1080}));
    Uint32 const flags = SDL_GetWindowFlags(window(0).platform_window());
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_FALSE(window(1).fullscreen_allowed());
    EXPECT_FALSE(window(1).has_renderer());
    EXPECT_TRUE(SDL_GetWindowFlags(window(1).platform_window()) & SDL_WINDOW_HIDDEN);
    rig().run_frames(2);
    // After two frames only the visible window holds a list; the hidden one, which has no
    // renderer, was passed over.
    EXPECT_NE(window(0).primitives(), nullptr);
    EXPECT_EQ(window(1).primitives(), nullptr);
}

TEST_F(HostWindows, StartingViewPrefersTheWindowsOwnName)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
              options.set_value("screen", "first", OPTION_PRIORITY_CMDLINE);
          });
    win_window_info &second = window(1);
    render_target &target = *second.target();
    ASSERT_GE(target.view_count(), 2u);
    unsigned const automatic = target.configured_view("auto", 1, 2);
    // The automatic view of window 1 of 2 must not be view 0, because the checks below tell the
    // two apart by index.
    ASSERT_NE(automatic, 0u);
    std::string const named = target.view_name(0);
    std::string const own = target.view_name(automatic);
    // The window's own value is the last argument. With "auto" it gives way to the general name,
    // so view 0 is chosen; with a real name it wins over the general one, as the next call shows.
    second.set_starting_view(1, named.c_str(), "auto");
    EXPECT_EQ(target.view(), 0u);
    second.set_starting_view(1, named.c_str(), own.c_str());
    EXPECT_EQ(target.view(), automatic);
    second.set_starting_view(1, "", "auto");
    EXPECT_EQ(target.view(), target.configured_view("auto", 1, 2));
}

TEST_F(HostWindows, AspectConstraintKeepsTheOppositeEdge)
{
    start(screen_system::EMPTY);
    win_window_info &w = window();
    // 900 x 500 is wider than 4:3, so every edge forces a change. Kept at 900 wide it becomes 675
    // high; kept at 500 high it becomes about 667 wide.
    osd_rect const proposal{300, 200, 900, 500};
    for (int edge = WMSZ_LEFT; edge <= WMSZ_BOTTOMRIGHT; ++edge)
    {
        SCOPED_TRACE(edge);
        osd_rect const result = w.constrain_to_aspect_ratio(proposal, edge);
        // 4:3 within a pixel
        EXPECT_LE(std::abs(result.width * 3 - result.height * 4), 4);
        // The edge opposite the dragged one stays put. When a single side is dragged the other
        // axis has no opposite edge, so it is fixed too: dragging the left side keeps the bottom,
        // dragging the top keeps the right.
        bool const keeps_right =
            edge == WMSZ_LEFT || edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
        bool const keeps_bottom =
            edge == WMSZ_LEFT || edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
        if (keeps_right)
            EXPECT_EQ(result.right(), proposal.right());
        else
            EXPECT_EQ(result.left, proposal.left);
        if (keeps_bottom)
            EXPECT_EQ(result.bottom(), proposal.bottom());
        else
            EXPECT_EQ(result.top, proposal.top);
        // a side dragged alone decides the size; a corner fits inside the proposal
        if (edge == WMSZ_LEFT || edge == WMSZ_RIGHT)
            EXPECT_EQ(result.width, 900);
        else if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM)
            EXPECT_EQ(result.height, 500);
        else
            EXPECT_EQ(result.height, 500);
    }
    // Codes outside 1 to 8 name no edge, and the proposal comes back unchanged, not even fitted to
    // 4:3.
    for (int edge : {0, 9, -1})
        EXPECT_EQ(w.constrain_to_aspect_ratio(proposal, edge), proposal) << edge;
    // the floor of 200 x 50 and the target's 640 x 480 minimum
    EXPECT_EQ(w.constrain_to_aspect_ratio({0, 0, 10, 10}, WMSZ_BOTTOMRIGHT), (osd_rect{0, 0, 640, 480}));
    // the work area, not the monitor, bounds a window
    EXPECT_EQ(w.constrain_to_aspect_ratio({0, 0, 1900, 1900}, WMSZ_BOTTOMRIGHT).height, 1040);
    // ... of the monitor the rectangle's centre lies on
    EXPECT_EQ(w.constrain_to_aspect_ratio({1900, 0, 3000, 3000}, WMSZ_BOTTOMRIGHT).height, 960);
}

TEST_F(HostWindows, AspectConstraintLimits)
{
    // The heights follow from the limits. "half": half of 400 is 200, although the target asks for
    // 480. "floor": half of 80 would be 40 and is raised to 50. "cap": the configured 300 wins
    // even over the target's minimum. "full": the monitor's 1080.
    struct
    {
        char const *what;
        std::vector<test_monitor_spec> monitors;
        char const *resolution;
        int window;
        osd_rect proposal;
        int height; // of the result
    } const cases[] = {
        // windowed minimums never above half the work area
        {"half", {{"m", {0, 0, 600, 400}, {0, 0, 600, 400}}}, "auto", 1, {0, 0, 100, 100}, 200},
        // ... and never below 50
        {"floor", {{"m", {0, 0, 300, 80}, {0, 0, 300, 80}}}, "auto", 1, {0, 0, 10, 10}, 50},
        // a configured size caps the window
        {"cap", {}, "400x300", 1, {0, 0, 900, 900}, 300},
        // full screen: the whole monitor
        {"full", {}, "auto", 0, {0, 0, 5000, 5000}, 1080},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Read when the machine starts, so it is set before start(). An empty list stands for the
        // standard test monitors.
        test_monitor_module::next_specs() = c.monitors;
        start(screen_system::EMPTY,
              [&c](emu_options &options)
              {
                  options.set_value("resolution", c.resolution, OPTION_PRIORITY_CMDLINE);
                  options.set_value("window", c.window, OPTION_PRIORITY_CMDLINE);
              });
        // Dragged by the bottom-right corner, so the top-left stays and only the size is in
        // question.
        osd_rect const result = window().constrain_to_aspect_ratio(c.proposal, WMSZ_BOTTOMRIGHT);
        EXPECT_EQ(result.height, c.height);
        EXPECT_LE(std::abs(result.width * 3 - result.height * 4), 4);
        TearDown();
    }
}

TEST_F(HostWindows, DegenerateMonitorsAnswerWithoutDividingByZero)
{
    start(screen_system::EMPTY);
    running_machine &machine = rig().machine();
    // No monitor: the rectangle comes back.
    auto lost = std::make_shared<win_window_info>(machine, 3, nullptr, nullptr);
    // Gives the window a target without creating a real host window, which is enough for the
    // constraint and the pixel aspect.
    lost->create_target();
    lost->target()->resolve_tags();
    osd_rect const proposal{10, 10, 500, 400};
    EXPECT_EQ(lost->constrain_to_aspect_ratio(proposal, WMSZ_RIGHT), proposal);
    EXPECT_EQ(lost->pixel_aspect(), 1.0f);
    // Each window made here by hand is also destroyed by hand, while the machine is still running.
    lost->destroy();

    // A 0 x 0 monitor: square pixels, and no room.
    auto const &monitors = dynamic_cast<monitor_module_base &>(*rig().host().monitors()).monitors();
    // The flat monitor is the third of the standard ones; the assertion guards the index 2 used
    // next.
    ASSERT_EQ(monitors.size(), 3u);
    auto flat = std::make_shared<win_window_info>(machine, 3, monitors[2], nullptr);
    flat->create_target();
    flat->target()->resolve_tags();
    EXPECT_EQ(flat->pixel_aspect(), 1.0f);
    // centred on the point the monitor is
    osd_rect const result = flat->constrain_to_aspect_ratio({2950, -200, 500, 400}, WMSZ_BOTTOMRIGHT);
    EXPECT_EQ(result, (osd_rect{2950, -200, 0, 0}));
    flat->destroy();
}

TEST_F(HostWindows, MinimumAndMaximumBoundsAndTheFlags)
{
    start(screen_system::EMPTY);
    win_window_info &w = window();
    // The argument asks for the aspect constraint. It changes nothing for the minimum, because 640
    // x 480 is already 4:3, but it narrows the maximum from the 1920 x 1040 work area to a 4:3
    // size.
    EXPECT_EQ(w.get_min_bounds(0), (osd_dim{640, 480}));
    EXPECT_EQ(w.get_min_bounds(1), (osd_dim{640, 480}));
    EXPECT_EQ(w.get_max_bounds(0), (osd_dim{1920, 1040}));
    osd_dim const max = w.get_max_bounds(1);
    EXPECT_EQ(max.height, 1040);
    EXPECT_LE(std::abs(max.width * 3 - max.height * 4), 4);

    // The two flags are compared with the current rectangle here, so the test calls this after
    // each resize and before it reads them.
    w.update_minmax_state();
    EXPECT_TRUE(w.at_min_size());
    EXPECT_FALSE(w.at_max_size());
    w.maximize_window();
    w.update_minmax_state();
    EXPECT_FALSE(w.at_min_size());
    EXPECT_TRUE(w.at_max_size());
    EXPECT_EQ(w.window_rect().dim(), max);
    w.minimize_window();
    w.update_minmax_state();
    EXPECT_TRUE(w.at_min_size());
    EXPECT_EQ(w.window_rect().dim(), (osd_dim{640, 480}));
    // 800 x 700 lies between the minimum and the maximum, so neither flag may be set.
    w.set_window_rect({20, 20, 800, 700});
    w.update_minmax_state();
    EXPECT_FALSE(w.at_min_size());
    EXPECT_FALSE(w.at_max_size());
}

TEST_F(HostWindows, OnlyTheFirstWindowPrintsItsPhysicalSize)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
              options.set_value("screen", "first", OPTION_PRIORITY_CMDLINE);
          });
    ASSERT_EQ(osd_window_list().size(), 2u);
    osd_rect const first = window(0).window_rect();
    // Equal first and last positions mean at most one occurrence; both are npos when there is
    // none. The exact line looked for next rules that out.
    EXPECT_EQ(output().verbose().find("Physical width"), output().verbose().rfind("Physical width"));
    EXPECT_NE(output().verbose().find(util::string_format("Physical width %d, height %d\n", first.width, first.height)),
              std::string::npos);
    // The second window goes through the same adjustment in silence, and the count stays at 1. The
    // first window prints again on its next adjustment.
    window(1).adjust_window_position_after_major_change();
    EXPECT_EQ(count_of(output().verbose(), "Physical width"), 1u);
    window(0).adjust_window_position_after_major_change();
    EXPECT_EQ(count_of(output().verbose(), "Physical width"), 2u);
}

TEST_F(HostWindows, FullScreenSwitchesComeBackToTheSavedRectangle)
{
    start(screen_system::EMPTY);
    int made = 0;
    // Installed after the start, so the renderer made for the window's creation is not in the
    // count.
    osd_renderer::set_creator(
        [&made](int mode, std::shared_ptr<osd_window> window, int flags)
        {
            ++made;
            return osd_renderer::make_default(mode, std::move(window), flags);
        });
    win_window_info &w = window();
    // 700 x 525 is exactly 4:3, so no later constraint has a reason to change it on the way back.
    w.set_window_rect({100, 60, 700, 525});
    osd_rect const windowed = w.window_rect();
    w.set_fullscreen(1);
    EXPECT_TRUE(w.fullscreen());
    EXPECT_EQ(w.window_rect(), (osd_rect{0, 0, 1920, 1080}));
    EXPECT_EQ(w.saved_window_rect(), windowed);
    // (The dummy driver keeps the frame flags as created; the X11 process tests read them.)
    EXPECT_FALSE(SDL_GetWindowFlags(w.platform_window()) & SDL_WINDOW_HIDDEN);
    // A switch makes one new renderer and resets the menus once. Both counts stay where they are
    // when the window is already in the wanted state.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(rig().rig().menu_resets(), 1);
    EXPECT_TRUE(w.has_renderer());

    w.set_fullscreen(1); // no switch
    EXPECT_EQ(made, 1);
    EXPECT_EQ(rig().rig().menu_resets(), 1);

    w.set_fullscreen(0);
    EXPECT_FALSE(w.fullscreen());
    EXPECT_EQ(w.window_rect(), windowed);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(rig().rig().menu_resets(), 2);
    // The renderer made by the second switch must be able to work, not merely exist.
    rig().run_frames(1);
    EXPECT_NE(w.primitives(), nullptr);
}

TEST_F(HostWindows, WindowStartedInFullScreenLeavesItMaximised)
{
    start(screen_system::EMPTY, [](emu_options &options) { options.set_value("window", 0, OPTION_PRIORITY_CMDLINE); });
    win_window_info &w = window();
    // A window that starts in full screen has never had a windowed rectangle, so the saved one is
    // empty and there is nothing to return to. It is maximised instead.
    EXPECT_EQ(w.saved_window_rect(), osd_rect{});
    w.set_fullscreen(0);
    osd_dim const max = w.get_max_bounds(1);
    // The height is the work area's 1040, so the top is 0; the width of 1387 leaves (1920 - 1387)
    // / 2 = 266 on the left.
    EXPECT_EQ(w.window_rect(), (osd_rect{(1920 - max.width) / 2, 0, max.width, max.height}));
}

TEST_F(HostWindows, FailedRendererAfterASwitchIsAFatalError)
{
    struct failing : renderer_none
    {
        using renderer_none::renderer_none;
        // A result other than 0 from create() means failure.
        int create() override { return 1; }
    };
    start(screen_system::EMPTY);
    // Set after the start, so the first renderer is a working one and the failure comes from the
    // switch.
    osd_renderer::set_creator([](int, std::shared_ptr<osd_window> window, int)
                              { return std::make_unique<failing>(window); });
    EXPECT_EQ(fatal_text([&] { window().set_fullscreen(1); }), "Unable to complete window creation\n");
}

TEST_F(HostWindows, FailedRendererAtCreationIsAFatalError)
{
    struct failing : renderer_none
    {
        using renderer_none::renderer_none;
        int create() override { return 1; }
    };
    // Set before the start this time, so the window's very first renderer fails.
    osd_renderer::set_creator([](int, std::shared_ptr<osd_window> window, int)
                              { return std::make_unique<failing>(window); });
    EXPECT_EQ(fatal_text([&] { start(screen_system::EMPTY); }), "Unable to complete window creation\n");
    // The machine's exit still takes every window down and gives SDL video back.
    TearDown();
    // Checked after an explicit TearDown(), because a start that failed halfway must still leave
    // no window and no reference to SDL video.
    EXPECT_TRUE(osd_window_list().empty());
    EXPECT_EQ(osd::sdl_video_references(), 0);
}

TEST_F(HostWindows, SdlVideoIsSharedWithTheMonitorsAndReleasedAfterTheWindows)
{
    start(screen_system::EMPTY);
    EXPECT_EQ(osd::sdl_video_references(), 1); // the test monitors take none
    EXPECT_TRUE(winwindow_is_window_thread());
    // Joined at once, so the check inside the other thread has finished before the machine is
    // taken down.
    std::thread([] { EXPECT_FALSE(winwindow_is_window_thread()); }).join();
    TearDown();
    EXPECT_EQ(osd::sdl_video_references(), 0);
    // The count alone could be wrong, so SDL itself is asked whether its video part is still
    // running.
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

TEST_F(HostWindows, OrientationOutputsAreNamedByTheMonitor)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("numscreens", 2, OPTION_PRIORITY_CMDLINE);
              options.set_value("screen", "UNKNOWN", OPTION_PRIORITY_CMDLINE);
          });
    ASSERT_EQ(osd_window_list().size(), 2u);
    // This monitor's name is empty, and the output found below reads UNKNOWN in place of a name.
    // There is none for "first".
    EXPECT_EQ(window(1).monitor()->name(), "");
    EXPECT_NE(rig().machine().output().find_item("Orientation(UNKNOWN)"), nullptr);
    EXPECT_EQ(rig().machine().output().find_item("Orientation(first)"), nullptr);
}

TEST_F(HostWindows, AttachingToNothingFailsCleanly)
{
    // A number that names no window, a title nobody has, and a number too large for an id. The
    // last two give no id in attach_window_id(), yet all three end with the same message and
    // error.
    for (char const *value : {"123456789", "nosuch", "99999999999999999999999"})
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(fatal_text(
                      [&]
                      {
                          start(screen_system::EMPTY, [value](emu_options &options)
                                { options.set_value("attach_window", value, OPTION_PRIORITY_CMDLINE); });
                      }),
                  "Unable to complete window creation\n");
        EXPECT_NE(output().verbose().find(std::string("attach_window: no such window: ") + value + "\n"),
                  std::string::npos);
        TearDown();
    }
    // The text must be a positive number from its first character to its last: zero, trailing
    // letters, a sign, an overflow and an empty text all give no id.
    EXPECT_EQ(win_window_info::attach_window_id("123"), 123u);
    EXPECT_EQ(win_window_info::attach_window_id("0"), std::nullopt);
    EXPECT_EQ(win_window_info::attach_window_id("12ab"), std::nullopt);
    EXPECT_EQ(win_window_info::attach_window_id("-5"), std::nullopt);
    EXPECT_EQ(win_window_info::attach_window_id("99999999999999999999999"), std::nullopt);
    EXPECT_EQ(win_window_info::attach_window_id(""), std::nullopt);
}

TEST_F(HostWindows, ModeNoneWindowsAreNeverShownAndKeepTheScreensLive)
{
    start(screen_system::DUAL,
          [](emu_options &options)
          {
              options.set_value("video", "none", OPTION_PRIORITY_CMDLINE);
              options.set_value("numscreens", 1, OPTION_PRIORITY_CMDLINE);
              // Also keeps the start free of warnings, since "none" without seconds_to_run prints
              // one.
              options.set_value("seconds_to_run", 1, OPTION_PRIORITY_CMDLINE);
          });
    EXPECT_EQ(video_config.render_mode, VMODE_NONE);
    EXPECT_FALSE(rig().host().video_shown());
    EXPECT_EQ(output().warnings(), "");
    ASSERT_EQ(osd_window_list().size(), 1u);
    win_window_info &w = window();
    EXPECT_TRUE(SDL_GetWindowFlags(w.platform_window()) & SDL_WINDOW_HIDDEN);
    EXPECT_NE(dynamic_cast<renderer_none *>(w.renderer_ptr()), nullptr);
    EXPECT_EQ(std::string(SDL_GetCurrentVideoDriver()), "dummy");
    // Never sized: the provisional size, the target's minimum, stays.
    s32 min_w = 0, min_h = 0;
    // Asked from the target and not written as numbers, because here a single view holds two
    // screens and its minimum depends on their layout.
    w.target()->compute_minimum_size(min_w, min_h);
    osd_rect const before = w.window_rect();
    EXPECT_EQ(before.dim(), (osd_dim{min_w, min_h}));
    // Running frames must not size the window either; with this mode it keeps its first rectangle
    // throughout.
    rig().run_frames(2);
    EXPECT_EQ(w.window_rect(), before);
    // One window's automatic view shows both screens, and its target builds their lists.
    ASSERT_NE(w.target()->current_view(), nullptr);
    EXPECT_TRUE(w.target()->current_view()->has_visible_screen(rig().screen("screen")));
    EXPECT_TRUE(w.target()->current_view()->has_visible_screen(rig().screen("screen2")));
    EXPECT_NE(rig().host().latest_list(0), nullptr);
    EXPECT_EQ(w.target()->width(), min_w);
}

TEST_F(HostWindows, PixelAspectAndSwappedAxes)
{
    // On a 1920 x 1080 monitor, 4:3 gives (4 / 3) / (1920 / 1080) = 0.75 and 16:9 gives 1. A zero
    // or negative part is not used as a ratio and leaves square pixels, as "auto" does.
    struct
    {
        char const *aspect;
        float pixel_aspect;
    } const cases[] = {{"auto", 1.0f}, {"4:3", 0.75f}, {"16:9", 1.0f}, {"4:0", 1.0f}, {"-4:3", 1.0f}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.aspect);
        start(screen_system::EMPTY,
              [&c](emu_options &options) { options.set_value("aspect", c.aspect, OPTION_PRIORITY_CMDLINE); });
        EXPECT_FLOAT_EQ(window().pixel_aspect(), c.pixel_aspect);
        TearDown();
    }

    start(screen_system::EMPTY);
    render_target &target = *window().target();
    EXPECT_FALSE(window().swap_xy());
    // A quarter turn exchanges the axes; the mirror image set next does not.
    target.set_orientation(ROT90);
    EXPECT_TRUE(window().swap_xy());
    target.set_orientation(ORIENTATION_FLIP_X);
    EXPECT_FALSE(window().swap_xy());
    // A full-screen window answers with its own monitor, wherever the rectangle lies.
    EXPECT_EQ(window().monitor_from_rect(nullptr), window().monitor());
    osd_rect const far{3000, 100, 10, 10};
    // While windowed, the rectangle decides: one at x = 3000 lies on the second monitor. After the
    // switch to full screen the same rectangle gives the window's own monitor.
    EXPECT_EQ(window().monitor_from_rect(&far)->name(), "second");
    window().set_fullscreen(1);
    EXPECT_EQ(window().monitor_from_rect(&far), window().monitor());
}

TEST_F(HostWindows, WarmSoftwareUpdatesAllocateNothing)
{
    start(screen_system::EMPTY);
    win_window_info &w = window();
    // Frames and a few updates come first, so that buffers which grow on first use have reached
    // their size before the count begins.
    rig().run_frames(3);
    for (int i = 0; i < 5; ++i)
        w.update();
    // The counter covers the calling thread, which is also the one that runs update().
    std::size_t const before = allocations_on_this_thread();
    for (int i = 0; i < 100; ++i)
        w.update();
    EXPECT_EQ(allocations_on_this_thread() - before, 0u);
    // Shows that the updates really had a list to work with, so the zero does not come from doing
    // nothing.
    EXPECT_NE(w.primitives(), nullptr);
}

// A gdi renderer that counts its draws.
class counting_gdi : public renderer_gdi
{
public:
    using renderer_gdi::renderer_gdi;
    // Counts the call before passing it on, so a draw that failed would be counted as well.
    int draw(int update) override
    {
        ++draws;
        return renderer_gdi::draw(update);
    }
    int draws = 0;
};

TEST_F(HostWindows, AFrameThatShowsNothingNewIsNotDrawnAgainAndAnyChangeIs)
{
    // Set by the creator when the window's renderer is made. The window owns the renderer, so the
    // pointer may be used only while that renderer lives.
    counting_gdi *gdi = nullptr;
    osd_renderer::set_creator(
        [&gdi](int mode, std::shared_ptr<osd_window> window, int flags) -> std::unique_ptr<osd_renderer>
        {
            if (mode != VMODE_GDI)
                return osd_renderer::make_default(mode, std::move(window), flags);
            auto made = std::make_unique<counting_gdi>(window);
            gdi = made.get();
            return made;
        });
    start(screen_system::EMPTY);
    win_window_info &w = window();
    rig().run_frames(2);
    ASSERT_NE(gdi, nullptr);
    // Brings the window up to date, so the count taken next does not include a draw that was still
    // due.
    w.update();
    int const drawn = gdi->draws;
    for (int i = 0; i < 3; ++i)
        w.update();
    EXPECT_EQ(gdi->draws, drawn) << "the same list again";

    // A line in the user interface's container changes the list and costs one draw. The second
    // update finds the same line and draws nothing.
    rig().machine().render().ui_container().add_line(0.1f, 0.1f, 0.9f, 0.9f, 0.01f, rgb_t::white(), 0);
    w.update();
    EXPECT_EQ(gdi->draws, drawn + 1) << "a new item";
    w.update();
    EXPECT_EQ(gdi->draws, drawn + 1) << "the item still there";
    // Here empty() removes the items and does not ask about them. The list changes again, so the
    // disappearance is drawn once too.
    rig().machine().render().ui_container().empty();
    w.update();
    EXPECT_EQ(gdi->draws, drawn + 2) << "the item gone";
    // Draws although the list is the same, as a window whose contents were lost needs.
    w.draw_video_contents(true);
    EXPECT_EQ(gdi->draws, drawn + 3) << "a repaint always draws";

    rig().run_frames(1);
    int const before = gdi->draws;
    // The same check after a further frame of the machine: a new line again costs exactly one
    // draw.
    rig().machine().render().ui_container().add_line(0.2f, 0.1f, 0.9f, 0.9f, 0.01f, rgb_t::white(), 0);
    w.update();
    EXPECT_EQ(gdi->draws, before + 1);
}

TEST_F(HostWindows, ViewChangesKeepAWindowAtItsMinimumOrMaximum)
{
    start(screen_system::DUAL,
          [](emu_options &options) { options.set_value("numscreens", 1, OPTION_PRIORITY_CMDLINE); });
    win_window_info &w = window();
    render_target &target = *w.target();
    ASSERT_GE(target.view_count(), 2u);
    unsigned const first = target.view();
    unsigned const other = first == 0 ? 1 : 0;
    osd_dim const first_min = w.get_min_bounds(1);
    EXPECT_EQ(w.window_rect().dim(), first_min);

    target.set_view(other);
    osd_dim const other_min = w.get_min_bounds(1);
    // The two views need different minimums, otherwise a window that failed to follow the change
    // would pass unnoticed.
    ASSERT_NE(other_min, first_min);
    // The window stood at the first view's minimum, so the update moves it to the minimum of the
    // new view.
    w.update();
    EXPECT_EQ(w.window_rect().dim(), other_min);

    w.maximize_window();
    // Changed while the window is at its maximum: it has to end at the maximum of the new view,
    // not keep the old size.
    target.set_view(first);
    w.update();
    EXPECT_EQ(w.window_rect().dim(), w.get_max_bounds(1));

    // A window sized elsewhere, at neither bound, stays as it is.
    w.set_window_rect({30, 30, 900, 500});
    target.set_view(other);
    w.update();
    EXPECT_EQ(w.window_rect(), (osd_rect{30, 30, 900, 500}));
}

} // namespace
