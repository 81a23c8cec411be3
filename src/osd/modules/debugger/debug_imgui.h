// What the ImGui debugger's "Mount Image" and "Create Image" dialogs list.
#ifndef ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H
#define ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H

#include <cstdint>
#include <string>
#include <vector>

class device_image_interface;
class floppy_image_format_t;

enum file_entry_kind
{
    FILE_ENTRY_DRIVE = 0,
    FILE_ENTRY_DIRECTORY = 1,
    FILE_ENTRY_FILE = 2,
    FILE_ENTRY_OTHER = 3 // a pipe, socket or device: listed, never mounted
};

struct file_entry
{
    file_entry_kind m_kind;
    std::string m_basename;
    std::string m_fullpath;
};

// The host's drives, then the folder's entries sorted by their names' bytes; empty when the
// folder (a plain one or one inside an archive) cannot be opened. Host entries that are neither
// folders nor regular files (after links) are of kind FILE_ENTRY_OTHER.
std::vector<file_entry> imgui_file_list(std::string const &path);

// One format of the "Create Image" dialog.
struct image_type_entry
{
    floppy_image_format_t const *m_format = nullptr;
    std::string m_shortname;
    std::string m_description;
};

// A floppy drive's formats that can save, in the drive's order; empty for any other device.
std::vector<image_type_entry> imgui_create_formats(device_image_interface &image);

// The colours of a view cell with these attributes, red, green, blue and alpha: the background
// (when there is one) and the text.
struct imgui_cell_colours
{
    bool background;
    std::uint8_t bg[4];
    std::uint8_t fg[4];
};
imgui_cell_colours imgui_colours_for(std::uint8_t attr);

#endif
