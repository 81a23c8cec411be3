// The small questions of the image control menus: a new image's name, overwriting, how a floppy
// image is used, the format of a new floppy image and its initial contents. Each writes its
// answer into the caller's record and pops; backing out leaves the record as the caller set it.
#ifndef ZELK_FRONTEND_UI_FILECREATE_H
#define ZELK_FRONTEND_UI_FILECREATE_H

#include "menu.h"
#include "utils.h"

#include "devices/imagedev/floppy.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class device_image_interface;
class floppy_image_format_t;

namespace ui
{

class menu_file_create : public menu
{
public:
    // The longest name a Linux folder takes.
    static constexpr std::size_t MAX_NAME = 255;

    menu_file_create(zelk_ui_manager &ui, render_container &container, device_image_interface *image,
                     std::string &directory, std::string &file, bool &accepted);
    ~menu_file_create() override;

    std::string const &name() const noexcept { return m_name; }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override;
    void handle(event const *ev) override;

private:
    bool name_selected() noexcept;
    std::string shown_name() noexcept;

    bool &m_accepted;
    std::string &m_directory;
    std::string &m_file;
    std::string m_name;
};

class menu_confirm_save_as : public menu
{
public:
    menu_confirm_save_as(zelk_ui_manager &ui, render_container &container, bool *yes);
    ~menu_confirm_save_as() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    bool *m_yes;
};

class menu_select_rw : public menu
{
public:
    enum result : int
    {
        RW_READ_ONLY = 0x3000,
        RW_READ_WRITE,
        RW_WRITE_OTHER,
        RW_WRITE_DIFF
    };

    // The record is the caller's int, -1 until an answer comes.
    menu_select_rw(zelk_ui_manager &ui, render_container &container, bool can_in_place, int &result);
    ~menu_select_rw() override;

    static void *itemref_from_result(result r) noexcept { return item_ref(std::uintptr_t(r)); }
    static result result_from_itemref(void *ref) noexcept { return result(reinterpret_cast<std::uintptr_t>(ref)); }

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    bool m_can_in_place;
    int &m_result;
};

class menu_select_format : public menu
{
public:
    menu_select_format(zelk_ui_manager &ui, render_container &container,
                       std::vector<floppy_image_format_t const *> const &formats, int matching,
                       floppy_image_format_t const **result);
    ~menu_select_format() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    std::vector<floppy_image_format_t const *> m_formats;
    int m_matching;
    floppy_image_format_t const **m_result;
};

class menu_select_floppy_init : public menu
{
public:
    menu_select_floppy_init(zelk_ui_manager &ui, render_container &container,
                            std::vector<std::reference_wrapper<floppy_image_device::fs_info const>> &&contents,
                            int *result);
    ~menu_select_floppy_init() override;

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    std::vector<std::reference_wrapper<floppy_image_device::fs_info const>> m_contents;
    int *m_result;
};

} // namespace ui

#endif
