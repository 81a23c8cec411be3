// An option editor driven by a table of rows: each row names one option and the option set that
// holds it; left, right and select step the value in place (at command-line priority), and the
// selected option's description shows below the list. The four tables are the settings menus'
// "Video Options", "Input Device Options", "Miscellaneous Options" and "Advanced Options"; their
// first row's label is the submenu's title and the text of the row that opens it.
#ifndef ZELK_FRONTEND_UI_SUBMENU_H
#define ZELK_FRONTEND_UI_SUBMENU_H

#include "menu.h"

#include "lib/util/options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class emu_options;
class game_driver;

namespace ui
{

class submenu : public menu
{
public:
    enum row_kind : std::uint32_t
    {
        ROW_HEADING = 0,
        ROW_SEPARATOR = 1,
        ROW_COMMAND = 3,
        ROW_EMU = 4, // the emulator option set
        ROW_UI = 5,  // the UI option set
        ROW_HOST = 6 // a host option, kept in the emulator option set
    };

    // One row; the tables fill only the kind, the label and the option name.
    struct option
    {
        row_kind kind;
        char const *label;
        char const *option_name;
        core_options::entry::shared_ptr entry;
        core_options *option_set = nullptr;
        std::vector<std::string> choices;
    };

    // With a null driver the rows edit the running machine's options, else the given set.
    submenu(zelk_ui_manager &ui, render_container &container, std::vector<option> &&rows,
            game_driver const *driver = nullptr, emu_options *options = nullptr);
    submenu(zelk_ui_manager &ui, render_container &container, std::vector<option> const &rows,
            game_driver const *driver = nullptr, emu_options *options = nullptr);
    ~submenu() override;

    std::vector<option> const &rows() const noexcept { return m_options; }

    // Each returns a new copy of its table; row 0 is the title row.
    static std::vector<option> video_options();
    static std::vector<option> control_options();
    static std::vector<option> misc_options();
    static std::vector<option> advanced_options();

    // The choices a host option offers, from the running machine's description of it.
    static std::vector<std::string> host_choices(std::string_view description, std::string_view default_value);
    // The choices "(a|b|c)" written in an option's description; none without that form.
    static std::vector<std::string> description_choices(std::string_view description);

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    void populate() override;
    void handle(event const *ev) override;

private:
    void prepare_rows();
    // Sets the row's value, showing a refusal for three seconds; true when it was taken.
    bool set_row_value(option &row, std::string const &value);

    std::vector<option> m_options;
    game_driver const *m_driver;
    emu_options *m_system_options;
};

} // namespace ui

#endif
