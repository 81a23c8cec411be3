// The program's real entry and front end over the empty driver and the window test systems
// (zelk_window_probe). After the first drawn frame it prints "ready" on standard output. Every
// window switches between windowed and full screen at each frame listed in ZELK_PROBE_TOGGLES
// (comma-separated), and at the first frame that finds the file ZELK_PROBE_TOGGLE_FILE names,
// which it then removes; after each switch it prints "toggled". With ZELK_PROBE_DUMP set, the
// first window's surface as drawn by its second frame is written there as 8-bit RGB. With
// "--dump-shaders <dir>" (taken out of the arguments) every shader source given to the GLSL
// compiler is written to <dir>/<n>.vert or <dir>/<n>.frag, n counting from 0. The GL entry
// points ZELK_PROBE_HIDE_GL names (comma-separated) are hidden from the OpenGL renderer. With
// "--draw-twice" every window draws its list a second time at the next frame's screen update,
// as a repaint does, before the update draws the new one. With "--soft-png <frame> <file>
// nearest|bilinear" the list the first window holds when that frame updates its screen (the
// one it drew last) is drawn by that software-renderer instance at the window's size and
// written to <file> as PNG. With ZELK_PROBE_SHOT_FILE set, every frame of the video update
// (drawn while the machine runs or waits, as during the start-up screens) that finds that file
// removes it, writes the same software drawing of the first window's list to the file
// ZELK_PROBE_SHOT_PNG names (bilinear with ZELK_PROBE_SHOT_BILINEAR set) and prints "shot".
// Its own system "winvector" is a 400 x 300 vector screen whose beam draws, every frame, a
// white stroke from (40, 150) to (360, 150) and a green one from (200, 40) to (200, 260). With
// ZELK_PROBE_VIEWS set to frame numbers (comma-separated), the bgfx views of the graphics frame
// that ran last when each of those frames updates its screen are printed on one line: "views"
// and, for each in the order run, "<id>:<target>" (the target "w" for the first window's back
// buffer, others a letter each in the order first met), then "swapped <windows>"; the next line
// is "bgfx frames <graphics frames run so far>".
// Its system "cheatsys" has RAM at 0000-0FFF of maincpu's 8-bit program space, a 256-byte region
// "user1", a cartridge slot "cart" and a 320 x 240 screen filled with the colour in RAM bytes 0, 1
// and 2 (red, green, blue). With ZELK_PROBE_CHEAT
// set to "<frame>:<description>:next|previous|default|activate" that operation of the cheat so
// described runs at that frame, as the cheat menu runs it, and every new pop-up text is printed as
// "popup: <text>". With ZELK_PROBE_SLIDER set to "<frame>:<description>:<value>" the host's slider
// so described takes that value at that frame, as the slider menu sets it.
#include "osd/sdl/winentry.h"
#include "osd/sdl/winwindow.h"

#include "osd/modules/render/bgfxgl/bgfxgl.h"
#include "osd/modules/render/drawogl.h"
#include "osd/modules/opengl/gl_shader_tool.h"
#include "osd/modules/opengl/gl_win_context.h"

#include "tests/support/filteringglcontext.h"
#include "tests/support/imagedevices.h"
#include "tests/support/runsystems.h"
#include "devices/video/vector/vector.h"
#include "tests/support/windowsoftshot.h"
#include "tests/support/windowsystems.h"

#include "frontend/cheat.h"
#include "tests/support/memorydevice.h"
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "lib/osdcore/menuitem.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/sliderstate.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

void print_bgfx_views()
{
    bgfxgl::frame_record const &record = bgfxgl::last_frame();
    std::string line = "views";
    std::vector<std::uint16_t> met;
    for (bgfxgl::view_record const &view : record.views)
    {
        std::string target = "w";
        if (view.framebuffer != bgfx::kInvalidHandle)
        {
            std::size_t const index = std::size_t(std::find(met.begin(), met.end(), view.framebuffer) - met.begin());
            if (index == met.size())
                met.push_back(view.framebuffer);
            target = std::string(1, char('a' + index));
        }
        line += " " + std::to_string(view.id) + ":" + target;
    }
    line += " swapped " + std::to_string(record.windows_swapped) + "\n";
    line += "bgfx frames " + std::to_string(bgfxgl::frame_count()) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// The frame numbers a variable lists, comma-separated.
std::set<std::uint64_t> listed_frames(char const *variable)
{
    std::set<std::uint64_t> frames;
    if (char const *const list = std::getenv(variable))
    {
        std::istringstream words(list);
        for (std::string word; std::getline(words, word, ',');)
            frames.insert(std::strtoull(word.c_str(), nullptr, 10));
    }
    return frames;
}

void dump_first_window(char const *path)
{
    if (osd_window_list().empty())
        return;
    SDL_Window *const window = osd_window_list().front()->platform_window();
    SDL_Surface *const surface = window ? SDL_GetWindowSurface(window) : nullptr;
    std::FILE *const file = surface ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return;
    for (int y = 0; y < surface->h; ++y)
    {
        auto const *row = reinterpret_cast<Uint32 const *>(static_cast<Uint8 const *>(surface->pixels) +
                                                           std::size_t(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
        {
            Uint8 rgb[3];
            SDL_GetRGB(row[x], surface->format, &rgb[0], &rgb[1], &rgb[2]);
            std::fwrite(rgb, 1, 3, file);
        }
    }
    std::fclose(file);
}

void toggle_full_screen()
{
    video_config.is_windowed = !video_config.is_windowed;
    for (std::shared_ptr<osd_window> const &window : osd_window_list())
        if (auto *const own = dynamic_cast<win_window_info *>(window.get()))
            own->set_fullscreen(!video_config.is_windowed);
}

// Takes "--dump-shaders <dir>" out of the arguments and writes each compiled source there.
void dump_shaders_to(int &argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::string(argv[i]) != "--dump-shaders")
            continue;
        std::string const folder = argv[i + 1];
        for (int k = i; k + 2 <= argc; ++k)
            argv[k] = argv[k + 2];
        argc -= 2;
        gl_set_shader_source_observer(
            [folder, count = 0](GLenum type, char const *source) mutable
            {
                std::string const name =
                    folder + "/" + std::to_string(count++) + (type == GL_VERTEX_SHADER_ARB ? ".vert" : ".frag");
                if (std::FILE *const file = std::fopen(name.c_str(), "w"))
                {
                    std::fputs(source, file);
                    std::fclose(file);
                }
            });
        return;
    }
}

// Takes "--draw-twice" out of the arguments; true when it was there.
bool take_flag(int &argc, char *argv[], char const *flag)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) != flag)
            continue;
        for (int k = i; k + 1 <= argc; ++k)
            argv[k] = argv[k + 1];
        --argc;
        return true;
    }
    return false;
}

struct soft_png_request
{
    std::uint64_t frame = 0;
    std::string file;
    bool bilinear = false;
};

// Takes "--soft-png <frame> <file> nearest|bilinear" out of the arguments; a bad one ends the
// probe with status 2.
std::optional<soft_png_request> take_soft_png(int &argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) != "--soft-png")
            continue;
        std::string const filter = i + 3 < argc ? argv[i + 3] : "";
        char *end = nullptr;
        unsigned long long const frame = i + 1 < argc ? std::strtoull(argv[i + 1], &end, 10) : 0;
        if (i + 3 >= argc || !end || *end || frame == 0 || (filter != "nearest" && filter != "bilinear"))
        {
            std::fputs("--soft-png needs <frame> <file> nearest|bilinear\n", stderr);
            std::exit(2);
        }
        soft_png_request request{frame, argv[i + 2], filter == "bilinear"};
        for (int k = i; k + 4 <= argc; ++k)
            argv[k] = argv[k + 4];
        argc -= 4;
        return request;
    }
    return std::nullopt;
}

void write_soft_png(soft_png_request const &request)
{
    zelk::test::write_window_soft_png(request.file, request.bilinear);
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    // The tests compare the systems' pictures: the start-up screens, which wait for a key, come
    // only when a test asks for them ("-noskip_gameinfo").
    options.set_default_value("skip_gameinfo", "1");
    return emulator_info::start_frontend(options, osd, args);
}

class vector_state : public zelk::test::run_state
{
public:
    using run_state::run_state;

    void vector_config(machine_config &config)
    {
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, "screen", this, 0), this));
        screen.set_type(SCREEN_TYPE_VECTOR).set_refresh_hz(60).set_size(400, 300).set_visarea(0, 399, 0, 299);
        screen.set_screen_update(*this, &vector_state::screen_update, "vector_state::screen_update");
        config.device_add("vector", VECTOR, 0);
    }

    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        auto &beam = dynamic_cast<vector_device &>(*subdevice("vector"));
        beam.clear_list();
        beam.add_point(40 << 16, 150 << 16, rgb_t(0xff, 0xff, 0xff), 0);
        beam.add_point(360 << 16, 150 << 16, rgb_t(0xff, 0xff, 0xff), 255);
        beam.add_point(200 << 16, 40 << 16, rgb_t(0x00, 0xff, 0x00), 0);
        beam.add_point(200 << 16, 260 << 16, rgb_t(0x00, 0xff, 0x00), 255);
        u32 const result = beam.screen_update(screen, bitmap, cliprect);
        if (auto const &hook = zelk::test::window_frame_hook())
            hook(machine(), ++m_frames);
        return result;
    }

private:
    std::uint64_t m_frames = 0;
};

class cheat_state : public zelk::test::run_state
{
public:
    using run_state::run_state;

    void cheat_config(machine_config &config)
    {
        auto &ram = dynamic_cast<zelk::test::test_memory_device &>(
            config.add_device(zelk::test::TEST_MEMORY_DEVICE.create(config, "maincpu", this, 0), this));
        ram.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
        ram.m_internal = [](address_map &map, int) { map(0x0000, 0x0fff).ram(); };
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, "screen", this, 0), this));
        screen.set_type(SCREEN_TYPE_RASTER).set_refresh_hz(60).set_size(320, 240).set_visarea(0, 319, 0, 239);
        screen.set_screen_update(*this, &cheat_state::screen_update, "cheat_state::screen_update");
        // A cartridge names the cheat file by its CRC ("cheatsys/XXXXXXXX").
        dynamic_cast<zelk::test::test_image_device &>(
            config.add_device(TEST_IMAGE_DEVICE.create(config, "cart", this, 0), this))
            .set_access(true, false, false);
    }

    u32 screen_update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        auto &ram = dynamic_cast<zelk::test::test_memory_device &>(*subdevice("maincpu"));
        u8 const *const bytes = static_cast<u8 const *>(ram.space_ptr(0)->get_read_ptr(0));
        bitmap.fill(rgb_t(bytes[0], bytes[1], bytes[2]), cliprect);
        if (auto const &hook = zelk::test::window_frame_hook())
            hook(machine(), ++m_frames);
        return 0;
    }

private:
    std::uint64_t m_frames = 0;
};

// The description and operation of a "<frame>:<description>:<operation>" request in the
// variable named, when that frame has come.
std::optional<std::pair<std::string, std::string>> request_at(char const *variable, std::uint64_t frame)
{
    char const *const request = std::getenv(variable);
    if (!request)
        return std::nullopt;
    std::string const text = request;
    std::size_t const first = text.find(':');
    std::size_t const last = text.rfind(':');
    if (first == std::string::npos || first == last || std::strtoull(text.c_str(), nullptr, 10) != frame)
        return std::nullopt;
    return std::make_pair(text.substr(first + 1, last - first - 1), text.substr(last + 1));
}

// Runs the operation ZELK_PROBE_CHEAT names when its frame comes.
void cheat_operation(std::uint64_t frame)
{
    cheat_manager *const cheats = zelk_machine_manager::instance()->cheat();
    auto const request = request_at("ZELK_PROBE_CHEAT", frame);
    if (!request || !cheats)
        return;
    auto const &[description, operation] = *request;
    for (auto const &entry : cheats->entries())
    {
        if (entry->description() != description)
            continue;
        if (operation == "next")
            entry->select_next_state();
        else if (operation == "previous")
            entry->select_previous_state();
        else if (operation == "default")
            entry->select_default_state();
        else if (operation == "activate")
            entry->activate();
        return;
    }
}

// Gives the host's slider ZELK_PROBE_SLIDER describes the value it names when its frame comes,
// as the slider menu does, and prints "slider: <description> <text of the new value>".
void slider_operation(running_machine &machine, std::uint64_t frame)
{
    auto const request = request_at("ZELK_PROBE_SLIDER", frame);
    if (!request)
        return;
    for (ui::menu_item const &item : machine.osd().get_slider_list())
    {
        if (item.type() != ui::menu_item_type::slider)
            continue;
        slider_state &slider = *static_cast<slider_state *>(item.ref());
        if (slider.description != request->first)
            continue;
        std::string text;
        slider.update(nullptr, std::int32_t(std::strtol(request->second.c_str(), nullptr, 10)));
        slider.update(&text, slider_no_change);
        std::printf("slider: %s %s\n", slider.description.c_str(), text.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf("slider: no %s\n", request->first.c_str());
    std::fflush(stdout);
}

void print_new_popup()
{
    static std::string shown;
    if (!std::getenv("ZELK_PROBE_CHEAT") || zelk_ui_manager::messagebox_poptext == shown)
        return;
    shown = zelk_ui_manager::messagebox_poptext;
    std::printf("popup: %s\n", shown.c_str());
    std::fflush(stdout);
}

tiny_rom_entry const vector_roms[] = {rom_end()};
// cheatsys's 256-byte region "user1", cleared.
tiny_rom_entry const cheat_roms[] = {rom_region("user1", 0x100, ROMREGION_ERASE00), rom_end()};

} // namespace

int main(int argc, char *argv[])
{
    dump_shaders_to(argc, argv);
    bool const draw_twice = take_flag(argc, argv, "--draw-twice");
    std::optional<soft_png_request> const soft_png = take_soft_png(argc, argv);
    if (char const *const hidden = std::getenv("ZELK_PROBE_HIDE_GL"))
        renderer_ogl::set_context_maker(
            [names = zelk::test::filtering_gl_context::names(hidden)](SDL_Window *window) {
                return std::make_unique<zelk::test::filtering_gl_context>(std::make_unique<win_gl_context>(window),
                                                                          names);
            });
    zelk_machine_manager::set_machine_hook(
        [](running_machine &machine)
        {
            // Unless a test asks for the start-up screens ("-noskip_gameinfo"), the systems start as
            // after a hard reset: neither the information screen nor the warnings (the window
            // systems have no sound hardware) cover their pictures.
            if (machine.options().int_value("skip_gameinfo"))
                zelk_machine_manager::instance()->set_first_run(false);
            zelk::test::add_soft_shot_trigger(machine);
            // Once the start-up screens are done, the in-game handler also draws the window systems'
            // own UI items, after the interface has emptied its container for the frame.
            machine.add_notifier(MACHINE_NOTIFY_RESET,
                                 machine_notify_delegate(
                                     [&machine]
                                     {
                                         zelk_ui_manager *const ui = zelk_machine_manager::instance()->ui();
                                         ui->set_handler(ui_callback_type::normal,
                                                         zelk_ui_manager::handler_callback_func(
                                                             [ui, &machine](render_container &container) -> u32
                                                             {
                                                                 // The handler may replace this one: nothing of it is
                                                                 // used after.
                                                                 zelk_ui_manager *const own = ui;
                                                                 running_machine &running = machine;
                                                                 u32 const result = own->handler_ingame(container);
                                                                 zelk::test::add_window_ui_items(running);
                                                                 return result;
                                                             }));
                                     }));
        });
    // The systems run until -seconds_to_run or the user ends them.
    zelk::test::run_scenario::current().exit_after = attotime::never;
    std::set<std::uint64_t> const toggles = listed_frames("ZELK_PROBE_TOGGLES");
    std::set<std::uint64_t> const view_frames = listed_frames("ZELK_PROBE_VIEWS");
    zelk::test::window_frame_hook() =
        [toggles, view_frames, draw_twice, soft_png](running_machine &machine, std::uint64_t frame)
    {
        cheat_operation(frame);
        slider_operation(machine, frame);
        print_new_popup();
        if (soft_png && frame == soft_png->frame)
            write_soft_png(*soft_png);
        if (draw_twice)
            for (std::shared_ptr<osd_window> const &window : osd_window_list())
                if (auto *const own = dynamic_cast<win_window_info *>(window.get()))
                    own->draw_video_contents(true);
        // Frames 1 and 2 have been drawn by the time frame 3 updates its screen.
        if (frame == 3)
        {
            if (char const *const dump = std::getenv("ZELK_PROBE_DUMP"))
                dump_first_window(dump);
        }
        if (view_frames.count(frame))
            print_bgfx_views();
        if (frame == 2)
        {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        char const *const trigger = std::getenv("ZELK_PROBE_TOGGLE_FILE");
        bool const asked = trigger && std::remove(trigger) == 0;
        if (toggles.count(frame) || asked)
        {
            toggle_full_screen();
            std::fputs("toggled\n", stdout);
            std::fflush(stdout);
        }
    };
    return osd_main(argc, argv, probe_frontend);
}

DEFINE_DRIVER_TYPE(WINDOW_winvector_TYPE, vector_state, "winvector", "Window Vector");
extern game_driver const driver_winvector;
game_driver const driver_winvector{WINDOW_winvector_TYPE,
                                   "0",
                                   "2024",
                                   "Test",
                                   &emu::detail::driver_machine_creator<vector_state, &vector_state::vector_config>,
                                   nullptr,
                                   nullptr,
                                   vector_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::type(machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW),
                                   "winvector"};

DEFINE_DRIVER_TYPE(WINDOW_cheatsys_TYPE, cheat_state, "cheatsys", "Cheat System");
extern game_driver const driver_cheatsys;
game_driver const driver_cheatsys{WINDOW_cheatsys_TYPE,
                                  "0",
                                  "2024",
                                  "Test",
                                  &emu::detail::driver_machine_creator<cheat_state, &cheat_state::cheat_config>,
                                  nullptr,
                                  nullptr,
                                  cheat_roms,
                                  nullptr,
                                  nullptr,
                                  machine_flags::type(machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW),
                                  "cheatsys"};
