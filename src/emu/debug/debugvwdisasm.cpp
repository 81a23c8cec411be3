// The disassembly view.
#include "debugvw.h"

#include "debugbuf.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/didisasm.h"
#include "emu/dimemory.h"
#include "emu/distate.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "points.h"

#include "lib/util/disasmintf.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <new>

// Requires a device with a memory interface. Space 3 serves as the decrypted space where it
// exists, otherwise space 0 does for both. The PC entry stays null for a device without a state
// interface.
debug_view_disasm_source::debug_view_disasm_source(std::string_view name, device_t &device)
    : debug_view_source(name, &device), m_space(nullptr), m_decrypted_space(nullptr), m_pc_entry(nullptr)
{
    device_memory_interface *memory;
    device.interface(memory);
    m_space = memory->space_ptr(0);
    m_decrypted_space = memory->has_space(3) ? memory->space_ptr(3) : m_space;
    device_state_interface *state;
    if (device.interface(state))
        m_pc_entry = state->state_find_entry(STATE_GENPCBASE);
}

debug_view_disasm::debug_view_disasm(running_machine &machine, debug_view_osd_update_func callback, void *param)
    : debug_view(machine, VIEW_TYPE_DISASSEMBLY, std::move(callback), param), m_expression(machine)
{
    for (device_t &device : device_enumerator(machine.root_device()))
        if (debug_disasm_buffer::can_disassemble(device))
            m_sources.push_back(std::make_unique<debug_view_disasm_source>(
                util::string_format("%s '%s'", device.name(), device.tag()), device));
    // A machine with nothing to disassemble cannot have this view: the exception passes through
    // alloc_view to its caller, and the other methods can rely on m_source being set.
    if (m_sources.empty())
        throw std::bad_alloc();
    m_total_size.y = DASM_LINES;
    m_has_cursor = true;
    // Set directly rather than through set_source, so no notification goes out and follow_source
    // has to be called by hand.
    m_source = m_sources.front().get();
    follow_source();
}

// Both setters mark the expression dirty, so its text is parsed again with the symbols and number
// base of the new processor: "10" is sixteen for a hexadecimal space and eight for an octal one.
void debug_view_disasm::follow_source()
{
    auto const &source = static_cast<debug_view_disasm_source const &>(*m_source);
    m_expression.set_context(&source.device()->debug()->symtable());
    m_expression.set_default_base(source.m_space->is_octal() ? 8 : 16);
}

// Runs a change inside one batch and marks a redraw (and a fresh disassembly when asked).
template <typename Change> void debug_view_disasm::change_and_redraw(bool recompute, Change &&change)
{
    begin_update();
    change();
    m_redraw_pending = true;
    // Only the "curpc" mode looks at this flag; with another expression the lines are disassembled
    // afresh at each redraw.
    if (recompute)
        m_needs_recompute = true;
    end_update();
}

void debug_view_disasm::set_expression(std::string const &expression)
{
    change_and_redraw(true, [&] { m_expression.set_text(expression); });
}

void debug_view_disasm::set_right_column(disasm_right_column contents)
{
    change_and_redraw(false, [&] { m_right_column = contents; });
}

void debug_view_disasm::set_backward_steps(u32 steps)
{
    change_and_redraw(true, [&] { m_backward_steps = steps; });
}

void debug_view_disasm::set_disasm_width(u32 width)
{
    change_and_redraw(false, [&] { m_dasm_width = width; });
}

offs_t debug_view_disasm::selected_address()
{
    // A pending redraw may replace the lines, so it is done before the cursor's row is looked up.
    // A cursor outside the lines gives 0.
    flush_updates();
    if (m_cursor_pos.y < 0 || std::size_t(m_cursor_pos.y) >= m_lines.size())
        return 0;
    return m_lines[std::size_t(m_cursor_pos.y)].m_address;
}

void debug_view_disasm::set_selected_address(offs_t address)
{
    auto const &source = static_cast<debug_view_disasm_source const &>(*m_source);
    // Only the lines of the last update are searched; an address at which none of them starts
    // leaves the cursor where it is.
    int const row = address_position(address & source.m_space->logaddrmask());
    if (row >= 0)
        set_cursor_position(debug_view_xy(m_cursor_pos.x, row));
}

int debug_view_disasm::address_position(offs_t address) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].m_address == address)
            return int(i);
    return -1;
}

void debug_view_disasm::set_source(debug_view_source const &source)
{
    if (&source != m_source)
    {
        // Set before the base class runs, since its end_update may redraw at once and must not
        // reuse the lines of the old processor.
        m_needs_recompute = true;
        debug_view::set_source(source);
    }
}

void debug_view_disasm::view_notify(debug_view_notification type)
{
    // A hidden cursor does not scroll the window.
    if (type == NOTIFY_CURSOR_CHANGED && m_cursor_shown)
        adjust_visible_y_for_cursor();
    else if (type == NOTIFY_SOURCE_CHANGED)
        follow_source();
}

offs_t debug_view_disasm::current_pc() const
{
    auto const &source = static_cast<debug_view_disasm_source const &>(*m_source);
    // A device without a PC entry is treated as if its PC were 0. The mask brings the value into
    // the space's logical range, as is done for expression addresses.
    return source.m_pc_entry ? offs_t(source.m_pc_entry->value()) & source.m_space->logaddrmask() : 0;
}

debug_view_disasm::~debug_view_disasm() = default;

debug_disasm_buffer const &debug_view_disasm::reader()
{
    // Built on first use after view_update has dropped the last one, so it reads from the current
    // source.
    if (!m_reader)
        m_reader = std::make_unique<debug_disasm_buffer>(*m_source->device());
    return *m_reader;
}

// Disassembles one instruction into a line (reusing its storage) and gives the next address.
offs_t debug_view_disasm::disassemble_line(debug_disasm_buffer const &buffer, offs_t address, dasm_line &line)
{
    offs_t next, size;
    u32 info;
    line.m_dasm.clear();
    buffer.disassemble(address, line.m_dasm, next, size, info);
    line.m_address = address;
    line.m_size = size;
    return next;
}

// The old lines are overwritten in place. The address comes by value, so a caller may pass the one
// held in m_lines.front().
void debug_view_disasm::generate_from(offs_t address)
{
    debug_disasm_buffer const &buffer = reader();
    m_lines.resize(DASM_LINES);
    for (dasm_line &line : m_lines)
        address = disassemble_line(buffer, address, line);
    m_needs_recompute = false;
}

// Walks forward from a point before the PC, since instructions of varying length cannot be
// reliably decoded backwards, and keeps the last m_backward_steps lines ahead of it. Returns
// false, with m_lines empty, when the walk does not land on the PC.
bool debug_view_disasm::generate_around(offs_t pc)
{
    auto const &source = static_cast<debug_view_disasm_source const &>(*m_source);
    address_space const &space = *source.m_space;
    m_lines.clear();
    m_needs_recompute = false;

    int const shift = space.addr_shift();
    // Each backward step allows 64 bytes, converted to address units: a shift of -1 gives 32, 0
    // gives 64 and 3 gives 512.
    offs_t const step = shift < 0 ? offs_t(64) >> -shift : offs_t(64) << shift;
    offs_t start = (pc - step * m_backward_steps) & space.logaddrmask();
    // The subtraction can wrap below 0. With 3 steps of 64, a PC of 0x1000 starts the walk at
    // 0xf40, while a PC of 0x40 wraps to a high address and starts at 0 instead.
    if (pc < start)
        start = 0;

    util::disasm_interface &disasm = dynamic_cast<device_disasm_interface &>(*m_source->device()).get_disassembler();
    bool const nonlinear = (disasm.interface_flags() & util::disasm_interface::NONSEQUENTIAL_PC) != 0;
    auto const linear = [&disasm, nonlinear](offs_t address)
    { return nonlinear ? disasm.pc_real_to_linear(address) : address; };
    // Progress is judged by linear address, because with a nonsequential PC the real addresses of
    // successive instructions need not increase.
    offs_t const pclinear = linear(pc);

    debug_disasm_buffer const &buffer = reader();
    std::vector<dasm_line> before;
    offs_t address = start;
    while (true)
    {
        offs_t const here = linear(address);
        if (here == pclinear && address == pc)
            break;
        // The walk has passed the PC without an instruction starting there, so it was decoding out
        // of step.
        if (here >= pclinear)
            return false;
        offs_t const next = disassemble_line(buffer, address, before.emplace_back());
        // An address that does not move forward, as after a wrap, could keep the walk from ending.
        if (linear(next) <= here)
            return false;
        address = next;
    }

    // Fewer lines are kept when the PC lies close to the start: a PC of 0 has none before it and
    // lands on row 0.
    std::size_t const keep = std::min<std::size_t>(before.size(), m_backward_steps);
    m_lines.assign(std::make_move_iterator(before.end() - std::ptrdiff_t(keep)), std::make_move_iterator(before.end()));
    // Here address equals the PC, so its line comes right after the kept ones.
    while (m_lines.size() < DASM_LINES)
        address = disassemble_line(buffer, address, m_lines.emplace_back());
    return true;
}

void debug_view_disasm::view_update()
{
    // The reader caches what it fetched: a fresh one per update sees memory as it is now.
    m_reader.reset();
    offs_t const pc = current_pc();
    offs_t const previous = m_previous_pc;
    m_previous_pc = pc;

    bool done = false;
    if (m_expression.text() != "curpc")
    {
        // Tested before recompute, which clears the flag: a new text or source returns to the top,
        // while a mere change of value keeps the scroll position.
        if (m_expression.dirty())
            m_top_left = debug_view_xy(0, 0);
        m_expression.recompute();
        auto const &source = static_cast<debug_view_disasm_source const &>(*m_source);
        generate_from(offs_t(m_expression.value()) & source.m_space->logaddrmask());
        done = true;
    }
    else if (!m_needs_recompute && !m_lines.empty() && address_position(pc) >= 0)
    {
        // Starts at the same address but reads memory again. Changed code may decode to other
        // boundaries, so the PC has to be looked up once more.
        generate_from(m_lines.front().m_address);
        int const index = address_position(pc);
        if (index >= 0)
        {
            s32 const top = m_top_left.y;
            s32 const visible = m_visible_size.y;
            // While the PC stands still, the window stays wherever it was scrolled. A PC that
            // moved may lie on rows 0 to 7 of a 10-row window; beyond that the window moves to
            // leave m_backward_steps lines above it, so index 8 with 3 steps gives top 5. Too near
            // the end of the buffer, the lines are rebuilt instead.
            if (pc == previous || (top <= index && index < top + visible - 2))
                done = true;
            else if (index < DASM_LINES - visible)
            {
                m_top_left = debug_view_xy(0, std::max<s32>(index - s32(m_backward_steps), 0));
                done = true;
            }
        }
    }
    if (!done)
    {
        // Rebuilt lines have the PC at most m_backward_steps rows down, or on row 0 after the
        // fallback, so the window goes back to the top.
        m_top_left = debug_view_xy(0, 0);
        if (!generate_around(pc))
            generate_from(pc);
    }
    for (dasm_line &line : m_lines)
        line.m_is_pc = line.m_address == pc;
    draw(pc);
}

// Only the rows in sight get their address, bytes, breakpoint, visited and comment marks.
void debug_view_disasm::draw(offs_t pc)
{
    debug_disasm_buffer const &buffer = reader();
    device_debug &debug = *m_source->device()->debug();
    bool const breakpoints = !debug.breakpoint_list().empty();
    bool const comments = debug.comment_count() != 0;
    // An address text of 8 characters gives dividers at 10 and 62 with the default width of 50,
    // and a total width of 113.
    s32 const divider1 = s32(m_lines.empty() ? 0 : buffer.pc_to_string(m_lines.front().m_address).size()) + 2;
    s32 const divider2 = divider1 + s32(m_dasm_width) + 2;
    m_total_size.x = divider2 + 51;
    s32 const width = std::max(m_visible_size.x, 0);
    s32 const height = std::max(m_visible_size.y, 0);
    s64 const left = m_top_left.x;
    s64 const right = left + width;
    std::string text;

    for (s32 row = 0; row < height; ++row)
    {
        debug_view_char *const dest = &m_cells[std::size_t(row) * std::size_t(width)];
        // Clears what the previous redraw left; a row outside the lines stays blank.
        for (s32 c = 0; c < width; ++c)
            dest[c] = {u8(' '), ATTR_NORMAL};
        s64 const content = s64(m_top_left.y) + row;
        if (content < 0 || u64(content) >= m_lines.size())
            continue;
        dasm_line const &line = m_lines[std::size_t(content)];
        bool const is_bp = breakpoints && debug.breakpoint_find(line.m_address) != nullptr;
        // The PC's mark takes the place of the breakpoint's, while the cursor and visited marks
        // are added to either.
        u8 attr = line.m_address == pc ? ATTR_CURRENT : is_bp ? ATTR_CHANGED : ATTR_NORMAL;
        if (m_cursor_shown && content == m_cursor_pos.y)
            attr |= ATTR_SELECTED;
        if (debug.track_pc_visited(line.m_address))
            attr |= ATTR_VISITED;

        // Text from a column, cut at the column's end, the rest of the column spaces.
        auto const put = [&](s64 start, s64 end, std::string const &column_text, u8 cellattr)
        {
            // Positions are content columns clipped to the window: with left at 5, cell 0 shows
            // character 5 of a text that starts at column 0.
            for (s64 x = std::max(start, left); x < std::min(end, right); ++x)
            {
                s64 const i = x - start;
                dest[x - left] = {u8(u64(i) < column_text.size() ? column_text[std::size_t(i)] : ' '), cellattr};
            }
        };
        text.assign(1, ' ');
        text += buffer.pc_to_string(line.m_address);
        put(0, divider1, text, attr | ATTR_SECONDARY);
        text.assign(1, ' ');
        text += line.m_dasm;
        put(divider1, divider2, text, attr);
        if (m_right_column == RIGHT_COLUMN_RAW || m_right_column == RIGHT_COLUMN_ENCRYPTED)
        {
            text.assign(1, ' ');
            text += buffer.data_to_string(line.m_address, line.m_size, m_right_column == RIGHT_COLUMN_RAW);
            put(divider2, right, text, attr | ATTR_SECONDARY);
            // The dots cover the last three columns of the total width, 110 to 112 when it is 113,
            // with blanks after them. A window that ends before those columns does not show them.
            if (s64(text.size()) > right - divider2)
                put(std::max<s64>(m_total_size.x - 3, divider2), right, "...", attr | ATTR_SECONDARY);
        }
        else
        {
            // The lookup is skipped when the device has no comments at all. A line without one
            // still gets the column's attributes.
            char const *const comment = comments ? debug.comment_text(line.m_address) : nullptr;
            text.clear();
            if (comment && *comment)
                text.append(" // ").append(comment);
            put(divider2, right, text, attr | ATTR_COMMENT | ATTR_SECONDARY);
        }
    }
}

void debug_view_disasm::view_char(int code)
{
    s32 row = m_cursor_pos.y;
    s32 const last = DASM_LINES - 1;
    switch (code)
    {
    case VIEW_KEY_UP:
        if (row > 0)
            --row;
        break;
    case VIEW_KEY_DOWN:
        if (row < last)
            ++row;
        break;
    case VIEW_KEY_PAGE_UP:
        // Pages overlap: in a window of 10 rows the cursor moves by 7.
        row = std::max(row - m_visible_size.y + 3, 0);
        break;
    case VIEW_KEY_PAGE_DOWN:
        row = std::min(row + m_visible_size.y - 3, last);
        break;
    case VIEW_KEY_HOME:
    {
        offs_t const pc = current_pc();
        // Searched from the end, so the last matching row is taken; a PC that is not among the
        // lines leaves the cursor alone.
        for (std::size_t i = m_lines.size(); i-- > 0;)
            if (m_lines[i].m_address == pc)
            {
                row = s32(i);
                break;
            }
        break;
    }
    case VIEW_KEY_CTRL_HOME:
        row = 0;
        break;
    case VIEW_KEY_CTRL_END:
        row = last;
        break;
    default:
        break;
    }
    // Keys not handled here and moves stopped at either end cause no redraw.
    if (row == m_cursor_pos.y)
        return;
    change_and_redraw(false,
                      [&]
                      {
                          // The position is written directly, so the notification that scrolls to
                          // the cursor is sent by hand, once the new row is in place.
                          m_cursor_pos.y = row;
                          view_notify(NOTIFY_CURSOR_CHANGED);
                      });
}

void debug_view_disasm::view_click(int, debug_view_xy const &pos)
{
    change_and_redraw(false,
                      [&]
                      {
                          // Compared before the position is replaced: a click on the cursor's own
                          // row toggles it, and a click on another row shows it there.
                          m_cursor_shown = pos.y == m_cursor_pos.y ? !m_cursor_shown : true;
                          m_cursor_pos = pos;
                          view_notify(NOTIFY_CURSOR_CHANGED);
                      });
}
