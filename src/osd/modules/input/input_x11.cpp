// The pointer as a light gun: its position within the first window's client area, or, with
// two guns sharing the pointer, the position of each gun's own button presses.
#include "osd/modules/input_common.h"
#include "input_pointer.h"
#include "osd/modules/moduledefs.h"

#include "osd/modules/osdopts.h"

#include <SDL.h>

#include <array>
#include <memory>
#include <string>

namespace
{

// v within [lo, hi] to -65536..65536; an empty range leaves v as it is.
int normalise_position(int v, int lo, int hi) noexcept
{
    // This also keeps the divisions below from dividing by zero, since the centre then lies
    // strictly between lo and hi.
    if (lo >= hi)
        return v;
    // For 0 to 640 the centre is 320: 480 gives 32768, 160 gives -32768, and positions outside the
    // range are held at the ends.
    double const centre = (double(hi) + double(lo)) * 0.5;
    if (v >= centre)
    {
        double const r = (v - centre) * 65536.0 / (hi - centre);
        return r > 65536.0 ? 65536 : int(r);
    }
    double const r = (centre - v) * 65536.0 / (centre - lo);
    return r > 65536.0 ? -65536 : -int(r);
}

bool first_client_area(osd_rect &client)
{
    // The hook may be unset, which counts as having no window.
    input_window_hooks const &layer = input_window_layer();
    return layer.first_window_client && layer.first_window_client(client);
}

// A single gun follows the pointer on every poll. With a shared pointer, the position changes only
// when one of the gun's own buttons is pressed.
class x11_lightgun_device : public event_based_device<mouse_button_args>
{
public:
    x11_lightgun_device(input_module_base &module, std::string const &name, bool shared_axis, int index)
        : event_based_device(module, DEVICE_CLASS_LIGHTGUN, name, name), m_shared_axis(shared_axis), m_gun_index(index)
    {
    }

    void poll() override
    {
        event_based_device::poll();
        // The position belongs to the last press here, so following the pointer would overwrite
        // it.
        if (m_shared_axis)
            return;
        osd_rect client;
        if (!first_client_area(client))
        {
            // Without a window the gun rests at the centre.
            m_x = m_y = 0;
            return;
        }
        int x = 0, y = 0;
        osd::pointer_position(x, y);
        // The window's corner is taken off first: with left 100 and width 800, a pointer at 500
        // becomes 400, the centre, and gives 0.
        m_x = normalise_position(x - client.left, 0, client.width);
        m_y = normalise_position(y - client.top, 0, client.height);
    }

    void reset() override
    {
        m_x = m_y = 0;
        m_buttons.fill(0);
    }

    int *x() noexcept { return &m_x; }
    int *y() noexcept { return &m_y; }
    unsigned char *button(int i) noexcept { return &m_buttons[std::size_t(i)]; }

protected:
    void process_event(mouse_button_args &event) override
    {
        int button = event.button_index;
        if (button < 0 || button >= int(m_buttons.size()))
            return;
        if (m_shared_axis)
        {
            // Left and right belong to the first gun, middle and X to the second.
            if (button > 3 || (button >> 1) != m_gun_index)
                return;
            // Buttons 2 and 3 become 0 and 1, so each gun uses its own first two entries.
            button &= 1;
        }
        m_buttons[std::size_t(button)] = event.is_down == 1 ? 0x80 : 0x00;
        // A release changes the button alone and leaves the aim where the press put it.
        if (!m_shared_axis || event.is_down != 1)
            return;
        // Event positions are already in client coordinates.
        if (osd_rect client; first_client_area(client))
        {
            m_x = normalise_position(event.x, 0, client.width);
            m_y = normalise_position(event.y, 0, client.height);
        }
    }

private:
    bool const m_shared_axis;
    // Compared with the button number halved, so it must be 0 or 1 when the pointer is shared.
    int const m_gun_index;
    int m_x = 0;
    int m_y = 0;
    std::array<unsigned char, 8> m_buttons{};
};

class x11_lightgun_module : public wininput_module
{
public:
    x11_lightgun_module() : wininput_module("lightgunprovider", "x11") {}

    void input_init(osd::input_manager &manager) override
    {
        set_manager(manager);
        emu_options const *const values = options();
        bool const dual = values && values->int_value("dual_lightgun") != 0;
        for (int gun = 0; gun < (dual ? 2 : 1); ++gun)
        {
            std::string const name = "X11 Gun " + std::to_string(gun + 1);
            // The device count is read before the new device is added, giving 0 for the first gun
            // and 1 for the second.
            auto &device =
                create_device(manager, std::make_unique<x11_lightgun_device>(*this, name, dual, int(devices().size())));
            osd::add_pointer_items(*device.device(), device.x(), device.y(), device.button(0));
        }
    }

    bool handle_input_event(input_event event, void *data) override
    {
        if (!input_enabled() || !lightgun_enabled() || event != MOUSE_BUTTON || !data)
            return false;
        // Each gun gets every button event; with two guns, process_event drops those that belong
        // to the other.
        queue_to_devices<x11_lightgun_device>(*static_cast<mouse_button_args const *>(data));
        return true;
    }
};

} // namespace

module_type const LIGHTGUN_X11 = &module_creator<x11_lightgun_module>;
