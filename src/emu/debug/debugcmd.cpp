/*
 * Registers the debugger console's commands and the symbols its expressions can use, and carries
 * out the small commands and the printing ones. A static table pairs each command name with its
 * parameter limits and a member function, and the constructor turns every row into a callback for
 * the console. The printf, logerror and tracelog handlers share one path: evaluate_items turns the
 * parameters into numbers, mini_printf expands the format into a memory stream, and the text is
 * sent on only if both succeed. The callbacks hold pointers to this object and to its m_globals
 * entries, so both must stay in place for as long as the console or the symbol table can call
 * them.
 */
#include "debugcmd.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/distate.h"
#include "emu/emuopts.h"
#include "express.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "textbuf.h"

#include "lib/util/corestr.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/vecstream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>

namespace
{

using dc = debugger_commands;
using row = dc::command_row;

// Set only on the find and fill rows; the other rows leave their flags at 0.
constexpr u32 KEEP_QUOTES = debugger_console::CMDFLAG_KEEP_QUOTES;
// The limit for commands that take a list. The printing handlers size their value arrays with the
// same constant, so a row must not allow more parameters than this.
constexpr int MAXP = dc::MAX_COMMAND_PARAMS;

// Each of the four builders fills exactly one of the row's handler pointers and leaves the others
// null. The constructor relies on this to tell which signature to call.
row plain(char const *name, int min, int max, void (dc::*handler)(dc::params const &), u32 flags = 0)
{
    return {name, flags, min, max, handler, nullptr, nullptr, nullptr, 0};
}

// The space number is kept in the row's bound value and becomes the handler's first argument,
// which lets one handler serve a whole family: wpset binds -1, wpdset 1, wpiset 2 and wposet 3.
row spaced(char const *name, int min, int max, void (dc::*handler)(int, dc::params const &), int space, u32 flags = 0)
{
    return {name, flags, min, max, nullptr, handler, nullptr, nullptr, space};
}

// The flag is stored as 1 or 0 in the same bound value that spaced uses for its number, and the
// constructor turns it back into a bool.
row flagged(char const *name, int min, int max, void (dc::*handler)(bool, dc::params const &), bool flag)
{
    return {name, 0, min, max, nullptr, nullptr, handler, nullptr, flag ? 1 : 0};
}

// For handlers that take the flag after the parameters. That is a different member function type,
// so it needs a pointer of its own in the row.
row flagged_after(char const *name, int min, int max, void (dc::*handler)(dc::params const &, bool), bool flag)
{
    return {name, 0, min, max, nullptr, nullptr, nullptr, handler, flag ? 1 : 0};
}

// Flipping the sign bit and then subtracting it copies that bit into all higher positions. With 8
// bits, 0xFF becomes 0x7F and then, less 0x80, all ones (-1), while 0x7F becomes 0xFF and then
// 0x7F again. bits must lie between 1 and 64.
u64 sign_extend(u64 value, int bits) noexcept
{
    u64 const sign = u64(1) << (bits - 1);
    // Clears whatever lies above the field first, so 0x1FF taken as 8 bits counts as 0xFF. For 64
    // bits the shift yields 0 and the mask becomes all ones, which keeps the whole value.
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

} // namespace

// Built on the first call and shared from then on. The two numbers after a name are the fewest and
// the most parameters. Handlers such as execute_do read params[0] without looking at the size, so
// a row's minimum must cover every parameter its handler reads unconditionally.
std::vector<dc::command_row> const &debugger_commands::command_table()
{
    // Names on one line share a handler; the bound argument is the address space number (-1:
    // the one the address names, else the device's first) or the flag.
    static std::vector<row> const table = {
        plain("do", 1, 1, &dc::execute_do),
        plain("cls", 0, 0, &dc::execute_cls),
        plain("quit", 0, 0, &dc::execute_quit),
        plain("exit", 0, 0, &dc::execute_quit),

        plain("help", 0, 1, &dc::execute_help),

        plain("print", 1, MAXP, &dc::execute_print),
        plain("printf", 1, MAXP, &dc::execute_printf),
        plain("logerror", 1, MAXP, &dc::execute_logerror),
        plain("tracelog", 1, MAXP, &dc::execute_tracelog),
        plain("tracesym", 1, MAXP, &dc::execute_tracesym),

        plain("step", 0, 1, &dc::execute_step),
        plain("s", 0, 1, &dc::execute_step),
        plain("over", 0, 1, &dc::execute_over),
        plain("o", 0, 1, &dc::execute_over),
        plain("out", 0, 0, &dc::execute_out),
        plain("go", 0, 1, &dc::execute_go),
        plain("g", 0, 1, &dc::execute_go),
        plain("gvblank", 0, 0, &dc::execute_go_vblank),
        plain("gv", 0, 0, &dc::execute_go_vblank),
        plain("gint", 0, 1, &dc::execute_go_interrupt),
        plain("gi", 0, 1, &dc::execute_go_interrupt),
        plain("gex", 0, 2, &dc::execute_go_exception),
        plain("ge", 0, 2, &dc::execute_go_exception),
        plain("gtime", 0, 1, &dc::execute_go_time),
        plain("gt", 0, 1, &dc::execute_go_time),
        plain("gp", 0, 1, &dc::execute_go_privilege),
        flagged("gbt", 0, 1, &dc::execute_go_branch, true),
        flagged("gbf", 0, 1, &dc::execute_go_branch, false),
        plain("gni", 0, 1, &dc::execute_go_next_instruction),
        plain("next", 0, 0, &dc::execute_next),
        plain("n", 0, 0, &dc::execute_next),
        plain("focus", 1, 1, &dc::execute_focus),
        plain("ignore", 0, MAXP, &dc::execute_ignore),
        plain("observe", 0, MAXP, &dc::execute_observe),
        plain("suspend", 0, MAXP, &dc::execute_suspend),
        plain("resume", 0, MAXP, &dc::execute_resume),
        plain("cpulist", 0, 0, &dc::execute_cpulist),
        plain("time", 0, 0, &dc::execute_time),
        plain("softreset", 0, 1, &dc::execute_softreset),
        plain("hardreset", 0, 1, &dc::execute_hardreset),

        plain("bpset", 1, 3, &dc::execute_bpset),
        plain("bp", 1, 3, &dc::execute_bpset),
        plain("bpclear", 0, MAXP, &dc::execute_bpclear),
        flagged("bpdisable", 0, MAXP, &dc::execute_bpdisenable, false),
        flagged("bpenable", 0, MAXP, &dc::execute_bpdisenable, true),
        plain("bplist", 0, 1, &dc::execute_bplist),
        spaced("wpset", 3, 5, &dc::execute_wpset, -1),
        spaced("wp", 3, 5, &dc::execute_wpset, -1),
        spaced("wpdset", 3, 5, &dc::execute_wpset, 1),
        spaced("wpd", 3, 5, &dc::execute_wpset, 1),
        spaced("wpiset", 3, 5, &dc::execute_wpset, 2),
        spaced("wpi", 3, 5, &dc::execute_wpset, 2),
        spaced("wposet", 3, 5, &dc::execute_wpset, 3),
        spaced("wpo", 3, 5, &dc::execute_wpset, 3),
        plain("wpclear", 0, MAXP, &dc::execute_wpclear),
        flagged("wpdisable", 0, MAXP, &dc::execute_wpdisenable, false),
        flagged("wpenable", 0, MAXP, &dc::execute_wpdisenable, true),
        plain("wplist", 0, 1, &dc::execute_wplist),
        plain("rpset", 1, 2, &dc::execute_rpset),
        plain("rp", 1, 2, &dc::execute_rpset),
        plain("rpclear", 0, MAXP, &dc::execute_rpclear),
        flagged("rpdisable", 0, MAXP, &dc::execute_rpdisenable, false),
        flagged("rpenable", 0, MAXP, &dc::execute_rpdisenable, true),
        plain("rplist", 0, 1, &dc::execute_rplist),
        plain("epset", 1, 3, &dc::execute_epset),
        plain("ep", 1, 3, &dc::execute_epset),
        plain("epclear", 0, MAXP, &dc::execute_epclear),
        flagged("epdisable", 0, MAXP, &dc::execute_epdisenable, false),
        flagged("epenable", 0, MAXP, &dc::execute_epdisenable, true),
        plain("eplist", 0, 1, &dc::execute_eplist),

        plain("dasm", 3, 5, &dc::execute_dasm),

        spaced("save", 3, 3, &dc::execute_save, -1),
        spaced("saved", 3, 3, &dc::execute_save, 1),
        spaced("savei", 3, 3, &dc::execute_save, 2),
        spaced("saveo", 3, 3, &dc::execute_save, 3),
        plain("saver", 4, 4, &dc::execute_saveregion),
        spaced("load", 2, 3, &dc::execute_load, -1),
        spaced("loadd", 2, 3, &dc::execute_load, 1),
        spaced("loadi", 2, 3, &dc::execute_load, 2),
        spaced("loado", 2, 3, &dc::execute_load, 3),
        plain("loadr", 4, 4, &dc::execute_loadregion),
        spaced("dump", 3, 6, &dc::execute_dump, -1),
        spaced("dumpd", 3, 6, &dc::execute_dump, 1),
        spaced("dumpi", 3, 6, &dc::execute_dump, 2),
        spaced("dumpo", 3, 6, &dc::execute_dump, 3),
        spaced("strdump", 3, 4, &dc::execute_strdump, -1),
        spaced("strdumpd", 3, 4, &dc::execute_strdump, 1),
        spaced("strdumpi", 3, 4, &dc::execute_strdump, 2),
        spaced("strdumpo", 3, 4, &dc::execute_strdump, 3),
        plain("memdump", 0, 2, &dc::execute_memdump),

        spaced("f", 3, MAXP, &dc::execute_find, -1, KEEP_QUOTES),
        spaced("find", 3, MAXP, &dc::execute_find, -1, KEEP_QUOTES),
        spaced("fd", 3, MAXP, &dc::execute_find, 1, KEEP_QUOTES),
        spaced("findd", 3, MAXP, &dc::execute_find, 1, KEEP_QUOTES),
        spaced("fi", 3, MAXP, &dc::execute_find, 2, KEEP_QUOTES),
        spaced("findi", 3, MAXP, &dc::execute_find, 2, KEEP_QUOTES),
        spaced("fo", 3, MAXP, &dc::execute_find, 3, KEEP_QUOTES),
        spaced("findo", 3, MAXP, &dc::execute_find, 3, KEEP_QUOTES),
        spaced("fill", 3, MAXP, &dc::execute_fill, -1, KEEP_QUOTES),
        spaced("filld", 3, MAXP, &dc::execute_fill, 1, KEEP_QUOTES),
        spaced("filli", 3, MAXP, &dc::execute_fill, 2, KEEP_QUOTES),
        spaced("fillo", 3, MAXP, &dc::execute_fill, 3, KEEP_QUOTES),
        spaced("map", 1, 1, &dc::execute_map, -1),
        spaced("mapd", 1, 1, &dc::execute_map, 1),
        spaced("mapi", 1, 1, &dc::execute_map, 2),
        spaced("mapo", 1, 1, &dc::execute_map, 3),

        flagged_after("trace", 1, 4, &dc::execute_trace, false),
        flagged_after("traceover", 1, 4, &dc::execute_trace, true),
        plain("traceflush", 0, 0, &dc::execute_traceflush),
        plain("history", 0, 2, &dc::execute_history),
        plain("trackpc", 0, 3, &dc::execute_trackpc),
        plain("trackmem", 0, 3, &dc::execute_trackmem),
        spaced("pcatmem", 1, 1, &dc::execute_pcatmem, -1),
        spaced("pcatmemd", 1, 1, &dc::execute_pcatmem, 1),
        spaced("pcatmemi", 1, 1, &dc::execute_pcatmem, 2),
        spaced("pcatmemo", 1, 1, &dc::execute_pcatmem, 3),

        plain("statesave", 1, 1, &dc::execute_statesave),
        plain("ss", 1, 1, &dc::execute_statesave),
        plain("stateload", 1, 1, &dc::execute_stateload),
        plain("sl", 1, 1, &dc::execute_stateload),
        plain("rewind", 0, 0, &dc::execute_rewind),
        plain("rw", 0, 0, &dc::execute_rewind),
        plain("snap", 0, 2, &dc::execute_snap),
        plain("source", 1, 1, &dc::execute_source),
        plain("symlist", 0, 1, &dc::execute_symlist),
        plain("images", 0, 0, &dc::execute_images),
        plain("mount", 2, 2, &dc::execute_mount),
        plain("unmount", 1, 1, &dc::execute_unmount),
        plain("input", 1, 1, &dc::execute_input),
        plain("dumpkbd", 0, 1, &dc::execute_dumpkbd),

        flagged("cheatinit", 0, 4, &dc::execute_cheatrange, true),
        flagged("ci", 0, 4, &dc::execute_cheatrange, true),
        flagged("cheatrange", 2, 2, &dc::execute_cheatrange, false),
        flagged("cr", 2, 2, &dc::execute_cheatrange, false),
        flagged("cheatnext", 1, 2, &dc::execute_cheatnext, false),
        flagged("cn", 1, 2, &dc::execute_cheatnext, false),
        flagged("cheatnextf", 1, 2, &dc::execute_cheatnext, true),
        flagged("cnf", 1, 2, &dc::execute_cheatnext, true),
        plain("cheatlist", 0, 1, &dc::execute_cheatlist),
        plain("cl", 0, 1, &dc::execute_cheatlist),
        plain("cheatundo", 0, 0, &dc::execute_cheatundo),
        plain("cu", 0, 0, &dc::execute_cheatundo),

        plain("comadd", 1, 2, &dc::execute_comment_add),
        plain("//", 1, 2, &dc::execute_comment_add),
        plain("comdelete", 1, 1, &dc::execute_comment_del),
        plain("comsave", 0, 0, &dc::execute_comment_save),
        plain("comlist", 0, 0, &dc::execute_comment_list),
        plain("commit", 1, 2, &dc::execute_comment_commit),
        plain("/*", 1, 2, &dc::execute_comment_commit),
    };
    return table;
}

// Works in a fixed order: function symbols, symbols for saved globals, commands, and last the
// start-up script, whose lines may use any of these.
debugger_commands::debugger_commands(running_machine &machine, debugger_cpu &cpu, debugger_console &console)
    : m_machine(machine), m_console(console), m_globals(std::make_unique<global_entry[]>(MAX_GLOBALS))
{
    symbol_table &symtable = cpu.global_symtable();

    // The values are unsigned, so a negative number counts as a very large one: min(-1, 1) gives
    // 1.
    symtable.add("min", 2, 2, [](int, u64 const *p) { return std::min(p[0], p[1]); });
    symtable.add("max", 2, 2, [](int, u64 const *p) { return std::max(p[0], p[1]); });
    // The arguments arrive as finished values, so this only picks between two results; it does not
    // keep the other expression from being evaluated.
    symtable.add("if", 3, 3, [](int, u64 const *p) { return p[0] ? p[1] : p[2]; });
    // Negates in unsigned arithmetic, where overflow is defined. The most negative value,
    // 0x8000000000000000, has no positive counterpart and comes back unchanged.
    symtable.add("abs", 1, 1, [](int, u64 const *p) { return s64(p[0]) < 0 ? ~p[0] + 1 : p[0]; });
    // Takes a value, a bit position and an optional width. bit(0xAB, 4, 4) shifts to 0xA and masks
    // with 0xF, giving 0xA; without the width it gives the single bit 0.
    symtable.add("bit", 2, 3,
                 [](int count, u64 const *p) -> u64
                 {
                     // A shift by 64 or more is undefined in C++, so the position wraps: 64 reads
                     // bit 0 again.
                     u64 const shifted = p[0] >> (p[1] & 63);
                     if (count == 2)
                         return shifted & 1;
                     // A width of 64 or more skips the mask, since building it would need an
                     // undefined shift. A width of 0 gives an empty mask and so 0.
                     return p[2] >= 64 ? shifted : shifted & ((u64(1) << p[2]) - 1);
                 });
    symtable.add("s8", 1, 1, [](int, u64 const *p) { return sign_extend(p[0], 8); });
    symtable.add("s16", 1, 1, [](int, u64 const *p) { return sign_extend(p[0], 16); });
    symtable.add("s32", 1, 1, [](int, u64 const *p) { return sign_extend(p[0], 32); });

    // Computed at each read, so the symbol follows the CPU that is visible at that moment.
    symtable.add("cpunum", [this]() { return get_cpunum(); });

    // MAX_GLOBALS limits the saved items looked at, not the globals found. An entry has the same
    // index as its item, so entries for skipped items stay unused and no index can pass the end of
    // the array.
    for (int itemnum = 0; itemnum < MAX_GLOBALS; ++itemnum)
    {
        void *base;
        u32 valsize, valcount, blockcount, stride;
        char const *const name = m_machine.save().indexed_item(itemnum, base, valsize, valcount, blockcount, stride);
        if (!name)
            break;
        // Accepts only single values, since a symbol stands for one number; arrays and blocks are
        // passed over.
        if (valcount != 1 || blockcount != 1 || !std::strstr(name, "/globals/"))
            continue;
        // The getter and setter below capture this reference. The array is allocated once at its
        // full size, so later entries do not move earlier ones.
        global_entry &entry = m_globals[itemnum];
        entry.base = base;
        entry.size = valsize;
        // The symbol is a dot and the part after the last slash, so an item named
        // "x/globals/speed" becomes ".speed". strrchr cannot return null here because the test
        // above has already found a slash.
        std::string const symname = util::string_format(".%s", std::strrchr(name, '/') + 1);
        symtable.add(
            symname.c_str(), [&entry]() { return global_get(&entry); },
            [&entry](u64 value) { global_set(&entry, value); });
    }

    for (row const &command : command_table())
    {
        // The lambdas copy the member pointer and the bound value out of the row, so they need
        // only this object at call time.
        debugger_console::command_handler handler;
        // The pointers are tried in turn and the final branch takes bool_after without a test, so
        // a new row must have one handler set.
        if (command.plain)
            handler = [this, f = command.plain](params const &p) { (this->*f)(p); };
        else if (command.with_int)
            handler = [this, f = command.with_int, n = command.bound](params const &p) { (this->*f)(n, p); };
        else if (command.with_bool)
            handler = [this, f = command.with_bool, b = command.bound != 0](params const &p) { (this->*f)(b, p); };
        else
            handler = [this, f = command.bool_after, b = command.bound != 0](params const &p) { (this->*f)(p, b); };
        m_console.register_command(command.name, command.flags, command.min_params, command.max_params,
                                   std::move(handler));
    }

    // Opened while the machine initialises: a script that cannot be read is a fatal error.
    char const *const script = m_machine.options().value("debugscript");
    if (script && *script)
        m_console.source_script(script);
}

debugger_commands::~debugger_commands() = default;

//-------------------------------------------------
// symbols
//-------------------------------------------------

u64 debugger_commands::get_cpunum()
{
    // Gives the position of the visible CPU among the executable devices that count. With devices
    // A (has the state entry), B (has none) and C (visible), A raises the index to 1, B leaves it,
    // and C returns 1.
    device_t const *const visible = m_console.get_visible_cpu();
    u64 index = 0;
    for (device_execute_interface &exec :
         device_interface_enumerator<device_execute_interface>(m_machine.root_device()))
    {
        // Compared before the state check, so the visible CPU gets a number even if it would not
        // be counted itself.
        if (&exec.device() == visible)
            return index;
        // Set by the interface call below; the && keeps it from being read when the device has no
        // state interface.
        device_state_interface const *state;
        if (exec.device().interface(state) && state->state_find_entry(STATE_GENPCBASE))
            ++index;
    }
    // All ones means that no CPU is visible or that the visible one is not in the enumeration.
    return ~u64(0);
}

// Reads the item's own storage at each call, so the symbol shows the current value. The saved size
// chooses the integer type, and smaller values are zero-extended.
u64 debugger_commands::global_get(global_entry const *global)
{
    switch (global->size)
    {
    case 1:
        return *static_cast<u8 const *>(global->base);
    case 2:
        return *static_cast<u16 const *>(global->base);
    case 4:
        return *static_cast<u32 const *>(global->base);
    case 8:
        return *static_cast<u64 const *>(global->base);
    // Other sizes read as all ones, which looks the same as an 8-byte global holding that value.
    default:
        return ~u64(0);
    }
}

// Writes straight into the item's storage and keeps only the low bytes that fit: 0x1FF stored in a
// 1-byte global leaves 0xFF.
void debugger_commands::global_set(global_entry *global, u64 value)
{
    switch (global->size)
    {
    case 1:
        *static_cast<u8 *>(global->base) = u8(value);
        break;
    case 2:
        *static_cast<u16 *>(global->base) = u16(value);
        break;
    case 4:
        *static_cast<u32 *>(global->base) = u32(value);
        break;
    case 8:
        *static_cast<u64 *>(global->base) = value;
        break;
    // A write to an item of another size is dropped without a message.
    default:
        break;
    }
}

//-------------------------------------------------
// the smallest commands
//-------------------------------------------------

void debugger_commands::execute_do(params const &params)
{
    // The command exists for what the expression does while it is evaluated, such as an
    // assignment; the result is thrown away.
    u64 dummy;
    m_console.validate_number_parameter(params[0], dummy);
}

void debugger_commands::execute_cls(params const &)
{
    // The pointer is tested because there may be no text buffer to clear.
    if (text_buffer *const text = m_console.console_textbuf())
        text_buffer_clear(*text);
}

void debugger_commands::execute_quit(params const &)
{
    osd_printf_warning("Exited via the debugger\n");
    m_machine.schedule_exit();
}

//-------------------------------------------------
// formatted output
//-------------------------------------------------

bool debugger_commands::evaluate_items(params const &params, std::size_t first, u64 *values)
{
    // Each value lands at the index of its parameter, so with first at 1 values[0] stays unset and
    // callers must pass on &values[1]. The array must have room for params.size() entries, and
    // after a failure the remaining ones are unset too.
    for (std::size_t i = first; i < params.size(); ++i)
        if (!m_console.validate_number_parameter(params[i], values[i]))
            return false;
    return true;
}

// Expands the console's small printf language: c, d, x and o in either case, %%, and the escapes
// for a backslash and a newline. Returns false only when the items run out. Text written before
// that stays in the stream, so callers must drop it; surplus items are ignored.
bool debugger_commands::mini_printf(std::ostream &stream, std::string_view format, int params, u64 const *param)
{
    std::size_t pos = 0;
    std::size_t const end = format.size();
    while (pos < end)
    {
        char const c = format[pos++];
        if (c == '\\')
        {
            // A lone backslash at the end of the format prints nothing.
            if (pos == end)
                break;
            // Any other escaped character disappears along with its backslash.
            char const escaped = format[pos++];
            if (escaped == '\\')
                stream << '\\';
            else if (escaped == 'n')
                stream << '\n';
        }
        else if (c == '%')
        {
            bool zerofill = false;
            int width = 0;
            while (pos < end && format[pos] >= '0' && format[pos] <= '9')
            {
                // A zero counts as the fill flag only while the width is still 0: "%08X" fills
                // with zeros to 8 places, while the 0 in "%10X" is just a digit of the width.
                if (format[pos] == '0' && width == 0)
                    zerofill = true;
                // The cap of 1,048,576 keeps the next multiplication by ten within an int and
                // bounds the padding that a format can ask for.
                width = std::min(width * 10 + (format[pos] - '0'), 1 << 20);
                ++pos;
            }
            // A format that ends inside a conversion, such as "%08", stops here and still counts
            // as success.
            if (pos == end)
                break;
            char const conversion = format[pos++];
            bool const takes_item = std::strchr("cCdDxXoO", conversion) != nullptr;
            // An unsupported conversion is skipped without using up an item, so "%s" prints
            // nothing and the next conversion still gets the next value.
            if (!takes_item)
            {
                if (conversion == '%')
                    stream << '%';
                continue;
            }
            if (params <= 0)
            {
                m_console.printf("Not enough parameters for format!\n");
                return false;
            }
            u64 const value = *param++;
            --params;
            if (conversion == 'c' || conversion == 'C')
            {
                // Only the low byte is written, and a width is ignored.
                stream << char(value);
                continue;
            }
            // Digits into a small buffer, padded to the width: no formatter on this path.
            char digits[24];
            // Within this block the name hides the format's end. The buffer is large enough for
            // the longest case, a 64-bit value in octal with 22 digits, so to_chars cannot run out
            // of room.
            char *const end = digits + sizeof(digits);
            char *last;
            bool negative = false;
            if (conversion == 'd' || conversion == 'D')
            {
                // Decimal looks only at the low 32 bits and takes them as signed: 0xFFFFFFFF
                // prints as -1. Widening to 64 bits before negating lets the smallest value,
                // -2147483648, be turned positive without overflow.
                s64 const number = s32(u32(value));
                negative = number < 0;
                last = std::to_chars(digits, end, negative ? u64(-number) : u64(number)).ptr;
            }
            else
                last = std::to_chars(digits, end, value, (conversion == 'x' || conversion == 'X') ? 16 : 8).ptr;
            std::size_t const count = std::size_t(last - digits);
            // to_chars writes hexadecimal letters in lower case, so %x and %X both end up in
            // capitals.
            for (char *d = digits; d != last; ++d)
                *d = char(std::toupper(u8(*d)));
            std::size_t const length = count + (negative ? 1 : 0);
            // The comparison comes first because these are unsigned: a text longer than the width
            // would otherwise wrap to a huge padding.
            std::size_t const pad = std::size_t(width) > length ? std::size_t(width) - length : 0;
            // The sign goes before zeros but after spaces. For -42 the length is 3 and a width of
            // 5 leaves 2 to pad, so "%05d" gives "-0042" and "%5d" gives two spaces and "-42".
            if (zerofill)
            {
                if (negative)
                    stream.put('-');
                for (std::size_t i = 0; i < pad; ++i)
                    stream.put('0');
            }
            else
            {
                for (std::size_t i = 0; i < pad; ++i)
                    stream.put(' ');
                if (negative)
                    stream.put('-');
            }
            stream.write(digits, std::streamsize(count));
        }
        else
            stream << c;
    }
    return true;
}

void debugger_commands::execute_print(params const &params)
{
    u64 values[MAX_COMMAND_PARAMS];
    // All parameters are evaluated before anything is printed, so one bad expression suppresses
    // the whole line.
    if (!evaluate_items(params, 0, values))
        return;
    // The numbers are hexadecimal and follow each other without a separator: the values 1 and 2
    // print as "12".
    for (std::size_t i = 0; i < params.size(); ++i)
        m_console.printf("%X", values[i]);
    m_console.printf("\n");
}

void debugger_commands::execute_printf(params const &params)
{
    u64 values[MAX_COMMAND_PARAMS];
    // params[0] is the format, so evaluation starts at 1.
    if (!evaluate_items(params, 1, values))
        return;
    util::ovectorstream buffer;
    // The expanded text is passed as an argument to "%s", not as a format, so a percent sign in it
    // is printed as it stands.
    if (mini_printf(buffer, params[0], int(params.size()) - 1, &values[1]))
        m_console.printf("%s\n", std::string_view(buffer.vec().data(), buffer.vec().size()));
}

void debugger_commands::execute_logerror(params const &params)
{
    u64 values[MAX_COMMAND_PARAMS];
    if (!evaluate_items(params, 1, values))
        return;
    util::ovectorstream buffer;
    // The format is expanded before logging is checked, so a lack of items is reported even with
    // logging off. Unlike printf, no newline is added; the format must bring its own.
    if (mini_printf(buffer, params[0], int(params.size()) - 1, &values[1]) && m_machine.allow_logging())
        m_machine.logerror("%s", std::string_view(buffer.vec().data(), buffer.vec().size()));
}

void debugger_commands::execute_tracelog(params const &params)
{
    u64 values[MAX_COMMAND_PARAMS];
    if (!evaluate_items(params, 1, values))
        return;
    util::ovectorstream buffer;
    // Without a visible CPU the text is dropped silently. Here too a newline must come from the
    // format.
    if (mini_printf(buffer, params[0], int(params.size()) - 1, &values[1]))
        if (device_t *const cpu = m_console.get_visible_cpu())
            cpu->debug()->trace_printf("%s", std::string_view(buffer.vec().data(), buffer.vec().size()));
}

void debugger_commands::execute_tracesym(params const &params)
{
    u64 values[MAX_COMMAND_PARAMS];
    std::string format;
    symbol_table &symtable = m_console.visible_symtable();
    // Builds one format for all the symbols and collects their values beside it. Nothing is traced
    // until the loop has finished, so an unknown name or a failed evaluation leaves no partial
    // output.
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        // Only the lookup uses the lower-case name; the trace and the evaluation keep the spelling
        // that was typed.
        std::string const name = strmakelower(params[i]);
        symbol_entry const *const sym = symtable.find(name.c_str());
        if (!sym)
        {
            m_console.printf("Unknown symbol: %s\n", params[i]);
            return;
        }
        // For a and b without formats of their own this builds "a=%16X b=%16X ". The result goes
        // through mini_printf, so a symbol's own format must use its conversions and take exactly
        // one item, or later values would shift to the wrong names.
        format += util::string_format("%s=%s ", params[i], sym->format().empty() ? "%16X" : sym->format());
        if (!m_console.validate_number_parameter(params[i], values[i]))
            return;
    }
    util::ovectorstream buffer;
    if (mini_printf(buffer, format, int(params.size()), values))
        if (device_t *const cpu = m_console.get_visible_cpu())
            cpu->debug()->trace_printf("%s", std::string_view(buffer.vec().data(), buffer.vec().size()));
}

//-------------------------------------------------
// files
//-------------------------------------------------

bool debugger_commands::close_written(std::ofstream &file, std::string_view name)
{
    // Closing flushes what is still buffered, so a full disk may show up only now. The stream's
    // error state is sticky, which means the test below also catches any earlier write that
    // failed. Callers need to check the result before they report success.
    file.close();
    if (!file.fail())
        return true;
    m_console.printf("Error writing file '%s'\n", name);
    return false;
}
