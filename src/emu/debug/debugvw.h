// The debugger's views of the machine: text models of cells that any front end can draw.
//
// A view changes only inside batched updates: setters given the current value do nothing,
// the others mark the view and tell it (view_notify) while the batch is open, and the cells are
// recomputed once at the end of the outermost batch, every visible cell written. The host's
// callback runs at the next flush when the cells changed. The manager owns the views, in
// creation order; everything runs on the emulation thread.
//
// Sources: debugvw.cpp (the framework), debugvwtext.cpp (the console and log views),
// debugvwstate.cpp (the state view), debugvwpoints.cpp (the point lists), debugvwdisasm.cpp (the
// disassembly view), debugvwmemory.cpp (the memory view).
#ifndef ZELK_EMU_DEBUG_DEBUGVW_H
#define ZELK_EMU_DEBUG_DEBUGVW_H

#include "lib/util/coretypes.h"
#include "express.h"

#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class address_space;
class debug_breakpoint;
class debug_disasm_buffer;
class device_memory_interface;
class memory_region;
class device_state_entry;
class debug_registerpoint;
class debug_watchpoint;
class device_execute_interface;
class device_state_interface;
class device_t;
class running_machine;
class symbol_table;
struct text_buffer;

enum debug_view_type
{
    VIEW_TYPE_NONE = 0, // as a filter: every view
    VIEW_TYPE_CONSOLE = 1,
    VIEW_TYPE_STATE = 2,
    VIEW_TYPE_DISASSEMBLY = 3,
    VIEW_TYPE_MEMORY = 4,
    VIEW_TYPE_LOG = 5,
    VIEW_TYPE_BREAKPOINTS = 6,
    VIEW_TYPE_WATCHPOINTS = 7,
    VIEW_TYPE_REGISTERPOINTS = 8,

    DVT_NONE = VIEW_TYPE_NONE,
    DVT_CONSOLE = VIEW_TYPE_CONSOLE,
    DVT_STATE = VIEW_TYPE_STATE,
    DVT_DISASSEMBLY = VIEW_TYPE_DISASSEMBLY,
    DVT_MEMORY = VIEW_TYPE_MEMORY,
    DVT_LOG = VIEW_TYPE_LOG
};

enum debug_view_notification
{
    NOTIFY_VISIBLE_CHANGED = 1,
    NOTIFY_CURSOR_CHANGED = 2,
    NOTIFY_SOURCE_CHANGED = 3
};

// Keys passed to view_char; printable characters pass as themselves.
constexpr int VIEW_KEY_UP = 1;
constexpr int VIEW_KEY_DOWN = 2;
constexpr int VIEW_KEY_LEFT = 3;
constexpr int VIEW_KEY_RIGHT = 4;
constexpr int VIEW_KEY_PAGE_UP = 5;
constexpr int VIEW_KEY_PAGE_DOWN = 6;
constexpr int VIEW_KEY_HOME = 7;
constexpr int VIEW_KEY_CTRL_HOME = 8;
constexpr int VIEW_KEY_END = 9;
constexpr int VIEW_KEY_CTRL_END = 10;
constexpr int VIEW_KEY_CTRL_RIGHT = 11;
constexpr int VIEW_KEY_CTRL_LEFT = 12;

constexpr int VIEW_CLICK_LEFT = 1;
constexpr int VIEW_CLICK_MIDDLE = 3;

// Cell attributes.
constexpr u8 ATTR_NORMAL = 0x00;
constexpr u8 ATTR_CHANGED = 0x01;  // a changed value, a breakpoint line, a disabled point
constexpr u8 ATTR_SELECTED = 0x02; // the cursor
constexpr u8 ATTR_INVALID = 0x04;
constexpr u8 ATTR_DISABLED = 0x08;
constexpr u8 ATTR_SECONDARY = 0x10; // addresses, names, headings
constexpr u8 ATTR_CURRENT = 0x20;   // the line at the PC
constexpr u8 ATTR_COMMENT = 0x40;
constexpr u8 ATTR_VISITED = 0x80; // an instruction that ran while PC tracking was on

// A position (column, row) or a size (width, height), in cells.
struct debug_view_xy
{
    constexpr debug_view_xy(s32 xpos = 0, s32 ypos = 0) noexcept : x(xpos), y(ypos) {}
    constexpr bool operator==(debug_view_xy const &) const noexcept = default;
    s32 x;
    s32 y;
};

struct debug_view_char
{
    u8 ch;
    u8 attr;
    constexpr bool operator==(debug_view_char const &) const noexcept = default;
};

class debug_view;
using debug_view_osd_update_func = std::function<void(debug_view &, void *)>;

// One selectable source of a view; immutable once built.
class debug_view_source
{
public:
    debug_view_source(std::string_view name, device_t *device = nullptr) : m_name(name), m_device(device) {}
    virtual ~debug_view_source();
    debug_view_source(debug_view_source const &) = delete;
    debug_view_source &operator=(debug_view_source const &) = delete;

    char const *name() const noexcept { return m_name.c_str(); }
    device_t *device() const noexcept { return m_device; }

private:
    std::string m_name;
    device_t *m_device;
};

class debug_view
{
    friend class debug_view_manager;

public:
    virtual ~debug_view();
    debug_view(debug_view const &) = delete;
    debug_view &operator=(debug_view const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    debug_view *next() const noexcept { return m_next; }
    debug_view_type type() const noexcept { return m_type; }
    debug_view_source const *source() const noexcept { return m_source; }
    std::vector<std::unique_ptr<debug_view_source>> const &sources() const noexcept { return m_sources; }
    // The window's cells, row by row; current outside batches once the first update has run.
    std::vector<debug_view_char> const &cells() const noexcept { return m_cells; }

    // These complete any pending update first.
    debug_view_xy total_size();
    debug_view_xy visible_size();
    debug_view_xy visible_position();
    debug_view_xy cursor_position();
    bool has_cursor();
    bool cursor_visible();

    void set_visible_size(debug_view_xy size);
    void set_visible_position(debug_view_xy pos);
    void set_cursor_position(debug_view_xy pos);
    void set_cursor_visible(bool visible = true);
    virtual void set_source(debug_view_source const &source);

    // At most 255 levels: one more throws std::logic_error.
    void begin_update();
    void end_update();
    void flush_updates();
    // Runs the host's callback when the cells changed since it last ran.
    void flush_osd_updates();

    // The first source of the device, else the first source; null without sources.
    debug_view_source const *source_for_device(device_t *device) const;

    virtual void view_char(int code) { (void)code; }
    virtual void view_click(int button, debug_view_xy const &pos)
    {
        (void)button;
        (void)pos;
    }

    u8 update_depth() const noexcept { return m_update_depth; }

protected:
    debug_view(running_machine &machine, debug_view_type type, debug_view_osd_update_func callback, void *param);

    virtual void view_update() = 0;
    virtual void view_notify(debug_view_notification type) { (void)type; }

    // Scrolls so that the cursor shows, resting on the second-to-last row or column.
    void adjust_visible_x_for_cursor();
    void adjust_visible_y_for_cursor();

    debug_view *m_next = nullptr;
    debug_view_type m_type;
    debug_view_source const *m_source = nullptr;
    std::vector<std::unique_ptr<debug_view_source>> m_sources;
    debug_view_osd_update_func m_update_callback;
    void *m_callback_param;
    debug_view_xy m_visible_size{80, 10};
    debug_view_xy m_total_size{80, 10};
    debug_view_xy m_top_left{0, 0};
    debug_view_xy m_cursor_pos{0, 0};
    bool m_has_cursor = false;
    bool m_cursor_shown = false;
    bool m_needs_recompute = true;
    u8 m_update_depth = 0;
    bool m_redraw_pending = true;
    bool m_callback_pending = true;
    std::vector<debug_view_char> m_cells;
    running_machine &m_machine;
};

class debug_view_manager
{
public:
    explicit debug_view_manager(running_machine &machine) noexcept : m_machine(machine) {}
    // Destroys the views still held, the first first.
    ~debug_view_manager();
    debug_view_manager(debug_view_manager const &) = delete;
    debug_view_manager &operator=(debug_view_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Owned by the manager; an unknown type throws emu_fatalerror.
    debug_view *alloc_view(debug_view_type type, debug_view_osd_update_func callback, void *param);
    // A view not in the list is left alone.
    void free_view(debug_view &view);
    debug_view *first_view() const noexcept { return m_views.empty() ? nullptr : m_views.front().get(); }

    // Recomputes every view of the type (every view for VIEW_TYPE_NONE), or every other.
    void update_all(debug_view_type type = VIEW_TYPE_NONE) noexcept;
    void update_all_except(debug_view_type type = VIEW_TYPE_NONE) noexcept;
    void flush_osd_updates() noexcept;

private:
    running_machine &m_machine;
    std::vector<std::unique_ptr<debug_view>> m_views; // in creation order, linked through m_next
};

// The address expression a view follows: a rejected text keeps the previous parse in force
// while text() shows it; an evaluation error keeps the previous value.
class debug_view_expression
{
public:
    explicit debug_view_expression(running_machine &machine);
    ~debug_view_expression();

    bool dirty() const noexcept { return m_dirty; }
    u64 value() const noexcept { return m_value; }
    std::string const &text() const noexcept { return m_text; }
    symbol_table &context() const noexcept { return m_parsed.symbols(); }
    parsed_expression &parsed() noexcept { return m_parsed; }

    void set_default_base(int base) noexcept
    {
        m_parsed.set_default_base(base);
        m_dirty = true;
    }
    void set_text(std::string_view text);
    // Null: the debugger's global symbols.
    void set_context(symbol_table *context);

    // True when the text was dirty or the value changed.
    bool recompute();

private:
    running_machine &m_machine;
    bool m_dirty = true;
    u64 m_value = 0;
    parsed_expression m_parsed;
    std::string m_text = "0";
};

// A view of one of the console's text buffers: it follows the end, or stays on the line at its
// top (by sequence number) once the front end scrolls back.
class debug_view_textbuf : public debug_view
{
public:
    // Empties the buffer and follows the end again.
    void clear();
    bool following_end() const noexcept { return m_following_end; }

protected:
    debug_view_textbuf(running_machine &machine, debug_view_type type, debug_view_osd_update_func callback, void *param,
                       text_buffer &textbuf);

    void view_update() override;
    void view_notify(debug_view_notification type) override;

private:
    text_buffer &m_textbuf;
    bool m_following_end = true;
    u32 m_top_seqnum = 0;
    bool m_updated = false; // the total height is the buffer's
};

class debug_view_console : public debug_view_textbuf
{
    friend class debug_view_manager;

    debug_view_console(running_machine &machine, debug_view_osd_update_func callback, void *param);
};

class debug_view_log : public debug_view_textbuf
{
    friend class debug_view_manager;

    debug_view_log(running_machine &machine, debug_view_osd_update_func callback, void *param);
};

// The registers of a device with a state interface, with the cycle counter, the screens' beam
// positions and frames and the flags above them. A row is marked changed while its value differs
// from the one before the device's last run.
class debug_view_state_source : public debug_view_source
{
public:
    debug_view_state_source(std::string_view name, device_t &device);

    device_state_interface *m_state_interface;
    device_execute_interface *m_execute_interface;
};

class debug_view_state : public debug_view
{
    friend class debug_view_manager;

public:
    static constexpr int REG_DIVIDER = -10;
    static constexpr int REG_CYCLES = -11;
    static constexpr int REG_BEAMX = -12; // -12 - k for screen k
    static constexpr int REG_BEAMY = -20; // -20 - k
    static constexpr int REG_FRAME = -28; // -28 - k
    static constexpr int MAX_SCREENS = 8;

    struct state_item
    {
        state_item(int index, std::string_view name, u8 valuechars)
            : m_index(index), m_value_chars(valuechars), m_symbol(name)
        {
        }
        bool changed() const noexcept { return m_last_value != m_current_value; }
        void update(u64 newval, bool save) noexcept
        {
            if (save)
                m_last_value = m_current_value;
            m_current_value = newval;
        }

        u64 m_last_value = 0;
        u64 m_current_value = 0;
        int m_index;
        u8 m_value_chars;
        std::string m_symbol;
    };

    void reset() { m_items.clear(); }
    std::vector<state_item> const &items() const noexcept { return m_items; }
    s32 divider() const noexcept { return m_divider; }

protected:
    void view_update() override;
    void view_notify(debug_view_notification type) override;

private:
    debug_view_state(running_machine &machine, debug_view_osd_update_func callback, void *param);
    void recompute();

    s32 m_divider = 0;
    u64 m_last_update = 0;
    std::vector<state_item> m_items;
};

// Memory of an address space, a region or a saved item, as rows of address, data chunks (hex,
// octal or floating point) and ASCII, edited digit by digit.
class debug_view_memory_source : public debug_view_source
{
public:
    debug_view_memory_source(std::string_view name, address_space &space);
    debug_view_memory_source(std::string_view name, memory_region &region);
    debug_view_memory_source(std::string_view name, void *base, u32 element_size, u32 num_elements, u32 num_blocks,
                             u32 block_stride);

    address_space *m_space = nullptr;
    device_memory_interface *m_memory_interface = nullptr;
    void *m_base = nullptr;
    u32 m_block_length = 0;
    u32 m_block_count = 0;
    u32 m_block_stride = 0;
    u32 m_offset_xor = 0;
    bool m_big_endian = false;
    u8 m_preferred_size = 1;
};

class debug_view_memory : public debug_view
{
    friend class debug_view_manager;

public:
    enum data_format
    {
        HEX_8_BIT = 1,
        HEX_16_BIT = 2,
        HEX_32_BIT = 4,
        HEX_64_BIT = 8,
        FLOAT_32_BIT = 9,
        FLOAT_64_BIT = 10,
        FLOAT_80_BIT = 11,
        OCTAL_8_BIT = 12,
        OCTAL_16_BIT = 13,
        OCTAL_32_BIT = 14,
        OCTAL_64_BIT = 15
    };

    struct chunk_layout
    {
        u8 bytes;
        u8 spacing;
        u8 shift[28];
    };
    static chunk_layout const s_memory_pos_table[16];

    std::string const &expression() const noexcept { return m_expression.text(); }
    u32 chunks_per_row() const noexcept { return m_chunks_per_row; }
    data_format get_data_format() const noexcept { return m_data_format; }
    bool reverse() const noexcept { return m_reverse; }
    bool ascii() const noexcept { return m_ascii; }
    bool physical() const noexcept { return m_physical; }
    int address_radix() const noexcept { return m_address_radix; }

    void set_expression(std::string const &expression);
    void set_chunks_per_row(u32 rowchunks);
    void set_data_format(data_format format);
    void set_reverse(bool reverse);
    void set_ascii(bool ascii);
    void set_physical(bool physical);
    void set_address_radix(int radix);

    void view_char(int code) override;
    void view_click(int button, debug_view_xy const &pos) override;

protected:
    void view_update() override;
    void view_notify(debug_view_notification type) override;

private:
    struct cursor_pos
    {
        offs_t m_address;
        u8 m_shift;
    };
    struct column
    {
        s32 m_pos;
        s32 m_width;
    };

    debug_view_memory(running_machine &machine, debug_view_osd_update_func callback, void *param);
    void enumerate_sources();
    debug_view_memory_source const &source() const { return static_cast<debug_view_memory_source const &>(*m_source); }
    chunk_layout const &layout() const { return s_memory_pos_table[m_data_format]; }
    u8 first_shift() const { return layout().shift[0] & 0x7f; }

    cursor_pos get_cursor_pos(debug_view_xy const &cursor) const;
    void set_cursor_pos(cursor_pos pos);
    bool needs_recompute();
    void recompute();
    void generate_row(debug_view_char *row, s32 width, s64 origin, offs_t address);
    bool read(u8 size, offs_t address, u64 &data);
    bool read_raw_byte(offs_t offset, u8 &data) const;
    bool read_raw(u8 size, offs_t offset, u64 &data) const;
    bool read_chunk(offs_t address, int chunknum, u64 &chunkdata);
    bool read_float80(offs_t address, u8 (&bytes)[10]);
    void write(u8 size, offs_t address, u64 data);
    void write_raw(u8 size, offs_t offset, u64 data);
    bool write_digit(offs_t address, u8 shift, u8 data);
    void set_chunk_format_for_source();
    template <typename Store> void keep_cursor_while(Store &&store);

    debug_view_expression m_expression;
    u32 m_chunks_per_row = 16;
    u8 m_chunk_bytes = 1;
    u8 m_chunk_units = 1;
    data_format m_data_format = HEX_8_BIT;
    bool m_reverse = false;
    bool m_ascii = true;
    bool m_physical = false;
    bool m_editable = true;
    u8 m_digit_bits = 4;
    u8 m_address_radix = 16;
    offs_t m_max_address = 0;
    u32 m_row_bytes = 16;
    u32 m_row_offset = 0;
    std::string m_address_format;
    column m_columns[3] = {{0, 10}, {10, 0}, {0, 0}};
};

// 80-bit extended values (8-byte significand, then the sign and exponent word, little-endian)
// as the host converts them to double; raises no floating-point exception.
double extended80_to_double(u8 const (&bytes)[10]);

// A window onto 1000 disassembled lines of a processor, from an address expression or kept
// around the PC ("curpc"), with the PC, breakpoint, visited and cursor lines marked.
enum disasm_right_column
{
    RIGHT_COLUMN_NONE = 0,
    RIGHT_COLUMN_RAW = 1,
    RIGHT_COLUMN_ENCRYPTED = 2,
    RIGHT_COLUMN_COMMENTS = 3
};

class debug_view_disasm_source : public debug_view_source
{
public:
    debug_view_disasm_source(std::string_view name, device_t &device);

    address_space *m_space;
    address_space *m_decrypted_space;
    device_state_entry const *m_pc_entry;
};

class debug_view_disasm : public debug_view
{
    friend class debug_view_manager;

public:
    static constexpr int DASM_LINES = 1000;
    ~debug_view_disasm() override;

    struct dasm_line
    {
        offs_t m_address = 0;
        offs_t m_size = 0;
        std::string m_dasm;
        bool m_is_pc = false;
    };

    std::string const &expression() const noexcept { return m_expression.text(); }
    disasm_right_column right_column() const noexcept { return m_right_column; }
    u32 backward_steps() const noexcept { return m_backward_steps; }
    u32 disasm_width() const noexcept { return m_dasm_width; }
    std::vector<dasm_line> const &lines() const noexcept { return m_lines; }

    void set_expression(std::string const &expression);
    void set_right_column(disasm_right_column contents);
    void set_backward_steps(u32 steps);
    void set_disasm_width(u32 width);
    offs_t selected_address();
    void set_selected_address(offs_t address);
    int address_position(offs_t address) const;

    void set_source(debug_view_source const &source) override;
    void view_char(int code) override;
    void view_click(int button, debug_view_xy const &pos) override;

protected:
    void view_update() override;
    void view_notify(debug_view_notification type) override;

private:
    debug_view_disasm(running_machine &machine, debug_view_osd_update_func callback, void *param);
    void follow_source();
    offs_t current_pc() const;
    static offs_t disassemble_line(debug_disasm_buffer const &buffer, offs_t address, dasm_line &line);
    void generate_from(offs_t address);
    bool generate_around(offs_t pc);
    void draw(offs_t pc);
    template <typename Change> void change_and_redraw(bool recompute, Change &&change);
    // One reader per update, shared by generating and completing the lines.
    debug_disasm_buffer const &reader();

    std::unique_ptr<debug_disasm_buffer> m_reader;
    disasm_right_column m_right_column = RIGHT_COLUMN_RAW;
    u32 m_backward_steps = 3;
    u32 m_dasm_width = 50;
    offs_t m_previous_pc = 1;
    debug_view_expression m_expression;
    std::vector<dasm_line> m_lines;
};

// The machine's points of one kind as a table sorted by the clicked heading (again: reversed); a
// click on a row switches its point.
template <typename Entry> class debug_view_point_list : public debug_view
{
public:
    using entry = Entry;
    using comparator = bool (*)(entry const &, entry const &);

protected:
    debug_view_point_list(running_machine &machine, debug_view_type type, debug_view_osd_update_func callback,
                          void *param);
    void view_update() override;
    void view_click(int button, debug_view_xy const &pos) override;

private:
    // Gathers the points in source order, then each device's own order, and sorts as many as
    // the first count rows need.
    void gather_points(std::size_t count);

    comparator m_sort_comparator;
    std::vector<std::pair<entry, std::size_t>> m_points; // with the gathering position, which breaks ties
};

extern template class debug_view_point_list<debug_breakpoint const *>;
extern template class debug_view_point_list<debug_watchpoint *>;
extern template class debug_view_point_list<std::pair<device_t *, debug_registerpoint const *>>;

class debug_view_breakpoints : public debug_view_point_list<debug_breakpoint const *>
{
    friend class debug_view_manager;
    debug_view_breakpoints(running_machine &machine, debug_view_osd_update_func callback, void *param);
};

class debug_view_watchpoints : public debug_view_point_list<debug_watchpoint *>
{
    friend class debug_view_manager;
    debug_view_watchpoints(running_machine &machine, debug_view_osd_update_func callback, void *param);
};

class debug_view_registerpoints : public debug_view_point_list<std::pair<device_t *, debug_registerpoint const *>>
{
    friend class debug_view_manager;
    debug_view_registerpoints(running_machine &machine, debug_view_osd_update_func callback, void *param);
};

#endif
