/*
 * Decides when a host input module polls its devices and when it resets them instead. Once a
 * requested poll is due, the module lets the window layer deliver its events, refreshes its class
 * flags from the input manager, and then polls or resets the devices. The modules reach the window
 * layer through one shared table of function pointers, so installing or clearing it affects them
 * all.
 */
#include "input_common.h"

// The host options are only read here, through the core's option set.
#include "osdopts.h"

namespace
{

input_window_hooks s_window_layer;

} // namespace

input_window_hooks const &input_window_layer() noexcept
{
    return s_window_layer;
}

void set_input_window_layer(input_window_hooks const &hooks) noexcept
{
    // Assigned in place, so a reference handed out earlier by input_window_layer shows the new
    // hooks.
    s_window_layer = hooks;
}

void clear_input_window_layer() noexcept
{
    s_window_layer = input_window_hooks();
}

int input_module_base::init(osd_options const &options)
{
    emu_options const &values = options;
    m_options = &options;
    m_mouse_enabled = values.int_value(emu_options::OPTION_MOUSE) != 0;
    m_lightgun_enabled = values.int_value(emu_options::OPTION_LIGHTGUN) != 0;
    if (int const result = init_internal(); result != 0)
        return result;
    m_input_paused = false;
    m_input_enabled = true;
    return 0;
}

void input_module_base::exit()
{
    // Popping one at a time fixes the order of destruction, which the vector's clear would leave
    // unspecified.
    while (!m_devices.empty())
        m_devices.pop_back();
}

void device_info::poll_module_if_necessary()
{
    m_module.poll_if_due();
}

void input_module_base::poll_if_necessary(running_machine &machine)
{
    m_machine = &machine;
    poll_if_due();
}

void input_module_base::poll_if_due()
{
    // A device that asks for a poll while one runs (a button press) gets none: the poll would
    // take the device's queue lock a second time.
    if (m_polling)
        return;
    // m_last_poll starts at the clock's epoch, so the first request with a machine is due at once.
    if (now() - m_last_poll > std::chrono::nanoseconds(9'999'999) && m_machine)
        poll(*m_machine);
}

void input_module_base::poll(running_machine &machine)
{
    // The destructor drops the flag on every way out, an exception included; left set, it would
    // block poll_if_due from then on.
    struct polling_scope
    {
        bool &flag;
        explicit polling_scope(bool &f) : flag(f) { flag = true; }
        ~polling_scope() { flag = false; }
    } const scope(m_polling);
    if (m_input_enabled)
    {
        m_last_poll = now();
        // Must come before the device loop, so that events queued during the pump are applied in
        // this same poll.
        before_poll(machine);
        if (m_manager)
        {
            m_mouse_enabled = m_manager->class_enabled(DEVICE_CLASS_MOUSE);
            m_lightgun_enabled = m_manager->class_enabled(DEVICE_CLASS_LIGHTGUN);
        }
    }
    if (should_poll_devices(machine))
    {
        for (auto const &device : m_devices)
            device->poll();
    }
    else
    {
        for (auto const &device : m_devices)
            device->reset();
    }
}

device_info &input_module_base::add_device(std::unique_ptr<device_info> device)
{
    m_devices.push_back(std::move(device));
    // Refers to the heap object, so it stays valid when the vector grows.
    return *m_devices.back();
}

bool wininput_module::should_poll_devices(running_machine &)
{
    if (!input_enabled())
        return false;
    if (m_global_inputs_enabled)
        return true;
    input_window_hooks const &layer = input_window_layer();
    return layer.has_focus && layer.has_focus();
}

void wininput_module::before_poll(running_machine &machine)
{
    input_window_hooks const &layer = input_window_layer();
    if (layer.process_events_periodic)
        layer.process_events_periodic(machine);
}

bool wininput_module::should_hide_mouse()
{
    input_window_hooks const &layer = input_window_layer();
    if (!layer.has_focus || !layer.has_focus())
        return false;
    if (layer.is_windowed && layer.is_windowed() && layer.first_window_has_menu && layer.first_window_has_menu())
        return false;
    if (!input_enabled() || input_paused())
        return false;
    return mouse_enabled() || lightgun_enabled();
}

bool wininput_module::handle_input_event(input_event, void *)
{
    return false;
}
