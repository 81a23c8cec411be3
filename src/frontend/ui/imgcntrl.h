// The image control menus: one flow per image device that mounts, creates or unloads its image.
// They never show rows of their own. Each activation (first push, and each time a chooser above
// pops) does one step: push the next chooser, act and pop, or move on to the next state.
#ifndef ZELK_FRONTEND_UI_IMGCNTRL_H
#define ZELK_FRONTEND_UI_IMGCNTRL_H

#include "menu.h"

#include "devices/imagedev/floppy.h"

#include <string>

class device_image_interface;
class software_info;
class software_list_device;
class software_part;

namespace ui
{

class menu_control_device_image : public menu
{
public:
    enum : int
    {
        CHOOSING_FILE = 0,
        CHOOSING_OTHER_PART,
        CHOOSING_LIST,
        FINDING_ITEM,
        PART_CHOSEN,
        OTHER_PART_CHOSEN,
        FILE_CHOSEN,
        CHECKING_NEW_FILE,
        OVERWRITE_ANSWERED,
        NAME_ENTERED,
        CREATING,
        CHOOSING_ITEM,
        FORMAT_CHOSEN,
        // 13 is not used
        CONTENTS_CHOSEN = 14,
        ACCESS_MODE_CHOSEN
    };

    menu_control_device_image(zelk_ui_manager &ui, render_container &container, device_image_interface &image);
    ~menu_control_device_image() override;

    int state() const noexcept { return m_state; }
    std::string const &directory() const noexcept { return m_directory; }
    std::string const &file() const noexcept { return m_file; }

protected:
    void menu_activated() override;
    void populate() override;
    void handle(event const *ev) override;

    virtual void hook_load(std::string const &filename);

    // Moves to a state and runs its step at once.
    void go(int state)
    {
        m_state = state;
        menu_activated();
    }
    void test_create(bool &can_create, bool &need_confirm);
    void load_software_part();
    void push_file_create();
    void unload_and_close()
    {
        m_image.unload();
        stack_pop();
    }

    int m_state;
    int m_choice = -1;
    device_image_interface &m_image;
    std::string m_directory;
    std::string m_file;
    bool m_name_accepted = false;
    bool m_overwrite_confirmed = false;

private:
    software_info const *m_software_item = nullptr;
    software_part const *m_software_part = nullptr;
    software_list_device *m_software_list = nullptr;
    std::string m_item_name;
};

class menu_control_floppy_image : public menu_control_device_image
{
public:
    menu_control_floppy_image(zelk_ui_manager &ui, render_container &container, device_image_interface &image);
    ~menu_control_floppy_image() override;

    static bool can_format(floppy_image_device::fs_info const &entry);

protected:
    void menu_activated() override;
    void hook_load(std::string const &filename) override;

private:
    void do_load_create();
    // A fresh pass through the file selector forgets what an abandoned one chose.
    void clear_pass();

    floppy_image_device &m_floppy;
    floppy_image_format_t const *m_load_format = nullptr;
    floppy_image_format_t const *m_write_format = nullptr;
    floppy_image_device::fs_info const *m_blank_contents = nullptr;
    std::string m_load_path;
    std::string m_write_path;
};

} // namespace ui

#endif
