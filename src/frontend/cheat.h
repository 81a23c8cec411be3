// The cheat engine of one running machine: cheats read from XML files, each a small state
// machine whose scripts are debugger expressions run against the machine's memory.
//
// The manager loads the cheat files of the system and of its first mounted medium along
// "cheatpath", runs the run scripts of active cheats once a frame, collects the text lines those
// scripts output, and writes the whole list back as "output.xml". A cheat's table has the
// manager's as parent, so every expression sees "frame", "frombcd" and "tobcd" besides the
// cheat's own "argindex", "temp0"... and "param". Memory is reached only through the symbol
// tables. Everything runs on the machine's thread.
#ifndef ZELK_FRONTEND_CHEAT_H
#define ZELK_FRONTEND_CHEAT_H

#include "emu/debug/express.h"
#include "frontend/ui/textlayout.h"

#include "lib/util/coretypes.h"
#include "lib/util/xmlfile.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class cheat_manager;
class render_container;
class running_machine;
class zelk_ui_manager;

namespace util
{
class core_file;
}

enum script_state
{
    SCRIPT_STATE_OFF = 0,
    SCRIPT_STATE_ON,
    SCRIPT_STATE_RUN,
    SCRIPT_STATE_CHANGE,
    SCRIPT_STATE_COUNT
};

// The adjustable value of a cheat: a range stepped from minimum to maximum, or a list of items.
class cheat_parameter
{
public:
    struct item
    {
        std::string text;
        u64 value;
        util::xml::data_node::int_format style;
    };

    cheat_parameter(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                    util::xml::data_node const &paramnode);

    u64 value() const noexcept { return m_value; }
    std::vector<item> const &items() const noexcept { return m_items; }
    bool is_minimum() const noexcept;
    bool is_maximum() const noexcept;

    // Valid until the next call.
    char const *text();
    bool set_minimum_state();
    bool set_prev_state();
    bool set_next_state();

    void save(util::core_file &cheatfile) const;

private:
    u64 m_minval = 0;
    util::xml::data_node::int_format m_minformat = util::xml::data_node::DECIMAL_PLAIN;
    u64 m_maxval = 0;
    util::xml::data_node::int_format m_maxformat = util::xml::data_node::DECIMAL_PLAIN;
    u64 m_stepval = 1;
    util::xml::data_node::int_format m_stepformat = util::xml::data_node::DECIMAL_PLAIN;
    u64 m_value = 0;
    std::string m_curtext;
    std::vector<item> m_items;
};

// One script of a cheat: actions and outputs run in file order.
class cheat_script
{
public:
    class script_entry
    {
    public:
        static constexpr int MAX_ARGUMENTS = 32;

        class output_argument
        {
        public:
            output_argument(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                            util::xml::data_node const &argnode);

            u64 count() const noexcept { return m_count; }
            // Fills count slots from out on; the count.
            int values(u64 &argindex, u64 *out);
            void save(util::core_file &cheatfile) const;

        private:
            parsed_expression m_expression;
            u64 m_count;
        };

        script_entry(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                     util::xml::data_node const &entrynode, bool isaction);

        void execute(cheat_manager &manager, u64 &argindex);
        void save(util::core_file &cheatfile) const;

    private:
        void validate_format(std::string const &filename, int line);

        parsed_expression m_condition;
        parsed_expression m_expression;
        std::string m_format;
        std::vector<std::unique_ptr<output_argument>> m_arglist;
        s8 m_line = 0;
        ui::text_layout::text_justify m_justify = ui::text_layout::text_justify::LEFT;
    };

    cheat_script(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                 util::xml::data_node const &scriptnode);

    script_state state() const noexcept { return m_state; }
    void execute(cheat_manager &manager, u64 &argindex);
    void save(util::core_file &cheatfile) const;

private:
    std::vector<std::unique_ptr<script_entry>> m_entrylist;
    script_state m_state = SCRIPT_STATE_RUN;
};

// One cheat of a file. The menu drives it through the state operations, which return true when
// something changed or ran.
class cheat_entry
{
public:
    // Flags of the menu row, as the menu's items take them.
    static constexpr u32 MENU_FLAG_LEFT_ARROW = 1;
    static constexpr u32 MENU_FLAG_RIGHT_ARROW = 2;
    static constexpr u32 MENU_FLAG_DISABLE = 16;

    cheat_entry(cheat_manager &manager, symbol_table &globaltable, std::string const &filename,
                util::xml::data_node const &cheatnode);
    ~cheat_entry();
    cheat_entry(cheat_entry const &) = delete;
    cheat_entry &operator=(cheat_entry const &) = delete;

    cheat_manager &manager() const noexcept { return m_manager; }
    script_state state() const noexcept { return m_state; }
    std::string const &description() const noexcept { return m_description; }
    std::string const &comment() const noexcept { return m_comment; }
    cheat_parameter *parameter() const noexcept { return m_parameter.get(); }
    cheat_script *on_script() const noexcept { return m_on_script.get(); }
    cheat_script *off_script() const noexcept { return m_off_script.get(); }
    cheat_script *change_script() const noexcept { return m_change_script.get(); }
    cheat_script *run_script() const noexcept { return m_run_script.get(); }
    symbol_table &symbols() noexcept { return m_symbols; }

    bool select_default_state();
    bool select_previous_state();
    bool select_next_state();
    bool activate();
    bool set_state(script_state newstate);

    void menu_text(std::string &description, std::string &state, u32 &flags);
    bool is_duplicate() const;
    std::unique_ptr<cheat_script> &script_for_state(script_state state);
    void save(util::core_file &cheatfile) const;

    // The run script, once a frame while active.
    void frame_update();
    // The off or on script of an active cheat, as the manager's switch asks.
    void execute_off_script();
    void execute_on_script();

private:
    bool is_text_only() const noexcept { return !m_parameter && !m_on_script && !m_off_script && !m_run_script; }
    bool is_oneshot() const noexcept { return !m_parameter && !m_run_script && !m_off_script && m_on_script; }
    bool is_onoff() const noexcept { return !m_parameter && (m_run_script || (m_on_script && m_off_script)); }
    bool is_oneshot_parameter() const noexcept { return m_parameter && !m_run_script && !m_off_script; }
    void execute(std::unique_ptr<cheat_script> const &script);
    // "argindex" and the temporaries, made in the table on first lookup; null for other names.
    symbol_entry *own_symbol(symbol_table &table, char const *name);

    cheat_manager &m_manager;
    symbol_table m_symbols; // first in, last out: the scripts and the parameter point into it
    std::string m_description;
    std::string m_comment;
    std::unique_ptr<cheat_parameter> m_parameter;
    std::unique_ptr<cheat_script> m_on_script;
    std::unique_ptr<cheat_script> m_off_script;
    std::unique_ptr<cheat_script> m_change_script;
    std::unique_ptr<cheat_script> m_run_script;
    script_state m_state = SCRIPT_STATE_OFF;
    u32 m_numtemp = 10;
    u64 m_argindex = 0;
};

// The cheats of one machine, made at every machine start. Inert and disabled without the
// "cheat" option.
class cheat_manager
{
public:
    static constexpr int CHEAT_VERSION = 1;

    explicit cheat_manager(running_machine &machine);
    ~cheat_manager();
    cheat_manager(cheat_manager const &) = delete;
    cheat_manager &operator=(cheat_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    bool enabled() const noexcept { return !m_disabled; }
    std::vector<std::unique_ptr<cheat_entry>> const &entries() const noexcept { return m_cheatlist; }
    symbol_table &symbols() noexcept { return m_symtable; }

    void set_enable(bool enable);
    void reload();
    void load_cheats(std::string const &filename);
    bool save_all(std::string const &filename);
    void frame_update();
    void render_text(zelk_ui_manager &mui, render_container &container);

    // The output line of a row: from 1 at the top, negative from the bottom, 0 the line after the
    // last one chosen this frame. The text assigned to it shows this frame.
    std::string &get_output_string(int row, ui::text_layout::text_justify justify);
    std::vector<std::string> const &output_lines() const noexcept { return m_output; }
    std::vector<ui::text_layout::text_justify> const &output_justifications() const noexcept { return m_justify; }
    u8 line_count() const noexcept { return m_numlines; }

    static std::string quote_expression(parsed_expression const &expression);
    static u64 execute_frombcd(int params, u64 const *param);
    static u64 execute_tobcd(int params, u64 const *param);

private:
    struct frame_forwarder;

    running_machine &m_machine;
    std::vector<std::unique_ptr<cheat_entry>> m_cheatlist;
    u64 m_framecount = 0;
    std::vector<std::string> m_output;
    std::vector<ui::text_layout::text_justify> m_justify;
    u8 m_numlines = 0;
    s8 m_lastline = 0;
    bool m_disabled = true;
    symbol_table m_symtable;
    std::string m_discard; // what an output gets while no line is usable
    std::shared_ptr<frame_forwarder> m_forwarder;
};

#endif
