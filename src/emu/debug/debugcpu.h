// The debugger's execution state: what all devices share (debugger_cpu), and each device's own
// debug state (device_debug) with its run control, points, tracer, comments and histories.
//
// A stop is a request: something sets the shared execution state to stopped, and the next
// instruction hook of the live device carries it out by entering the stop loop, which holds
// the emulation thread (views refreshed, sound muted, the host's front end served, script
// lines run) until something sets the state to running again. Everything here runs on the
// emulation thread and takes no locks; only the abnormal-exit trace flush runs elsewhere.
#ifndef ZELK_EMU_DEBUG_DEBUGCPU_H
#define ZELK_EMU_DEBUG_DEBUGCPU_H

#include "emu/attotime.h"
#include "lib/util/coretypes.h"
#include "emu/diexec.h"
#include "emu/memory/emumem_installer.h"
#include "express.h"

#include "lib/util/notifier.h"
#include "lib/osdcore/osdcore.h"
#include "lib/util/palette.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <array>
#include <forward_list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class address_space;
class debug_breakpoint;
class debug_exceptionpoint;
class debug_registerpoint;
class debug_watchpoint;
class debugger_cpu;
class device_execute_interface;
class device_memory_interface;
class device_state_interface;
class device_t;
class memory_passthrough_handler;
class running_machine;
class screen_device;

namespace util::xml
{
class data_node;
}

class device_debug
{
    friend class debugger_cpu;

public:
    // Run-control flags.
    static constexpr u32 DF_OBSERVED = 0x00000001;       // the debugger may stop in the device
    static constexpr u32 DF_HISTORY = 0x00000002;        // keeps the hook on for the PC history
    static constexpr u32 DF_STEP = 0x00000020;           // single stepping
    static constexpr u32 DF_STEP_OVER = 0x00000040;      // stepping over calls
    static constexpr u32 DF_STEP_OUT = 0x00000080;       // running to the end of the subroutine
    static constexpr u32 DF_STOP_PC = 0x00000100;        // temporary breakpoint at m_stop_address
    static constexpr u32 DF_STOP_IRQ = 0x00000400;       // stop at interrupt m_stop_irq
    static constexpr u32 DF_STOP_EXCEPTION = 0x00000800; // stop at exception m_stop_exception
    static constexpr u32 DF_STOP_VBLANK = 0x00001000;    // stop at the next VBLANK
    static constexpr u32 DF_STOP_TIME = 0x00002000;      // stop at m_stop_time
    static constexpr u32 DF_SUSPENDED = 0x00004000;      // suspended by the debugger
    static constexpr u32 DF_LIVE_POINTS = 0x00010000;    // an enabled breakpoint or registerpoint
    static constexpr u32 DF_STOP_PRIVILEGE = 0x00020000; // stop at a privilege change
    static constexpr u32 DF_STEP_BRANCH_TAKEN = 0x00040000;
    static constexpr u32 DF_STEP_BRANCH_NOT_TAKEN = 0x00080000;
    static constexpr u32 DF_CALL_PENDING = 0x01000000; // a stepped-over call runs to m_step_address
    static constexpr u32 DF_COND_PENDING = 0x02000000; // a conditional's outcome awaited there

    // The hook's own state, kept in the same word so that one test finds the common path; never
    // shown by flags().
    static constexpr u32 DF_TRACING = 0x00000004;     // a tracer exists
    static constexpr u32 DF_TRACKING_PC = 0x00000008; // visited PCs are recorded
    static constexpr u32 DF_HALTED = 0x00000010;      // the CPU-wide execution state is stopped
    static constexpr u32 DF_OFF_SLICE = 0x00000200;   // outside the device's own slice
    static constexpr u32 DF_INTERNAL = DF_TRACING | DF_TRACKING_PC | DF_HALTED | DF_OFF_SLICE;
    // Kept beside the live points for the hook's filter, and likewise never shown.
    static constexpr u32 DF_LIVE_REGISTERPOINTS = 0x04000000; // an enabled registerpoint

    static constexpr u32 DF_STEP_ANY = 0x000c00e0;
    static constexpr u32 DF_RUN_UNTIL_RETURN = 0x000c0080; // step out and the branch steps
    static constexpr u32 DF_STEP_OVER_OUT = 0x000c00c0;
    static constexpr u32 DF_HOOK = 0x000d01e2;      // any of these keeps the instruction hook on
    static constexpr u32 DF_TRANSIENT = 0x030e3de0; // cleared at every stop
    // Any of these takes the hook off its common path; a temporary breakpoint and live points
    // only at an address they may stop at.
    static constexpr u32 DF_HOOK_SLOW = DF_STEP_ANY | DF_STOP_TIME | DF_INTERNAL;

    // An instruction seen: the address and the CRC-32 of its bytes.
    struct dasm_pc_tag
    {
        offs_t m_address;
        u32 m_crc;
        bool operator<(dasm_pc_tag const &that) const noexcept
        {
            return m_address != that.m_address ? m_address < that.m_address : m_crc < that.m_crc;
        }
    };

    struct dasm_comment : dasm_pc_tag
    {
        dasm_comment(offs_t address, u32 crc, std::string_view text, rgb_t color)
            : dasm_pc_tag{address, crc}, m_text(text), m_color(color)
        {
        }
        std::string m_text;
        rgb_t m_color;
    };

    // A tracked write; the PC changes in place.
    struct dasm_memory_access
    {
        int m_address_space;
        offs_t m_address;
        u64 m_data;
        mutable offs_t m_pc;
        bool operator<(dasm_memory_access const &that) const noexcept
        {
            if (m_address_space != that.m_address_space)
                return m_address_space < that.m_address_space;
            if (m_address != that.m_address)
                return m_address < that.m_address;
            return m_data < that.m_data;
        }
    };

    // Writes a line per traced instruction into its stream, flushed line by line.
    class tracer
    {
    public:
        tracer(device_debug &debug, std::unique_ptr<std::ostream> &&file, bool trace_over, bool detect_loops,
               bool logerror, std::string_view action, std::string_view name);
        ~tracer();
        tracer(tracer const &) = delete;
        tracer &operator=(tracer const &) = delete;

        void update(offs_t pc);
        void vprintf(util::detail::format_argument_pack<std::ostream> const &args);
        void flush();
        bool logerror() const noexcept { return m_logerror; }
        std::ostream &stream() noexcept { return *m_file; }
        std::string const &name() const noexcept { return m_name; }

    private:
        static constexpr int TRACE_LOOPS = 64;

        device_debug &m_debug;
        std::unique_ptr<std::ostream> m_file;
        std::string m_name;
        std::string m_action;
        std::array<offs_t, TRACE_LOOPS> m_history{};
        bool m_detect_loops;
        bool m_logerror;
        int m_loops = 0;
        int m_nextdex = 0;
        bool m_trace_over;
        offs_t m_trace_over_target = ~offs_t(0);
    };

    explicit device_debug(device_t &device);
    ~device_debug();
    device_debug(device_debug const &) = delete;
    device_debug &operator=(device_debug const &) = delete;

    device_t &device() const noexcept { return m_device; }
    symbol_table &symtable() noexcept { return *m_symtable; }
    u32 flags() const noexcept { return m_flags & ~(DF_INTERNAL | DF_LIVE_REGISTERPOINTS); }
    bool observing() const noexcept { return (m_flags & DF_OBSERVED) != 0; }
    bool suspended() const noexcept { return (m_flags & DF_SUSPENDED) != 0; }

    // The hooks: before each instruction, around each slice, and at interrupts, exceptions and
    // privilege changes.
    // The common path (running, nothing to step, stop at or trace) stays inline.
    void instruction_hook(offs_t pc) { instruction_hook(pc, *m_icount); }
    // The same from a core that has its cycle counter (the one the scheduler runs it by) at hand.
    [[gnu::always_inline]] void instruction_hook(offs_t pc, int icount);
    void start_hook(attotime const &endtime);
    // The end of the device's current slice, as its last start hook gave it.
    attotime const &slice_end() const noexcept { return m_slice_end; }
    void stop_hook();
    // The running slice cut short: its counter and the cycles it was granted dropped alike.
    void slice_cut() noexcept;
    void interrupt_hook(int irqline);
    void exception_hook(int exception);
    void privilege_hook();

    // Publishes the machine-wide debug flags this device needs.
    void compute_debug_flags();

    template <typename Format, typename... Params>
    void halt_on_next_instruction(Format const &fmt, Params const &...args)
    {
        halt_on_next_instruction_impl(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }
    void halt_on_next_instruction_impl(util::detail::format_argument_pack<std::ostream> const &args);

    void ignore(bool ignore);
    void suspend(bool suspend);

    // Run control: each arms its condition and resumes. A step count of 0 or less does nothing.
    void single_step(int numsteps = 1);
    void single_step_over(int numsteps = 1);
    void single_step_out();
    void go(offs_t targetpc = ~offs_t(0));
    void go_vblank();
    void go_interrupt(int irqline = -1);
    void go_exception(int exception, char const *condition);
    void go_milliseconds(u64 milliseconds);
    void go_privilege(char const *condition);
    void go_branch(bool sense, char const *condition);
    void go_next_device();

    // Index 0 is the latest instruction, -1 the one before, down to -(count - 1); any other
    // index gives (0, false).
    std::pair<offs_t, bool> history_pc(int index) const noexcept
    {
        if (index > 0 || -s64(index) >= s64(std::min<u64>(m_pc_history_total, m_pc_history.size())))
            return {0, false};
        return {m_pc_history[(m_pc_history_total + u64(s64(index)) - 1) & 0xff].m_pc, true};
    }

    // Breakpoints.
    std::multimap<offs_t, std::unique_ptr<debug_breakpoint>> const &breakpoint_list() const noexcept
    {
        return m_bplist;
    }
    debug_breakpoint const *breakpoint_find(offs_t address) const;
    int breakpoint_set(offs_t address, char const *condition = nullptr, std::string_view action = {});
    bool breakpoint_clear(int index);
    void breakpoint_clear_all();
    bool breakpoint_enable(int index, bool enable = true);
    void breakpoint_enable_all(bool enable = true);
    debug_breakpoint *take_triggered_breakpoint() noexcept { return std::exchange(m_triggered_breakpoint, nullptr); }

    // Watchpoints, by address space number.
    std::vector<std::vector<std::unique_ptr<debug_watchpoint>>> const &watchpoint_vector() const noexcept
    {
        return m_wplist;
    }
    int watchpoint_set(address_space &space, read_or_write type, offs_t address, offs_t length,
                       char const *condition = nullptr, std::string_view action = {});
    bool watchpoint_clear(int wpnum);
    void watchpoint_clear_all();
    bool watchpoint_enable(int index, bool enable = true);
    void watchpoint_enable_all(bool enable = true);
    void set_triggered_watchpoint(debug_watchpoint *watchpoint) noexcept { m_triggered_watchpoint = watchpoint; }
    debug_watchpoint *take_triggered_watchpoint() noexcept { return std::exchange(m_triggered_watchpoint, nullptr); }

    // Registerpoints, newest first.
    std::forward_list<debug_registerpoint> const &registerpoint_list() const noexcept { return m_rplist; }
    int registerpoint_set(char const *condition, std::string_view action = {});
    bool registerpoint_clear(int index);
    void registerpoint_clear_all();
    bool registerpoint_enable(int index, bool enable = true);
    void registerpoint_enable_all(bool enable = true);

    // Exceptionpoints, by exception number compared unsigned.
    std::multimap<u32, std::unique_ptr<debug_exceptionpoint>> const &exceptionpoint_list() const noexcept
    {
        return m_eplist;
    }
    int exceptionpoint_set(int exception, char const *condition = nullptr, std::string_view action = {});
    bool exceptionpoint_clear(int index);
    void exceptionpoint_clear_all();
    bool exceptionpoint_enable(int index, bool enable = true);
    void exceptionpoint_enable_all(bool enable = true);

    // PC tracking.
    void set_track_pc(bool track) noexcept { set_flag(DF_TRACKING_PC, track); }
    bool track_pc_visited(offs_t pc) const;
    void set_track_pc_visited(offs_t pc);
    void track_pc_data_clear() { m_track_pc_set.clear(); }

    // Memory write tracking.
    void set_track_mem(bool track);
    bool track_mem() const noexcept { return m_track_mem; }
    offs_t track_mem_pc_from_space_address_data(int space, offs_t address, u64 data) const;
    void track_mem_data_clear() { m_track_mem_set.clear(); }
    void clear_track_mem() { m_track_mem_set.clear(); }
    void reinstall(address_space &space, read_or_write mode);
    void reinstall_all(read_or_write mode);

    // Comments, keyed by address and the CRC-32 of the instruction there.
    void comment_add(offs_t address, char const *comment, rgb_t color);
    bool comment_remove(offs_t addr);
    char const *comment_text(offs_t addr) const;
    u32 comment_count() const noexcept { return u32(m_comment_set.size()); }
    std::set<dasm_comment> const &comment_set() const noexcept { return m_comment_set; }
    bool comment_export(util::xml::data_node &node);
    bool comment_import(util::xml::data_node const &node, bool is_inline);
    u32 compute_opcode_crc32(offs_t pc) const;

    // The tracer: a null stream ends tracing. The first write that fails prints "Error writing
    // file" with the name and ends tracing.
    void trace(std::unique_ptr<std::ostream> &&file, bool trace_over, bool detect_loops, bool logerror,
               std::string_view action, std::string_view name = {});
    template <typename Format, typename... Params> void trace_printf(Format const &fmt, Params const &...args)
    {
        if (m_trace)
        {
            m_trace->vprintf(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
            end_failed_trace();
        }
    }
    void trace_flush()
    {
        if (m_trace)
        {
            m_trace->flush();
            end_failed_trace();
        }
    }
    bool has_tracer() const noexcept { return m_trace != nullptr; }

    void errorlog_write_line(char const *line);

private:
    // Past the common path: a temporary breakpoint or live points are tested here, in one place
    // for all the cores' copies of the hook.
    [[gnu::noinline]] void instruction_hook_armed(offs_t pc);
    void instruction_hook_slow(offs_t pc);
    // The total cycles at the latest hook and at the one before, from the counts the hooks of
    // the current slice left in the history; settling folds those into the totals kept.
    u64 hooked_cycles(u64 hooks) const noexcept
    {
        return m_cycle_base - u64(s64(m_pc_history[(m_pc_history_total - hooks) & 0xff].m_icount));
    }
    u64 latest_total_cycles() const noexcept
    {
        return m_pc_history_total != m_settled_hooks ? hooked_cycles(1) : m_total_cycles;
    }
    u64 previous_total_cycles() const noexcept
    {
        u64 const unsettled = m_pc_history_total - m_settled_hooks;
        return unsettled >= 2 ? hooked_cycles(2) : unsettled == 1 ? m_total_cycles : m_last_total_cycles;
    }
    void settle_cycles() noexcept;
    void rebase_cycles() noexcept;
    void set_flag(u32 flag, bool set) noexcept { m_flags = set ? (m_flags | flag) : (m_flags & ~flag); }
    void end_failed_trace();
    // Whether a breakpoint may be set at pc: one bit per hashed address, over every breakpoint.
    static u32 breakpoint_hash(offs_t pc) noexcept { return u32(pc * 0x9e3779b1U) >> (32 - BP_FILTER_BITS); }
    [[gnu::always_inline]] bool breakpoint_possible(offs_t pc) const noexcept
    {
        u32 const hash = breakpoint_hash(pc);
        return (m_bp_filter[hash >> 6] >> (hash & 63)) & 1;
    }
    void prepare_for_step_overout(offs_t pc);
    void breakpoint_update_flags();
    void breakpoint_check(offs_t pc);
    bool exceptionpoint_check(int exception);
    void write_tracking(address_space &space, offs_t address, u64 data);
    bool condition_holds(parsed_expression *condition);
    void stop_loop();
    offs_t base_pc() const;
    debugger_cpu &cpu() const noexcept { return *m_cpu; }

    device_t &m_device;
    debugger_cpu *m_cpu;
    device_execute_interface *m_exec;
    device_memory_interface *m_memory;
    device_state_interface *m_state;
    u32 m_flags = DF_OFF_SLICE;
    std::unique_ptr<symbol_table> m_symtable;

    offs_t m_step_address = 0;
    int m_steps_left = 0;
    int m_step_skip = 0;
    offs_t m_stop_address = 0;
    attotime m_stop_time;
    int m_stop_irq = 0;
    int m_stop_exception = 0;
    std::unique_ptr<parsed_expression> m_stop_condition;
    std::unique_ptr<parsed_expression> m_exception_condition;
    attotime m_slice_end;
    u64 m_total_cycles = 0;
    u64 m_last_total_cycles = 0;
    // The hooks whose cycles the two totals above account for; those after them ran in the
    // current slice, whose counts start from m_cycle_base.
    u64 m_settled_hooks = 0;
    u64 m_cycle_base = 0;
    int const *m_icount = &m_no_icount; // the device's cycle counter, once it has run a slice
    int m_no_icount = 0;

    // Each hooked instruction's address and the cycles left in its slice then.
    struct history_entry
    {
        offs_t m_pc;
        s32 m_icount;
    };
    std::array<history_entry, 256> m_pc_history{};
    // Instructions hooked so far: the next slot is the low byte, the history holds up to 256.
    u64 m_pc_history_total = 0;

    std::multimap<offs_t, std::unique_ptr<debug_breakpoint>> m_bplist;
    static constexpr unsigned BP_FILTER_BITS = 16;
    std::vector<std::vector<std::unique_ptr<debug_watchpoint>>> m_wplist;
    std::forward_list<debug_registerpoint> m_rplist;
    std::multimap<u32, std::unique_ptr<debug_exceptionpoint>> m_eplist;
    debug_breakpoint *m_triggered_breakpoint = nullptr;
    debug_watchpoint *m_triggered_watchpoint = nullptr;

    std::unique_ptr<tracer> m_trace;
    // Tracers ended or replaced during an update (by the trace's own action), kept until it returns.
    std::vector<std::unique_ptr<tracer>> m_retired_traces;
    bool m_trace_updating = false;
    std::vector<memory_passthrough_handler> m_phw;
    std::vector<util::notifier_subscription> m_notifiers;

    std::set<dasm_pc_tag> m_track_pc_set;
    std::set<dasm_comment> m_comment_set;
    std::set<dasm_memory_access> m_track_mem_set;
    bool m_track_mem = false;
    bool m_reinstalling = false; // a tracking tap is being installed
    // Last, so that the members before it keep short offsets.
    std::array<u64, (std::size_t(1) << BP_FILTER_BITS) / 64> m_bp_filter{};
};

class debugger_cpu
{
public:
    static constexpr int NUM_TEMP_VARIABLES = 10;
    enum
    {
        EXECUTION_STATE_STOPPED = 0,
        EXECUTION_STATE_RUNNING = 1
    };

    explicit debugger_cpu(running_machine &machine);
    ~debugger_cpu();
    debugger_cpu(debugger_cpu const &) = delete;
    debugger_cpu &operator=(debugger_cpu const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    symbol_table &global_symtable() noexcept { return *m_symtable; }

    // The comment file of the machine: false on any failure, which touches nothing.
    bool comment_save();
    bool comment_load(bool is_inline);
    void ensure_comments_loaded();

    bool within_instruction_hook() const noexcept { return m_within_instruction_hook; }
    void set_within_instruction(bool within) noexcept { m_within_instruction_hook = within; }
    bool memory_modified() const noexcept { return m_memory_modified; }
    void clear_memory_modified() noexcept { m_memory_modified = false; }

    int execution_state() const noexcept { return m_execution_state; }
    bool is_stopped() const noexcept { return m_execution_state == EXECUTION_STATE_STOPPED; }
    void set_execution_stopped() noexcept { set_execution_state(EXECUTION_STATE_STOPPED); }
    void set_execution_running() noexcept { set_execution_state(EXECUTION_STATE_RUNNING); }

    device_t *live_cpu() noexcept { return m_livecpu; }
    device_t *break_cpu() noexcept { return m_breakcpu; }
    void set_break_cpu(device_t *breakcpu) noexcept { m_breakcpu = breakcpu; }

    int get_breakpoint_index() noexcept { return m_bpindex++; }
    int get_watchpoint_index() noexcept { return m_wpindex++; }
    int get_registerpoint_index() noexcept { return m_rpindex++; }
    int get_exceptionpoint_index() noexcept { return m_epindex++; }

    void set_wpinfo(offs_t address, u64 data, offs_t size) noexcept
    {
        m_wpaddr = address;
        m_wpdata = data;
        m_wpsize = size;
    }

    // Called by each device's slice hooks.
    void start_hook(device_t *device, bool stop_on_vblank);
    void stop_hook(device_t *device);
    void go_next_device(device_t *device);
    void go_vblank();
    void halt_on_next_instruction(device_t *device, util::detail::format_argument_pack<std::ostream> const &args);
    // The break key, pressed since the last frame or (held) down now: the visible CPU halts at
    // its next instruction.
    void check_user_break(bool held);
    void reset_transient_flags();
    void flush_traces();

private:
    void on_vblank(screen_device &device, bool vblank_state);
    // Also marks every device's debug state, whose hooks test it with their own flags.
    void set_execution_state(int state) noexcept;

    running_machine &m_machine;
    device_t *m_livecpu = nullptr;
    device_t *m_breakcpu = nullptr;
    std::unique_ptr<symbol_table> m_symtable;
    bool m_within_instruction_hook = false;
    bool m_vblank_occurred = false;
    bool m_memory_modified = false;
    int m_execution_state = EXECUTION_STATE_STOPPED;
    device_t *m_stop_when_not_device = nullptr;
    int m_bpindex = 1;
    int m_wpindex = 1;
    int m_rpindex = 1;
    int m_epindex = 1;
    u64 m_wpdata = 0;
    u64 m_wpaddr = 0;
    u64 m_wpsize = 0;
    std::array<u64, NUM_TEMP_VARIABLES> m_tempvar{};
    osd_ticks_t m_last_periodic_update_time = 0;
    bool m_comments_loaded = false;
};

[[gnu::always_inline]] inline void device_debug::instruction_hook(offs_t curpc, int icount)
{
    // The history, and the cycles left, from which the totals are worked out when read.
    history_entry &entry = m_pc_history[m_pc_history_total++ & 0xff];
    entry.m_pc = curpc;
    entry.m_icount = icount;

    // The common path: within the device's own slice, nothing to step, stop at, trace or track,
    // and no temporary breakpoint, registerpoint or live breakpoint that may stop here. Live
    // breakpoints alone are filtered here, without a call.
    u32 const flags = m_flags;
    if (flags & (DF_HOOK_SLOW | DF_STOP_PC | DF_LIVE_POINTS)) [[unlikely]]
        if ((flags & (DF_HOOK_SLOW | DF_STOP_PC | DF_LIVE_REGISTERPOINTS)) || breakpoint_possible(curpc))
            instruction_hook_armed(curpc);
}

#endif
