// The base of the system and software browsers: the search text, the right panel's state and
// the icons shown beside each line of the main list.
#ifndef ZELK_FRONTEND_UI_SELMENU_H
#define ZELK_FRONTEND_UI_SELMENU_H

#include "machinfo.h"
#include "menu.h"
#include "textlayout.h"
#include "utils.h"
#include "widgets.h"

#include "frontend/audit.h"
#include "lib/util/bitmap.h"
#include "lib/util/lrucache.h"

#include "lib/osdcore/osdcore.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class driver_enumerator;
class emu_file;
class game_driver;
class render_manager;
class render_texture;
struct ui_event;
class software_info;
struct ui_software_info;
struct ui_system_info;

namespace util
{
class core_file;
class svg_image;
} // namespace util

namespace ui
{

class menu_select_launch : public menu
{
public:
    // Typed and pasted search text stops at this many bytes.
    static constexpr std::size_t MAX_SEARCH_BYTES = 255;

    // Which panel the keyboard acts on.
    enum focus_area : std::uint8_t
    {
        MAIN_LIST = 0,
        LEFT_PANEL,
        RIGHT_TABS,
        RIGHT_CONTENT
    };

    // Bit 1 hides the filter panel, bit 2 the right panel.
    enum panel_visibility : std::uint8_t
    {
        SHOW_ALL = 0,
        HIDE_LEFT,
        HIDE_RIGHT,
        HIDE_BOTH
    };

    // What the pointer is over besides a row of the list.
    static constexpr int HOVER_INFO_SCROLL_UP = -1000;
    static constexpr int HOVER_INFO_SCROLL_DOWN = -999;
    static constexpr int HOVER_TITLE_LEFT = -998;
    static constexpr int HOVER_TITLE_RIGHT = -997;
    static constexpr int HOVER_LIST_SCROLL_UP = -996;
    static constexpr int HOVER_LIST_SCROLL_DOWN = -995;
    static constexpr int HOVER_TOOLBAR_FAVORITE = -994;
    static constexpr int HOVER_TOOLBAR_EXPORT = -993;
    static constexpr int HOVER_TOOLBAR_AUDIT = -992;
    static constexpr int HOVER_TOOLBAR_DATS = -991;
    static constexpr int HOVER_TOOLBAR_BACK = -990;
    static constexpr int HOVER_RIGHT_DIVIDER = -989;
    static constexpr int HOVER_LEFT_DIVIDER = -988;
    static constexpr int HOVER_FILTER_BASE = -987;
    static constexpr int HOVER_TAB_BASE = -964;
    static constexpr int HOVER_INFO_TEXT = -961;

    // The toolbar's icons, in the order the cache holds them.
    enum toolbar_icon
    {
        TOOLBAR_FAVORITE = 0,
        TOOLBAR_EXPORT,
        TOOLBAR_AUDIT,
        TOOLBAR_DATS,
        TOOLBAR_BACK,
        TOOLBAR_EXIT,
        TOOLBAR_COUNT
    };

    static constexpr std::size_t IMAGE_VIEW_COUNT = 17;
    struct arts_info_entry
    {
        char const *option;
        char const *title;
        char const *config_name;
    };
    struct right_panel_entry
    {
        char const *config_name;
        char const *title;
    };
    static arts_info_entry const ARTS_INFO[IMAGE_VIEW_COUNT];
    static right_panel_entry const RIGHT_PANEL_NAMES[2];

    // What every browser of one UI manager shares: the artwork shown, the no-image picture and
    // the toolbar's icons.
    class cache
    {
    public:
        explicit cache(running_machine &machine);
        ~cache();
        cache(cache const &) = delete;
        cache &operator=(cache const &) = delete;

        // Rasterises the toolbar's icons for a size in container units; nothing is done while the
        // size in pixels stays the same.
        void cache_toolbar(running_machine &machine, float width, float height);

        bitmap_argb32 &snapshot_bitmap() noexcept { return m_snapshot_bitmap; }
        render_texture *snapshot_texture() const noexcept { return m_snapshot_texture.get(); }
        bitmap_argb32 const &no_image_bitmap() const noexcept { return m_no_image_bitmap; }
        std::vector<bitmap_argb32> const &toolbar_bitmaps() const noexcept { return m_toolbar_bitmaps; }
        std::vector<texture_ptr> const &toolbar_textures() const noexcept { return m_toolbar_textures; }

        game_driver const *m_snapshot_driver = nullptr;
        ui_software_info const *m_snapshot_software = nullptr;

    private:
        bitmap_argb32 m_snapshot_bitmap;
        texture_ptr m_snapshot_texture;
        bitmap_argb32 m_no_image_bitmap;
        std::vector<bitmap_argb32> m_toolbar_bitmaps;
        std::vector<texture_ptr> m_toolbar_textures;
        // The icons' documents, parsed once: they never change.
        std::vector<std::unique_ptr<util::svg_image>> m_toolbar_images;
    };

    // The session datum: a cache for the machine it was made for; a copy makes a new cache.
    class cache_wrapper : public cache
    {
    public:
        explicit cache_wrapper(running_machine &machine) : cache(machine), m_machine(machine) {}
        cache_wrapper(cache_wrapper const &that) : cache(that.m_machine), m_machine(that.m_machine) {}

    private:
        running_machine &m_machine;
    };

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

    bool showing_error() const noexcept { return m_error_shown; }

    focus_area focus() const noexcept { return m_focus; }
    std::uint8_t hidden_panels() const noexcept { return m_hidden_panels; }
    std::uint8_t right_panel() const noexcept { return m_right_panel; }
    std::uint8_t image_view() const noexcept { return m_image_view; }
    char const *right_panel_config_string() const;
    char const *right_image_config_string() const;

protected:
    menu_select_launch(zelk_ui_manager &mui, render_container &container, bool is_swlist);
    ~menu_select_launch() override;

    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void menu_activated() override;
    void menu_deactivated() override;
    void draw(u32 flags) override;
    void handle_events(u32 flags, event &ev) override;
    void handle_keys(u32 flags, int &key) override;

    // What a browser supplies to the frame.
    virtual void inkey_export() = 0;
    // Draws the filter panel and gives the x at which the main list's box begins.
    virtual float draw_left_panel(float x1, float y1, float x2, float y2) = 0;
    // The selection; an extra entry stands for the remembered item.
    virtual void get_selection(ui_software_info const *&software, ui_system_info const *&system) const = 0;
    virtual bool accept_search() const { return true; }
    virtual void make_topbox_text(std::string &line0, std::string &line1, std::string &line2) const = 0;
    virtual std::string make_software_description(ui_software_info const &software,
                                                  ui_system_info const *system) const = 0;
    virtual void filter_selected() = 0;

    // Opens the information view of the selection: the software item's, else the system's.
    void inkey_dats();
    // The focus back on the list, with the remembered item selected again.
    void focus_back_to_list();
    // Moves the focus round the panels, forward or backward.
    void rotate_focus(int dir);
    // Arms the repeat of a held scroll arrow: half a second the first time, then a quarter.
    void set_pressed();

    void next_image_view();
    void previous_image_view();
    void set_right_panel(std::uint8_t panel) noexcept { m_right_panel = panel; }
    void set_right_panel(std::string_view name);
    void set_right_image(std::uint8_t view);
    void set_right_image(std::string_view name);

    // The parts of the screen around the main list.
    void draw_toolbar(float x1, float y1, float x2, float y2);
    void draw_star(float x, float y);
    template <typename Filter>
    float draw_left_panel(typename Filter::type current,
                          std::map<typename Filter::type, typename Filter::ptr> const &filters, float x1, float y1,
                          float x2, float y2);
    float draw_collapsed_left_panel(float x1, float y1, float x2, float y2);
    void draw_right_panel(float x1, float y1, float x2, float y2);
    float draw_right_box_title(float x1, float y1, float x2, float y2);
    void draw_common_arrow(float x1, float y1, float x2, float y2, int current, int dmin, int dmax, float title_width);
    void draw_info_arrow(int down, float x1, float x2, float y, float line_height, float arrow_width);
    // The right panel's content, below the tab titles: the artwork, or (later) the information.
    virtual void draw_right_content(float x1, float y1, float x2, float y2);
    void arts_render(float x1, float y1, float x2, float y2);
    void infos_render(float x1, float y1, float x2, float y2);
    // The general information text of the system; the record may be null.
    void general_info(ui_system_info const *system, game_driver const &driver, std::string &buffer);
    // Draws the artwork's title row.
    void arts_render_common(float x1, float y1, float x2, float y2);
    // The folders to search for the current kind: each configured folder, then its default
    // subfolders under each of them. Built only when a picture is loaded, not every frame.
    std::string artwork_search() const;
    // Fits the picture (the no-image picture when it holds none) into the panel's pixels.
    void arts_render_images(bitmap_argb32 &&picture, float x1, float y1, float x2, float y2);
    void draw_snapx(float x1, float y1, float x2, float y2);
    // Lines centred one under the other in an outlined box as wide as the list; all shrink by
    // one factor when one is too wide.
    void draw_text_lines_box(std::string const *lines, std::size_t count, float x1, float x2, float ya, float yb,
                             rgb_t bgcolor);
    // The bottom box's four lines, its colour and whether the selection is a favourite.
    void make_infobox_text(std::string (&lines)[4], rgb_t &color, bool &favorite);
    // The selection box: the gradient tinted, outlined dark grey.
    void draw_selection_box(float x0, float y0, float x1, float y1, rgb_t tint);
    bool pointer_in(float x0, float y0, float x1, float y1) const noexcept
    {
        return m_pointer_hit && m_pointer_x >= x0 && m_pointer_x < x1 && m_pointer_y >= y0 && m_pointer_y < y1;
    }

    // The error box: shown over the browser until the next event, which it swallows.
    void set_error(reset_options ropt, std::string &&message);
    // Hides the box and resets the UI input; false when none was shown.
    bool dismiss_error();
    // Draws the box when shown; whether it is.
    bool draw_error_text();
    // The error box's and the pasted search text's part of an event: true when the event is
    // used up.
    bool handle_search_event(event const &ev);
    // Cancel with a search text clears it and keeps the selected item; false without one.
    bool cancel_search();

    // Audits the auditor's system with "R"; false, with the error box shown, when media are
    // missing or wrong.
    bool audit_system_media(media_auditor &auditor);
    // Then the item's own media: its list entry in the enumerator's configuration, or null when
    // the entry is not found or the box shows what is missing.
    software_info const *audit_software_media(driver_enumerator &enumerator, media_auditor &auditor,
                                              ui_software_info const &item);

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
    // A row's icon from the cache, else read from "name.ico" on the search path (then from
    // "fallback.ico" when one is named) and fitted into the cell; null when there is none.
    template <typename Key>
    render_texture *cached_icon(util::lru_cache_map<Key, texture_and_bitmap> &cache, Key key, std::string const &paths,
                                std::string_view name, std::string_view fallback);

    virtual render_texture *get_icon_texture(int linenum, void *selectedref) = 0;

    int m_main_item_count = 0;
    int m_extra_item_count = 0;
    void *m_remembered_ref = nullptr;
    int m_info_total_lines = 0;
    int m_info_top_line = 0;
    int m_filter_cursor = 0;
    std::string m_search;
    bool m_error_shown = false;
    std::string m_error_text;
    game_driver const *m_info_driver = nullptr;
    ui_software_info const *m_info_software = nullptr;
    int m_info_view = -1;
    std::vector<std::string> m_info_items;
    std::string m_info_buffer;
    std::optional<text_layout> m_info_layout;
    int m_icon_width = 0;
    int m_icon_height = 0;
    float m_divider_width = 0.0f;
    float m_divider_arrow_width = 0.0f;
    float m_divider_arrow_height = 0.0f;
    float m_info_line_height = 0.0f;
    cache &m_cache;
    bool m_is_software_browser;
    focus_area m_focus = MAIN_LIST;
    bool m_arrow_pressed = false;
    osd_ticks_t m_repeat_time = 0;
    int m_info_visible_lines = 0;
    std::uint8_t m_hidden_panels = SHOW_ALL;
    std::uint8_t m_right_panel = 0;
    bool m_has_icons = false;
    bool m_image_changed = false;
    std::uint8_t m_image_view = 0;
    util::lru_cache_map<game_driver const *, system_flags> m_flags_cache;

private:
    // One UI event of the frame; true when the frame's event handling ends with it.
    bool handle_one_event(ui_event const &local, event &ev, int count, int main, int hover, int filters,
                          bool &search_changed);
    // A click on one of the frame's own targets; true when it ends the frame's event handling.
    bool click_own_target(event &ev, int hover, int filters);
    // Where the list starts so that the selection, or the remembered item, stays visible.
    void place_top_line(int visible);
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
// Tries the base name with ".png", ".jpg" and ".bmp" in turn; an undecodable file leads on.
void load_image(bitmap_argb32 &bitmap, emu_file &file, std::string const &base);
// The system's first snapshot, its name, then the same for its parent unless that is a BIOS root.
void load_driver_image(bitmap_argb32 &bitmap, emu_file &file, game_driver const &driver);

// The system named by a file or folder in a ROM folder: its name up to the first ".", at most 49
// characters, without case; -1 for none.
int find_system_by_file_name(char const *filename);

// Whether a name from a software list may be joined into a path: not empty, no separator, not "..".
bool safe_path_name(std::string_view name);

// The image count of an icon file, or -1 when it is not one; the file is left after the header.
int images_in_ico(util::core_file &fp);
// Decodes the most detailed image of an icon file that decodes; the bitmap is reset when none
// does.
void render_load_ico_highest_detail(util::core_file &fp, bitmap_argb32 &bitmap);

} // namespace ui

#endif
