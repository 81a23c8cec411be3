// The device walk and the trial of the slot cards a system could take.
#include "emu/validity.h"

#include "tests/emu/validity/fixtures/validityfixtures.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"

#include "tests/support/runsystems.h"
#include "tests/support/treelisting.h"
#include "validityrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

run_scenario configured(std::function<void(machine_config &)> configure)
{
    run_scenario scenario;
    scenario.configure = [configure](machine_config &config, device_t &) { configure(config); };
    return scenario;
}

// The cards checked while the checker ran over the scenario system, in quick or full mode.
std::vector<std::string> cards_checked(bool quick, std::string &printed,
                                       std::vector<game_driver const *> const &systems = {&driver_vfscene})
{
    vf_card_checks().clear();
    output_capture below;
    emu_options options;
    validity_checker checker(options, quick);
    EXPECT_TRUE(checker.validate_begin());
    for (game_driver const *system : systems)
        checker.validate_one(*system);
    checker.validate_end();
    printed = below.errors();
    return vf_card_checks();
}

using tags = std::vector<std::string>;

TEST(ValidityDevices, DuplicateTagsAreReportedOnceAndTheirSlotsNotTried)
{
    run_scenario_scope const scene(configured(
        [](machine_config &config)
        {
            vf_slot_device::add(config, "slot", "card", {"card", "bus"});
            vf_slot_device::add(config, "slot", "card", {"card", "bus"});
        }));
    std::string printed;
    EXPECT_EQ(cards_checked(false, printed),
              (tags{":slot:bus (trial)", ":slot:bus:fixed:card (trial)", ":slot:card", ":slot:card"}));
    EXPECT_EQ(printed, report("vfscene", {"VF Slot device 'slot': Multiple devices with the same tag defined",
                                          "VF Card device 'slot:card': Multiple devices with the same tag defined"}));
}

TEST(ValidityDevices, FixedAndDefaultOnlySlotsTryNothing)
{
    run_scenario_scope const scene(configured(
        [](machine_config &config)
        {
            vf_slot_device::add(config, "fixed", "card", {"card", "bus"}, true);
            vf_slot_device::add(config, "only", "card", {"card"});
        }));
    std::string printed;
    EXPECT_EQ(cards_checked(false, printed), (tags{":fixed:card", ":only:card"}));
    EXPECT_EQ(printed, "");
}

// Quick mode tries a card type once per run, whichever slot offers it; the full check tries every
// option of every slot.
TEST(ValidityDevices, QuickModeTriesEachCardTypeOnce)
{
    run_scenario_scope const scene(configured(
        [](machine_config &config)
        {
            vf_slot_device::add(config, "a", "card", {"card", "ports"});
            vf_slot_device::add(config, "b", "card", {"card", "ports"});
        }));
    std::string printed;
    EXPECT_EQ(cards_checked(true, printed, {&driver_vfscene, &driver_vfparent}),
              (tags{":a:ports (trial)", ":a:card", ":b:card", ":a:card", ":b:card"}));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(cards_checked(false, printed), (tags{":a:ports (trial)", ":a:card", ":b:ports (trial)", ":b:card"}));
    // A card's ports are never built in a trial.
    EXPECT_EQ(printed, "");
}

// A card's fixed slot takes its default for the trial; its open slot stays empty. A finder on the
// card finds every port while the card is tried, and only then.
TEST(ValidityDevices, CardsWithSlotsAndFinders)
{
    run_scenario_scope const scene(configured(
        [](machine_config &config)
        {
            vf_slot_device::add(config, "slot", "card", {"card", "bus", "finder"});
            vf_slot_device::add(config, "other", "finder", {"finder"});
        }));
    std::string printed;
    tags checked = cards_checked(false, printed);
    ASSERT_EQ(checked.size(), 5u);
    // The option map has no order of its own.
    std::sort(checked.begin(), checked.begin() + 3);
    EXPECT_EQ(checked, (tags{":slot:bus (trial)", ":slot:bus:fixed:card (trial)", ":slot:finder (trial)", ":slot:card",
                             ":other:finder"}));
    EXPECT_EQ(printed, report("vfscene", {"VF Finder Card device 'other:finder': Required I/O port "
                                          "':other:finder:missing' not found"}));
}

// The configuration is in its default shape again afterwards.
TEST(ValidityDevices, TheConfigurationIsLeftAsItWas)
{
    run_scenario_scope const scene(configured(
        [](machine_config &config) {
            vf_slot_device::add(config, "slot", "card", {"card", "bus", "ports", "finder"});
        }));
    emu_options options;
    machine_config config(driver_vfscene, options);
    std::string const before = tree_listing(config.root_device());
    for (bool quick : {false, true})
    {
        output_capture below;
        validity_checker checker(options, quick);
        ASSERT_TRUE(checker.validate_begin());
        checker.validate_devices(config);
        checker.validate_end();
        EXPECT_EQ(below.errors(), "");
        EXPECT_EQ(checker.errors(), 0);
        EXPECT_FALSE(checker.in_card_check());
        EXPECT_EQ(tree_listing(config.root_device()), before);
        EXPECT_EQ(config.current_device(), nullptr);
    }
}

} // namespace
