// The memory view. Address spaces are read and written through the expression's symbol table
// with side effects disabled; regions and saved items in host memory, never outside them.
#include "debugvw.h"

#include "debugcpu.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cfloat>
#include <cstring>
#include <new>

static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

namespace
{

constexpr int TRANSLATE_READ_DEBUG = 8;

} // namespace

debug_view_memory::chunk_layout const debug_view_memory::s_memory_pos_table[16] = {
    {0, 0, {0}},
    {1, 3, {0x04, 0x00, 0x80}},
    {2, 6, {0x8c, 0x0c, 0x08, 0x04, 0x00, 0x80}},
    {0, 0, {0}},
    {4, 12, {0x9c, 0x9c, 0x1c, 0x18, 0x14, 0x10, 0x0c, 0x08, 0x04, 0x00, 0x80, 0x80}},
    {0, 0, {0}},
    {0, 0, {0}},
    {0, 0, {0}},
    {8, 24, {0xbc, 0xbc, 0xbc, 0xbc, 0x3c, 0x38, 0x34, 0x30, 0x2c, 0x28, 0x24, 0x20,
             0x1c, 0x18, 0x14, 0x10, 0x0c, 0x08, 0x04, 0x00, 0x80, 0x80, 0x80, 0x80}},
    {4, 16, {0}},
    {8, 32, {0}},
    {10, 32, {0}},
    {1, 4, {0x06, 0x03, 0x00, 0x80}},
    {2, 8, {0x8f, 0x0f, 0x0c, 0x09, 0x06, 0x03, 0x00, 0x80}},
    {4, 15, {0x9e, 0x9e, 0x1e, 0x1b, 0x18, 0x15, 0x12, 0x0f, 0x0c, 0x09, 0x06, 0x03, 0x00, 0x80, 0x80}},
    {8, 28, {0xbf, 0xbf, 0xbf, 0x3f, 0x3c, 0x39, 0x36, 0x33, 0x30, 0x2d, 0x2a, 0x27, 0x24, 0x21,
             0x1e, 0x1b, 0x18, 0x15, 0x12, 0x0f, 0x0c, 0x09, 0x06, 0x03, 0x00, 0x80, 0x80, 0x80}},
};

double extended80_to_double(u8 const (&bytes)[10])
{
    long double value;
    std::memset(&value, 0, sizeof(value));
    std::memcpy(&value, bytes, 10);
    std::fenv_t env;
    std::feholdexcept(&env);
    double const result = double(value);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&env);
    return result;
}

//-------------------------------------------------
// sources
//-------------------------------------------------

debug_view_memory_source::debug_view_memory_source(std::string_view name, address_space &space)
    : debug_view_source(name, &space.device()), m_space(&space), m_memory_interface(&space.memory()),
      m_big_endian(space.endianness() == endianness_t::big), m_preferred_size(u8(space.data_width() / 8))
{
}

debug_view_memory_source::debug_view_memory_source(std::string_view name, memory_region &region)
    : debug_view_source(name), m_base(region.base()), m_block_length(region.bytes()), m_block_count(1),
      m_offset_xor(region.endianness() == endianness_t::big ? region.bytewidth() - 1u : 0u),
      m_big_endian(region.endianness() == endianness_t::big),
      m_preferred_size(u8(std::min<unsigned>(region.bytewidth(), 8)))
{
}

debug_view_memory_source::debug_view_memory_source(std::string_view name, void *base, u32 element_size,
                                                   u32 num_elements, u32 num_blocks, u32 block_stride)
    : debug_view_source(name), m_base(base), m_block_length(element_size * num_elements), m_block_count(num_blocks),
      m_block_stride(block_stride), m_preferred_size(u8(std::min<u32>(element_size, 8)))
{
}

debug_view_memory::debug_view_memory(running_machine &machine, debug_view_osd_update_func callback, void *param)
    : debug_view(machine, VIEW_TYPE_MEMORY, std::move(callback), param), m_expression(machine)
{
    enumerate_sources();
    if (m_sources.empty())
        throw std::bad_alloc();
    m_has_cursor = true;
}

void debug_view_memory::enumerate_sources()
{
    m_sources.clear();
    m_source = nullptr;
    for (device_memory_interface &memory :
         device_interface_enumerator<device_memory_interface>(machine().root_device()))
        for (int spacenum = 0; spacenum < memory.max_space_count(); ++spacenum)
            if (address_space *const space = memory.space_ptr(spacenum))
                m_sources.push_back(std::make_unique<debug_view_memory_source>(
                    util::string_format("%s '%s' %s space memory", memory.device().name(), memory.device().tag(),
                                        space->name()),
                    *space));
    for (auto const &[name, region] : machine().memory().regions())
        m_sources.push_back(
            std::make_unique<debug_view_memory_source>(util::string_format("Region '%s'", name), *region));
    std::size_t const first_item = m_sources.size();
    save_manager &save = machine().save();
    for (int itemnum = 0; itemnum < save.registration_count(); ++itemnum)
    {
        void *base;
        u32 valsize, valcount, blockcount, stride;
        char const *const name = save.indexed_item(itemnum, base, valsize, valcount, blockcount, stride);
        if (!name || std::strncmp(name, "timer/", 6) == 0)
            continue;
        m_sources.push_back(
            std::make_unique<debug_view_memory_source>(name, base, valsize, valcount, blockcount, stride));
    }
    std::stable_sort(m_sources.begin() + std::ptrdiff_t(first_item), m_sources.end(),
                     [](auto const &a, auto const &b) { return std::strcmp(a->name(), b->name()) < 0; });
    if (!m_sources.empty())
        set_source(*m_sources.front());
}

//-------------------------------------------------
// notifications and setters
//-------------------------------------------------

void debug_view_memory::set_chunk_format_for_source()
{
    debug_view_memory_source const &src = source();
    u8 const preferred = std::max<u8>(src.m_preferred_size, 1);
    m_chunks_per_row = std::max<u32>(m_chunk_bytes * m_chunks_per_row / preferred, 1);
    m_chunk_bytes = std::min<u8>(preferred, 8);
    // Chunks of 3, 5, 6 or 7 bytes have no layout: such sources show single bytes.
    if (m_chunk_bytes != 1 && m_chunk_bytes != 2 && m_chunk_bytes != 4 && m_chunk_bytes != 8)
        m_chunk_bytes = 1;
    bool const octal = src.m_space && src.m_space->is_octal();
    static constexpr data_format octal_formats[9] = {HEX_8_BIT, OCTAL_8_BIT, OCTAL_16_BIT, HEX_8_BIT,   OCTAL_32_BIT,
                                                     HEX_8_BIT, HEX_8_BIT,   HEX_8_BIT,    OCTAL_64_BIT};
    m_data_format = octal ? octal_formats[m_chunk_bytes] : data_format(m_chunk_bytes);
    m_digit_bits = octal ? 3 : 4;
    // A hex or octal format edits again, as set_data_format makes it.
    m_editable = true;
    m_has_cursor = true;
    m_chunk_units = src.m_space ? u8(src.m_space->byte_to_address(m_chunk_bytes)) : m_chunk_bytes;
    m_expression.set_context(src.m_space ? &src.m_space->device().debug()->symtable() : nullptr);
    m_address_radix = octal ? 8 : 16;
    m_expression.set_default_base(m_address_radix);
}

void debug_view_memory::view_notify(debug_view_notification type)
{
    if (type == NOTIFY_CURSOR_CHANGED)
        set_cursor_pos(get_cursor_pos(m_cursor_pos));
    else if (type == NOTIFY_SOURCE_CHANGED)
        set_chunk_format_for_source();
}

template <typename Store> void debug_view_memory::keep_cursor_while(Store &&store)
{
    begin_update();
    cursor_pos const pos = get_cursor_pos(m_cursor_pos);
    store();
    m_needs_recompute = true;
    m_redraw_pending = true;
    recompute();
    set_cursor_pos(pos);
    end_update();
}

void debug_view_memory::set_expression(std::string const &expression)
{
    begin_update();
    m_expression.set_text(expression);
    m_needs_recompute = true;
    m_redraw_pending = true;
    end_update();
}

void debug_view_memory::set_chunks_per_row(u32 rowchunks)
{
    if (rowchunks == 0)
        return;
    keep_cursor_while([&] { m_chunks_per_row = rowchunks; });
}

void debug_view_memory::set_reverse(bool reverse)
{
    keep_cursor_while([&] { m_reverse = reverse; });
}

void debug_view_memory::set_ascii(bool ascii)
{
    keep_cursor_while([&] { m_ascii = ascii; });
}

void debug_view_memory::set_physical(bool physical)
{
    keep_cursor_while([&] { m_physical = physical; });
}

void debug_view_memory::set_address_radix(int radix)
{
    if (radix != 8 && radix != 10 && radix != 16)
        return;
    keep_cursor_while(
        [&]
        {
            m_address_radix = u8(radix);
            m_expression.set_default_base(radix);
        });
}

void debug_view_memory::set_data_format(data_format format)
{
    if (unsigned(format) > 15 || s_memory_pos_table[format].bytes == 0 || format == m_data_format)
        return;
    begin_update();
    cursor_pos pos = get_cursor_pos(m_cursor_pos);
    chunk_layout const &newlayout = s_memory_pos_table[format];
    bool const big = source().m_big_endian;
    auto const resize = [&]
    {
        m_chunk_bytes = newlayout.bytes;
        m_chunk_units = source().m_space ? u8(source().m_space->byte_to_address(m_chunk_bytes)) : m_chunk_bytes;
        m_chunks_per_row = m_row_bytes < m_chunk_bytes ? 1 : m_row_bytes / m_chunk_bytes;
    };
    if (m_data_format <= 8 && format <= 8)
    {
        u32 const k = pos.m_shift / 8;
        offs_t const byte = pos.m_address + (big ? k ^ (m_chunk_bytes - 1u) : k);
        u8 const bit = pos.m_shift % 8;
        resize();
        u32 const index = byte % m_chunk_bytes;
        pos.m_address = byte - index;
        pos.m_shift = u8(bit + 8 * (big ? index ^ (m_chunk_bytes - 1u) : index));
    }
    else
    {
        if (format <= 8)
        {
            m_has_cursor = m_editable = true;
            m_digit_bits = 4;
        }
        else if (format <= FLOAT_80_BIT)
        {
            m_has_cursor = m_cursor_shown = m_editable = false;
            m_digit_bits = 0;
        }
        else
        {
            m_has_cursor = m_editable = true;
            m_digit_bits = 3;
        }
        resize();
        pos.m_address -= pos.m_address % m_chunk_bytes;
        pos.m_shift = newlayout.shift[0] & 0x7f;
    }
    m_data_format = format;
    m_redraw_pending = true;
    m_needs_recompute = true;
    recompute();
    set_cursor_pos(pos);
    end_update();
}

//-------------------------------------------------
// layout
//-------------------------------------------------

bool debug_view_memory::needs_recompute()
{
    bool const previous = m_needs_recompute;
    if (!m_expression.dirty())
    {
        m_needs_recompute = false;
        return previous;
    }
    m_expression.recompute();
    offs_t v = offs_t(m_expression.value());
    if (address_space *const space = source().m_space)
        v = space->address_to_byte(v & (m_physical ? space->addrmask() : space->logaddrmask()));
    m_row_offset = v % m_row_bytes;
    m_top_left.y = s32(std::min<u64>(v / m_row_bytes, u64(std::max(m_total_size.y - 1, 0))));
    set_cursor_pos({v, first_shift()});
    m_needs_recompute = false;
    return true;
}

void debug_view_memory::recompute()
{
    cursor_pos const pos = get_cursor_pos(m_cursor_pos);
    debug_view_memory_source const &src = source();
    u64 maxbyte;
    int digits;
    if (address_space *const space = src.m_space)
    {
        m_max_address = m_physical ? space->addrmask() : space->logaddrmask();
        maxbyte = space->address_to_byte(m_max_address);
        if (space->addr_shift() < 0)
            maxbyte |= (u64(1) << -space->addr_shift()) - 1;
        int const width = m_physical ? space->addr_width() : space->logaddr_width();
        digits = m_address_radix == 8 ? (width + 2) / 3 : (m_physical ? space->addrchars() : space->logaddrchars());
    }
    else
    {
        m_max_address = src.m_block_length * src.m_block_count - 1;
        maxbyte = m_max_address;
        digits = int(util::string_format(m_address_radix == 8 ? "%o" : "%X", m_max_address).size());
    }

    if (m_address_radix == 10)
        m_address_format = m_reverse ? "%-10d" : "%10d";
    else if (m_address_radix == 16)
        m_address_format = m_reverse ? util::string_format("%%0%dX%*s", digits, std::max(8 - digits, 0), "")
                                     : util::string_format("%*s%%0%dX", std::max(8 - digits, 0), "", digits);
    else
        m_address_format = m_reverse ? util::string_format("%%0%do%*s", digits, std::max(11 - digits, 0), "")
                                     : util::string_format("%*s%%0%do", std::max(11 - digits, 0), "", digits);

    m_row_bytes = u32(m_chunk_bytes) * m_chunks_per_row;
    m_expression.recompute();
    offs_t start = offs_t(m_expression.value());
    if (src.m_space)
        start = src.m_space->address_to_byte(start);
    m_row_offset = start % m_row_bytes;

    s32 const widths[3] = {m_address_radix == 10  ? 12
                           : m_address_radix == 8 ? 13
                                                  : 10,
                           s32(layout().spacing) * s32(m_chunks_per_row) + 2, m_ascii ? s32(m_row_bytes) + 2 : 0};
    for (int c = 0; c < 3; ++c)
        m_columns[c].m_width = widths[c];
    int const order[3] = {m_reverse ? 2 : 0, 1, m_reverse ? 0 : 2};
    s32 x = 0;
    for (int const c : order)
    {
        m_columns[c].m_pos = x;
        x += m_columns[c].m_width;
    }
    m_total_size.x = x;
    m_total_size.y = s32(std::min<u64>((maxbyte + m_row_bytes - m_row_offset) / m_row_bytes, u64(INT32_MAX)));
    set_cursor_pos(pos);
}

//-------------------------------------------------
// cursor
//-------------------------------------------------

debug_view_memory::cursor_pos debug_view_memory::get_cursor_pos(debug_view_xy const &cursor) const
{
    chunk_layout const &pos = layout();
    offs_t const base = m_row_offset + offs_t(cursor.y) * m_chunk_bytes * m_chunks_per_row;
    s32 x = cursor.x - m_columns[1].m_pos - 1;
    u32 chunk;
    u8 shift;
    if (pos.shift[0] != 0)
    {
        if (x < 0)
        {
            chunk = 0;
            shift = pos.shift[0];
        }
        else
        {
            x = std::min<s32>(x, s32(pos.spacing * m_chunks_per_row) - 1);
            chunk = u32(x) / pos.spacing;
            shift = pos.shift[u32(x) % pos.spacing];
        }
    }
    else
    {
        chunk = std::min<u32>(u32(std::max(x, 0)) / std::max<u8>(pos.spacing, 1), m_chunks_per_row - 1);
        shift = 0;
    }
    if (m_reverse)
        chunk = m_chunks_per_row - 1 - chunk;
    return {base + chunk * m_chunk_bytes, u8(shift & 0x7f)};
}

void debug_view_memory::set_cursor_pos(cursor_pos pos)
{
    chunk_layout const &layoutpos = layout();
    offs_t const a = std::max<offs_t>(pos.m_address, m_row_offset) - m_row_offset;
    u32 const y = a / m_row_bytes;
    u32 chunk = (a % m_row_bytes) / m_chunk_bytes;
    if (m_reverse)
        chunk = m_chunks_per_row - 1 - chunk;
    s64 x = s64(m_columns[1].m_pos) + 1 + s64(chunk) * layoutpos.spacing;
    if (m_digit_bits)
    {
        int index = layoutpos.spacing;
        for (int i = 0; i < layoutpos.spacing; ++i)
            if (layoutpos.shift[i] == pos.m_shift)
            {
                index = i;
                break;
            }
        x += index;
    }
    m_cursor_pos.x = s32(std::min<s64>(x, m_total_size.x));
    m_cursor_pos.y = s32(std::min<s64>(y, m_total_size.y));
    adjust_visible_x_for_cursor();
    adjust_visible_y_for_cursor();
}

//-------------------------------------------------
// drawing
//-------------------------------------------------

namespace
{

char ascii_of(u8 byte)
{
    if (byte == 0x09)
        return ' ';
    if (byte == 0xad)
        return '-';
    if (byte < 0x20 || (byte >= 0x7f && byte <= 0x9f))
        return '.';
    return char(byte);
}

} // namespace

void debug_view_memory::view_update()
{
    if (needs_recompute())
        recompute();

    s32 const width = std::max(m_visible_size.x, 0);
    s32 const height = std::max(m_visible_size.y, 0);
    for (s32 row = 0; row < height; ++row)
    {
        debug_view_char *const dest = &m_cells[std::size_t(row) * std::size_t(width)];
        s64 const y = s64(m_top_left.y) + row;
        for (s32 c = 0; c < width; ++c)
        {
            s64 const x = s64(m_top_left.x) + c;
            bool const data = x >= m_columns[1].m_pos && x < m_columns[1].m_pos + m_columns[1].m_width;
            u8 attr = data ? ATTR_NORMAL : ATTR_SECONDARY;
            if (data && m_cursor_shown && x == m_cursor_pos.x && y == m_cursor_pos.y)
                attr = ATTR_SELECTED;
            dest[c] = {u8(' '), attr};
        }
        if (y < m_total_size.y)
        {
            offs_t address = offs_t(u64(y) * m_row_bytes + m_row_offset);
            if (source().m_space)
                address = source().m_space->byte_to_address(address);
            generate_row(dest, width, -s64(m_top_left.x), address);
        }
    }
}

void debug_view_memory::generate_row(debug_view_char *row, s32 width, s64 origin, offs_t address)
{
    auto const put = [row, width, origin](s64 column, char ch)
    {
        s64 const cell = origin + column;
        if (cell >= 0 && cell < width)
            row[cell].ch = u8(ch);
    };

    std::string const text = util::string_format(m_address_format, address);
    for (s64 i = 0; i < s64(text.size()) && i < m_columns[0].m_width - 1; ++i)
        put(m_columns[0].m_pos + 1 + i, text[std::size_t(i)]);

    chunk_layout const &pos = layout();
    std::string ascii;
    for (u32 i = 0; i < m_chunks_per_row; ++i)
    {
        u32 const slot = m_reverse ? m_chunks_per_row - 1 - i : i;
        s64 const start = s64(m_columns[1].m_pos) + 1 + s64(slot) * pos.spacing;
        if (m_digit_bits)
        {
            u64 value = 0;
            bool const mapped = read_chunk(address, int(i), value);
            for (int p = 0; p < pos.spacing; ++p)
            {
                u8 const shift = pos.shift[p];
                if (!(shift & 0x80))
                    put(start + p, mapped ? "0123456789ABCDEF"[(value >> shift) & ((1u << m_digit_bits) - 1)] : '*');
            }
            for (int b = m_chunk_bytes - 1; b >= 0; --b)
                ascii += mapped ? ascii_of(u8(value >> (8 * b))) : '.';
        }
        else
        {
            offs_t const chunkaddress = address + i * m_chunk_units;
            std::string valuetext;
            bool mapped;
            u8 bytes[10] = {};
            if (m_data_format == FLOAT_80_BIT)
            {
                mapped = read_float80(chunkaddress, bytes);
                if (mapped)
                    valuetext = util::string_format("%.24g", extended80_to_double(bytes));
                for (int b = 9; b >= 0; --b)
                    ascii += mapped ? ascii_of(bytes[b]) : '.';
            }
            else
            {
                u64 value = 0;
                mapped = read(m_chunk_bytes, chunkaddress, value);
                if (mapped)
                {
                    if (m_data_format == FLOAT_32_BIT)
                    {
                        u32 const raw = u32(value);
                        float f;
                        std::memcpy(&f, &raw, sizeof(f));
                        valuetext = util::string_format("%.8g", double(f));
                    }
                    else
                    {
                        double d;
                        std::memcpy(&d, &value, sizeof(d));
                        valuetext = util::string_format("%.24g", d);
                    }
                }
                for (int b = m_chunk_bytes - 1; b >= 0; --b)
                    ascii += mapped ? ascii_of(u8(value >> (8 * b))) : '.';
            }
            if (!mapped)
                valuetext = "*";
            for (int p = 0; p < pos.spacing; ++p)
                put(start + p, p < int(valuetext.size()) ? valuetext[std::size_t(p)] : ' ');
        }
    }
    if (m_columns[2].m_width)
        for (std::size_t i = 0; i < ascii.size(); ++i)
            put(m_columns[2].m_pos + 1 + s64(i), ascii[i]);
}

//-------------------------------------------------
// memory access
//-------------------------------------------------

bool debug_view_memory::read_raw_byte(offs_t offset, u8 &data) const
{
    debug_view_memory_source const &src = source();
    u64 const o = offset ^ src.m_offset_xor;
    if (!src.m_base || o >= u64(src.m_block_length) * src.m_block_count)
        return false;
    u64 const location = (o / src.m_block_length) * src.m_block_stride + (o % src.m_block_length);
    data = static_cast<u8 const *>(src.m_base)[location];
    return true;
}

// Bytes beyond the source read as 0; the chunk is mapped when any half is.
bool debug_view_memory::read_raw(u8 size, offs_t offset, u64 &data) const
{
    if (size == 1)
    {
        u8 byte = 0;
        bool const mapped = read_raw_byte(offset, byte);
        data = byte;
        return mapped;
    }
    u8 const half = size / 2;
    u64 first = 0, second = 0;
    bool const a = read_raw(half, offset, first);
    bool const b = read_raw(half, offset + half, second);
    data = source().m_big_endian ? (first << (8 * half)) | second : (second << (8 * half)) | first;
    return a || b;
}

bool debug_view_memory::read(u8 size, offs_t address, u64 &data)
{
    debug_view_memory_source const &src = source();
    if (address_space *const space = src.m_space)
    {
        running_machine::side_effects_disabler const disabler(&machine(), true);
        data = ~u64(0);
        if (address > m_max_address)
            return false;
        offs_t translated = address;
        if (!m_physical && !space->memory().memory_translate(space->spacenum(), TRANSLATE_READ_DEBUG, translated))
            return false;
        data = m_expression.context().read_memory(*space, address, size, !m_physical);
        return true;
    }
    return read_raw(size, address, data);
}

bool debug_view_memory::read_float80(offs_t address, u8 (&bytes)[10])
{
    bool const big = source().m_big_endian;
    u64 significand = 0, word = 0;
    offs_t const units8 = source().m_space ? source().m_space->byte_to_address(8) : 8;
    offs_t const units2 = source().m_space ? source().m_space->byte_to_address(2) : 2;
    bool const a = read(8, big ? address + units2 : address, significand);
    bool const b = read(2, big ? address : address + units8, word);
    for (int i = 0; i < 8; ++i)
        bytes[i] = u8(significand >> (8 * i));
    bytes[8] = u8(word);
    bytes[9] = u8(word >> 8);
    return a && b;
}

bool debug_view_memory::read_chunk(offs_t address, int chunknum, u64 &chunkdata)
{
    debug_view_memory_source const &src = source();
    if (address_space *const space = src.m_space)
    {
        offs_t const chunkaddress = address + space->byte_to_address(u32(chunknum) * m_chunk_bytes);
        if (space->byte_to_address(m_chunk_bytes) >= 1)
            return read(m_chunk_bytes, chunkaddress, chunkdata);
        u32 const unit = 1u << -space->addr_shift();
        u64 value;
        bool const mapped = read(u8(unit), chunkaddress, value);
        u32 const k = (u32(chunknum) * m_chunk_bytes) % unit;
        u32 const shift = src.m_big_endian ? 8 * (unit - m_chunk_bytes - k) : 8 * k;
        chunkdata = (value >> shift) & ((u64(1) << (8 * m_chunk_bytes)) - 1);
        return mapped;
    }
    return read(m_chunk_bytes, address + u32(chunknum) * m_chunk_bytes, chunkdata);
}

// Only the bytes inside the source are written.
void debug_view_memory::write_raw(u8 size, offs_t offset, u64 data)
{
    debug_view_memory_source const &src = source();
    if (size == 1)
    {
        u64 const o = offset ^ src.m_offset_xor;
        if (!src.m_base || o >= u64(src.m_block_length) * src.m_block_count)
            return;
        u64 const location = (o / src.m_block_length) * src.m_block_stride + (o % src.m_block_length);
        static_cast<u8 *>(src.m_base)[location] = u8(data);
        return;
    }
    u8 const half = size / 2;
    u64 const low = data & ((u64(1) << (8 * half)) - 1);
    u64 const high = half >= 8 ? 0 : data >> (8 * half);
    if (src.m_big_endian)
    {
        write_raw(half, offset + half, low);
        write_raw(half, offset, high);
    }
    else
    {
        write_raw(half, offset, low);
        write_raw(half, offset + half, high);
    }
}

void debug_view_memory::write(u8 size, offs_t address, u64 data)
{
    if (address_space *const space = source().m_space)
    {
        running_machine::side_effects_disabler const disabler(&machine(), true);
        m_expression.context().write_memory(*space, address, data, size, !m_physical);
        return;
    }
    write_raw(size, address, data);
}

bool debug_view_memory::write_digit(offs_t address, u8 shift, u8 data)
{
    debug_view_memory_source const &src = source();
    u64 value;
    offs_t target = address;
    if (address_space *const space = src.m_space)
    {
        target = space->byte_to_address(address);
        running_machine::side_effects_disabler const disabler(&machine(), true);
        if (target > m_max_address)
            return false;
        offs_t translated = target;
        if (!m_physical && !space->memory().memory_translate(space->spacenum(), TRANSLATE_READ_DEBUG, translated))
            return false;
        value = m_expression.context().read_memory(*space, target, m_chunk_bytes, !m_physical);
    }
    else
    {
        // A chunk with bytes past the source's end takes no digit there.
        for (u32 b = 0; b < m_chunk_bytes; ++b)
        {
            u8 ignored;
            if (!read_raw_byte(address + b, ignored))
                return false;
        }
        read_raw(m_chunk_bytes, address, value);
    }

    u32 const bits = u32(m_chunk_bytes) * 8;
    u32 digitbits = m_digit_bits;
    if (bits < m_digit_bits + u32(shift) && bits - shift <= 7)
        digitbits = bits - shift;
    u64 const mask = ((u64(1) << digitbits) - 1) << shift;
    u64 const newvalue = (value & ~mask) | ((u64(data) << shift) & mask);
    write(m_chunk_bytes, target, newvalue);
    if (!src.m_space)
        return true;
    u64 readback;
    return read(m_chunk_bytes, target, readback) && readback == newvalue;
}

//-------------------------------------------------
// keys and clicks
//-------------------------------------------------

void debug_view_memory::view_char(int code)
{
    if (!m_editable)
        return;
    cursor_pos pos = get_cursor_pos(m_cursor_pos);
    offs_t &a = pos.m_address;
    u8 &s = pos.m_shift;
    u8 const f = first_shift();
    u32 const rows = m_row_bytes;
    auto const right = [&]
    {
        if (s != 0)
            s -= m_digit_bits;
        else if (a != m_max_address)
        {
            a += m_chunk_bytes;
            s = f;
        }
    };
    switch (code)
    {
    case VIEW_KEY_UP:
        if (a >= m_row_offset + rows)
            a -= rows;
        break;
    case VIEW_KEY_DOWN:
        if (a <= m_max_address - rows)
            a += rows;
        break;
    case VIEW_KEY_LEFT:
        if (s == f)
        {
            if (a != m_row_offset)
            {
                a -= m_chunk_bytes;
                s = 0;
            }
        }
        else
            s += m_digit_bits;
        break;
    case VIEW_KEY_RIGHT:
        right();
        break;
    case VIEW_KEY_PAGE_UP:
    case VIEW_KEY_PAGE_DOWN:
    {
        u32 d = u32(std::max(m_visible_size.y - 2, 0)) * rows;
        if (code == VIEW_KEY_PAGE_UP)
        {
            while (d && a < m_row_offset + d)
                d -= rows;
            a -= d;
        }
        else
        {
            while (d && a > m_max_address - d)
                d -= rows;
            a += d;
        }
        break;
    }
    case VIEW_KEY_HOME:
        a -= a % rows;
        s = f;
        break;
    case VIEW_KEY_CTRL_HOME:
        a = m_row_offset;
        s = f;
        break;
    case VIEW_KEY_END:
        a += rows - (a % rows) - 1;
        s = 0;
        break;
    case VIEW_KEY_CTRL_END:
        a = m_max_address;
        s = 0;
        break;
    case VIEW_KEY_CTRL_RIGHT:
        if (a <= m_max_address - m_chunk_bytes)
            a += m_chunk_bytes;
        break;
    case VIEW_KEY_CTRL_LEFT:
        if (a >= m_row_offset + m_chunk_bytes)
            a -= m_chunk_bytes;
        break;
    default:
    {
        static constexpr char hexvals[] = "0123456789abcdef";
        if (code <= 0 || code > 255)
            return;
        char const *const digit = std::strchr(hexvals, std::tolower(code));
        if (!digit || !*digit)
            return;
        int const value = int(digit - hexvals);
        if (m_digit_bits == 3 && value > 7)
            return;
        if (write_digit(a, s, u8(value)))
            right();
        break;
    }
    }
    begin_update();
    set_cursor_pos(pos);
    m_redraw_pending = true;
    end_update();
}

void debug_view_memory::view_click(int, debug_view_xy const &pos)
{
    if (pos == m_cursor_pos)
        m_cursor_shown = !m_cursor_shown;
    else
        m_cursor_shown = true;
    m_cursor_pos = pos;
    begin_update();
    view_notify(NOTIFY_CURSOR_CHANGED);
    m_redraw_pending = true;
    end_update();
}
