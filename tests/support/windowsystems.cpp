#include "windowsystems.h"

#include "runsystems.h"

#include "emupal.h"
#include "mconfig.h"
#include "romentry.h"
#include "screen.h"

#include "bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace zelk::test {

std::function<void(running_machine &, std::uint64_t)> &window_frame_hook()
{
    static std::function<void(running_machine &, std::uint64_t)> s_hook;
    return s_hook;
}

namespace {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 240;

class window_state : public run_state
{
public:
    using run_state::run_state;

    void single(machine_config &config) { add_screen(config, "screen"); }
    // A 256-pen palette screen: pen (3x + 5y) & 255, pen i lit as (i, 255 - i, 7i).
    void indexed(machine_config &config)
    {
        auto &palette = dynamic_cast<palette_device &>(*config.device_add("palette", PALETTE, 0));
        palette.set_format(palette_device::XRGB_888, 256);
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, "screen", this, 0), this));
        screen.set_screen_update(*this, &window_state::screen_update_ind16, "window_state::screen_update_ind16");
        screen.set_size(PICTURE_WIDTH, PICTURE_HEIGHT);
        screen.set_visarea(0, PICTURE_WIDTH - 1, 0, PICTURE_HEIGHT - 1);
        screen.set_refresh_hz(60);
        screen.set_palette("palette");
    }
    void dual(machine_config &config)
    {
        add_screen(config, "screen");
        add_screen(config, "screen2");
    }

    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        load_picture();
        for (int y = cliprect.top(); y <= cliprect.bottom(); ++y)
            for (int x = cliprect.left(); x <= cliprect.right(); ++x)
                *bitmap.pix(y, x) = m_picture[std::size_t(y) * PICTURE_WIDTH + x];
        if (std::strcmp(screen.tag(), ":screen") == 0 && cliprect.bottom() == screen.visible_area().bottom())
        {
            if (auto const &hook = window_frame_hook())
                hook(machine(), ++m_frames);
        }
        return 0;
    }

    u32 screen_update_ind16(screen_device &screen, bitmap_ind16 &bitmap, rectangle const &cliprect)
    {
        if (!m_pens_set)
        {
            auto &palette = dynamic_cast<palette_device &>(*subdevice("palette"));
            for (u32 pen = 0; pen < 256; ++pen)
                palette.set_pen_color(pen, rgb_t(u8(pen), u8(255 - pen), u8(pen * 7)));
            m_pens_set = true;
        }
        for (int y = cliprect.top(); y <= cliprect.bottom(); ++y)
            for (int x = cliprect.left(); x <= cliprect.right(); ++x)
                *bitmap.pix(y, x) = u16((3 * x + 5 * y) & 0xff);
        if (cliprect.bottom() == screen.visible_area().bottom())
        {
            if (auto const &hook = window_frame_hook())
                hook(machine(), ++m_frames);
        }
        return 0;
    }

private:
    void add_screen(machine_config &config, char const *tag)
    {
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, tag, this, 0), this));
        screen.set_screen_update(*this, &window_state::screen_update, "window_state::screen_update");
        screen.set_size(PICTURE_WIDTH, PICTURE_HEIGHT);
        screen.set_visarea(0, PICTURE_WIDTH - 1, 0, PICTURE_HEIGHT - 1);
        screen.set_refresh_hz(60);
    }

    // Read once; a short or missing file leaves the rest black.
    void load_picture()
    {
        if (!m_picture.empty())
            return;
        m_picture.assign(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT, 0xff000000u);
        char const *const name = std::getenv("ZELK_PICTURE");
        if (!name)
            return;
        std::ifstream file(name, std::ios::binary);
        std::vector<unsigned char> const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        for (std::size_t i = 0; i < m_picture.size() && i * 3 + 2 < bytes.size(); ++i)
            m_picture[i] = 0xff000000u | u32(bytes[i * 3]) << 16 | u32(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }

    std::vector<u32> m_picture;
    std::uint64_t m_frames = 0;
    bool m_pens_set = false;
};

tiny_rom_entry const no_roms[] = {rom_end()};

template <void (window_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<window_state, Config>;

} // namespace

} // namespace zelk::test

using zelk::test::creator;
using zelk::test::window_state;

#define WINDOW_SYSTEM(Name, FullName, Config, Flags)                                                                   \
    DEFINE_DRIVER_TYPE(WINDOW_##Name##_TYPE, window_state, #Name, FullName);                                           \
    game_driver const driver_##Name{WINDOW_##Name##_TYPE, "0", "2024", "Test", creator<&window_state::Config>,        \
                                    nullptr, nullptr, zelk::test::no_roms, nullptr, nullptr, Flags, #Name}

WINDOW_SYSTEM(winpic, "Window Picture", single, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(windual, "Window Two Screens", dual, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winind16, "Window Palette", indexed, machine_flags::TYPE_ARCADE);
WINDOW_SYSTEM(winswap, "Window Swapped", single, machine_flags::TYPE_ARCADE | machine_flags::ROT90);
