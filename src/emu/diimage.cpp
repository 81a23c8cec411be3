#include "diimage.h"

#include <cctype>

device_image_interface::device_image_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "image")
{
    (void)mconfig;
}

device_image_interface::~device_image_interface() = default;

void device_image_interface::set_instance_names(std::string instance, std::string brief)
{
    m_instance_name = std::move(instance);
    m_brief_instance_name = std::move(brief);
    // The canonical name is the full one with its number kept only when there is one.
    m_canonical_instance_name = m_instance_name;
    for (char &ch : m_canonical_instance_name)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
}

void device_image_interface::set_image_filename(std::string const &filename)
{
    m_image_name = filename;
    std::string::size_type const slash = filename.find_last_of("/\\");
    std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    std::string::size_type const dot = base.find_last_of('.');
    if (dot != std::string::npos && dot != 0)
        base.resize(dot);
    m_basename_noext = std::move(base);
}
