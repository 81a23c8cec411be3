/*
 * Decides when the debugger's stop points hit. The breakpoint, registerpoint and exceptionpoint
 * tests are plain checks ending in the condition, while a watchpoint is driven by memory taps. Its
 * constructor cuts the watched range into bus-aligned pieces, install() puts taps on them, and an
 * access that touches a watched part of a bus word lands in triggered(). There the access is
 * decoded, then the condition and the action run, and the machine may be left stopped with a
 * console message. The m_installing flag and the debugger's within-instruction flag keep both
 * halves from re-entering themselves.
 */
#include "points.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "debugger.h"
#include "emu/device.h"
#include "emu/distate.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "lib/util/strformat.h"

namespace
{

// The lowest `bits` bits set, so 16 gives 0xffff. From 64 up the result is all ones, because
// shifting a 64-bit value by 64 is undefined.
constexpr u64 bitmask(u64 bits) noexcept
{
    return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}

// An empty condition always holds; one that fails to evaluate never does.
bool condition_true(parsed_expression &condition)
{
    if (condition.is_empty())
        return true;
    // Only expression_error is turned into false; another exception type would pass through to the
    // caller.
    try
    {
        return condition.execute() != 0;
    }
    catch (expression_error const &)
    {
        return false;
    }
}

} // namespace

//-------------------------------------------------
// breakpoints, registerpoints, exceptionpoints
//-------------------------------------------------

debug_breakpoint::debug_breakpoint(device_debug *debug_interface, symbol_table &symbols, int index, offs_t address,
                                   char const *condition, std::string_view action)
    : m_debug_interface(debug_interface), m_index(index), m_address(address),
      m_condition(symbols, condition ? condition : "1", 16), m_action(action)
{
}

// The condition comes last, so its expression runs only for an enabled point at this exact pc. The
// action is not run here.
bool debug_breakpoint::hit(offs_t pc)
{
    return m_enabled && m_address == pc && condition_true(m_condition);
}

debug_registerpoint::debug_registerpoint(symbol_table &symbols, int index, char const *condition,
                                         std::string_view action)
    : m_index(index), m_condition(symbols, condition ? condition : "1", 16), m_action(action)
{
}

// With no address to compare, the condition is evaluated on every call while the point is enabled.
bool debug_registerpoint::hit()
{
    return m_enabled && condition_true(m_condition);
}

debug_exceptionpoint::debug_exceptionpoint(device_debug *debug_interface, symbol_table &symbols, int index, int type,
                                           char const *condition, std::string_view action)
    : m_debug_interface(debug_interface), m_index(index), m_type(type),
      m_condition(symbols, condition ? condition : "1", 16), m_action(action)
{
}

// The exception number is compared before the condition, so other exceptions never evaluate the
// expression.
bool debug_exceptionpoint::hit(int exception)
{
    return m_enabled && m_type == exception && condition_true(m_condition);
}

//-------------------------------------------------
// watchpoints
//-------------------------------------------------

debug_watchpoint::debug_watchpoint(device_debug *debug_interface, symbol_table &symbols, int index,
                                   address_space &space, read_or_write type, offs_t address, offs_t length,
                                   char const *condition, std::string_view action)
    : m_debug_interface(debug_interface), m_space(space), m_index(index), m_type(type),
      m_address(address & space.addrmask()), m_length(length), m_condition(symbols, condition ? condition : "1", 16),
      m_action(action)
{
    // The range in at most three pieces aligned to the bus: a partial first word, whole words,
    // a partial last word.
    int const width = space.data_width();
    int const shift = space.addr_shift();
    // Addresses per bus word. A 32-bit bus gives 4 with shift 0, but 2 with shift -1, where one
    // address covers 16 bits.
    offs_t const alignment = shift >= 0 ? offs_t(width / 8) << shift : offs_t(width / 8) >> -shift;
    offs_t const sub = alignment - 1;
    // Data bits per address: 8 with shift 0, 16 with shift -1. The masks below are built in these
    // units.
    u64 const unit = shift > 0 ? 8 >> shift : 8 << -shift;
    bool const little = space.endianness() == endianness_t::little;
    offs_t const mask = space.addrmask();

    offs_t const start = m_address;
    // A range that wraps past the top of the space is cut there: with mask 0xffff, address 0xfff0
    // and length 0x20 give 0x000f, which is below the start, so the end becomes 0xffff.
    offs_t end = (m_address + length - 1) & mask;
    if (end < start)
        end = mask;
    offs_t rstart = start & ~sub;
    offs_t const rend = end | sub;
    u64 const full = bitmask(u64(width));
    // Lanes watched in the first and last word. On a 32-bit little-endian byte-addressed bus,
    // 0x1002 to 0x1009 gives smask 0xffff0000 and emask 0x0000ffff; big-endian swaps the two
    // values, since lower addresses then use the higher lanes.
    u64 smask = full, emask = full;
    if (start != rstart)
        smask =
            little ? full & ~bitmask(u64(start - rstart) * unit) : full & bitmask(u64(rstart + sub + 1 - start) * unit);
    if (end != rend)
        emask = little ? full & bitmask(u64((end & sub) + 1) * unit) : full & ~bitmask(u64(rend - end) * unit);

    // Over several words the masks can be equal only when both are full, so one piece is enough.
    // Within a single word the intersection counts: bytes 1 to 2 of a little-endian 32-bit word
    // give 0xffffff00 & 0x00ffffff = 0x00ffff00.
    if (rend == (rstart | sub) || smask == emask)
    {
        m_start_address[0] = rstart;
        m_end_address[0] = rend;
        m_masks[0] = smask & emask;
    }
    else
    {
        int piece = 0;
        // The partial first word becomes its own piece, and rstart moves on to the next word. For
        // 0x1002 to 0x1009 that is 0x1000 to 0x1003, leaving rstart at 0x1004.
        if (smask != full)
        {
            m_start_address[piece] = rstart;
            m_end_address[piece] = rstart | sub;
            m_masks[piece++] = smask;
            rstart += alignment;
        }
        if (emask == full)
        {
            m_start_address[piece] = rstart;
            m_end_address[piece] = rend;
            m_masks[piece++] = full;
        }
        else
        {
            // Whole words exist only if the first and last word are not neighbours. In the example
            // 0x1004 is below 0x1008, so 0x1004 to 0x1007 is a full piece and 0x1008 to 0x100b the
            // partial last one.
            if (rstart < rend - sub)
            {
                m_start_address[piece] = rstart;
                m_end_address[piece] = rend - sub - 1;
                m_masks[piece++] = full;
            }
            m_start_address[piece] = rend - sub;
            m_end_address[piece] = rend;
            m_masks[piece++] = emask;
        }
    }

    // The pieces must be final before this call, as the taps copy their bounds and masks. Later
    // changes to the space's map reach the callback, which renews the taps for the changed
    // direction unless the point is disabled.
    install(read_or_write::READWRITE);
    m_notifier = m_space.add_change_notifier(
        [this](read_or_write mode)
        {
            if (m_enabled)
                install(mode);
        });
}

// The subscription goes first: removing a tap can itself cause a change notification, and the
// callback would then install new taps holding a pointer to a dying object.
debug_watchpoint::~debug_watchpoint()
{
    m_notifier.reset();
    m_phr.remove();
    m_phw.remove();
}

// Disabling takes the taps out altogether, so a disabled watchpoint puts no work on memory
// accesses. m_enabled changes before the taps do, so the change callback already sees the new
// state.
void debug_watchpoint::setEnabled(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    if (value)
        install(read_or_write::READWRITE);
    else
    {
        m_installing = true;
        m_phr.remove();
        m_phw.remove();
        m_installing = false;
    }
}

// Adds taps for the directions present in both mode and m_type, so a write watchpoint told of a
// read change installs nothing. The old taps must already be removed. T has to match the bus
// width, since it types the tap's data and mask.
template <typename T> void debug_watchpoint::install_pieces(read_or_write mode, std::string const &name)
{
    bool const reads = (int(mode) & int(m_type) & int(read_or_write::READ)) != 0;
    bool const writes = (int(mode) & int(m_type) & int(read_or_write::WRITE)) != 0;
    if constexpr (sizeof(T) == 1)
    {
        // One piece, and every access that reaches it.
        if (reads)
            m_phr =
                m_space.install_read_tap(m_start_address[0], m_end_address[0], 0, name,
                                         memory_tap<u8>([this](offs_t offset, u8 &data, u8 mem_mask)
                                                        { triggered(read_or_write::READ, offset, data, mem_mask); }),
                                         &m_phr);
        if (writes)
            m_phw =
                m_space.install_write_tap(m_start_address[0], m_end_address[0], 0, name,
                                          memory_tap<u8>([this](offs_t offset, u8 &data, u8 mem_mask)
                                                         { triggered(read_or_write::WRITE, offset, data, mem_mask); }),
                                          &m_phw);
    }
    else
    {
        for (int piece = 0; piece < 3; ++piece)
        {
            // A zero mask marks an unused piece, whose 0 to 0 bounds would otherwise put a tap on
            // address 0.
            if (m_masks[piece] == 0)
                continue;
            T const mask = T(m_masks[piece]);
            // The handle is passed in and reassigned for each piece, so one handle per direction
            // stands for up to three taps and install() needs a single remove() for each.
            if (reads)
                m_phr = m_space.install_read_tap(m_start_address[piece], m_end_address[piece], 0, name,
                                                 memory_tap<T>(
                                                     [this, mask](offs_t offset, T &data, T mem_mask)
                                                     {
                                                         // A tap sees whole bus words, so accesses to
                                                         // unwatched neighbours are dropped here: with mask
                                                         // 0xffff0000, a byte access with mem_mask 0xff does
                                                         // not trigger.
                                                         if (mem_mask & mask)
                                                             triggered(read_or_write::READ, offset, data, mem_mask);
                                                     }),
                                                 &m_phr);
            if (writes)
                m_phw = m_space.install_write_tap(m_start_address[piece], m_end_address[piece], 0, name,
                                                  memory_tap<T>(
                                                      [this, mask](offs_t offset, T &data, T mem_mask)
                                                      {
                                                          if (mem_mask & mask)
                                                              triggered(read_or_write::WRITE, offset, data, mem_mask);
                                                      }),
                                                  &m_phw);
        }
    }
}

// Replaces the taps of the given directions. Removing the old ones first keeps one access from
// being reported twice.
void debug_watchpoint::install(read_or_write mode)
{
    // Also reached from the change notification that this watchpoint's own taps cause.
    if (m_installing)
        return;
    m_installing = true;
    if (int(mode) & int(read_or_write::READ))
        m_phr.remove();
    if (int(mode) & int(read_or_write::WRITE))
        m_phw.remove();
    std::string const name = util::string_format("wp@%x", m_address);
    switch (m_space.data_width())
    {
    case 8:
        install_pieces<u8>(mode, name);
        break;
    case 16:
        install_pieces<u16>(mode, name);
        break;
    case 32:
        install_pieces<u32>(mode, name);
        break;
    case 64:
        install_pieces<u64>(mode, name);
        break;
    default:
        break;
    }
    m_installing = false;
}

// Runs inside the memory access itself. Any return after the within-instruction flag is set must
// clear it again, or later accesses would be ignored by the test at the top.
void debug_watchpoint::triggered(read_or_write type, offs_t address, u64 data, u64 mem_mask)
{
    running_machine &machine = m_space.device().machine();
    debugger_cpu &cpu = machine.debugger().cpu();
    // The debugger's own accesses (views, conditions, expressions) never trigger.
    if (cpu.within_instruction_hook() || machine.side_effects_disabled())
        return;

    int const shift = m_space.addr_shift();
    int const unit = shift > 0 ? 8 >> shift : 8 << -shift;
    int const width = m_space.data_width();
    offs_t const alignment = shift >= 0 ? offs_t(width / 8) << shift : offs_t(width / 8) >> -shift;
    // The 8-bit taps pass their mask on untested. A zero would keep the lane search below looping
    // forever, so it is taken as a full byte.
    if (mem_mask == 0)
        mem_mask = 0xff;
    offs_t offset = 0, size = 0;
    // One address already fills 64 bits, and shifting by that much would be undefined.
    if (unit == 64)
        size = 1;
    else
    {
        u64 const unitmask = bitmask(u64(unit));
        // Moves the lowest active lane down to bit 0. With 8-bit units, mem_mask 0xffff0000 and
        // data 0x12345678 end as offset 2, size 2 and data 0x1234.
        while ((mem_mask & unitmask) == 0)
        {
            mem_mask >>= unit;
            data >>= unit;
            ++offset;
        }
        while (mem_mask)
        {
            mem_mask >>= unit;
            ++size;
        }
        if (size * unit < 64)
            data &= bitmask(u64(size) * unit);
    }
    // Turns the lane offset into an address. For the word at 0x1000 with offset 2 and size 2 on a
    // 4-address bus, little-endian gives 0x1002 and big-endian 0x1000 + 4 - 2 - 2 = 0x1000.
    offs_t const access =
        m_space.endianness() == endianness_t::little ? address + offset : address + alignment - size - offset;
    // Recorded before the condition and action run, so the details are those of this access. The
    // size is passed in bits.
    cpu.set_wpinfo(access, data, size * offs_t(unit));

    // From here on, memory accesses made by the condition or the action return early instead of
    // triggering again.
    cpu.set_within_instruction(true);
    if (!m_condition.is_empty())
    {
        bool holds;
        try
        {
            holds = m_condition.execute() != 0;
        }
        catch (expression_error const &)
        {
            holds = false;
        }
        if (!holds)
        {
            cpu.set_within_instruction(false);
            return;
        }
    }

    // Read before the stop below overwrites it; the last branch needs to know whether execution
    // had already been stopped.
    bool const was_stopped = cpu.is_stopped();
    // The stop comes before the action so that the action can undo it. If it resumes execution,
    // the function leaves without a message and without recording the watchpoint as triggered.
    cpu.set_execution_stopped();
    debugger_console &console = machine.debugger().console();
    if (!m_action.empty())
        console.execute_command(m_action, false);
    if (!cpu.is_stopped())
    {
        cpu.set_within_instruction(false);
        return;
    }

    std::string buffer;
    bool const reading = type == read_or_write::READ;
    int const bits = int(size) * unit;
    // Digit counts round up to cover the whole value: 16 data bits take 6 octal or 4 hex digits.
    if (m_space.is_octal())
        buffer = util::string_format(reading ? "Stopped at watchpoint %X reading %0*o from %0*o"
                                             : "Stopped at watchpoint %X writing %0*o to %0*o",
                                     m_index, (bits + 2) / 3, data, (m_space.addr_width() + 2) / 3, access);
    else
        buffer = util::string_format(reading ? "Stopped at watchpoint %X reading %0*X from %0*X"
                                             : "Stopped at watchpoint %X writing %0*X to %0*X",
                                     m_index, bits / 4, data, (m_space.addr_width() + 3) / 4, access);

    device_t &device = m_debug_interface->device();
    device_state_interface *state;
    // A PC is shown only if the watched device is the one executing now. Otherwise, unless already
    // stopped, execution resumes and the device is named as the one to break on.
    if (cpu.live_cpu() == &device && device.interface(state))
    {
        device_state_entry const *const pcentry = state->state_find_entry(STATE_GENPCBASE);
        console.printf("%s (PC=%s)\n", buffer, pcentry ? pcentry->to_string() : std::string("???"));
        m_debug_interface->compute_debug_flags();
    }
    else if (!was_stopped)
    {
        console.printf("%s\n", buffer);
        cpu.set_execution_running();
        cpu.set_break_cpu(&device);
    }
    m_debug_interface->set_triggered_watchpoint(this);
    cpu.set_within_instruction(false);
}
