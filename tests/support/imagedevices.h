// A configurable image device standing for the media devices: which access it allows, whether
// mounting needs a reset, the software-list interface it takes and the loader of its parts are
// set per instance; its load, create and unload calls are counted.
#ifndef ZELK_TESTS_SUPPORT_IMAGEDEVICES_H
#define ZELK_TESTS_SUPPORT_IMAGEDEVICES_H

#include "emu/diimage.h"

#include <functional>
#include <string>

// A declaration is enough, as this header only keeps a pointer and passes references.
class software_list_loader;

namespace zelk::test
{

// The setters fill private fields that the queries below read at every call, so a change takes
// effect at the next query. Each setter returns the device, so calls can be chained.
class test_image_device : public device_t, public device_image_interface
{
public:
    test_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    test_image_device &set_access(bool readable, bool writeable, bool creatable)
    {
        m_readable = readable, m_writeable = writeable, m_creatable = creatable;
        return *this;
    }
    // Keeps the pointers, not copies: both strings must outlive the device, as literals do.
    test_image_device &set_names(char const *type_name, char const *brief_name)
    {
        m_type_name = type_name, m_brief_name = brief_name;
        return *this;
    }
    test_image_device &set_interface(char const *interface)
    {
        m_interface = interface;
        return *this;
    }
    // Keeps the address, so the loader must outlive the device. A temporary would bind to this
    // parameter and leave the pointer dangling.
    test_image_device &set_loader(software_list_loader const &loader)
    {
        m_loader = &loader;
        return *this;
    }
    test_image_device &set_reset_on_load(bool reset) noexcept
    {
        m_reset_on_load = reset;
        return *this;
    }
    test_image_device &set_command_line_creation(bool create) noexcept
    {
        m_command_line_creation = create;
        return *this;
    }
    test_image_device &set_header_length(u32 length) noexcept
    {
        m_header_length = length;
        return *this;
    }

    bool is_readable() const noexcept override { return m_readable; }
    bool is_writeable() const noexcept override { return m_writeable; }
    bool is_creatable() const noexcept override { return m_creatable; }
    bool is_reset_on_load() const noexcept override { return m_reset_on_load; }
    bool support_command_line_image_creation() const noexcept override { return m_command_line_creation; }
    char const *image_interface() const noexcept override { return m_interface; }
    // The one query without a setter: every instance takes the same two extensions.
    char const *file_extensions() const noexcept override { return "bin,img"; }
    char const *image_type_name() const noexcept override { return m_type_name; }
    char const *image_brief_type_name() const noexcept override { return m_brief_name; }
    u32 unhashed_header_length() const noexcept override { return m_header_length; }
    software_list_loader const &get_software_list_loader() const override;

    image_init_result call_load() override;
    image_init_result call_create(int format_type, util::option_resolution *format_options) override;
    // Runs no hook, unlike call_load; the count is all that it leaves behind.
    void call_unload() override { ++m_unloads; }

    // What call_load does; the default accepts.
    std::function<image_init_result(test_image_device &)> m_on_load;
    // Nothing here sets the counts back, so a test that mounts more than once compares with an
    // earlier value or zeroes them itself.
    int m_loads = 0;
    int m_creates = 0;
    int m_unloads = 0;

    using device_image_interface::set_image_filename;
    using device_image_interface::seterror;

protected:
    void device_start() override {}

private:
    // Unless set otherwise, the device reads, writes and creates, and mounts without a reset.
    bool m_readable = true;
    bool m_writeable = true;
    bool m_creatable = true;
    bool m_reset_on_load = false;
    bool m_command_line_creation = false;
    u32 m_header_length = 0;
    char const *m_type_name = "cartridge";
    char const *m_brief_name = "cart";
    char const *m_interface = nullptr;
    // Null means that the base class chooses the loader.
    software_list_loader const *m_loader = nullptr;
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(TEST_IMAGE_DEVICE, zelk::test::test_image_device)

#endif
