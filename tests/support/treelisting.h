// A device tree as text, one device a line: indentation by depth, tag, short name, clock and the
// interfaces in order. Golden listings of configurations compare against it.
#ifndef ZELK_TESTS_SUPPORT_TREELISTING_H
#define ZELK_TESTS_SUPPORT_TREELISTING_H

#include "emu/device.h"

#include <string>

namespace zelk::test
{

std::string tree_listing(device_t &root);

} // namespace zelk::test

#endif
