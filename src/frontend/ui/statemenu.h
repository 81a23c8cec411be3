// The save-state and load-state menus: the system's state files newest first, chosen by row or
// by pressing the key or joystick button that names the slot, and deleted after a confirmation.
#ifndef ZELK_FRONTEND_UI_STATEMENU_H
#define ZELK_FRONTEND_UI_STATEMENU_H

#include "menu.h"

#include "inputpoll.h"

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui
{

class menu_load_save_state_base : public autopause_menu
{
public:
    struct file_entry
    {
        std::string slot_name;
        std::string display_name;
        std::chrono::system_clock::time_point modified_time;
    };

    // The folder the machine saves this system's states in.
    std::string state_directory() const;
    static std::string const &last_slot_name() noexcept { return s_last_slot_name; }

protected:
    menu_load_save_state_base(zelk_ui_manager &ui, render_container &container, std::string_view title,
                              std::string_view prompt, bool existing_only, bool one_shot);

    virtual void process_file(std::string &&name) = 0;

    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void handle_keys(u32 flags, int &key) override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void slot_selected(std::string &&name);
    std::string get_visible_name(std::string const &slot) const;
    std::string poll_inputs(input_code &code);
    void clear_confirmation();

    switch_code_poller m_slot_poller;
    std::unordered_map<std::string, file_entry> m_entries_by_name;
    std::unordered_map<std::string, std::string> m_slot_labels;
    std::string_view m_prompt_line;
    std::string m_delete_hint;
    std::string m_confirm_text;
    file_entry const *m_confirm_entry = nullptr;
    bool m_existing_only;
    bool m_keys_released = false;
    input_code m_held_code;
    bool m_one_shot;

    static std::string s_last_slot_name;
};

class menu_save_state : public menu_load_save_state_base
{
public:
    menu_save_state(zelk_ui_manager &ui, render_container &container, bool one_shot);

protected:
    void process_file(std::string &&name) override;
};

class menu_load_state : public menu_load_save_state_base
{
public:
    menu_load_state(zelk_ui_manager &ui, render_container &container, bool one_shot);

protected:
    void process_file(std::string &&name) override;
};

} // namespace ui

#endif
