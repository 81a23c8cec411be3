// The point list views: every breakpoint, watchpoint or registerpoint of the machine.
#include "debugvw.h"

#include "debugcpu.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/didisasm.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "points.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace
{

// Lists one kind of debugger point over the devices that can disassemble, sorts the list by a
// chosen column and toggles a point on a click. The constructor collects those devices as sources.
// An update or a row click makes gather_points rebuild m_points from them, and draw_table then
// prints the part in sight. point_kind carries what differs between the kinds, so the view
// template and the drawing code are shared. The sort comparator links the steps: a heading click
// changes it, gather_points orders by it and draw_table marks its column.
constexpr std::array<char const *, 4> types = {"unkn ", "read ", "write", "r/w  "};

// A column runs from start up to the start of the next one. The two function pointers also serve
// as identity: draw_table and view_click compare them with the current comparator to learn which
// column sorts, and which way.
template <typename Entry> struct column
{
    char const *title;
    int start;
    bool (*ascending)(Entry const &, Entry const &);
    bool (*descending)(Entry const &, Entry const &);
};

// A heading sorting by one key of the entries, either way.
template <typename Entry, auto Key> bool key_ascending(Entry const &a, Entry const &b)
{
    return Key(a) < Key(b);
}
// Swaps the operands instead of negating the ascending result, so equal keys compare false both
// ways, as the standard sorts require.
template <typename Entry, auto Key> bool key_descending(Entry const &a, Entry const &b)
{
    return Key(b) < Key(a);
}
// Key is a template argument, so a captureless lambda becomes plain function pointers and the
// column tables can be constexpr.
template <typename Entry, auto Key> constexpr column<Entry> by(char const *title, int start)
{
    return {title, start, key_ascending<Entry, Key>, key_descending<Entry, Key>};
}

// Fills with spaces up to a column; a longer text is never cut.
void pad_to_length(std::string &line, std::size_t length)
{
    // Without this test the unsigned subtraction below would wrap for a line that is already
    // longer.
    if (line.size() < length)
        line.append(length - line.size(), ' ');
}

// Upper-case hex, at least digits wide, padded on the left with fill ("%0*X", "%*X").
void append_hex(std::string &line, u64 value, int digits, char fill = '0')
{
    // Sixteen characters hold the widest u64, at four bits a digit.
    char text[16];
    int count = 0;
    // The test comes last so that zero still yields one digit.
    do
    {
        text[count++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    if (digits > count)
        line.append(std::size_t(digits - count), fill);
    // Digits were stored lowest first and are read back in reverse: 0x1A3 with digits 4 is stored
    // as "3A1", gets one fill character and comes out as "01A3".
    while (count)
        line += text[--count];
}

void enumerate_sources(running_machine &machine, std::vector<std::unique_ptr<debug_view_source>> &sources)
{
    sources.clear();
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        device_disasm_interface *disasm;
        if (device.interface(disasm))
            sources.push_back(std::make_unique<debug_view_source>(
                util::string_format("%s '%s'", device.name(), device.tag()), &device));
    }
    // The view constructor takes the front source right after this call, so an empty list must not
    // get through.
    if (sources.empty())
        throw std::bad_alloc();
}

// Left undefined on purpose of the specializations below: each supplies width, columns, gather,
// append_fields, enabled, index, device and toggle, and an entry type without one fails to
// compile.
template <typename Entry> struct point_kind;

// The heading and the rows from the top-left on; points holds at least the visible ones in order.
template <typename Entry>
void draw_table(std::vector<debug_view_char> &cells, debug_view_xy visible, debug_view_xy topleft,
                bool (*current)(Entry const &, Entry const &), std::vector<std::pair<Entry, std::size_t>> const &points)
{
    using kind = point_kind<Entry>;
    auto const &columns = kind::columns;
    std::size_t const n = columns.size();
    // Negative sizes count as zero, which keeps the size_t conversions in put_row from wrapping.
    s32 const width = std::max(visible.x, 0);
    s32 const height = std::max(visible.y, 0);
    if (!height)
        return;
    // Copies one line into its row of cells, shifted by the horizontal scroll. It writes the full
    // width, so nothing from an earlier drawing remains.
    auto const put_row = [&](s32 row, std::string const &line, u8 attr, bool disabled)
    {
        debug_view_char *const dest = &cells[std::size_t(row) * std::size_t(width)];
        // Held in 64 bits so that adding a column to a large scroll position cannot overflow.
        s64 const left = topleft.x;
        s64 const size = s64(line.size());
        for (s32 c = 0; c < width; ++c)
        {
            s64 const x = left + c;
            dest[c] = {(x >= 0 && x < size) ? u8(line[std::size_t(x)]) : u8(' '), attr};
        }
        // Recolours columns 5 to 8, the "En" field, clipped to the window. Scrolled to column 6,
        // the loop covers x 6 to 8 and touches dest[0] to dest[2].
        if (disabled)
            for (s64 x = std::max<s64>(5, left); x <= 8 && x < left + width; ++x)
                dest[x - left].attr = ATTR_CHANGED;
    };

    std::string line;
    for (std::size_t i = 0; i < n; ++i)
    {
        line += columns[i].title;
        // A backslash marks ascending order and a slash descending; the other headings stay bare.
        if (current == columns[i].ascending)
            line += '\\';
        else if (current == columns[i].descending)
            line += '/';
        pad_to_length(line, i + 1 < n ? std::size_t(columns[i + 1].start) : std::size_t(kind::width));
    }
    put_row(0, line, ATTR_SECONDARY, false);

    for (s32 row = 1; row < height; ++row)
    {
        // Row 0 is taken by the heading whatever the scroll, so row 1 shows the point numbered
        // topleft.y: with topleft.y at 3, row 1 gives 3 + 1 - 1 = 3.
        s64 const number = s64(topleft.y) + row - 1;
        line.clear();
        // The sign is tested first, as a negative number would turn huge in the unsigned
        // comparison.
        if (number < 0 || u64(number) >= points.size())
        {
            put_row(row, line, ATTR_NORMAL, false);
            continue;
        }
        Entry const &point = points[std::size_t(number)].first;
        append_hex(line, unsigned(kind::index(point)), 2, ' ');
        // The stops 5, 9 and 31 here must agree with the "En", "CPU" and following column starts
        // in all three column tables.
        pad_to_length(line, 5);
        line += kind::enabled(point) ? 'X' : 'O';
        pad_to_length(line, 9);
        line += kind::device(point).tag();
        pad_to_length(line, 31);
        kind::append_fields(line, point);
        put_row(row, line, ATTR_NORMAL, !kind::enabled(point));
    }
}

// The column whose heading range holds x, or none.
template <typename Entry, std::size_t N>
column<Entry> const *heading_at(std::array<column<Entry>, N> const &columns, int total_width, s32 x)
{
    // The ranges are half open and adjoin: among the breakpoint columns x = 4 falls in "ID", x = 5
    // in "En", and x = 80 is past the last one.
    for (std::size_t i = 0; i < N; ++i)
    {
        int const end = i + 1 < N ? columns[i + 1].start : total_width;
        if (x >= columns[i].start && x < end)
            return &columns[i];
    }
    return nullptr;
}

// Address digits of a breakpoint's device: its program space's logical width, else 8.
int program_digits(device_t const &device)
{
    device_memory_interface const *const memory = device.interfaces().memory();
    if (memory && memory->has_space(0))
        return memory->space_ptr(0)->logaddrchars();
    return 8;
}

// A condition of "1" holds at all times, so it is shown as an empty field. The pointer must not be
// null, since strcmp reads it.
std::string condition_field(char const *condition)
{
    return std::strcmp(condition, "1") ? std::string(condition) : std::string();
}

//-------------------------------------------------
// breakpoints
//-------------------------------------------------

using bp = debug_view_breakpoints::entry;

template <> struct point_kind<bp>
{
    static constexpr int width = 80;
    // Text keys are wrapped in string_view so that sorting compares characters; bare char pointers
    // would compare addresses.
    static constexpr std::array<column<bp>, 6> columns = {{
        by<bp, [](bp const &p) { return p->index(); }>("ID", 0),
        by<bp, [](bp const &p) { return p->enabled(); }>("En", 5),
        by<bp, [](bp const &p) { return std::string_view(p->debug_interface()->device().tag()); }>("CPU", 9),
        by<bp, [](bp const &p) { return p->address(); }>("Address", 31),
        by<bp, [](bp const &p) { return std::string_view(p->condition()); }>("Condition", 45),
        by<bp, [](bp const &p) { return std::string_view(p->action()); }>("Action", 63),
    }};

    template <typename Add> static void gather(device_t &device, Add &&add)
    {
        for (auto const &[address, point] : device.debug()->breakpoint_list())
            add(point.get());
    }
    static void append_fields(std::string &line, bp const &point)
    {
        // Later stops are measured from here, as the heading offset less 31. A device tag over 22
        // characters pushes this start to the right, and the fields after it move along and keep
        // their spacing.
        std::size_t const start = line.size();
        append_hex(line, unsigned(point->address()), program_digits(point->debug_interface()->device()));
        pad_to_length(line, start + 45 - 31);
        line += condition_field(point->condition());
        pad_to_length(line, start + 63 - 31);
        line += point->action();
    }
    static bool enabled(bp const &point) { return point->enabled(); }
    static int index(bp const &point) { return point->index(); }
    static device_t const &device(bp const &point) { return point->debug_interface()->device(); }
    // Entries point to const breakpoints, hence the cast. The disassembly views are updated as
    // well, because view_click redraws just its own view.
    static void toggle(running_machine &machine, bp const &point)
    {
        debug_breakpoint &target = const_cast<debug_breakpoint &>(*point);
        target.setEnabled(!target.enabled());
        machine.debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
    }
};

//-------------------------------------------------
// watchpoints
//-------------------------------------------------

using wp = debug_view_watchpoints::entry;

template <> struct point_kind<wp>
{
    static constexpr int width = 100;
    // Eight columns whose starts are repeated as literals in append_fields; a change to one needs
    // the same change in the other.
    static constexpr std::array<column<wp>, 8> columns = {{
        by<wp, [](wp const &p) { return p->index(); }>("ID", 0),
        by<wp, [](wp const &p) { return p->enabled(); }>("En", 5),
        by<wp, [](wp const &p) { return std::string_view(p->debug_interface()->device().tag()); }>("CPU", 9),
        by<wp, [](wp const &p) { return std::string_view(p->space().name()); }>("Space", 31),
        by<wp, [](wp const &p) { return p->address(); }>("Addresses", 42),
        by<wp, [](wp const &p) { return int(p->type()); }>("Type", 60),
        by<wp, [](wp const &p) { return std::string_view(p->condition()); }>("Condition", 67),
        by<wp, [](wp const &p) { return std::string_view(p->action()); }>("Action", 86),
    }};

    template <typename Add> static void gather(device_t &device, Add &&add)
    {
        // The watchpoints come as a list of lists, so two loops flatten them into one sequence.
        for (auto const &space : device.debug()->watchpoint_vector())
            for (auto const &point : space)
                add(point.get());
    }
    static void append_fields(std::string &line, wp const &point)
    {
        std::size_t const start = line.size();
        line += point->space().name();
        pad_to_length(line, start + 42 - 31);
        int const digits = point->space().addrchars();
        append_hex(line, point->address(), digits);
        line += '-';
        // The end address is inclusive: address 0x100 with length 4 prints as 100-103, padded to
        // the space's address width.
        append_hex(line, offs_t(point->address() + point->length() - 1), digits);
        pad_to_length(line, start + 60 - 31);
        // The mask keeps the index inside the four names; a type value of 3 selects "r/w  ".
        line += types[int(point->type()) & 3];
        pad_to_length(line, start + 67 - 31);
        line += condition_field(point->condition());
        pad_to_length(line, start + 86 - 31);
        line += point->action();
    }
    static bool enabled(wp const &point) { return point->enabled(); }
    static int index(wp const &point) { return point->index(); }
    static device_t const &device(wp const &point) { return point->debug_interface()->device(); }
    static void toggle(running_machine &, wp const &point) { point->setEnabled(!point->enabled()); }
};

//-------------------------------------------------
// registerpoints
//-------------------------------------------------

using rp = debug_view_registerpoints::entry;

// The entry pairs the point with its device, which provides the tag for the row and the debug
// object that toggle calls.
template <> struct point_kind<rp>
{
    static constexpr int width = 66;
    static constexpr std::array<column<rp>, 5> columns = {{
        by<rp, [](rp const &p) { return p.second->index(); }>("ID", 0),
        by<rp, [](rp const &p) { return p.second->enabled(); }>("En", 5),
        by<rp, [](rp const &p) { return std::string_view(p.first->tag()); }>("CPU", 9),
        by<rp, [](rp const &p) { return std::string_view(p.second->condition()); }>("Condition", 31),
        by<rp, [](rp const &p) { return std::string_view(p.second->action()); }>("Action", 49),
    }};

    template <typename Add> static void gather(device_t &device, Add &&add)
    {
        // Iterates by reference because the address of the list's own element is kept; a copy
        // would leave a dangling pointer.
        for (debug_registerpoint const &point : device.debug()->registerpoint_list())
            add(rp(&device, &point));
    }
    // There is no address field, so the condition itself starts at column 31. It is printed as it
    // stands, even when it is "1".
    static void append_fields(std::string &line, rp const &point)
    {
        std::size_t const start = line.size();
        line += point.second->condition();
        pad_to_length(line, start + 49 - 31);
        line += point.second->action();
    }
    static bool enabled(rp const &point) { return point.second->enabled(); }
    static int index(rp const &point) { return point.second->index(); }
    static device_t const &device(rp const &point) { return *point.first; }
    static void toggle(running_machine &, rp const &point)
    {
        // The point is const here, so the change goes through the device's debug object, by index.
        point.first->debug()->registerpoint_enable(point.second->index(), !point.second->enabled());
    }
};

} // namespace

//-------------------------------------------------
// the three views
//-------------------------------------------------

template <typename Entry>
debug_view_point_list<Entry>::debug_view_point_list(running_machine &machine, debug_view_type type,
                                                    debug_view_osd_update_func callback, void *param)
    : debug_view(machine, type, std::move(callback), param), m_sort_comparator(point_kind<Entry>::columns[0].ascending)
{
    enumerate_sources(machine, m_sources);
    m_source = m_sources.front().get();
}

// Puts the first count points in sorted order; the order of those after them is unspecified. All
// sources are read, not just the selected one.
template <typename Entry> void debug_view_point_list<Entry>::gather_points(std::size_t count)
{
    // Entries hold raw pointers into the devices' lists, so they are fetched anew before each use
    // rather than trusted from an earlier call.
    m_points.clear();
    for (auto const &source : m_sources)
        point_kind<Entry>::gather(*source->device(),
                                  [this](Entry const &point) { m_points.emplace_back(point, m_points.size()); });

    // Ties keep the gathering order, so sorting only the rows in sight gives the rows a stable
    // sort of them all would.
    comparator const less = m_sort_comparator;
    // The serial number decides when neither key is less. Two equal keys with serials 0 and 2 come
    // out as 0, 2 in ascending and descending order alike.
    auto const ordered = [less](std::pair<Entry, std::size_t> const &a, std::pair<Entry, std::size_t> const &b)
    { return less(a.first, b.first) || (!less(b.first, a.first) && a.second < b.second); };
    if (count < m_points.size())
        std::partial_sort(m_points.begin(), m_points.begin() + std::ptrdiff_t(count), m_points.end(), ordered);
    else
        std::sort(m_points.begin(), m_points.end(), ordered);
}

template <typename Entry> void debug_view_point_list<Entry>::view_update()
{
    using kind = point_kind<Entry>;
    // The last row in sight needs no point beyond this count: with top 3 and height 10, rows 1 to
    // 9 show points 3 to 11, and 13 are ordered. A negative sum becomes 0.
    gather_points(std::size_t(std::max<s64>(s64(m_top_left.y) + m_visible_size.y, 0)));
    // The height counts the heading and is at least 10: 3 points give 10, 20 points give 21.
    m_total_size = debug_view_xy(kind::width, std::max<s32>(s32(m_points.size()) + 1, 10));
    draw_table(m_cells, m_visible_size, m_top_left, m_sort_comparator, m_points);
}

// The position is in view coordinates with the scroll included, so the heading, drawn in the top
// visible row, lies at m_top_left.y.
template <typename Entry> void debug_view_point_list<Entry>::view_click(int, debug_view_xy const &pos)
{
    using kind = point_kind<Entry>;
    if (pos.y == m_top_left.y)
    {
        // A second click on the sorting column reverses it; another column starts ascending. Past
        // the last column the order stays.
        if (column<Entry> const *const col = heading_at(kind::columns, kind::width, pos.x))
            m_sort_comparator = m_sort_comparator == col->ascending ? col->descending : col->ascending;
    }
    else
    {
        // Matches draw_table, where the row at view line y shows point y - 1.
        s64 const number = s64(pos.y) - 1;
        if (number < 0)
            return;
        // The list is rebuilt before it is indexed, since points may have come or gone since the
        // last drawing. Ordering number + 1 entries is enough to put the clicked one in place.
        gather_points(std::size_t(number) + 1);
        if (u64(number) >= m_points.size())
            return;
        kind::toggle(machine(), m_points[std::size_t(number)].first);
    }
    // Reached after heading clicks and toggles; a click on an empty row has already returned.
    begin_update();
    m_redraw_pending = true;
    end_update();
}

// The member templates are defined in this file, so these instantiations provide them to other
// files. They must follow the point_kind specializations they use.
template class debug_view_point_list<debug_breakpoint const *>;
template class debug_view_point_list<debug_watchpoint *>;
template class debug_view_point_list<std::pair<device_t *, debug_registerpoint const *>>;

debug_view_breakpoints::debug_view_breakpoints(running_machine &machine, debug_view_osd_update_func callback,
                                               void *param)
    : debug_view_point_list(machine, VIEW_TYPE_BREAKPOINTS, std::move(callback), param)
{
}

debug_view_watchpoints::debug_view_watchpoints(running_machine &machine, debug_view_osd_update_func callback,
                                               void *param)
    : debug_view_point_list(machine, VIEW_TYPE_WATCHPOINTS, std::move(callback), param)
{
}

debug_view_registerpoints::debug_view_registerpoints(running_machine &machine, debug_view_osd_update_func callback,
                                                     void *param)
    : debug_view_point_list(machine, VIEW_TYPE_REGISTERPOINTS, std::move(callback), param)
{
}
