/*
 * Checks the debugger's views by building a small test machine for each case, setting up its CPUs,
 * memory, points or text, and comparing the character cells a view then shows with rows worked out
 * by hand. The first tests drive the shared base through a recording subclass: batching of
 * setters, nested updates, cursor scrolling, the manager's list and expressions. The later ones
 * take the console, state, point list, disassembly and memory views from the manager and send them
 * keys and clicks. Control runs from a setter or forced update, through the view's update, into
 * the cell array that the row helpers read back, so a change made behind a view's back needs an
 * update before the cells are compared. The float tests hand their cells to Python scripts that
 * judge the printed numbers.
 */
#include "emu/debug/debugvw.h"
#include "emu/memory/addrmap.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/debug/points.h"
#include "emu/schedule.h"
#include "emu/debug/textbuf.h"

#include "lib/util/strformat.h"

#include "tests/support/debugrig.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;

// A view that records what the framework asks of it.
class probe_view : public debug_view
{
public:
    // The base gets the address of m_param before that member is initialised, which is fine
    // because the pointer is stored and compared here, not read through. The callback records the
    // pointer it is handed, so a test can check both how often it ran and that it got the right
    // argument.
    explicit probe_view(running_machine &machine, std::function<void(probe_view &)> on_update = {})
        : debug_view(
              machine, VIEW_TYPE_STATE, [this](debug_view &, void *param) { callbacks.push_back(param); }, &m_param),
          m_on_update(std::move(on_update))
    {
        // One source has no device and the other has the root device, which gives
        // source_for_device() one match to find and one fallback. m_source is assigned directly,
        // so the view starts on the first source without a source notification in the events.
        m_sources.push_back(std::make_unique<debug_view_source>("first", nullptr));
        m_sources.push_back(std::make_unique<debug_view_source>("second", &machine.root_device()));
        m_source = m_sources.front().get();
    }

    std::vector<std::string> events;
    std::vector<void *> callbacks;
    int updates = 0;

    // Writes the size without begin_update() or end_update(), so it requests no update by itself;
    // the caller has to flush before the cells are used.
    void set_total(debug_view_xy total) { m_total_size = total; }
    // Writes the cursor row directly, not through set_cursor_position(), so that no notification
    // or update runs and top() shows what adjust_visible_y_for_cursor() did on its own.
    void move_cursor_and_scroll(s32 row)
    {
        m_cursor_pos.y = row;
        adjust_visible_y_for_cursor();
    }
    s32 top() const { return m_top_left.y; }
    void *param() { return &m_param; }

protected:
    void view_update() override
    {
        // The count goes up before the callback runs, so the callback sees 1 during the first
        // update. The tests that stop after a number of runs depend on this.
        ++updates;
        events.push_back("update");
        if (m_on_update)
            m_on_update(*this);
    }
    // The notification is stored by its number: 1 follows a change of size or position, 2 a cursor
    // change and 3 a source change in the events checked below.
    void view_notify(debug_view_notification type) override { events.push_back("notify " + std::to_string(type)); }

private:
    // Only its address matters: it is the token the callback must hand back.
    int m_param = 0;
    std::function<void(probe_view &)> m_on_update;
};

// Setters mark work, end_update() or a flush does it, and flush_osd_updates() then tells the front
// end once for however many updates have run.
TEST(DebugView, BatchesSettersAndCallbacks)
{
    debug_rig rig;
    probe_view view(rig.running());
    // A new view is 80 by 10 cells, hence 800, before any size is set.
    EXPECT_EQ(view.cells().size(), 800u);

    // The first flush computes the cells and runs the callback; a second runs nothing.
    view.flush_updates();
    view.flush_osd_updates();
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.callbacks, std::vector<void *>{view.param()});
    view.flush_osd_updates();
    EXPECT_EQ(view.callbacks.size(), 1u);

    // The current value does nothing.
    view.set_visible_size({80, 10});
    view.set_cursor_visible(false);
    view.set_source(*view.sources().front());
    view.flush_osd_updates();
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.callbacks.size(), 1u);

    // Three setters in one batch: three notifications, then one update with the new size.
    view.events.clear();
    view.begin_update();
    view.set_visible_size({20, 3});
    view.set_visible_position({1, 2});
    view.set_cursor_position({4, 5});
    // Still 1 inside the batch: the setters have notified, but the update waits for the matching
    // end_update().
    EXPECT_EQ(view.updates, 1);
    view.end_update();
    EXPECT_EQ(view.events, (std::vector<std::string>{"notify 1", "notify 1", "notify 2", "update"}));
    // 20 columns by 3 rows. The cells are sized by the update, so this would still be 800 before
    // end_update().
    EXPECT_EQ(view.cells().size(), 60u);
    EXPECT_EQ(view.visible_position(), debug_view_xy(1, 2));
    view.set_source(*view.sources()[1]);
    EXPECT_EQ(view.events.back(), "update");
    // With no batch open, set_source() runs its own update at once, and the notification comes
    // before it.
    EXPECT_EQ(view.events[view.events.size() - 2], "notify 3");

    // Sources by device: the first one when none matches.
    EXPECT_EQ(view.source_for_device(&rig.running().root_device()), view.sources()[1].get());
    // The CPU is the device of neither source, so the lookup falls back to the first, whose device
    // is null.
    EXPECT_EQ(view.source_for_device(&rig.cpu()), view.sources()[0].get());
}

// A setter called from within view_update() cannot run a nested update, so the request has to be
// kept and served by another pass once the current one returns.
TEST(DebugView, AnUpdateThatSetsAgainRunsAgain)
{
    debug_rig rig;
    // Run 1 sets 10 by 1, run 2 sets 10 by 2, and run 3 sets nothing, which ends the loop. The
    // last size leaves 10 * 2 = 20 cells. A callback that changed the size on every run would
    // never settle.
    probe_view view(rig.running(),
                    [](probe_view &v)
                    {
                        if (v.updates < 3)
                            v.set_visible_size({10, s32(v.updates)});
                    });
    view.flush_updates();
    EXPECT_EQ(view.updates, 3);
    EXPECT_EQ(view.cells().size(), 20u);
}

// The depth has a ceiling of 255, and going past it throws instead of wrapping to 0, which would
// make a nested update look like no update at all.
TEST(DebugView, UpdatesNestAtMost255Deep)
{
    debug_rig rig;
    probe_view view(rig.running());
    for (int i = 0; i < 255; ++i)
        view.begin_update();
    // The refused call must leave the depth at 255. If it had counted, the 255 calls of
    // end_update() below would stop at 1 and the pending update would never run.
    EXPECT_THROW(view.begin_update(), std::logic_error);
    EXPECT_EQ(view.update_depth(), 255);
    for (int i = 0; i < 255; ++i)
        view.end_update();
    EXPECT_EQ(view.update_depth(), 0);
    // A new view has an update pending. It runs once, when the outermost end_update() brings the
    // depth back to 0, not at the 254 inner ones.
    EXPECT_EQ(view.updates, 1);
}

// The window is 10 rows high, but a cursor on its last row already scrolls, so that one row beyond
// the cursor stays in sight where the total allows it.
TEST(DebugView, CursorScrolling)
{
    debug_rig rig;
    probe_view view(rig.running());
    struct row
    {
        s32 total;
        s32 top;
        s32 cursor;
        s32 expected;
    };
    // The new top is the cursor minus 8, limited to total minus 10 and to 0. Cursor 9 under top 0
    // gives 1, cursor 14 under top 5 gives 6, and cursor 99 would give 91 but stops at 90. A
    // cursor above the window becomes the top itself, as with 10 under top 50. With 5 rows in
    // total everything fits and the top stays 0, even for cursor 9.
    row const rows[] = {
        {100, 0, 9, 1},  {100, 0, 5, 0}, {100, 0, 99, 90}, {100, 50, 10, 10},
        {100, 5, 14, 6}, {5, 0, 4, 0},   {5, 0, 9, 0},
    };
    for (row const &r : rows)
    {
        // Size and top are put in place and flushed first, so the cursor move is the one thing
        // left that can shift the window. The same view serves each row of the table, so both are
        // set afresh every time.
        view.set_total({80, r.total});
        view.set_visible_position({0, r.top});
        view.flush_updates();
        view.move_cursor_and_scroll(r.cursor);
        EXPECT_EQ(view.top(), r.expected) << r.total << " " << r.top << " " << r.cursor;
    }
}

// Follows the manager's list of views from empty to empty, counting callbacks to see which views
// each form of update reaches.
TEST(DebugView, ManagerAllocatesUpdatesAndFrees)
{
    debug_rig rig;
    debug_view_manager &manager = rig.running().debug_view();
    // Both numbers lie outside the range of view types. The request must throw before anything
    // joins the list, which is why first_view() is checked after each one.
    for (int type : {0, 9})
    {
        try
        {
            manager.alloc_view(debug_view_type(type), nullptr, nullptr);
            ADD_FAILURE() << type;
        }
        catch (emu_fatalerror const &e)
        {
            EXPECT_EQ(std::string(e.what()),
                      "Attempt to create invalid debug view type " + std::to_string(type) + "\n");
        }
        EXPECT_EQ(manager.first_view(), nullptr);
    }

    // The callbacks capture these counters by reference, so the counters have to outlive the two
    // views. Both views are freed before the test returns.
    int console_calls = 0, log_calls = 0;
    debug_view *const console = manager.alloc_view(
        VIEW_TYPE_CONSOLE, [&](debug_view &, void *) { ++console_calls; }, nullptr);
    debug_view *const log = manager.alloc_view(
        VIEW_TYPE_LOG, [&](debug_view &, void *) { ++log_calls; }, nullptr);
    // Views are linked in the order they were made: the console is the head and the log follows
    // it.
    EXPECT_EQ(manager.first_view(), console);
    EXPECT_EQ(console->next(), log);
    // A new view has its first update pending, so one flush calls each callback once.
    manager.flush_osd_updates();
    EXPECT_EQ(console_calls, 1);
    EXPECT_EQ(log_calls, 1);
    // update_all() with a type marks just the views of that type, and the flush then reaches their
    // callbacks: the log goes to 2 while the console stays at 1. update_all_except() is the
    // reverse, and without an argument both views are updated.
    manager.update_all(VIEW_TYPE_LOG);
    manager.flush_osd_updates();
    EXPECT_EQ(console_calls, 1);
    EXPECT_EQ(log_calls, 2);
    manager.update_all_except(VIEW_TYPE_LOG);
    manager.flush_osd_updates();
    EXPECT_EQ(console_calls, 2);
    EXPECT_EQ(log_calls, 2);
    manager.update_all();
    manager.flush_osd_updates();
    EXPECT_EQ(console_calls, 3);
    EXPECT_EQ(log_calls, 3);

    // A view of another machine is not in this manager's list, so free_view() must leave the list
    // as it is. The view is a local variable here, so it must not be deleted either.
    debug_rig other;
    probe_view stranger(other.running());
    manager.free_view(stranger);
    EXPECT_EQ(console->next(), log);
    // Freeing the head moves first_view() on to the next view; freeing the last one leaves null.
    manager.free_view(*console);
    EXPECT_EQ(manager.first_view(), log);
    manager.free_view(*log);
    EXPECT_EQ(manager.first_view(), nullptr);
}

// recompute() tells whether the view has to be redrawn, which is not the same as whether the value
// changed: a new text counts too, even when it fails to parse.
TEST(DebugView, ExpressionKeepsThePreviousParse)
{
    debug_rig rig;
    debug_view_expression expression(rig.running());
    // The first call reports a change although no text was set, and the value starts at 0.
    EXPECT_TRUE(expression.recompute());
    EXPECT_EQ(expression.value(), 0u);
    expression.set_text("10+2");
    EXPECT_TRUE(expression.recompute());
    // Numbers without a prefix are read as hexadecimal, so the sum is 0x10 + 2 = 0x12. The next
    // call finds the same text and the same value, and returns false.
    EXPECT_EQ(expression.value(), 0x12u);
    EXPECT_FALSE(expression.recompute());

    // The text stays as typed, so that the user can go on editing it, while the value still comes
    // from the last text that parsed.
    expression.set_text("10+");
    EXPECT_TRUE(expression.recompute());
    EXPECT_EQ(expression.text(), "10+");
    EXPECT_EQ(expression.value(), 0x12u);
    EXPECT_FALSE(expression.recompute());

    // An evaluation error keeps the value; the context decides what a symbol means.
    expression.set_text("10/(r0-r0)");
    expression.set_context(&rig.debug().symtable());
    // Any value of r0 would do for the text above: r0-r0 is 0, so the division fails when
    // evaluated, although the text parses.
    rig.cpu().m_r0 = 5;
    EXPECT_TRUE(expression.recompute());
    EXPECT_EQ(expression.value(), 0x12u);
    expression.set_text("r0");
    EXPECT_TRUE(expression.recompute());
    EXPECT_EQ(expression.value(), 5u);
    // No setter is called here. recompute() evaluates again and sees that the register behind the
    // symbol has changed, which lets a view follow a register.
    rig.cpu().m_r0 = 6;
    EXPECT_TRUE(expression.recompute());
    EXPECT_EQ(expression.value(), 6u);
    expression.set_context(nullptr);
    EXPECT_TRUE(expression.recompute()); // r0 is no global: the parse falls back to the last good one
}

//-------------------------------------------------
// text buffer views
//-------------------------------------------------

// A text view over a buffer of the test's own.
class ring_view : public debug_view_textbuf
{
public:
    // Holds a reference to a buffer it does not own. The tests declare the buffer before the view,
    // so that the view is destroyed first.
    ring_view(running_machine &machine, text_buffer &buffer)
        : debug_view_textbuf(machine, VIEW_TYPE_CONSOLE, nullptr, nullptr, buffer)
    {
    }
    // An update without a change of geometry, as the debugger forces one.
    void refresh()
    {
        // The flag is raised inside a begin and end pair because end_update() is what acts on it;
        // raised alone, it would wait for the next update.
        begin_update();
        m_redraw_pending = true;
        end_update();
    }
};

// Reads the visible cells row by row, the width being the step from one row to the next, and trims
// the blanks on the right. It also expects each cell to have the normal attribute, so it suits
// text views and not those that highlight. On a blank row find_last_not_of() gives npos, and npos
// + 1 wraps to 0, which yields an empty string.
std::vector<std::string> rows_of(debug_view &view)
{
    std::vector<std::string> rows;
    debug_view_xy const size = view.visible_size();
    for (s32 y = 0; y < size.y; ++y)
    {
        std::string row;
        for (s32 x = 0; x < size.x; ++x)
        {
            debug_view_char const cell = view.cells()[std::size_t(y * size.x + x)];
            EXPECT_EQ(cell.attr, ATTR_NORMAL);
            row += char(cell.ch);
        }
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return rows;
}

// Each line ends with a newline, so the buffer ends in an empty current line after the call. That
// line counts in the totals below.
void print_lines(text_buffer &buffer, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        text_buffer_print(buffer, "line " + std::to_string(i) + "\n");
}

// Lines are numbered from 0, so the text "line n" names its own position in the buffer and shows
// directly which row is at the top.
TEST(DebugViewText, FollowsTheEndOrStaysPinned)
{
    debug_rig rig;
    // The ring has room for 200 lines, more than this test prints, so no line drops out and
    // positions stay equal to line numbers.
    text_buffer_ptr buffer = text_buffer_alloc(64 * 1024, 200);
    ring_view view(rig.running(), *buffer);
    print_lines(*buffer, 0, 3);
    view.set_visible_size({12, 10});
    // Three lines and the empty current one.
    EXPECT_EQ(rows_of(view), (std::vector<std::string>{"line 0", "line 1", "line 2", "", "", "", "", "", "", ""}));
    EXPECT_EQ(view.visible_position().y, 0);
    EXPECT_EQ(view.total_size(), debug_view_xy(80, 4));

    print_lines(*buffer, 3, 96);
    text_buffer_print(*buffer, "x");
    view.refresh();
    EXPECT_EQ(view.total_size().y, 100);
    EXPECT_EQ(view.visible_position().y, 90);
    EXPECT_EQ(rows_of(view).back(), "x");

    // Scrolling up one row pins; new lines leave the window where it was.
    view.set_visible_position({0, 89});
    EXPECT_FALSE(view.following_end());
    // Ends the "x" line, adds "more" and opens an empty line, for 102 in total. A view that
    // followed the end would now start at 92.
    text_buffer_print(*buffer, "\nmore\n");
    view.refresh();
    EXPECT_EQ(view.visible_position().y, 89);
    EXPECT_EQ(rows_of(view).front(), "line 89");

    // Horizontal scrolling.
    view.set_visible_position({5, 89});
    // Column 5 skips "line " and leaves the number.
    EXPECT_EQ(rows_of(view).front(), "89");

    // Reaching exactly the last line follows again.
    view.set_visible_position({0, view.total_size().y - 10});
    EXPECT_TRUE(view.following_end());
    text_buffer_print(*buffer, "last\n");
    view.refresh();
    // The new line makes 103 in total and moves the top to 93, so "last", at position 101, is on
    // row 8 and the empty current line on row 9.
    EXPECT_EQ(rows_of(view)[8], "last");
}

// A pinned view remembers the line and not its row, because rows are counted from the oldest line
// in the ring and shift whenever that one is dropped.
TEST(DebugViewText, APinnedLineLeavingTheRingFollowsAgain)
{
    debug_rig rig;
    text_buffer_ptr buffer = text_buffer_alloc(64 * 1024, 20);
    ring_view view(rig.running(), *buffer);
    print_lines(*buffer, 0, 12);
    view.set_visible_size({12, 5});
    view.flush_updates();
    view.set_visible_position({0, 2});
    EXPECT_FALSE(view.following_end());
    EXPECT_EQ(rows_of(view).front(), "line 2");
    // While the ring holds the line the view stays on it, its top row counted from the first line.
    int next = 12;
    while (text_buffer_line_index_to_seqnum(*buffer, 0) < 2)
    {
        print_lines(*buffer, next++, 1);
        view.refresh();
        EXPECT_EQ(rows_of(view).front(), "line 2");
        EXPECT_EQ(u32(view.visible_position().y), 2 - text_buffer_line_index_to_seqnum(*buffer, 0));
        // Ends the test if the ring never drops a line, since the loop would then run on for ever.
        ASSERT_LT(next, 100);
    }
    print_lines(*buffer, next, 1);
    view.refresh();
    EXPECT_TRUE(view.following_end());
    EXPECT_EQ(rows_of(view)[3], "line " + std::to_string(next));

    // clear() marks no redraw: the cells stay until the next update.
    view.clear();
    EXPECT_EQ(rows_of(view)[3], "line " + std::to_string(next));
    view.refresh();
    EXPECT_EQ(rows_of(view), (std::vector<std::string>{"", "", "", "", ""}));
}

TEST(DebugViewText, ConsoleViewShowsTheConsole)
{
    debug_rig rig;
    // A new view follows the end whatever size it is given first.
    debug_view &view = *rig.running().debug_view().alloc_view(VIEW_TYPE_CONSOLE, nullptr, nullptr);
    view.set_visible_size({20, 2});
    // No update is asked for between the command and the check: the output has to reach the view
    // by itself.
    rig.console().execute_command("print 1234", false);
    EXPECT_EQ(rows_of(view), (std::vector<std::string>{"1234", ""}));
}

//-------------------------------------------------
// state view
//-------------------------------------------------

// Two rig CPUs (RAM everywhere) and the given number of screens.
debug_rig::configure_function cpus_and_screens(int screens)
{
    // Captures the count by value, because the function returned here runs later, when the rig
    // builds its machine.
    return [screens](machine_config &config)
    {
        // The order in which the CPUs are added is the order of the view's sources, so "maincpu"
        // is source 0 and the one shown first.
        for (char const *tag : {"maincpu", "subcpu"})
        {
            auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
            cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
        }
        // The first screen is tagged "screen" and the later ones "screen1", "screen2" and so on.
        // The formatted string is a temporary, but it lives until the call that uses its
        // characters has returned.
        for (int k = 0; k < screens; ++k)
            add_plain_screen(config, k ? util::string_format("screen%d", k).c_str() : "screen");
    };
}

// Reduces the rows to their symbols. The separator, whose symbol is empty or starts with a dash,
// becomes a single "-", so the tables need not spell out its length.
std::vector<std::string> names_of(debug_view_state const &view)
{
    std::vector<std::string> names;
    for (auto const &item : view.items())
        names.push_back(item.m_symbol.empty() || item.m_symbol[0] == '-' ? "-" : item.m_symbol);
    return names;
}

TEST(DebugViewState, RowsForTheScreens)
{
    using names = std::vector<std::string>;
    struct row
    {
        int screens;
        names expected;
    };
    // The expected rows for nine screens stop at number 7: only the first eight get beam and frame
    // rows. That makes 1 + 8 * 3 + 3 = 28 names.
    names nine{"cycles"};
    for (int k = 0; k < 8; ++k)
        for (char const *n : {"beamx", "beamy", "frame"})
            nine.push_back(n + std::to_string(k));
    nine.insert(nine.end(), {"-", "PC", "R0"});
    // A single screen has plain names; from two screens on, each name carries the screen's number.
    row const rows[] = {
        {0, {"cycles", "-", "PC", "R0"}},
        {1, {"cycles", "beamx", "beamy", "frame", "-", "PC", "R0"}},
        {2, {"cycles", "beamx0", "beamy0", "frame0", "beamx1", "beamy1", "frame1", "-", "PC", "R0"}},
        {9, nine},
    };
    for (row const &r : rows)
    {
        // Each case needs a rig of its own, since the screens are part of the machine's
        // configuration.
        debug_rig rig(cpus_and_screens(r.screens));
        auto &view =
            dynamic_cast<debug_view_state &>(*rig.running().debug_view().alloc_view(VIEW_TYPE_STATE, nullptr, nullptr));
        view.flush_updates();
        EXPECT_EQ(names_of(view), r.expected) << r.screens;
        // The screens add rows but no sources: there is one source for each CPU.
        EXPECT_EQ(view.sources().size(), 2u);
        EXPECT_STREQ(view.sources()[0]->name(), "Debugger Rig CPU ':maincpu'");
    }
}

// Each row has the name before the divider, the value after it, and a mark on values that differ
// from those before the last run.
TEST(DebugViewState, LayoutAndChangeMarks)
{
    debug_rig rig(cpus_and_screens(1));
    auto &view =
        dynamic_cast<debug_view_state &>(*rig.running().debug_view().alloc_view(VIEW_TYPE_STATE, nullptr, nullptr));
    view.set_visible_size({20, 9});
    // The longest name, "cycles", has 6 letters and the divider lies 2 further on. The widest
    // value, R0 with 8 digits, and a blank on each side of it bring the width to 18. The 7 rows
    // are four for timing, the separator and two registers. The window is larger, so that the
    // blank cells around the contents are checked too.
    EXPECT_EQ(view.divider(), 8);
    EXPECT_EQ(view.total_size(), debug_view_xy(18, 7));
    // Returns the text of a row and one character per cell for its attribute. Combined attributes
    // may go past '9', which does no harm because the expected strings are built with the same
    // sum.
    auto const row = [&view](int r)
    {
        std::string text;
        std::string attrs;
        for (int c = 0; c < 20; ++c)
        {
            debug_view_char const cell = view.cells()[std::size_t(r * 20 + c)];
            text += char(cell.ch);
            attrs += char('0' + cell.attr);
        }
        return std::make_pair(text, attrs);
    };
    // Names right-aligned before the divider, secondary up to it.
    EXPECT_EQ(row(0).first, " cycles  0          ");
    EXPECT_EQ(row(1).first, "  beamx     0       ");
    EXPECT_EQ(row(3).first, "  frame  0          ");
    EXPECT_EQ(row(4).first, "------------------  ");
    EXPECT_EQ(row(4).second, std::string(8, char('0' + ATTR_SECONDARY)) + std::string(12, '0'));
    EXPECT_EQ(row(5).first, "     PC  0000       ");
    EXPECT_EQ(row(5).second, std::string(8, char('0' + ATTR_SECONDARY)) + std::string(12, '0'));
    EXPECT_EQ(row(6).first, "     R0  00000000   ");
    EXPECT_EQ(row(7).first, std::string(20, ' '));

    // A value set while stopped is marked, and stays marked over updates without running.
    rig.cpu().m_r0 = 0x1234;
    // Updates twice on purpose: the second pass sees the same R0 as the first, and would lose the
    // mark if the view compared with the previous update and not with the state before the last
    // run.
    rig.running().debug_view().update_all(VIEW_TYPE_STATE);
    rig.running().debug_view().update_all(VIEW_TYPE_STATE);
    EXPECT_EQ(row(6).first, "     R0  00001234   ");
    // The mark covers the name and the value, 8 + 10 = 18 cells. The two cells beyond the contents
    // stay plain.
    EXPECT_EQ(row(6).second, std::string(8, char('0' + (ATTR_SECONDARY | ATTR_CHANGED))) +
                                 std::string(10, char('0' + ATTR_CHANGED)) + "00");
    EXPECT_EQ(row(5).second, std::string(8, char('0' + ATTR_SECONDARY)) + std::string(12, '0'));

    // After a run that changes only the PC, only the PC is marked.
    rig.load(0, {0x0000, 0x0000, 0x1000}); // nop; nop; jmp 0
    rig.debug("subcpu").ignore(true);
    // The state has to be running before the time slice, or the CPU would stay stopped and no new
    // set of old values would be taken.
    rig.cpu_state().set_execution_running();
    rig.running().scheduler().timeslice();
    rig.running().debug_view().update_all(VIEW_TYPE_STATE);
    EXPECT_EQ(row(6).second.substr(9, 8), std::string(8, '0'));
    // The loop returns to address 0, so the slice may end just where it began. The expected mark
    // therefore depends on where the PC is now.
    bool const pc_moved = rig.cpu().m_pc != 0;
    EXPECT_EQ(row(5).second.substr(9, 4), std::string(4, char('0' + (pc_moved ? ATTR_CHANGED : 0))));

    // Another source rebuilds the rows from the top-left.
    view.set_visible_position({0, 3});
    view.set_source(*view.sources()[1]);
    EXPECT_EQ(view.visible_position(), debug_view_xy(0, 0));
    // This view takes no keys and no clicks, so neither of them may scroll it.
    view.view_char(VIEW_KEY_DOWN);
    view.view_click(VIEW_CLICK_LEFT, {1, 1});
    EXPECT_EQ(view.visible_position(), debug_view_xy(0, 0));
}

//-------------------------------------------------
// point list views
//-------------------------------------------------

std::string row_text(debug_view &view, int row)
{
    // Trims like rows_of() but accepts any attribute, which the highlighted views need. A blank
    // row gives an empty string here too.
    debug_view_xy const size = view.visible_size();
    std::string text;
    for (s32 x = 0; x < size.x; ++x)
        text += char(view.cells()[std::size_t(row * size.x + x)].ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

u8 cell_attr(debug_view &view, int row, int col)
{
    return view.cells()[std::size_t(row * view.visible_size().x + col)].attr;
}

// Clicks on the heading choose the sort column and clicks on a row switch its point. The 22
// characters of the long tag fill the CPU column exactly, so the address follows without a gap.
TEST(DebugViewPoints, TablesSortAndToggle)
{
    // ":maincpu" and a CPU whose tag is exactly 22 characters.
    debug_rig rig(
        [](machine_config &config)
        {
            for (char const *tag : {"maincpu", "abcdefghijklmnopqrstu"})
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            }
        });
    debug_view_manager &manager = rig.running().debug_view();
    debug_view &bps = *manager.alloc_view(VIEW_TYPE_BREAKPOINTS, nullptr, nullptr);
    bps.set_visible_size({90, 12});
    // Even an empty table claims 10 rows. The window is wider and higher than the table, so the
    // cells outside it are tested as well.
    EXPECT_EQ(bps.total_size(), debug_view_xy(80, 10));
    // The backslash after a heading marks the column sorted upwards and a slash the one sorted
    // downwards. A new view is sorted by index.
    EXPECT_EQ(row_text(bps, 0), "ID\\  En  CPU                   Address       Condition         Action");
    for (int r = 1; r < 12; ++r)
        EXPECT_EQ(row_text(bps, r), "") << r;
    EXPECT_EQ(cell_attr(bps, 0, 0), ATTR_SECONDARY);

    device_debug &main = rig.debug("maincpu");
    device_debug &other = rig.debug("abcdefghijklmnopqrstu");
    // Indexes are handed out across the CPUs, so the second CPU's point gets 2 and the next one on
    // the main CPU gets 3.
    main.breakpoint_set(0x300);                      // 1
    other.breakpoint_set(0x100, "r0==1", "print 1"); // 2
    main.breakpoint_set(0x200);                      // 3
    main.breakpoint_enable(3, false);
    rig.running().debug_view().update_all();
    EXPECT_EQ(row_text(bps, 1), " 1   X   :maincpu              0300");
    EXPECT_EQ(row_text(bps, 2), " 2   X   :abcdefghijklmnopqrstu0100          r0==1             print 1");
    EXPECT_EQ(row_text(bps, 3), " 3   O   :maincpu              0200");
    // Columns 5 to 8 are the whole "En" field, blanks included. It is highlighted for a disabled
    // point, not for an enabled one.
    for (int c = 5; c <= 8; ++c)
    {
        EXPECT_EQ(cell_attr(bps, 3, c), ATTR_CHANGED) << c;
        EXPECT_EQ(cell_attr(bps, 1, c), ATTR_NORMAL) << c;
    }

    // The index is printed two characters wide, so character 1 is its last digit, enough for three
    // points.
    auto const ids = [&bps]()
    {
        std::string order;
        for (int r = 1; r <= 3; ++r)
            order += row_text(bps, r).substr(1, 1);
        return order;
    };
    bps.view_click(VIEW_CLICK_LEFT, {31, 0}); // Address
    // Upwards by address: 0100 is point 2, 0200 is point 3 and 0300 is point 1.
    EXPECT_EQ(ids(), "231");
    EXPECT_EQ(row_text(bps, 0).substr(31, 8), "Address\\");
    // Column 40 still belongs to the address, so this is a second click on the same heading and
    // turns the direction round.
    bps.view_click(VIEW_CLICK_LEFT, {40, 0});
    EXPECT_EQ(ids(), "132");
    EXPECT_EQ(row_text(bps, 0).substr(31, 8), "Address/");
    // CPU: the long tag sorts first; equal tags keep the gathering order (by address).
    bps.view_click(VIEW_CLICK_LEFT, {9, 0});
    EXPECT_EQ(ids(), "231");
    bps.view_click(VIEW_CLICK_LEFT, {6, 0}); // En: disabled first
    // Point 3 is the disabled one. Points 1 and 2 tie and keep the gathering order, the main CPU
    // first.
    EXPECT_EQ(ids(), "312");
    bps.view_click(VIEW_CLICK_LEFT, {85, 0}); // right of the last column: nothing
    EXPECT_EQ(ids(), "312");

    // A row click switches its point; an empty row does nothing.
    bps.view_click(VIEW_CLICK_LEFT, {0, 1});
    EXPECT_TRUE(main.breakpoint_find(0x200)->enabled());
    bps.view_click(VIEW_CLICK_LEFT, {0, 9});

    // Scrolled down, the heading stays on top and the first row is entry 1.
    bps.set_visible_position({0, 1});
    EXPECT_EQ(row_text(bps, 0).substr(0, 2), "ID");
    EXPECT_EQ(row_text(bps, 1).substr(1, 1), "1");
    // Click positions count from the top of the contents and not of the window, so row 1 with the
    // top at 1 is the heading.
    bps.view_click(VIEW_CLICK_LEFT, {0, 1}); // the heading row at the top: sorts by index
    EXPECT_EQ(row_text(bps, 0).substr(0, 3), "ID\\");

    debug_view &wps = *manager.alloc_view(VIEW_TYPE_WATCHPOINTS, nullptr, nullptr);
    wps.set_visible_size({100, 4});
    address_space &program = *rig.cpu().space_ptr(0);
    main.watchpoint_set(program, read_or_write::WRITE, 0x1000, 1);
    // The range is shown with its last address included: 4 bytes from 0x20 give 0020-0023. It is
    // listed second although its address is lower, since the table starts out sorted by index.
    main.watchpoint_set(program, read_or_write::READWRITE, 0x20, 4, "wpdata==1");
    manager.update_all();
    EXPECT_EQ(row_text(wps, 0),
              "ID\\  En  CPU                   Space      Addresses         Type   Condition          Action");
    EXPECT_EQ(row_text(wps, 1), " 1   X   :maincpu              program    1000-1000         write");
    EXPECT_EQ(row_text(wps, 2), " 2   X   :maincpu              program    0020-0023         r/w    wpdata==1");
    wps.view_click(VIEW_CLICK_LEFT, {0, 1});
    EXPECT_FALSE(main.watchpoint_vector()[0][0]->enabled());
    // The row shows the new state without a manager update in between: the click refreshes the
    // view itself.
    EXPECT_EQ(row_text(wps, 1).substr(5, 1), "O");

    debug_view &rps = *manager.alloc_view(VIEW_TYPE_REGISTERPOINTS, nullptr, nullptr);
    rps.set_visible_size({70, 4});
    main.registerpoint_set("1");
    main.registerpoint_set("r0==2", "print 2");
    manager.update_all();
    EXPECT_EQ(row_text(rps, 0), "ID\\  En  CPU                   Condition         Action");
    EXPECT_EQ(row_text(rps, 1), " 1   X   :maincpu              1");
    EXPECT_EQ(row_text(rps, 2), " 2   X   :maincpu              r0==2             print 2");
    // Row 2 holds the point set last, and the CPU's list has that one at its front.
    rps.view_click(VIEW_CLICK_LEFT, {0, 2});
    EXPECT_FALSE(main.registerpoint_list().front().enabled());
}

// Many points in a short window: every scrolled position shows the rows a stable sort of all the
// points gives, for each column and direction, and a row click switches the point on that row.
TEST(DebugViewPoints, ScrolledRowsFollowTheStableOrder)
{
    debug_rig rig(
        [](machine_config &config)
        {
            for (char const *tag : {"maincpu", "subcpu"})
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            }
        });
    struct record
    {
        int id;
        bool enabled;
        std::string tag;
        offs_t address;
    };
    std::vector<record> made;
    // Points 16 apart share an address, and some of those pairs are on one CPU: 1 and 17 are both
    // at 0x50 on the main CPU. Every fourth point is disabled, so each sort column has ties to
    // settle.
    for (int i = 0; i < 40; ++i)
    {
        std::string const tag = i % 3 ? ":maincpu" : ":subcpu";
        offs_t const address = offs_t((i * 37) % 16) * 0x10; // repeated addresses make ties
        int const id = rig.debug(tag.substr(1).c_str()).breakpoint_set(address);
        bool const enabled = i % 4 != 1;
        rig.debug(tag.substr(1).c_str()).breakpoint_enable(id, enabled);
        made.push_back({id, enabled, tag, address});
    }
    // Gathering order: devices in tree order, each device's points by address, equal addresses
    // in the order they were set.
    std::vector<record> gathered;
    for (char const *tag : {":maincpu", ":subcpu"})
    {
        std::vector<record> mine;
        for (record const &r : made)
            if (r.tag == tag)
                mine.push_back(r);
        std::stable_sort(mine.begin(), mine.end(),
                         [](record const &a, record const &b) { return a.address < b.address; });
        gathered.insert(gathered.end(), mine.begin(), mine.end());
    }

    debug_view &view = *rig.running().debug_view().alloc_view(VIEW_TYPE_BREAKPOINTS, nullptr, nullptr);
    view.set_visible_size({80, 8});
    using less = bool (*)(record const &, record const &);
    struct column_case
    {
        s32 x;
        less ascending;
    };
    column_case const columns[] = {
        {6, [](record const &a, record const &b) { return !a.enabled && b.enabled; }},
        {9, [](record const &a, record const &b) { return a.tag < b.tag; }},
        {31, [](record const &a, record const &b) { return a.address < b.address; }},
    };
    // The nesting fits the view's own state: the first click on a new column sorts upwards and the
    // second on the same column downwards. Changing the order of these loops would break the
    // expected directions.
    for (column_case const &column : columns)
        for (bool const descending : {false, true})
        {
            // Scrolls back to the top, because row 0 of a click is the heading only there.
            view.set_visible_position({0, 0});
            view.view_click(VIEW_CLICK_LEFT, {column.x, 0});
            std::vector<record> expected = gathered;
            // Sorting downwards swaps the arguments and does not reverse the result, so tied
            // points keep the gathering order in both directions.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](record const &a, record const &b)
                             { return descending ? column.ascending(b, a) : column.ascending(a, b); });
            // 40 points and the heading make 41 rows, so with 8 visible 33 is the last possible
            // top; its bottom row is entry 33 + 7 - 1 = 39.
            for (s32 top : {0, 5, 17, 33})
            {
                view.set_visible_position({0, top});
                for (int row = 1; row < 8; ++row)
                {
                    record const &want = expected[std::size_t(top + row - 1)];
                    // Compares the index in hexadecimal, the enabled mark in column 5 and the
                    // start of the tag from column 9: 12 characters in all.
                    EXPECT_EQ(
                        row_text(view, row).substr(0, 12),
                        util::string_format("%2X   %c   %s", want.id, want.enabled ? 'X' : 'O', want.tag.substr(0, 3)))
                        << column.x << (descending ? " down" : " up") << " top " << top << " row " << row;
                }
            }
        }

    // Sorted by address (descending, as left by the table above), scrolled: the clicked row's
    // point switches, and no other.
    view.set_visible_position({0, 20});
    std::string const before = row_text(view, 3);
    int const id = std::stoi(before.substr(0, 2), nullptr, 16);
    auto const found = std::find_if(made.begin(), made.end(), [id](record const &r) { return r.id == id; });
    ASSERT_NE(found, made.end());
    // Top 20 plus row 3, since clicks count from the top of the contents.
    view.view_click(VIEW_CLICK_LEFT, {0, 23});
    int switched = 0;
    for (record const &r : made)
    {
        debug_breakpoint const *point = nullptr;
        // Searches by index because several points can share an address, so an address alone would
        // not tell which one was switched.
        for (auto const &[address, bp] : rig.debug(r.tag.substr(1).c_str()).breakpoint_list())
            if (bp->index() == r.id)
                point = bp.get();
        ASSERT_NE(point, nullptr);
        // Compares each point with the state recorded when it was made and counts the differences,
        // so a click that switched a wrong or a second point would show.
        switched += point->enabled() != r.enabled;
        if (r.id == id)
        {
            EXPECT_NE(point->enabled(), r.enabled);
        }
    }
    EXPECT_EQ(switched, 1);
}

//-------------------------------------------------
// disassembly view
//-------------------------------------------------

TEST(DebugViewDisasm, FollowsThePc)
{
    debug_rig rig;
    // One two-byte instruction throughout makes line numbers simple: a line's address is the first
    // address plus twice its index.
    for (offs_t a = 0; a < 0x1000; a += 2)
        rig.load(a, {0x7000}); // inc r0 everywhere
    rig.cpu().m_pc = 0x200;
    auto &view = dynamic_cast<debug_view_disasm &>(
        *rig.running().debug_view().alloc_view(VIEW_TYPE_DISASSEMBLY, nullptr, nullptr));
    view.set_expression("curpc");
    view.set_visible_size({80, 10});
    auto const first = [&view]() { return view.lines().front().m_address; };
    // Moves the PC, updates the view and returns the row now at the top, so each check below
    // starts from where the last one left the window.
    auto const update_at = [&](offs_t pc)
    {
        rig.cpu().m_pc = pc;
        rig.running().debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
        return view.visible_position().y;
    };

    // Three instructions above the PC, found from PC - 192.
    EXPECT_EQ(view.lines().size(), 1000u);
    EXPECT_EQ(first(), 0x1fau);
    EXPECT_EQ(view.visible_position().y, 0);
    EXPECT_TRUE(view.lines()[3].m_is_pc);
    EXPECT_EQ(view.cells()[3 * 80].attr, ATTR_CURRENT | ATTR_SECONDARY);
    // Address, instruction (50 wide), opcodes: the columns start at 0, 6 and 58.
    EXPECT_EQ(row_text(view, 3), " 0200  inc r0" + std::string(58 - 13, ' ') + " 7000");

    EXPECT_EQ(update_at(0x208), 0);   // row 7 stays visible
    EXPECT_EQ(update_at(0x20a), 5);   // row 8, one of the last two: the PC line becomes row 3
    EXPECT_EQ(update_at(0x20a), 5);   // the same PC: nothing moves
    EXPECT_EQ(update_at(0x1fc), 0);   // above the window: its index minus 3, at least 0
    EXPECT_EQ(update_at(0x800), 768); // in the listing, far below: its index minus 3
    EXPECT_EQ(update_at(0xc00), 0);   // outside the listing: generated around it again
    EXPECT_EQ(first(), 0xbfau);
    rig.cpu().m_pc = 0x800;

    // Any other text lists from its value, the PC on the first row.
    for (char const *text : {"curpc ", "CURPC"})
    {
        // The text is compared exactly. A blank at the end or capitals still evaluate to the PC
        // but lose the three lines above it.
        view.set_expression(text);
        view.flush_updates();
        EXPECT_EQ(first(), 0x800u) << text;
        EXPECT_EQ(view.visible_position().y, 0) << text;
    }
    view.set_expression("100");
    view.flush_updates();
    EXPECT_EQ(first(), 0x100u);

    // The PC mark wins over a breakpoint's, disabled breakpoints included.
    rig.debug().breakpoint_set(0x800);
    int const disabled = rig.debug().breakpoint_set(0x104);
    rig.debug().breakpoint_enable(disabled, false);
    view.set_expression("800");
    view.flush_updates();
    EXPECT_EQ(view.cells()[10].attr & (ATTR_CURRENT | ATTR_CHANGED), ATTR_CURRENT);
    view.set_expression("100");
    view.flush_updates();
    // The list starts at 0x100, so the breakpoint at 0x104 is on row 2. Here the attribute is
    // checked whole: the PC is elsewhere, so no other mark joins in.
    EXPECT_EQ(view.cells()[2 * 80 + 10].attr, ATTR_CHANGED);

    // Keys move the cursor row only; End does nothing.
    view.set_cursor_position({0, 998});
    // One row before the end, a page down stops at the last line, 999, and does not run past it.
    view.view_char(VIEW_KEY_PAGE_DOWN);
    EXPECT_EQ(view.cursor_position().y, 999);
    view.view_char(VIEW_KEY_CTRL_HOME);
    EXPECT_EQ(view.cursor_position().y, 0);
    view.view_char(VIEW_KEY_UP);
    EXPECT_EQ(view.cursor_position().y, 0);
    view.view_char(VIEW_KEY_END);
    EXPECT_EQ(view.cursor_position().y, 0);
    view.view_char(VIEW_KEY_CTRL_END);
    EXPECT_EQ(view.cursor_position().y, 999);
    view.view_char(VIEW_KEY_PAGE_UP);
    // A page is 7 lines here, less than the 10 visible, so some lines stay in sight from one page
    // to the next.
    EXPECT_EQ(view.cursor_position().y, 992);

    // A click shows the cursor; a second on the same row hides it.
    view.view_click(VIEW_CLICK_LEFT, {3, 2});
    EXPECT_TRUE(view.cursor_visible());
    // Row 2 of the list from 0x100 is 0x104. In the same way 0x10a below is found on row 5.
    EXPECT_EQ(view.selected_address(), 0x104u);
    view.view_click(VIEW_CLICK_LEFT, {3, 2});
    EXPECT_FALSE(view.cursor_visible());
    view.set_selected_address(0x10a);
    EXPECT_EQ(view.cursor_position().y, 5);

    // Comments show in the right column when it is chosen.
    rig.debug().comment_add(0x100, "start", rgb_t(0xff0000));
    view.set_right_column(RIGHT_COLUMN_COMMENTS);
    EXPECT_EQ(row_text(view, 0).substr(58), " // start");
    EXPECT_EQ(view.cells()[59].attr & ATTR_COMMENT, ATTR_COMMENT);
    // Without a separate parameter path the encrypted column is empty.
    view.set_right_column(RIGHT_COLUMN_ENCRYPTED);
    EXPECT_EQ(row_text(view, 1), " 0102  inc r0");

    // A visited address marks its row, in sight or once scrolled to.
    rig.debug().set_track_pc(true);
    rig.debug().set_track_pc_visited(0x102);
    rig.debug().set_track_pc_visited(0x100 + 2 * 40);
    rig.running().debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
    EXPECT_EQ(view.cells()[1 * 80].attr & ATTR_VISITED, ATTR_VISITED);
    EXPECT_EQ(view.cells()[2 * 80].attr & ATTR_VISITED, 0);
    view.set_visible_position({0, 38});
    view.flush_updates();
    EXPECT_EQ(view.cells()[2 * 80].attr & ATTR_VISITED, ATTR_VISITED);
    EXPECT_EQ(view.cells()[1 * 80].attr & ATTR_VISITED, 0);
}

//-------------------------------------------------
// memory view
//-------------------------------------------------

// ":maincpu" with a big-endian 16-bit program space, a little-endian 8-bit data space (RAM below
// 8000) and a big-endian word-addressed I/O space.
debug_rig::configure_function memory_cpu()
{
    return [](machine_config &config)
    {
        auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
        cpu.set_spaces({{0, "program", endianness_t::big, 16, 16},
                        {1, "data", endianness_t::little, 8, 16},
                        {2, "io", endianness_t::big, 16, 16, -1}});
        cpu.m_internal = [](address_map &map, int spacenum)
        {
            // Leaves the upper half of the data space without memory, so that a digit typed there
            // has nowhere to go.
            if (spacenum == 1)
                map(0, 0x7fff).ram();
            else
                map(0, 0xffff).ram();
        };
    };
}

// Holds the rig and the view under test. The manager owns the view, so the pointer is only
// borrowed, and text() and attrs() need make() to have been called first.
struct memory_fixture
{
    debug_rig rig{memory_cpu()};
    debug_view_memory *view = nullptr;

    debug_view_memory &make(int source, s32 width = 80, s32 height = 4)
    {
        view = &dynamic_cast<debug_view_memory &>(
            *rig.running().debug_view().alloc_view(VIEW_TYPE_MEMORY, nullptr, nullptr));
        // The sources begin with the CPU's spaces in order: 0 is program, 1 is data and 2 is I/O.
        view->set_source(*view->sources()[std::size_t(source)]);
        view->set_visible_size({width, height});
        return *view;
    }
    std::string text(int row) { return row_text(*view, row); }
    std::string attrs(int row)
    {
        std::string result;
        s32 const width = view->visible_size().x;
        for (s32 x = 0; x < width; ++x)
            result += char('0' + view->cells()[std::size_t(row * width + x)].attr);
        return result;
    }
    address_space &space(int n) { return *rig.cpu().space_ptr(n); }
};

TEST(DebugViewMemory, RowLayout)
{
    memory_fixture f;
    debug_view_memory &view = f.make(1);
    EXPECT_STREQ(static_cast<debug_view &>(view).source()->name(), "Debugger Rig CPU ':maincpu' data space memory");
    for (int i = 0; i < 16; ++i)
        f.space(1).write_byte(offs_t(i), u8(0x41 + i));
    // Three bytes that the text column treats specially: the tab shows as a blank, 0xAD as a dash
    // and 0x7F as a dot.
    f.space(1).write_byte(3, 0x09);
    f.space(1).write_byte(4, 0xad);
    f.space(1).write_byte(5, 0x7f);
    view.set_visible_size({78, 4});
    // 10 columns of address, 50 of data (16 bytes of 3 columns and 2 more) and 18 of text. The
    // attributes below split at the same places.
    EXPECT_EQ(view.total_size().x, 78);
    EXPECT_EQ(f.text(0), "     0000  41 42 43 09 AD 7F 47 48 49 4A 4B 4C 4D 4E 4F 50   ABC -.GHIJKLMNOP");
    EXPECT_EQ(f.attrs(0), std::string(10, char('0' + ATTR_SECONDARY)) + std::string(50, '0') +
                              std::string(18, char('0' + ATTR_SECONDARY)));

    view.set_address_radix(10);
    EXPECT_EQ(f.text(1).substr(0, 17), "         16  00 0"); // 12 wide, right-aligned in 10
    view.set_address_radix(8);
    EXPECT_EQ(f.text(1).substr(0, 18), "      000020  00 0"); // 13 wide, six digits in 11
    // Radix 2 is refused and the octal setting stays.
    view.set_address_radix(2);
    EXPECT_EQ(view.address_radix(), 8);
    view.set_address_radix(16);

    // Reverse: ASCII, data with chunk 0 on the right, the address left-aligned.
    view.set_reverse(true);
    EXPECT_EQ(f.text(0), " ABC -.GHIJKLMNOP  50 4F 4E 4D 4C 4B 4A 49 48 47 7F AD 09 43 42 41   0000");
    view.set_reverse(false);

    // The refused setters.
    view.set_chunks_per_row(0);
    for (int format : {0, 3, 5, 6, 7, 16})
        view.set_data_format(debug_view_memory::data_format(format));
    EXPECT_EQ(view.chunks_per_row(), 16u);
    EXPECT_EQ(view.get_data_format(), debug_view_memory::HEX_8_BIT);

    // Little-endian 16-bit chunks show the higher byte first.
    view.set_data_format(debug_view_memory::HEX_16_BIT);
    EXPECT_EQ(view.chunks_per_row(), 8u);
    EXPECT_EQ(f.text(0).substr(0, 22), "     0000   4241  0943");
    EXPECT_EQ(f.text(0).substr(61, 4), "BA C");

    // Untranslatable memory.
    f.rig.cpu().m_translate = [](int spacenum, int, offs_t &address) { return spacenum != 1 || address < 0x8000; };
    view.set_data_format(debug_view_memory::HEX_8_BIT);
    // The row crosses the limit: 8 bytes up to 7FFF can be translated, while the next 8 show stars
    // and count as dots in the text column.
    view.set_expression("7ff8");
    EXPECT_EQ(f.text(0).substr(0, 72), "     7FF8  00 00 00 00 00 00 00 00 ** ** ** ** ** ** ** **   ...........");
}

// Logical addresses (20 bits) go through the CPU's translation, 0x100 bytes up and nothing
// from 0xFF00 on; physical ones (16 bits) reach the space as they are, for reads and writes.
TEST(DebugViewMemory, PhysicalModeSkipsTranslation)
{
    debug_rig rig(
        [](machine_config &config)
        {
            auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
            cpu.set_spaces(
                {{0, "program", endianness_t::big, 16, 16}, {1, "data", endianness_t::little, 8, 16, 0, 20}});
            cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            cpu.m_translate = [](int spacenum, int, offs_t &address)
            {
                if (spacenum != 1)
                    return true;
                if (address >= 0xff00)
                    return false;
                address += 0x100;
                return true;
            };
        });
    address_space &data = *rig.cpu().space_ptr(1);
    // Mixes both halves of the address into the byte, so a shift of 0x100 changes what is shown:
    // 0x1230 holds 0x22 and 0x1330 holds 0x23. The writes go straight to the space and are not
    // translated.
    for (offs_t a = 0; a < 0x10000; ++a)
        data.write_byte(a, u8(a ^ (a >> 8)));
    auto &view =
        dynamic_cast<debug_view_memory &>(*rig.running().debug_view().alloc_view(VIEW_TYPE_MEMORY, nullptr, nullptr));
    view.set_source(*view.sources()[1]);
    view.set_visible_size({80, 2});
    auto const tokens = [&view](int row)
    {
        // Splitting at blanks gives the address, then the 16 bytes. The text column may contain
        // blanks itself, so the number of words after those 17 varies.
        std::istringstream in(row_text(view, row));
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    };
    auto const bytes_from = [](offs_t physical)
    {
        std::vector<std::string> words;
        for (offs_t a = physical; a < physical + 16; ++a)
            words.push_back(util::string_format("%02X", u8(a ^ (a >> 8))));
        return words;
    };
    struct row
    {
        bool physical;
        char const *expression;
        char const *address;
        int shown_from; // -1: untranslatable
    };
    // The address is as wide as the kind of address shown, 5 digits for 20 bits and 4 for 16. The
    // same expression reads 0x100 higher in logical mode, and ff00 can be read in physical mode
    // only.
    row const rows[] = {
        {false, "0", "00000", 0x100}, {false, "1230", "01230", 0x1330}, {false, "ff00", "0FF00", -1},
        {true, "0", "0000", 0},       {true, "1230", "1230", 0x1230},   {true, "ff00", "FF00", 0xff00},
    };
    for (row const &r : rows)
    {
        view.set_physical(r.physical);
        view.set_expression(r.expression);
        std::vector<std::string> const words = tokens(0);
        ASSERT_GE(words.size(), 17u) << r.expression;
        EXPECT_EQ(words[0], r.address) << r.physical << ' ' << r.expression;
        std::vector<std::string> const want =
            r.shown_from < 0 ? std::vector<std::string>(16, "**") : bytes_from(offs_t(r.shown_from));
        EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.begin() + 17), want)
            << r.physical << ' ' << r.expression;
    }

    // A digit typed lands on the physical byte the row shows, in either mode.
    view.set_physical(true);
    view.set_expression("20");
    view.flush_updates();
    // The cursor is on the first digit, so the key replaces the upper half of the byte; the checks
    // therefore shift the lower half away.
    view.view_char('c');
    EXPECT_EQ(data.read_byte(0x20) >> 4, 0xc);
    view.set_physical(false);
    view.set_expression("20");
    view.flush_updates();
    view.view_char('d');
    EXPECT_EQ(data.read_byte(0x120) >> 4, 0xd);
    // The logical write went to 0x120, so the digit typed before in physical mode is still at
    // 0x20.
    EXPECT_EQ(data.read_byte(0x20) >> 4, 0xc);
}

TEST(DebugViewMemory, WordSpacesBigEndianRegionsAndOctal)
{
    memory_fixture f;
    // The region is made before the view, whose list of sources then includes it.
    memory_region &region = *f.rig.running().memory().region_alloc(":bigregion", 8, 4, endianness_t::big);
    for (int i = 0; i < 8; ++i)
        region.base()[i] = u8(0x10 + i);
    debug_view_memory &view = f.make(2, 60);
    f.space(2).write_word(0, 0x1234);
    view.set_chunks_per_row(4);
    EXPECT_EQ(view.get_data_format(), debug_view_memory::HEX_16_BIT);
    // The 4 words in a row become 8 bytes, and the big-endian word 1234 reads 12 34.
    view.set_data_format(debug_view_memory::HEX_8_BIT);
    EXPECT_EQ(f.text(0).substr(0, 22), "     0000  12 34 00 00");

    // The region: byte offset 0 is the host byte at offset 3.
    std::size_t regionsource = 0;
    for (std::size_t i = 0; i < view.sources().size(); ++i)
        if (std::string(view.sources()[i]->name()) == "Region ':bigregion'")
            regionsource = i;
    ASSERT_NE(regionsource, 0u);
    view.set_source(*view.sources()[regionsource]);
    // A new source picks the chunk size from its width, 4 bytes for this region. Its addresses end
    // at 7, so the address has a single digit.
    EXPECT_EQ(view.get_data_format(), debug_view_memory::HEX_32_BIT);
    view.set_data_format(debug_view_memory::HEX_8_BIT);
    EXPECT_EQ(f.text(0).substr(0, 34), "        0  13 12 11 10 17 16 15 14");

    // Octal: FF is 377; a 7 typed on the first digit is trimmed to 2 bits.
    view.set_source(*view.sources()[1]);
    view.set_data_format(debug_view_memory::OCTAL_8_BIT);
    f.space(1).write_byte(0, 0xff);
    f.space(1).write_byte(1, 0);
    view.set_expression("0");
    EXPECT_EQ(f.text(0).substr(0, 18), "     0000  377 000");
    // The first byte has its digits in columns 11 to 13 and a blank follows, so column 15 is the
    // first digit of the second byte. That digit holds the top 2 bits: 7 is cut to 3, and 3 << 6
    // is 0xC0.
    view.set_cursor_position({15, 0});
    view.view_char('7');
    EXPECT_EQ(f.space(1).read_byte(1), 0xc0);
    // 8 is no octal digit, so the byte stays as it is.
    view.view_char('8');
    EXPECT_EQ(f.space(1).read_byte(1), 0xc0);

    // A digit that does not stick leaves the cursor.
    view.set_data_format(debug_view_memory::HEX_8_BIT);
    // The data space has no memory from 8000 on, so the typed digit is lost and the cursor must
    // stay on it.
    view.set_expression("8000");
    view.flush_updates();
    debug_view_xy const before = view.cursor_position();
    view.view_char('5');
    EXPECT_EQ(view.cursor_position(), before);
    view.set_expression("0");
    view.flush_updates();
    view.view_char('5');
    // The 5 replaces the upper digit of FF. This time the digit sticks and the cursor moves on to
    // the next one.
    EXPECT_EQ(f.space(1).read_byte(0), 0x5f);
    EXPECT_EQ(view.cursor_position().x, before.x + 1);
}

TEST(DebugViewMemory, FloatsKeysClicksAndSources)
{
    memory_fixture f;
    debug_view_memory &view = f.make(1, 90);
    // The float 1.0 is 3F800000, stored with its lowest byte first as the data space is
    // little-endian.
    u8 const one[] = {0x00, 0x00, 0x80, 0x3f};
    for (int i = 0; i < 4; ++i)
        f.space(1).write_byte(offs_t(i), one[i]);
    double const tenth = 0.1;
    u64 bits;
    std::memcpy(&bits, &tenth, 8);
    // Takes the bytes out by shifting, lowest first, so that the memory contents do not depend on
    // the host's byte order.
    for (int i = 0; i < 8; ++i)
        f.space(1).write_byte(offs_t(0x10 + i), u8(bits >> (8 * i)));

    view.set_data_format(debug_view_memory::FLOAT_32_BIT);
    // Float chunks cannot be edited digit by digit, so there is no cursor and the arrow key below
    // has no effect.
    EXPECT_FALSE(view.has_cursor());
    EXPECT_EQ(f.text(0).substr(10, 17), " 1" + std::string(15, ' '));
    debug_view_xy const cursor = view.cursor_position();
    view.view_char(VIEW_KEY_RIGHT);
    EXPECT_EQ(view.cursor_position(), cursor);
    view.set_data_format(debug_view_memory::FLOAT_64_BIT);
    view.set_expression("10");
    // 24 significant digits are printed, more than a double can hold, so the stored value is seen
    // and not a rounded 0.1.
    EXPECT_EQ(f.text(0).substr(11, 26), "0.100000000000000005551115");
    f.rig.cpu().m_translate = [](int spacenum, int, offs_t &address) { return spacenum != 1 || address < 0x8000; };
    view.set_expression("8000");
    view.set_chunks_per_row(2);
    // A float that cannot be translated shows stars as well, and its 8 bytes are dots in the text
    // column.
    EXPECT_EQ(f.text(0).substr(11, 1), "*");
    EXPECT_EQ(f.text(0).substr(f.text(0).size() - 8), "........");

    // Back to hex: the keys move the cursor again.
    view.set_data_format(debug_view_memory::HEX_8_BIT);
    view.set_chunks_per_row(16);
    view.set_expression("0");
    view.flush_updates();
    view.view_char(VIEW_KEY_CTRL_END);
    // The cursor is at the very end of the contents, and further moves to the right must neither
    // wrap nor leave the last digit.
    view.view_char(VIEW_KEY_RIGHT);
    view.view_char(VIEW_KEY_RIGHT);
    debug_view_xy const end = view.cursor_position();
    view.view_char(VIEW_KEY_RIGHT);
    EXPECT_EQ(view.cursor_position(), end);
    view.view_char(VIEW_KEY_CTRL_HOME);
    EXPECT_EQ(view.cursor_position(), debug_view_xy(11, 0));

    // Clicks: a second on the same cell hides the cursor, a third shows it again.
    view.view_click(VIEW_CLICK_LEFT, {14, 1});
    EXPECT_TRUE(view.cursor_visible());
    view.view_click(VIEW_CLICK_LEFT, view.cursor_position());
    EXPECT_FALSE(view.cursor_visible());
    view.view_click(VIEW_CLICK_LEFT, view.cursor_position());
    EXPECT_TRUE(view.cursor_visible());

    // Chunks per row across a source change: 16 single bytes become 8 words, 1 stays 1.
    view.set_source(*view.sources()[0]);
    EXPECT_EQ(view.chunks_per_row(), 8u);
    // What carries over is the number of bytes in a row: 1 word becomes 2 bytes, and those become
    // 1 word again.
    view.set_chunks_per_row(1);
    view.set_source(*view.sources()[1]);
    EXPECT_EQ(view.chunks_per_row(), 2u);
    view.set_source(*view.sources()[0]);
    EXPECT_EQ(view.chunks_per_row(), 1u);

    // Saved items: never "timer/", sorted, after the spaces and regions.
    std::vector<std::string> items;
    bool seen_item = false;
    for (auto const &source : view.sources())
    {
        std::string const name = source->name();
        EXPECT_FALSE(name.starts_with("timer/")) << name;
        // Sources have no type to ask for here, so whatever is named neither as a region nor as a
        // space counts as a saved item.
        bool const item = !name.starts_with("Region ") && name.find(" space memory") == std::string::npos;
        if (item)
            items.push_back(name);
        // Fails if a space or region comes after the first saved item.
        EXPECT_TRUE(item || !seen_item) << name;
        seen_item = seen_item || item;
    }
    EXPECT_FALSE(items.empty());
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
}

// With 16 bytes in a row, the digits of byte n are in columns 11 + 3n and 12 + 3n, so the last
// digit is in column 57. The 64K data space fills rows 0 to 0xfff.
TEST(DebugViewMemory, KeysMoveTheCursorByDigitChunkRowAndPage)
{
    memory_fixture f;
    debug_view_memory &view = f.make(1, 78, 4);
    view.flush_updates();
    EXPECT_EQ(view.cursor_position(), debug_view_xy(11, 0));
    struct row
    {
        int key;
        debug_view_xy cursor;
    };
    // Each key starts from where the one before left the cursor, so the order of the table
    // matters. The second step right jumps over the blank in column 13. The repeated Up and the
    // Down on the last row stay put, and 'z' is neither a movement nor a digit.
    row const rows[] = {
        {VIEW_KEY_RIGHT, {12, 0}},
        {VIEW_KEY_RIGHT, {14, 0}},
        {VIEW_KEY_LEFT, {12, 0}},
        {VIEW_KEY_DOWN, {12, 1}},
        {VIEW_KEY_UP, {12, 0}},
        {VIEW_KEY_UP, {12, 0}},
        {VIEW_KEY_END, {57, 0}},
        {VIEW_KEY_HOME, {11, 0}},
        {VIEW_KEY_CTRL_RIGHT, {14, 0}},
        {VIEW_KEY_CTRL_LEFT, {11, 0}},
        {VIEW_KEY_PAGE_DOWN, {11, 2}},
        {VIEW_KEY_PAGE_UP, {11, 0}},
        {'z', {11, 0}},
        {VIEW_KEY_CTRL_END, {57, 0xfff}},
        {VIEW_KEY_DOWN, {57, 0xfff}},
        {VIEW_KEY_CTRL_HOME, {11, 0}},
    };
    for (row const &r : rows)
    {
        view.view_char(r.key);
        EXPECT_EQ(view.cursor_position(), r.cursor) << r.key;
    }
    // The window follows the cursor to the last row.
    view.view_char(VIEW_KEY_CTRL_END);
    // The last top is 0x1000 rows less the 4 visible, 0xffc, which puts the cursor on the bottom
    // row.
    EXPECT_EQ(view.visible_position().y, 0xfff - 4 + 1);
}

TEST(DebugViewMemory, ExtendedFloatsConvertAsTheHostDoes)
{
    struct row
    {
        u8 bytes[10];
        double value;
    };
    // The significand comes first, lowest byte first and with its leading 1 stored, then the word
    // of sign and exponent. For 3.0 the significand C0... is 1.5 and the exponent 0x4000 stands
    // for 2 to the power 1.
    row const rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}, 1.0},
        {{0, 0, 0, 0, 0, 0, 0, 0xc0, 0x00, 0x40}, 3.0},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xc0}, -2.0},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x7f}, std::numeric_limits<double>::infinity()},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (row const &r : rows)
        EXPECT_EQ(extended80_to_double(r.bytes), r.value);
    // Too small for a double: zero, with no exception left raised.
    u8 const tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
    // Clears the flags first, so that what the check below finds can come from the conversion
    // alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(extended80_to_double(tiny), 0.0);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

// The float cells of `count` chunks of a region filled with `bytes`, shown in `format`.
std::vector<std::string> float_cells(debug_rig &rig, std::string const &tag, std::vector<u8> const &bytes,
                                     endianness_t endian, debug_view_memory::data_format format, int count,
                                     std::vector<std::string> *ascii = nullptr)
{
    memory_region &region = *rig.running().memory().region_alloc(tag, u32(bytes.size()), 1, endian);
    std::copy(bytes.begin(), bytes.end(), region.base());
    auto &view =
        dynamic_cast<debug_view_memory &>(*rig.running().debug_view().alloc_view(VIEW_TYPE_MEMORY, nullptr, nullptr));
    for (auto const &source : view.sources())
        if (std::string(source->name()) == "Region '" + tag + "'")
            view.set_source(*source);
    view.set_data_format(format);
    // One chunk in a row makes row r show chunk r. This has to follow the format, because changing
    // the format recomputes the number of chunks.
    view.set_chunks_per_row(1);
    view.set_ascii(ascii != nullptr);
    view.set_visible_size({60, count});
    std::vector<std::string> cells;
    s32 const spacing = debug_view_memory::s_memory_pos_table[format].spacing;
    for (int r = 0; r < count; ++r)
    {
        // row_text() trims the blanks, so the row is padded again: substr() throws when its start
        // lies past the end of the string.
        std::string const row = row_text(view, r) + std::string(60, ' ');
        std::string cell = row.substr(11, std::size_t(spacing));
        cells.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
        // The text column starts after the 10 address columns, the data field of spacing + 2 and
        // one blank. The 10 characters taken fit an 80-bit chunk; with another format the string
        // would hold something else too.
        if (ascii)
            ascii->push_back(row.substr(std::size_t(10 + spacing + 2 + 1), 10));
    }
    // The rig is used for several calls, so the view is given back and does not stay in the list
    // with its large window.
    rig.running().debug_view().free_view(view);
    return cells;
}

// Writes the bytes in memory order, which the judged lines use to describe the raw value.
std::string hex_of(u8 const *bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += util::string_format("%02x", bytes[i]);
    return text;
}

// Compares 10000 random patterns for each size with an independent reading of the same bytes in
// Python.
TEST(DebugViewMemory, PythonJudgesTheFloatCells)
{
    ZELK_REQUIRE_TOOL("python3");
    temp_folder folder;
    debug_rig rig(memory_cpu());
    // A fixed seed gives the same patterns in each run, so a failure can be repeated.
    std::mt19937_64 random(0x5eed);
    int const count = 10000;
    std::string judged;
    for (int size : {4, 8})
    {
        std::vector<u8> bytes(std::size_t(count) * std::size_t(size));
        for (int i = 0; i < count; ++i)
        {
            u64 bits = random();
            // Fully random bits would seldom hit the special values, so three patterns in ten are
            // forced: case 0 clears the exponent, case 1 sets it to all ones and case 2 also
            // clears the fraction, which leaves an infinity of either sign.
            switch (i % 10)
            {
            case 0:
                bits &= size == 4 ? 0x807fffffu : 0x800fffffffffffffu;
                break; // denormals and zeros
            case 1:
                bits |= size == 4 ? 0x7f800000u : 0x7ff0000000000000u;
                break; // infinities and NaNs
            case 2:
                bits = (bits & (size == 4 ? 0x80000000u : 0x8000000000000000u)) |
                       (size == 4 ? 0x7f800000u : 0x7ff0000000000000u);
                break;
            default:
                break;
            }
            // For 4 bytes only the lower half of the random number is used.
            for (int b = 0; b < size; ++b)
                bytes[std::size_t(i * size + b)] = u8(bits >> (8 * b));
        }
        auto const format = size == 4 ? debug_view_memory::FLOAT_32_BIT : debug_view_memory::FLOAT_64_BIT;
        std::vector<std::string> const cells =
            float_cells(rig, size == 4 ? ":f32" : ":f64", bytes, endianness_t::little, format, count);
        for (int i = 0; i < count; ++i)
        {
            u8 const *const raw = &bytes[std::size_t(i * size)];
            double value;
            if (size == 4)
            {
                float f;
                std::memcpy(&f, raw, 4);
                value = f;
            }
            else
                std::memcpy(&value, raw, 8);
            // True only for a NaN. Its text depends on the C library, so it is compared here with
            // what the host prints for the same value.
            if (value != value)
            {
                EXPECT_EQ(cells[std::size_t(i)], util::string_format(size == 4 ? "%.8g" : "%.24g", value)) << i;
            }
            judged +=
                (size == 4 ? "f32 " : "f64 ") + hex_of(raw, std::size_t(size)) + " " + cells[std::size_t(i)] + "\n";
        }
    }
    write_file(folder / "cells.txt", judged);
    auto const result = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                    shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/debug_float_judge.py") +
                                    " f32 " + shell_quote(folder / "cells.txt"));
    EXPECT_EQ(result.status, 0);
    // Checks the number of rows too, 10000 for each size, so that a file read only in part cannot
    // pass.
    EXPECT_NE(result.out.find("20000 rows, 0 mismatches"), std::string::npos) << result.out;
}

TEST(DebugViewMemory, NumpyJudgesTheExtendedCells)
{
    struct pattern
    {
        u64 significand;
        u16 word;
    };
    // Some of these encodings have no match in a double. A double drops the lowest 11 bits of the
    // significand, so a rest of 400 is exactly half: ...400 rounds down to even, ...401 up, and
    // ...c00 up to even. The largest tie carries into 2 to the power 1024 and becomes infinity,
    // while 0x3bcc is 2 to the power -1075, half the smallest double, and becomes 0.
    std::vector<pattern> const patterns = {
        {0x8000000000000000u, 0x3fff}, {0xe000000000000000u, 0xc000}, // 1, -3.5
        {0x8000000000000000u, 0x0001}, {0xffffffffffffffffu, 0x7ffe}, // smallest and largest normal
        {0x0000000000000001u, 0x0000}, {0x4000000000000000u, 0x8000}, // denormals
        {0x8000000000000000u, 0x0000}, {0xc000000000000000u, 0x8000}, // pseudo-denormals
        {0x4000000000000000u, 0x3fff}, {0x0000000000000001u, 0x4000}, // unnormals
        {0x4000000000000000u, 0x7fff}, {0x0000000000000000u, 0x7fff}, // pseudo-NaN, pseudo-infinity
        {0x8000000000000000u, 0x7fff}, {0x8000000000000000u, 0xffff}, // +-infinity
        {0xc000000000000000u, 0x7fff}, {0xc000000000000001u, 0xffff}, // quiet NaNs
        {0xa000000000000000u, 0x7fff}, {0x8000000000000001u, 0xffff}, // signalling NaNs
        {0x8000000000000400u, 0x3fff}, {0x8000000000000401u, 0x3fff}, // ties and above at the boundary
        {0x8000000000000c00u, 0x3fff}, {0xfffffffffffffc00u, 0x43fe}, // ties to even; rounds to overflow
        {0x8000000000000000u, 0x3bcc}, {0x4847464544434241u, 0x4a49}, // double underflow; text bytes
    };
    ZELK_REQUIRE_TOOL("python3");
    temp_folder folder;
    debug_rig rig(memory_cpu());
    int const count = int(patterns.size());
    // The same values in both byte orders: little-endian has the significand first and the sign
    // and exponent last, big-endian is the exact reverse.
    std::vector<u8> little, big;
    for (pattern const &p : patterns)
    {
        for (int b = 0; b < 8; ++b)
            little.push_back(u8(p.significand >> (8 * b)));
        little.push_back(u8(p.word));
        little.push_back(u8(p.word >> 8));
        big.push_back(u8(p.word >> 8));
        big.push_back(u8(p.word));
        for (int b = 7; b >= 0; --b)
            big.push_back(u8(p.significand >> (8 * b)));
    }
    std::vector<std::string> ascii;
    std::vector<std::string> const le =
        float_cells(rig, ":x80le", little, endianness_t::little, debug_view_memory::FLOAT_80_BIT, count, &ascii);
    std::vector<std::string> const be =
        float_cells(rig, ":x80be", big, endianness_t::big, debug_view_memory::FLOAT_80_BIT, count);
    // The byte order of the source must not show in the printed value.
    EXPECT_EQ(le, be);
    EXPECT_EQ(ascii.back(), "JIHGFEDCBA"); // the sign and exponent word first

    std::string judged;
    for (int i = 0; i < count; ++i)
    {
        u8 bytes[10];
        std::memcpy(bytes, &little[std::size_t(i * 10)], 10);
        double const value = extended80_to_double(bytes);
        std::string text = le[std::size_t(i)];
        // The printed form of a NaN varies between C libraries, so the judge gets only its sign,
        // taken from the converted value and not from the cell.
        if (value != value)
            text = std::signbit(value) ? "nan-" : "nan+";
        judged += "f80 " + hex_of(bytes, 10) + " " + text + "\n";
    }
    write_file(folder / "x80.txt", judged);
    run_numpy_judge("debug_float_judge.py", "f80 " + shell_quote(folder / "x80.txt"));
}

} // namespace
