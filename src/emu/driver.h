// The root device of every system: ties the system's record to the device model, starts last
// and runs the system's own start and reset hooks.
#ifndef ZELK_EMU_DRIVER_H
#define ZELK_EMU_DRIVER_H

#include "device.h"
#include "devdelegate.h"

#include <array>
#include <string>
#include <vector>

class game_driver;

using driver_callback_delegate = delegate<void()>;

class driver_device : public device_t
{
public:
    enum callback_type
    {
        START_MACHINE = 0,
        RESET_MACHINE = 1,
        START_VIDEO = 2
    };

    driver_device(machine_config const &mconfig, device_type type, char const *tag);
    ~driver_device() override;

    game_driver const &system() const noexcept { return *m_system; }

    // Replaces one of the machine start, machine reset or video start hooks.
    static void static_set_callback(device_t &device, callback_type type, driver_callback_delegate callback);

    // The system's ROM search path: its own name, then its parents', nearest first.
    std::vector<std::string> searchpath() const override { return m_searchpath; }

    // The initialisation of a system that has none of its own.
    void empty_init() {}

    u8 flip_screen_x() const noexcept { return m_flip_screen_x; }
    u8 flip_screen_y() const noexcept { return m_flip_screen_y; }
    void flip_screen_set(int on);
    void flip_screen_x_set(int on);
    void flip_screen_y_set(int on);
    void updateflip();

    // Interrupt functions for a configuration's VBLANK and periodic interrupts: each changes one
    // input line of the device, which must execute.
    void nmi_line_pulse(device_t &device);
    void nmi_line_assert(device_t &device);
    void irq0_line_hold(device_t &device);
    void irq1_line_hold(device_t &device);
    void irq2_line_hold(device_t &device);
    void irq3_line_hold(device_t &device);
    void irq4_line_hold(device_t &device);
    void irq5_line_hold(device_t &device);
    void irq6_line_hold(device_t &device);
    void irq7_line_hold(device_t &device);
    void irq0_line_assert(device_t &device);
    void irq1_line_assert(device_t &device);
    void irq2_line_assert(device_t &device);
    void irq3_line_assert(device_t &device);
    void irq4_line_assert(device_t &device);
    void irq5_line_assert(device_t &device);
    void irq6_line_assert(device_t &device);
    void irq7_line_assert(device_t &device);
    int flip_screen() const noexcept { return m_flip_screen_x; }

protected:
    // The system's hooks, in the order they run at start and at reset.
    virtual void driver_start();
    virtual void machine_start();
    virtual void sound_start();
    virtual void video_start();
    virtual void driver_reset();
    virtual void machine_reset();
    virtual void sound_reset();
    virtual void video_reset();

    tiny_rom_entry const *device_rom_region() const override;
    void device_add_mconfig(machine_config &config) override;
    ioport_constructor device_input_ports() const override;
    void device_start() override;
    void device_reset_after_children() override;

private:
    static driver_device &downcast_driver(device_t &device);
    void postdevice_init();
    void set_global_flip(int attributes);

    game_driver const *m_system;
    std::vector<std::string> m_searchpath;
    std::array<driver_callback_delegate, 3> m_driver_callbacks;
    u8 m_flip_screen_x = 0;
    u8 m_flip_screen_y = 0;
};

// Declares a system's root type record, reached through its game_driver and never registered.
#define DEFINE_DRIVER_TYPE(Type, Class, ShortName, FullName, ...)                                                      \
    emu::detail::device_type_impl_base const Type(emu::detail::device_type_impl_base::driver_tag(),                    \
                                                  std::type_identity<Class>(), ShortName, FullName,                    \
                                                  emu::detail::project_relative(__FILE__) __VA_OPT__(, ) __VA_ARGS__)

#endif
