// The base of the host input modules that poll devices, and of those that also take events
// from the host's windows.
//
// A module polls its devices at most once every 10 ms: every caller goes through
// poll_if_necessary. A window module polls only while one of the program's windows has the
// keyboard focus; otherwise it resets its devices, so that they read as released. The window
// layer reaches the modules through handle_input_event, and the modules reach the window
// layer through the small table of input_window_hooks, which the window layer fills while its
// windows exist: without it a module sees no focus and pumps nothing.
#ifndef ZELK_OSD_MODULES_INPUT_COMMON_H
#define ZELK_OSD_MODULES_INPUT_COMMON_H

#include "input_module.h"

#include "osdrect.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class input_module_base;
struct SDL_Window;

// What the window layer tells the input modules, and what the data pointer points to.
enum input_event
{
    IEV_KEY_DOWN = 0,       // key_message_args; a key press that is not a repeat
    IEV_KEY_UP = 1,         // key_message_args
    IEV_RAW_INPUT = 2,      // never sent on this host
    IEV_DEVICE_ADDED = 3,   // the SDL_Event of the joystick or controller
    IEV_DEVICE_REMOVED = 4, // the SDL_Event of the joystick or controller
    IEV_MOUSE_BUTTON = 5,   // mouse_button_args

    // The names the input modules use.
    KEYDOWN = IEV_KEY_DOWN,
    KEYUP = IEV_KEY_UP,
    RAWINPUT = IEV_RAW_INPUT,
    ARRIVAL = IEV_DEVICE_ADDED,
    REMOVAL = IEV_DEVICE_REMOVED,
    MOUSE_BUTTON = IEV_MOUSE_BUTTON
};

struct key_message_args
{
    int key_event = 0;            // 0 down, 1 up
    std::int32_t virtual_key = 0; // the SDL keycode
    std::int32_t scan_code = 0;   // the SDL scancode
    std::uint16_t modifiers = 0;  // the SDL key modifiers
};

struct mouse_button_args
{
    int button_index = 0; // 0 left, 1 right, 2 middle, 3 either X button
    int is_down = 0;      // 1 press, 0 release
    int x = 0;            // client coordinates
    int y = 0;
};

// The window layer as the input modules see it. Each entry may be null; a null entry answers
// false or does nothing.
struct input_window_hooks
{
    bool (*has_focus)() = nullptr;                                // one of our windows has the focus
    void (*process_events_periodic)(running_machine &) = nullptr; // pump unless it ran lately
    bool (*first_window_has_menu)() = nullptr;                    // false without a window
    bool (*is_windowed)() = nullptr;                              // the video configuration is windowed
    // The first window's outer rectangle and its client area, in desktop pixels; false
    // without a window.
    bool (*first_window_rect)(osd_rect &) = nullptr;
    bool (*first_window_client)(osd_rect &) = nullptr;
    SDL_Window *(*first_window)() = nullptr; // null without a window
};

// The table in use; empty until the window layer installs one.
input_window_hooks const &input_window_layer() noexcept;
void set_input_window_layer(input_window_hooks const &hooks) noexcept;
void clear_input_window_layer() noexcept;

// One host device of a module.
class device_info
{
public:
    device_info(input_module_base &module, input_device_class devclass, std::string name, std::string id)
        : m_module(module), m_devclass(devclass), m_name(std::move(name)), m_id(std::move(id))
    {
    }
    device_info(device_info const &) = delete;
    device_info &operator=(device_info const &) = delete;
    virtual ~device_info() = default;

    virtual void poll() {}
    // Clears the device's state: every key and button released.
    virtual void reset() = 0;

    input_module_base &module() const noexcept { return m_module; }
    input_device_class device_class() const noexcept { return m_devclass; }
    std::string const &name() const noexcept { return m_name; }
    std::string const &id() const noexcept { return m_id; }
    osd::input_device *device() const noexcept { return m_device; }
    void set_device(osd::input_device *device) noexcept { m_device = device; }
    // Polls the owning module when its last poll is 10 ms old; the item getters call it.
    void poll_module_if_necessary();

private:
    input_module_base &m_module;
    input_device_class const m_devclass;
    std::string const m_name;
    std::string const m_id;
    osd::input_device *m_device = nullptr;
};

// A device fed by events from the window layer: they wait in a queue of at most 20, the
// oldest dropped first, and are applied in order by the next poll, under the queue's lock.
template <typename Event> class event_based_device : public device_info
{
public:
    static constexpr std::size_t MAX_QUEUED = 20;

    using device_info::device_info;

    void poll() override
    {
        std::lock_guard<std::mutex> const lock(m_lock);
        while (!m_events.empty())
        {
            process_event(m_events.front());
            m_events.pop_front();
        }
    }

    void queue_events(Event const *events, std::size_t count)
    {
        std::lock_guard<std::mutex> const lock(m_lock);
        for (std::size_t i = 0; i < count; ++i)
            m_events.push_back(events[i]);
        while (m_events.size() > MAX_QUEUED)
            m_events.pop_front();
    }

protected:
    virtual void process_event(Event &event) = 0;

private:
    std::deque<Event> m_events;
    std::mutex m_lock;
};

class input_module_base : public input_module
{
public:
    using clock = std::chrono::system_clock;

    // Reads "mouse" and "lightgun", then init_internal; a non-zero result is returned and
    // leaves input disabled.
    int init(osd_options const &options) override;
    // Destroys the devices, last first.
    void exit() override;
    void pause() override { m_input_paused = true; }
    void resume() override { m_input_paused = false; }
    // Polls when more than 9,999,999 ns have passed since the last poll.
    void poll_if_necessary(running_machine &machine) override;
    // The same for the machine last given; nothing before one was.
    void poll_if_due();

    virtual void poll(running_machine &machine);
    virtual bool should_poll_devices(running_machine &machine) = 0;
    virtual void before_poll(running_machine &machine) { (void)machine; }

    bool input_enabled() const noexcept { return m_input_enabled; }
    bool input_paused() const noexcept { return m_input_paused; }
    bool mouse_enabled() const noexcept { return m_mouse_enabled; }
    bool lightgun_enabled() const noexcept { return m_lightgun_enabled; }
    osd_options const *options() const noexcept { return m_options; }
    std::vector<std::unique_ptr<device_info>> const &devices() const noexcept { return m_devices; }

    // The machine the module polls for; the host sets it before input_init, and every
    // poll_if_necessary keeps it. Only passed on, never read.
    void set_machine(running_machine &machine) noexcept { m_machine = &machine; }
    running_machine *machine() const noexcept { return m_machine; }
    // The core's input system as input_init gave it; null before.
    osd::input_manager *manager() const noexcept { return m_manager; }

protected:
    using input_module::input_module;

    // Every input_init keeps the manager, whose class flags each poll reads.
    void set_manager(osd::input_manager &manager) noexcept { m_manager = &manager; }
    // Adds the device to the core (its name and id) and to the list, last.
    template <typename Device> Device &create_device(osd::input_manager &manager, std::unique_ptr<Device> device)
    {
        Device &result = *device;
        result.set_device(&manager.add_device(result.device_class(), result.name(), result.id(), &result));
        add_device(std::move(device));
        return result;
    }

    virtual int init_internal() { return 0; }
    // The system clock; tests replace it.
    virtual clock::time_point now() const { return clock::now(); }

    device_info &add_device(std::unique_ptr<device_info> device);

private:
    bool m_input_enabled = false;
    bool m_mouse_enabled = false;
    bool m_lightgun_enabled = false;
    bool m_input_paused = false;
    osd_options const *m_options = nullptr;
    std::vector<std::unique_ptr<device_info>> m_devices;
    clock::time_point m_last_poll{};
    running_machine *m_machine = nullptr;
    osd::input_manager *m_manager = nullptr;
    bool m_polling = false;
};

// The item getters: a device's item reads one value of the device's own state.
template <typename T> std::int32_t generic_axis_get_state(void *device, void *item);
template <typename T> std::int32_t generic_button_get_state(void *device, void *item);

template <> inline std::int32_t generic_axis_get_state<int>(void *device, void *item)
{
    static_cast<device_info *>(device)->poll_module_if_necessary();
    return *static_cast<int const *>(item);
}

template <> inline std::int32_t generic_button_get_state<unsigned char>(void *device, void *item)
{
    static_cast<device_info *>(device)->poll_module_if_necessary();
    return (*static_cast<unsigned char const *>(item) & 0x80) ? 1 : 0;
}

// The modules that take events from the host's windows.
class wininput_module : public input_module_base
{
public:
    // False without input; true when global inputs are on, else while a window has the focus.
    bool should_poll_devices(running_machine &machine) override;
    // Lets the window layer pump its queue unless it did within the last 1/8 s.
    void before_poll(running_machine &machine) override;

    // True only with the focus, no menu on a windowed first window, input enabled and not
    // paused, and "mouse" or "lightgun" on.
    virtual bool should_hide_mouse();
    // True when the module consumed the event; this one consumes nothing.
    virtual bool handle_input_event(input_event event, void *data);

protected:
    using input_module_base::input_module_base;

    // Queues the event into every device of the type.
    template <typename Device, typename Event> void queue_to_devices(Event const &event)
    {
        for (auto const &device : devices())
        {
            if (auto *const target = dynamic_cast<Device *>(device.get()))
                target->queue_events(&event, 1);
        }
    }

    bool m_global_inputs_enabled = false;
};

#endif
