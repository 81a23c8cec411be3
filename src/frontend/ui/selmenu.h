// The base of the system and software browsers: the search text, the right panel's state and
// the icons shown beside each line of the main list.
#ifndef ZELK_FRONTEND_UI_SELMENU_H
#define ZELK_FRONTEND_UI_SELMENU_H

#include "menu.h"

#include "bitmap.h"

#include <cstdint>
#include <string>
#include <string_view>

class render_manager;
class render_texture;

namespace util
{
class core_file;
}

namespace ui
{

class menu_select_launch : public menu
{
public:
    // One icon: its pixels at the cell's size and the texture that draws them.
    class texture_and_bitmap
    {
    public:
        explicit texture_and_bitmap(render_manager &manager, render_texture *texture = nullptr) noexcept
            : manager(manager), texture(texture)
        {
        }
        texture_and_bitmap(texture_and_bitmap &&that) noexcept
            : manager(that.manager), texture(that.texture), bitmap(std::move(that.bitmap))
        {
            that.texture = nullptr;
        }
        texture_and_bitmap(texture_and_bitmap const &) = delete;
        texture_and_bitmap &operator=(texture_and_bitmap const &) = delete;
        texture_and_bitmap &operator=(texture_and_bitmap &&) = delete;
        ~texture_and_bitmap();

        render_manager &manager;
        render_texture *texture;
        bitmap_argb32 bitmap;
    };

protected:
    menu_select_launch(zelk_ui_manager &mui, render_container &container, bool is_swlist);

    // Sets m_has_icons once a folder of "icons_directory" (or its sub-folder for the software
    // list) holds an icon file or an icon collection.
    void check_for_icons(char const *listname);
    // The icon search path for systems (null) or for one software list.
    std::string make_icon_paths(char const *listname) const;
    // Fits the icon into the cell, top-left, never enlarged; false when there is no icon.
    bool scale_icon(bitmap_argb32 &&src, texture_and_bitmap &dst) const;
    bool draw_icon(int linenum, void *selectedref, float x0, float y0);

    virtual render_texture *get_icon_texture(int linenum, void *selectedref) = 0;

    std::string m_search;
    bool m_is_software_browser;
    int m_icon_width = 0;
    int m_icon_height = 0;
    std::uint8_t m_right_panel = 0;
    bool m_has_icons = false;
    bool m_image_changed = false;
    std::uint8_t m_image_view = 0;
};

// Appends the name to the folder with this host's separator; an empty folder gives the name.
std::string join_path(std::string folder, std::string_view name);
// Whether a name from a software list may be joined into a path: not empty, no separator, not "..".
bool safe_path_name(std::string_view name);

// The image count of an icon file, or -1 when it is not one; the file is left after the header.
int images_in_ico(util::core_file &fp);
// Decodes the most detailed image of an icon file that decodes; the bitmap is reset when none
// does.
void render_load_ico_highest_detail(util::core_file &fp, bitmap_argb32 &bitmap);

} // namespace ui

#endif
