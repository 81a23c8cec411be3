// The machine manager's list of image devices that must hold media but have none.
#include "frontend/zelkmgr.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/selectionsystem.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Runs a whole machine and asks the manager for its list three times: before the run, one
// millisecond into it and after one device has been given media. Results are collected in locals
// and judged once the run is over.
TEST(MachineManagerImages, MissingMandatoryImagesListsTheEmptyOnesInTreeOrder)
{
    scoped_working_folder const cwd;
    emu_options options;
    options.set_value("nvram_save", "0", 100);
    test_osd_interface osd;
    zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);

    std::vector<std::string> before, after;
    bool outside = true;
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        // The final true marks a device that must hold media, so the cartridge stays off the list.
        // Names come from the type: the two disks are numbered disk1 and disk2, while the only
        // cassette has no number.
        selection_image_device::add(config, "optional", "cartridge", "cart", "cartpart");
        selection_image_device::add(config, "first", "disk", "disk", "diskpart", true);
        selection_image_device::add(config, "second", "disk", "disk", "diskpart", true);
        selection_image_device::add(config, "tape", "cassette", "cass", "tapepart", true);
    };
    scenario.on_machine_start = [&](running_machine &machine)
    {
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&](s32)
            {
                // Copied before the option changes, so the two lists differ only by that change.
                for (std::string const &name : manager->missing_mandatory_images())
                    before.push_back(name);
                // Media given for one of them takes it off the list.
                machine.options().image_option("disk2").specify(std::string("disk.img"));
                for (std::string const &name : manager->missing_mandatory_images())
                    after.push_back(name);
                // Without this request execute() would not return after the checks.
                machine.schedule_exit();
            },
            "check"));
        timer->adjust(attotime::from_msec(1));
    };
    {
        // The scenario applies while this object lives, so execute() has to be called inside the
        // block.
        run_scenario_scope const scope(scenario);
        options.set_system_name("testsys");
        outside = manager->missing_mandatory_images().empty(); // no machine yet
        output_capture capture;
        EXPECT_EQ(manager->execute(), 0) << capture.errors();
    }
    // The manager is a single shared instance and is destroyed while the options and the OSD
    // object it was given still exist.
    zelk_machine_manager::destroy();

    EXPECT_TRUE(outside);
    EXPECT_EQ(before, (std::vector<std::string>{"disk1", "disk2", "cassette"}));
    EXPECT_EQ(after, (std::vector<std::string>{"disk1", "cassette"}));
}

} // namespace
