/*
 * Supplies the parts of the test image device that need more than a stored setting: the choice of
 * software-list loader, and the load and create calls, which count themselves and then answer.
 */
#include "imagedevices.h"

#include "emu/softlist_dev.h"

namespace zelk::test
{

test_image_device::test_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TEST_IMAGE_DEVICE, tag, owner, clock), device_image_interface(mconfig, *this)
{
}

software_list_loader const &test_image_device::get_software_list_loader() const
{
    return m_loader ? *m_loader : device_image_interface::get_software_list_loader();
}

image_init_result test_image_device::call_load()
{
    // Counted before the hook runs, so a hook sees its own call included and refused loads count
    // too.
    ++m_loads;
    return m_on_load ? m_on_load(*this) : image_init_result::PASS;
}

image_init_result test_image_device::call_create(int, util::option_resolution *)
{
    ++m_creates;
    return image_init_result::PASS;
}

} // namespace zelk::test

DEFINE_DEVICE_TYPE(TEST_IMAGE_DEVICE, zelk::test::test_image_device, "test_image", "Test Image Device")
