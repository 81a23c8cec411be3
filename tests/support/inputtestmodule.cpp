/*
 * Feeds the input manager with made-up devices whose item values are plain integers that a test
 * writes. Adding a device or an item registers it with the manager and records where its state is
 * kept. A test then finds the integer by class, order and item id, and the manager reads the same
 * integer through the callback.
 */
#include "inputtestmodule.h"

#include "emu/input.h"

#include <stdexcept>

namespace zelk::test
{

input_test_module::device_state &input_test_module::add_device(osd::input_manager &manager, input_device_class devclass,
                                                               std::string_view name, std::string_view id)
{
    // Counts the earlier devices of this class, so orders run from 0 within each class: a mouse
    // added after two keyboards has order 0.
    int order = 0;
    for (device_state const &existing : m_devices)
        order += existing.devclass == devclass;
    // The manager is given this element's address and the caller a reference to it, so the
    // container must not move its elements as it grows.
    device_state &state = m_devices.emplace_back();
    state.devclass = devclass;
    state.order = order;
    state.device = &manager.add_device(devclass, name, id, &state);
    return state;
}

input_item_id input_test_module::add_item(device_state &device, std::string_view name, input_item_id itemid)
{
    std::int32_t &slot = device.item_values.emplace_back(0);
    input_item_id const stored = device.device->add_item(name, itemid, &read_state, &slot);
    // The table goes by the id the manager answers with, which need not be the one asked for. A
    // refused item gets no entry, so it cannot be looked up.
    if (stored != ITEM_ID_INVALID)
        device.by_id[stored] = &slot;
    return stored;
}

void input_test_module::add_standard_items(device_state &device)
{
    // Both ends are included; ids without a standard token are skipped.
    for (int id = int(ITEM_ID_FIRST_VALID); id <= int(ITEM_ID_MAXIMUM); ++id)
        if (char const *const token = input_manager::standard_token(input_item_id(id)))
            add_item(device, token, input_item_id(id));
}

void input_test_module::full_house(osd::input_manager &manager)
{
    struct
    {
        input_device_class devclass;
        int count;
        char const *name;
    } const plan[] = {{DEVICE_CLASS_KEYBOARD, 4, "Keyboard"},
                      {DEVICE_CLASS_MOUSE, 10, "Mouse"},
                      {DEVICE_CLASS_LIGHTGUN, 10, "Gun"},
                      {DEVICE_CLASS_JOYSTICK, 10, "Joystick"}};
    // Names count from 1 but orders from 0: on an empty module "Mouse 1" has order 0. The plan
    // makes 34 devices.
    for (auto const &entry : plan)
        for (int index = 0; index < entry.count; ++index)
            add_standard_items(
                add_device(manager, entry.devclass, std::string(entry.name) + " " + std::to_string(index + 1)));
}

input_test_module::device_state &input_test_module::device(input_device_class devclass, int order)
{
    for (device_state &state : m_devices)
        if (state.devclass == devclass && state.order == order)
            return state;
    throw std::out_of_range("no such test input device");
}

std::int32_t &input_test_module::value(input_device_class devclass, int order, input_item_id itemid)
{
    // at rejects an id outside the table, the null check one inside it that has no item.
    std::int32_t *const slot = device(devclass, order).by_id.at(itemid);
    if (!slot)
        throw std::out_of_range("no such test input item");
    return *slot;
}

std::int32_t input_test_module::read_state(void *, void *item_host_data)
{
    // Reads at the time of the call, so what a test wrote shows at the next poll.
    return *static_cast<std::int32_t *>(item_host_data);
}

} // namespace zelk::test
