/*
 * Decides when the emulated machine stops for the debugger and holds it there: one machine-wide
 * object keeps the running or stopped state and the shared symbols, and an object per device keeps
 * that device's flags, points, comments and trace. A slice is bracketed by start_hook and
 * stop_hook, and compute_debug_flags publishes in the machine's flags whether the instruction hook
 * is wanted in between. The instruction hook traces, counts steps and tests the points, then sits
 * in stop_loop until something sets the state back to running. The run-control methods merely arm
 * flags and counters and let execution go, so their effect comes at a later hook. Code that stops
 * execution outside the instruction hook has to recompute the flags, or the hook that enters
 * stop_loop may not be called.
 */
#include "debugcpu.h"

#include "debugbuf.h"
#include "debugcon.h"
#include "debugger.h"
#include "debugvw.h"
#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/dimemory.h"
#include "emu/distate.h"
#include "emu/emuinfo.h"
#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "points.h"
#include "emu/schedule.h"
#include "emu/screen.h"
#include "emu/sound.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "lib/util/corestr.h"
#include "lib/util/coreutil.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cstdio>

namespace
{

using disasm = util::disasm_interface;

// The length and the delay slots of a disassembler's result word.
constexpr offs_t result_length(u32 info) noexcept
{
    return info & disasm::LENGTHMASK;
}
constexpr u32 result_delay_slots(u32 info) noexcept
{
    // Two bits hold the number of delay slots, so it ranges from 0 to 3: an info word of
    // 0x08000000 gives 2.
    return (info >> 26) & 3;
}

// The address after an instruction and its delay slots.
offs_t step_target(debug_disasm_buffer const &buffer, offs_t pc, u32 info)
{
    offs_t target = buffer.next_pc_wrap(pc, result_length(info));
    // A slot has its own length, so each one is disassembled in turn. A 4-byte call at 0x100 with
    // one 4-byte slot gives 0x104 first and 0x108 at the end, the address where the call returns.
    for (u32 slot = result_delay_slots(info); slot != 0; --slot)
        target = buffer.next_pc_wrap(target, result_length(buffer.disassemble_info(target)));
    return target;
}

} // namespace

//-------------------------------------------------
// debugger_cpu
//-------------------------------------------------

debugger_cpu::debugger_cpu(running_machine &machine)
    : m_machine(machine), m_symtable(std::make_unique<symbol_table>(machine))
{
    // stop_loop clears this flag before it waits for the user and redraws the views when it is set
    // afterwards.
    m_symtable->set_memory_modified_func([this]() { m_memory_modified = true; });

    // The symbols are bound to the members by address, so an expression evaluated later reads the
    // values of that moment.
    m_symtable->add("wpaddr", symbol_table::READ_ONLY, &m_wpaddr);
    m_symtable->add("wpdata", symbol_table::READ_ONLY, &m_wpdata);
    m_symtable->add("wpsize", symbol_table::READ_ONLY, &m_wpsize);

    screen_device_enumerator const screens(machine.root_device());
    int const count = screens.count();
    int index = 0;
    for (screen_device &screen : screens)
    {
        screen_device *const target = &screen;
        // A lone screen gets the plain names beamx, beamy and frame; with two screens they become
        // beamx0, beamx1 and so on.
        std::string const suffix = count == 1 ? std::string() : util::string_format("%d", index);
        // Going through s64 sign-extends, so a position of -1 reads as 64 one bits rather than as
        // a large 32-bit number.
        m_symtable->add(("beamx" + suffix).c_str(), [target]() { return u64(s64(target->hpos())); });
        m_symtable->add(("beamy" + suffix).c_str(), [target]() { return u64(s64(target->vpos())); });
        m_symtable->add(("frame" + suffix).c_str(), [target]() { return target->frame_number(); });
        screen.register_vblank_callback(vblank_state_delegate(&debugger_cpu::on_vblank, this));
        ++index;
    }

    for (int i = 0; i < NUM_TEMP_VARIABLES; ++i)
        m_symtable->add(util::string_format("temp%d", i).c_str(), symbol_table::READ_WRITE, &m_tempvar[i]);
}

debugger_cpu::~debugger_cpu() = default;

// Just latches the start of the blanking; the end is ignored. start_hook consumes the latch, so a
// stop at VBLANK takes place at the start of a slice and not in the middle of one.
void debugger_cpu::on_vblank(screen_device &, bool vblank_state)
{
    if (vblank_state)
        m_vblank_occurred = true;
}

void debugger_cpu::flush_traces()
{
    for (device_t &device : device_enumerator(m_machine.root_device()))
        if (device.debug())
            device.debug()->trace_flush();
}

// The flag is set whatever comment_load returns, so a missing or refused file is tried once and
// not again at each stop.
void debugger_cpu::ensure_comments_loaded()
{
    if (!m_comments_loaded)
    {
        comment_load(true);
        m_comments_loaded = true;
    }
}

// Copies the state into DF_HALTED of the devices that have debug state, so a device can test its
// own flags alone. Setting the state it already has costs nothing, which lets callers set it
// freely.
void debugger_cpu::set_execution_state(int state) noexcept
{
    if (state == m_execution_state)
        return;
    m_execution_state = state;
    for (device_t &device : device_enumerator(m_machine.root_device()))
        if (device_debug *const debug = device.debug())
            debug->set_flag(device_debug::DF_HALTED, state == EXECUTION_STATE_STOPPED);
}

// Ends whatever run or step request was in force, on all devices and not just the one that
// stopped: a stop anywhere fulfils or cancels the requests of the others.
void debugger_cpu::reset_transient_flags()
{
    for (device_t &device : device_enumerator(m_machine.root_device()))
        if (device_debug *const debug = device.debug())
            debug->m_flags &= ~device_debug::DF_TRANSIENT;
    m_stop_when_not_device = nullptr;
}

// Runs at the start of a device's slice and settles the stops that were waiting for one: a switch
// to another device, a parked break, a VBLANK and the break key. The calling device_debug
// recomputes the published flags afterwards, so a stop set here reaches the first instruction.
void debugger_cpu::start_hook(device_t *device, bool stop_on_vblank)
{
    m_livecpu = device;
    // A request to stop at the next device names the device to leave. It is met when a different
    // device that is observed begins a slice; ignored devices pass by and leave the request
    // standing.
    auto const switch_away = [this, device]()
    {
        if (m_stop_when_not_device && m_stop_when_not_device != device && device->debug() &&
            device->debug()->observing())
        {
            m_stop_when_not_device = nullptr;
            set_execution_stopped();
            reset_transient_flags();
            return true;
        }
        return false;
    };

    if (!is_stopped())
    {
        if (switch_away())
            return;
    }
    else
    {
        // Already stopped, and this device has state to show: execution stays stopped and the
        // instruction hook will enter stop_loop. The result of switch_away makes no difference
        // here; the call is made to clear a request that has just been met.
        device_state_interface *state;
        if (device && device->interface(state))
        {
            switch_away();
            return;
        }
        // A device without state runs its slice; the next observed device stops.
        if (!m_stop_when_not_device)
            m_stop_when_not_device = device;
        set_execution_running();
    }

    debugger_console &console = m_machine.debugger().console();
    if (device == console.get_visible_cpu())
    {
        // The views of a free-running machine are redrawn at most about four times a second, and
        // just at slices of the visible CPU. With 1000000 ticks a second, more than 250000 must
        // have passed since the last redraw.
        osd_ticks_t const now = osd_ticks();
        if (m_last_periodic_update_time + osd_ticks_per_second() / 4 < now)
        {
            m_machine.debug_view().update_all();
            m_machine.debug_view().flush_osd_updates();
            m_last_periodic_update_time = now;
        }
    }

    // Meets a stop parked by stop_hook or by halt_on_next_instruction while this device was not
    // the live one.
    if (device == m_breakcpu)
    {
        set_execution_stopped();
        m_breakcpu = nullptr;
    }

    if (m_vblank_occurred)
    {
        // The latch is cleared even when no stop was asked for, so an old VBLANK cannot stop a
        // later request.
        m_vblank_occurred = false;
        if (stop_on_vblank)
        {
            set_execution_stopped();
            console.printf("Stopped at VBLANK\n");
        }
    }

    check_user_break(false);
}

// Breaks into the visible CPU, whichever device is running. With held true the key's present state
// is read, for use inside a long step; otherwise the UI's own press handling decides.
void debugger_cpu::check_user_break(bool held)
{
    if (!m_machine.has_ui_input())
        return;
    if (held ? m_machine.ioport().type_pressed(IPT_UI_DEBUG_BREAK, 0)
             : m_machine.ui_input().pressed(IPT_UI_DEBUG_BREAK))
    {
        device_t *const visible = m_machine.debugger().console().get_visible_cpu();
        if (visible && visible->debug())
        {
            // An ignored device would not get the instruction hook, so the user's break makes it
            // observed again before the halt is requested.
            visible->debug()->m_flags |= device_debug::DF_OBSERVED;
            visible->debug()->halt_on_next_instruction("User-initiated break\n");
        }
    }
}

// The stop moves into m_breakcpu and execution is set running, since otherwise the next device
// with state to start a slice would stop in place of this one.
void debugger_cpu::stop_hook(device_t *device)
{
    // A stop asked for after the slice's last instruction waits for the device's next slice.
    if (is_stopped())
    {
        m_breakcpu = device;
        set_execution_running();
    }
    // With no live device, a halt requested between slices is parked in m_breakcpu instead of
    // stopping at once.
    m_livecpu = nullptr;
}

// The named device is the one to leave, not the one to reach: start_hook stops at the first other
// observed device.
void debugger_cpu::go_next_device(device_t *device)
{
    m_stop_when_not_device = device;
    set_execution_running();
}

void debugger_cpu::go_vblank()
{
    // Drops a VBLANK that has already passed, so the stop waits for the next one.
    m_vblank_occurred = false;
    set_execution_running();
}

void debugger_cpu::halt_on_next_instruction(device_t *device,
                                            util::detail::format_argument_pack<std::ostream> const &args)
{
    // Repeated requests for the same device say so once.
    if (device == m_breakcpu)
        return;
    m_machine.debugger().console().vprintf(args);
    if (device == m_livecpu)
    {
        // The live device is in the middle of its slice, so its flags are recomputed at once to
        // have the hook called for its next instruction. Any other device has to wait for its
        // start_hook.
        set_execution_stopped();
        if (device && device->debug())
            device->debug()->compute_debug_flags();
    }
    else
        m_breakcpu = device;
}

//-------------------------------------------------
// debugger_cpu: comment files
//-------------------------------------------------

bool debugger_cpu::comment_save()
{
    // Builds the whole document in memory before a file is touched. Returns true when the file has
    // been written and committed, and false when there was nothing to save or any step failed.
    util::xml::file::ptr const root = util::xml::file::create();
    if (!root)
        return false;
    util::xml::data_node *const commentnode = root->add_child("zelkcommentfile", nullptr);
    if (!commentnode)
        return false;
    // comment_load refuses a file whose version is not 1 or whose system name differs from the
    // running one, so both attributes must be written as it tests them.
    commentnode->set_attribute_int("version", 1);
    util::xml::data_node *const systemnode = commentnode->add_child("system", nullptr);
    if (!systemnode)
        return false;
    systemnode->set_attribute("name", m_machine.system().name);

    bool found = false;
    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        device_debug *const debug = device.debug();
        if (!debug || debug->comment_count() == 0)
            continue;
        util::xml::data_node *const curnode = systemnode->add_child("cpu", nullptr);
        if (!curnode)
            return false;
        curnode->set_attribute("tag", device.tag());
        if (!debug->comment_export(*curnode))
            return false;
        found = true;
    }
    // A run that loaded and added nothing never empties an existing file.
    if (!found)
        return false;

    atomic_output_file file(m_machine.options().value("comment_directory"));
    // open, write and commit each yield a true value on failure. The new file is discarded when
    // the document could not be written in full, and counts as saved after commit succeeds.
    if (file.open(m_machine.basename() + ".cmt"))
        return false;
    if (root->write(file.file()))
    {
        file.discard();
        return false;
    }
    return !file.commit();
}

// With is_inline true the comments go into the devices' sets; with false nothing is stored and
// they are listed on the console. A missing file, wrong version or other system returns false
// before either happens.
bool debugger_cpu::comment_load(bool is_inline)
{
    emu_file file(m_machine.options().value("comment_directory"), OPEN_FLAG_READ);
    if (file.open(m_machine.basename() + ".cmt"))
        return false;

    // Every reason to refuse the file is found before anything is imported.
    util::xml::file::ptr const root = util::xml::file::read(static_cast<util::core_file &>(file), nullptr);
    if (!root)
        return false;
    util::xml::data_node const *const commentnode = root->get_child("zelkcommentfile");
    if (!commentnode || commentnode->get_attribute_int("version", 0) != 1)
        return false;
    util::xml::data_node const *const systemnode = commentnode->get_child("system");
    if (!systemnode)
        return false;
    if (std::string_view(systemnode->get_attribute_string("name", "")) != m_machine.system().name)
        return false;

    for (util::xml::data_node const *cpunode = systemnode->get_child("cpu"); cpunode;
         cpunode = cpunode->get_next_sibling("cpu"))
    {
        char const *const tag = cpunode->get_attribute_string("tag", "");
        device_t *const device = m_machine.root_device().subdevice(tag);
        // A tag that matches no device with debug state is passed over, so a file saved with other
        // devices present still supplies the comments that fit.
        if (!device || !device->debug())
            continue;
        if (!is_inline)
            m_machine.debugger().console().printf("@%s\n", tag);
        if (!device->debug()->comment_import(*cpunode, is_inline))
            return false;
    }
    return true;
}

//-------------------------------------------------
// device_debug: construction
//-------------------------------------------------

device_debug::device_debug(device_t &device)
    : m_device(device), m_cpu(&device.machine().debugger().cpu()), m_exec(nullptr), m_memory(nullptr), m_state(nullptr)
{
    running_machine &machine = device.machine();
    // The device's table is built over the global one, so a condition on this device can use its
    // registers together with names such as wpaddr or temp0.
    m_symtable = std::make_unique<symbol_table>(machine, &m_cpu->global_symtable(), &device);
    // set_execution_state reaches the devices that exist when the state changes; one whose debug
    // state is made while stopped has to take the state over here.
    set_flag(DF_HALTED, m_cpu->is_stopped());

    // The three pointers start as null and stay so for an interface the device lacks. The methods
    // below test them before use.
    device.interface(m_exec);
    device.interface(m_memory);
    device.interface(m_state);

    if (m_memory && m_memory->max_space_count() > 0)
    {
        int const count = m_memory->max_space_count();
        // m_phw is indexed by space number and sized before any notifier is added, because
        // reinstall ignores a number beyond its end. Space numbers the device leaves empty still
        // get an empty notifier, which keeps the two lists parallel.
        m_phw.resize(std::size_t(count));
        for (int i = 0; i < count; ++i)
        {
            if (address_space *const space = m_memory->space_ptr(i))
                m_notifiers.push_back(
                    space->add_change_notifier([this, space](read_or_write mode) { reinstall(*space, mode); }));
            else
                m_notifiers.emplace_back();
        }
    }

    if (m_state)
    {
        if (m_exec)
        {
            device_execute_interface *const exec = m_exec;
            // The remaining count has a meaning just while this device executes, so the symbol
            // reads 0 at other times. The interface pointer is copied into the lambda, which
            // outlives this constructor.
            m_symtable->add(
                "cycles",
                [exec, &machine]() -> u64
                { return machine.scheduler().currently_executing() == exec ? u64(s64(exec->cycles_remaining())) : 0; });
            m_symtable->add("totalcycles", [this]() { return latest_total_cycles(); });
            m_symtable->add("lastinstructioncycles",
                            [this]() { return latest_total_cycles() - previous_total_cycles(); });
        }
        if (m_memory && m_memory->has_space(0))
        {
            address_space *const program = m_memory->space_ptr(0);
            m_symtable->add(
                "logunmap", [program]() -> u64 { return program->log_unmapped() ? 1 : 0; },
                [program](u64 value) { program->set_log_unmapped(value != 0); });
        }
        for (auto const &entry : m_state->state_entries())
        {
            // Floats, dividers and entries without a name are left out of the expression symbols.
            if (entry->is_float() || entry->divider() || !*entry->symbol())
                continue;
            device_state_entry const *const target = entry.get();
            symbol_table::setter_func setter;
            // For an entry that cannot be written the setter stays empty and is passed on like
            // that.
            if (target->writeable())
                setter = [target](u64 value) { target->set_value(value); };
            // Names are lowered, so a register shown as PC is known as pc in expressions.
            m_symtable->add(
                strmakelower(target->symbol()).c_str(), [target]() { return target->value(); }, std::move(setter),
                target->format_string());
        }
    }

    if (m_exec)
    {
        m_flags |= DF_OBSERVED | DF_HISTORY;
        // curpc is added when the register entries brought no symbol of that name, so a device's
        // own definition wins.
        if (m_state && !m_symtable->find("curpc"))
        {
            device_state_interface *const state = m_state;
            m_symtable->add("curpc", [state]() -> u64 { return state->pcbase(); });
        }
    }

    // The callback reaches the debug state through the device: once that state has gone with
    // its device, a late line finds nothing and is dropped.
    if (machine.phase() == machine_phase::INIT)
        machine.add_logerror_callback(
            [&device](char const *line)
            {
                if (device_debug *const debug = device.debug())
                    debug->errorlog_write_line(line);
            });
}

// Clears the points while the other members are still alive: the clearing calls update this
// object's flags and, through m_cpu, may recompute the live device's. The debugger_cpu must
// therefore outlive the debug state.
device_debug::~device_debug()
{
    breakpoint_clear_all();
    watchpoint_clear_all();
    registerpoint_clear_all();
    exceptionpoint_clear_all();
}

// A device without state reports 0, so a message or a write record for it shows PC 0.
offs_t device_debug::base_pc() const
{
    return m_state ? m_state->pcbase() : 0;
}

//-------------------------------------------------
// device_debug: hooks
//-------------------------------------------------

void device_debug::start_hook(attotime const &endtime)
{
    // The machine-wide hook goes first because it may stop or resume execution; the flags computed
    // at the end have to reflect that, the new slice end and the cleared DF_OFF_SLICE.
    m_cpu->start_hook(&m_device, (m_flags & DF_STOP_VBLANK) != 0);
    m_slice_end = endtime;
    set_flag(DF_OFF_SLICE, !m_exec);
    if (m_exec && m_exec->icount_pointer())
    {
        m_icount = m_exec->icount_pointer();
        rebase_cycles();
    }
    compute_debug_flags();
}

// Used when the running slice is shortened. Nothing is rebased unless the hooks already count
// through this device's own counter.
void device_debug::slice_cut() noexcept
{
    // The hooks so far count from the old start, those after from the new.
    if (m_icount == m_exec->icount_pointer())
        rebase_cycles();
}

void device_debug::rebase_cycles() noexcept
{
    // What the hooks from here on count from: the total once the counter is spent.
    settle_cycles();
    // If 1000 cycles have run and the counter stands at 200, the base is 1200; when the counter
    // has fallen to 150, the total is 1200 - 150 = 1050. The totals must be settled first, since
    // they are still worked out from the old base.
    m_cycle_base = m_exec->executing_total_cycles() + u64(s64(*m_icount));
}

void device_debug::stop_hook()
{
    m_flags |= DF_OFF_SLICE;
    m_cpu->stop_hook(&m_device);
}

// Rebuilds the machine-wide flags for this device, keeping the front end's bit. An unobserved
// device, or a machine about to exit, reset, load or save, gets no instruction hook at all,
// whatever is armed.
void device_debug::compute_debug_flags()
{
    running_machine &machine = m_device.machine();
    machine.debug_flags = (machine.debug_flags & DEBUG_FLAG_OSD_ENABLED) | DEBUG_FLAG_ENABLED;
    if (!(m_flags & DF_OBSERVED) || machine.exit_pending() || machine.hard_reset_pending() ||
        machine.saveload_pending())
        return;
    // A stop time asks for the hook in the slice that reaches it and not before: with a stop at 5
    // ms, a slice ending at 4 ms runs without it and one ending at 5 ms has it.
    if (m_cpu->is_stopped() || (m_flags & DF_HOOK) || m_trace ||
        ((m_flags & DF_STOP_TIME) && m_stop_time <= m_slice_end))
        machine.debug_flags |= DEBUG_FLAG_CALL_HOOK;
}

void device_debug::settle_cycles() noexcept
{
    // Both totals are derived from the members written below, so the latest is read first and the
    // previous one is taken before m_total_cycles changes. m_settled_hooks records up to which
    // hook these stored totals hold.
    u64 const latest = latest_total_cycles();
    m_last_total_cycles = previous_total_cycles();
    m_total_cycles = latest;
    m_settled_hooks = m_pc_history_total;
}

// The quick filter before the slow hook. Without a slow reason, an instruction goes on when it is
// the temporary stop address, when a registerpoint is live, or when the breakpoint filter admits
// its address. With a single breakpoint at 0x1000, an address whose filter bit is clear returns
// here without a lookup.
void device_debug::instruction_hook_armed(offs_t curpc)
{
    u32 const flags = m_flags;
    if (!(flags & DF_HOOK_SLOW))
    {
        bool const at_stop = (flags & DF_STOP_PC) && curpc == m_stop_address;
        if (!at_stop &&
            (!(flags & DF_LIVE_POINTS) || (!(flags & DF_LIVE_REGISTERPOINTS) && !breakpoint_possible(curpc))))
            return;
    }
    instruction_hook_slow(curpc);
}

// The full check before an instruction runs: record and trace it, count it against a step, test
// the time, address and points, wait if stopped, then prepare for stepping over the instruction.
// Some paths jump past the count on purpose, so a new test has to go after the label whose steps
// it depends on.
void device_debug::instruction_hook_slow(offs_t curpc)
{
    debugger_cpu &cpu = *m_cpu;
    // Every way out of this method must set this back to false; there are two, the early return
    // below and the end.
    cpu.set_within_instruction(true);
    // The old total has to move to m_last_total_cycles before the new one replaces it, or
    // lastinstructioncycles would lose its start value.
    m_last_total_cycles = previous_total_cycles();
    m_total_cycles = m_exec ? m_exec->total_cycles() : 0;
    m_settled_hooks = m_pc_history_total;

    // The address is recorded with the CRC of its opcode, so other code loaded later at the same
    // address does not count as visited.
    if (m_flags & DF_TRACKING_PC) [[unlikely]]
        m_track_pc_set.insert(dasm_pc_tag{curpc, compute_opcode_crc32(curpc)});
    if (m_trace) [[unlikely]]
    {
        // A trace action may switch the trace off or replace it while the tracer is still inside
        // update. The flag makes trace() park the old tracer in m_retired_traces, and it is
        // destroyed below once update has returned.
        m_trace_updating = true;
        m_trace->update(curpc);
        m_trace_updating = false;
        m_retired_traces.clear();
        end_failed_trace();
    }

    // Only tracked or traced: nothing to stop at.
    if (!cpu.is_stopped() && !(m_flags & (DF_STEP_ANY | DF_STOP_TIME | DF_STOP_PC | DF_LIVE_POINTS)))
    {
        cpu.set_within_instruction(false);
        return;
    }

    // Stopped before this instruction was examined, by a break, an interrupt or a trace action, so
    // steps and points are not consulted.
    if (cpu.is_stopped())
        goto stop;

    if (m_flags & DF_STEP_ANY)
    {
        // prepare_for_step_overout has set a target address: for a call to come back to, or for a
        // conditional instruction to fall through to.
        if (m_flags & (DF_CALL_PENDING | DF_COND_PENDING))
        {
            if (curpc == m_step_address)
            {
                // Arriving at the fall-through address shows that the branch was not taken, which
                // is just what such a run waits for. For the other runs it is an ordinary step.
                bool const stop_here = (m_flags & DF_COND_PENDING) && (m_flags & DF_STEP_BRANCH_NOT_TAKEN);
                m_step_skip = 0;
                m_flags &= ~(DF_CALL_PENDING | DF_COND_PENDING);
                if (stop_here)
                {
                    cpu.set_execution_stopped();
                    goto counted;
                }
                goto count;
            }
            if (m_step_skip == 0)
                goto stops; // within a stepped-over call: not counted
            // With one delay slot the skip starts at 2. The hook at the slot leaves 1 and counts
            // as a step; the hook after it leaves 0, and as the target was not reached, control
            // has gone elsewhere.
            if (--m_step_skip != 0)
                goto count; // a delay slot
            // The instruction and its slots have passed without reaching the target.
            if ((m_flags & DF_COND_PENDING) && (m_flags & (DF_STEP_OUT | DF_STEP_BRANCH_TAKEN)))
            {
                // Elsewhere means the conditional return or branch was taken, so execution stops
                // at its destination.
                cpu.set_execution_stopped();
                m_flags &= ~DF_COND_PENDING;
                goto counted;
            }
            m_flags &= ~DF_COND_PENDING;
            // This is the first instruction inside the called routine. The skip is now 0, so the
            // hooks that follow leave the step count alone until the target address comes up.
            if (m_flags & DF_CALL_PENDING)
                goto counted;
        }
    count:
        // Runs that wait for a return or a branch have their count filled up again by
        // prepare_for_step_overout, so it does not run out on them.
        if (--m_steps_left == 0)
        {
            cpu.set_execution_stopped();
            goto stop;
        }
        // The display follows each of the last 199 steps and before that every hundredth. Of 1000
        // steps, the counts 900, 800 and so on are shown, then 199 down to 1.
        if (!(m_flags & DF_RUN_UNTIL_RETURN) && (m_steps_left <= 199 || m_steps_left % 100 == 0))
        {
            running_machine &machine = m_device.machine();
            machine.debug_view().update_all();
            machine.debug_view().flush_osd_updates();
            machine.debugger().refresh_display();
            // A long step stays within one slice: the refresh polled the host, so the break key
            // (held: the UI's presses come with frames, which this refresh is not) and an exit
            // request are heard here rather than at the slice's end.
            if (osd_take_exit_request())
                machine.schedule_exit();
            if (machine.exit_pending() || machine.hard_reset_pending())
            {
                // With an exit or reset on its way the step is dropped; recomputing then takes the
                // hook away, so the slice can run to its end.
                m_flags &= ~DF_STEP_ANY;
                compute_debug_flags();
                goto stops;
            }
            cpu.check_user_break(true);
        }
    counted:
        if (cpu.is_stopped())
            goto stop;
    }

// Time comes first, then the temporary address, then the points, and the first one met gives the
// message. The hooks inside a stepped-over call land here too, so a breakpoint in the callee still
// stops.
stops:
    if (m_flags & (DF_STOP_TIME | DF_STOP_PC | DF_LIVE_POINTS))
    {
        running_machine &machine = m_device.machine();
        if (m_flags & DF_STOP_TIME)
        {
            attotime const now = machine.time();
            if (now >= m_stop_time)
            {
                machine.debugger().console().printf("Stopped at time interval %.1g\n", now.as_double());
                cpu.set_execution_stopped();
                goto stop;
            }
        }
        if ((m_flags & DF_STOP_PC) && m_stop_address == curpc)
        {
            machine.debugger().console().printf("Stopped at temporary breakpoint %X on CPU '%s'\n", m_stop_address,
                                                m_device.tag());
            cpu.set_execution_stopped();
            goto stop;
        }
        if (m_flags & DF_LIVE_POINTS)
            breakpoint_check(curpc);
        // The action of a breakpoint may have set execution running again, so the state is asked
        // and not the fact of a hit.
        if (cpu.is_stopped())
            goto stop;
    }
    goto prepare;

stop:
    stop_loop();

// Reached with or without a stop. After a stop the user may just have asked for a step over, and
// the instruction about to run has to be examined for it now. While a call or branch is pending
// its target must stand, so nothing is prepared.
prepare:
    if ((m_flags & DF_STEP_OVER_OUT) && !(m_flags & (DF_CALL_PENDING | DF_COND_PENDING)))
        prepare_for_step_overout(base_pc());
    cpu.set_within_instruction(false);
}

// Holds the emulation thread while the debugger is stopped, serving the front end and scripts
// until a command, an exit or a reset sets execution running.
void device_debug::stop_loop()
{
    running_machine &machine = m_device.machine();
    debugger_cpu &cpu = *m_cpu;
    debugger_console &console = machine.debugger().console();

    cpu.ensure_comments_loaded();
    // The request that led here is over. It has to be cleared before the loop, because the
    // commands given inside it arm new flags that must survive.
    cpu.reset_transient_flags();
    cpu.set_break_cpu(nullptr);
    console.set_visible_cpu(&m_device);

    machine.debug_view().update_all();
    machine.debugger().refresh_display();
    machine.sound().debugger_mute(true);

    bool firststop = true;
    while (cpu.is_stopped())
    {
        machine.debug_view().flush_osd_updates();
        emulator_info::periodic_check();
        // Cleared before the wait, so that the test after it sees the changes made during this
        // wait.
        cpu.clear_memory_modified();
        // Without a front end there is nothing to wait for; the loop still turns for scripts and
        // exit requests.
        if (machine.debug_flags & DEBUG_FLAG_OSD_ENABLED)
        {
            // firststop is true on the first pass alone, which lets the front end tell a new stop
            // from another round of the same one.
            machine.osd().wait_for_debugger(m_device, firststop);
            if (cpu.memory_modified())
            {
                machine.debug_view().update_all(DVT_DISASSEMBLY);
                machine.debug_view().update_all(DVT_STATE);
                machine.debugger().refresh_display();
            }
        }
        firststop = false;
        console.process_source_file();

        // The stop loop holds the thread that would read the host's exit request.
        if (osd_take_exit_request())
            machine.schedule_exit();
        // Nobody will type a command any more, so execution is set running for the machine to
        // reach its exit or reset.
        if (machine.exit_pending() || machine.hard_reset_pending())
        {
            cpu.set_execution_running();
            break;
        }
    }

    machine.sound().debugger_mute(false);
    // The user may have looked at another CPU meanwhile; the view returns to the one that is about
    // to run.
    console.set_visible_cpu(&m_device);
}

// Looks at the instruction about to run and decides how the step passes it: a call or a
// conditional instruction gets a target address and a skip count, and a plain return ends a run
// out of a routine. A device that cannot be disassembled, or an instruction whose result word is
// not marked as supported, is stepped plainly.
void device_debug::prepare_for_step_overout(offs_t pc)
{
    if (!debug_disasm_buffer::can_disassemble(m_device))
        return;
    debug_disasm_buffer const buffer(m_device);
    u32 const info = buffer.disassemble_info(pc);
    if (!(info & disasm::SUPPORTED))
        return;

    u32 const delay = result_delay_slots(info);
    bool const stepover = (info & disasm::STEP_OVER) != 0;
    bool const out = (m_flags & DF_STEP_OUT) && (info & disasm::STEP_OUT);
    bool test = false;
    // The condition matters at a conditional return when stepping out, and at any conditional
    // instruction when running to a branch. If the user's expression is false, the instruction is
    // treated as a plain one and the run goes on.
    if ((info & disasm::STEP_COND) && (out || (m_flags & (DF_STEP_BRANCH_TAKEN | DF_STEP_BRANCH_NOT_TAKEN))))
        test = condition_holds(m_stop_condition.get());

    if (stepover || test)
    {
        m_step_skip = int(delay) + 1;
        // The slots count as steps, so the count must cover them and the target. With one slot it
        // is at least 2: the slot leaves 1 and the arrival at the target 0, which stops there and
        // not in the slot.
        m_steps_left = std::max(m_steps_left, int(delay) + 1);
        m_step_address = step_target(buffer, pc, info);
        if (stepover)
            m_flags |= DF_CALL_PENDING;
        if (test)
        {
            m_flags |= DF_COND_PENDING;
            // A run to a return or branch has no step limit; refilling the count at each such
            // instruction keeps it from reaching 0.
            if (m_flags & DF_RUN_UNTIL_RETURN)
                m_steps_left = 100;
        }
        return;
    }

    if (m_flags & DF_RUN_UNTIL_RETURN)
    {
        if (out)
        {
            // The return and its slots run, then the device stops.
            m_flags = (m_flags & ~DF_STEP_OUT) | DF_STEP;
            // With one slot the count is 2: the hook at the slot leaves 1, and the one at the
            // return address leaves 0 and stops.
            m_steps_left = int(delay) + 1;
        }
        else
            m_steps_left = 100;
    }
}

// No condition counts as true, while one that cannot be evaluated counts as false, so a failing
// expression does not stop the run.
bool device_debug::condition_holds(parsed_expression *condition)
{
    if (!condition || condition->is_empty())
        return true;
    try
    {
        return condition->execute() != 0;
    }
    catch (expression_error const &)
    {
        return false;
    }
}

void device_debug::interrupt_hook(int irqline)
{
    // A stop line of -1 accepts any interrupt. The recomputed flags bring the instruction hook,
    // whose stop_loop then takes over.
    if ((m_flags & DF_STOP_IRQ) && (m_stop_irq == -1 || m_stop_irq == irqline))
    {
        m_cpu->set_execution_stopped();
        m_device.machine().debugger().console().printf("Stopped on interrupt (CPU '%s', IRQ %d)\n", m_device.tag(),
                                                       irqline);
        compute_debug_flags();
    }
}

// Two things can stop here: a run until an exception, and the exceptionpoints the user has set.
// For the run, -1 accepts any exception, and its condition is evaluated after the number has
// matched.
void device_debug::exception_hook(int exception)
{
    debugger_console &console = m_device.machine().debugger().console();
    if ((m_flags & DF_STOP_EXCEPTION) && (m_stop_exception == -1 || m_stop_exception == exception))
    {
        bool matched = true;
        if (m_exception_condition && !m_exception_condition->is_empty())
        {
            try
            {
                matched = m_exception_condition->execute() != 0;
            }
            catch (expression_error const &)
            {
                return;
            }
        }
        if (matched)
        {
            m_cpu->set_execution_stopped();
            console.printf("Stopped on exception (CPU '%s', exception %X, PC=%X)\n", m_device.tag(), exception,
                           base_pc());
            compute_debug_flags();
        }
    }

    // The check returns true when execution is still stopped after the point's action, and then
    // alone is there a stop to publish.
    if (!m_eplist.empty() && exceptionpoint_check(exception))
        compute_debug_flags();
}

void device_debug::privilege_hook()
{
    if (!(m_flags & DF_STOP_PRIVILEGE))
        return;
    // An empty condition stops at every privilege change; one that is false or cannot be evaluated
    // lets the run continue.
    if (m_stop_condition && !m_stop_condition->is_empty())
    {
        try
        {
            if (m_stop_condition->execute() == 0)
                return;
        }
        catch (expression_error const &)
        {
            return;
        }
    }
    m_cpu->set_execution_stopped();
    m_device.machine().debugger().console().printf("Stopped due to privilege change\n");
    compute_debug_flags();
}

void device_debug::halt_on_next_instruction_impl(util::detail::format_argument_pack<std::ostream> const &args)
{
    m_cpu->halt_on_next_instruction(&m_device, args);
}

//-------------------------------------------------
// device_debug: run control
//-------------------------------------------------

void device_debug::ignore(bool ignore)
{
    if (ignore)
    {
        m_flags &= ~DF_OBSERVED;
        // If the ignored device is the one running, execution has to leave it, so the stop moves
        // to the next observed device.
        if (m_cpu->live_cpu() == &m_device)
            m_cpu->go_next_device(&m_device);
    }
    else
        m_flags |= DF_OBSERVED;
}

// Suspending halts the device in the scheduler under the HALT reason, and resuming must lift the
// same reason. As with ignore, a live device hands the debugger on to the next one.
void device_debug::suspend(bool suspend)
{
    if (suspend)
    {
        m_flags |= DF_SUSPENDED;
        if (m_exec)
            m_exec->suspend(SUSPEND_REASON_HALT, true);
        if (m_cpu->live_cpu() == &m_device)
            m_cpu->go_next_device(&m_device);
    }
    else
    {
        m_flags &= ~DF_SUSPENDED;
        if (m_exec)
            m_exec->resume(SUSPEND_REASON_HALT);
    }
}

void device_debug::single_step(int numsteps)
{
    // No steps to take: nothing happens (a count of 0 would otherwise never run out).
    if (numsteps <= 0)
        return;
    // A step captures the present state for rewinding before anything moves, whereas the go
    // methods invalidate it.
    m_device.machine().rewind_capture();
    m_steps_left = numsteps;
    m_step_skip = 0;
    // A target left by an interrupted step over would otherwise be waited for by this step, which
    // would then not count its instructions.
    m_flags &= ~(DF_CALL_PENDING | DF_COND_PENDING);
    m_flags |= DF_STEP;
    m_cpu->set_execution_running();
}

void device_debug::single_step_over(int numsteps)
{
    if (numsteps <= 0)
        return;
    m_device.machine().rewind_capture();
    m_steps_left = numsteps;
    m_step_skip = 0;
    m_flags &= ~(DF_CALL_PENDING | DF_COND_PENDING);
    // Differs from single_step in this flag: it makes the end of the instruction hook examine the
    // instruction, so a call and all that runs inside it pass as one step.
    m_flags |= DF_STEP_OVER;
    m_cpu->set_execution_running();
}

void device_debug::single_step_out()
{
    m_device.machine().rewind_capture();
    // Without a condition condition_holds answers true, so a conditional return is watched as
    // well. The count of 100 is a reserve that gets refilled, not a limit.
    m_stop_condition.reset();
    m_steps_left = 100;
    m_step_skip = 0;
    m_flags &= ~(DF_CALL_PENDING | DF_COND_PENDING);
    m_flags |= DF_STEP_OUT;
    m_cpu->set_execution_running();
}

// The target is a single address kept apart from the breakpoints; a second go replaces the first.
void device_debug::go(offs_t targetpc)
{
    m_device.machine().rewind_invalidate();
    m_flags |= DF_STOP_PC;
    m_stop_address = targetpc;
    m_cpu->set_execution_running();
}

void device_debug::go_vblank()
{
    m_device.machine().rewind_invalidate();
    // The flag is handed to the machine-wide start_hook at this device's slices, which is where
    // the latch is looked at.
    m_flags |= DF_STOP_VBLANK;
    m_cpu->go_vblank();
}

void device_debug::go_interrupt(int irqline)
{
    m_device.machine().rewind_invalidate();
    m_flags |= DF_STOP_IRQ;
    m_stop_irq = irqline;
    m_cpu->set_execution_running();
}

// A null condition becomes an empty expression, which exception_hook treats as met.
void device_debug::go_exception(int exception, char const *condition)
{
    m_device.machine().rewind_invalidate();
    m_stop_exception = exception;
    // Parsed before anything is armed: a bad condition changes nothing more.
    m_exception_condition = std::make_unique<parsed_expression>(*m_symtable, condition ? condition : "", 16);
    m_flags |= DF_STOP_EXCEPTION;
    m_cpu->set_execution_running();
}

void device_debug::go_milliseconds(u64 milliseconds)
{
    running_machine &machine = m_device.machine();
    machine.rewind_invalidate();
    // A time too long for attotime becomes never, so the conversion to a signed count cannot
    // overflow.
    attotime const delta =
        milliseconds >= u64(ATTOTIME_MAX_SECONDS) * 1000 ? attotime::never : attotime::from_msec(s64(milliseconds));
    // The stop time is absolute: 1500 ms asked for at 2 s gives 3.5 s. It is set before the flag
    // that makes compute_debug_flags and the hook read it.
    m_stop_time = machine.time() + delta;
    m_flags |= DF_STOP_TIME;
    m_cpu->set_execution_running();
}

void device_debug::go_privilege(char const *condition)
{
    m_device.machine().rewind_invalidate();
    m_stop_condition = std::make_unique<parsed_expression>(*m_symtable, condition ? condition : "", 16);
    m_flags |= DF_STOP_PRIVILEGE;
    m_cpu->set_execution_running();
}

// With sense true the run stops where a conditional instruction has gone elsewhere, with false
// where it has fallen through. The condition is evaluated before the instruction runs, in
// prepare_for_step_overout, and instructions that fail it are passed.
void device_debug::go_branch(bool sense, char const *condition)
{
    m_device.machine().rewind_invalidate();
    m_stop_condition = std::make_unique<parsed_expression>(*m_symtable, condition ? condition : "", 16);
    m_steps_left = 100;
    m_step_skip = 0;
    m_flags |= sense ? DF_STEP_BRANCH_TAKEN : DF_STEP_BRANCH_NOT_TAKEN;
    m_flags &= ~(DF_CALL_PENDING | DF_COND_PENDING);
    m_cpu->set_execution_running();
}

void device_debug::go_next_device()
{
    m_cpu->go_next_device(&m_device);
}

//-------------------------------------------------
// device_debug: PC tracking and comments
//-------------------------------------------------

u32 device_debug::compute_opcode_crc32(offs_t pc) const
{
    // The value ties a comment or a visited mark to the code at the address. Where nothing can be
    // disassembled or read it is 0, and such entries then match by address alone.
    if (!debug_disasm_buffer::can_disassemble(m_device))
        return 0;
    debug_disasm_buffer const buffer(m_device);
    offs_t const size = result_length(buffer.disassemble_info(pc));
    std::vector<u8> opbuf;
    buffer.data_get(pc, size, true, opbuf);
    return opbuf.empty() ? 0 : core_crc32(0, opbuf.data(), u32(opbuf.size()));
}

bool device_debug::track_pc_visited(offs_t pc) const
{
    // Spares the disassembly and the CRC while nothing has been tracked.
    if (m_track_pc_set.empty())
        return false;
    return m_track_pc_set.count(dasm_pc_tag{pc, compute_opcode_crc32(pc)}) != 0;
}

void device_debug::set_track_pc_visited(offs_t pc)
{
    m_track_pc_set.insert(dasm_pc_tag{pc, compute_opcode_crc32(pc)});
}

void device_debug::comment_add(offs_t address, char const *comment, rgb_t color)
{
    u32 const crc = compute_opcode_crc32(address);
    // A set does not replace an equal element, so the old comment must go first. Address and CRC
    // make the identity; the empty text and the 0 colour are there just to form the key.
    m_comment_set.erase(dasm_comment(address, crc, "", 0));
    m_comment_set.emplace(address, crc, comment ? comment : "", color);
}

// Finds the comment by the opcode present now: if the code at the address has changed since,
// nothing is removed and the result is false.
bool device_debug::comment_remove(offs_t addr)
{
    u32 const crc = compute_opcode_crc32(addr);
    return m_comment_set.erase(dasm_comment(addr, crc, "", 0)) != 0;
}

// The pointer goes into the stored comment and holds until that comment is removed or replaced.
// Null means no comment for the present code.
char const *device_debug::comment_text(offs_t addr) const
{
    u32 const crc = compute_opcode_crc32(addr);
    auto const found = m_comment_set.find(dasm_comment(addr, crc, "", 0));
    return found != m_comment_set.end() ? found->m_text.c_str() : nullptr;
}

bool device_debug::comment_export(util::xml::data_node &curnode)
{
    for (dasm_comment const &comment : m_comment_set)
    {
        // An empty text is written as an element without content.
        util::xml::data_node *const datanode =
            curnode.add_child("comment", comment.m_text.empty() ? nullptr : comment.m_text.c_str());
        if (!datanode)
            return false;
        datanode->set_attribute_int("address", comment.m_address);
        datanode->set_attribute_int("color", u32(comment.m_color));
        // The CRC is written as eight hex digits, the longest form comment_import accepts.
        datanode->set_attribute("crc", util::string_format("%08X", comment.m_crc).c_str());
    }
    return true;
}

bool device_debug::comment_import(util::xml::data_node const &cpunode, bool is_inline)
{
    for (util::xml::data_node const *datanode = cpunode.get_child("comment"); datanode;
         datanode = datanode->get_next_sibling("comment"))
    {
        // A comment without a readable CRC cannot be matched to any code: it is passed over.
        char const *const crctext = datanode->get_attribute_string("crc", nullptr);
        if (!crctext)
            continue;
        std::string_view const crcview(crctext);
        if (crcview.empty() || crcview.size() > 8 ||
            crcview.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            continue;
        // The tests above admit one to eight hex digits, so stoul cannot throw here and the value
        // fits 32 bits: 1A2B gives 0x1A2B.
        u32 const crc = u32(std::stoul(std::string(crcview), nullptr, 16));
        offs_t const address = offs_t(datanode->get_attribute_int("address", 0));
        rgb_t const color = u32(datanode->get_attribute_int("color", 0));
        char const *const value = datanode->get_value();
        char const *const text = value ? value : "";
        // A comment already present for the same address and CRC wins, since emplace leaves an
        // equal element as it is.
        if (is_inline)
            m_comment_set.emplace(address, crc, text, color);
        else
            m_device.machine().debugger().console().printf(" %08X - %s\n", address, text);
    }
    return true;
}

//-------------------------------------------------
// device_debug: memory write tracking
//-------------------------------------------------

void device_debug::set_track_mem(bool track)
{
    // An unchanged setting returns early and spares removing and installing the taps again.
    // Records made earlier stay when tracking is switched off.
    if (m_track_mem == track)
        return;
    m_track_mem = track;
    reinstall_all(read_or_write::WRITE);
}

void device_debug::reinstall_all(read_or_write mode)
{
    if (!m_memory)
        return;
    for (int i = 0; i < m_memory->max_space_count(); ++i)
        if (address_space *const space = m_memory->space_ptr(i))
            reinstall(*space, mode);
}

void device_debug::reinstall(address_space &space, read_or_write mode)
{
    // The taps watch writes, so a change to the read side alone needs no work.
    if (!(int(mode) & int(read_or_write::WRITE)))
        return;
    std::size_t const id = std::size_t(space.spacenum());
    // Also reached from the change notification that the tap's own installation causes.
    if (id >= m_phw.size() || m_reinstalling)
        return;
    // The old tap goes before a new one is installed, or a write could be recorded by both. With
    // tracking off, removing it is all there is to do.
    m_phw[id].remove();
    if (!m_track_mem)
        return;
    m_reinstalling = true;
    offs_t const end = space.addrmask();
    // The tap's type depends on the width of the data bus, which is known at run time: the lambda
    // takes the type as a tag, and the switch picks it. A width other than 8, 16, 32 or 64 gets no
    // tap.
    auto const install = [&]<typename T>(std::type_identity<T>)
    {
        m_phw[id] = space.install_write_tap(
            0, end, 0, "track_mem",
            memory_tap<T>([this, &space](offs_t address, T &data, T) { write_tracking(space, address, data); }),
            &m_phw[id]);
    };
    switch (space.data_width())
    {
    case 8:
        install(std::type_identity<u8>());
        break;
    case 16:
        install(std::type_identity<u16>());
        break;
    case 32:
        install(std::type_identity<u32>());
        break;
    case 64:
        install(std::type_identity<u64>());
        break;
    default:
        break;
    }
    m_reinstalling = false;
}

void device_debug::write_tracking(address_space &space, offs_t address, u64 data)
{
    dasm_memory_access const record{space.spacenum(), address, data, base_pc()};
    auto const [it, inserted] = m_track_mem_set.insert(record);
    // A record for the same space, address and data is already there, so just its PC is renewed:
    // the last instruction to write that value is the one remembered.
    if (!inserted)
        it->m_pc = record.m_pc;
}

offs_t device_debug::track_mem_pc_from_space_address_data(int space, offs_t address, u64 data) const
{
    // The PC is not part of the comparison, so 0 serves in the key. The answer 0xffffffff means
    // that no such write was seen.
    auto const found = m_track_mem_set.find(dasm_memory_access{space, address, data, 0});
    return found != m_track_mem_set.end() ? found->m_pc : offs_t(0xffffffff);
}

//-------------------------------------------------
// device_debug: points
//-------------------------------------------------

debug_breakpoint const *device_debug::breakpoint_find(offs_t address) const
{
    auto const found = m_bplist.find(address);
    return found != m_bplist.end() ? found->second.get() : nullptr;
}

int device_debug::breakpoint_set(offs_t address, char const *condition, std::string_view action)
{
    // The number comes from the machine-wide object and not from this device, so devices draw on
    // one sequence.
    int const index = m_cpu->get_breakpoint_index();
    auto bp = std::make_unique<debug_breakpoint>(this, *m_symtable, index, address, condition, action);
    m_bplist.emplace(address, std::move(bp));
    // The filter and the live flags are derived from the list, so each change to a breakpoint or
    // registerpoint has to end with this call.
    breakpoint_update_flags();
    return index;
}

bool device_debug::breakpoint_clear(int index)
{
    for (auto it = m_bplist.begin(); it != m_bplist.end(); ++it)
    {
        if (it->second->index() == index)
        {
            // The pointer to the breakpoint last stopped at must not outlive it, so it is dropped
            // before the erase destroys the object.
            if (m_triggered_breakpoint == it->second.get())
                m_triggered_breakpoint = nullptr;
            m_bplist.erase(it);
            breakpoint_update_flags();
            return true;
        }
    }
    return false;
}

void device_debug::breakpoint_clear_all()
{
    m_triggered_breakpoint = nullptr;
    m_bplist.clear();
    breakpoint_update_flags();
}

bool device_debug::breakpoint_enable(int index, bool enable)
{
    for (auto &entry : m_bplist)
    {
        if (entry.second->index() == index)
        {
            entry.second->setEnabled(enable);
            breakpoint_update_flags();
            return true;
        }
    }
    return false;
}

void device_debug::breakpoint_enable_all(bool enable)
{
    // All entries are switched first and the filter is rebuilt once at the end.
    for (auto &entry : m_bplist)
        entry.second->setEnabled(enable);
    if (!m_bplist.empty())
        breakpoint_update_flags();
}

int device_debug::watchpoint_set(address_space &space, read_or_write type, offs_t address, offs_t length,
                                 char const *condition, std::string_view action)
{
    std::size_t const spacenum = std::size_t(space.spacenum());
    // Watchpoints are listed by space number and the table grows as spaces come into use. They
    // have no part in the live flags, which cover breakpoints and registerpoints, so no update
    // follows.
    if (m_wplist.size() <= spacenum)
        m_wplist.resize(spacenum + 1);
    int const index = m_cpu->get_watchpoint_index();
    m_wplist[spacenum].push_back(
        std::make_unique<debug_watchpoint>(this, *m_symtable, index, space, type, address, length, condition, action));
    return index;
}

bool device_debug::watchpoint_clear(int index)
{
    for (auto &list : m_wplist)
    {
        for (auto it = list.begin(); it != list.end(); ++it)
        {
            if ((*it)->index() == index)
            {
                // As with breakpoints, the pointer is dropped before its object is destroyed.
                if (m_triggered_watchpoint == it->get())
                    m_triggered_watchpoint = nullptr;
                list.erase(it);
                return true;
            }
        }
    }
    return false;
}

void device_debug::watchpoint_clear_all()
{
    m_triggered_watchpoint = nullptr;
    for (auto &list : m_wplist)
        list.clear();
}

bool device_debug::watchpoint_enable(int index, bool enable)
{
    for (auto &list : m_wplist)
    {
        for (auto &wp : list)
        {
            if (wp->index() == index)
            {
                wp->setEnabled(enable);
                return true;
            }
        }
    }
    return false;
}

void device_debug::watchpoint_enable_all(bool enable)
{
    for (auto &list : m_wplist)
        for (auto &wp : list)
            wp->setEnabled(enable);
}

int device_debug::registerpoint_set(char const *condition, std::string_view action)
{
    int const index = m_cpu->get_registerpoint_index();
    // New registerpoints go to the front, so the newest is tested first, and a hit keeps the older
    // ones from being tested at that instruction.
    m_rplist.emplace_front(*m_symtable, index, condition, action);
    breakpoint_update_flags();
    return index;
}

bool device_debug::registerpoint_clear(int index)
{
    // A singly linked list erases the element after a given one, so the predecessor trails one
    // step behind the search.
    auto before = m_rplist.before_begin();
    for (auto it = m_rplist.begin(); it != m_rplist.end(); before = it++)
    {
        if (it->index() == index)
        {
            m_rplist.erase_after(before);
            breakpoint_update_flags();
            return true;
        }
    }
    return false;
}

void device_debug::registerpoint_clear_all()
{
    m_rplist.clear();
    breakpoint_update_flags();
}

bool device_debug::registerpoint_enable(int index, bool enable)
{
    for (auto &rp : m_rplist)
    {
        if (rp.index() == index)
        {
            rp.setEnabled(enable);
            breakpoint_update_flags();
            return true;
        }
    }
    return false;
}

void device_debug::registerpoint_enable_all(bool enable)
{
    for (auto &rp : m_rplist)
        rp.setEnabled(enable);
    if (!m_rplist.empty())
        breakpoint_update_flags();
}

int device_debug::exceptionpoint_set(int exception, char const *condition, std::string_view action)
{
    int const index = m_cpu->get_exceptionpoint_index();
    auto ep = std::make_unique<debug_exceptionpoint>(this, *m_symtable, index, exception, condition, action);
    // The exception number is cast to u32 here and in exceptionpoint_check alike, so a negative
    // number finds its own entry.
    m_eplist.emplace(u32(exception), std::move(ep));
    return index;
}

bool device_debug::exceptionpoint_clear(int index)
{
    for (auto it = m_eplist.begin(); it != m_eplist.end(); ++it)
    {
        if (it->second->index() == index)
        {
            m_eplist.erase(it);
            return true;
        }
    }
    return false;
}

void device_debug::exceptionpoint_clear_all()
{
    m_eplist.clear();
}

bool device_debug::exceptionpoint_enable(int index, bool enable)
{
    for (auto &entry : m_eplist)
    {
        if (entry.second->index() == index)
        {
            entry.second->setEnabled(enable);
            return true;
        }
    }
    return false;
}

void device_debug::exceptionpoint_enable_all(bool enable)
{
    for (auto &entry : m_eplist)
        entry.second->setEnabled(enable);
}

void device_debug::breakpoint_update_flags()
{
    // The filter has a bit for each hash value: hash 130 sets bit 2 of word 2. Addresses may share
    // a bit, and disabled breakpoints are entered too, so a set bit says perhaps, while a clear
    // one proves that no breakpoint is there.
    m_bp_filter.fill(0);
    for (auto const &entry : m_bplist)
    {
        u32 const hash = breakpoint_hash(entry.first);
        m_bp_filter[hash >> 6] |= u64(1) << (hash & 63);
    }

    m_flags &= ~(DF_LIVE_POINTS | DF_LIVE_REGISTERPOINTS);
    for (auto const &entry : m_bplist)
    {
        if (entry.second->enabled())
        {
            m_flags |= DF_LIVE_POINTS;
            break;
        }
    }
    for (auto const &rp : m_rplist)
    {
        if (rp.enabled())
        {
            // A registerpoint may fire at any address, so its flag makes the quick filter let
            // every instruction through.
            m_flags |= DF_LIVE_POINTS | DF_LIVE_REGISTERPOINTS;
            break;
        }
    }
    // The live device publishes the machine-wide flags at once.
    if (device_t *const live = m_cpu->live_cpu())
        if (device_debug *const debug = live->debug())
            debug->compute_debug_flags();
}

// Tests the breakpoints at this address and then the registerpoints, also after a breakpoint has
// hit. In each group the first hit ends the search.
void device_debug::breakpoint_check(offs_t pc)
{
    debugger_console &console = m_device.machine().debugger().console();
    // A clear filter bit saves the lookup and gives an empty range.
    auto const range = breakpoint_possible(pc) ? m_bplist.equal_range(pc) : std::pair(m_bplist.end(), m_bplist.end());
    for (auto it = range.first; it != range.second; ++it)
    {
        debug_breakpoint &bp = *it->second;
        if (bp.hit(pc))
        {
            // Execution is stopped before the action runs, so an action that ends in a go can
            // resume it; the message is then left out and the hook carries on.
            m_cpu->set_execution_stopped();
            if (!bp.action().empty())
                console.execute_command(bp.action(), false);
            if (m_cpu->is_stopped())
            {
                console.printf("Stopped at breakpoint %X\n", bp.index());
                m_triggered_breakpoint = &bp;
            }
            break;
        }
    }
    for (debug_registerpoint &rp : m_rplist)
    {
        if (rp.hit())
        {
            m_cpu->set_execution_stopped();
            if (!rp.action().empty())
                console.execute_command(rp.action(), false);
            if (m_cpu->is_stopped())
                console.printf("Stopped at registerpoint %X\n", rp.index());
            break;
        }
    }
}

// Returns true when a point has hit and its action has not resumed execution, and false in all
// other cases. The first hit ends the search, even if its action resumes.
bool device_debug::exceptionpoint_check(int exception)
{
    debugger_console &console = m_device.machine().debugger().console();
    auto const range = m_eplist.equal_range(u32(exception));
    for (auto it = range.first; it != range.second; ++it)
    {
        debug_exceptionpoint &ep = *it->second;
        if (ep.hit(exception))
        {
            m_cpu->set_execution_stopped();
            if (!ep.action().empty())
                console.execute_command(ep.action(), false);
            if (!m_cpu->is_stopped())
                return false;
            console.printf("Stopped at exception point %X (CPU '%s', PC=%X)\n", ep.index(), m_device.tag(), base_pc());
            return true;
        }
    }
    return false;
}

//-------------------------------------------------
// device_debug: tracing
//-------------------------------------------------

void device_debug::trace(std::unique_ptr<std::ostream> &&file, bool trace_over, bool detect_loops, bool logerror,
                         std::string_view action, std::string_view name)
{
    // While update runs, the call comes from the tracer's own action, and destroying that tracer
    // would pull its members from under it. It is parked instead, until instruction_hook_slow
    // clears the list.
    if (m_trace_updating && m_trace)
        m_retired_traces.push_back(std::move(m_trace));
    m_trace.reset();
    // A null file simply ends tracing. A tracer takes over the stream and closes it when it is
    // destroyed.
    if (file)
        m_trace = std::make_unique<tracer>(*this, std::move(file), trace_over, detect_loops, logerror, action, name);
    set_flag(DF_TRACING, m_trace != nullptr);
    // Whether there is a trace is part of what compute_debug_flags publishes; other devices pick
    // it up at their next slice.
    if (m_cpu->live_cpu() == &m_device)
        compute_debug_flags();
}

void device_debug::end_failed_trace()
{
    // Ends the trace at the first failed write, so a full disk gives one message and not one for
    // each instruction.
    if (!m_trace || !m_trace->stream().fail())
        return;
    m_device.machine().debugger().console().printf("Error writing file '%s'\n", m_trace->name());
    if (m_trace_updating)
        m_retired_traces.push_back(std::move(m_trace));
    m_trace.reset();
    m_flags &= ~DF_TRACING;
    if (m_cpu->live_cpu() == &m_device)
        compute_debug_flags();
}

void device_debug::errorlog_write_line(char const *line)
{
    // Log lines go into the trace only if it was started with that option; they are flushed at
    // once, which brings a write error to light for the check that follows.
    if (m_trace && m_trace->logerror())
    {
        m_trace->stream() << line;
        m_trace->flush();
        end_failed_trace();
    }
}

device_debug::tracer::tracer(device_debug &debug, std::unique_ptr<std::ostream> &&file, bool trace_over,
                             bool detect_loops, bool logerror, std::string_view action, std::string_view name)
    : m_debug(debug), m_file(std::move(file)), m_name(name), m_action(action), m_detect_loops(detect_loops),
      m_logerror(logerror), m_trace_over(trace_over)
{
}

device_debug::tracer::~tracer() = default;

void device_debug::tracer::update(offs_t pc)
{
    // While a called routine runs nothing is written, until the PC is back at the address after
    // the call. All one bits means that no call is being skipped.
    if (m_trace_over && m_trace_over_target != ~offs_t(0))
    {
        if (pc != m_trace_over_target)
            return;
        m_trace_over_target = ~offs_t(0);
    }

    if (m_detect_loops)
    {
        // An address already written twice among the recent ones belongs to a loop. In a loop of
        // 0x10 and 0x12 the first two passes are written and from the third on the instructions
        // are counted. Counted ones do not enter the history, so the loop stays recognised until a
        // different address comes.
        if (std::count(m_history.begin(), m_history.end(), pc) > 1)
        {
            ++m_loops;
            return;
        }
        if (m_loops != 0)
            util::stream_format(*m_file, "\n   (loops for %d instructions)\n\n", m_loops);
        m_loops = 0;
    }

    // The action runs before the line is written, so what it prints to the trace stands above its
    // instruction.
    if (!m_action.empty())
        m_debug.device().machine().debugger().console().execute_command(m_action, false);

    device_t &device = m_debug.device();
    if (debug_disasm_buffer::can_disassemble(device))
    {
        debug_disasm_buffer const buffer(device);
        std::string instruction;
        offs_t next_pc, size;
        u32 info;
        buffer.disassemble(pc, instruction, next_pc, size, info);
        util::stream_format(*m_file, "%s: %s\n", buffer.pc_to_string(pc), instruction);
        // The address after the call and its delay slots ends the skipping; the call itself has
        // been written.
        if (m_trace_over && (info & disasm::SUPPORTED) && (info & disasm::STEP_OVER))
            m_trace_over_target = step_target(buffer, pc, info);
    }
    else
        util::stream_format(*m_file, "%08X: ???\n", pc);

    // The history is a ring of TRACE_LOOPS addresses, in which the newest replaces the oldest.
    m_nextdex = (m_nextdex + 1) % TRACE_LOOPS;
    m_history[std::size_t(m_nextdex)] = pc;
    // Flushing after each line keeps the file complete up to the present instruction and lets
    // end_failed_trace see a failed write right after this update.
    m_file->flush();
}

void device_debug::tracer::vprintf(util::detail::format_argument_pack<std::ostream> const &args)
{
    util::stream_format(*m_file, args);
    m_file->flush();
}

void device_debug::tracer::flush()
{
    m_file->flush();
}
