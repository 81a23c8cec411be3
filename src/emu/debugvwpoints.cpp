// The point list views: every breakpoint, watchpoint or registerpoint of the machine.
#include "debugvw.h"

#include "debugcpu.h"
#include "device.h"
#include "dimemory.h"
#include "didisasm.h"
#include "emumem.h"
#include "machine.h"
#include "points.h"

#include "strformat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// Indexed by the low two bits of a watchpoint's type. Each text is five characters, which fits the
// seven-column Type field and leaves a gap before the condition.
constexpr std::array<char const *, 4> types = {"unkn ", "read ", "write", "r/w  "};

// One sortable column of a table. Starts must rise along the array, because a column ends where
// the next one starts. The comparators' addresses also record the current sort: draw_table and
// sort_by_heading compare them with the view's comparator, so each must belong to one column and
// one direction.
template <typename Entry> struct column
{
    char const *title;
    int start;
    bool (*ascending)(Entry const &, Entry const &);
    bool (*descending)(Entry const &, Entry const &);
};

// Fills with spaces up to a column; a longer text is never cut.
void pad_to_length(std::string &line, std::size_t length)
{
    // The subtraction is unsigned and would wrap to a huge count if the text were already past the
    // column.
    if (line.size() < length)
        line.append(length - line.size(), ' ');
}

// Rebuilds the list with one source for each device under the root that has a disassembly
// interface. It throws rather than return an empty list, so the view constructors can take front()
// straight afterwards.
void enumerate_sources(running_machine &machine, std::vector<std::unique_ptr<debug_view_source>> &sources)
{
    sources.clear();
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        // Used only to ask whether the interface is there; the pointer itself is not read.
        device_disasm_interface *disasm;
        if (device.interface(disasm))
            sources.push_back(std::make_unique<debug_view_source>(
                util::string_format("%s '%s'", device.name(), device.tag()), &device));
    }
    if (sources.empty())
        throw std::bad_alloc();
}

// Fills the visible window of a point table: the heading on row 0, then one row for each point.
// cells must already hold visible.x * visible.y entries in row order. The function pointers let
// one body serve all three entry types, and points must already be in the order given by current.
template <typename Entry, std::size_t N>
void draw_table(std::vector<debug_view_char> &cells, debug_view_xy visible, debug_view_xy topleft, int total_width,
                std::array<column<Entry>, N> const &columns, bool (*current)(Entry const &, Entry const &),
                std::vector<Entry> const &points, std::string (*fields)(Entry const &), bool (*enabled)(Entry const &),
                int (*index)(Entry const &), device_t const &(*device)(Entry const &))
{
    s32 const width = std::max(visible.x, 0);
    s32 const height = std::max(visible.y, 0);
    // Row 0 is written unconditionally below, so a window with no rows has to leave here.
    if (!height)
        return;
    // Writes one full row of cells, cutting the text to the window and filling the rest with
    // spaces.
    auto const put_row = [&](s32 row, std::string const &line, u8 attr, bool disabled)
    {
        debug_view_char *dest = &cells[std::size_t(row) * std::size_t(width)];
        for (s32 c = 0; c < width; ++c, ++dest)
        {
            // x is a position in the unscrolled line. With topleft.x at 3, the third cell (c = 2)
            // shows character 5. The sum is 64-bit so that a large scroll offset cannot overflow.
            s64 const x = s64(topleft.x) + c;
            dest->ch = (x >= 0 && u64(x) < line.size()) ? u8(line[std::size_t(x)]) : u8(' ');
            // Columns 5 to 8 are the En field. Testing x and not c keeps the highlight on that
            // field when the view is scrolled sideways.
            dest->attr = (disabled && x >= 5 && x <= 8) ? ATTR_CHANGED : attr;
        }
    };

    std::string heading;
    for (std::size_t i = 0; i < N; ++i)
    {
        heading += columns[i].title;
        // A backslash marks the column sorted ascending and a slash the one sorted descending; the
        // other headings get no mark.
        if (current == columns[i].ascending)
            heading += '\\';
        else if (current == columns[i].descending)
            heading += '/';
        // Padding to the next column's start lines up the titles: "ID" with its mark takes 3
        // characters and is filled to 5. The last title is filled to the table's full width.
        pad_to_length(heading, i + 1 < N ? std::size_t(columns[i + 1].start) : std::size_t(total_width));
    }
    // The heading ignores topleft.y, so it stays in place while the points scroll beneath it.
    put_row(0, heading, ATTR_SECONDARY, false);

    for (s32 row = 1; row < height; ++row)
    {
        // Row 1 shows the point numbered topleft.y, as row 0 is the heading. With topleft.y at 4,
        // row 3 shows point 4 + 3 - 1 = 6. The view_click methods rely on this mapping.
        s64 const number = s64(topleft.y) + row - 1;
        if (number < 0 || u64(number) >= points.size())
        {
            // Rows without a point are still written, so nothing from an earlier drawing is left
            // in them.
            put_row(row, std::string(), ATTR_NORMAL, false);
            continue;
        }
        Entry const &point = points[std::size_t(number)];
        char number_text[16];
        // Hexadecimal, at least two wide. A 32-bit value needs at most 8 digits, well inside the
        // array.
        std::snprintf(number_text, sizeof(number_text), "%2X", unsigned(index(point)));
        std::string line = number_text;
        // The columns 5, 9 and 31 are fixed here for all three tables, so the second, third and
        // fourth starts in each column array must match them.
        pad_to_length(line, 5);
        line += enabled(point) ? 'X' : 'O';
        pad_to_length(line, 9);
        // The tag has 22 columns. A longer one is kept whole and pushes the rest of its row right:
        // 30 characters make the fields start at 39 instead of 31.
        line += device(point).tag();
        pad_to_length(line, 31);
        line += fields(point);
        put_row(row, line, ATTR_NORMAL, !enabled(point));
    }
}

// The column whose heading range holds x, or none.
template <typename Entry, std::size_t N>
column<Entry> const *heading_at(std::array<column<Entry>, N> const &columns, int total_width, s32 x)
{
    // Ranges are half open: in the breakpoint table x = 8 is still "En" and x = 9 is "CPU". A
    // negative x, or one at or past total_width, matches nothing.
    for (std::size_t i = 0; i < N; ++i)
    {
        int const end = i + 1 < N ? columns[i + 1].start : total_width;
        if (x >= columns[i].start && x < end)
            return &columns[i];
    }
    return nullptr;
}

// Changes the caller's comparator through the reference. Clicking "Address" repeatedly gives
// ascending, descending, ascending again; moving to another column starts at ascending. A click
// outside every heading leaves the order alone.
template <typename Entry, std::size_t N>
void sort_by_heading(std::array<column<Entry>, N> const &columns, int total_width, s32 x,
                     bool (*&current)(Entry const &, Entry const &))
{
    if (column<Entry> const *const col = heading_at(columns, total_width, x))
        current = current == col->ascending ? col->descending : col->ascending;
}

// Address digits of a breakpoint's device: its program space's logical width, else 8.
int program_digits(device_t const &device)
{
    device_memory_interface const *memory;
    // The space is asked for only after has_space confirms it; a device with a memory interface
    // may still have no space 0.
    if (device.interface(memory) && memory->has_space(0))
        return memory->space_ptr(0)->logaddrchars();
    return 8;
}

// Shows a condition that is exactly the text "1" as blank and any other text unchanged.
std::string condition_field(char const *condition)
{
    return std::strcmp(condition, "1") ? std::string(condition) : std::string();
}

//-------------------------------------------------
// breakpoints
//-------------------------------------------------

using bp = debug_view_breakpoints::entry;

// Comparators for std::stable_sort, so each must be a strict ordering that gives false for equal
// entries. The descending forms swap the arguments; negating the ascending result would give true
// for equals and break that rule.
bool bp_index_asc(bp const &a, bp const &b)
{
    return a->index() < b->index();
}
bool bp_index_desc(bp const &a, bp const &b)
{
    return bp_index_asc(b, a);
}
bool bp_enabled_asc(bp const &a, bp const &b)
{
    // True only when a is disabled and b enabled, so ascending order puts disabled points first.
    return !a->enabled() && b->enabled();
}
bool bp_enabled_desc(bp const &a, bp const &b)
{
    return bp_enabled_asc(b, a);
}
bool bp_cpu_asc(bp const &a, bp const &b)
{
    // Byte order of the device tags, not the order in which the devices were enumerated.
    return std::strcmp(a->debug_interface()->device().tag(), b->debug_interface()->device().tag()) < 0;
}
bool bp_cpu_desc(bp const &a, bp const &b)
{
    return bp_cpu_asc(b, a);
}
bool bp_address_asc(bp const &a, bp const &b)
{
    return a->address() < b->address();
}
bool bp_address_desc(bp const &a, bp const &b)
{
    return bp_address_asc(b, a);
}
bool bp_condition_asc(bp const &a, bp const &b)
{
    // Compares the stored text, so a condition of "1" sorts as "1" although its field is drawn
    // blank.
    return std::strcmp(a->condition(), b->condition()) < 0;
}
bool bp_condition_desc(bp const &a, bp const &b)
{
    return bp_condition_asc(b, a);
}
bool bp_action_asc(bp const &a, bp const &b)
{
    return a->action() < b->action();
}
bool bp_action_desc(bp const &a, bp const &b)
{
    return bp_action_asc(b, a);
}

// Gives the size reported for scrolling and the right edge of the last heading. It does not cut
// rows: a long action runs on past column 80 if the window is wide enough.
constexpr int BP_WIDTH = 80;
// The starts from "Condition" onward are repeated as numbers in bp_fields, so a column moved here
// must be moved there too.
constexpr std::array<column<bp>, 6> bp_columns = {{
    {"ID", 0, bp_index_asc, bp_index_desc},
    {"En", 5, bp_enabled_asc, bp_enabled_desc},
    {"CPU", 9, bp_cpu_asc, bp_cpu_desc},
    {"Address", 31, bp_address_asc, bp_address_desc},
    {"Condition", 45, bp_condition_asc, bp_condition_desc},
    {"Action", 63, bp_action_asc, bp_action_desc},
}};

// Builds the part of the row from column 31 on, which is why each target column has 31 taken off:
// the condition starts at 45 - 31 = 14 within this text and the action at 63 - 31 = 32.
std::string bp_fields(bp const &point)
{
    char address[16];
    // Zero-padded to the device's own address width: with 4 digits, 0x12 is shown as 0012.
    std::snprintf(address, sizeof(address), "%0*X", program_digits(point->debug_interface()->device()),
                  unsigned(point->address()));
    std::string line = address;
    pad_to_length(line, 45 - 31);
    line += condition_field(point->condition());
    pad_to_length(line, 63 - 31);
    line += point->action();
    return line;
}
bool bp_enabled(bp const &point)
{
    return point->enabled();
}
int bp_index(bp const &point)
{
    return point->index();
}
device_t const &bp_device(bp const &point)
{
    return point->debug_interface()->device();
}

//-------------------------------------------------
// watchpoints
//-------------------------------------------------

using wp = debug_view_watchpoints::entry;

// The watchpoint comparators follow the same rules as those for breakpoints: strict, with
// descending made by swapping the arguments.
bool wp_index_asc(wp const &a, wp const &b)
{
    return a->index() < b->index();
}
bool wp_index_desc(wp const &a, wp const &b)
{
    return wp_index_asc(b, a);
}
bool wp_enabled_asc(wp const &a, wp const &b)
{
    return !a->enabled() && b->enabled();
}
bool wp_enabled_desc(wp const &a, wp const &b)
{
    return wp_enabled_asc(b, a);
}
bool wp_cpu_asc(wp const &a, wp const &b)
{
    return std::strcmp(a->debug_interface()->device().tag(), b->debug_interface()->device().tag()) < 0;
}
bool wp_cpu_desc(wp const &a, wp const &b)
{
    return wp_cpu_asc(b, a);
}
bool wp_space_asc(wp const &a, wp const &b)
{
    // Spaces are ordered by name, so equally named spaces of different devices sort together.
    return std::strcmp(a->space().name(), b->space().name()) < 0;
}
bool wp_space_desc(wp const &a, wp const &b)
{
    return wp_space_asc(b, a);
}
bool wp_address_asc(wp const &a, wp const &b)
{
    return a->address() < b->address();
}
bool wp_address_desc(wp const &a, wp const &b)
{
    return wp_address_asc(b, a);
}
bool wp_type_asc(wp const &a, wp const &b)
{
    // Orders by the numeric type, which for values 0 to 3 is also the order of the types table:
    // read, then write, then r/w.
    return int(a->type()) < int(b->type());
}
bool wp_type_desc(wp const &a, wp const &b)
{
    return wp_type_asc(b, a);
}
bool wp_condition_asc(wp const &a, wp const &b)
{
    return std::strcmp(a->condition(), b->condition()) < 0;
}
bool wp_condition_desc(wp const &a, wp const &b)
{
    return wp_condition_asc(b, a);
}
bool wp_action_asc(wp const &a, wp const &b)
{
    return a->action() < b->action();
}
bool wp_action_desc(wp const &a, wp const &b)
{
    return wp_action_asc(b, a);
}

constexpr int WP_WIDTH = 100;
// The starts after "Space" are repeated in wp_fields and must be changed together with it.
constexpr std::array<column<wp>, 8> wp_columns = {{
    {"ID", 0, wp_index_asc, wp_index_desc},
    {"En", 5, wp_enabled_asc, wp_enabled_desc},
    {"CPU", 9, wp_cpu_asc, wp_cpu_desc},
    {"Space", 31, wp_space_asc, wp_space_desc},
    {"Addresses", 42, wp_address_asc, wp_address_desc},
    {"Type", 60, wp_type_asc, wp_type_desc},
    {"Condition", 67, wp_condition_asc, wp_condition_desc},
    {"Action", 86, wp_action_asc, wp_action_desc},
}};

// Text from column 31 on, like bp_fields, but beginning with the space name; the later fields
// start at 11, 29, 36 and 55 within it.
std::string wp_fields(wp const &point)
{
    std::string line = point->space().name();
    pad_to_length(line, 42 - 31);
    int const digits = point->space().addrchars();
    // The end shown is the last address covered: address 0x100 with length 4 and 4 digits gives
    // 0100-0103. Two 8-digit addresses and the dash take 17 of the column's 18 characters.
    line += util::string_format("%0*X-%0*X", digits, point->address(), digits,
                                offs_t(point->address() + point->length() - 1));
    pad_to_length(line, 60 - 31);
    // The mask keeps the index inside the four-entry table whatever the type's value.
    line += types[int(point->type()) & 3];
    pad_to_length(line, 67 - 31);
    line += condition_field(point->condition());
    pad_to_length(line, 86 - 31);
    line += point->action();
    return line;
}
bool wp_enabled(wp const &point)
{
    return point->enabled();
}
int wp_index(wp const &point)
{
    return point->index();
}
device_t const &wp_device(wp const &point)
{
    return point->debug_interface()->device();
}

//-------------------------------------------------
// registerpoints
//-------------------------------------------------

using rp = debug_view_registerpoints::entry;

// A registerpoint entry is a pair: first is the device it was gathered from, second points to the
// registerpoint. The device comes from the pair here, not from the point as in the other two
// tables.
bool rp_index_asc(rp const &a, rp const &b)
{
    return a.second->index() < b.second->index();
}
bool rp_index_desc(rp const &a, rp const &b)
{
    return rp_index_asc(b, a);
}
bool rp_enabled_asc(rp const &a, rp const &b)
{
    return !a.second->enabled() && b.second->enabled();
}
bool rp_enabled_desc(rp const &a, rp const &b)
{
    return rp_enabled_asc(b, a);
}
bool rp_cpu_asc(rp const &a, rp const &b)
{
    return std::strcmp(a.first->tag(), b.first->tag()) < 0;
}
bool rp_cpu_desc(rp const &a, rp const &b)
{
    return rp_cpu_asc(b, a);
}
bool rp_condition_asc(rp const &a, rp const &b)
{
    return std::strcmp(a.second->condition(), b.second->condition()) < 0;
}
bool rp_condition_desc(rp const &a, rp const &b)
{
    return rp_condition_asc(b, a);
}
bool rp_action_asc(rp const &a, rp const &b)
{
    return a.second->action() < b.second->action();
}
bool rp_action_desc(rp const &a, rp const &b)
{
    return rp_action_asc(b, a);
}

constexpr int RP_WIDTH = 66;
// There is no address column, so "Condition" takes the place at 31 where draw_table puts the
// fields.
constexpr std::array<column<rp>, 5> rp_columns = {{
    {"ID", 0, rp_index_asc, rp_index_desc},
    {"En", 5, rp_enabled_asc, rp_enabled_desc},
    {"CPU", 9, rp_cpu_asc, rp_cpu_desc},
    {"Condition", 31, rp_condition_asc, rp_condition_desc},
    {"Action", 49, rp_action_asc, rp_action_desc},
}};

// The condition goes in as stored, so a "1" is shown here, unlike in the other two tables. The
// action starts at 49 - 31 = 18 within this text.
std::string rp_fields(rp const &point)
{
    std::string line = point.second->condition();
    pad_to_length(line, 49 - 31);
    line += point.second->action();
    return line;
}
bool rp_enabled(rp const &point)
{
    return point.second->enabled();
}
int rp_index(rp const &point)
{
    return point.second->index();
}
device_t const &rp_device(rp const &point)
{
    return *point.first;
}

} // namespace

//-------------------------------------------------
// the three views
//-------------------------------------------------

debug_view_breakpoints::debug_view_breakpoints(running_machine &machine, debug_view_osd_update_func callback,
                                               void *param)
    : debug_view(machine, VIEW_TYPE_BREAKPOINTS, std::move(callback), param), m_sort_comparator(bp_index_asc)
{
    enumerate_sources(machine, m_sources);
    // front() is valid because enumerate_sources has thrown if there were no sources. The list
    // itself is gathered from all sources, not just this one.
    m_source = m_sources.front().get();
}

// Rebuilds the sorted list from every source's device. It holds plain pointers to points owned
// elsewhere, so drawing and clicking each gather again instead of using a list that may name
// deleted points. Both use the same comparator, which is what lets a clicked row be matched to its
// point.
void debug_view_breakpoints::gather_breakpoints()
{
    m_points.clear();
    for (auto const &source : m_sources)
        for (auto const &[address, point] : source->device()->debug()->breakpoint_list())
            m_points.push_back(point.get());
    // Stable, so points that compare equal keep the order of their source and of the device's
    // list, and do not jump about between updates.
    std::stable_sort(m_points.begin(), m_points.end(), m_sort_comparator);
}

void debug_view_breakpoints::view_update()
{
    gather_breakpoints();
    // One row is added for the heading and the height is at least 10: 3 points give 10 rows, 12
    // points give 13.
    m_total_size = debug_view_xy(BP_WIDTH, std::max<s32>(s32(m_points.size()) + 1, 10));
    draw_table(m_cells, m_visible_size, m_top_left, BP_WIDTH, bp_columns, m_sort_comparator, m_points, bp_fields,
               bp_enabled, bp_index, bp_device);
}

// A click on the top visible row changes the sort; one on a point's row toggles that point. The
// position counts from the top of the whole view, not of the window, and the first argument is
// ignored.
void debug_view_breakpoints::view_click(int, debug_view_xy const &pos)
{
    if (pos.y == m_top_left.y)
        sort_by_heading(bp_columns, BP_WIDTH, pos.x, m_sort_comparator);
    else
    {
        gather_breakpoints();
        // Undoes draw_table's numbering: with the view scrolled to 4, window row 3 is pos.y = 7,
        // and 7 - 1 = 6 is the point drawn there.
        s64 const number = s64(pos.y) - 1;
        // A click on a blank row changes nothing and leaves without asking for a redraw.
        if (number < 0 || u64(number) >= m_points.size())
            return;
        // Breakpoint entries point to const objects, so the cast is needed to toggle one.
        debug_breakpoint &point = const_cast<debug_breakpoint &>(*m_points[std::size_t(number)]);
        point.setEnabled(!point.enabled());
        machine().debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
    }
    // Reached after a new sort order as well as after a toggle, as both change what the table
    // shows.
    begin_update();
    m_redraw_pending = true;
    end_update();
}

debug_view_watchpoints::debug_view_watchpoints(running_machine &machine, debug_view_osd_update_func callback,
                                               void *param)
    : debug_view(machine, VIEW_TYPE_WATCHPOINTS, std::move(callback), param), m_sort_comparator(wp_index_asc)
{
    enumerate_sources(machine, m_sources);
    m_source = m_sources.front().get();
}

// Works as gather_breakpoints does, with one more level: each device keeps a separate list of
// watchpoints for each of its spaces.
void debug_view_watchpoints::gather_watchpoints()
{
    m_points.clear();
    for (auto const &source : m_sources)
        for (auto const &space : source->device()->debug()->watchpoint_vector())
            for (auto const &point : space)
                m_points.push_back(point.get());
    std::stable_sort(m_points.begin(), m_points.end(), m_sort_comparator);
}

void debug_view_watchpoints::view_update()
{
    gather_watchpoints();
    m_total_size = debug_view_xy(WP_WIDTH, std::max<s32>(s32(m_points.size()) + 1, 10));
    draw_table(m_cells, m_visible_size, m_top_left, WP_WIDTH, wp_columns, m_sort_comparator, m_points, wp_fields,
               wp_enabled, wp_index, wp_device);
}

void debug_view_watchpoints::view_click(int, debug_view_xy const &pos)
{
    if (pos.y == m_top_left.y)
        sort_by_heading(wp_columns, WP_WIDTH, pos.x, m_sort_comparator);
    else
    {
        // Gathered again so that the row number is applied to the present list, in the order the
        // table uses.
        gather_watchpoints();
        s64 const number = s64(pos.y) - 1;
        if (number < 0 || u64(number) >= m_points.size())
            return;
        debug_watchpoint &point = *m_points[std::size_t(number)];
        point.setEnabled(!point.enabled());
    }
    begin_update();
    m_redraw_pending = true;
    end_update();
}

debug_view_registerpoints::debug_view_registerpoints(running_machine &machine, debug_view_osd_update_func callback,
                                                     void *param)
    : debug_view(machine, VIEW_TYPE_REGISTERPOINTS, std::move(callback), param), m_sort_comparator(rp_index_asc)
{
    enumerate_sources(machine, m_sources);
    m_source = m_sources.front().get();
}

// Pairs each point with its device, which the CPU column and view_click need.
void debug_view_registerpoints::gather_registerpoints()
{
    m_points.clear();
    for (auto const &source : m_sources)
        for (debug_registerpoint const &point : source->device()->debug()->registerpoint_list())
            m_points.emplace_back(source->device(), &point);
    std::stable_sort(m_points.begin(), m_points.end(), m_sort_comparator);
}

void debug_view_registerpoints::view_update()
{
    gather_registerpoints();
    m_total_size = debug_view_xy(RP_WIDTH, std::max<s32>(s32(m_points.size()) + 1, 10));
    draw_table(m_cells, m_visible_size, m_top_left, RP_WIDTH, rp_columns, m_sort_comparator, m_points, rp_fields,
               rp_enabled, rp_index, rp_device);
}

void debug_view_registerpoints::view_click(int, debug_view_xy const &pos)
{
    if (pos.y == m_top_left.y)
        sort_by_heading(rp_columns, RP_WIDTH, pos.x, m_sort_comparator);
    else
    {
        gather_registerpoints();
        s64 const number = s64(pos.y) - 1;
        if (number < 0 || u64(number) >= m_points.size())
            return;
        auto const &[device, point] = m_points[std::size_t(number)];
        // The entry's point is const, so the change goes through the owning device, which finds
        // the point by its index.
        device->debug()->registerpoint_enable(point->index(), !point->enabled());
    }
    begin_update();
    m_redraw_pending = true;
    end_update();
}
