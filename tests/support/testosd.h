// A host interface for tests of the core and the front end: it records what it is asked and
// answers commands from a list, with no modules, windows or sound behind it.
#ifndef ZELK_TESTS_SUPPORT_TESTOSD_H
#define ZELK_TESTS_SUPPORT_TESTOSD_H

#include "lib/osdcore/osdinterface.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test
{

class test_osd_interface : public osd_interface
{
public:
    ~test_osd_interface() override = default;

    void init(running_machine &) override { calls.push_back("init"); }
    void update(bool) override { calls.push_back("update"); }
    void input_update() override { calls.push_back("input_update"); }
    void set_verbose(bool print_verbose) override
    {
        calls.push_back(print_verbose ? "set_verbose 1" : "set_verbose 0");
    }
    void init_debugger() override { ++debugger_inits; }
    // The scripted front end when set; else, as the front end without an interface, the
    // visible CPU resumes at once.
    void wait_for_debugger(device_t &device, bool firststop) override;
    void update_audio_stream(std::int16_t const *buffer, int frames) override
    {
        ++audio_updates;
        audio.insert(audio.end(), buffer, buffer + 2 * frames);
    }
    void set_mastervolume(int attenuation) override { mastervolume.push_back(attenuation); }
    bool no_sound() override { return s_no_sound; }
    // The recording host: counts the calls and hands the list to the hook, if any.
    void customize_input_type_list(std::vector<input_type_entry> &typelist) override
    {
        ++customize_calls;
        if (on_customize_input_type_list)
            on_customize_input_type_list(typelist);
    }
    void add_audio_to_recording(std::int16_t const *, int frames) override { recorded_frames += frames; }
    std::vector<ui::menu_item> get_slider_list() override;
    std::unique_ptr<osd_font> font_alloc() override;
    bool get_font_families(std::string const &, std::vector<std::pair<std::string, std::string>> &) override
    {
        return false;
    }
    bool execute_command(char const *command) override
    {
        calls.push_back(std::string("execute_command ") + command);
        if (on_command)
            on_command(command);
        return known_commands.count(command) != 0;
    }
    std::unique_ptr<osd_midi_device> create_midi_device() override;
    // The adapters registered with add_netdev, as the real host opens them.
    std::unique_ptr<osd_netdev> open_netdev(int id, device_network_interface *ifdev, int rate) override;
    bool video_shown() const override { return shows_video; }

    // Fonts: what font_alloc hands out; without a factory there is no host font, as under "none".
    std::function<std::unique_ptr<osd_font>()> font_factory;

    // A host without video, unless a test gives it some (as a video mode other than "none").
    bool shows_video = false;

    std::vector<std::string> calls;
    int debugger_inits = 0;
    std::function<void(device_t &, bool)> on_wait_for_debugger;
    // Sound: the host's answer to no_sound (read once, when a machine's sound starts), every
    // frame handed over, and each master volume.
    static inline bool s_no_sound = false;
    int audio_updates = 0;
    std::vector<std::int16_t> audio;
    long long recorded_frames = 0;
    std::vector<int> mastervolume;
    std::set<std::string> known_commands;
    std::function<void(char const *)> on_command; // may throw, to test the caller's handling
    int customize_calls = 0;
    std::function<void(std::vector<input_type_entry> &)> on_customize_input_type_list;
};

} // namespace zelk::test

#endif
