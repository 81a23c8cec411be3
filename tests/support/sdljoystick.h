// The outside peer for host input: SDL's virtual joysticks, read through SDL's joystick
// interface and registered with the core as a host joystick module does it. No display or
// video driver is needed.
#ifndef ZELK_TESTS_SUPPORT_SDLJOYSTICK_H
#define ZELK_TESTS_SUPPORT_SDLJOYSTICK_H

#include "lib/osdcore/inputintf.h"

#include <cstdint>
#include <deque>
#include <string>

struct _SDL_Joystick;

namespace zelk::test
{

class sdl_virtual_joystick_module
{
public:
    static constexpr int AXES = 6;
    static constexpr int BUTTONS = 16;

    // Starts SDL's joystick subsystem without its signal handlers.
    sdl_virtual_joystick_module();
    ~sdl_virtual_joystick_module();
    sdl_virtual_joystick_module(sdl_virtual_joystick_module const &) = delete;
    sdl_virtual_joystick_module &operator=(sdl_virtual_joystick_module const &) = delete;

    bool ok() const noexcept { return m_ok; }
    std::string const &error() const noexcept { return m_error; }

    // Attaches and opens one stick of 6 axes, 16 buttons and a hat; false on failure.
    bool attach(std::uint16_t vendor, std::uint16_t product, char const *name = "Virtual Stick");
    // Every stick becomes a joystick device: its axes, buttons and hat directions under their
    // standard ids, the device id built from its vendor and product.
    void input_init(osd::input_manager &manager);

    // The stick's controls, as a user moves them; the core sees them at its next read.
    void set_axis(int stick, int axis, std::int16_t value);
    void set_button(int stick, int button, bool pressed);
    void set_hat(int stick, std::uint8_t value);

    // The value the module reports for an SDL axis position.
    static std::int32_t axis_value(std::int16_t sdl) noexcept;

private:
    struct item
    {
        _SDL_Joystick *joystick;
        int kind; // 0 axis, 1 button, 2 hat direction
        int index;
        std::uint8_t hatmask;
    };

    static std::int32_t read_item(void *device_host_data, void *item_host_data);

    bool m_ok = false;
    std::string m_error;
    std::deque<_SDL_Joystick *> m_sticks;
    std::deque<int> m_device_indexes;
    std::deque<item> m_items;
};

} // namespace zelk::test

#endif
