/*
 * Defines two systems that share one driver class and differ in the configuration method their
 * records name. One method attaches three software lists and two image devices, the other a single
 * list and one cartridge slot that must be filled.
 */
#include "swlistsystems.h"

#include "selectionsystem.h"

#include "emu/driver.h"
#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

namespace zelk::test
{
namespace
{

class swlist_state : public driver_device
{
public:
    using driver_device::driver_device;

    void lists(machine_config &config)
    {
        add_list(config, "list1").set_original("uilista");
        add_list(config, "list2").set_compatible("uilistb");
        // The same list name as "list1" under another tag, so one list is attached through two
        // devices.
        add_list(config, "list3").set_original("uilista");
        selection_image_device::add(config, "cart", "cartridge", "cart", "swa");
        // The interfaces go in one string, separated by a comma.
        selection_image_device::add(config, "flop", "floppydisk", "flop", "swb,swc");
    }

    // The last argument is what makes the cartridge mandatory; lists() leaves it at its default.
    void must(machine_config &config)
    {
        add_list(config, "list1").set_original("uilista");
        selection_image_device::add(config, "cart", "cartridge", "cart", "swa", true);
    }

private:
    static software_list_device &add_list(machine_config &config, char const *tag)
    {
        return dynamic_cast<software_list_device &>(*config.device_add(tag, SOFTWARE_LIST, 0));
    }
};

} // namespace
} // namespace zelk::test

// Defined outside the namespace, like the records below, which the header declares globally.
DEFINE_DRIVER_TYPE(UISWLIST_TYPE, zelk::test::swlist_state, "uiswlist", "UI Software Lists");
DEFINE_DRIVER_TYPE(UISWMUST_TYPE, zelk::test::swlist_state, "uiswmust", "UI Mandatory Media");

game_driver const driver_uiswlist = {
    UISWLIST_TYPE,
    "0",
    "2024",
    "Test",
    &emu::detail::driver_machine_creator<zelk::test::swlist_state, &zelk::test::swlist_state::lists>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0,
    "uiswlist"};

game_driver const driver_uiswmust = {
    UISWMUST_TYPE,
    "0",
    "2024",
    "Test",
    &emu::detail::driver_machine_creator<zelk::test::swlist_state, &zelk::test::swlist_state::must>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0,
    "uiswmust"};
