/*
 * Turns expression text into values for the debugger, reading and writing named symbols and
 * emulated memory. The text is split into tokens, ambiguous operators get their meaning from their
 * neighbours, and the tokens are reordered to postfix, which a value stack can run repeatedly
 * without a new parse. Names are looked up while parsing, from a table up through its parents;
 * symbols and memory are read when an operator takes them off the stack. Tokens keep raw pointers
 * to symbol entries and strings, so symbol tables must outlive the expressions parsed against
 * them. Malformed expressions throw expression_error with an offset into the text.
 */
#include "express.h"

#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"
#include "debugcon.h"
#include "debugger.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{

// An integer: a constant, a variable, or a pair of callbacks.
class integer_symbol_entry : public symbol_entry
{
public:
    // With a pointer, the entry reads and writes the caller's variable directly, so that variable
    // must outlive the entry. With a null pointer it serves its own m_value, which starts at 0.
    // Leaving m_setter empty is what makes the symbol read-only.
    integer_symbol_entry(symbol_table &table, char const *name, symbol_table::read_write rw, u64 *ptr)
        : symbol_entry(table, SYMBOL_INTEGER, name, std::string())
    {
        if (ptr)
        {
            m_getter = [ptr]() { return *ptr; };
            if (rw == symbol_table::READ_WRITE)
                m_setter = [ptr](u64 value) { *ptr = value; };
        }
        else
        {
            // These callbacks capture this, so the entry must stay at one address for its whole
            // life; a copied or moved entry would still use the old object's m_value.
            m_getter = [this]() { return m_value; };
            if (rw == symbol_table::READ_WRITE)
                m_setter = [this](u64 value) { m_value = value; };
        }
    }
    // A constant has a getter and no setter, so pop_token_lval() refuses it as the target of an
    // assignment.
    integer_symbol_entry(symbol_table &table, char const *name, u64 constval)
        : symbol_entry(table, SYMBOL_INTEGER, name, std::string()), m_value(constval)
    {
        m_getter = [this]() { return m_value; };
    }
    // An empty setter gives a read-only symbol. value() calls the getter without testing it, so a
    // getter must be supplied.
    integer_symbol_entry(symbol_table &table, char const *name, symbol_table::getter_func getter,
                         symbol_table::setter_func setter, std::string const &format)
        : symbol_entry(table, SYMBOL_INTEGER, name, format), m_getter(std::move(getter)), m_setter(std::move(setter))
    {
    }

    bool is_lval() const override { return bool(m_setter); }
    u64 value() const override { return m_getter(); }
    void set_value(u64 newvalue) override
    {
        // Expressions ask is_lval() before they write. This test serves direct writers such as
        // symbol_table::set_value(), which do not ask first.
        if (!m_setter)
            throw emu_fatalerror("Symbol '%s' is read-only", name());
        m_setter(newvalue);
    }

private:
    symbol_table::getter_func m_getter;
    symbol_table::setter_func m_setter;
    u64 m_value = 0;
};

// All ones over size bytes.
constexpr u64 all_ones(int size) noexcept
{
    // For 2 bytes the shift is (8 - 2) * 8 = 48, leaving 0xffff. Sizes of 0 or less would shift by
    // 64 or more, and sizes above 8 by a negative count, both undefined, so they get the full 64
    // bits.
    return (size >= 8 || size <= 0) ? ~u64(0) : ~u64(0) >> ((8 - size) * 8);
}

// The intentions of the debugger's own accesses.
constexpr int TRANSLATE_READ_DEBUG = 8;
constexpr int TRANSLATE_WRITE_DEBUG = 9;

} // namespace

//-------------------------------------------------
// expression_error
//-------------------------------------------------

std::string expression_error::code_string() const
{
    // m_number matters only to the two messages that print a limit; execute_function() fills it
    // with the function's minimum or maximum. A code with no case here, ERR_NONE included, falls
    // to the default text.
    switch (m_code)
    {
    case ERR_NOT_LVALUE:
        return "not an lvalue";
    case ERR_NOT_RVALUE:
        return "not an rvalue";
    case ERR_SYNTAX:
        return "syntax error";
    case ERR_UNKNOWN_SYMBOL:
        return "unknown symbol";
    case ERR_INVALID_NUMBER:
        return "invalid number";
    case ERR_INVALID_TOKEN:
        return "invalid token";
    case ERR_STACK_OVERFLOW:
        return "stack overflow";
    case ERR_STACK_UNDERFLOW:
        return "stack underflow";
    case ERR_UNBALANCED_PARENTHESES:
        return "unbalanced parentheses";
    case ERR_DIVIDE_BY_ZERO:
        return "divide by zero";
    case ERR_OUT_OF_MEMORY:
        return "out of memory";
    case ERR_PARAMETER_COUNT:
        return "invalid number of parameters";
    case ERR_TOO_FEW_PARAMETERS:
        return util::string_format("too few parameters (at least %d required)", m_number);
    case ERR_TOO_MANY_PARAMETERS:
        return util::string_format("too many parameters (no more than %d accepted)", m_number);
    case ERR_UNBALANCED_QUOTES:
        return "unbalanced quotes";
    case ERR_TOO_MANY_STRINGS:
        return "too many strings";
    case ERR_MEMORY_SIZE:
        return "invalid memory size (b/w/d/q expected)";
    case ERR_MEMORY_SPACE:
        return "invalid memory space (p/d/i/o/r/m expected)";
    case ERR_NO_SUCH_SPACE:
        return "non-existent memory space";
    case ERR_MEMORY_NAME:
        return "invalid memory name";
    case ERR_MISSING_MEMORY_NAME:
        return "missing memory name";
    default:
        return "unknown error";
    }
}

//-------------------------------------------------
// symbol_entry
//-------------------------------------------------

symbol_entry::symbol_entry(symbol_table &table, symbol_type type, char const *name, std::string const &format)
    : m_table(table), m_type(type), m_name(name), m_format(format)
{
}

symbol_entry::~symbol_entry() = default;

// Both limits are inclusive and narrowed to 16 bits. The callback must accept every count between
// them, since execute() checks nothing else.
function_symbol_entry::function_symbol_entry(symbol_table &table, char const *name, int minparams, int maxparams,
                                             execute_func execute)
    : symbol_entry(table, SYMBOL_FUNCTION, name, std::string()), m_minparams(u16(minparams)),
      m_maxparams(u16(maxparams)), m_execute(std::move(execute))
{
}

u64 function_symbol_entry::value() const
{
    // A function has no value without a call. Expressions reach it through OP_FUNCTION and
    // execute(); symbol_table::value() on a function's name ends here.
    throw emu_fatalerror("Symbol '%s' is a function and cannot be used in this context", name());
}

void function_symbol_entry::set_value(u64)
{
    throw emu_fatalerror("Symbol '%s' is a function and cannot be written", name());
}

u64 function_symbol_entry::execute(int numparams, u64 const *paramlist)
{
    // execute_function() has already tested the count for expressions and reports it with a text
    // offset. These tests cover callers that come here directly.
    if (numparams < m_minparams)
        throw emu_fatalerror("Function '%s' requires at least %d parameters", name(), int(m_minparams));
    if (numparams > m_maxparams)
        throw emu_fatalerror("Function '%s' accepts no more than %d parameters", name(), int(m_maxparams));
    return m_execute(numparams, paramlist);
}

//-------------------------------------------------
// symbol_table: symbols
//-------------------------------------------------

symbol_table::symbol_table(running_machine &machine, symbol_table *parent, device_t *device)
    : m_machine(machine), m_parent(parent),
      m_memintf(device ? dynamic_cast<device_memory_interface *>(device) : nullptr)
{
}

symbol_table::~symbol_table() = default;

symbol_entry &symbol_table::insert(std::unique_ptr<symbol_entry> &&entry)
{
    // The reference is taken before the pointer is moved into the map; the entry itself does not
    // move, so it remains valid. Replacing a name destroys the older entry, and an expression
    // parsed with that entry must be parsed again before it runs.
    symbol_entry &result = *entry;
    // One lookup; an entry of the same name is replaced.
    m_symlist.insert_or_assign(result.name(), std::move(entry));
    return result;
}

symbol_entry &symbol_table::add(char const *name, u64 constvalue)
{
    return insert(std::make_unique<integer_symbol_entry>(*this, name, constvalue));
}

symbol_entry &symbol_table::add(char const *name, read_write rw, u64 *ptr)
{
    return insert(std::make_unique<integer_symbol_entry>(*this, name, rw, ptr));
}

symbol_entry &symbol_table::add(char const *name, getter_func getter, setter_func setter,
                                std::string const &format_string)
{
    return insert(
        std::make_unique<integer_symbol_entry>(*this, name, std::move(getter), std::move(setter), format_string));
}

symbol_entry &symbol_table::add(char const *name, int minparams, int maxparams, execute_func execute)
{
    return insert(std::make_unique<function_symbol_entry>(*this, name, minparams, maxparams, std::move(execute)));
}

symbol_entry *symbol_table::find(char const *name) const
{
    if (!name)
        return nullptr;
    // A stored entry wins over m_lazy, which is asked on a miss; its answer, null included, is
    // passed on.
    auto const found = m_symlist.find(name);
    if (found != m_symlist.end())
        return found->second.get();
    // The maker only adds to the map, which is mutable for it.
    return m_lazy ? m_lazy(const_cast<symbol_table &>(*this), name) : nullptr;
}

symbol_entry *symbol_table::find_deep(char const *name)
{
    // The nearest table wins, so a child can hide a parent's symbol. Each table's lazy maker is
    // asked before its parent is searched, so it can hide a parent's stored symbol too.
    for (symbol_table *table = this; table; table = table->m_parent)
        if (symbol_entry *const entry = table->find(name))
            return entry;
    return nullptr;
}

u64 symbol_table::value(char const *name)
{
    // An unknown name quietly gives 0 here, whereas the same name in a parsed expression raises
    // ERR_UNKNOWN_SYMBOL.
    symbol_entry *const entry = find_deep(name);
    return entry ? entry->value() : 0;
}

void symbol_table::set_value(char const *name, u64 value)
{
    // An unknown name is ignored, but a known read-only symbol or a function throws
    // emu_fatalerror.
    if (symbol_entry *const entry = find_deep(name))
        entry->set_value(value);
}

void symbol_table::notify_memory_modified()
{
    // Every table from this one to the root is told, not just the first with a callback, so
    // listeners on a parent learn of writes made through a child.
    for (symbol_table *table = this; table; table = table->m_parent)
        if (table->m_memory_modified)
            table->m_memory_modified();
}

//-------------------------------------------------
// symbol_table: memory
//-------------------------------------------------

namespace
{

// The space number an expression space reads (program 0, data 1, I/O 2, opcodes 3), or -1 for
// a region or no space.
int space_number(expression_space space) noexcept
{
    // The subtraction needs each group's four enumerators to be consecutive in the order program,
    // data, I/O, opcodes. parse_memory_operator() depends on the same order when it adds an index
    // to the group's first member.
    if (space >= LOGICAL_PROGRAM && space <= LOGICAL_OPCODES)
        return space - LOGICAL_PROGRAM;
    if (space >= PHYSICAL_PROGRAM && space <= PHYSICAL_OPCODES)
        return space - PHYSICAL_PROGRAM;
    if (space == DIRECT_PROGRAM || space == DIRECT_OPCODES)
        return space == DIRECT_PROGRAM ? 0 : 3;
    return -1;
}

} // namespace

address_space *symbol_table::named_space(char const *name, expression_space space)
{
    int spacenum = space_number(space);
    if (spacenum < 0)
        return nullptr;
    device_memory_interface *memory;
    // The error code can be dropped because memory is set to null before anything can fail. A name
    // that includes a space also changes spacenum, so the lookup below must use the updated
    // number.
    expression_get_space(name, spacenum, memory);
    return memory ? memory->space_ptr(spacenum) : nullptr;
}

// A device stops the machine on an access it does not model (an unused register lane, say). An
// expression's access is the debugger's or a script's, never the program's: it is refused with
// the device's reason, and the expression goes on with the value a missing access reads.
void symbol_table::refuse_access(emu_fatalerror const &error) const
{
    if (m_machine.debug_enabled())
        m_machine.debugger().console().printf("Memory access refused: %s\n", error.reason());
    else
        osd_printf_warning("Memory access refused: %s\n", error.reason());
}

u64 symbol_table::memory_value(char const *name, expression_space space, offs_t address, int size, bool disable_se)
{
    // Regions are read as stored bytes without an address space, so neither translation nor the
    // side-effect switch applies to them.
    if (space == REGION)
        return name ? read_memory_region(name, address, size) : 0;
    address_space *const target = named_space(name, space);
    if (!target)
        return 0;
    // Lives until the function returns, so it covers the access in the try block on every way out,
    // exceptions included.
    running_machine::side_effects_disabler const disabler(&m_machine, disable_se);
    try
    {
        // These comparisons depend on the enum's order: logical spaces first, direct ones above
        // logical and physical. Regions have left above, and named_space() turned away anything
        // else.
        if (space >= DIRECT_PROGRAM)
            return read_program_direct(*target, space == DIRECT_OPCODES ? 1 : 0, address, size);
        return read_memory(*target, address, size, space <= LOGICAL_OPCODES);
    }
    catch (emu_fatalerror const &error)
    {
        refuse_access(error);
        // A refused read gives the same all-ones value as a failed address translation, while a
        // space that cannot be found gave 0 above.
        return all_ones(size);
    }
}

void symbol_table::set_memory_value(char const *name, expression_space space, offs_t address, int size, u64 data,
                                    bool disable_se)
{
    if (space == REGION)
    {
        if (name)
            write_memory_region(name, address, size, data);
        return;
    }
    // A target that cannot be found drops the write without a message; only an access the device
    // itself refuses is reported.
    address_space *const target = named_space(name, space);
    if (!target)
        return;
    running_machine::side_effects_disabler const disabler(&m_machine, disable_se);
    // A device that throws cuts write_memory() short before its notification, so listeners are not
    // told of a write that was refused.
    try
    {
        if (space >= DIRECT_PROGRAM)
            write_program_direct(*target, space == DIRECT_OPCODES ? 1 : 0, address, size, data);
        else
            write_memory(*target, address, data, size, space <= LOGICAL_OPCODES);
    }
    catch (emu_fatalerror const &error)
    {
        refuse_access(error);
    }
}

u64 symbol_table::read_memory(address_space &space, offs_t address, int size, bool apply_translation)
{
    // Set first because two paths return it unread: a translation that fails and a size other than
    // 1, 2, 4 or 8.
    u64 result = all_ones(size);
    if (apply_translation)
    {
        // Only logical addresses are masked and translated; physical ones go to the space as
        // given. The mask must come first so that translation sees an address within the logical
        // range.
        address &= space.logaddrmask();
        if (!space.memory().memory_translate(space.spacenum(), TRANSLATE_READ_DEBUG, address))
            return result;
    }
    switch (size)
    {
    case 1:
        result = space.read_byte(address);
        break;
    case 2:
        result = space.read_word_unaligned(address);
        break;
    case 4:
        result = space.read_dword_unaligned(address);
        break;
    case 8:
        result = space.read_qword_unaligned(address);
        break;
    default:
        break;
    }
    return result;
}

void symbol_table::write_memory(address_space &space, offs_t address, u64 data, int size, bool apply_translation)
{
    // Mirrors read_memory(), but asks for translation with the write intention. A failed
    // translation returns before the notification, since nothing was written.
    if (apply_translation)
    {
        address &= space.logaddrmask();
        if (!space.memory().memory_translate(space.spacenum(), TRANSLATE_WRITE_DEBUG, address))
            return;
    }
    // The casts cut the value to the access size, so storing 0x1ff as a byte writes 0xff.
    switch (size)
    {
    case 1:
        space.write_byte(address, u8(data));
        break;
    case 2:
        space.write_word_unaligned(address, u16(data));
        break;
    case 4:
        space.write_dword_unaligned(address, u32(data));
        break;
    case 8:
        space.write_qword_unaligned(address, data);
        break;
    default:
        break;
    }
    notify_memory_modified();
}

u64 symbol_table::read_program_direct(address_space &space, int flags, offs_t address, int size)
{
    // Bit 2 of flags says that the address already counts bytes. The outermost call converts it
    // once and the recursive calls set the bit; converting again would scale the address twice on
    // a space that is not byte-addressed.
    if (!(flags & 2))
        address = space.address_to_byte(address);
    // Wide reads are halved down to single bytes, so unaligned addresses and reads across several
    // units need no special case. Four bytes at 0x10 become two at 0x10 and two at 0x12;
    // little-endian shifts the second half up by 16, big-endian the first.
    if (size > 1)
    {
        int const half = size / 2;
        u64 const first = read_program_direct(space, flags | 2, address, half);
        u64 const second = read_program_direct(space, flags | 2, address + offs_t(half), half);
        return space.endianness() == endianness_t::little ? first | (second << (half * 8))
                                                          : (first << (half * 8)) | second;
    }
    // Width of one unit of the data bus in bytes. The masks below need it to be a power of two:
    // address & -bytes rounds down to the unit's start, so with 2 bytes address 5 gives 4.
    offs_t const bytes = offs_t(space.data_width() / 8);
    u8 const *const unit =
        static_cast<u8 const *>(space.get_read_ptr(space.byte_to_address(address & -bytes) & space.addrmask()));
    // Memory without a direct pointer, such as a device handler, reads as 0. This is decided byte
    // by byte, so a wide read may mix real bytes with zeros.
    if (!unit)
        return 0;
    // On a big-endian space the bytes of a unit are counted from its other end. With 2-byte units,
    // address 4 gives (4 ^ 7) & 1 = 1 and address 5 gives 0.
    offs_t const lane =
        space.endianness() == endianness_t::little ? address & (bytes - 1) : (address ^ 7) & (bytes - 1);
    return unit[lane];
}

void symbol_table::write_program_direct(address_space &space, int flags, offs_t address, int size, u64 data)
{
    // Same address rule as read_program_direct(): converted once by the outer call, then marked
    // with bit 2 for the halves.
    if (!(flags & 2))
        address = space.address_to_byte(address);
    if (size > 1)
    {
        int const half = size / 2;
        // The high half may carry bits beyond the access size, but the u8 cast at the last level
        // drops them. Writing 0x12345 as two bytes stores 0x45 and 0x23.
        u64 const low = data & all_ones(half);
        u64 const high = data >> (half * 8);
        if (space.endianness() == endianness_t::little)
        {
            write_program_direct(space, flags | 2, address, half, low);
            write_program_direct(space, flags | 2, address + offs_t(half), half, high);
        }
        else
        {
            write_program_direct(space, flags | 2, address, half, high);
            write_program_direct(space, flags | 2, address + offs_t(half), half, low);
        }
        return;
    }
    offs_t const bytes = offs_t(space.data_width() / 8);
    // The read pointer: writes reach memory that the space maps read-only.
    u8 *const unit = static_cast<u8 *>(space.get_read_ptr(space.byte_to_address(address & -bytes) & space.addrmask()));
    // A byte with no direct pointer is skipped without a notification, while the other bytes of
    // the same access are still written.
    if (!unit)
        return;
    offs_t const lane =
        space.endianness() == endianness_t::little ? address & (bytes - 1) : (address ^ 7) & (bytes - 1);
    unit[lane] = u8(data);
    // Reached once for each byte stored, so a four-byte write can notify four times.
    notify_memory_modified();
}

u64 symbol_table::read_memory_region(char const *rgntag, offs_t address, int size)
{
    // base_device() shortens this local view; rgntag stays whole so that the recursive calls
    // resolve the same region again from the full tag.
    std::string_view tag = rgntag ? rgntag : "";
    device_t *const base = base_device(tag);
    memory_region *const region = base->memregion(tag);
    if (!region)
        return all_ones(size);
    // Splits like read_program_direct(), with the region's own byte order deciding which half is
    // shifted up.
    if (size > 1)
    {
        int const half = size / 2;
        u64 const first = read_memory_region(rgntag, address, half);
        u64 const second = read_memory_region(rgntag, address + offs_t(half), half);
        return region->endianness() == endianness_t::little ? first | (second << (half * 8))
                                                            : (first << (half * 8)) | second;
    }
    // The range is tested per byte, so a wide read across the region's end returns real bytes
    // where they exist and 0xff for the others.
    if (address >= region->bytes())
        return 0xff;
    offs_t const width = region->bytewidth();
    // The xor reverses the byte order inside one unit. In a big-endian region 2 bytes wide,
    // address 4 has lane 3 and gives offset 4 + 1 = 5, and address 5 has lane 2 and gives 4.
    offs_t const lane = region->endianness() == endianness_t::little ? address : address ^ 7;
    offs_t const offset = (address & -width) + (lane & (width - 1));
    // Reversal can push an address that was in range past the end when the region's size is not a
    // multiple of its width: with 5 bytes and width 2, address 4 becomes offset 5.
    return offset < region->bytes() ? region->base()[offset] : 0xff;
}

void symbol_table::write_memory_region(char const *rgntag, offs_t address, int size, u64 data)
{
    std::string_view tag = rgntag ? rgntag : "";
    device_t *const base = base_device(tag);
    memory_region *const region = base->memregion(tag);
    if (!region)
        return;
    if (size > 1)
    {
        int const half = size / 2;
        // Splits the value so that read_memory_region() gets it back whole: the low half goes to
        // the lower address in a little-endian region and to the higher one in a big-endian
        // region.
        u64 const low = data & all_ones(half);
        u64 const high = data >> (half * 8);
        bool const little = region->endianness() == endianness_t::little;
        write_memory_region(rgntag, address, half, little ? low : high);
        write_memory_region(rgntag, address + offs_t(half), half, little ? high : low);
        return;
    }
    if (address >= region->bytes())
        return;
    offs_t const width = region->bytewidth();
    offs_t const lane = region->endianness() == endianness_t::little ? address : address ^ 7;
    offs_t const offset = (address & -width) + (lane & (width - 1));
    // Tested again after the lane is reversed, as in the read, because the offset can end up
    // beyond a region whose size is not a multiple of its width.
    if (offset >= region->bytes())
        return;
    region->base()[offset] = u8(data);
    notify_memory_modified();
}

// The device a tag is resolved from, with the prefix that chose it removed from the tag.
device_t *symbol_table::base_device(std::string_view &tag) const
{
    // True when the tag is relative to the table's own device rather than to the root.
    bool own = false;
    if (!tag.empty() && tag[0] == '.')
    {
        // A lone "." becomes an empty tag, and ".^x" loses its dot but keeps the "^" for the tag
        // lookup. The size test must come first, since tag[1] does not exist for ".". A tag such
        // as ".x" matches neither form and goes to the root unchanged.
        if (tag.size() == 1 || tag[1] == '^')
        {
            tag.remove_prefix(1);
            own = true;
        }
        else if (tag[1] == ':')
        {
            // Both characters go, so ".:sub" is looked up as "sub" from the table's own device.
            tag.remove_prefix(2);
            own = true;
        }
    }
    else if (!tag.empty() && tag[0] == '^')
        own = true;
    // A relative tag falls back to the root device when the table has no memory interface. The
    // result is never null, which the region functions count on when they call memregion()
    // directly.
    return (own && m_memintf) ? &m_memintf->device() : &m_machine.root_device();
}

expression_error symbol_table::expression_get_space(char const *tag, int &spacenum, device_memory_interface *&memory)
{
    // Cleared before any return, so callers such as named_space() can take a null pointer as
    // failure.
    memory = nullptr;
    device_t *device = nullptr;
    std::string spacename;
    if (!tag)
    {
        // m_memintf is null when the table was made without a device or with one that has no
        // memory interface; then an access without a name has nothing to refer to.
        if (!m_memintf)
            return expression_error(expression_error::ERR_MEMORY_NAME, 0);
        // The table's own device: no name to resolve.
        if (spacenum >= 0)
        {
            if (!m_memintf->has_space(spacenum))
                return expression_error(expression_error::ERR_NO_SUCH_SPACE, 0);
            memory = m_memintf;
            return expression_error(expression_error::ERR_NONE, 0);
        }
        device = &m_memintf->device();
    }
    else
    {
        std::string_view rest = tag;
        device_t *const base = base_device(rest);
        std::string const lowered = strmakelower(rest);
        // The whole tag is tried as a device first. Only if that fails is its last part taken as
        // the name of an address space, so a device wins over a space spelled the same way.
        device = base->subdevice(lowered);
        if (!device)
        {
            // With "maincpu:program" the split leaves "program" as the space and "maincpu" as the
            // device. A last separator of "^" cannot introduce a space name and is an error.
            std::string::size_type const split = lowered.find_last_of(":^");
            if (split != std::string::npos && lowered[split] == '^')
                return expression_error(expression_error::ERR_MEMORY_NAME, 0);
            if (split != std::string::npos)
            {
                spacename = lowered.substr(split + 1);
                // Keeps at least one character, so for ":program", where the split is at 0, the
                // device part is ":" and not an empty string.
                device = base->subdevice(std::string_view(lowered).substr(0, std::max<std::size_t>(split, 1)));
            }
            else
            {
                // With no separator the whole tag is a space name on the table's own device, or on
                // the root device if the table has none.
                spacename = lowered;
                device = m_memintf ? &m_memintf->device() : &m_machine.root_device();
            }
            if (!device)
                return expression_error(expression_error::ERR_MEMORY_NAME, 0);
        }
    }

    device_memory_interface *intf;
    if (!device->interface(intf))
        return expression_error(expression_error::ERR_NO_SUCH_SPACE, 0);

    // A named space overrides the number passed in, and spacenum is set to the index found.
    // Without a name, a negative number asks for the first space the device has.
    if (!spacename.empty() || spacenum < 0)
    {
        for (int i = 0; i < intf->max_space_count(); ++i)
        {
            address_space *const space = intf->space_ptr(i);
            if (space && (spacename.empty() || spacename == space->name()))
            {
                spacenum = i;
                memory = intf;
                return expression_error(expression_error::ERR_NONE, 0);
            }
        }
        return expression_error(expression_error::ERR_NO_SUCH_SPACE, 0);
    }
    if (!intf->has_space(spacenum))
        return expression_error(expression_error::ERR_NO_SUCH_SPACE, 0);
    memory = intf;
    return expression_error(expression_error::ERR_NONE, 0);
}

expression_error::error_code symbol_table::memory_valid(char const *name, expression_space space)
{
    if (space == REGION)
    {
        if (!name)
            return expression_error::ERR_MISSING_MEMORY_NAME;
        // A region lookup needs a name, unlike an address space, which can default to the table's
        // device. A region of zero bytes counts as invalid.
        std::string_view tag = name;
        memory_region const *const region = base_device(tag)->memregion(tag);
        return (region && region->bytes() != 0) ? expression_error::ERR_NONE : expression_error::ERR_MEMORY_NAME;
    }
    int spacenum = space_number(space);
    if (spacenum < 0)
        return expression_error::ERR_NO_SUCH_SPACE;
    device_memory_interface *memory;
    // Runs the same lookup that named_space() performs on each access, so a name that passes here
    // while parsing resolves by the same rules later. The changed spacenum is not handed back.
    return expression_get_space(name, spacenum, memory).code();
}

//-------------------------------------------------
// parse_token
//-------------------------------------------------

u64 parsed_expression::parse_token::get_lval_value(symbol_table &table) const
{
    if (is_symbol())
        return m_symbol->value();
    // memory_size() is a power of two, so 0 to 3 become 1, 2, 4 or 8 bytes. The last argument
    // arrives as disable_se: true, which "@" sets, suppresses side effects.
    if (is_memory())
        return table.memory_value(m_string, memory_space(), address(), 1 << memory_size(), memory_side_effects());
    return 0;
}

void parsed_expression::parse_token::set_lval_value(symbol_table &table, u64 value) const
{
    // Only a symbol or memory token has somewhere to store to; others are ignored here, because
    // pop_token_lval() has already rejected them for the operators.
    if (is_symbol())
        m_symbol->set_value(value);
    else if (is_memory())
        table.set_memory_value(m_string, memory_space(), address(), 1 << memory_size(), value, memory_side_effects());
}

//-------------------------------------------------
// parsed_expression: construction
//-------------------------------------------------

parsed_expression::parsed_expression(symbol_table &symtable) : m_symtable(&symtable) {}

parsed_expression::parsed_expression(symbol_table &symtable, std::string_view expression, int default_base)
    : m_symtable(&symtable), m_default_base(default_base)
{
    parse(expression);
}

parsed_expression::parsed_expression(parsed_expression const &src) : m_symtable(src.m_symtable)
{
    copy(src);
}

void parsed_expression::copy(parsed_expression const &src)
{
    // Parsing afresh means a copy can throw if the table's symbols have changed since the source
    // was parsed. The symbol table is shared, not copied.
    if (&src == this)
        return;
    m_symtable = src.m_symtable;
    // Needed before the parse: the same text "10" gives 16 or 10 depending on the default base.
    m_default_base = src.m_default_base;
    // Tokens point at the source's strings: the text is parsed afresh.
    std::string const text = src.m_original_string;
    parse(text);
}

void parsed_expression::parse(std::string_view expression)
{
    // Stored first because the tokenizer reads m_original_string, and offsets in errors count from
    // its start.
    m_original_string.assign(expression);
    m_tokenlist.clear();
    m_stringlist.clear();
    // Emptied so that the next execute() sizes the stack to the new token list.
    m_token_stack.clear();
    m_stack_top = 0;
    parse_string_into_tokens();
    infix_to_postfix();
}

//-------------------------------------------------
// parsed_expression: tokenizing
//-------------------------------------------------

void parsed_expression::parse_string_into_tokens()
{
    // Precedence runs from 0 for parentheses and calls to 14 for the comma, and a lower number
    // binds tighter. Only spelling is decided here; whether "-" subtracts or negates, and which
    // side "++" belongs to, is left to normalize_operator().
    std::string const &text = m_original_string;
    size_t pos = 0;
    while (pos < text.size())
    {
        // The u8 cast matters because isspace() is undefined for negative values, which a plain
        // char can have.
        if (std::isspace(u8(text[pos])))
        {
            ++pos;
            continue;
        }
        int const offset = int(pos);
        parse_token &token = m_tokenlist.emplace_back(offset);
        // False past the end of the text, so an operator at the very end is read in its short
        // form.
        auto const next_is = [&](size_t at, char c) { return pos + at < text.size() && text[pos + at] == c; };
        auto const op = [&](int type, int precedence, size_t length)
        {
            token.configure_operator(type, precedence);
            pos += length;
        };
        switch (text[pos])
        {
        case '(':
            op(OP_OPEN, 0, 1);
            break;
        case ')':
            op(OP_CLOSE, 0, 1);
            break;
        case '~':
            op(OP_BITWISE_NOT, 2, 1);
            break;
        case ',':
            op(OP_COMMA, 14, 1);
            break;
        // Only a "!" that starts a token comes here. One directly after a word may already have
        // been taken as a memory operator by parse_symbol_or_number().
        case '!':
            if (next_is(1, '='))
                op(OP_NOT_EQUAL, 7, 2);
            else
                op(OP_LOGICAL_NOT, 2, 1);
            break;
        case '*':
            if (next_is(1, '='))
                op(OP_ASSIGN_MULTIPLY, 13, 2);
            else
                op(OP_MULTIPLY, 3, 1);
            break;
        case '/':
            if (next_is(1, '='))
                op(OP_ASSIGN_DIVIDE, 13, 2);
            else
                op(OP_DIVIDE, 3, 1);
            break;
        case '%':
            if (next_is(1, '='))
                op(OP_ASSIGN_MODULO, 13, 2);
            else
                op(OP_MODULO, 3, 1);
            break;
        case '+':
            if (next_is(1, '+'))
                op(OP_PLUSPLUS, 1, 2);
            else if (next_is(1, '='))
                op(OP_ASSIGN_ADD, 13, 2);
            else
                op(OP_ADD, 4, 1);
            break;
        case '-':
            if (next_is(1, '-'))
                op(OP_MINUSMINUS, 1, 2);
            else if (next_is(1, '='))
                op(OP_ASSIGN_SUBTRACT, 13, 2);
            else
                op(OP_SUBTRACT, 4, 1);
            break;
        case '<':
            // The longest spelling must be tested first, or "<<=" would be split into "<<" and
            // "=". The ">" family follows the same order.
            if (next_is(1, '<') && next_is(2, '='))
                op(OP_ASSIGN_SHIFT_LEFT, 13, 3);
            else if (next_is(1, '<'))
                op(OP_SHIFT_LEFT, 5, 2);
            else if (next_is(1, '='))
                op(OP_LESS_EQUAL, 6, 2);
            else
                op(OP_LESS, 6, 1);
            break;
        case '>':
            if (next_is(1, '>') && next_is(2, '='))
                op(OP_ASSIGN_SHIFT_RIGHT, 13, 3);
            else if (next_is(1, '>'))
                op(OP_SHIFT_RIGHT, 5, 2);
            else if (next_is(1, '='))
                op(OP_GREATER_EQUAL, 6, 2);
            else
                op(OP_GREATER, 6, 1);
            break;
        case '=':
            if (next_is(1, '='))
                op(OP_EQUAL, 7, 2);
            else
                op(OP_ASSIGN, 13, 1);
            break;
        case '&':
            if (next_is(1, '&'))
                op(OP_LOGICAL_AND, 11, 2);
            else if (next_is(1, '='))
                op(OP_ASSIGN_AND, 13, 2);
            else
                op(OP_BITWISE_AND, 8, 1);
            break;
        case '|':
            if (next_is(1, '|'))
                op(OP_LOGICAL_OR, 12, 2);
            else if (next_is(1, '='))
                op(OP_ASSIGN_OR, 13, 2);
            else
                op(OP_BITWISE_OR, 10, 1);
            break;
        case '^':
            if (next_is(1, '='))
                op(OP_ASSIGN_XOR, 13, 2);
            else
                op(OP_BITWISE_XOR, 9, 1);
            break;
        case '\'':
            parse_quoted_char(pos);
            break;
        case '"':
            parse_quoted_string(pos);
            break;
        default:
            parse_symbol_or_number(pos);
            break;
        }
        // Assignments group right to left; so do the prefix operators, as in C.
        parse_token &last = m_tokenlist.back();
        // Memory operators have precedence 2 and are covered too, so "b@w@100" first reads a word
        // at 100 and uses it as the address of a byte. The last token is fetched anew because a
        // function name adds a second token after its own.
        if (last.is_operator() && (last.precedence() == 13 || last.precedence() == 2))
            last.set_flags(TIN_RIGHT_TO_LEFT);
    }
}

void parsed_expression::parse_quoted_char(size_t &pos)
{
    std::string const &text = m_original_string;
    parse_token &token = m_tokenlist.back();
    u64 value = 0;
    size_t p = pos + 1;
    for (;;)
    {
        // The error carries the offset of the opening quote, not that of the text's end.
        if (p >= text.size())
            throw expression_error(expression_error::ERR_UNBALANCED_QUOTES, token.offset());
        if (text[p] == '\'')
        {
            // A doubled quote stands for one quote character, so '''' has the value 0x27, while ''
            // is empty and gives 0.
            if (p + 1 < text.size() && text[p + 1] == '\'')
                ++p;
            else
                break;
        }
        // Characters are packed with the first one highest: 'ab' becomes (0x61 << 8) | 0x62 =
        // 0x6162. Beyond eight characters the earliest are shifted out.
        value = (value << 8) | u8(text[p]);
        ++p;
    }
    pos = p + 1;
    token.set_number(value);
}

void parsed_expression::parse_quoted_string(size_t &pos)
{
    std::string const &text = m_original_string;
    parse_token &token = m_tokenlist.back();
    std::string value;
    size_t p = pos + 1;
    for (;;)
    {
        if (p >= text.size())
            throw expression_error(expression_error::ERR_UNBALANCED_QUOTES, token.offset());
        if (text[p] == '"')
        {
            // Quotes are escaped by doubling, as in a character constant.
            if (p + 1 < text.size() && text[p + 1] == '"')
                ++p;
            else
                break;
        }
        value.push_back(text[p]);
        ++p;
    }
    pos = p + 1;
    // The token keeps a bare pointer into m_stringlist, so that string must stay in place until
    // the next parse clears the list.
    token.set_string(m_stringlist.emplace_back(std::move(value)).c_str());
}

void parsed_expression::parse_symbol_or_number(size_t &pos)
{
    static constexpr char VALID[] = "abcdefghijklmnopqrstuvwxyz0123456789_$#.:";
    std::string const &text = m_original_string;
    parse_token &token = m_tokenlist.back();

    std::string buffer;
    size_t p = pos;
    while (p < text.size())
    {
        // Everything is lowered before it is compared, so operator words, hexadecimal digits and
        // symbol lookups all work on lower-case text.
        char const c = char(std::tolower(u8(text[p])));
        // strchr() also finds the terminating zero, so a NUL in the text would count as valid
        // without the first test.
        if (c == '\0' || !std::strchr(VALID, c))
            break;
        buffer.push_back(c);
        ++p;
    }

    // A memory operator, tried silently before "@" and "!".
    if (p < text.size() && (text[p] == '@' || text[p] == '!'))
    {
        // Failure is normal here: in "count!=3" the word before "!" is no memory size, so it is
        // read again as a symbol and "!=" becomes the next token. As a result, a mistyped memory
        // operator is reported as an unknown symbol or an invalid token, not with its own error.
        try
        {
            parse_memory_operator(token, buffer, text[p] == '@');
            pos = p + 1;
            return;
        }
        catch (expression_error const &)
        {
        }
    }

    // Reached when the character at pos can start no token at all.
    if (buffer.empty())
        throw expression_error(expression_error::ERR_INVALID_TOKEN, token.offset());
    pos = p;

    struct word
    {
        char const *text;
        int type;
        int precedence;
    };
    static constexpr word WORDS[] = {
        {"bnot", OP_BITWISE_NOT, 2}, {"plus", OP_ADD, 4},          {"minus", OP_SUBTRACT, 4},
        {"times", OP_MULTIPLY, 3},   {"mul", OP_MULTIPLY, 3},      {"div", OP_DIVIDE, 3},
        {"mod", OP_MODULO, 3},       {"lt", OP_LESS, 6},           {"le", OP_LESS_EQUAL, 6},
        {"gt", OP_GREATER, 6},       {"ge", OP_GREATER_EQUAL, 6},  {"eq", OP_EQUAL, 7},
        {"ne", OP_NOT_EQUAL, 7},     {"not", OP_LOGICAL_NOT, 2},   {"and", OP_LOGICAL_AND, 8},
        {"band", OP_BITWISE_AND, 8}, {"or", OP_LOGICAL_OR, 12},    {"bor", OP_BITWISE_OR, 10},
        {"bxor", OP_BITWISE_XOR, 9}, {"lshift", OP_SHIFT_LEFT, 5}, {"rshift", OP_SHIFT_RIGHT, 5}};
    // Operator words are tested before symbols, so a symbol called "mod" or "lt" cannot be reached
    // from an expression.
    for (word const &w : WORDS)
    {
        if (buffer == w.text)
        {
            token.configure_operator(w.type, w.precedence);
            return;
        }
    }

    std::string_view const view(buffer);
    // "$" marks hexadecimal and "#" decimal, whatever the default base is.
    if (view[0] == '$')
    {
        parse_number(token, view.substr(1), 16, expression_error::ERR_INVALID_NUMBER);
        return;
    }
    if (view[0] == '#')
    {
        parse_number(token, view.substr(1), 10, expression_error::ERR_INVALID_NUMBER);
        return;
    }
    // Explicit prefixes are tested before symbols and end the search; a leading 0 with any other
    // character after it goes on to the symbol lookup and the default base.
    if (view.size() >= 2 && view[0] == '0')
    {
        switch (view[1])
        {
        case 'x':
            parse_number(token, view.substr(2), 16, expression_error::ERR_INVALID_NUMBER);
            return;
        case 'o':
            parse_number(token, view.substr(2), 8, expression_error::ERR_INVALID_NUMBER);
            return;
        case 'b':
            // In base 16, "0b12" is a hexadecimal number, not a bad binary one.
            if (!parse_number(token, view.substr(2), 2,
                              m_default_base == 16 ? expression_error::ERR_NONE : expression_error::ERR_INVALID_NUMBER))
                parse_number(token, view, 16, expression_error::ERR_INVALID_NUMBER);
            return;
        default:
            break;
        }
    }

    // Symbols come before plain numbers, so with base 16 a symbol named "a" hides the digit a;
    // "$a" or "0xa" still gives the number.
    if (symbol_entry *const symbol = m_symtable->find_deep(buffer.c_str()))
    {
        token.set_symbol(symbol);
        // A function name yields two tokens: the symbol, which marks where the arguments begin on
        // the value stack, and OP_FUNCTION, which runs the call. The token reference must not be
        // used after this, as adding to the list may move its tokens.
        if (symbol->is_function())
            m_tokenlist.emplace_back(int(p)).configure_operator(OP_FUNCTION, 0);
        return;
    }

    // Last resort, so a word that is neither a symbol nor a number in the default base is reported
    // as an unknown symbol.
    parse_number(token, view, m_default_base, expression_error::ERR_UNKNOWN_SYMBOL);
}

// Reads the digits in the base into the token; a bad digit raises errcode at the token, or
// gives false when errcode is ERR_NONE.
bool parsed_expression::parse_number(parse_token &token, std::string_view text, int base,
                                     expression_error::error_code errcode)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    u64 value = 0;
    for (char const c : text)
    {
        // Zero is kept away from strchr(), which would match it to the end of DIGITS.
        char const *const found = c ? std::strchr(DIGITS, c) : nullptr;
        if (!found || found - DIGITS >= base)
        {
            if (errcode == expression_error::ERR_NONE)
                return false;
            throw expression_error(errcode, token.offset());
        }
        // "1f" in base 16 gives 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31. Overflow wraps, so a long
        // hexadecimal number keeps its lowest 16 digits. Text without digits gives 0.
        value = value * u64(base) + u64(found - DIGITS);
    }
    token.set_number(value);
    return true;
}

void parsed_expression::parse_memory_operator(parse_token &token, std::string_view text, bool disable_se)
{
    char const *name = nullptr;
    std::string_view spec = text;
    // The last dot splits name from specifier, so the name may contain dots itself: "maincpu.pw"
    // names "maincpu" with the specifier "pw". Without a dot, name stays null and means the
    // table's own device.
    if (std::string_view::size_type const dot = text.find_last_of('.'); dot != std::string_view::npos)
    {
        spec = text.substr(dot + 1);
        name = m_stringlist.emplace_back(text.substr(0, dot)).c_str();
    }
    // A failed attempt leaves its name unused in the list; nothing points at it.
    int const offset = token.offset();
    if (spec.empty() || spec.size() > 3)
        throw expression_error(expression_error::ERR_INVALID_TOKEN, offset);

    expression_space space = SPACE_INVALID;
    // The last letter of the specifier is the size, and the up to two letters before it select the
    // space. "w" is a word in logical program space, "dw" one in logical data space.
    std::string_view const prefix = spec.substr(0, spec.size() - 1);
    if (prefix.empty())
        space = LOGICAL_PROGRAM;
    else if (prefix.size() == 1)
    {
        switch (prefix[0])
        {
        case 'p':
            space = LOGICAL_PROGRAM;
            break;
        case 'd':
            space = LOGICAL_DATA;
            break;
        case 'i':
            space = LOGICAL_IO;
            break;
        case '3':
            space = LOGICAL_OPCODES;
            break;
        case 'r':
            space = DIRECT_PROGRAM;
            break;
        case 'o':
            space = DIRECT_OPCODES;
            break;
        case 'm':
            space = REGION;
            break;
        default:
            throw expression_error(expression_error::ERR_MEMORY_SPACE, offset);
        }
    }
    else
    {
        // With two letters, the first chooses logical or physical and the second the space: "pdw"
        // is a word in physical data space.
        int logical = -1;
        if (prefix[0] == 'l')
            logical = 1;
        else if (prefix[0] == 'p')
            logical = 0;
        int which = -1;
        switch (prefix[1])
        {
        case 'p':
            which = 0;
            break;
        case 'd':
            which = 1;
            break;
        case 'i':
            which = 2;
            break;
        case '3':
            which = 3;
            break;
        default:
            break;
        }
        if (logical < 0 || which < 0)
            throw expression_error(expression_error::ERR_MEMORY_SPACE, offset);
        // Relies on the same consecutive enum order as space_number(): physical data is
        // PHYSICAL_PROGRAM + 1.
        space = expression_space((logical ? LOGICAL_PROGRAM : PHYSICAL_PROGRAM) + which);
    }

    // Stored as a power of two to fit the token's flag field; get_lval_value() turns it back into
    // bytes with 1 << size.
    int size;
    switch (spec.back())
    {
    case 'b':
        size = 0;
        break;
    case 'w':
        size = 1;
        break;
    case 'd':
        size = 2;
        break;
    case 'q':
        size = 3;
        break;
    default:
        throw expression_error(expression_error::ERR_MEMORY_SIZE, offset);
    }

    // Names and spaces are checked while parsing, so a bad one fails here. At evaluation the same
    // failure would only read as 0.
    expression_error::error_code const err = m_symtable->memory_valid(name, space);
    if (err != expression_error::ERR_NONE)
        throw expression_error(err, offset);

    // The token is configured last, so a throw above leaves it untouched and the caller can use it
    // for a symbol or number.
    token.configure_operator(OP_MEMORY, 2)
        .set_flags((u32(space) << TIN_MEMORY_SPACE_SHIFT) | (u32(size) << TIN_MEMORY_SIZE_SHIFT) |
                   (disable_se ? TIN_SIDE_EFFECT : 0))
        .set_name(name);
}

//-------------------------------------------------
// parsed_expression: postfix conversion
//-------------------------------------------------

void parsed_expression::normalize_operator(parse_token &thistoken, parse_token const *prevtoken,
                                           parse_token const *nexttoken, std::vector<parse_token> const &stack,
                                           bool was_rparen)
{
    auto const is_lvalue_token = [](parse_token const *token)
    { return token && (token->is_symbol() || token->is_operator(OP_MEMORY)); };

    switch (thistoken.optype())
    {
    case OP_OPEN:
        // Marks this parenthesis as opening an argument list. infix_to_postfix() then allows it
        // right after a name and lets it be closed with nothing inside.
        if (prevtoken && prevtoken->is_operator(OP_FUNCTION))
            thistoken.set_flags(TIN_FUNCTION);
        break;

    case OP_PLUSPLUS:
    case OP_MINUSMINUS:
    {
        bool const plus = thistoken.optype() == OP_PLUSPLUS;
        u32 const keep = thistoken.opword() & TIN_FUNCTION;
        // The right-hand neighbour is tested first: in "++a" the operator becomes a prefix, and in
        // "a++" with no symbol or memory operator after it, a postfix of precedence 1.
        if (is_lvalue_token(nexttoken))
            thistoken.configure_operator(plus ? OP_PREINCREMENT : OP_PREDECREMENT, 2)
                .set_flags(keep | TIN_RIGHT_TO_LEFT);
        else if (is_lvalue_token(prevtoken))
            thistoken.configure_operator(plus ? OP_POSTINCREMENT : OP_POSTDECREMENT, 1).set_flags(keep);
        else
            throw expression_error(expression_error::ERR_SYNTAX, thistoken.offset());
        break;
    }

    case OP_ADD:
    case OP_SUBTRACT:
        // With no value to its left the sign is unary: "2*-3" negates the 3. was_rparen is needed
        // because prev is not updated at a ")"; after "f()" it still points to the "(".
        if (!(was_rparen || (prevtoken && (prevtoken->is_number() || prevtoken->is_symbol()))))
        {
            bool const plus = thistoken.optype() == OP_ADD;
            thistoken.configure_operator(plus ? OP_UNARY_PLUS : OP_NEGATE, 2).set_flags(TIN_RIGHT_TO_LEFT);
        }
        break;

    case OP_COMMA:
        // Inside a call a comma separates arguments, and execute() then leaves both values on the
        // stack. Outside it is the C comma, which drops its left value.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        {
            if (it->is_operator(OP_FUNCTION) || (it->is_operator(OP_OPEN) && it->is_function_separator()))
            {
                thistoken.set_flags(TIN_FUNCTION);
                break;
            }
        }
        break;

    default:
        break;
    }
}

// Where an operator stands towards its operands once its meaning is settled.
parsed_expression::operand_position parsed_expression::operand_position_of(parse_token const &token)
{
    // Used after normalize_operator(), so "++" and signs already have their final type. Operators
    // not listed, the comma among them, count as binary.
    switch (token.optype())
    {
    case OP_PREINCREMENT:
    case OP_PREDECREMENT:
    case OP_LOGICAL_NOT:
    case OP_BITWISE_NOT:
    case OP_UNARY_PLUS:
    case OP_NEGATE:
    case OP_MEMORY:
        return operand_position::BEFORE;
    case OP_POSTINCREMENT:
    case OP_POSTDECREMENT:
    case OP_FUNCTION:
        return operand_position::AFTER;
    default:
        return operand_position::BETWEEN;
    }
}

void parsed_expression::infix_to_postfix()
{
    // Operands go straight to output while operators wait on the stack until one that binds no
    // tighter arrives. "1+2*3" becomes 1 2 3 * +, since "*" (3) does not release the waiting "+"
    // (4).
    std::vector<parse_token> stack;
    std::vector<parse_token> output;
    output.reserve(m_tokenlist.size());

    // Points into m_tokenlist, whose tokens are normalized in place, so the next token sees the
    // settled meaning of this one. The list must not change size inside the loop.
    parse_token const *prev = nullptr;
    bool was_rparen = false;
    // The token order is checked on the way: an operator needs its operands, and two operands
    // need an operator between them. A function's "(" may be closed at once.
    bool want_operand = true;
    bool call_opened = false;
    for (size_t i = 0; i < m_tokenlist.size(); ++i)
    {
        parse_token &token = m_tokenlist[i];
        parse_token const *const next = (i + 1 < m_tokenlist.size()) ? &m_tokenlist[i + 1] : nullptr;

        if (!token.is_operator())
        {
            if (!want_operand)
                throw expression_error(expression_error::ERR_SYNTAX, token.offset());
            want_operand = false;
            call_opened = false;
            output.push_back(token);
            prev = &token;
            was_rparen = false;
            continue;
        }

        normalize_operator(token, prev, next, stack, was_rparen);

        if (token.is_operator(OP_OPEN))
        {
            bool const call = token.is_function_separator();
            // A call's parenthesis must follow its function, when no operand is wanted, and an
            // ordinary one must stand where an operand is wanted. Equal flags therefore mean an
            // error, as in "2(3)".
            if (want_operand == call)
                throw expression_error(expression_error::ERR_SYNTAX, token.offset());
            want_operand = true;
            call_opened = call;
        }
        else if (token.is_operator(OP_CLOSE))
        {
            // Only a call's parenthesis may close while an operand is wanted: "f()" passes, but
            // "()" and "f(1,)" fail, since the comma clears call_opened.
            if (want_operand && !call_opened)
                throw expression_error(expression_error::ERR_SYNTAX, token.offset());
            want_operand = false;
            call_opened = false;
        }
        else
        {
            operand_position const position = operand_position_of(token);
            // Prefix operators must stand where an operand is wanted, and binary and postfix ones
            // where it is not. So "*3" and "2~3" both fail here.
            if (want_operand != (position == operand_position::BEFORE))
                throw expression_error(expression_error::ERR_SYNTAX, token.offset());
            // A postfix operator completes its operand, so a binary operator may follow; after a
            // prefix or binary one, a value must come.
            want_operand = position != operand_position::AFTER;
            call_opened = false;
        }

        if (token.is_operator(OP_OPEN))
        {
            stack.push_back(token);
            prev = &token;
            was_rparen = false;
        }
        else if (token.is_operator(OP_CLOSE))
        {
            // Releases the operators inside the parentheses, then discards the "(" itself, so
            // parentheses never reach the output.
            for (;;)
            {
                if (stack.empty())
                    throw expression_error(expression_error::ERR_UNBALANCED_PARENTHESES, token.offset());
                if (stack.back().is_operator(OP_OPEN))
                    break;
                output.push_back(stack.back());
                stack.pop_back();
            }
            stack.pop_back();
            was_rparen = true;
        }
        else
        {
            int const precedence = token.precedence();
            while (!stack.empty() && !stack.back().is_operator(OP_OPEN))
            {
                parse_token const &top = stack.back();
                // Equal precedence releases the waiting operator only when it groups left to
                // right: "8-4-2" becomes 8 4 - 2 - and gives 2, while "a=b=3" keeps the first "="
                // waiting and assigns b before a.
                if (!(top.precedence() < precedence || (top.precedence() == precedence && !top.right_to_left())))
                    break;
                output.push_back(top);
                stack.pop_back();
            }
            stack.push_back(token);
            prev = &token;
            was_rparen = false;
        }
    }

    // Tested before the dangling operator below, so "(1+" is reported as an unbalanced
    // parenthesis. The innermost open one gives the offset.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (it->is_operator(OP_OPEN))
            throw expression_error(expression_error::ERR_UNBALANCED_PARENTHESES, it->offset());
    // An operator at the end still waits for its operand.
    if (want_operand && !m_tokenlist.empty())
        throw expression_error(expression_error::ERR_SYNTAX, m_tokenlist.back().offset());
    // What remains is released from the top down, so the operators that bind tighter run first.
    while (!stack.empty())
    {
        output.push_back(stack.back());
        stack.pop_back();
    }
    m_tokenlist = std::move(output);
}

//-------------------------------------------------
// parsed_expression: evaluation
//-------------------------------------------------

void parsed_expression::push_token(parse_token const &token)
{
    // Every token pushes at most one value, so the stack sized to the list never fills.
    if (m_stack_top == m_token_stack.size()) [[unlikely]]
        throw expression_error(expression_error::ERR_STACK_OVERFLOW, token.offset());
    m_token_stack[m_stack_top++] = token;
}

void parsed_expression::pop_token(parse_token &token)
{
    // An operator that lacks a value: the scratch token holds the operator's offset.
    if (m_stack_top == 0) [[unlikely]]
        throw expression_error(expression_error::ERR_STACK_UNDERFLOW, token.offset());
    token = m_token_stack[--m_stack_top];
}

void parsed_expression::pop_token_rval(parse_token &token)
{
    // Symbols and memory are read at this moment, not when their token was pushed. With a = 1, "a
    // + (a = 5)" gives 10: the assignment has run by the time "+" reads the left a.
    pop_token(token);
    if (token.is_symbol())
        token.set_number(token.symbol()->value());
    else if (token.is_memory())
        token.set_number(token.get_lval_value(*m_symtable));
    else if (token.is_string())
        throw expression_error(expression_error::ERR_NOT_RVALUE, token.offset());
}

void parsed_expression::pop_token_lval(parse_token &token)
{
    pop_token(token);
    // Read-only symbols, functions, numbers and strings are all refused. Memory is accepted
    // without a test of whether a write will have any effect.
    if (token.is_symbol() && token.symbol()->is_lval())
        return;
    if (token.is_memory())
        return;
    throw expression_error(expression_error::ERR_NOT_LVALUE, token.offset());
}

void parsed_expression::execute_function(parse_token const &token)
{
    // Arguments come off the stack last one first, so the array is filled from its end to restore
    // their order. For f(1,2), 2 goes to args[15] and 1 to args[14].
    u64 args[16];
    int count = 0;
    for (;;)
    {
        if (m_stack_top == 0)
            throw expression_error(expression_error::ERR_PARAMETER_COUNT, token.offset());
        // The function's own symbol lies below its arguments and ends the loop, which is how the
        // number of arguments is found. Inner calls have already been replaced by their results.
        parse_token const &top = m_token_stack[m_stack_top - 1];
        if (top.is_symbol() && top.symbol()->is_function())
            break;
        // Fifteen arguments are the most a call can take, whatever maximum the function was
        // registered with.
        if (count == 15)
            throw expression_error(expression_error::ERR_PARAMETER_COUNT, token.offset());
        parse_token value(token.offset());
        pop_token_rval(value);
        args[15 - count] = value.value();
        ++count;
    }
    auto &function = static_cast<function_symbol_entry &>(*m_token_stack[--m_stack_top].symbol());
    // Tested here as well as in function_symbol_entry::execute(), so that the user gets an
    // expression_error with an offset and the limit.
    if (count < function.minparams())
        throw expression_error(expression_error::ERR_TOO_FEW_PARAMETERS, token.offset(), function.minparams());
    if (count > function.maxparams())
        throw expression_error(expression_error::ERR_TOO_MANY_PARAMETERS, token.offset(), function.maxparams());
    // Points to the first argument: with two of them, &args[14].
    u64 const result = function.execute(count, &args[16 - count]);
    push_token(parse_token(token.offset()).set_number(result));
}

u64 parsed_expression::execute()
{
    // Sized once per parse, at the first execution.
    if (m_token_stack.size() < m_tokenlist.size())
        m_token_stack.resize(m_tokenlist.size());
    // Reset on each run, because an evaluation that threw may have left values behind.
    m_stack_top = 0;
    symbol_table &table = *m_symtable;
    parse_token t1, t2, result;

    for (parse_token const &token : m_tokenlist)
    {
        if (!token.is_operator())
        {
            push_token(token);
            continue;
        }

        int const offset = token.offset();
        // A pop overwrites the scratch token, offset included. Setting it beforehand gives
        // pop_token() the operator's position to report if the stack is empty.
        t1.set_offset(offset);
        t2.set_offset(offset);
        auto const push_number = [this](int at, u64 value) { push_token(parse_token(at).set_number(value)); };
        auto const binary = [&]()
        {
            // The right operand is on top and is read first, so in "b!100 + b!200" the access to
            // 200 happens before the one to 100.
            pop_token_rval(t2);
            t1.set_offset(offset);
            pop_token_rval(t1);
        };
        // A result takes the offset of its leftmost operand, so a later error points to the start
        // of the subexpression.
        auto const lower = [](parse_token const &a, parse_token const &b) { return std::min(a.offset(), b.offset()); };

        switch (token.optype())
        {
        case OP_PREINCREMENT:
        case OP_PREDECREMENT:
        case OP_POSTINCREMENT:
        case OP_POSTDECREMENT:
        {
            pop_token_lval(t1);
            u64 const old = t1.get_lval_value(table);
            bool const up = token.optype() == OP_PREINCREMENT || token.optype() == OP_POSTINCREMENT;
            bool const pre = token.optype() == OP_PREINCREMENT || token.optype() == OP_PREDECREMENT;
            u64 const next = up ? old + 1 : old - 1;
            // The result is the computed number, not what the target keeps: "++" before a memory
            // byte holding 0xff gives 0x100, though the byte becomes 0. Pushing a number also
            // means the result cannot be assigned to.
            push_number(t1.offset(), pre ? next : old);
            t1.set_lval_value(table, next);
            break;
        }

        case OP_LOGICAL_NOT:
            pop_token_rval(t1);
            push_number(t1.offset(), t1.value() == 0 ? 1 : 0);
            break;
        case OP_BITWISE_NOT:
            pop_token_rval(t1);
            push_number(t1.offset(), ~t1.value());
            break;
        case OP_UNARY_PLUS:
            pop_token_rval(t1);
            push_number(t1.offset(), t1.value());
            break;
        case OP_NEGATE:
            pop_token_rval(t1);
            // Values are unsigned 64-bit, so negation wraps: -1 is 0xffffffffffffffff.
            push_number(t1.offset(), u64(0) - t1.value());
            break;

        case OP_MULTIPLY:
            binary();
            push_number(lower(t1, t2), t1.value() * t2.value());
            break;
        case OP_DIVIDE:
        case OP_MODULO:
            binary();
            // The offset is that of the divisor. Division is unsigned, so -4 / 2 gives
            // 0x7ffffffffffffffe.
            if (t2.value() == 0)
                throw expression_error(expression_error::ERR_DIVIDE_BY_ZERO, t2.offset());
            push_number(lower(t1, t2), token.optype() == OP_DIVIDE ? t1.value() / t2.value() : t1.value() % t2.value());
            break;
        case OP_ADD:
            binary();
            push_number(lower(t1, t2), t1.value() + t2.value());
            break;
        case OP_SUBTRACT:
            binary();
            push_number(lower(t1, t2), t1.value() - t2.value());
            break;
        case OP_SHIFT_LEFT:
            binary();
            // Only the low six bits of the count are used, since shifting a u64 by 64 or more is
            // undefined. A shift by 64 thus leaves the value unchanged.
            push_number(lower(t1, t2), t1.value() << (t2.value() & 63));
            break;
        case OP_SHIFT_RIGHT:
            binary();
            // Fills with zeros from the left, as the value is unsigned.
            push_number(lower(t1, t2), t1.value() >> (t2.value() & 63));
            break;
        case OP_LESS:
            binary();
            // All comparisons are unsigned and give 1 or 0, so -1 < 0 is 0.
            push_number(lower(t1, t2), t1.value() < t2.value());
            break;
        case OP_LESS_EQUAL:
            binary();
            push_number(lower(t1, t2), t1.value() <= t2.value());
            break;
        case OP_GREATER:
            binary();
            push_number(lower(t1, t2), t1.value() > t2.value());
            break;
        case OP_GREATER_EQUAL:
            binary();
            push_number(lower(t1, t2), t1.value() >= t2.value());
            break;
        case OP_EQUAL:
            binary();
            push_number(lower(t1, t2), t1.value() == t2.value());
            break;
        case OP_NOT_EQUAL:
            binary();
            push_number(lower(t1, t2), t1.value() != t2.value());
            break;
        case OP_BITWISE_AND:
            binary();
            push_number(lower(t1, t2), t1.value() & t2.value());
            break;
        case OP_BITWISE_XOR:
            binary();
            push_number(lower(t1, t2), t1.value() ^ t2.value());
            break;
        case OP_BITWISE_OR:
            binary();
            push_number(lower(t1, t2), t1.value() | t2.value());
            break;
        case OP_LOGICAL_AND:
            // Both operands have been evaluated by now; there is no short circuit. In "a && (b =
            // 1)" b is assigned even when a is 0.
            binary();
            push_number(lower(t1, t2), t1.value() != 0 && t2.value() != 0);
            break;
        case OP_LOGICAL_OR:
            binary();
            push_number(lower(t1, t2), t1.value() != 0 || t2.value() != 0);
            break;

        case OP_ASSIGN:
            pop_token_rval(t2);
            t1.set_offset(offset);
            pop_token_lval(t1);
            // The assignment's value is the right-hand number, so "a = b = 3" can pass it on. It
            // is not cut to the target's size: storing 0x1ff in a byte still yields 0x1ff.
            push_number(t2.offset(), t2.value());
            t1.set_lval_value(table, t2.value());
            break;

        case OP_ASSIGN_MULTIPLY:
        case OP_ASSIGN_DIVIDE:
        case OP_ASSIGN_MODULO:
        case OP_ASSIGN_ADD:
        case OP_ASSIGN_SUBTRACT:
        case OP_ASSIGN_SHIFT_LEFT:
        case OP_ASSIGN_SHIFT_RIGHT:
        case OP_ASSIGN_AND:
        case OP_ASSIGN_XOR:
        case OP_ASSIGN_OR:
        {
            pop_token_rval(t2);
            t1.set_offset(offset);
            pop_token_lval(t1);
            u64 const r = t2.value();
            // Tested before the target is read, so a division by zero neither reads nor writes it.
            if ((token.optype() == OP_ASSIGN_DIVIDE || token.optype() == OP_ASSIGN_MODULO) && r == 0)
                throw expression_error(expression_error::ERR_DIVIDE_BY_ZERO, t2.offset());
            // The target is read once and written once, so with a "!" memory target both accesses
            // can have side effects.
            u64 const old = t1.get_lval_value(table);
            u64 value = 0;
            switch (token.optype())
            {
            case OP_ASSIGN_MULTIPLY:
                value = old * r;
                break;
            case OP_ASSIGN_DIVIDE:
                value = old / r;
                break;
            case OP_ASSIGN_MODULO:
                value = old % r;
                break;
            case OP_ASSIGN_ADD:
                value = old + r;
                break;
            case OP_ASSIGN_SUBTRACT:
                value = old - r;
                break;
            case OP_ASSIGN_SHIFT_LEFT:
                value = old << (r & 63);
                break;
            case OP_ASSIGN_SHIFT_RIGHT:
                value = old >> (r & 63);
                break;
            case OP_ASSIGN_AND:
                value = old & r;
                break;
            case OP_ASSIGN_XOR:
                value = old ^ r;
                break;
            default:
                value = old | r;
                break;
            }
            push_number(lower(t1, t2), value);
            t1.set_lval_value(table, value);
            break;
        }

        case OP_COMMA:
            // A separator does nothing and leaves the arguments on the stack for
            // execute_function(). The ordinary comma reads both sides, so a memory access on the
            // left still takes place, and keeps the right one.
            if (!token.is_function_separator())
            {
                binary();
                push_number(t2.offset(), t2.value());
            }
            break;

        case OP_MEMORY:
            pop_token_rval(t1);
            // Only a reference is pushed; the access waits until an operator needs the value or
            // assigns to it. The address is cut to 32 bits, and the operator's flags carry the
            // space, size and side-effect choice along.
            push_token(parse_token(t1.offset()).set_memory(u32(t1.value()), token.opword(), token.string()));
            break;

        case OP_FUNCTION:
            execute_function(token);
            break;

        default:
            throw expression_error(expression_error::ERR_SYNTAX, offset);
        }
    }

    result.set_offset(0);
    // An expression that is just a symbol or a memory operand is read here. With an empty token
    // list the stack is empty too, and this raises ERR_STACK_UNDERFLOW.
    pop_token_rval(result);
    // Exactly one value may be left; more would mean operands that no operator joined.
    if (m_stack_top != 0)
        throw expression_error(expression_error::ERR_SYNTAX, 0);
    return result.value();
}
