// The base of the system and software browsers: the search text, the right panel's state and
// the icons shown beside each line of the main list.
#ifndef ZELK_FRONTEND_UI_SELMENU_H
#define ZELK_FRONTEND_UI_SELMENU_H

#include "machinfo.h"
#include "menu.h"

#include "audit.h"
#include "bitmap.h"
#include "lrucache.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class game_driver;
class render_manager;
class render_texture;
class software_info;
struct ui_software_info;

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

    // A system's emulation status, as the bottom box and the information pane show it.
    struct system_flags
    {
        explicit system_flags(machine_static_info const &info);

        ::machine_flags::type machine_flags;
        device_feature::type unemulated_features;
        device_feature::type imperfect_features;
        bool has_keyboard;
        bool has_analog;
        rgb_t status_color;
    };

    // What was launched last, for the browsers to select again; it outlives machines.
    class reselect_last
    {
    public:
        static std::string s_driver;
        static std::string s_software;
        static std::string s_swlist;
        static bool s_reselect;

        static void reset();
        static void set_driver(std::string const &name);
        static void set_software(game_driver const &driver, ui_software_info const &item);
    };

    using bios_vector = std::vector<std::pair<std::string, int>>;

    // Hands the chosen system (and item, part and BIOS when given) to the machine manager and
    // resets the menus; the system starts once the current machine has ended.
    static void launch_system(zelk_ui_manager &ui, game_driver const &driver, ui_software_info const *swinfo,
                              std::string const *part, int const *bios);
    // The system BIOS list, the default first; true with more than one.
    static bool has_multiple_bios(game_driver const &driver, bios_vector &out);
    static bool has_multiple_bios(ui_software_info const &item, bios_vector &out);
    // Opens the part menu when the item has several parts for its interface; true when it did.
    static bool select_part(zelk_ui_manager &ui, render_container &container, software_info const &info,
                            ui_software_info const &ui_info);

    static void make_audit_fail_text(std::ostream &str, media_auditor const &auditor, media_auditor::summary summary);
    static std::string make_system_audit_fail_text(media_auditor const &auditor, media_auditor::summary summary);
    static std::string make_software_audit_fail_text(media_auditor const &auditor, media_auditor::summary summary);

    class bios_selection;
    class software_parts;

    bool showing_error() const noexcept { return m_ui_error; }

protected:
    menu_select_launch(zelk_ui_manager &mui, render_container &container, bool is_swlist);

    // The error box: shown over the browser until the next event, which it swallows.
    void set_error(reset_options ropt, std::string &&message);
    void dismiss_error();
    void draw_error_text();
    // The error box's and the search text's part of an event: true when the event is used up.
    bool handle_search_event(event const &ev, std::size_t maxbytes);
    // Cancel with a search text clears it and keeps the selected item; false without one.
    bool cancel_search();

    // Opens the BIOS menu when the system has several; true when it did.
    template <typename T> bool select_bios(T const &driver, bool inlist);
    bool select_part(software_info const &info, ui_software_info const &ui_info);
    // The system's flags, worked out once per browser and then cached.
    system_flags const &get_system_flags(game_driver const &driver);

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
    util::lru_cache_map<game_driver const *, system_flags> m_flags_cache;
    bool m_ui_error = false;
    std::string m_error_text;
};

class menu_select_launch::bios_selection : public menu
{
public:
    bios_selection(zelk_ui_manager &ui, render_container &container, bios_vector &&biosname, game_driver const &driver,
                   bool inlist);
    bios_selection(zelk_ui_manager &ui, render_container &container, bios_vector &&biosname,
                   ui_software_info const &swinfo, bool inlist);

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    bios_selection(zelk_ui_manager &ui, render_container &container, bios_vector &&biosname, void const *driver,
                   bool software, bool inlist);

    bios_vector m_bios;
    void const *m_driver;
    bool m_software;
    bool m_inlist;
};

class menu_select_launch::software_parts : public menu
{
public:
    using parts_map = std::unordered_map<std::string, std::string>;

    software_parts(zelk_ui_manager &ui, render_container &container, parts_map &&parts,
                   ui_software_info const &ui_info);

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    ui_software_info const *m_uiinfo;
    parts_map m_parts;
};

// Appends a typed character to the search text while it fits in maxbytes, or takes the last
// character away for backspace or delete; false when the text stays as it was.
bool edit_search_text(std::string &search, char32_t ch, std::size_t maxbytes);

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
