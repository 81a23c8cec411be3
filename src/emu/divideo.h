// The video interface: binds a device that draws into a screen to that screen before it starts.
#ifndef ZELK_EMU_DIVIDEO_H
#define ZELK_EMU_DIVIDEO_H

#include "device.h"

#include <functional>

class screen_device;

class device_video_interface : public device_interface
{
public:
    // The tag at construction: find the machine's only screen. Recognised by its text.
    static constexpr char s_unconfigured_screen_tag[] = "!!UNCONFIGURED!!";

    device_video_interface(machine_config const &mconfig, device_t &device, bool screen_required = true);
    ~device_video_interface() override;

    // Relative to the device being configured; null: the device has no screen; "": the base itself.
    void set_screen(char const *tag);

    // The bound screen, from pre-start on; null for a device that runs without one.
    screen_device *screen() const noexcept { return m_screen; }
    bool has_screen() const noexcept { return m_screen != nullptr; }

    bool screen_required() const noexcept { return m_screen_required; }
    char const *screen_tag() const noexcept { return m_screen_tag; }
    device_t &screen_base() const noexcept { return m_screen_base.get(); }

protected:
    void interface_config_complete() override;
    void interface_validity_check(validity_checker &valid) const override;
    void interface_pre_start() override;

private:
    bool unconfigured() const noexcept;
    // The screen the tag names; a device of another kind is none.
    screen_device *resolve_tag() const;

    bool const m_screen_required;
    std::reference_wrapper<device_t> m_screen_base;
    char const *m_screen_tag; // not owned
    screen_device *m_screen = nullptr;
};

#endif
