// Memory to and from host files (save, load, their region forms, hex and string dumps, the
// memory maps), and search, fill and translation of address spaces.
//
// Address space accesses translate a copy of the address for the debugger first and run with
// side effects disabled; a region is read and written in host memory. Every file written is
// checked at each write and at its close, so a failed write never reports success.
#include "debugcmd.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/memory/emumem_handler.h"
#include "express.h"
#include "emu/machine.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <array>
#include <fstream>

namespace
{

constexpr std::size_t MAX_DATA_ITEMS = 256;
constexpr u64 MAX_DUMP_CHUNKS = 4096;

// The address is replaced in place by its translated form, so callers that still need the logical
// address pass a copy. On false there is no usable target for that intention, and each caller
// picks its own fallback.
bool translate(address_space &space, int intention, offs_t &address)
{
    return space.memory().memory_translate(space.spacenum(), intention, address);
}

// One address unit of save and load, by the address shift: its bytes and the addresses it
// spans. Positive shifts take units of the data width, one every (bytes << shift) addresses.
struct transfer_unit
{
    int bytes;
    // Has to be a power of two, because save and load round addresses with ~(step - 1).
    u64 step;
};

// Shift -1 gives 2 bytes every address, shift 0 gives 1 byte every address, and shift 3 on a
// 16-bit bus gives 2 bytes every 16 addresses. Save and load both take their unit from here, so a
// file written by one has the layout the other expects.
transfer_unit unit_of(address_space const &space)
{
    int const shift = space.addr_shift();
    if (shift <= 0)
        return {1 << -shift, 1};
    int const bytes = space.data_width() / 8;
    return {bytes, u64(bytes) << shift};
}

// The width must be 1, 2, 4 or 8. Anything that is not one of the first three falls to the 8-byte
// access, so a bad width is not detected here.
u64 read_unit(address_space &space, offs_t address, int bytes)
{
    switch (bytes)
    {
    case 1:
        return space.read_byte(address);
    case 2:
        return space.read_word(address);
    case 4:
        return space.read_dword(address);
    default:
        return space.read_qword(address);
    }
}

void write_unit(address_space &space, offs_t address, int bytes, u64 data)
{
    switch (bytes)
    {
    case 1:
        space.write_byte(address, u8(data));
        break;
    case 2:
        space.write_word(address, u16(data));
        break;
    case 4:
        space.write_dword(address, u32(data));
        break;
    default:
        space.write_qword(address, data);
        break;
    }
}

// The unaligned accesses of the debugger's expressions, at the address as given; a write tells
// the debugger that memory changed.
u64 read_unaligned(address_space &space, offs_t address, int bytes)
{
    return space.device().debug()->symtable().read_memory(space, address, bytes, false);
}

void write_unaligned(address_space &space, offs_t address, int bytes, u64 data)
{
    space.device().debug()->symtable().write_memory(space, address, data, bytes, false);
}

// Width 8 is handled apart because shifting a 64-bit value by 64 is undefined in C++. A width of 2
// gives 0xffff.
u64 size_mask(int bytes)
{
    return bytes >= 8 ? ~u64(0) : (u64(1) << (8 * bytes)) - 1;
}

// Address counts to bytes and back, in the 32-bit arithmetic of find and fill.
u32 to_bytes(address_space const &space, u64 address)
{
    // With shift -1, address 0x100 becomes byte 0x200; with shift 3, address 0x40 becomes byte 8.
    // The value is cut to 32 bits before the shift, and a left shift can drop high bits as well.
    int const shift = space.addr_shift();
    return shift < 0 ? u32(address) << -shift : u32(address) >> shift;
}

// A byte count as address units, in 64 bits.
u64 bytes_to_units(address_space const &space, u64 bytes)
{
    // A right shift drops an incomplete unit: 5 bytes at shift -1 are 2 addresses.
    int const shift = space.addr_shift();
    return shift < 0 ? bytes >> -shift : bytes << shift;
}

// The result is cut back to 32 bits, so byte offsets running past the top wrap round. Find and
// fill then mask it with the logical address mask before using it.
u32 to_address(address_space const &space, u32 bytes)
{
    return u32(bytes_to_units(space, bytes));
}

// One item of a find or fill data list.
struct data_item
{
    // For a wildcard this is 0 and is not compared.
    u64 value;
    // In bytes. A wildcard has a size too, since it still moves the offset of the items after it.
    int size;
    bool wildcard;
};

} // namespace

//-------------------------------------------------
// save and load
//-------------------------------------------------

void debugger_commands::execute_save(int spacenum, params const &params)
{
    address_space *space;
    u64 address, length;
    if (!m_console.validate_target_address_parameter(params[1], spacenum, space, address) ||
        !m_console.validate_number_parameter(params[2], length))
        return;
    // Both ends are masked separately, so a range that runs over the top of the space shows up as
    // an end below its start. With a 16-bit mask, address 0xfff0 and length 0x20 give last 0x000f.
    // A length of 0 is let through and produces an empty file.
    u64 const start = address & space->addrmask();
    u64 const last = (address + length - 1) & space->addrmask();
    if (length != 0 && last < start)
    {
        m_console.printf("Length specified too large, save failed\n");
        return;
    }
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    // Opening with trunc empties an existing file at once, so the parameter, length and file name
    // checks all have to come first.
    std::ofstream file(filename, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }

    if (length != 0)
    {
        running_machine::side_effects_disabler const disabler(&m_machine, true);
        transfer_unit const unit = unit_of(*space);
        // With a step of 16, start 0x20 and last 0x4f give first 0x20 and end 0x50, which is three
        // units. The bounds are 64-bit, so a range ending at 0xffffffff has the end 0x100000000
        // instead of wrapping to 0.
        u64 const first = start & ~(unit.step - 1);
        u64 const end = (last + 1) & ~(unit.step - 1);
        std::array<char, 8> bytes;
        // The loop stops on equality, which works because both bounds are multiples of the step.
        // Testing the stream as well ends the loop at the first failed write.
        for (u64 i = first; i != end && file; i += unit.step)
        {
            offs_t translated = offs_t(i);
            // An address that does not translate still writes a full unit, filled with the space's
            // unmapped value. Skipping it would shift all later data in the file.
            u64 const data = translate(*space, TRANSLATE_READ_DEBUG, translated)
                                 ? read_unit(*space, translated, unit.bytes)
                                 : space->unmap();
            // The low byte goes first whatever the endianness of the space: a 2-byte unit 0x1234
            // is stored as 34 12. Load rebuilds units in the same order, so the two must change
            // together.
            for (int b = 0; b < unit.bytes; ++b)
                bytes[b] = char(data >> (8 * b));
            file.write(bytes.data(), unit.bytes);
        }
    }
    if (close_written(file, params[0]))
        m_console.printf("Data saved successfully\n");
}

// Reads units in the layout that save writes. The length is optional here; without it, the size of
// the file sets the range. Memory is written as the file is read, so units stored before a read
// error stay in memory.
void debugger_commands::execute_load(int spacenum, params const &params)
{
    address_space *space;
    u64 address, length = 0;
    if (!m_console.validate_target_address_parameter(params[1], spacenum, space, address))
        return;
    if (params.size() > 2 && !m_console.validate_number_parameter(params[2], length))
        return;
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::read))
        return;
    std::ifstream file(filename, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }
    if (params.size() <= 2)
    {
        // The size is taken by seeking to the end, and the position must return to the start
        // before the first read. The byte count then becomes address units: 10 bytes at shift -1
        // cover 5 addresses.
        file.seekg(0, std::ios::end);
        std::streamoff const size = file.tellg();
        file.seekg(0, std::ios::beg);
        length = bytes_to_units(*space, size > 0 ? u64(size) : 0);
    }

    transfer_unit const unit = unit_of(*space);
    u64 const mask = ~(unit.step - 1);
    // Both ends are rounded down to the start of a unit, so last names the final unit and not the
    // final address. With a step of 16, address 0x20 and length 0x30 give units 0x20, 0x30 and
    // 0x40.
    u64 const start = (address & space->addrmask()) & mask;
    u64 const last = ((address + length - 1) & space->addrmask()) & mask;
    u64 i = start;
    {
        running_machine::side_effects_disabler const disabler(&m_machine, true);
        std::array<char, 8> bytes;
        // A length of 0 (last just below start) runs until the file ends.
        while (!(i > last && start != last + unit.step))
        {
            if (!file.read(bytes.data(), unit.bytes))
            {
                m_console.printf("I/O error, load failed\n");
                return;
            }
            u64 data = 0;
            // The cast through u8 keeps a byte of 0x80 or more from sign-extending over the bytes
            // above it.
            for (int b = 0; b < unit.bytes; ++b)
                data |= u64(u8(bytes[b])) << (8 * b);
            offs_t translated = offs_t(i);
            // A unit whose address does not translate is dropped, but its bytes have been
            // consumed, so the following units still land at their own addresses.
            if (translate(*space, TRANSLATE_WRITE_DEBUG, translated))
                write_unit(*space, translated, unit.bytes, data);
            i += unit.step;
        }
    }
    // The index has not moved when the loop never ran, which happens when the masked end wrapped
    // below the start.
    if (i == start)
        m_console.printf("Length specified too large, load failed\n");
    else
        m_console.printf("Data loaded successfully to memory : 0x%X to 0x%X\n", start, i - 1);
}

// Shared by the two region commands, which therefore take offset, length and region in the same
// parameter positions. On true, the offset lies inside the region and offset + length does not
// pass its end, so callers can use the range on the region's base pointer directly.
bool debugger_commands::region_range(params const &params, u64 &offset, u64 &length, memory_region *&region)
{
    if (!m_console.validate_number_parameter(params[1], offset) ||
        !m_console.validate_number_parameter(params[2], length) ||
        !m_console.validate_memory_region_parameter(params[3], region))
        return false;
    u64 const size = region->bytes();
    if (offset >= size)
    {
        m_console.printf("Invalid offset\n");
        return false;
    }
    // A length of 0 means the rest of the region, and a longer one is cut to fit: size 0x100,
    // offset 0xc0 and length 0x80 leave 0x40. The last test catches a sum that wraps in 64 bits
    // and would otherwise look small.
    if (length == 0 || offset + length >= size || offset + length < offset)
        length = size - offset;
    return true;
}

void debugger_commands::execute_saveregion(params const &params)
{
    u64 offset, length;
    memory_region *region;
    if (!region_range(params, offset, length, region))
        return;
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    std::ofstream file(filename, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }
    // The bytes are taken as they lie in host memory, with no address translation and no
    // reordering for endianness.
    file.write(reinterpret_cast<char const *>(region->base() + offset), std::streamsize(length));
    if (close_written(file, params[0]))
        m_console.printf("Data saved successfully\n");
}

void debugger_commands::execute_loadregion(params const &params)
{
    u64 offset, length;
    memory_region *region;
    if (!region_range(params, offset, length, region))
        return;
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::read))
        return;
    std::ifstream file(filename, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }
    file.seekg(0, std::ios::end);
    std::streamoff const filesize = file.tellg();
    file.seekg(0, std::ios::beg);
    // A file shorter than the range shortens it, so the rest of the region keeps its contents.
    // When the file is longer, only the requested range is read.
    if (filesize >= 0 && length >= u64(filesize))
        length = u64(filesize);
    file.read(reinterpret_cast<char *>(region->base() + offset), std::streamsize(length));
    m_console.printf("Data loaded successfully to memory : 0x%X to 0x%X\n", offset, offset + length - 1);
}

//-------------------------------------------------
// dumps
//-------------------------------------------------

void debugger_commands::execute_dump(int spacenum, params const &params)
{
    address_space *space;
    u64 address, length, width = 0, rowsize = 0;
    bool ascii = true;
    if (!m_console.validate_target_address_parameter(params[1], spacenum, space, address) ||
        !m_console.validate_number_parameter(params[2], length))
        return;
    if (params.size() > 3 && !m_console.validate_number_parameter(params[3], width))
        return;
    if (params.size() > 4 && !m_console.validate_boolean_parameter(params[4], ascii))
        return;
    int const shift = space->addr_shift();
    // The default row holds 16 bytes, expressed in addresses: 8 at shift -1 and 128 at shift 3. A
    // row size given by the user is in addresses too.
    rowsize = shift < 0 ? 16 >> -shift : u64(16) << shift;
    if (params.size() > 5 && !m_console.validate_number_parameter(params[5], rowsize))
        return;

    // A width of 0, given or left out, selects the data width of the space.
    if (width == 0)
        width = space->data_width() / 8;
    // One address already holds several bytes when the shift is negative, so a chunk cannot be
    // smaller than that. At shift -2 a requested width of 1 becomes 4. Without this the width in
    // addresses below would come out as 0 and the modulo would divide by zero.
    if (shift < 0 && width < (u64(1) << -shift))
        width = u64(1) << -shift;
    if (width != 1 && width != 2 && width != 4 && width != 8)
    {
        m_console.printf("Invalid width! (must be 1,2,4 or 8)\n");
        return;
    }
    // The chunk width in addresses, used to step through a row: width 4 is 2 addresses at shift -1
    // and 32 at shift 3.
    u64 const unitwidth = shift < 0 ? width >> -shift : width << shift;
    if (rowsize == 0 || rowsize % unitwidth != 0)
    {
        m_console.printf("Invalid row size! (must be a positive multiple of %d)\n", int(unitwidth));
        return;
    }
    // A row is one line of text: its chunks are bounded so that a line stays in proportion.
    if (rowsize / unitwidth > MAX_DUMP_CHUNKS)
    {
        m_console.printf("Invalid row size! (must be at most %d chunks)\n", int(MAX_DUMP_CHUNKS));
        return;
    }

    u64 const start = address & space->addrmask();
    u64 const last = (address + length - 1) & space->addrmask();
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }

    {
        running_machine::side_effects_disabler const disabler(&m_machine, true);
        int const bytes = int(width);
        bool const big = space->endianness() == endianness_t::big;
        // Indexed directly by the width in bytes. The empty slots are widths that the check above
        // has already refused, so any new width needs both a format here and a place in that
        // check.
        static char const *const chunk_formats[] = {nullptr, " %02X", " %04X", nullptr, " %08X",
                                                    nullptr, nullptr, nullptr, " %016X"};
        std::string line;
        for (u64 i = start; i <= last && file; i += rowsize)
        {
            line = util::string_format("%0*X: ", space->logaddrchars(), i);
            for (u64 j = 0; j < rowsize; j += unitwidth)
            {
                // The last row is padded with blanks as wide as the missing chunks, which keeps
                // its text column in line with the rows above.
                if (i + j > last)
                {
                    line += util::string_format(" %*s", 2 * bytes, "");
                    continue;
                }
                offs_t translated = offs_t(i + j);
                if (translate(*space, TRANSLATE_READ_DEBUG, translated))
                    line += util::string_format(chunk_formats[bytes], read_unaligned(*space, offs_t(i + j), bytes));
                else
                    line += util::string_format(" %.*s", 2 * bytes, "****************");
            }
            if (ascii)
            {
                line += "  ";
                for (u64 j = 0; j < rowsize && i + j <= last; j += unitwidth)
                {
                    offs_t translated = offs_t(i + j);
                    if (!translate(*space, TRANSLATE_READ_DEBUG, translated))
                    {
                        line += ' ';
                        continue;
                    }
                    u64 const data = read_unaligned(*space, offs_t(i + j), bytes);
                    for (int b = 0; b < bytes; ++b)
                    {
                        // Characters appear in memory order. In a big-endian space the first byte
                        // is the top one, so a 2-byte chunk 0x4142 prints as AB; in a
                        // little-endian space it prints as BA.
                        int const byte = big ? bytes - 1 - b : b;
                        u8 const c = u8(data >> (8 * byte));
                        line += (c >= 0x20 && c <= 0x7e) ? char(c) : '.';
                    }
                }
            }
            line += '\n';
            file.write(line.data(), std::streamsize(line.size()));
            if (i + rowsize < i)
                break;
        }
    }
    if (close_written(file, params[0]))
        m_console.printf("Data dumped successfully\n");
}

// Writes one quoted string per line, each labelled with the address where it starts. With
// terminator 0, the bytes 41 42 00 43 from address 0x100 of a byte-addressed space give "AB" at
// 100 and an unfinished "C" at 103.
void debugger_commands::execute_strdump(int spacenum, params const &params)
{
    u64 address, length, term = 0;
    if (!m_console.validate_number_parameter(params[1], address) ||
        !m_console.validate_number_parameter(params[2], length))
        return;
    if (params.size() > 3 && !m_console.validate_number_parameter(params[3], term))
        return;
    address_space *space;
    if (!m_console.validate_device_space_parameter(std::string_view(), spacenum, space))
        return;
    // The value -128 selects another way of ending strings: the last character of each has its top
    // bit set. Other terminators must fit in a byte, and the default is 0.
    bool const high_bit = term == u64(-128);
    if (term >= 256 && !high_bit)
    {
        m_console.printf("Invalid termination character\n");
        return;
    }
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file '%s'\n", params[0]);
        return;
    }

    // With a negative shift, one address yields several bytes, which are handled one by one below.
    // With a positive shift, a byte spans several addresses: at shift 3 a length of 80 is 10
    // bytes, read 8 addresses apart.
    int const shift = space->addr_shift();
    int const unitbytes = shift < 0 ? 1 << -shift : 1;
    u64 const step = shift < 0 ? 1 : u64(1) << shift;
    u64 const count = shift < 0 ? length : length >> shift;
    int const digits = space->logaddrchars();
    bool const big = space->endianness() == endianness_t::big;

    std::string line;
    // Clears the line after writing it, so whoever starts the next string has to put a new label
    // and opening quote in first.
    auto const end_line = [&file, &line](char const *ending)
    {
        line += ending;
        file.write(line.data(), std::streamsize(line.size()));
        line.clear();
    };
    // Quotes and backslashes are escaped so that the closing quote stays unambiguous. Other
    // unprintable bytes become three octal digits, a fixed length that a following digit cannot be
    // mistaken for part of.
    auto const put_char = [&line](u8 c)
    {
        if (c == '"')
            line += "\\\"";
        else if (c == '\\')
            line += "\\\\";
        else if (c >= 0x20 && c <= 0x7e)
            line += char(c);
        else if (c >= 0x07 && c <= 0x0d)
        {
            line += '\\';
            // The letters follow the codes 7 to 13 in order, so 10 picks the n and 13 the r.
            line += "abtnvfr"[c - 7];
        }
        else
            line += util::string_format("\\%03o", c);
    };

    {
        running_machine::side_effects_disabler const disabler(&m_machine, true);
        // Carries the state from one address to the next: true means that no string is open.
        // Starting as true makes the first pass write a label, and an empty range writes nothing.
        bool terminated = true;
        u64 a = address & space->addrmask();
        for (u64 n = 0; n < count && file; ++n, a += step)
        {
            if (terminated)
                line = util::string_format("%0*X: \"", digits, a);
            offs_t translated = offs_t(a);
            // An address that does not translate counts as zero bytes, which end the string when
            // the terminator is 0 and otherwise print as octal zeros.
            u64 data = 0;
            if (translate(*space, TRANSLATE_READ_DEBUG, translated))
            {
                data = read_unit(*space, translated, unitbytes);
                // The loop below takes the low byte first, so a big-endian unit is reversed:
                // 0x4142 becomes 0x4241 and 0x41 comes out first.
                if (big)
                {
                    u64 swapped = 0;
                    for (int b = 0; b < unitbytes; ++b)
                        swapped |= ((data >> (8 * b)) & 0xff) << (8 * (unitbytes - 1 - b));
                    data = swapped;
                }
            }
            for (int k = 0; k < unitbytes; ++k)
            {
                u8 byte = u8(data >> (8 * k));
                bool const last_byte = k == unitbytes - 1;
                if (high_bit)
                {
                    // The marked byte is itself the last character, so its top bit is removed and
                    // it is still printed. In the other mode the terminator is dropped.
                    terminated = (byte & 0x80) != 0;
                    byte &= 0x7f;
                }
                else if (byte == term)
                {
                    end_line("\"\n");
                    // A string ending on the last byte of a unit leaves the next label to the next
                    // address. One ending earlier needs its label now, with the byte position
                    // added: after byte 0 of address 0x20, the next string is labelled 20.1.
                    if (last_byte)
                        terminated = true;
                    else
                        line = util::string_format("%0*X.%d: \"", digits, a, k + 1);
                    continue;
                }
                else
                    terminated = false;
                put_char(byte);
                if (last_byte)
                {
                    if (terminated)
                        end_line("\"\n");
                }
                else if (terminated)
                {
                    end_line("\"\n");
                    line = util::string_format("%0*X.%d: \"", digits, a, k + 1);
                }
            }
        }
        // A string still open when the range runs out gets a backslash after its closing quote,
        // which sets it apart from one that met its terminator.
        if (!terminated)
            end_line("\"\\\n");
    }
    if (close_written(file, params[0]))
        m_console.printf("Data dumped successfully\n");
}

// Both parameters are optional: the file name has a default, and the second names the device whose
// subtree is walked in place of the whole machine.
void debugger_commands::execute_memdump(params const &params)
{
    device_t *root = &m_machine.root_device();
    if (params.size() > 1 && !m_console.validate_device_parameter(params[1], root))
        return;
    std::string const filename = params.empty() ? std::string("memdump.log") : std::string(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Error opening file %s\n", filename);
        return;
    }
    m_console.printf("Dumping memory maps to %s\n", filename);

    std::vector<memory_entry> maps[2];
    for (device_memory_interface &memory : device_interface_enumerator<device_memory_interface>(*root))
    {
        for (int spacenum = 0; spacenum < memory.max_space_count(); ++spacenum)
        {
            address_space *const space = memory.space_ptr(spacenum);
            // Space numbers can have gaps, so an empty slot is skipped and the numbers after it
            // are still visited.
            if (!space)
                continue;
            bool const octal = space->is_octal();
            // Rounds up to whole digits: 16 address bits need 6 octal or 4 hexadecimal digits.
            int const digits = octal ? (space->addr_width() + 2) / 3 : (space->addr_width() + 3) / 4;
            space->dump_maps(maps[0], maps[1]);
            for (int side = 0; side < 2; ++side)
            {
                std::string text = util::string_format("  %s '%s' space %s %s:\n", memory.device().name(),
                                                       memory.device().tag(), space->name(), side ? "write" : "read");
                for (memory_entry const &entry : maps[side])
                {
                    text += util::string_format(octal ? "%0*o - %0*o:" : "%0*x - %0*x:", digits, entry.start, digits,
                                                entry.end);
                    // An entry can depend on memory views. Each is listed with the slot it applies
                    // to, or as off when the entry holds while the view is disabled.
                    for (memory_entry_context const &context : entry.context)
                    {
                        if (context.disabled)
                            text += util::string_format(" %s[off]", context.view->name());
                        else
                            text += util::string_format(" %s[%d]", context.view->name(), context.slot);
                    }
                    text += util::string_format(" %s\n", entry.entry->name());
                }
                text += '\n';
                file.write(text.data(), std::streamsize(text.size()));
            }
        }
    }
    close_written(file, filename);
}

//-------------------------------------------------
// find, fill and map
//-------------------------------------------------

namespace
{

// Parses the data items from the third parameter on: quoted strings give one byte item per
// character, "b." "w." "d." "q." set the size of the item and those after it, and "?" (find
// only) matches anything. False when an item fails (its error printed).
bool parse_data_items(debugger_console &console, address_space const &space, debugger_commands::params const &params,
                      bool allow_wildcards, std::vector<data_item> &items)
{
    int const shift = space.addr_shift();
    // The starting size is what one address holds when the shift is negative, 2 bytes when it is
    // positive and 1 byte otherwise.
    int default_size = shift < 0 ? 1 << -shift : shift > 0 ? 2 : 1;
    for (std::size_t p = 2; p < params.size(); ++p)
    {
        std::string_view text = params[p];
        if (!text.empty() && text.front() == '"' && text.back() == '"')
        {
            // A lone quote character is both front and back and so passes the test above. It and
            // an empty pair of quotes add no items, which is why the callers have to cope with an
            // empty list.
            if (text.size() >= 3)
                for (char const c : text.substr(1, text.size() - 2))
                    items.push_back({u64(s64(s8(c))), 1, false});
            continue;
        }
        int size = default_size;
        // The prefix is removed before the wildcard test, so "d.?" is a wildcard of 4 bytes. A
        // letter that is not a known prefix leaves the text whole for the number parser.
        if (text.size() > 1 && text[1] == '.')
        {
            static constexpr std::string_view prefixes = "bwdq";
            std::size_t const which = prefixes.find(char(std::tolower(u8(text[0]))));
            if (which != std::string_view::npos)
            {
                // The position in the prefix string is the power of two: b is 1 byte, w is 2, d is
                // 4 and q is 8.
                size = 1 << which;
                default_size = size;
                text.remove_prefix(2);
            }
        }
        if (allow_wildcards && text == "?")
        {
            items.push_back({0, size, true});
            continue;
        }
        u64 value;
        if (!console.validate_number_parameter(text, value))
            return false;
        // Cut to the item's size, because a read of that size can only return that many bits. The
        // value 0x1234 as a byte item becomes 0x34.
        items.push_back({value & size_mask(size), size, false});
    }
    if (items.size() > MAX_DATA_ITEMS)
    {
        console.printf("Too many data items (must be %d or fewer)\n", int(MAX_DATA_ITEMS));
        return false;
    }
    return true;
}

// The start, length and data list of find and fill; false when one fails (its error printed).
bool parse_search_range(debugger_console &console, int spacenum, debugger_commands::params const &params,
                        bool allow_wildcards, address_space *&space, u64 &address, u64 &length,
                        std::vector<data_item> &items)
{
    // The order matters: the first call sets the space, which the last one dereferences. Each step
    // runs only when the one before it succeeded.
    return console.validate_target_address_parameter(params[0], spacenum, space, address) &&
           console.validate_number_parameter(params[1], length) &&
           parse_data_items(console, *space, params, allow_wildcards, items);
}

} // namespace

// Tries the whole item list at successive positions and prints each position where all items
// match. Only the starting position is held inside the range, so later items may be read from
// beyond its end.
void debugger_commands::execute_find(int spacenum, params const &params)
{
    address_space *space;
    u64 address, length;
    std::vector<data_item> items;
    if (!parse_search_range(m_console, spacenum, params, true, space, address, length, items))
        return;
    if (items.empty())
    {
        m_console.printf("Not found\n");
        return;
    }

    int const shift = space->addr_shift();
    u32 first, last;
    if (shift < 0)
    {
        // The range becomes byte positions, and the last one takes in every byte of the final
        // address. At shift -1, address 0x10 and length 4 give bytes 0x20 to 0x27.
        first = u32(address & space->addrmask()) << -shift;
        last = (u32((address + length - 1) & space->addrmask()) << -shift) | ((u32(1) << -shift) - 1);
    }
    else
    {
        first = u32(address & space->addrmask()) >> shift;
        last = u32((address + length - 1) & space->addrmask()) >> shift;
    }

    running_machine::side_effects_disabler const disabler(&m_machine, true);
    bool found = false;
    // Positions advance by the size of the first item alone, so matches can overlap. A list
    // starting with a word is tried at every second byte from the start.
    u32 const step = u32(items.front().size);
    // The counter is 64-bit so that it can pass a last position of 0xffffffff; a 32-bit one would
    // wrap and never end the loop.
    for (u64 i = first; i <= last; i += step)
    {
        bool match = true;
        u32 offset = 0;
        for (data_item const &item : items)
        {
            // A wildcard is neither translated nor read, so it matches even where nothing is
            // mapped.
            if (!item.wildcard)
            {
                offs_t translated = to_address(*space, u32(i) + offset) & space->logaddrmask();
                if (!translate(*space, TRANSLATE_READ_DEBUG, translated) ||
                    read_unaligned(*space, translated, item.size) != item.value)
                {
                    match = false;
                    break;
                }
            }
            offset += u32(item.size);
        }
        if (match)
        {
            m_console.printf("Found at %0*X\n", space->addrchars(), to_address(*space, u32(i)));
            found = true;
        }
    }
    if (!found)
        m_console.printf("Not found\n");
}

// Repeats the item list over the range until its bytes are used up. A page fault stops it there,
// and what was written before the fault remains.
void debugger_commands::execute_fill(int spacenum, params const &params)
{
    address_space *space;
    u64 address, length;
    std::vector<data_item> items;
    if (!parse_search_range(m_console, spacenum, params, false, space, address, length, items))
        return;
    // With no items the loop below would never reduce the remaining count and would not end.
    if (items.empty())
        return;

    u32 offset = to_bytes(*space, address & space->addrmask());
    u32 remaining = to_bytes(*space, length);
    running_machine::side_effects_disabler const disabler(&m_machine, true);
    while (remaining != 0)
    {
        for (data_item const &item : items)
        {
            // Kept apart from the translated copy so that the fault message can show the logical
            // address.
            offs_t const target = to_address(*space, offset) & space->logaddrmask();
            offs_t translated = target;
            if (!translate(*space, TRANSLATE_WRITE_DEBUG, translated))
            {
                m_console.printf("Fill aborted due to page fault at %0*X\n", space->logaddrchars(), target);
                return;
            }
            write_unaligned(*space, translated, item.size, item.value);
            offset += u32(item.size);
            // Tested before the subtraction because the count is unsigned and would wrap. As the
            // item is already written by then, one that crosses the end is written whole: a length
            // of 3 bytes filled with a word item writes 4.
            if (u32(item.size) >= remaining)
                return;
            remaining -= u32(item.size);
        }
    }
}

// Translates the address once for each kind of access, since a device may map reads, writes and
// fetches differently or refuse only some of them.
void debugger_commands::execute_map(int spacenum, params const &params)
{
    address_space *space;
    u64 address;
    if (!m_console.validate_target_address_parameter(params[0], spacenum, space, address))
        return;
    static constexpr std::array<char const *, 3> intnames = {"Read", "Write", "Fetch"};
    // Must stay in the same order as the names above, as one index serves both arrays.
    static constexpr std::array<int, 3> intentions = {TRANSLATE_READ_DEBUG, TRANSLATE_WRITE_DEBUG,
                                                      TRANSLATE_FETCH_DEBUG};
    for (std::size_t i = 0; i < intentions.size(); ++i)
    {
        // Taken afresh on each pass, because translation overwrites it. Fetches show the read
        // handler, since handlers are looked up only as read or write.
        offs_t translated = offs_t(address) & space->addrmask();
        if (translate(*space, intentions[i], translated))
            m_console.printf("%7s: %0*X logical == %0*X physical -> %s\n", intnames[i], space->logaddrchars(), address,
                             space->addrchars(), translated,
                             space->get_handler_string(intentions[i] == TRANSLATE_WRITE_DEBUG ? read_or_write::WRITE
                                                                                              : read_or_write::READ,
                                                       translated));
        else
            m_console.printf("%7s: %0*X logical is unmapped\n", intnames[i], space->logaddrchars(), address);
    }
}
