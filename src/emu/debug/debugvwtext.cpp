// The console and error log views over the console's two text buffers.
#include "debugvw.h"

#include "debugcon.h"
#include "debugger.h"
#include "emu/machine.h"
#include "textbuf.h"

#include <algorithm>
#include <cstring>
#include <new>

// Shows a text buffer through a scrolling window that either follows the newest line or stays on a
// chosen one. m_following_end selects the mode and m_top_seqnum holds the chosen top line.
// view_notify sets both when the visible area changes, and view_update turns them into a scroll
// position and fills the cells. The console and log views differ only in view type and buffer.
debug_view_textbuf::debug_view_textbuf(running_machine &machine, debug_view_type type,
                                       debug_view_osd_update_func callback, void *param, text_buffer &textbuf)
    : debug_view(machine, type, std::move(callback), param), m_textbuf(textbuf)
{
}

void debug_view_textbuf::clear()
{
    begin_update();
    text_buffer_clear(m_textbuf);
    // The remembered top line is gone with the text, so the view returns to following the end.
    m_following_end = true;
    m_top_seqnum = 0;
    end_update();
}

void debug_view_textbuf::view_update()
{
    u32 const lines = text_buffer_num_lines(m_textbuf);
    m_updated = true;
    m_total_size.x = s32(std::max<u32>(text_buffer_max_width(m_textbuf), 80));
    m_total_size.y = s32(lines);

    // A top line the buffer no longer holds cannot be shown.
    if (!m_following_end && !text_buffer_get_seqnum_line(m_textbuf, m_top_seqnum))
        m_following_end = true;

    u32 const first_held = text_buffer_line_index_to_seqnum(m_textbuf, 0);
    u32 const last_held = text_buffer_line_index_to_seqnum(m_textbuf, lines - 1);
    u32 const visible = u32(std::max(m_visible_size.y, 0));
    // Following the end with 100 lines numbered 0 to 99 and 20 rows, top is 99 + 1 - 20 = 80.
    u32 const top = m_following_end ? last_held + 1 - std::min(lines, visible) : m_top_seqnum;
    m_top_left.y = s32(top - first_held);

    s32 const width = std::max(m_visible_size.x, 0);
    debug_view_char *dest = m_cells.data();
    for (u32 row = 0; row < visible; ++row)
    {
        char const *const line = text_buffer_get_seqnum_line(m_textbuf, top + row);
        // A missing line counts as empty, so its row is blanked.
        std::size_t const length = line ? std::strlen(line) : 0;
        for (s32 col = 0; col < width; ++col, ++dest)
        {
            s64 const pos = s64(m_top_left.x) + col;
            dest->ch = (pos >= 0 && u64(pos) < length) ? u8(line[pos]) : u8(' ');
            dest->attr = ATTR_NORMAL;
        }
    }
}

void debug_view_textbuf::view_notify(debug_view_notification type)
{
    // Before the first update the total height is not the buffer's: a new view follows the end.
    if (type != NOTIFY_VISIBLE_CHANGED || !m_updated)
        return;
    s32 const top = m_top_left.y;
    // The window reaches the end when its bottom is at or past the last line: top 80 and height 20
    // for 100 lines.
    if (top <= m_total_size.y && m_total_size.y <= top + m_visible_size.y)
        m_following_end = true;
    else
    {
        m_following_end = false;
        // A sequence number, unlike a line index, still names the same line after older ones are
        // dropped.
        m_top_seqnum = text_buffer_line_index_to_seqnum(m_textbuf, u32(std::max(top, 0)));
    }
}

namespace
{

// A console without its buffers (after the machine's exit) has nothing to show.
text_buffer &existing(text_buffer *buffer)
{
    if (!buffer)
        throw std::bad_alloc();
    return *buffer;
}

text_buffer &console_buffer(running_machine &machine)
{
    return existing(machine.debugger().console().console_textbuf());
}

text_buffer &errorlog_buffer(running_machine &machine)
{
    return existing(machine.debugger().console().errorlog_textbuf());
}

} // namespace

debug_view_console::debug_view_console(running_machine &machine, debug_view_osd_update_func callback, void *param)
    : debug_view_textbuf(machine, VIEW_TYPE_CONSOLE, std::move(callback), param, console_buffer(machine))
{
}

debug_view_log::debug_view_log(running_machine &machine, debug_view_osd_update_func callback, void *param)
    : debug_view_textbuf(machine, VIEW_TYPE_LOG, std::move(callback), param, errorlog_buffer(machine))
{
}
