/*
 * Runs the update cycle shared by the debugger's views and holds the list that owns them. A setter
 * opens a batch, stores its value, marks the view for redraw and notifies the subclass; when the
 * outermost batch closes, the cell buffer is resized and view_update fills it. The call to the
 * host is only noted at that point and goes out from flush_osd_updates. Getters close an empty
 * batch first, so that a pending redraw is done before they answer. The address expression keeps
 * its last usable parse and value, so a view survives bad input.
 */
#include "debugvw.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "debugger.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "textbuf.h"

#include <algorithm>
#include <stdexcept>

debug_view_source::~debug_view_source() = default;

//-------------------------------------------------
// debug_view
//-------------------------------------------------

debug_view::debug_view(running_machine &machine, debug_view_type type, debug_view_osd_update_func callback, void *param)
    : m_type(type), m_update_callback(std::move(callback)), m_callback_param(param),
      m_cells(std::size_t(m_visible_size.x) * std::size_t(m_visible_size.y), debug_view_char{0, 0}), m_machine(machine)
{
}

debug_view::~debug_view() = default;

void debug_view::begin_update()
{
    // The depth is a single byte, so one more level would wrap it to 0 and lose track of the open
    // batches.
    if (m_update_depth == 255)
        throw std::logic_error("debug view updates nested more than 255 deep");
    ++m_update_depth;
}

void debug_view::end_update()
{
    // The depth stays at 1 while view_update runs, so batches opened by it nest and cannot start a
    // second redraw inside the first; what they mark is picked up by the loop.
    if (m_update_depth == 1)
    {
        while (m_redraw_pending)
        {
            // Cleared before the update, so that a redraw requested during view_update survives
            // and gives another pass.
            m_redraw_pending = false;
            m_callback_pending = true;
            // A negative width or height counts as 0. Cells kept by the resize still hold their
            // old contents, which is why view_update has to write each visible one.
            m_cells.resize(std::size_t(std::max(m_visible_size.x, 0)) * std::size_t(std::max(m_visible_size.y, 0)),
                           debug_view_char{0, 0});
            view_update();
        }
    }
    if (m_update_depth)
        --m_update_depth;
}

void debug_view::flush_updates()
{
    // An empty batch is enough to run a pending redraw. Inside an open batch it is not the
    // outermost one, and the redraw waits.
    begin_update();
    end_update();
}

void debug_view::flush_osd_updates()
{
    if (m_callback_pending && m_update_callback)
        m_update_callback(*this, m_callback_param);
    m_callback_pending = false;
}

debug_view_xy debug_view::total_size()
{
    flush_updates();
    return m_total_size;
}

debug_view_xy debug_view::visible_size()
{
    flush_updates();
    return m_visible_size;
}

debug_view_xy debug_view::visible_position()
{
    flush_updates();
    return m_top_left;
}

debug_view_xy debug_view::cursor_position()
{
    flush_updates();
    return m_cursor_pos;
}

bool debug_view::has_cursor()
{
    flush_updates();
    return m_has_cursor;
}

bool debug_view::cursor_visible()
{
    flush_updates();
    return m_cursor_shown;
}

void debug_view::set_visible_size(debug_view_xy size)
{
    if (size == m_visible_size)
        return;
    begin_update();
    m_visible_size = size;
    m_redraw_pending = true;
    // Sent while the batch is open, so whatever the subclass adjusts in response is covered by the
    // one redraw that follows.
    view_notify(NOTIFY_VISIBLE_CHANGED);
    end_update();
}

void debug_view::set_visible_position(debug_view_xy pos)
{
    if (pos == m_top_left)
        return;
    begin_update();
    m_top_left = pos;
    m_redraw_pending = true;
    view_notify(NOTIFY_VISIBLE_CHANGED);
    end_update();
}

void debug_view::set_cursor_position(debug_view_xy pos)
{
    if (pos == m_cursor_pos)
        return;
    begin_update();
    m_cursor_pos = pos;
    m_redraw_pending = true;
    view_notify(NOTIFY_CURSOR_CHANGED);
    end_update();
}

void debug_view::set_cursor_visible(bool visible)
{
    if (visible == m_cursor_shown)
        return;
    begin_update();
    m_cursor_shown = visible;
    m_redraw_pending = true;
    view_notify(NOTIFY_CURSOR_CHANGED);
    end_update();
}

void debug_view::set_source(debug_view_source const &source)
{
    if (&source == m_source)
        return;
    begin_update();
    m_source = &source;
    m_redraw_pending = true;
    view_notify(NOTIFY_SOURCE_CHANGED);
    end_update();
}

debug_view_source const *debug_view::source_for_device(device_t *device) const
{
    for (auto const &source : m_sources)
        if (source->device() == device)
            return source.get();
    return m_sources.empty() ? nullptr : m_sources.front().get();
}

namespace
{

// Gives the new first row or column. A cursor before the window becomes its first row; with top 0
// and 10 visible, cursor 9 gives top 1, which puts it on row 8 of 0 to 9.
s32 scrolled_for_cursor(s32 top, s32 cursor, s32 visible, s32 total)
{
    if (cursor < top)
        top = cursor;
    else if (cursor >= top + visible - 1)
        top = cursor - visible + 2;
    // Near the end the limit wins: with 1000 rows, 10 visible and cursor 999, top goes from 991 to
    // 990 and the cursor rests on the last row. Content shorter than the window gives a negative
    // limit, which becomes 0.
    top = std::min(top, total - visible);
    return std::max(top, 0);
}

} // namespace

void debug_view::adjust_visible_x_for_cursor()
{
    m_top_left.x = scrolled_for_cursor(m_top_left.x, m_cursor_pos.x, m_visible_size.x, m_total_size.x);
}

void debug_view::adjust_visible_y_for_cursor()
{
    m_top_left.y = scrolled_for_cursor(m_top_left.y, m_cursor_pos.y, m_visible_size.y, m_total_size.y);
}

//-------------------------------------------------
// debug_view_manager
//-------------------------------------------------

debug_view_manager::~debug_view_manager() = default;

debug_view *debug_view_manager::alloc_view(debug_view_type type, debug_view_osd_update_func callback, void *param)
{
    std::unique_ptr<debug_view> view;
    switch (type)
    {
    case VIEW_TYPE_CONSOLE:
        view.reset(new debug_view_console(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_LOG:
        view.reset(new debug_view_log(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_STATE:
        view.reset(new debug_view_state(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_DISASSEMBLY:
        view.reset(new debug_view_disasm(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_MEMORY:
        view.reset(new debug_view_memory(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_BREAKPOINTS:
        view.reset(new debug_view_breakpoints(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_WATCHPOINTS:
        view.reset(new debug_view_watchpoints(m_machine, std::move(callback), param));
        break;
    case VIEW_TYPE_REGISTERPOINTS:
        view.reset(new debug_view_registerpoints(m_machine, std::move(callback), param));
        break;
    default:
        throw emu_fatalerror("Attempt to create invalid debug view type %d\n", int(type));
    }
    // The former last view is linked while the local pointer still holds the new one; the
    // push_back below moves it away.
    if (!m_views.empty())
        m_views.back()->m_next = view.get();
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

void debug_view_manager::free_view(debug_view &view)
{
    auto const found =
        std::find_if(m_views.begin(), m_views.end(), [&view](auto const &v) { return v.get() == &view; });
    if (found == m_views.end())
        return;
    // Relinked before the erase, which destroys the view together with its m_next.
    if (found != m_views.begin())
        (*std::prev(found))->m_next = view.m_next;
    m_views.erase(found);
}

void debug_view_manager::update_all(debug_view_type type) noexcept
{
    for (auto const &view : m_views)
    {
        if (type == VIEW_TYPE_NONE || type == view->type())
        {
            // A view already inside a batch is only marked here and redraws when its own outermost
            // batch ends. Since this method is noexcept, an exception from view_update ends the
            // program.
            view->begin_update();
            view->m_redraw_pending = true;
            view->end_update();
        }
    }
}

void debug_view_manager::update_all_except(debug_view_type type) noexcept
{
    for (auto const &view : m_views)
    {
        if (type == VIEW_TYPE_NONE || type != view->type())
        {
            view->begin_update();
            view->m_redraw_pending = true;
            view->end_update();
        }
    }
}

void debug_view_manager::flush_osd_updates() noexcept
{
    for (auto const &view : m_views)
        view->flush_osd_updates();
}

//-------------------------------------------------
// debug_view_expression
//-------------------------------------------------

debug_view_expression::debug_view_expression(running_machine &machine)
    : m_machine(machine), m_parsed(machine.debugger().cpu().global_symtable())
{
}

debug_view_expression::~debug_view_expression() = default;

void debug_view_expression::set_text(std::string_view text)
{
    m_text = text;
    // Parsing waits for recompute, so a bad text raises nothing here.
    m_dirty = true;
}

void debug_view_expression::set_context(symbol_table *context)
{
    m_parsed.set_symbols(context ? *context : m_machine.debugger().cpu().global_symtable());
    // The same text can mean something else under other symbols, so it has to be parsed again.
    m_dirty = true;
}

bool debug_view_expression::recompute()
{
    bool changed = m_dirty;
    if (m_dirty)
    {
        std::string const previous = m_parsed.original_string();
        try
        {
            m_parsed.parse(m_text);
        }
        catch (expression_error const &)
        {
            try
            {
                // Puts the last accepted text back in force. It can fail too, for instance when
                // the symbols have been switched since it was parsed, and m_value then still
                // stands.
                m_parsed.parse(previous);
            }
            catch (expression_error const &)
            {
            }
        }
    }
    if (!m_parsed.is_empty())
    {
        try
        {
            // Evaluated on each call, even with unchanged text, since the registers or memory an
            // expression reads may have changed.
            u64 const value = m_parsed.execute();
            if (value != m_value)
            {
                m_value = value;
                changed = true;
            }
        }
        catch (expression_error const &)
        {
        }
    }
    // Cleared even after a rejected text, so that text is not tried again until something marks
    // the expression dirty.
    m_dirty = false;
    return changed;
}
