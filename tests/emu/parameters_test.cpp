// Machine parameters: the first value of a name stays.
#include "emu/parameters.h"

#include "emu/emuopts.h"
#include "emu/machine.h"

#include "tests/support/testosd.h"

#include <gtest/gtest.h>

namespace
{

// Fills a machine's parameters_manager and looks the names up again: a second add() leaves the
// first value in place, and a lookup needs the whole name, so the prefix ":cpu:ma" gives an empty
// string just like an unknown name.
TEST(ParametersManager, FirstValueWinsAndUnknownNamesAreEmpty)
{
    emu_options options;
    zelk::test::test_osd_interface osd;
    running_machine machine(options, osd);
    parameters_manager &parameters = machine.parameters();
    parameters.add(":cpu:mac", "00:11:22:33:44:55");
    parameters.add(":cpu:mac", "ff:ff:ff:ff:ff:ff");
    parameters.add(":empty", "");
    EXPECT_EQ(parameters.lookup(":cpu:mac"), "00:11:22:33:44:55");
    EXPECT_EQ(parameters.lookup(":empty"), "");
    EXPECT_EQ(parameters.lookup(":nosuch"), "");
    EXPECT_EQ(parameters.lookup(":cpu:ma"), "");
}

} // namespace
