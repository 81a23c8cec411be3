// Menus that reassign input sequences: the general input types of one group, and the running
// system's own fields. The shared base keeps one record per editable sequence, records a new
// sequence through a sequence poller (appending after a completed recording), clears or
// restores defaults, jumps between device groups and explains the keys in a box below the list.
// Records are only ever replaced through clear_records, which first ends a recording and forgets
// every pointer into them.
#ifndef ZELK_FRONTEND_UI_INPUTMAP_H
#define ZELK_FRONTEND_UI_INPUTMAP_H

#include "menu.h"

#include "inputpoll.h"

#include "emu/ioport.h"

#include <memory>
#include <string>
#include <vector>

namespace ui
{

class menu_input : public menu
{
public:
    enum : u8
    {
        KIND_DIGITAL = 0,
        KIND_ANALOG = 1,
        KIND_ANALOG_INC = 2,
        KIND_ANALOG_DEC = 3
    };

    struct input_item_data
    {
        void const *target = nullptr; // an input_type_entry or an ioport_field
        input_seq_type seq_type = SEQ_TYPE_STANDARD;
        osd::input_seq seq;
        osd::input_seq const *default_seq = nullptr;
        std::string name;
        device_t const *owner_device = nullptr;
        ioport_group group = IPG_UI;
        u8 kind = KIND_DIGITAL;
        bool optional = false;
    };

    ~menu_input() override;

    std::vector<input_item_data> const &records() const noexcept { return item_data; }
    input_item_data const *recording() const noexcept { return recording_item; }
    bool appending() const noexcept { return append_next; }
    std::string const &error() const noexcept { return error_text; }
    // What the box below the list shows for the current state, line by line.
    std::vector<std::string> hint_lines(void *selectedref);

protected:
    menu_input(zelk_ui_manager &ui, render_container &container);

    void populate_sorted();
    // Ends a recording and drops every record; the only way records are replaced.
    void clear_records();
    static void toggle_none_default(osd::input_seq &seq, osd::input_seq const &seq_before);

    virtual void update_input(input_item_data &record) = 0;

    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void handle(event const *ev) override;

    std::vector<input_item_data> item_data;

private:
    void handle_recording();
    void stop_recording();
    void select_record(std::size_t index);

    input_item_data *recording_item = nullptr;
    std::unique_ptr<input_sequence_poller> seq_poller;
    std::string prompt_set, prompt_append, prompt_clear, prompt_restore;
    std::string error_text;
    input_item_data *error_item = nullptr;
    input_item_data *last_item = nullptr;
    bool append_next = false;
    osd_ticks_t change_ticks = 0;
    osd::input_seq seq_before;
};

// The groups of general input types; each opens the assignments of its group.
class menu_input_groups : public menu
{
public:
    menu_input_groups(zelk_ui_manager &ui, render_container &container);

protected:
    void populate() override;
    void handle(event const *ev) override;
};

// The current sequences of one group of general input types.
class menu_input_general : public menu_input
{
public:
    menu_input_general(zelk_ui_manager &ui, render_container &container, int group, std::string &&heading);

protected:
    void menu_activated() override;
    void populate() override;
    void update_input(input_item_data &record) override;

private:
    int const group;
};

// The running system's enabled keyboard, controller and miscellaneous fields.
class menu_input_specific : public menu_input
{
public:
    menu_input_specific(zelk_ui_manager &ui, render_container &container);

protected:
    void menu_activated() override;
    void populate() override;
    void update_input(input_item_data &record) override;
};

} // namespace ui

#endif
