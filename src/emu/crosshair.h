// Light-gun crosshairs drawn over the screens.
//
// One crosshair per player. At start the manager marks the players whose input fields have a
// crosshair axis; every vblank of the first screen it reads their positions from those fields,
// pulses the brightness and, in automatic mode, hides a crosshair that has not moved for a while.
// When the video core finishes a screen it draws the visible crosshairs of that screen into the
// screen's container. A picture is a PNG on "crosshairpath" or a built-in ring in the player's
// colour. Modes, pictures and the hiding delay persist per system under "crosshairs"; picture
// names come from files other users may write, so a name with a folder separator is never opened.
#ifndef ZELK_EMU_CROSSHAIR_H
#define ZELK_EMU_CROSSHAIR_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class render_container;
class render_texture;
class running_machine;
class screen_device;

namespace util::xml
{
class data_node;
}

enum class config_level : int;
enum class config_type : int;

constexpr u8 CROSSHAIR_MODE_OFF = 0;  // never drawn
constexpr u8 CROSSHAIR_MODE_ON = 1;   // always drawn
constexpr u8 CROSSHAIR_MODE_AUTO = 2; // drawn while moving
constexpr int CROSSHAIR_MAX_PLAYERS = 10;
constexpr u16 CROSSHAIR_DEFAULT_AUTO_TIME = 15; // in units of 12 vblanks
constexpr u16 CROSSHAIR_MAX_AUTO_TIME = 50;

class render_crosshair
{
public:
    // Shown on the machine's first screen, or on none.
    render_crosshair(running_machine &machine, int player);
    ~render_crosshair();
    render_crosshair(render_crosshair const &) = delete;
    render_crosshair &operator=(render_crosshair const &) = delete;

    int player() const noexcept { return m_player; }
    bool is_used() const noexcept { return m_used; }
    u8 mode() const noexcept { return m_mode; }
    bool is_visible() const noexcept { return m_visible; }
    screen_device *screen() const noexcept { return m_screen; }
    // Drawn over every screen, whatever screen() says.
    bool all_screens() const noexcept { return m_all_screens; }
    float x() const noexcept { return m_x; }
    float y() const noexcept { return m_y; }
    std::string const &bitmap_name() const noexcept { return m_name; }
    bitmap_argb32 const &bitmap() const noexcept { return m_bitmap; }
    render_texture *texture() const noexcept { return m_texture; }

    void set_used(bool used) noexcept { m_used = used; }
    // Visible at once in CROSSHAIR_MODE_ON, hidden otherwise until it moves.
    void set_mode(u8 mode) noexcept
    {
        m_mode = mode;
        m_visible = mode == CROSSHAIR_MODE_ON;
    }
    void set_visible(bool visible) noexcept { m_visible = visible; }
    void set_screen(screen_device *screen) noexcept { m_screen = screen; }
    void set_all_screens(bool all) noexcept { m_all_screens = all; }

    // A picture name without ".png"; empty, or one with a folder separator, gives the default
    // picture. The picture is rebuilt when the stored name changes.
    void set_bitmap_name(std::string_view name);
    // The default picture, unless it is already shown.
    void set_default_bitmap();

    // Reads the position from the player's crosshair fields.
    void update_position();
    // Automatic mode: shown on movement, hidden after auto_time * 12 + 2 still vblanks.
    void animate(u16 auto_time);
    void draw(render_container &container, u8 fade);

    // Whether a picture name may be opened: never one that reaches into other folders.
    static bool acceptable_name(std::string_view name) noexcept;

private:
    void create_bitmap();
    bool load_picture(char const *searchpath, std::string const &filename);

    running_machine &m_machine;
    int m_player;
    bool m_used = false;
    u8 m_mode = CROSSHAIR_MODE_OFF;
    bool m_visible = false;
    bitmap_argb32 m_bitmap;
    render_texture *m_texture = nullptr;
    screen_device *m_screen = nullptr;
    bool m_all_screens = false;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_last_x = 0.0f;
    float m_last_y = 0.0f;
    u16 m_time = 0;
    std::string m_name;
};

class crosshair_manager
{
public:
    explicit crosshair_manager(running_machine &machine);
    ~crosshair_manager();
    crosshair_manager(crosshair_manager const &) = delete;
    crosshair_manager &operator=(crosshair_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Adds the quads of the visible crosshairs that belong to the screen to its container.
    void render(screen_device &screen);

    // Throws std::out_of_range for a player outside 0 to 9, and once the crosshairs are gone.
    render_crosshair &get_crosshair(int player);
    bool usage() const noexcept { return m_usage; }
    u16 auto_time() const noexcept { return m_auto_time; }
    void set_auto_time(u16 auto_time) noexcept { m_auto_time = auto_time; }
    // The grey level of this frame's crosshair colour.
    u8 fade() const noexcept { return m_fade; }

private:
    void exit();
    void animate(screen_device &screen, bool vblank_state);
    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);

    running_machine &m_machine;
    bool m_usage = false;
    std::array<std::unique_ptr<render_crosshair>, CROSSHAIR_MAX_PLAYERS> m_crosshair;
    u8 m_fade = 0;
    u8 m_animation_counter = 0;
    u16 m_auto_time = CROSSHAIR_DEFAULT_AUTO_TIME;
};

#endif
