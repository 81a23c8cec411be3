// The host interface: everything the emulation core asks of the host while a machine runs.
// Header-only, so that the core calls it without linking any host's implementation.
#ifndef ZELK_LIB_OSDCORE_OSDINTERFACE_H
#define ZELK_LIB_OSDCORE_OSDINTERFACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class device_network_interface;
class device_t;
class osd_font;
class osd_midi_device;
class osd_netdev;
class running_machine;
struct input_type_entry;

namespace ui
{
class menu_item;
}

class osd_interface
{
public:
    osd_interface() = default;
    osd_interface(osd_interface const &) = delete;
    osd_interface &operator=(osd_interface const &) = delete;

    // A machine starts: the host picks its modules and opens its windows.
    virtual void init(running_machine &machine) = 0;

    // Once a frame; skip_redraw is set when this frame is not to be drawn.
    virtual void update(bool skip_redraw) = 0;
    virtual void input_update() = 0;
    virtual void set_verbose(bool print_verbose) = 0;

    virtual void init_debugger() = 0;
    // firststop is set the first time the debugger stops the machine.
    virtual void wait_for_debugger(device_t &device, bool firststop) = 0;

    virtual void update_audio_stream(std::int16_t const *buffer, int samples_this_frame) = 0;
    virtual void set_mastervolume(int attenuation) = 0;
    virtual bool no_sound() = 0;

    virtual void customize_input_type_list(std::vector<input_type_entry> &typelist) = 0;

    virtual void add_audio_to_recording(std::int16_t const *buffer, int samples_this_frame) = 0;
    virtual std::vector<ui::menu_item> get_slider_list() = 0;

    virtual std::unique_ptr<osd_font> font_alloc() = 0;
    // Pairs of (family name, display name); false when the provider lists nothing.
    virtual bool get_font_families(std::string const &font_path,
                                   std::vector<std::pair<std::string, std::string>> &result) = 0;

    // A command-line command that the host may own; false when it is not the host's.
    virtual bool execute_command(char const *command) = 0;

    virtual std::unique_ptr<osd_midi_device> create_midi_device() = 0;

    // The host network adapter with that number in the host's adapter list, opened for the
    // device and polled rate times a second; null when there is none.
    virtual std::unique_ptr<osd_netdev> open_netdev(int id, device_network_interface *ifdev, int rate) = 0;

    // Whether the machine's video is shown: false under video mode "none" and on a host without
    // video.
    virtual bool video_shown() const = 0;

protected:
    // Nobody destroys a host through this interface: the program owns the concrete object.
    virtual ~osd_interface() = default;
};

#endif
