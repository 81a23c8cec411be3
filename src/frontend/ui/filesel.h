// The file selector of the image control menus: the special entries, the host's drives and the
// current folder (or the inside of an archive), a path box whose components open their folder
// when clicked, and type-ahead. Choosing writes the caller's result record and pops.
#ifndef ZELK_FRONTEND_UI_FILESEL_H
#define ZELK_FRONTEND_UI_FILESEL_H

#include "typeahead.h"

#include "lib/osdcore/osdfile.h"

#include <string>
#include <vector>

class device_image_interface;

namespace ui
{

class menu_file_selector : public typeahead_menu
{
public:
    enum result : int
    {
        SELECTOR_RESULT_EMPTY = 0x1000,
        SELECTOR_RESULT_SOFTWARE_LIST,
        SELECTOR_RESULT_CREATE,
        SELECTOR_RESULT_FILE
    };

    enum file_selector_entry_type
    {
        SELECTOR_ENTRY_EMPTY = 0,
        SELECTOR_ENTRY_CREATE,
        SELECTOR_ENTRY_SOFTWARE_LIST,
        SELECTOR_ENTRY_DRIVE,
        SELECTOR_ENTRY_DIRECTORY,
        SELECTOR_ENTRY_FILE,
        SELECTOR_ENTRY_OTHER // a FIFO, device or socket: shown, never opened
    };

    struct file_selector_entry
    {
        file_selector_entry_type type = SELECTOR_ENTRY_EMPTY;
        std::string name;
        std::string path;
    };

    // The result record gets one of the SELECTOR_RESULT values; it is left alone on backing out.
    menu_file_selector(zelk_ui_manager &ui, render_container &container, device_image_interface *image,
                       std::string &directory, std::string &file, bool has_empty, bool has_softlist, bool has_create,
                       int &result);
    ~menu_file_selector() override;

    std::vector<file_selector_entry> const &entries() const noexcept { return m_entries; }
    std::string const &path_target() const noexcept { return m_path_target; }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    bool custom_mouse_down() override;
    void populate() override;
    void handle(event const *ev) override;

private:
    file_selector_entry &append_entry(file_selector_entry_type type, std::string &&name, std::string &&path);
    file_selector_entry &append_entry(file_selector_entry_type type, std::string const &name, std::string const &path);
    file_selector_entry *append_dirent_entry(osd::directory::entry const &entry);
    void append_entry_menu_item(file_selector_entry const &entry);
    void select_item(file_selector_entry const &entry);
    void update_search();

    std::string &m_directory;
    std::string &m_file;
    bool const m_has_empty;
    bool const m_has_softlist;
    bool const m_has_create;
    int &m_result;
    std::vector<file_selector_entry> m_entries;
    std::string m_path_target;
};

} // namespace ui

#endif
