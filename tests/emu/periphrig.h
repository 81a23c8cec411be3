// Steps of a machine's start that the tests of the device interfaces take one at a time.
#ifndef ZELK_TESTS_EMU_PERIPHRIG_H
#define ZELK_TESTS_EMU_PERIPHRIG_H

#include "emu/device.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/validity.h"

#include "tests/support/fataltext.h"

#include <string>
#include <utility>

namespace zelk::test
{

// Every device's validity check; the errors and warnings printed, in tree order.
inline std::pair<std::string, std::string> validate_config(machine_config const &config)
{
    validity_checker checker;
    std::string errors, warnings;
    for (device_t &device : device_enumerator(config.root_device()))
    {
        validity_checker::item_scope const scope(checker, "");
        device.validity_check(checker);
        errors += checker.error_text();
        warnings += checker.warning_text();
    }
    return {errors, warnings};
}

// The finders of every device, as the machine resolves them before anything starts.
inline void resolve_objects(running_machine &machine)
{
    for (device_t &device : device_enumerator(machine.root_device()))
        device.resolve_pre_map();
    for (device_t &device : device_enumerator(machine.root_device()))
        device.resolve_post_map();
}

} // namespace zelk::test

#endif
