// A host input module for tests: during INIT it adds devices and items through the host's two
// narrow interfaces, exactly as a real module does, and each item's state callback reads one
// plain value that the test sets.
#ifndef ZELK_TESTS_SUPPORT_INPUTTESTMODULE_H
#define ZELK_TESTS_SUPPORT_INPUTTESTMODULE_H

#include "lib/osdcore/inputintf.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zelk::test
{

class input_test_module
{
public:
    struct device_state
    {
        input_device_class devclass;
        int order; // the module's own count within the class
        osd::input_device *device = nullptr;
        std::deque<std::int32_t> item_values;                             // one per item added
        std::array<std::int32_t *, ITEM_ID_ABSOLUTE_MAXIMUM + 1> by_id{}; // by stored id
    };

    // The device's items are added by the caller.
    device_state &add_device(osd::input_manager &manager, input_device_class devclass, std::string_view name,
                             std::string_view id = {});
    // The item's value is found by the id it was stored under.
    input_item_id add_item(device_state &device, std::string_view name, input_item_id itemid);

    // Every standard item id (the 224 that have a token), named by its token.
    void add_standard_items(device_state &device);
    // Four keyboards and ten each of mice, light guns and joysticks, all with every standard item.
    void full_house(osd::input_manager &manager);

    // The module's nth device of a class, in the order added.
    device_state &device(input_device_class devclass, int order);
    std::int32_t &value(input_device_class devclass, int order, input_item_id itemid);

private:
    static std::int32_t read_state(void *device_host_data, void *item_host_data);

    std::deque<device_state> m_devices; // stable addresses for the host pointers
};

} // namespace zelk::test

#endif
