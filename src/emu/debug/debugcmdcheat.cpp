// The cheat search: writable RAM locations narrowed step by step against earlier values.
#include "debugcmd.h"

#include "emu/memory/addrmap.h"
#include "debugcon.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <cstring>
#include <fstream>

namespace
{

// A map with more RAM entries than this is searched in its first 100 distinct regions; the
// collecting loop in execute_cheatrange then stops without a message.
constexpr std::size_t MAX_CHEAT_REGIONS = 100;
// The intention used when testing whether an address can be a candidate; read_extended translates
// with the debugger's own read intention instead.
constexpr int TRANSLATE_READ = 0;

// Reverses the low `width` bytes and drops what lies above them. With width 2, 0x1234 gives 0x34
// << 8 plus 0x12, so 0x3412. Applying it twice restores the low bytes, which execute_cheatlist
// relies on to get back from a stored value to the memory's own order.
u64 swap_within(u64 value, int width)
{
    u64 swapped = 0;
    for (int b = 0; b < width; ++b)
        swapped |= ((value >> (8 * b)) & 0xff) << (8 * (width - 1 - b));
    return swapped;
}

// Copies the top bit of a `width`-byte value into the bits above it, so that a plain s64
// comparison orders the values. For width 1, 0xFE is cut to 8 bits, flipped to 0x7E by the xor,
// and minus 0x80 becomes -2; 0x05 becomes 0x85 and returns to 5.
u64 sign_extend(u64 value, int width)
{
    if (width >= 8)
        return value;
    u64 const sign = u64(1) << (8 * width - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

// A stretch of addresses to search, with `end` inclusive. `share` is the map entry's share name,
// or null for a range typed by the user or an entry without one.
struct cheat_region
{
    u64 start;
    u64 end;
    char const *share;
};

} // namespace

u64 debugger_commands::cheat_system::read_extended(offs_t address) const
{
    // This value stands when the translation fails, so an address that is unmapped at the moment
    // still yields something to compare, and it goes through the same swap and sign steps as a
    // real reading.
    u64 value = space->unmap();
    offs_t translated = address & space->logaddrmask();
    if (space->memory().memory_translate(space->spacenum(), TRANSLATE_READ_DEBUG, translated))
    {
        switch (width)
        {
        case 1:
            value = space->read_byte(translated);
            break;
        case 2:
            value = space->read_word_unaligned(translated);
            break;
        case 4:
            value = space->read_dword_unaligned(translated);
            break;
        // Reached for width 8, the one remaining width that the cheatinit format can select.
        default:
            value = space->read_qword_unaligned(translated);
            break;
        }
    }
    // The swap has to come before the sign extension, because the sign bit is in the top byte of
    // the swapped value. A word read as 0x00FF swaps to 0xFF00 and extends to -256; extending
    // first would see a positive number.
    if (swapped_cheat)
        value = swap_within(value, width);
    if (signed_cheat)
        value = sign_extend(value, width);
    return value;
}

// A location qualifies when it translates for reading and the space can give a direct write
// pointer for it. The translation stands first in the condition because the pointer is looked up
// with the address it leaves in the local parameter.
bool debugger_commands::cheat_address_is_valid(address_space &space, offs_t address)
{
    return space.memory().memory_translate(space.spacenum(), TRANSLATE_READ, address) && space.get_write_ptr(address);
}

// Starts a search (init) or adds locations to the running one. The settings are worked out in
// locals, the regions are collected and counted, and m_cheat changes only once something was
// found, so a bad parameter or an empty area leaves an existing search as it was. The entries made
// here are what execute_cheatnext narrows, execute_cheatlist shows and execute_cheatundo revives.
void debugger_commands::execute_cheatrange(bool init, params const &params)
{
    if (!init && !m_cheat.space)
    {
        m_console.printf("Use cheatinit before cheatrange\n");
        return;
    }
    // A cheatinit with no format inherits sign, width and swap from the search before it; without
    // one it starts from unsigned, unswapped bytes.
    u8 width = m_cheat.space ? m_cheat.width : 1;
    bool signed_cheat = m_cheat.space ? m_cheat.signed_cheat : false;
    bool swapped_cheat = m_cheat.space ? m_cheat.swapped_cheat : false;
    address_space *space = m_cheat.space;

    if (init)
    {
        if (!params.empty() && !params[0].empty())
        {
            // The format is read by position: sign, then width, then swap. "sw" means signed
            // words, and "uds" means unsigned, byte-swapped dwords. A shorter format resets what
            // it omits, so "u" alone selects unswapped bytes even after a word search.
            std::string const format = strmakelower(params[0]);
            if (format[0] == 's')
                signed_cheat = true;
            else if (format[0] == 'u')
                signed_cheat = false;
            else
            {
                m_console.printf("Invalid sign: expected s or u\n");
                return;
            }
            width = 1;
            if (format.size() > 1)
            {
                switch (format[1])
                {
                case 'b':
                    width = 1;
                    break;
                case 'w':
                    width = 2;
                    break;
                case 'd':
                    width = 4;
                    break;
                case 'q':
                    width = 8;
                    break;
                default:
                    m_console.printf("Invalid width: expected b, w, d or q\n");
                    return;
                }
            }
            swapped_cheat = false;
            if (format.size() > 2)
            {
                if (format[2] != 's')
                {
                    m_console.printf("Invalid swap: expected s\n");
                    return;
                }
                swapped_cheat = true;
            }
        }
        if (!m_console.validate_device_space_parameter(params.size() > 3 ? params[3] : std::string_view(), -1, space))
            return;
    }

    std::vector<cheat_region> regions;
    // For cheatinit the format comes first, so address and length are parameters 1 and 2; for
    // cheatrange they are 0 and 1.
    std::size_t const first = init ? 1 : 0;
    if (params.size() >= first + 2)
    {
        u64 address, length;
        if (!m_console.validate_number_parameter(params[first], address) ||
            !m_console.validate_number_parameter(params[first + 1], length))
            return;
        // The end is inclusive: address 0x100 with length 0x10 covers 0x100 to 0x10F.
        regions.push_back({address & space->addrmask(), (address + length - 1) & space->addrmask(), nullptr});
    }
    else if (address_map const *const map = space->map())
    {
        for (address_map_entry const *entry = map->m_entry_list.first(); entry && regions.size() < MAX_CHEAT_REGIONS;
             entry = entry->m_next)
        {
            // Without an explicit range, the entries whose write side is plain RAM are taken from
            // the space's map; a space without a map gives no regions and ends at the message
            // below.
            if (entry->m_write.m_type != MAP_HANDLER_RAM)
                continue;
            bool duplicate = false;
            // Entries with the same share name are views of the same memory, so the first one
            // stands for them and its locations are not listed twice. Entries without a share name
            // are kept as they are.
            for (cheat_region const &region : regions)
                if (entry->m_share && region.share && !std::strcmp(entry->m_share, region.share))
                    duplicate = true;
            if (!duplicate)
                regions.push_back({entry->m_address_start & space->addrmask(), entry->m_address_end & space->addrmask(),
                                   entry->m_share});
        }
    }

    // This first pass settles whether there is anything to search before the old search is
    // replaced, and gives the number to reserve. The second pass must walk the same addresses with
    // the same test.
    u64 count = 0;
    for (cheat_region const &region : regions)
        for (u64 address = region.start; address <= region.end; address += width)
            if (cheat_address_is_valid(*space, offs_t(address)))
                ++count;
    if (count == 0)
    {
        m_console.printf("No writable bytes found in this area\n");
        return;
    }

    // The settings must be stored before the second pass, because read_extended takes space,
    // width, sign and swap from m_cheat. cheatrange skips this, keeping the entries and the undo
    // count.
    if (init)
    {
        m_cheat.space = space;
        m_cheat.width = width;
        m_cheat.signed_cheat = signed_cheat;
        m_cheat.swapped_cheat = swapped_cheat;
        m_cheat.undo = 0;
        m_cheat.cheatmap.clear();
    }
    m_cheat.cheatmap.reserve(m_cheat.cheatmap.size() + count);
    for (cheat_region const &region : regions)
        for (u64 address = region.start; address <= region.end; address += width)
            if (cheat_address_is_valid(*space, offs_t(address)))
            {
                // Both reference values start as the same reading, so the first cheatnext gives
                // the same result whether it compares with the initial or the previous value.
                u64 const value = m_cheat.read_extended(offs_t(address));
                m_cheat.cheatmap.push_back({address, value, value, 1, 0});
            }

    // The figure is the size of the whole list, so after cheatrange it also counts earlier
    // locations, including those already eliminated.
    m_console.printf("%u cheat locations initialized for %s '%s' %s space\n", u32(m_cheat.cheatmap.size()),
                     space->device().name(), space->device().tag(), space->name());
}

// Rereads the locations still in the search and drops those that fail the condition. `initial`
// compares with the value from when the location was added, otherwise with the reading of the last
// step. At least one parameter, the condition, must be present.
void debugger_commands::execute_cheatnext(bool initial, params const &params)
{
    if (!m_cheat.space)
    {
        m_console.printf("Use cheatinit before cheatnext\n");
        return;
    }
    u64 comparevalue = 0;
    bool const has_value = params.size() > 1;
    if (has_value && !m_console.validate_number_parameter(params[1], comparevalue))
        return;
    // The typed value gets the same extension as the readings. In a signed byte search, FF becomes
    // -1 and so equals a location holding 0xFF; unextended it would be 255 and match nothing.
    if (m_cheat.signed_cheat)
        comparevalue = sign_extend(comparevalue, m_cheat.width);

    enum condition
    {
        ALL,
        EQUAL,
        NOTEQUAL,
        DECREASE,
        INCREASE,
        DECREASEOREQUAL,
        INCREASEOREQUAL,
        SMALLEROF,
        GREATEROF,
        CHANGEDBY
    };
    struct word
    {
        char const *text;
        condition cond;
        bool exact; // a symbol: no case folding
    };
    static constexpr word words[] = {
        {"all", ALL, false},
        {"equal", EQUAL, false},
        {"eq", EQUAL, false},
        {"notequal", NOTEQUAL, false},
        {"ne", NOTEQUAL, false},
        {"decrease", DECREASE, false},
        {"de", DECREASE, false},
        {"-", DECREASE, true},
        {"increase", INCREASE, false},
        {"in", INCREASE, false},
        {"+", INCREASE, true},
        {"decreaseorequal", DECREASEOREQUAL, false},
        {"deeq", DECREASEOREQUAL, false},
        {"increaseorequal", INCREASEOREQUAL, false},
        {"ineq", INCREASEOREQUAL, false},
        {"smallerof", SMALLEROF, false},
        {"lt", SMALLEROF, false},
        {"<", SMALLEROF, true},
        {"greaterof", GREATEROF, false},
        {"gt", GREATEROF, false},
        {">", GREATEROF, true},
        {"changedby", CHANGEDBY, false},
        {"ch", CHANGEDBY, false},
        {"~", CHANGEDBY, true},
    };
    std::string const lower = strmakelower(params[0]);
    condition cond = ALL;
    bool found = false;
    for (word const &w : words)
        if ((w.exact ? std::string(params[0]) : lower) == w.text)
        {
            cond = w.cond;
            found = true;
            break;
        }
    if (!found)
    {
        m_console.printf("Invalid condition type\n");
        return;
    }

    bool const is_signed = m_cheat.signed_cheat;
    // The cast to s64 gives the right order because the readings and the typed value are already
    // sign-extended to 64 bits.
    auto const less = [is_signed](u64 a, u64 b) { return is_signed ? s64(a) < s64(b) : a < b; };
    // Counted after the checks above, so a mistyped command does not use up an undo step.
    ++m_cheat.undo;
    u32 survivors = 0;
    for (cheat_map &entry : m_cheat.cheatmap)
    {
        if (!entry.state)
            continue;
        u64 const c = m_cheat.read_extended(offs_t(entry.offset));
        u64 const r = initial ? entry.first_value : entry.previous_value;
        u64 const v = comparevalue;
        bool keep = true;
        switch (cond)
        {
        // Eliminates nothing, but still refreshes previous_value below, which makes the present
        // contents the baseline for the next step.
        case ALL:
            break;
        case EQUAL:
            keep = has_value ? c == v : c == r;
            break;
        case NOTEQUAL:
            keep = has_value ? c != v : c != r;
            break;
        case DECREASE:
            // A value asks for an exact difference: with r = 10 and v = 3, only c = 7 stays.
            // Without one, anything below r does.
            keep = has_value ? c == r - v : less(c, r);
            break;
        case INCREASE:
            keep = has_value ? c == r + v : less(r, c);
            break;
        case DECREASEOREQUAL:
            keep = !less(r, c);
            break;
        case INCREASEOREQUAL:
            keep = !less(c, r);
            break;
        // This condition and the next compare with the typed value and not with an earlier
        // reading; when no value was given, v is 0.
        case SMALLEROF:
            keep = less(c, v);
            break;
        case GREATEROF:
            keep = less(v, c);
            break;
        case CHANGEDBY:
            keep = c > r ? c == r + v : c == r - v;
            break;
        }
        // Stored for dropped locations too, so one revived by execute_cheatundo is next compared
        // with the reading of the step that dropped it.
        entry.previous_value = c;
        if (keep)
            ++survivors;
        else
        {
            entry.state = 0;
            // The stamp names the eliminating step. Its field has 7 bits, hence the mask, which
            // execute_cheatundo applies to the counter as well when it looks for a match.
            entry.undo = m_cheat.undo & 0x7f;
        }
    }
    // With five or fewer left, the list is printed at once; the empty parameter list sends it to
    // the console rather than a file.
    if (survivors <= 5)
        execute_cheatlist(params_none());
    m_console.printf("%u cheats found\n", survivors);
}

debugger_commands::params const &debugger_commands::params_none()
{
    static params const none;
    return none;
}

// Prints the remaining locations on the console or, given a file name, writes a cheat entry for
// each that sets the location back to its starting value. Memory is reread for the current value,
// and neither the candidates nor their reference values change.
void debugger_commands::execute_cheatlist(params const &params)
{
    if (!m_cheat.space)
    {
        m_console.printf("Use cheatinit before cheatlist\n");
        return;
    }
    address_space &space = *m_cheat.space;
    std::unique_ptr<std::ofstream> file;
    std::string filename;
    if (!params.empty())
    {
        filename = params[0];
        if (!m_console.check_file_name(filename, debugger_console::file_use::write))
            return;
        file = std::make_unique<std::ofstream>(filename, std::ios::out | std::ios::trunc);
        if (!file->is_open())
        {
            m_console.printf("Error opening file '%s'\n", params[0]);
            return;
        }
    }

    std::string tag = space.device().tag();
    // The four standard spaces are named by a letter in the cheat's expression. Another space has
    // none and is named by appending ':' and its name to the device tag.
    char const *spaceletter = "";
    switch (space.spacenum())
    {
    case AS_PROGRAM:
        spaceletter = "p";
        break;
    case AS_DATA:
        spaceletter = "d";
        break;
    case AS_IO:
        spaceletter = "i";
        break;
    case AS_OPCODES:
        spaceletter = "3";
        break;
    default:
        tag += ':';
        tag += space.name();
        break;
    }
    int const width = m_cheat.width;
    char const sizeletter = width == 1 ? 'b' : width == 2 ? 'w' : width == 4 ? 'd' : 'q';
    bool const octal = space.is_octal();
    // Rounded up to whole digits: a 16-bit address takes (16 + 3) / 4 = 4 hex digits or (16 + 2) /
    // 3 = 6 octal ones.
    int const addrdigits = octal ? (space.logaddr_width() + 2) / 3 : (space.logaddr_width() + 3) / 4;
    int const valuedigits = octal ? (8 * width + 2) / 3 : 2 * width;
    // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined.
    u64 const mask = width >= 8 ? ~u64(0) : (u64(1) << (8 * width)) - 1;

    int number = 0;
    for (cheat_map const &entry : m_cheat.cheatmap)
    {
        if (!entry.state)
            continue;
        u64 current = m_cheat.read_extended(offs_t(entry.offset));
        u64 start = entry.first_value;
        // Undoes the search's swap, so that the numbers shown and written are in the order in
        // which the space itself reads them.
        if (m_cheat.swapped_cheat)
        {
            current = swap_within(current, width);
            start = swap_within(start, width);
        }
        // Cuts off the sign extension, so -2 in a byte search prints as FE and fits the two digits
        // reserved for it.
        current &= mask;
        start &= mask;
        int const shift = space.addr_shift();
        u64 const address = shift > 0 ? entry.offset << shift : entry.offset >> -shift;
        if (!file)
        {
            m_console.printf(octal ? "Address=0%0*o Start=0%0*o Current=0%0*o\n"
                                   : "Address=%0*X Start=%0*X Current=%0*X\n",
                             addrdigits, address, valuedigits, start, valuedigits, current);
            continue;
        }
        ++number;
        // For a program-space byte of ":maincpu" that began as 5, the action reads
        // ":maincpu.pb@0xC000=0x05" at address C000. The file receives these blocks alone, with no
        // enclosing element.
        std::string const block =
            util::string_format(octal ? "  <cheat desc=\"Possibility %d: 0%0*o (0%0*o)\">\n"
                                      : "  <cheat desc=\"Possibility %d: %0*X (%0*X)\">\n",
                                number, addrdigits, address, valuedigits, current) +
            "    <script state=\"run\">\n" +
            util::string_format(octal ? "      <action>%s.%s%c@0o%0*o=0o%0*o</action>\n"
                                      : "      <action>%s.%s%c@0x%0*X=0x%0*X</action>\n",
                                tag, spaceletter, sizeletter, addrdigits, address, valuedigits, start) +
            "    </script>\n  </cheat>\n\n";
        file->write(block.data(), std::streamsize(block.size()));
    }
    if (file)
        close_written(*file, params[0]);
}

// Revives the locations dropped by the latest step and lowers the counter, so repeated calls go
// back step by step. Their stored readings are left alone. A step that dropped nothing still takes
// one call, which reports 0.
void debugger_commands::execute_cheatundo(params const &)
{
    // The counter is also 0 when no search was ever started, so that case ends here too and needs
    // no test of its own.
    if (m_cheat.undo == 0)
    {
        m_console.printf("Maximum undo reached\n");
        return;
    }
    u32 reactivated = 0;
    for (cheat_map &entry : m_cheat.cheatmap)
    {
        if (!entry.state && entry.undo == (m_cheat.undo & 0x7f))
        {
            entry.state = 1;
            entry.undo = 0;
            ++reactivated;
        }
    }
    --m_cheat.undo;
    m_console.printf("%u cheat reactivated\n", reactivated);
}
