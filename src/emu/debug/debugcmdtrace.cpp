// Trace files, the PC history, visited-PC and memory-write tracking, and disassembly listings.
#include "debugcmd.h"

#include "debugbuf.h"
#include "debugcon.h"
#include "debugcpu.h"
#include "debugger.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/distate.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "lib/util/corestr.h"

#include <fstream>

// Starts or stops the trace of one CPU. The parameters are the file name, then optionally the CPU,
// the flags and an action. The file name off stops the trace; any other name opens a stream that
// is handed to the CPU's debug state. A parameter that fails its check ends the command with the
// current trace untouched.
void debugger_commands::execute_trace(params const &params, bool trace_over)
{
    std::string filename(params[0]);
    strreplace(filename, "{game}", m_machine.basename());

    device_t *cpu;
    if (!m_console.validate_cpu_parameter(params.size() > 1 ? params[1] : std::string_view(), cpu))
        return;

    bool detect_loops = true;
    bool logerror = false;
    if (params.size() > 2)
    {
        // A bar ends a piece: a trailing bar leaves nothing after it, a leading one an empty piece.
        std::string_view flags = params[2];
        // For "noloop|logerror" the first round finds the bar at 6, takes "noloop" and keeps
        // "logerror". The second finds no bar, so substr takes all that is left, and flags becomes
        // empty, which ends the loop.
        while (!flags.empty())
        {
            std::size_t const bar = flags.find('|');
            std::string_view const piece = flags.substr(0, bar);
            std::string const lower = strmakelower(piece);
            if (lower == "noloop")
                detect_loops = false;
            else if (lower == "logerror")
                logerror = true;
            else
            {
                m_console.printf("Invalid flag '%s'\n", piece);
                return;
            }
            flags = bar == std::string_view::npos ? std::string_view() : flags.substr(bar + 1);
        }
    }

    std::string_view const action = params.size() > 3 ? params[3] : std::string_view();
    if (!action.empty() && !m_console.validate_command_parameter(action))
        return;
    if (!m_console.check_action(action))
        return;

    // Stays null for off, and a null stream is what the trace call below receives as the request
    // to stop.
    std::unique_ptr<std::ostream> file;
    if (strmakelower(filename) != "off")
    {
        std::ios_base::openmode mode = std::ios_base::out;
        // The marker has to be removed before the name is checked and opened. With it, >>run.log
        // appends to run.log; the plain name run.log empties an existing file.
        if (filename.starts_with(">>"))
        {
            filename.erase(0, 2);
            mode |= std::ios_base::app;
        }
        else
            mode |= std::ios_base::trunc;
        if (!m_console.check_file_name(filename, debugger_console::file_use::write))
            return;
        // Opened after all the other checks, because truncation discards the old contents at once.
        auto stream = std::make_unique<std::ofstream>(filename, mode);
        if (!stream->is_open())
        {
            m_console.printf("Error opening file '%s'\n", params[0]);
            return;
        }
        file = std::move(stream);
    }

    // Has to be noted before the move, which leaves file null; tested afterwards, it would select
    // the stop message every time.
    bool const tracing = file != nullptr;
    cpu->debug()->trace(std::move(file), trace_over, detect_loops, logerror, action, filename);
    if (tracing)
        m_console.printf("Tracing CPU '%s' to file %s\n", cpu->tag(), filename);
    else
        m_console.printf("Stopped tracing on CPU '%s'\n", cpu->tag());
}

void debugger_commands::execute_traceflush(params const &)
{
    m_machine.debugger().cpu().flush_traces();
}

void debugger_commands::execute_history(params const &params)
{
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(params.empty() ? std::string_view() : params[0], cpu))
        return;
    // 256 is both the default and the upper limit; a larger request is cut down to it without a
    // message.
    u64 count = 256;
    if (params.size() > 1 && !m_console.validate_number_parameter(params[1], count))
        return;
    count = std::min<u64>(count, 256);
    // Zero has to leave here, because count is unsigned and count - 1 would wrap around.
    if (count == 0)
        return;
    if (!debug_disasm_buffer::can_disassemble(*cpu))
    {
        m_console.printf("No disassembler available for device %s\n", cpu->name());
        return;
    }
    debug_disasm_buffer const buffer(*cpu);
    device_debug const &debug = *cpu->debug();
    // Index 0 is the newest entry and negative ones lie further back. A count of 4 runs through
    // -3, -2, -1 and 0, so the oldest is printed first.
    for (int index = -int(count - 1); index <= 0; ++index)
    {
        auto const [pc, valid] = debug.history_pc(index);
        // Entries without a recorded PC are skipped, so fewer lines than requested may appear.
        if (!valid)
            continue;
        std::string instruction;
        offs_t next, size;
        u32 info;
        buffer.disassemble(pc, instruction, next, size, info);
        m_console.printf("%s: %s\n", buffer.pc_to_string(pc), instruction);
    }
}

void debugger_commands::execute_trackpc(params const &params)
{
    bool on = true;
    if (!params.empty() && !m_console.validate_boolean_parameter(params[0], on))
        return;
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(params.size() > 1 ? params[1] : std::string_view(), cpu))
        return;
    device_state_interface const *state;
    if (!cpu->interface(state))
    {
        m_console.printf("Device has no PC to be tracked\n");
        return;
    }
    bool clear = false;
    if (params.size() > 2 && !m_console.validate_boolean_parameter(params[2], clear))
        return;
    device_debug &debug = *cpu->debug();
    debug.set_track_pc(on);
    // Marks the present PC of the visible CPU as visited straight away. The entry lookup guards
    // pcbase(), and 0 is used for a device that has no such entry.
    if (on && cpu == m_console.get_visible_cpu())
        debug.set_track_pc_visited(state->state_find_entry(STATE_GENPCBASE) ? state->pcbase() : 0);
    m_console.printf(on ? "PC tracking enabled\n" : "PC tracking disabled\n");
    if (clear)
        debug.track_pc_data_clear();
}

void debugger_commands::execute_trackmem(params const &params)
{
    bool on = true;
    if (!params.empty() && !m_console.validate_boolean_parameter(params[0], on))
        return;
    std::string_view const device = params.size() > 1 ? params[1] : std::string_view();
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(device, cpu))
        return;
    bool clear = false;
    if (params.size() > 2 && !m_console.validate_boolean_parameter(params[2], clear))
        return;
    // Resolved before any setting is changed, so if no program space is found, tracking stays as
    // it was.
    address_space *space;
    if (!m_console.validate_device_space_parameter(device, AS_PROGRAM, space))
        return;
    cpu->debug()->set_track_mem(on);
    if (clear)
        space->device().debug()->track_mem_data_clear();
}

void debugger_commands::execute_pcatmem(int spacenum, params const &params)
{
    address_space *space;
    u64 address;
    if (!m_console.validate_target_address_parameter(params[0], spacenum, space, address))
        return;
    offs_t translated = offs_t(address) & space->logaddrmask();
    // The translation rewrites its last argument in place, so from here on translated is the
    // address to read from.
    if (!space->memory().memory_translate(space->spacenum(), TRANSLATE_READ_DEBUG, translated))
    {
        m_console.printf("Address translation failed\n");
        return;
    }
    u64 data;
    {
        // Keeps the debugger's read from disturbing the emulated machine. The braces end its life
        // right after the read.
        running_machine::side_effects_disabler const disabler(&m_machine, true);
        switch (space->data_width())
        {
        case 8:
            data = space->read_byte(translated);
            break;
        case 16:
            data = space->read_word_unaligned(translated);
            break;
        case 32:
            data = space->read_dword_unaligned(translated);
            break;
        default:
            data = space->read_qword_unaligned(translated);
            break;
        }
    }
    // The value now in memory is part of the lookup, so the answer is the PC recorded for that
    // value at this address. All ones means that there is no such record.
    offs_t const pc =
        space->device().debug()->track_mem_pc_from_space_address_data(space->spacenum(), offs_t(address), data);
    if (pc != offs_t(-1))
        m_console.printf("%02x\n", pc);
    else
        m_console.printf("UNKNOWN PC\n");
}

void debugger_commands::execute_dasm(params const &params)
{
    u64 address, length;
    bool opcodes = true;
    if (!m_console.validate_number_parameter(params[1], address) ||
        !m_console.validate_number_parameter(params[2], length))
        return;
    if (params.size() > 3 && !m_console.validate_boolean_parameter(params[3], opcodes))
        return;
    address_space *space;
    if (!m_console.validate_device_space_parameter(params.size() > 4 ? params[4] : std::string_view(), AS_PROGRAM,
                                                   space))
        return;
    device_t &device = space->device();
    if (!debug_disasm_buffer::can_disassemble(device))
    {
        m_console.printf("No disassembler available for %s\n", device.name());
        return;
    }
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;

    // Two passes over the same instructions: the first measures the columns, the second writes,
    // so a long listing holds one line at a time.
    debug_disasm_buffer const buffer(device);
    // A null size counts as one so that the loop must end. With length 5 and instructions of size
    // 2, the count goes 0, 2, 4, 6: three instructions are listed, and the last may reach past the
    // range.
    auto const walk = [&buffer, start = offs_t(address), length](auto &&line)
    {
        offs_t pc = start;
        std::string instruction;
        for (u64 count = 0; count < length;)
        {
            offs_t next, size;
            u32 info;
            instruction.clear();
            buffer.disassemble(pc, instruction, next, size, info);
            line(pc, size, instruction);
            count += std::max<offs_t>(size, 1);
            pc = next;
        }
    };
    std::size_t bytes_width = 0, text_width = 0;
    walk(
        [&](offs_t pc, offs_t size, std::string const &instruction)
        {
            bytes_width = std::max(bytes_width, buffer.data_to_string(pc, size, true).size());
            text_width = std::max(text_width, instruction.size());
        });

    // Opened only after the measuring pass, so an existing file is left alone until the listing is
    // ready to be written.
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }
    device_debug const &debug = *device.debug();
    std::string line;
    walk(
        [&](offs_t pc, offs_t size, std::string const &instruction)
        {
            // The callback cannot stop the walk, so after a failed write it skips the remaining
            // lines. The stream keeps its error state for close_written.
            if (!file)
                return;
            std::string const pctext = buffer.pc_to_string(pc);
            char const *const comment = debug.comment_count() ? debug.comment_text(pc) : nullptr;
            if (opcodes)
            {
                std::string const bytes = buffer.data_to_string(pc, size, true);
                // The instruction is padded only when a comment follows, which lines up the
                // comments and leaves no trailing blanks on other lines.
                line = comment ? util::string_format("%s: %-*s %-*s // %s\n", pctext, int(bytes_width), bytes,
                                                     int(text_width), instruction, comment)
                               : util::string_format("%s: %-*s %s\n", pctext, int(bytes_width), bytes, instruction);
            }
            else
                line = comment ? util::string_format("%s: %-*s // %s\n", pctext, int(text_width), instruction, comment)
                               : util::string_format("%s: %s\n", pctext, instruction);
            file.write(line.data(), std::streamsize(line.size()));
        });
    if (close_written(file, params[0]))
        m_console.printf("Data dumped successfully\n");
}
