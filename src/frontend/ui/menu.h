// The base of every in-game menu, and the stack of menus one UI session shows.
//
// A derived menu appends its rows in populate and reacts to the frame's event in handle; the
// base does the rest: when to populate, the "Return to Previous Menu" row, restoring the
// selection after a rebuild, the layout, drawing, keys and pointer. Menus on the stack are owned
// by it; a popped menu waits on a free list until the frame ends, so a menu may pop itself.
#ifndef ZELK_FRONTEND_UI_MENU_H
#define ZELK_FRONTEND_UI_MENU_H

#include "widgets.h"
#include "frontend/zelkui.h"

#include "lib/util/bitmap.h"
#include "emu/emucore.h"
#include "lib/osdcore/menuitem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class render_container;
class running_machine;

namespace ui
{

class menu
{
public:
    // Item flags.
    static constexpr u32 ITEM_LEFT_ARROW = 0x01;
    static constexpr u32 ITEM_RIGHT_ARROW = 0x02;
    static constexpr u32 ITEM_INVERT = 0x04;
    static constexpr u32 ITEM_DISABLED = 0x10;
    static constexpr u32 ITEM_HEADING = 0x20;
    static constexpr u32 ITEM_COLOR_BOX = 0x40;

    // Process flags.
    static constexpr u32 PF_NOKEYS = 0x01;
    static constexpr u32 PF_LRALWAYS = 0x02;
    static constexpr u32 PF_LRREPEAT = 0x04;
    static constexpr u32 PF_CUSTOMNAV = 0x08;
    static constexpr u32 PF_CUSTOM_ONLY = 0x10;
    static constexpr u32 PF_ONLY_CHAR = 0x20;
    static constexpr u32 PF_NO_INPUT = 0x40;
    static constexpr u32 PF_IGNOREPAUSE = 0x80;

    // What the pointer is over besides a row.
    static constexpr int HOVER_ITEM_LEFT = -998;
    static constexpr int HOVER_ITEM_RIGHT = -997;
    static constexpr int HOVER_SCROLL_UP = -996;
    static constexpr int HOVER_SCROLL_DOWN = -995;

    enum class reset_options
    {
        first_item = 0,
        keep_position = 1,
        keep_ref = 2
    };

    struct event
    {
        void *item_ref = nullptr;
        menu_item *item = nullptr;
        int key = 0;
        char32_t character = 0;
        float pointer_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    // The UI handler of the menus is bound to one of these; a late bind accepts nothing else.
    class global_state : public widgets_manager, public delegate_late_bind
    {
    public:
        explicit global_state(zelk_ui_manager &ui);
        global_state(global_state const &that) : global_state(that.m_ui) {}
        global_state &operator=(global_state const &) = delete;
        virtual ~global_state();

        zelk_ui_manager &ui() const noexcept { return m_ui; }
        bitmap_argb32 *background_bitmap() const noexcept { return m_background_bitmap.get(); }
        render_texture *background_texture() const noexcept { return m_background_texture.get(); }
        menu *top() const noexcept { return m_stack_top.get(); }
        bool hide_pending() const noexcept { return m_hide_pending; }

        void stack_push(std::unique_ptr<menu> &&item);
        void stack_pop();
        void stack_reset();
        void clear_free_list();
        bool stack_has_special_main_menu() const noexcept;
        void request_hide() noexcept { m_hide_pending = true; }

        u32 ui_handler(render_container &container);

    private:
        zelk_ui_manager &m_ui;
        std::unique_ptr<bitmap_argb32> m_background_bitmap;
        texture_ptr m_background_texture;
        std::unique_ptr<menu> m_stack_top;
        std::unique_ptr<menu> m_free_list;
        bool m_hide_pending = false;
    };

    class global_state_wrapper : public global_state
    {
    public:
        using global_state::global_state;
    };

    menu(zelk_ui_manager &ui, render_container &container);
    virtual ~menu();
    menu(menu const &) = delete;
    menu &operator=(menu const &) = delete;

    static global_state &get_global_state(zelk_ui_manager &ui);
    static zelk_ui_manager::handler_callback_func get_ui_handler(zelk_ui_manager &ui);

    // Rows.
    void item_append(std::string &&text, std::string &&subtext, u32 flags, void *ref,
                     menu_item_type type = menu_item_type::plain);
    void item_append(std::string const &text, std::string const &subtext, u32 flags, void *ref,
                     menu_item_type type = menu_item_type::plain)
    {
        item_append(std::string(text), std::string(subtext), flags, ref, type);
    }
    void item_append(std::string &&text, u32 flags, void *ref, menu_item_type type = menu_item_type::plain)
    {
        item_append(std::move(text), std::string(), flags, ref, type);
    }
    void item_append(menu_item_type type, u32 flags = 0);
    void item_append_on_off(std::string const &text, bool state, u32 flags, void *ref,
                            menu_item_type type = menu_item_type::plain);
    void reset(reset_options options);

    // Selection.
    void set_selection(void *ref);
    void select_first_item();
    void select_last_item();
    void validate_selection(int direction);
    bool is_selectable(menu_item const &item) const noexcept;

    void set_special_main_menu(bool special) noexcept { m_special_main = special; }
    void set_custom_space(float top, float bottom) noexcept
    {
        m_custom_top = top;
        m_custom_bottom = bottom;
    }
    void set_title(std::string &&title) { m_title = std::move(title); }
    void set_proc_flags(u32 flags) noexcept { m_proc_flags = flags; }
    void set_single_use(bool single_use) noexcept { m_single_use = single_use; }
    void set_back_item(bool back_item) noexcept { m_back_item = back_item; }

    // The frame.
    void do_handle();
    event const *process();

    zelk_ui_manager &ui() const noexcept { return m_ui; }
    render_container &container() const noexcept { return m_container; }
    running_machine &machine() const noexcept;
    global_state &global() const noexcept { return m_global; }
    menu *parent() const noexcept { return m_parent.get(); }
    std::vector<menu_item> const &items() const noexcept { return m_items; }
    int selected_index() const noexcept { return m_selected_index; }
    menu_item *selected_item() noexcept
    {
        return (m_selected_index >= 0 && std::size_t(m_selected_index) < m_items.size()) ? &m_items[m_selected_index]
                                                                                         : nullptr;
    }
    void *selected_ref() noexcept { return selected_item() ? selected_item()->ref() : nullptr; }
    bool is_special_main_menu() const noexcept { return m_special_main; }
    bool is_single_use() const noexcept { return m_single_use; }
    bool has_back_item() const noexcept { return m_back_item; }
    bool is_active() const noexcept { return m_is_active; }
    std::optional<std::string> const &title() const noexcept { return m_title; }
    u32 proc_flags() const noexcept { return m_proc_flags; }
    int first_shown() const noexcept { return m_first_shown; }
    int shown_lines() const noexcept { return m_shown_lines; }
    int shown_items() const noexcept { return m_shown_items; }
    int hover_index() const noexcept { return m_hover_index; }
    float line_height() const noexcept { return m_line_h; }
    float border_x() const noexcept { return m_border_x; }
    float border_y() const noexcept { return m_border_y; }
    float gutter_width() const noexcept { return m_gutter_w; }

protected:
    friend class global_state;

    virtual void recompute_metrics(u32 width, u32 height, float aspect);
    virtual void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2);
    virtual void handle_events(u32 flags, event &ev);
    virtual void handle_keys(u32 flags, int &key);
    virtual bool custom_ui_cancel() { return false; }
    virtual bool custom_mouse_down() { return false; }
    virtual bool custom_mouse_scroll(int lines) { return (void)lines, false; }
    virtual void menu_activated() {}
    virtual void menu_deactivated() {}
    virtual void menu_dismissed() {}
    virtual void draw(u32 flags);
    virtual void populate() = 0;
    virtual void handle(event const *ev) = 0;

    bool exclusive_input_pressed(int &key, int type, int speed);
    void map_mouse();
    void ignore_mouse();
    void stack_pop() { m_global.stack_pop(); }
    void stack_push(std::unique_ptr<menu> &&item) { m_global.stack_push(std::move(item)); }

    // Drawing helpers for derived menus.
    text_layout create_layout(float width = 1.0f, text_layout::text_justify justify = text_layout::text_justify::LEFT,
                              text_layout::word_wrapping wrap = text_layout::word_wrapping::WORD);
    void highlight(float x0, float y0, float x1, float y1, rgb_t color);
    void draw_arrow(float x0, float y0, float x1, float y1, rgb_t color, u32 orientation);
    void draw_background();
    void extra_text_draw_box(float origx1, float origx2, float origy, float yspan, std::string_view text,
                             int direction);
    void extra_text_position(float origx1, float origx2, float origy, float yspan, text_layout &layout, int direction,
                             float &x1, float &y1, float &x2, float &y2);
    void extra_text_render(float top, float bottom, float origx1, float origy1, float origx2, float origy2,
                           std::string_view header, std::string_view footer);
    // Lines centred in a box below the item list (bottom is the space reserved there): as wide as
    // the list less its borders, or the widest line measured with the wrapping given.
    void draw_lines_below(std::vector<std::string> const &lines, float x1, float x2, float y2, float bottom, rgb_t fill,
                          text_layout::word_wrapping wrap);
    // The widest of the non-empty lines laid out unwrapped at the line height, at least floor.
    float widest_line(std::string const *lines, std::size_t count, float floor);
    // The same in a box from y0 to y1 (a header above the list, say), the first line one border
    // below its top.
    void draw_lines_box(std::vector<std::string> const &lines, float x1, float x2, float y0, float y1, rgb_t fill,
                        text_layout::word_wrapping wrap);

    // Selection moves shared by the keys and the pointer.
    void move_previous(int lines);
    void move_next(int lines);
    void move_page_up();
    void move_page_down();
    // Pops this menu's stack as the back row or cancel does; a special main menu also ends the run.
    void pop_and_maybe_exit();

    // Frame state.
    int m_first_shown = 0;
    int m_shown_lines = 0;
    int m_shown_items = 0;
    std::vector<menu_item> m_items;
    bool m_in_populate = false;
    u32 m_last_target_width = 0;
    u32 m_last_target_height = 0;
    float m_last_aspect = 0.0f;
    float m_line_h = 0.0f;
    float m_gutter_w = 0.0f;
    float m_border_y = 0.0f;
    float m_border_x = 0.0f;
    float m_side_arrow_w = 0.0f;
    float m_scroll_arrow_w = 0.0f;
    int m_selected_index = 0;
    int m_hover_index = 0;
    event m_last_event;
    float m_custom_top = 0.0f;
    float m_custom_bottom = 0.0f;
    bool m_pointer_hit = false;
    bool m_pointer_pressed = false;
    float m_pointer_x = -1.0f;
    float m_pointer_y = -1.0f;

private:
    bool selectable_index(int index) const noexcept;
    // Steps from the selection over unselectable rows, at most once round the list; -1 when none.
    void step_to_selectable(int direction);

    global_state &m_global;
    zelk_ui_manager &m_ui;
    render_container &m_container;
    std::unique_ptr<menu> m_parent;
    std::optional<std::string> m_title;
    u32 m_proc_flags = 0;
    bool m_special_main = false;
    bool m_single_use = false;
    bool m_back_item = true;
    bool m_is_active = false;
    int m_restore_index = 0;
    void *m_restore_ref = nullptr;
};

// Pauses a running machine while active and resumes it when left, unless the user had paused it
// or resumed it meanwhile.
class autopause_menu : public menu
{
public:
    using menu::menu;

protected:
    void menu_activated() override;
    void menu_deactivated() override;

private:
    bool m_paused_on_entry = false;
    bool m_user_resumed = false;
};

} // namespace ui

#endif
