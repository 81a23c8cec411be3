// The input type table is placed with one allocation (its token index with one more), and the
// host's step moves nothing.
#include "emu/ioport.h"

#include "emu/machine.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/testsystems.h"
#include "tests/support/testmachine.h"

#include <gtest/gtest.h>

namespace
{

TEST(InputTypeAllocations, OneAllocationAndNoMoveAfterTheHost)
{
    zelk::test::test_machine machine(driver_rigplain);
    ioport_manager &ioport = machine.machine().ioport();
    input_type_entry const *seen_by_host = nullptr;
    machine.osd().on_customize_input_type_list = [&](std::vector<input_type_entry> &list)
    { seen_by_host = list.data(); };
    long allocations = -1;
    {
        allocation_counter count;
        ioport.init_port_types();
        allocations = long(count.value());
    }
    EXPECT_EQ(2, allocations);
    ASSERT_EQ(753u, ioport.types().size());
    EXPECT_EQ(753u, ioport.types().capacity());
    EXPECT_EQ(seen_by_host, ioport.types().data());
}

} // namespace
