// What the ImGui debugger's "Create Image" dialog offers for a device.
#ifndef ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H
#define ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H

#include <string>
#include <vector>

class device_image_interface;
class floppy_image_format_t;

// One format of the "Create Image" dialog.
struct image_type_entry
{
    floppy_image_format_t const *m_format = nullptr;
    std::string m_shortname;
    std::string m_description;
};

// A floppy drive's formats that can save, in the drive's order; empty for any other device.
std::vector<image_type_entry> imgui_create_formats(device_image_interface &image);

#endif
