// The debugger's command set: the expression functions and symbols it adds to the global table,
// and every console command, registered once while the machine initialises.
//
// A handler gets its parameters split at top-level commas and trimmed by the console, and a
// count within its limits. It validates every parameter first through the console's
// validators (which print the error) and does nothing when one fails; every outcome is console
// text, and no handler throws. Names that differ only by an address space or a flag share one
// handler with the space number or the flag bound at registration.
//
// Sources: debugcmd.cpp (the table, expression functions, output commands), debugcmdexec.cpp
// (execution control), debugcmdpoints.cpp (points), debugcmdmem.cpp (memory transfer, dump,
// search, fill and map), debugcmdtrace.cpp (trace, history and dasm), debugcmdcheat.cpp (cheat search),
// debugcmdmisc.cpp (comments, states, snapshots, scripts, media, keyboard, symbols), debughelp.cpp (help).
#ifndef ZELK_EMU_DEBUG_DEBUGCMD_H
#define ZELK_EMU_DEBUG_DEBUGCMD_H

#include "lib/util/coretypes.h"

#include <memory>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class address_space;
class debugger_console;
class debugger_cpu;
class device_debug;
class device_t;
class memory_region;
class parsed_expression;
class running_machine;

class debugger_commands
{
public:
    using params = std::vector<std::string_view>;

    // The largest parameter count of any command, and the size of the value arrays.
    static constexpr int MAX_COMMAND_PARAMS = 128;
    static constexpr int MAX_GLOBALS = 1000;
    // Address space numbers.
    static constexpr int AS_PROGRAM = 0;
    static constexpr int AS_DATA = 1;
    static constexpr int AS_IO = 2;
    static constexpr int AS_OPCODES = 3;
    // The intentions of the debugger's address translations.
    static constexpr int TRANSLATE_READ_DEBUG = 8;
    static constexpr int TRANSLATE_WRITE_DEBUG = 9;
    static constexpr int TRANSLATE_FETCH_DEBUG = 10;

    // One saved global variable behind a ".name" symbol; not owned.
    struct global_entry
    {
        void *base = nullptr;
        u32 size = 0;
    };

    // One row of the command table, as registered.
    struct command_row
    {
        char const *name;
        u32 flags;
        int min_params;
        int max_params;
        void (debugger_commands::*plain)(params const &);
        void (debugger_commands::*with_int)(int, params const &);
        void (debugger_commands::*with_bool)(bool, params const &);
        void (debugger_commands::*bool_after)(params const &, bool);
        int bound; // the space number or the flag (0 false, 1 true)
    };
    static std::vector<command_row> const &command_table();

    debugger_commands(running_machine &machine, debugger_cpu &cpu, debugger_console &console);
    ~debugger_commands();
    debugger_commands(debugger_commands const &) = delete;
    debugger_commands &operator=(debugger_commands const &) = delete;

    u64 get_cpunum();
    static u64 global_get(global_entry const *global);
    static void global_set(global_entry *global, u64 value);

    // The debugger's small printf: false after an error it has reported on the console.
    bool mini_printf(std::ostream &stream, std::string_view format, int params, u64 const *param);

private:
    // debugcmd.cpp
    void execute_do(params const &params);
    void execute_cls(params const &params);
    void execute_quit(params const &params);
    void execute_print(params const &params);
    void execute_printf(params const &params);
    void execute_logerror(params const &params);
    void execute_tracelog(params const &params);
    void execute_tracesym(params const &params);
    bool evaluate_items(params const &params, std::size_t first, u64 *values);

    // debughelp.cpp
    void execute_help(params const &params);

    // debugcmdexec.cpp
    void execute_step(params const &params);
    void execute_over(params const &params);
    void execute_out(params const &params);
    void execute_go(params const &params);
    void execute_go_vblank(params const &params);
    void execute_go_interrupt(params const &params);
    void execute_go_exception(params const &params);
    void execute_go_time(params const &params);
    void execute_go_privilege(params const &params);
    void execute_go_branch(bool sense, params const &params);
    void execute_go_next_instruction(params const &params);
    void execute_next(params const &params);
    void execute_focus(params const &params);
    void execute_ignore(params const &params);
    void execute_observe(params const &params);
    void execute_suspend(params const &params);
    void execute_resume(params const &params);
    void execute_cpulist(params const &params);
    void execute_time(params const &params);
    void execute_softreset(params const &params);
    void execute_hardreset(params const &params);
    device_t *visible_cpu_or_complain();
    bool condition_text(std::string_view param, device_t &cpu, std::string &text);

    // debugcmdpoints.cpp
    void execute_bpset(params const &params);
    void execute_bpclear(params const &params);
    void execute_bpdisenable(bool enable, params const &params);
    void execute_bplist(params const &params);
    void execute_wpset(int spacenum, params const &params);
    void execute_wpclear(params const &params);
    void execute_wpdisenable(bool enable, params const &params);
    void execute_wplist(params const &params);
    void execute_rpset(params const &params);
    void execute_rpclear(params const &params);
    void execute_rpdisenable(bool enable, params const &params);
    void execute_rplist(params const &params);
    void execute_epset(params const &params);
    void execute_epclear(params const &params);
    void execute_epdisenable(bool enable, params const &params);
    void execute_eplist(params const &params);

    // Closes a written file; false (the error printed) when a write or the close failed.
    bool close_written(std::ofstream &file, std::string_view name);
    // A point's optional condition (parsed on the device's symbols) and action (validated, and
    // refused under the remote scope); false when either fails.
    bool point_extras(params const &params, std::size_t condition_param, device_debug &debug,
                      parsed_expression &condition, std::string_view &action);
    // A region's offset, length (0 or too long: to the end) and region, checked.
    bool region_range(params const &params, u64 &offset, u64 &length, memory_region *&region);

    // debugcmdmem.cpp
    void execute_save(int spacenum, params const &params);
    void execute_saveregion(params const &params);
    void execute_load(int spacenum, params const &params);
    void execute_loadregion(params const &params);
    void execute_dump(int spacenum, params const &params);
    void execute_strdump(int spacenum, params const &params);
    void execute_memdump(params const &params);
    void execute_find(int spacenum, params const &params);
    void execute_fill(int spacenum, params const &params);
    void execute_map(int spacenum, params const &params);

    // debugcmdmisc.cpp
    bool add_comment(params const &params);
    void execute_comment_add(params const &params);
    void execute_comment_del(params const &params);
    void execute_comment_save(params const &params);
    void execute_comment_list(params const &params);
    void execute_comment_commit(params const &params);
    void execute_statesave(params const &params);
    void execute_stateload(params const &params);
    void execute_rewind(params const &params);
    void execute_snap(params const &params);
    void execute_source(params const &params);
    void execute_images(params const &params);
    void execute_mount(params const &params);
    void execute_unmount(params const &params);
    void execute_input(params const &params);
    void execute_dumpkbd(params const &params);
    void execute_symlist(params const &params);

    // debugcmdcheat.cpp
    void execute_cheatrange(bool init, params const &params);
    void execute_cheatnext(bool initial, params const &params);
    void execute_cheatlist(params const &params);
    void execute_cheatundo(params const &params);
    static bool cheat_address_is_valid(address_space &space, offs_t address);
    static params const &params_none();

    // debugcmdtrace.cpp
    void execute_trace(params const &params, bool trace_over);
    void execute_traceflush(params const &params);
    void execute_history(params const &params);
    void execute_trackpc(params const &params);
    void execute_trackmem(params const &params);
    void execute_pcatmem(int spacenum, params const &params);
    void execute_dasm(params const &params);

    // One searched location: its values when added and at the last step; the step that
    // eliminated it.
    struct cheat_map
    {
        u64 offset;
        u64 first_value;
        u64 previous_value;
        u8 state : 1; // still a candidate
        u8 undo : 7;
    };

    // The cheat search; no search while space is null.
    struct cheat_system
    {
        address_space *space = nullptr;
        u8 width = 1;
        bool signed_cheat = false;
        bool swapped_cheat = false;
        std::vector<cheat_map> cheatmap;
        u8 undo = 0;

        u64 read_extended(offs_t address) const;
    };

    running_machine &m_machine;
    debugger_console &m_console;
    std::unique_ptr<global_entry[]> m_globals;
    cheat_system m_cheat;
};

#endif
