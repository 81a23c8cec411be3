// The rows of the option submenus: which option each row edits and in which option set it lives.
// The settings menus open a submenu per table and use its first row's label as the text of the
// row that opens it.
#ifndef ZELK_FRONTEND_UI_SUBMENU_H
#define ZELK_FRONTEND_UI_SUBMENU_H

#include "options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui
{

class submenu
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

    // Each returns a new copy of its table; row 0 is the title row.
    static std::vector<option> video_options();
    static std::vector<option> control_options();
    static std::vector<option> advanced_options();
};

} // namespace ui

#endif
