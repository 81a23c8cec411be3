#include "recordingmodules.h"

#include "osd/modules/debugger/debug_module.h"
#include "lib/osdcore/font_module.h"
#include "osd/modules/input_module.h"
#include "osd/modules/midi_module.h"
#include "osd/modules/monitor_module.h"
#include "osd/modules/netdev_module.h"
#include "osd/modules/output_module.h"
#include "osd/modules/sound_module.h"

#include "lib/util/options.h"

#include <deque>
#include <stdexcept>

namespace zelk::test
{

std::vector<std::string> &module_log()
{
    // Created on first use and shared by every module and host, so entries pile up across tests
    // until a caller clears them.
    static std::vector<std::string> log;
    return log;
}

namespace
{

void note(std::string what, osd_module const &module)
{
    module_log().push_back(what + " " + module.kind() + " " + module.name());
}

// Base of every recording module: the probes and the init and exit pair.
template <class Base> class recording : public Base
{
public:
    // The base is built before m_recipe, so its strings have to come from the parameter, not from
    // the member.
    explicit recording(module_recipe const &recipe) : Base(recipe.kind.c_str(), recipe.name.c_str()), m_recipe(recipe)
    {
    }

    // The counter rises after the comparison, so only the first call gives the registration
    // answer. With probe_at_registration true and probe_later false the answers run true, false,
    // false.
    bool probe() override { return m_probes++ == 0 ? m_recipe.probe_at_registration : m_recipe.probe_later; }
    int init(osd_options const &) override
    {
        note("init", *this);
        return 0;
    }
    void exit() override { note("exit", *this); }

private:
    module_recipe m_recipe;
    int m_probes = 0;
};

// osd_module's constructor is protected: a kind base that only forwards it.
class plain_base : public osd_module
{
protected:
    // Being protected is enough, since recording derives from this class and calls it from its own
    // constructor.
    plain_base(char const *kind, char const *name) : osd_module(kind, name) {}
};

class rec_monitor : public recording<monitor_module>
{
public:
    using recording::recording;
    std::shared_ptr<osd_monitor_info> monitor_from_handle(std::uint64_t) override { return nullptr; }
    std::shared_ptr<osd_monitor_info> monitor_from_rect(osd_rect const &) override { return nullptr; }
    std::shared_ptr<osd_monitor_info> monitor_from_window(SDL_Window *) override { return nullptr; }
    std::shared_ptr<osd_monitor_info> pick_monitor(core_options const &, int) override { return nullptr; }
};

class rec_input : public recording<input_module>
{
public:
    using recording::recording;
    void input_init(osd::input_manager &) override { note("input_init", *this); }
    // Polls leave no entry, so the log does not depend on how often the machine polls.
    void poll_if_necessary(running_machine &) override {}
    void pause() override { note("pause", *this); }
    void resume() override { note("resume", *this); }
};

// The osd_module part comes through plain_base alone, and font_module is a separate interface
// beside it. A second osd_module base would make the conversion in note ambiguous.
class rec_font : public recording<plain_base>, public font_module
{
public:
    using recording::recording;
    std::unique_ptr<osd_font> font_alloc() override
    {
        note("font_alloc", *this);
        // The request is logged, but the caller gets no font.
        return nullptr;
    }
    bool get_font_families(std::string const &, std::vector<std::pair<std::string, std::string>> &result) override
    {
        result.emplace_back("family", "Family");
        return true;
    }
};

class rec_sound : public recording<plain_base>, public sound_module
{
public:
    using recording::recording;
    // Replaces the template's init to log the settings as they stand at this moment, so a rate or
    // latency set later does not show.
    int init(osd_options const &) override
    {
        module_log().push_back("init sound " + name() + " rate " + std::to_string(m_sample_rate) + " latency " +
                               std::to_string(m_audio_latency));
        return 0;
    }
    // The flag is written as 0 or 1, as in "audio throttled 1 samples 800".
    void update_audio_stream(bool is_throttled, std::int16_t const *, int samples_this_frame) override
    {
        module_log().push_back("audio throttled " + std::to_string(is_throttled) + " samples " +
                               std::to_string(samples_this_frame));
    }
    void set_mastervolume(int attenuation) override { module_log().push_back("volume " + std::to_string(attenuation)); }
};

class rec_debug : public recording<plain_base>, public debug_module
{
public:
    using recording::recording;
    void init_debugger(running_machine &) override { note("init_debugger", *this); }
    void wait_for_debugger(device_t &, bool) override { note("wait_for_debugger", *this); }
    void debugger_update() override { note("debugger_update", *this); }
};

// Adds no entries of its own; the log shows just init and exit for it.
class rec_netdev : public recording<plain_base>, public netdev_module
{
public:
    using recording::recording;
};

class rec_midi : public recording<plain_base>, public midi_module
{
public:
    using recording::recording;
    std::unique_ptr<osd_midi_device> create_midi_device() override { return nullptr; }
    void list_midi_devices() override { note("list_midi_devices", *this); }
};

class rec_output : public recording<plain_base>, public output_module
{
public:
    using recording::recording;
    void notify(char const *outname, std::int32_t value) override
    {
        // A null name is written as "(null)", since building a string from a null pointer is
        // undefined. A typical entry is "notify lamp0 1 without machine".
        module_log().push_back(std::string("notify ") + (outname ? outname : "(null)") + " " + std::to_string(value) +
                               (machine() ? " with machine" : " without machine"));
    }
};

// Creators are plain functions: each takes the next waiting recipe.
std::deque<module_recipe> &pending_recipes()
{
    static std::deque<module_recipe> recipes;
    return recipes;
}

std::unique_ptr<osd_module> make_recording_module()
{
    // Copied before the pop, which destroys the element that front refers to. The queue must not
    // be empty here.
    module_recipe const recipe = pending_recipes().front();
    pending_recipes().pop_front();
    std::string const &kind = recipe.kind;
    if (kind == "monitorprovider")
        return std::make_unique<rec_monitor>(recipe);
    // Four input kinds share one class; their log entries still differ, because kind and name come
    // from the recipe.
    if (kind == "keyboardprovider" || kind == "mouseprovider" || kind == "lightgunprovider" ||
        kind == "joystickprovider")
        return std::make_unique<rec_input>(recipe);
    if (kind == "uifontprovider")
        return std::make_unique<rec_font>(recipe);
    if (kind == "sound")
        return std::make_unique<rec_sound>(recipe);
    if (kind == "debugger")
        return std::make_unique<rec_debug>(recipe);
    if (kind == "netdevprovider")
        return std::make_unique<rec_netdev>(recipe);
    if (kind == "midiprovider")
        return std::make_unique<rec_midi>(recipe);
    if (kind == "output")
        return std::make_unique<rec_output>(recipe);
    // The recipe has already left the queue by now, so an unknown kind does not hold up the ones
    // behind it.
    throw std::logic_error("no recording module of kind " + kind);
}

} // namespace

module_recording_host::module_recording_host(windows_options &options, std::vector<module_recipe> modules)
    : windows_osd_interface(options), m_modules(std::move(modules))
{
}

std::vector<module_type> module_recording_host::module_creators() const
{
    std::vector<module_type> creators;
    for (auto const &recipe : m_modules)
    {
        // Every call queues all recipes again, although the method is const, so each list returned
        // has to be used up before the next is asked for. For sounds "a" and "b" the list starts
        // with the same pointer twice: the first call makes "a", the second "b".
        pending_recipes().push_back(recipe);
        creators.push_back(&make_recording_module);
    }
    // The qualified name reaches the base class's list; without it the method would call itself
    // without end.
    for (module_type const creator : windows_osd_interface::module_creators())
        creators.push_back(creator);
    return creators;
}

bool module_recording_host::video_init()
{
    module_log().push_back("video_init");
    // The attempt is logged even when fail_video makes it fail, so the flag must be set before
    // video_init runs.
    return !fail_video;
}

void module_recording_host::video_exit()
{
    module_log().push_back("video_exit");
}

} // namespace zelk::test
