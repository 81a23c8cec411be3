// A program built like zelk whose system plays a chosen sound graph: it is run as a real
// process with the program's own options ("samplerate", "wavwrite", "speaker_report", "speed",
// "samplepath", "sound" ...), and the files and texts it leaves are judged from outside.
//
// sound_probe SCENARIO [options...]:
//   tone      a 1 kHz sine at half scale (48 kHz) into a centred speaker "mono", for 0.5 s
//   tone_muted  the same, with the UI's mute on from the first timeslice
//   cv1000    a two-output 16 kHz source, ALL_OUTPUTS into "mono", for 0.5 s
//   tone2     the tone for 2 s, long enough for a movie's sound to outrun its lead
#include "osd/sdl/winentry.h"

#include "emu/disound.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/main.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"
#include "emu/sound.h"
#include "emu/speaker.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"
#include "tests/support/runsystems.h"
#include "tests/support/sounddevices.h"

#include "lib/osdcore/osdoutput.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

constexpr int OPTION_PRIORITY_CMDLINE = 151;

run_scenario scenario_for(std::string const &name, bool &known)
{
    known = true;
    run_scenario scenario;
    scenario.exit_after = attotime::from_msec(500);
    if (name == "tone" || name == "tone_muted" || name == "tone2")
    {
        if (name == "tone2")
            scenario.exit_after = attotime::from_seconds(2);
        scenario.configure = [](machine_config &config, device_t &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("tone", TEST_SOUND_SOURCE, 0));
            std::vector<float> sine(48);
            for (std::size_t i = 0; i < sine.size(); ++i)
                sine[i] = 0.5f * float(std::sin(2.0 * M_PI * double(i) / 48.0));
            source.m_data = {sine};
            source.add_route(0, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        };
        if (name == "tone_muted")
            // The machine lifts the UI's mute once it has started; the first timeslice sets it.
            scenario.on_machine_start = [](running_machine &machine)
            {
                machine.scheduler().timer_set(
                    attotime::zero,
                    timer_expired_delegate([&machine](s32) { machine.sound().ui_mute(true); }, "sound_probe::mute"));
            };
    }
    else if (name == "cv1000")
    {
        scenario.configure = [](machine_config &config, device_t &)
        {
            auto &source = dynamic_cast<test_sound_source &>(*config.device_add("ymz", TEST_SOUND_SOURCE, 0));
            std::vector<float> ramp(160);
            for (std::size_t i = 0; i < ramp.size(); ++i)
                ramp[i] = float(i) / 320.0f - 0.25f;
            source.set_rate(16000).set_outputs(2);
            source.m_data = {ramp};
            source.add_route(ALL_OUTPUTS, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        };
    }
    else
        known = false;
    return scenario;
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const scenario_name = zelk::test::take_probe_argument(args, "sound_probe", "SCENARIO");
    if (!scenario_name)
        return 1;
    bool known = false;
    run_scenario_scope scope(scenario_for(*scenario_name, known));
    if (!known)
    {
        osd_printf_error("unknown scenario %s\n", *scenario_name);
        return 1;
    }
    return zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name("testsys");
            return zelk::test::execute_machine_manager(options, osd);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
