// What the ImGui debugger's "Mount Image" and "Create Image" dialogs list.
#ifndef ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H
#define ZELK_OSD_MODULES_DEBUGGER_DEBUG_IMGUI_H

#include <cstdint>
#include <deque>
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

// The typing not yet handed to ImGui, in the order typed. The host queues Backspace, Tab, Return
// and Escape as control characters among the others: they mark where those keys were pressed.
// Each frame takes every character up to the next marked key, and that key with them (ImGui
// edits a frame's characters before its keys); what follows the key waits for the next frame.
// Marks of a key with nothing between count once, as do marks that follow the key ImGui has seen
// held past its repeat delay with nothing between (a held key's repeats are ImGui's own); the key
// again after other typing waits a frame, so that ImGui sees it let go first. The frame after one that
// took a key takes no text: the key may have ended the line, whose field takes the keyboard
// focus again only in that frame.
class imgui_typing
{
public:
    struct frame
    {
        std::u32string text;
        char32_t key = 0; // the marked key pressed after the text, or 0
    };

    void push(char32_t ch);
    // down: the marked key (its control character) ImGui has seen held past its repeat delay,
    // or 0; after_key: the last frame took a key.
    frame take(char32_t down = 0, bool after_key = false);
    // Whether the key's mark is still queued behind other typing.
    bool holds(char32_t key) const;
    bool empty() const noexcept { return m_queue.empty(); }
    void clear() noexcept { m_queue.clear(); }
    // The control character that marks a key in the queue, or 0.
    static constexpr bool marks(char32_t ch) noexcept { return ch == 0x08 || ch == 0x09 || ch == 0x0d || ch == 0x1b; }

private:
    std::deque<char32_t> m_queue;
};

#endif
