// The services of a running machine: random numbers, NVRAM names, pop-ups and logging.
#include "emu/machine.h"

#include "emu/device.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

#include "tests/support/runsystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace zelk::test;

namespace
{

// Both draws come from one new machine, and each call moves the generator on, so the two values
// must be read in this order. The test pins the exact start of the sequence.
TEST(MachineServices, RandomNumbersFollowTheSeededSequence)
{
    test_machine machine(driver_testsys);
    EXPECT_EQ(machine.machine().rand(), 0x574a3af2u);
    EXPECT_EQ(machine.machine().rand(), 0xde214fbeu);
}

TEST(MachineServices, NvramNames)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        config.device_add("eeprom", RUN_LOG_DEVICE, 0);
        config.device_add("slot", RUN_LOG_DEVICE, 0);
        config.device_add("slot:card", RUN_LOG_DEVICE, 0);
        config.device_add("slot:card:flash", RUN_LOG_DEVICE, 0);
        config.device_add("cart", RUN_IMAGE_DEVICE, 0);
        config.device_add("cart:flash", RUN_LOG_DEVICE, 0);
    };
    run_scenario_scope scope(scenario);
    test_machine machine(driver_abc);
    running_machine &m = machine.machine();
    // The root device gets the bare system name and no folder. The others get a file inside a
    // folder of that name, with the colons of their path turned into underscores.
    EXPECT_EQ(m.nvram_filename(machine.root()), "abc");
    EXPECT_EQ(m.nvram_filename(*machine.config().device("eeprom")), "abc/eeprom");
    EXPECT_EQ(m.nvram_filename(*machine.config().device("slot:card:flash")), "abc/slot_card_flash");

    // Nothing mounted: no folder for the media.
    device_t &cartflash = *machine.config().device("cart:flash");
    EXPECT_EQ(m.nvram_filename(cartflash), "abc/cart_flash");
    auto &cart = machine.device<run_image_device>("cart");
    // The flash has no medium of its own; the folder comes from the image device that owns it. The
    // mounted path loses its folders and its extension, which leaves game between abc and
    // cart_flash.
    cart.mount("/media/roms/game.bin");
    EXPECT_EQ(m.nvram_filename(cartflash), "abc/game/cart_flash");
    // A base name that names no folder of its own is left out.
    for (char const *name : {"/x/..", "/x/.", "/x/"})
    {
        // These paths end in two dots, in a lone dot and in a slash. Used as a folder, such names
        // would climb out of abc or add an empty step, so the result falls back to the one without
        // media.
        cart.mount(name);
        EXPECT_EQ(m.nvram_filename(cartflash), "abc/cart_flash") << name;
    }

    // A BIOS other than the default gives the system's files a suffix: its number less one.
    machine.root().set_system_bios(3);
    EXPECT_EQ(m.nvram_filename(machine.root()), "abc_2");
    EXPECT_EQ(m.nvram_filename(*machine.config().device("eeprom")), "abc_2/eeprom");
}

// Counts how often it is formatted.
struct counted
{
    // A pointer, so copies made on the way to the formatter still count in the test's own
    // variable.
    int *count;
};
std::ostream &operator<<(std::ostream &stream, counted const &c)
{
    ++*c.count;
    return stream << "counted";
}

TEST(MachineServices, LogerrorFormatsNothingWithoutReceivers)
{
    emu_options options;
    test_osd_interface osd;
    machine_manager manager(options, osd);
    machine_config config(driver_testsys, options);
    // Built straight from a manager, this machine has no log receiver, so logerror skips the
    // formatting and count stays 0. The test_machine further down does collect its log.
    running_machine machine(config, manager);
    int count = 0;
    machine.logerror("%s\n", counted{&count});
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(machine.allow_logging());

    zelk::test::test_machine logged(driver_testsys);
    logged.machine().logerror("%s %d\n", counted{&count}, 7);
    logged.machine().logerror("%s\n", "short");
    EXPECT_EQ(count, 1);
    ASSERT_EQ(logged.log().size(), 2u);
    EXPECT_EQ(logged.log()[0], "counted 7\n");
    // One buffer serves every line: a shorter line leaves nothing of the longer one.
    EXPECT_EQ(logged.log()[1], "short\n");
}

TEST(MachineServices, PopupsLastByLengthAndShowTheirTextVerbatim)
{
    scoped_working_folder const cwd; // the run writes its cfg files
    emu_options options;
    test_osd_interface osd;
    recording_machine_manager manager(options, osd);
    run_scenario scenario;
    scenario.on_machine_start = [](running_machine &machine)
    {
        machine.popmessage("%s", std::string(100, 'x'));
        machine.popmessage("%s", "");
        machine.popmessage("100%% sure");
        machine.popmessage(static_cast<char const *>(nullptr));
    };
    run_scenario_scope scope(scenario);
    machine_config config(driver_testsys, options);
    running_machine machine(config, manager);
    EXPECT_EQ(machine.run(true), 0);
    auto const &popups = manager.ui()->m_popups;
    ASSERT_EQ(popups.size(), 4u);
    // Each entry pairs seconds with text. The time is the length divided by 40, rounded down, plus
    // two: 100 characters give 2 + 2 = 4, and the nine of "100% sure" give 0 + 2 = 2. The null
    // message does not follow this rule and arrives as one space with zero seconds.
    EXPECT_EQ(popups[0], std::make_pair(4, std::string(100, 'x')));
    EXPECT_EQ(popups[1], std::make_pair(2, std::string()));
    EXPECT_EQ(popups[2], std::make_pair(2, std::string("100% sure")));
    EXPECT_EQ(popups[3], std::make_pair(0, std::string(" ")));
}

TEST(MachineServices, PauseNotifiesOnceAndToggleResumesOutsideTheRunningPhase)
{
    test_machine machine(driver_testsys);
    running_machine &m = machine.machine();
    std::vector<std::string> calls;
    m.add_notifier(MACHINE_NOTIFY_PAUSE, machine_notify_delegate([&calls] { calls.push_back("pause"); }));
    m.add_notifier(MACHINE_NOTIFY_RESUME, machine_notify_delegate([&calls] { calls.push_back("resume"); }));
    m.pause();
    m.pause();
    EXPECT_EQ(calls, std::vector<std::string>{"pause"});
    // Not running: counts as paused, so the toggle resumes.
    m.toggle_pause();
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume"}));
    // Outside the running phase paused() is still true, so this toggle asks for a resume again.
    // The machine is no longer held by pause(), so no notifier is called.
    m.toggle_pause();
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume"}));
    // Once the phase is RUNNING, only an earlier pause() makes the machine count as paused. The
    // first toggle has undone that, so the next one pauses.
    machine.set_phase(machine_phase::RUNNING);
    m.toggle_pause();
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume", "pause"}));
}

// The state name follows the media mounted in the machine's image devices.
TEST(MachineServices, StateNamesFollowTheMountedMedia)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &) { config.device_add("cart", RUN_IMAGE_DEVICE, 0); };
    run_scenario_scope scope(scenario);
    test_machine machine(driver_abc, [](emu_options &options) { options.set_value("statename", "%g/%d_cart", 151); });
    running_machine &m = machine.machine();
    auto &cart = machine.device<run_image_device>("cart");
    // The names come from the configuration's completion: one device keeps the plain names.
    ASSERT_EQ(cart.brief_instance_name(), "cart");
    EXPECT_EQ(m.compose_saveload_filename("1"), "abc/1.sta") << "nothing mounted";
    cart.mount("/media/roms/sonic.bin");
    EXPECT_EQ(m.get_statename("%g/%d_cart"), "abc/sonic");
    EXPECT_EQ(m.compose_saveload_filename("1"), "abc/sonic/1.sta");
    // The device name is read to its end as cartx, not as cart followed by an x, so nothing
    // matches and the whole template gives way to the plain system name.
    EXPECT_EQ(m.get_statename("%d_cartx"), "abc") << "no device of that brief name";
    cart.mount("/media/..");
    EXPECT_EQ(m.compose_saveload_filename("1"), "abc/1.sta") << "never a folder that climbs out";
}

} // namespace
