// Breakpoints, watchpoints, registerpoints and exception points: set, clear, enable, disable and
// list. The points themselves live in each device's debug state.
#include "debugcmd.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "express.h"
#include "emu/machine.h"
#include "points.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <array>
#include <functional>

namespace
{

// The words shown by the clear, enable and disable family, one set per kind.
struct point_kind
{
    // These strings are used directly as printf formats. The one_* texts and invalid take a number
    // for %X, none_for_cpu takes a CPU tag for %s, and the remaining texts take no argument. A new
    // kind has to keep the same placeholders.
    char const *all_cleared;
    char const *one_cleared;
    char const *all_enabled;
    char const *all_disabled;
    char const *one_enabled;
    char const *one_disabled;
    char const *invalid;
    // Used when a listing was limited to one CPU; the text after it covers a walk over all devices
    // that found nothing.
    char const *none_for_cpu;
    char const *none;
};

// The initialisers are positional and share one type, so the compiler would not notice two swapped
// strings. The nine texts have to stay in field order here and in the three tables below.
constexpr point_kind BREAKPOINTS = {"Cleared all breakpoints\n",
                                    "Breakpoint %X cleared\n",
                                    "Enabled all breakpoints\n",
                                    "Disabled all breakpoints\n",
                                    "Breakpoint %X enabled\n",
                                    "Breakpoint %X disabled\n",
                                    "Invalid breakpoint number %X\n",
                                    "No breakpoints currently installed for CPU %s\n",
                                    "No breakpoints currently installed\n"};
constexpr point_kind WATCHPOINTS = {"Cleared all watchpoints\n",
                                    "Watchpoint %X cleared\n",
                                    "Enabled all watchpoints\n",
                                    "Disabled all watchpoints\n",
                                    "Watchpoint %X enabled\n",
                                    "Watchpoint %X disabled\n",
                                    "Invalid watchpoint number %X\n",
                                    "No watchpoints currently installed for CPU %s\n",
                                    "No watchpoints currently installed\n"};
constexpr point_kind REGISTERPOINTS = {"Cleared all registerpoints\n",
                                       "Registerpoint %X cleared\n",
                                       "Enabled all registerpoints\n",
                                       "Disabled all registerpoints\n",
                                       "Registerpoint %X enabled\n",
                                       "Registerpoint %X disabled\n",
                                       "Invalid registerpoint number %X\n",
                                       "No registerpoints currently installed for CPU %s\n",
                                       "No registerpoints currently installed\n"};
constexpr point_kind EXCEPTIONPOINTS = {"Cleared all exception points\n",
                                        "Exception point %X cleared\n",
                                        "Enabled all exception points\n",
                                        "Disabled all exception points\n",
                                        "Exception point %X enabled\n",
                                        "Exception point %X disabled\n",
                                        "Invalid exception point number %X\n",
                                        "No exception points currently installed for CPU %s\n",
                                        "No exception points currently installed\n"};

// Indexed by the watch type masked to two bits, which is why there are four entries. Each label is
// padded to five characters so that the text after it lines up.
constexpr std::array<char const *, 4> WATCH_TYPES = {"unkn ", "read ", "write", "r/w  "};

// Every index is evaluated first; the walk goes device by device, trying the remaining indices
// in parameter order. A cleared index leaves the list, so a repeat is reported invalid.
void clear_points(running_machine &machine, debugger_console &console, debugger_commands::params const &params,
                  point_kind const &kind, std::function<void(device_debug &)> const &all,
                  std::function<bool(device_debug &, int)> const &one)
{
    // No parameters means every point on every device. The summary is printed once, whether or not
    // there was anything to clear.
    if (params.empty())
    {
        for (device_t &device : device_enumerator(machine.root_device()))
            all(*device.debug());
        console.printf(kind.all_cleared);
        return;
    }

    // A parameter that does not parse ends the command here, so a mistake in the third cannot
    // leave the first two points already cleared.
    std::vector<u64> numbers(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!console.validate_number_parameter(params[i], numbers[i]))
            return;

    for (device_t &device : device_enumerator(machine.root_device()))
    {
        // Take the numbers 3, 7, 3 and a first device that holds only 3. The first 3 is cleared
        // and erased, 7 is refused and stays, and the second 3 is refused because its point is
        // gone. The next device is then offered 7 and 3, and whatever is left after the last
        // device is reported as invalid.
        for (auto it = numbers.begin(); it != numbers.end();)
        {
            if (one(*device.debug(), int(u32(*it))))
            {
                console.printf(kind.one_cleared, *it);
                // erase() invalidates the iterator and returns the position of the next element.
                // This branch must therefore not increment as well, or a number would be skipped.
                it = numbers.erase(it);
            }
            else
                ++it;
        }
    }
    for (u64 const number : numbers)
        console.printf(kind.invalid, number);
}

// The same walk; an enabled or disabled index stays, so a repeat reports again, and the invalid
// ones are those that no device held.
void enable_points(running_machine &machine, debugger_console &console, debugger_commands::params const &params,
                   point_kind const &kind, bool enable, std::function<void(device_debug &, bool)> const &all,
                   std::function<bool(device_debug &, int, bool)> const &one)
{
    // As with clearing, an empty list addresses every device and gives one summary line, worded by
    // the enable flag.
    if (params.empty())
    {
        for (device_t &device : device_enumerator(machine.root_device()))
            all(*device.debug(), enable);
        console.printf(enable ? kind.all_enabled : kind.all_disabled);
        return;
    }
    std::vector<u64> numbers(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!console.validate_number_parameter(params[i], numbers[i]))
            return;
    // Runs parallel to numbers: found[i] turns true once some device accepts numbers[i]. It is
    // gathered over all devices, because a refusal by one says nothing about the others.
    std::vector<bool> found(numbers.size(), false);
    // The device loop is the outer one, so messages come out grouped by device. For the numbers 5,
    // 2, with 2 on the first device and 5 on the second, the line for 2 is printed before the line
    // for 5.
    for (device_t &device : device_enumerator(machine.root_device()))
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (one(*device.debug(), int(u32(numbers[i])), enable))
            {
                console.printf(enable ? kind.one_enabled : kind.one_disabled, numbers[i]);
                found[i] = true;
            }
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (!found[i])
            console.printf(kind.invalid, numbers[i]);
}

// Lists each device's points through `print`, which returns how many lines it printed.
void list_points(running_machine &machine, debugger_console &console, debugger_commands::params const &params,
                 point_kind const &kind, std::function<int(device_t &)> const &print)
{
    // A parameter limits the listing to one CPU, and a zero count from print then selects the
    // message that names this CPU.
    if (!params.empty())
    {
        device_t *cpu;
        if (!console.validate_cpu_parameter(params[0], cpu))
            return;
        if (!print(*cpu))
            console.printf(kind.none_for_cpu, cpu->tag());
        return;
    }
    // Summed over the devices so that the closing message appears only when not one of them
    // printed a point. A print callback must therefore count its points and leave its heading
    // lines out.
    int printed = 0;
    for (device_t &device : device_enumerator(machine.root_device()))
        printed += print(device);
    if (!printed)
        console.printf(kind.none);
}

// Adds the optional tail of a list line. A condition of 1 is always true and is left out, as is an
// empty action. The condition a==2 with the action g gives " if a==2 do g". The condition must not
// be null, because a string_view is built from it.
void append_condition_action(std::string &line, char const *condition, std::string const &action)
{
    // The string_view makes this a comparison of characters; comparing the bare pointer with the
    // literal would compare addresses.
    if (std::string_view(condition) != "1")
        line += util::string_format(" if %s", condition);
    if (!action.empty())
        line += util::string_format(" do %s", action);
}

} // namespace

//-------------------------------------------------
// setting
//-------------------------------------------------

bool debugger_commands::point_extras(params const &params, std::size_t condition_param, device_debug &debug,
                                     parsed_expression &condition, std::string_view &action)
{
    // Reads the optional tail shared by the four set commands: the condition at condition_param
    // and the action right after it. Watchpoints pass 3, so their action is parameter 4. The
    // symbols are bound before parsing so that names in the condition are looked up in the table
    // of the target device.
    condition.set_symbols(debug.symtable());
    // When the parameter is missing the expression is left as the caller built it, that is, empty.
    if (params.size() > condition_param && !m_console.validate_expression_parameter(params[condition_param], condition))
        return false;
    // This is a view and not a copy, so the action is valid only as long as the text behind the
    // caller's parameters.
    action = params.size() > condition_param + 1 ? params[condition_param + 1] : std::string_view();
    if (!action.empty() && !m_console.validate_command_parameter(action))
        return false;
    // Reached with an empty action too, so check_action has the final word on every set command.
    return m_console.check_action(action);
}

void debugger_commands::execute_bpset(params const &params)
{
    // AS_PROGRAM is the space asked for, but the one that comes back can differ, so it is tested
    // again below.
    address_space *space;
    u64 address;
    if (!m_console.validate_target_address_parameter(params[0], AS_PROGRAM, space, address))
        return;
    // The pointer is not used afterwards. The lookup only tests whether the device that owns the
    // space can execute code.
    device_execute_interface const *exec;
    if (!space->device().interface(exec))
    {
        m_console.printf("Device %s is not a CPU\n", space->device().name());
        return;
    }
    if (space->spacenum() != AS_PROGRAM)
    {
        m_console.printf("Only program space breakpoints are supported\n");
        return;
    }
    // The point goes to the device that owns the address space, which need not be the CPU visible
    // in the debugger.
    device_debug &debug = *space->device().debug();
    parsed_expression condition(debug.symtable());
    std::string_view action;
    if (!point_extras(params, 1, debug, condition, action))
        return;
    // An empty expression is passed as null, which keeps "no condition" distinct from a condition
    // text. Only the original text is handed over; the expression parsed here served as a check
    // and ends with this method.
    int const index =
        debug.breakpoint_set(offs_t(address), condition.is_empty() ? nullptr : condition.original_string(), action);
    m_console.printf("Breakpoint %X set\n", index);
}

// The parameters are address, length and type, then an optional condition and action. spacenum is
// the space the calling command asks for. Nothing is set until every parameter has been accepted.
void debugger_commands::execute_wpset(int spacenum, params const &params)
{
    address_space *space;
    u64 address;
    if (!m_console.validate_target_address_parameter(params[0], spacenum, space, address))
        return;
    device_execute_interface const *exec;
    if (!space->device().interface(exec))
    {
        m_console.printf("Device %s is not a CPU\n", space->device().name());
        return;
    }
    u64 length;
    if (!m_console.validate_number_parameter(params[1], length))
        return;
    read_or_write type;
    // Lowering the case first lets R, Rw and WR through. The whole word is compared, so the two
    // letters may come in either order but any other text is refused.
    std::string const word = strmakelower(params[2]);
    if (word == "r")
        type = read_or_write::READ;
    else if (word == "w")
        type = read_or_write::WRITE;
    else if (word == "rw" || word == "wr")
        type = read_or_write::READWRITE;
    else
    {
        m_console.printf("Invalid watchpoint type: expected r, w, or rw\n");
        return;
    }
    device_debug &debug = *space->device().debug();
    parsed_expression condition(debug.symtable());
    std::string_view action;
    if (!point_extras(params, 3, debug, condition, action))
        return;
    // Unlike a breakpoint, a watchpoint may sit outside program space, so the space itself is
    // passed along with the address.
    int const index = debug.watchpoint_set(*space, type, offs_t(address), offs_t(length),
                                           condition.is_empty() ? nullptr : condition.original_string(), action);
    m_console.printf("Watchpoint %X set\n", index);
}

// A registerpoint has no address, so its condition is parameter 0 and its action parameter 1. It
// goes to the CPU that the console picks for an empty name.
void debugger_commands::execute_rpset(params const &params)
{
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(std::string_view(), cpu))
        return;
    device_debug &debug = *cpu->debug();
    parsed_expression condition(debug.symtable());
    std::string_view action;
    if (!point_extras(params, 0, debug, condition, action)) // the condition is required
        return;
    // The text is passed without the null case of the other set commands, since a registerpoint is
    // defined by its condition.
    int const index = debug.registerpoint_set(condition.original_string(), action);
    m_console.printf("Registerpoint %X set\n", index);
}

// Parameter 0 is the exception type, with the condition and action after it. As with
// registerpoints, the CPU cannot be named here and the console chooses it.
void debugger_commands::execute_epset(params const &params)
{
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(std::string_view(), cpu))
        return;
    u64 type;
    if (!m_console.validate_number_parameter(params[0], type))
        return;
    device_debug &debug = *cpu->debug();
    parsed_expression condition(debug.symtable());
    std::string_view action;
    if (!point_extras(params, 1, debug, condition, action))
        return;
    int const index =
        debug.exceptionpoint_set(int(type), condition.is_empty() ? nullptr : condition.original_string(), action);
    m_console.printf("Exception point %X set\n", index);
}

//-------------------------------------------------
// clearing, enabling and disabling
//-------------------------------------------------

void debugger_commands::execute_bpclear(params const &params)
{
    // The first lambda serves the call without parameters. The second returns whether this device
    // held the number, and clear_points relies on that to decide between erasing the number and
    // offering it to the next device.
    clear_points(
        m_machine, m_console, params, BREAKPOINTS, [](device_debug &d) { d.breakpoint_clear_all(); },
        [](device_debug &d, int i) { return d.breakpoint_clear(i); });
}

// Serves both enabling and disabling. The flag is handed through enable_points to the device call
// and also selects the wording of the messages.
void debugger_commands::execute_bpdisenable(bool enable, params const &params)
{
    enable_points(
        m_machine, m_console, params, BREAKPOINTS, enable, [](device_debug &d, bool e) { d.breakpoint_enable_all(e); },
        [](device_debug &d, int i, bool e) { return d.breakpoint_enable(i, e); });
}

// The device call takes just a number, so a watchpoint can be cleared without saying which address
// space it is in.
void debugger_commands::execute_wpclear(params const &params)
{
    clear_points(
        m_machine, m_console, params, WATCHPOINTS, [](device_debug &d) { d.watchpoint_clear_all(); },
        [](device_debug &d, int i) { return d.watchpoint_clear(i); });
}

void debugger_commands::execute_wpdisenable(bool enable, params const &params)
{
    enable_points(
        m_machine, m_console, params, WATCHPOINTS, enable, [](device_debug &d, bool e) { d.watchpoint_enable_all(e); },
        [](device_debug &d, int i, bool e) { return d.watchpoint_enable(i, e); });
}

// Setting a registerpoint picks one CPU, but clearing looks for the number on all devices, so the
// owner need not be the visible CPU.
void debugger_commands::execute_rpclear(params const &params)
{
    clear_points(
        m_machine, m_console, params, REGISTERPOINTS, [](device_debug &d) { d.registerpoint_clear_all(); },
        [](device_debug &d, int i) { return d.registerpoint_clear(i); });
}

void debugger_commands::execute_rpdisenable(bool enable, params const &params)
{
    enable_points(
        m_machine, m_console, params, REGISTERPOINTS, enable,
        [](device_debug &d, bool e) { d.registerpoint_enable_all(e); },
        [](device_debug &d, int i, bool e) { return d.registerpoint_enable(i, e); });
}

void debugger_commands::execute_epclear(params const &params)
{
    clear_points(
        m_machine, m_console, params, EXCEPTIONPOINTS, [](device_debug &d) { d.exceptionpoint_clear_all(); },
        [](device_debug &d, int i) { return d.exceptionpoint_clear(i); });
}

// The second lambda has to pass on the result of exceptionpoint_enable, because that result keeps
// a number out of the invalid messages.
void debugger_commands::execute_epdisenable(bool enable, params const &params)
{
    enable_points(
        m_machine, m_console, params, EXCEPTIONPOINTS, enable,
        [](device_debug &d, bool e) { d.exceptionpoint_enable_all(e); },
        [](device_debug &d, int i, bool e) { return d.exceptionpoint_enable(i, e); });
}

//-------------------------------------------------
// listing
//-------------------------------------------------

void debugger_commands::execute_bplist(params const &params)
{
    list_points(m_machine, m_console, params, BREAKPOINTS,
                [this](device_t &device)
                {
                    auto const &points = device.debug()->breakpoint_list();
                    // Leaving before the heading keeps a device without breakpoints silent, and
                    // the zero lets list_points print its closing message.
                    if (points.empty())
                        return 0;
                    device_memory_interface *memory;
                    // Eight digits are the fallback. A device with a program space uses the width
                    // of its logical addresses instead, and the && makes sure that memory is only
                    // used once interface() has succeeded.
                    int digits = 8;
                    if (device.interface(memory) && memory->has_space(debugger_commands::AS_PROGRAM))
                        digits = memory->space_ptr(debugger_commands::AS_PROGRAM)->logaddrchars();
                    m_console.printf("Device '%s' breakpoints:\n", device.tag());
                    int printed = 0;
                    for (auto const &[address, bp] : points)
                    {
                        // The first column is D for a disabled point and blank for an enabled one.
                        // A disabled point with index 1A at address 1234, shown with six digits,
                        // reads "D  1A @ 001234".
                        std::string line = util::string_format("%c%4X @ %0*X", bp->enabled() ? ' ' : 'D', bp->index(),
                                                               digits, bp->address());
                        append_condition_action(line, bp->condition(), bp->action());
                        m_console.printf("%s\n", line);
                        ++printed;
                    }
                    return printed;
                });
}

void debugger_commands::execute_wplist(params const &params)
{
    list_points(m_machine, m_console, params, WATCHPOINTS,
                [this](device_t &device)
                {
                    // Runs on across all groups of the device, since each address space can
                    // contribute its own heading and lines.
                    int printed = 0;
                    for (auto const &points : device.debug()->watchpoint_vector())
                    {
                        // The heading below takes its space from the first point, and front() must
                        // not be called on an empty group.
                        if (points.empty())
                            continue;
                        address_space &space = points.front()->space();
                        m_console.printf("Device '%s' %s space watchpoints:\n", device.tag(), space.name());
                        for (auto const &wp : points)
                        {
                            int const digits = wp->space().addrchars();
                            // The second address is the last one covered, hence the minus one:
                            // hexadecimal address 100 with length 10 prints as 100-10F. The mask
                            // on the type keeps the index inside the four labels.
                            std::string line = util::string_format(
                                "%c%4X @ %0*X-%0*X %s", wp->enabled() ? ' ' : 'D', wp->index(), digits, wp->address(),
                                digits, offs_t(wp->address() + wp->length() - 1), WATCH_TYPES[int(wp->type()) & 3]);
                            append_condition_action(line, wp->condition(), wp->action());
                            m_console.printf("%s\n", line);
                            ++printed;
                        }
                    }
                    return printed;
                });
}

void debugger_commands::execute_rplist(params const &params)
{
    list_points(m_machine, m_console, params, REGISTERPOINTS,
                [this](device_t &device)
                {
                    auto const &points = device.debug()->registerpoint_list();
                    if (points.empty())
                        return 0;
                    m_console.printf("Device '%s' registerpoints:\n", device.tag());
                    int printed = 0;
                    for (debug_registerpoint const &rp : points)
                    {
                        // The condition is written directly and not through
                        // append_condition_action, which would hide a condition of 1. For a
                        // registerpoint that text is the definition and has to be shown.
                        std::string line =
                            util::string_format("%c%4X if %s", rp.enabled() ? ' ' : 'D', rp.index(), rp.condition());
                        if (!rp.action().empty())
                            line += util::string_format(" do %s", rp.action());
                        m_console.printf("%s\n", line);
                        ++printed;
                    }
                    return printed;
                });
}

void debugger_commands::execute_eplist(params const &params)
{
    list_points(m_machine, m_console, params, EXCEPTIONPOINTS,
                [this](device_t &device)
                {
                    auto const &points = device.debug()->exceptionpoint_list();
                    if (points.empty())
                        return 0;
                    m_console.printf("Device '%s' exception points:\n", device.tag());
                    int printed = 0;
                    for (auto const &[type, ep] : points)
                    {
                        // The type, in hexadecimal, stands where a breakpoint shows its address. A
                        // disabled point with index 2 and type 5 reads "D   2 : 5".
                        std::string line =
                            util::string_format("%c%4X : %X", ep->enabled() ? ' ' : 'D', ep->index(), ep->type());
                        append_condition_action(line, ep->condition(), ep->action());
                        m_console.printf("%s\n", line);
                        ++printed;
                    }
                    return printed;
                });
}
