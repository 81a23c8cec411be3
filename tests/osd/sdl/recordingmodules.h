// Host modules for tests: one of every kind, each writing what it is asked into one shared log,
// and a host over the real classes that registers them ahead of the program's own modules.
#ifndef ZELK_TESTS_OSD_WINDOWS_RECORDINGMODULES_H
#define ZELK_TESTS_OSD_WINDOWS_RECORDINGMODULES_H

#include "osd/sdl/winmain.h"

#include <string>
#include <vector>

namespace zelk::test
{

// Every call of a recording module, as "<what> <kind> <name>".
std::vector<std::string> &module_log();

struct module_recipe
{
    std::string kind;
    std::string name;
    // Probes after the first (the registration's) fail: for the listing commands' re-probe.
    bool probe_later = true;
    bool probe_at_registration = true;
};

// A windows_osd_interface that registers the given modules before the program's own list, and
// records its video layer's calls.
class module_recording_host : public windows_osd_interface
{
public:
    module_recording_host(windows_options &options, std::vector<module_recipe> modules);

    bool video_init() override;
    void video_exit() override;

    osd_watchdog *watchdog() const noexcept { return m_watchdog.get(); }
    using osd_common_t::update_option;

    bool fail_video = false;

protected:
    std::vector<module_type> module_creators() const override;

private:
    std::vector<module_recipe> m_modules;
};

} // namespace zelk::test

#endif
