// The image interface: a device that takes media (a cartridge, a disk, a tape) from a file.
// Mounting comes with the image loader; the interface keeps what is mounted so that file
// names built from it (NVRAM, states) see it.
#ifndef ZELK_EMU_DIIMAGE_H
#define ZELK_EMU_DIIMAGE_H

#include "device.h"

#include <string>

class device_image_interface : public device_interface
{
public:
    device_image_interface(machine_config const &mconfig, device_t &device);
    ~device_image_interface() override;

    // The instance names the options and the user see: "cartridge", "cart", with a number
    // added when a system has several of a kind.
    virtual char const *image_type_name() const noexcept = 0;
    virtual char const *image_brief_type_name() const noexcept = 0;
    std::string const &instance_name() const noexcept { return m_instance_name; }
    std::string const &brief_instance_name() const noexcept { return m_brief_instance_name; }
    std::string const &canonical_instance_name() const noexcept { return m_canonical_instance_name; }
    void set_instance_names(std::string instance, std::string brief);

    // Whether the user may load media into it, and whether the system needs media to start.
    virtual bool user_loadable() const noexcept { return true; }
    virtual bool must_be_loaded() const { return false; }

    bool exists() const noexcept { return !m_basename_noext.empty(); }
    // The mounted file's name without folder and extension; null while nothing is mounted.
    char const *basename_noext() const noexcept { return exists() ? m_basename_noext.c_str() : nullptr; }

protected:
    // The loader's record of what is mounted: a full file name, or empty to unmount.
    void set_image_filename(std::string const &filename);

private:
    std::string m_instance_name;
    std::string m_brief_instance_name;
    std::string m_canonical_instance_name;
    std::string m_image_name;
    std::string m_basename_noext;
};

#endif
