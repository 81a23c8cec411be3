// The shared host core over recording modules: option help, selection, the order of start
// and exit, and forwarding to the selected modules.
#include "osd/sdl/osdcommon.h"

#include "recordingmodules.h"

#include "lib/osdcore/font_module.h"
#include "osd/modules/midi_module.h"
#include "osd/modules/osdnet.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/video.h"
#include "osd/sdl/winopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include "osd/modules/moduledefs.h"
#include "lib/osdcore/sdlvideo.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Option values are set as the command line would set them.
void set_options(windows_options &options, std::vector<std::string> words)
{
    // The first word takes the place the program name has on a real command line, so callers pass
    // the options alone. The vector is taken by value, so the insertion stays in this copy.
    words.insert(words.begin(), "zelk");
    options.parse_command_line(words, 151);
}

// The recording modules of all tests write to the one module_log(), so it is emptied before and
// after each test. Lines left over would break the comparisons of the whole log.
class HostCore : public ::testing::Test
{
protected:
    void SetUp() override { module_log().clear(); }
    void TearDown() override { module_log().clear(); }
};

TEST_F(HostCore, ProviderDescriptionsJoinTheRegisteredNames)
{
    struct
    {
        // A recipe names the option, the module and two optional flags. The last flag set to false
        // makes the module decline at registration, as "gone" does below.
        std::vector<module_recipe> modules;
        char const *description;
    } const cases[] = {
        {{}, "sound output method: sdl, portaudio or none"},
        {{{"sound", "alpha"}}, "sound output method: alpha, sdl, portaudio or none"},
        {{{"sound", "alpha"}, {"sound", "beta"}}, "sound output method: alpha, beta, sdl, portaudio or none"},
        // declined at registration: never listed
        {{{"sound", "alpha"}, {"sound", "gone", true, false}, {"sound", "beta"}},
         "sound output method: alpha, beta, sdl, portaudio or none"},
    };
    for (auto const &c : cases)
    {
        windows_options options;
        // Options and host are built anew for each case, so no case sees names registered by the
        // one before. The names from the recipes are expected ahead of the built-in ones.
        module_recording_host host(options, c.modules);
        host.register_options();
        EXPECT_STREQ(options.description("sound"), c.description);
    }
}

// Uses the real host without recording modules, so the texts name the providers it registers
// itself.
TEST_F(HostCore, RealDescriptionsAfterRegistration)
{
    windows_options options;
    windows_osd_interface host(options);
    host.register_options();
    // The order of the names is part of what is checked: "none" closes the sound list but opens
    // those for output and video. A list with one name, as for monitorprovider, has no "or".
    struct
    {
        char const *option;
        char const *description;
    } const cases[] = {
        {"keyboardprovider", "provider for keyboard input: sdl or none"},
        {"mouseprovider", "provider for mouse input: sdl or none"},
        {"lightgunprovider", "provider for lightgun input: x11 or none"},
        {"joystickprovider", "provider for joystick input: sdlgame, sdljoy or none"},
        {"uifontprovider", "provider for UI font: sdl or none"},
        {"sound", "sound output method: sdl, portaudio or none"},
        {"debugger", "debugger used: imgui, gdbstub or none"},
        {"output", "provider for output notifications: none, console or network"},
        {"video", "video output method: none, gdi, d3d, opengl or bgfx"},
        // the SDL provider, the only monitor provider that works here
        {"monitorprovider", "monitor discovery method: sdl"},
    };
    for (auto const &c : cases)
        EXPECT_STREQ(options.description(c.option), c.description) << c.option;
    // The help text shows them.
    EXPECT_NE(options.output_help().find("video output method: none, gdi, d3d, opengl or bgfx\n"), std::string::npos);
}

TEST_F(HostCore, UpdatingAMissingOptionIsALogicError)
{
    windows_options options;
    module_recording_host host(options, {});
    EXPECT_THROW(host.update_option("nosuchoption", {"a"}), std::logic_error);
    // register_options was not called here, so the option exists before registration. The text
    // before the colon is kept, and the names given replace the list after it.
    host.update_option("sound", {"x", "y", "z"});
    EXPECT_STREQ(options.description("sound"), "sound output method: x, y or z");
}

TEST_F(HostCore, SelectionByOption)
{
    // "alpha" is there twice to show that a name and the automatic choice both lead to a single
    // module. "broken" declines at registration, so asking for it must act like asking for an
    // unknown name.
    std::vector<module_recipe> const modules = {
        {"sound", "alpha"}, {"sound", "beta"}, {"sound", "alpha"}, {"sound", "broken", true, false}};
    struct
    {
        char const *value;
        // Null when no recording module may start at all, as with "none".
        char const *selected;
        char const *warning;
    } const cases[] = {
        {"auto", "init sound alpha", ""},
        {"", "init sound alpha", ""},
        {"beta", "init sound beta", ""},
        {"none", nullptr, ""},
        {"foo", "init sound alpha", "Value foo not supported for option sound - falling back to auto\n"},
        {"broken", "init sound alpha", "Value broken not supported for option sound - falling back to auto\n"},
    };
    for (auto const &c : cases)
    {
        // The fixture clears the log between tests only, so each case of the loop has to do it for
        // itself.
        module_log().clear();
        windows_options options;
        module_recording_host host(options, modules);
        host.register_options();
        options.set_value("sound", c.value, 151);
        running_machine machine(options, host);
        // Opened after registration and right before init(), so the warnings compared below are
        // those of the selection.
        output_capture capture;
        host.init(machine);
        std::vector<std::string> inits;
        // The sound line also carries rate and latency. "init sound alpha rate 22050 latency 4" is
        // cut to "init sound alpha", so the cases do not depend on the values of those options.
        for (auto const &line : module_log())
            if (line.rfind("init sound", 0) == 0)
                inits.push_back(line.substr(0, line.find(" rate")));
        // The whole list is compared, so a second module started beside the expected one fails the
        // case too.
        if (c.selected)
            EXPECT_EQ(inits, std::vector<std::string>{c.selected}) << c.value;
        else
            EXPECT_TRUE(inits.empty()) << c.value;
        EXPECT_EQ(capture.warnings(), c.warning) << c.value;
        // The machine is not run here, so the test sends the exit notification itself. It has to
        // come while the machine still exists, and it makes the host stop its modules.
        machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    }
}

TEST_F(HostCore, DuplicateNamesSelectTheFirstRegistered)
{
    windows_options options;
    // The first "beta" is a keyboard: kinds never mix.
    module_recording_host host(options, {{"keyboardprovider", "beta"}, {"sound", "beta"}, {"sound", "beta"}});
    host.register_options();
    // Both options ask for "beta", and each must find the module of its own kind.
    set_options(options, {"-sound", "beta", "-keyboardprovider", "beta"});
    running_machine machine(options, host);
    host.init(machine);
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    int sound_inits = 0, sound_exits = 0;
    for (auto const &line : module_log())
    {
        // A comparison adds 0 or 1. The init line is tested by its beginning because rate and
        // latency follow, the exit line as a whole.
        sound_inits += line.rfind("init sound beta", 0) == 0;
        sound_exits += line == "exit sound beta";
    }
    EXPECT_EQ(sound_inits, 1);
    EXPECT_EQ(sound_exits, 1);
}

// Eleven recipes, one for each kind. Their order differs from the start order expected below,
// where the input modules come before font and sound, so the start order cannot simply be the
// order of registration.
std::vector<module_recipe> one_of_every_kind()
{
    return {{"monitorprovider", "mon"},  {"uifontprovider", "font"}, {"sound", "snd"},
            {"debugger", "dbg"},         {"netdevprovider", "net"},  {"midiprovider", "midi"},
            {"keyboardprovider", "kbd"}, {"mouseprovider", "mouse"}, {"lightgunprovider", "gun"},
            {"joystickprovider", "joy"}, {"output", "out"}};
}

TEST_F(HostCore, StartsInOrderAndExitsInReverse)
{
    windows_options options;
    module_recording_host host(options, one_of_every_kind());
    host.register_options();
    // Values unlike each other, so that the sound module's line "rate 22050 latency 4" shows both
    // options arriving, each in its own place.
    set_options(options, {"-samplerate", "22050", "-audio_latency", "4"});
    running_machine machine(options, host);
    host.init(machine);
    // The monitor module is started before video_init and then once more in the general round. The
    // input modules start in two steps: init along with the others, and input_init after the last
    // module, output, has had its init.
    std::vector<std::string> const started = {
        // monitors first and at once, then video, then every selected module in selection order
        "init monitorprovider mon",
        "video_init",
        "init monitorprovider mon",
        "init keyboardprovider kbd",
        "init mouseprovider mouse",
        "init lightgunprovider gun",
        "init joystickprovider joy",
        "init uifontprovider font",
        "init sound snd rate 22050 latency 4",
        "init debugger dbg",
        "init netdevprovider net",
        "init midiprovider midi",
        "init output out",
        "input_init keyboardprovider kbd",
        "input_init mouseprovider mouse",
        "input_init lightgunprovider gun",
        "input_init joystickprovider joy",
    };
    EXPECT_EQ(module_log(), started);

    module_log().clear();
    machine.pause();
    machine.resume();
    // Only the four input modules hear of pause and resume, and both go through them in the same
    // order, not reversed for the second.
    EXPECT_EQ(module_log(), (std::vector<std::string>{"pause keyboardprovider kbd", "pause mouseprovider mouse",
                                                      "pause lightgunprovider gun", "pause joystickprovider joy",
                                                      "resume keyboardprovider kbd", "resume mouseprovider mouse",
                                                      "resume lightgunprovider gun", "resume joystickprovider joy"}));

    module_log().clear();
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    // The general round of the start in reverse. The monitor module exits once although it had two
    // inits, and video_exit comes last, when no module is left running.
    std::vector<std::string> const stopped = {
        "exit output out",
        "exit midiprovider midi",
        "exit netdevprovider net",
        "exit debugger dbg",
        "exit sound snd",
        "exit uifontprovider font",
        "exit joystickprovider joy",
        "exit lightgunprovider gun",
        "exit mouseprovider mouse",
        "exit keyboardprovider kbd",
        "exit monitorprovider mon",
        "video_exit",
    };
    EXPECT_EQ(module_log(), stopped);

    // The selection is empty now: a second exit reaches only the video layer.
    module_log().clear();
    host.osd_exit();
    EXPECT_EQ(module_log(), std::vector<std::string>{"video_exit"});
}

TEST_F(HostCore, ANewMachineSelectsAfresh)
{
    windows_options options;
    module_recording_host host(options, one_of_every_kind());
    host.register_options();
    // The host and its options live through both rounds while the machine is new in each, so
    // anything the host kept from the first round would show up in the counts of the second.
    for (int run = 0; run < 2; ++run)
    {
        running_machine machine(options, host);
        module_log().clear();
        host.init(machine);
        machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        int inits = 0, exits = 0;
        for (auto const &line : module_log())
        {
            // The space in "init " matters: it counts neither "input_init" nor "video_init" lines.
            // Twelve are expected, one for each of the eleven kinds and one more for the monitor.
            inits += line.rfind("init ", 0) == 0;
            exits += line.rfind("exit ", 0) == 0;
        }
        // the monitor's second init is its own affair
        EXPECT_EQ(inits, 12) << run;
        // One exit for each of the eleven kinds. Modules still selected from the first run would
        // raise the number in the second.
        EXPECT_EQ(exits, 11) << run;
    }
}

TEST_F(HostCore, ForwardsToTheSelectedModules)
{
    windows_options options;
    module_recording_host host(options, one_of_every_kind());
    host.register_options();
    running_machine machine(options, host);
    host.init(machine);
    // Drops the lines of the start, so the comparison below sees nothing but the forwarded calls.
    module_log().clear();

    // Twenty values for a count of 10: the buffer holds two values for each sample counted.
    std::int16_t samples[20] = {};
    host.update_audio_stream(samples, 10);
    // Changed between two equal calls to show that the host reads the throttle state anew each
    // time: the log has "throttled 1" and then "throttled 0".
    machine.video().set_throttled(false);
    host.update_audio_stream(samples, 10);
    host.set_mastervolume(-12);
    host.init_debugger();
    host.debugger_update();
    // The recording font module gives back null, so here the log line is the proof that the call
    // arrived.
    EXPECT_EQ(host.font_alloc(), nullptr);
    std::vector<std::pair<std::string, std::string>> families;
    EXPECT_TRUE(host.get_font_families("", families));
    // Three calls but two notifications: setting "x" to 1 again changes nothing and is not passed
    // on.
    machine.output().set_value("x", 1);
    machine.output().set_value("x", 1);
    machine.output().set_value("x", 2);
    EXPECT_EQ(module_log(), (std::vector<std::string>{"audio throttled 1 samples 10", "audio throttled 0 samples 10",
                                                      "volume -12", "init_debugger debugger dbg",
                                                      "debugger_update debugger dbg", "font_alloc uifontprovider font",
                                                      "notify x 1 with machine", "notify x 2 with machine"}));
    // get_font_families leaves no line in the log, so the single entry it adds is what shows the
    // call got through.
    EXPECT_EQ(families.size(), 1u);
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
}

// Neither register_options nor a machine is needed: the answer follows the current value of the
// option, and switching back from "none" has to work as well.
TEST_F(HostCore, NoSoundFollowsTheOption)
{
    windows_options options;
    windows_osd_interface host(options);
    EXPECT_FALSE(host.no_sound());
    options.set_value("sound", "none", 151);
    EXPECT_TRUE(host.no_sound());
    options.set_value("sound", "sdl", 152);
    EXPECT_FALSE(host.no_sound());
}

TEST_F(HostCore, WithOnlyTheNullModulesEveryCallIsSafe)
{
    windows_options options;
    windows_osd_interface host(options);
    host.register_options();
    running_machine machine(options, host);
    // Covers the whole session from init() to exit. The checks on it come after the exit
    // notification, so messages from the shutdown count too.
    output_capture capture;
    host.init(machine);
    std::int16_t samples[4] = {};
    host.update_audio_stream(samples, 2);
    host.set_mastervolume(0);
    host.update(false);
    host.input_update();
    // Unlike the recording font module, which returns null, the host's own choice has to hand out
    // an object here, and so does the MIDI side below.
    EXPECT_NE(host.font_alloc(), nullptr);
    EXPECT_NE(host.create_midi_device(), nullptr);
    EXPECT_TRUE(host.get_slider_list().empty());
    machine.output().set_value("lamp", 1);
    machine.pause();
    machine.resume();
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
    EXPECT_EQ(capture.errors(), "");
    EXPECT_EQ(capture.warnings(), "");
}

TEST_F(HostCore, FailedVideoStartIsAFatalErrorWithoutCode)
{
    windows_options options;
    module_recording_host host(options, one_of_every_kind());
    host.register_options();
    // Has to be set before init(), because that is where video_init runs and fails.
    host.fail_video = true;
    running_machine machine(options, host);
    try
    {
        host.init(machine);
        // Reached when init() did not throw. FAIL() leaves the test at once, so the checks after
        // the handler do not run on a host that started.
        FAIL() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "video_init: Initialization failed!\n\n\n");
        EXPECT_EQ(error.exit_code(), 0);
    }
    // The failed start is followed by video_exit at once. Apart from the early monitor init no
    // module was started, since the general round comes after video.
    EXPECT_EQ(module_log(), (std::vector<std::string>{"init monitorprovider mon", "video_init", "video_exit"}));
    // Sent after the log was compared, so whatever it adds has no part in the check above.
    machine.call_notifiers(MACHINE_NOTIFY_EXIT);
}

TEST_F(HostCore, WatchdogIsReplacedOnlyWhenAsked)
{
    windows_options options;
    module_recording_host host(options, {});
    host.register_options();
    // Runs a complete start and exit with a machine of its own and gives back the warnings of that
    // session. The host stays the same over all calls, so a watchdog can outlive the machine it
    // was made for.
    auto start = [&](int seconds)
    {
        options.set_value("watchdog", seconds, 151);
        running_machine machine(options, host);
        output_capture capture;
        host.init(machine);
        machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        return capture.warnings();
    };
    EXPECT_EQ(start(0), "");
    EXPECT_EQ(host.watchdog(), nullptr);
    EXPECT_EQ(start(600), "");
    osd_watchdog *const first = host.watchdog();
    ASSERT_NE(first, nullptr);
    // A value of 0 asks for no new watchdog, but it does not remove the one from the earlier start
    // either.
    EXPECT_EQ(start(0), "");
    EXPECT_EQ(host.watchdog(), first);
    // A new one is built before the old one goes, so the two never share an address.
    EXPECT_EQ(start(300), "");
    // The first watchdog may be gone by now; its address is compared and not followed.
    EXPECT_NE(host.watchdog(), first);
    EXPECT_NE(host.watchdog(), nullptr);
    osd_watchdog *const second = host.watchdog();
    // A negative value prints the warning and, like 0, leaves the host's watchdog pointer as it
    // was.
    EXPECT_EQ(start(-1), "Warning: watchdog < 0 doesn't make much sense. Watchdog disabled ...\n");
    EXPECT_EQ(host.watchdog(), second);
    host.update(false);
}

TEST_F(HostCore, ListingCommands)
{
    struct
    {
        std::vector<module_recipe> modules;
        char const *command;
        // Lines expected from the recording modules. Empty where the provider declines or where no
        // recording module was given.
        std::vector<std::string> log;
        char const *out; // standard output; null: the host's MIDI ports
        char const *warning;
    } const cases[] = {
        {{{"midiprovider", "midi"}},
         "listmidi",
         {"init midiprovider midi", "list_midi_devices midiprovider midi", "exit midiprovider midi"},
         "",
         ""},
        // a provider that registered but declines now: handled, silently
        {{{"midiprovider", "midi", false}}, "listmidi", {}, "", ""},
        // the PortMidi provider, ahead of the null one, lists the host's ports on standard output
        {{}, "listmidi", {}, nullptr, ""},
        {{{"netdevprovider", "net"}},
         "listnetwork",
         {"init netdevprovider net", "exit netdevprovider net"},
         "No network adapters were found\n",
         ""},
        {{{"netdevprovider", "net", false}}, "listnetwork", {}, "", ""},
    };
    for (auto const &c : cases)
    {
        module_log().clear();
        windows_options options;
        module_recording_host host(options, c.modules);
        host.register_options();
        // Opened after registration, so it holds just the warnings of the command.
        output_capture capture;
        // The command has to report itself as handled in every case, even when the provider
        // declines and nothing is printed.
        std::string const out = stdout_of([&] { EXPECT_TRUE(host.execute_command(c.command)) << c.command; });
        // The ports differ from one computer to the next, so a listing of the real ones is checked
        // by its form and not against a fixed text.
        if (c.out)
            EXPECT_EQ(out, c.out) << c.command;
        else
            expect_midi_port_listing(out, "");
        EXPECT_EQ(module_log(), c.log) << c.command;
        EXPECT_EQ(capture.warnings(), c.warning) << c.command;
    }
    // Commands the host does not know, the empty one included, must return false, which tells the
    // caller that nothing was done.
    windows_options options;
    windows_osd_interface host(options);
    host.register_options();
    EXPECT_FALSE(host.execute_command("listxml"));
    EXPECT_FALSE(host.execute_command(""));
}

// Devices open adapters through the host, which hands them the module list's adapter of that
// number. The creators here only record what reached them.
TEST_F(HostCore, NetworkAdaptersOpenFromTheAdapterList)
{
    // The lambda below captures nothing and can use this list only because it is static. Being
    // static it also keeps its contents when the test is repeated, hence the clear().
    static std::vector<std::string> opened;
    opened.clear();
    // The adapter list is shared by the whole process. It is emptied before and after, because an
    // adapter left in it would shift the numbers, here and in other tests.
    clear_netdev();
    auto const record = [](char const *name, device_network_interface *ifdev, int rate) -> std::unique_ptr<osd_netdev>
    {
        opened.push_back(std::string(name) + " " + std::to_string(rate) + (ifdev ? " device" : " no device"));
        // Each creator returns null, just as a number without an adapter does, so the results look
        // alike and only the recorded lines tell them apart.
        return nullptr;
    };
    add_netdev("{A1}", "first", record);
    add_netdev("{B2}", "second", record);

    windows_options options;
    windows_osd_interface host(options);
    osd_interface &osd = host;
    EXPECT_EQ(osd.open_netdev(1, nullptr, 873), nullptr);
    // Numbers count from 0 and there are two adapters, so 2 is the first one out of range. It
    // gives null without reaching a creator, and opened ends up with two lines for three calls.
    EXPECT_EQ(osd.open_netdev(2, nullptr, 873), nullptr);
    EXPECT_EQ(osd.open_netdev(0, nullptr, 4), nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"{B2} 873 no device", "{A1} 4 no device"}));
    clear_netdev();
}

// The real SDL monitor provider in the host: "-video none" starts SDL video on the dummy
// driver whatever the environment names; other modes leave the choice to SDL, and a start that
// fails leaves no monitor and says nothing. The monitors' exit gives SDL video back.
class sdl_monitor_host : public module_recording_host
{
public:
    using module_recording_host::module_recording_host;

protected:
    // The SDL monitor provider is the only creator in the list, so the references counted below
    // come from it and not from another SDL module.
    std::vector<module_type> module_creators() const override { return {MONITOR_SDL}; }
};

TEST_F(HostCore, VideoNoneStartsTheMonitorsHeadless)
{
    // Keeps SDL from installing its own handlers for SIGINT and SIGTERM in the test process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Names a driver SDL does not have, so its video can start only where the host chooses the
    // driver itself. With "none" that gives one reference; with "gdi" the environment's choice
    // stands, the start fails and the count stays 0.
    scoped_env const driver("SDL_VIDEODRIVER", "nosuch");
    struct video_case
    {
        char const *video;
        int references;
    };
    for (video_case const c : {video_case{"none", 1}, video_case{"gdi", 0}})
    {
        SCOPED_TRACE(c.video);
        windows_options options;
        sdl_monitor_host host(options, {});
        {
            // Takes up what registration prints, so that it does not mix with the messages of
            // init() checked further down.
            output_capture quiet;
            host.register_options();
        }
        set_options(options, {"-video", c.video, "-seconds_to_run", "1"});
        running_machine machine(options, host);
        output_capture capture;
        host.init(machine);
        EXPECT_EQ(osd::sdl_video_references(), c.references);
        if (c.references)
        {
            EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
        }
        // Holds for "gdi" as well: the failed start of SDL video must not be reported as an error.
        EXPECT_EQ(capture.errors(), "");
        machine.call_notifiers(MACHINE_NOTIFY_EXIT);
        // Has to be 0 in both cases, so a monitor module that did not start must not give back a
        // reference it never took.
        EXPECT_EQ(osd::sdl_video_references(), 0);
    }
}
} // namespace

// The host layer sits below the front end: no host source is compiled with the front end's
// folder on its include path, and none names a header of the front end.
TEST(OsdLayering, NoHostSourceIncludesTheFrontEnd)
{
    std::string const root = ZELK_SOURCE_ROOT;
    std::string const frontend = root + "/src/frontend";
    // The closing slash keeps a folder that merely begins with the same name from counting as a
    // host folder.
    std::vector<std::string> const host_folders{root + "/src/osd/", root + "/src/lib/osdcore/"};
    // The host sources and the units that compile them together in the build tree.
    std::string const build = ZELK_BINARY_DIR;
    std::vector<std::string> const unit_folders{host_folders[0], host_folders[1], build + "/src/osd/",
                                                build + "/src/lib/osdcore/"};
    auto const is_host = [&unit_folders](std::string const &file)
    {
        return std::any_of(unit_folders.begin(), unit_folders.end(),
                           [&file](std::string const &folder) { return file.starts_with(folder); });
    };
    std::ifstream commands(ZELK_COMPILE_COMMANDS);
    ASSERT_TRUE(commands) << ZELK_COMPILE_COMMANDS;
    // Reads the whole file into one string. The extra brackets around the first iterator are
    // needed, since without them the line would declare a function.
    std::string const text((std::istreambuf_iterator<char>(commands)), std::istreambuf_iterator<char>());
    std::size_t host_files = 0;
    // compile_commands.json: one object per file, "command" before "file"
    for (std::size_t at = text.find("\"file\": \""); at != std::string::npos; at = text.find("\"file\": \"", at + 1))
    {
        // The text searched for, "file": " with its quotes and the space, is 9 characters long, so
        // the path starts 9 behind the match and runs up to the next quote.
        std::size_t const begin = at + 9;
        std::string const file = text.substr(begin, text.find('"', begin) - begin);
        if (!is_host(file))
            continue;
        ++host_files;
        // Steps back from "file" to the brace that opens the same object. The part between the two
        // holds the compile command, because "command" is written before "file".
        std::size_t const object = text.rfind('{', at);
        std::string const entry = text.substr(object, at - object);
        EXPECT_EQ(entry.find("-I" + frontend), std::string::npos) << file;
    }
    // Guards against passing without a check: if no path matched the host folders, the loop above
    // would have skipped every entry.
    EXPECT_GT(host_files, 10U);

    for (std::string const &folder : host_folders)
        for (auto const &item : std::filesystem::recursive_directory_iterator(folder))
        {
            if (!item.is_regular_file())
                continue;
            std::ifstream source(item.path());
            for (std::string line; std::getline(source, line);)
            {
                // Looks only at quoted includes that start in the first column; lines with angle
                // brackets or an indent are passed over.
                if (!line.starts_with("#include \""))
                    continue;
                // The opening part up to and including the quote is 10 characters long, so from
                // #include "emu/video.h" the text emu/video.h is cut out.
                std::string const header = line.substr(10, line.find('"', 10) - 10);
                EXPECT_FALSE(header.starts_with("frontend/")) << item.path() << ": " << line;
            }
        }
}
