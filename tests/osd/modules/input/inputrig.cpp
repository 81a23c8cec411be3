/*
 * Looks up recorded items by name, lists them in the order they were added, and answers the window
 * layer's hooks from static values.
 */
#include "inputrig.h"

#include <gtest/gtest.h>

namespace zelk::test
{

std::int32_t recording_input_manager::device::read(std::string_view wanted) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].name == wanted)
            return read(i);
    }
    // Not fatal: the test goes on with 0, so even a caller expecting 0 fails here.
    ADD_FAILURE() << "no item " << wanted << " on " << name;
    return 0;
}

std::vector<std::string> recording_input_manager::device::names() const
{
    std::vector<std::string> result;
    for (item const &i : items)
        result.push_back(i.name);
    return result;
}

std::vector<input_item_id> recording_input_manager::device::ids() const
{
    std::vector<input_item_id> result;
    for (item const &i : items)
        result.push_back(i.id);
    return result;
}

void fake_window_layer::install()
{
    input_window_hooks hooks;
    // The hooks read the statics when called, so a test can change them after install().
    hooks.has_focus = [] { return focus; };
    hooks.first_window_rect = [](osd_rect &rect)
    {
        // Filled even when window is false; only the return value tells.
        rect = outer;
        return window;
    };
    hooks.first_window_client = [](osd_rect &rect)
    {
        rect = client;
        return window;
    };
    set_input_window_layer(hooks);
}

} // namespace zelk::test
