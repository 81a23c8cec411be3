/*
 * Feeds a disassembler with opcode and parameter data from a device's address spaces, and prints
 * program counters and raw data in the form its addressing calls for. Each data buffer keeps one
 * contiguous window of bytes; a read first calls fill, which starts or grows the window through
 * the fetch function, and then takes its value from the cache. A buffer reads a space directly or
 * decrypts what another buffer delivers, so the raw buffer has to get its space before a
 * decrypting one is attached. The setup code picks readers, fetchers and formatters once from
 * address shift, byte order, alignment and PC flags. The outer class then wires up to three
 * buffers together.
 */
#include "debugbuf.h"

#include "emu/didisasm.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "lib/util/strformat.h"

#include <bit>
#include <cstring>
#include <sstream>

namespace
{

constexpr int TRANSLATE_FETCH_DEBUG = 10;
// A growth past this many address units starts a fresh window.
constexpr u64 WINDOW_LIMIT = 65536;

using disasm = util::disasm_interface;

constexpr offs_t low_mask(u32 bits) noexcept
{
    // The wide case is split off because shifting a 32-bit value by 32 is undefined. For 8 bits
    // the result is 0xFF.
    return bits >= 32 ? ~offs_t(0) : (offs_t(1) << bits) - 1;
}

// The pairs of address shift and opcode alignment that have a formatter and a decrypting fetcher.
constexpr bool supported_pair(s8 shift, u32 alignment) noexcept
{
    // The accepted pairs keep unit size times alignment within 64 bits, the widest word the
    // decrypting fetch handles: 2-byte units times 4 for shift -1, 4-byte units times 2 for shift
    // -2. Shifts -3 and 3 take any alignment because setup_for_shift gives them a fixed word
    // width.
    switch (shift)
    {
    case 0:
        return alignment == 1 || alignment == 2 || alignment == 4 || alignment == 8;
    case -1:
        return alignment == 1 || alignment == 2 || alignment == 4;
    case -2:
        return alignment == 1 || alignment == 2;
    case -3:
    case 3:
        return true;
    default:
        return false;
    }
}

} // namespace

//-------------------------------------------------
// debug_data_buffer
//-------------------------------------------------

debug_disasm_buffer::debug_data_buffer::debug_data_buffer(util::disasm_interface const &intf) : m_disasm(intf) {}

debug_disasm_buffer::debug_data_buffer::~debug_data_buffer() = default;

void debug_disasm_buffer::debug_data_buffer::set_source(address_space &space)
{
    // The space has to be stored first, as setup_methods tells a direct buffer from a decrypting
    // one by this pointer.
    m_own_space = &space;
    setup_methods();
}

void debug_disasm_buffer::debug_data_buffer::set_source(debug_data_buffer &back, bool opcode)
{
    // The source must own a space, since setup_methods takes shift, byte order and masks from it.
    // This also limits decryption to one level: a buffer that decrypts cannot be the source of
    // another.
    if (!back.m_own_space)
        throw emu_fatalerror("debug_disasm_buffer::debug_data_buffer::set_source: the source buffer reads no space\n");
    m_source_buffer = &back;
    m_decrypt_as_opcode = opcode;
    setup_methods();
}

template <int Shift> std::size_t debug_disasm_buffer::debug_data_buffer::cache_offset(offs_t address) const noexcept
{
    // The distance is taken modulo the address space, so a window may run over the top address.
    // With a 16-bit mask, a window starting at 0xFFFE and address 0x0001, the distance is 3, which
    // is byte 6 at shift -1. At shift 3 addresses count bits, hence the division by 8.
    offs_t const distance = (address - m_window_start) & m_logical_pc_mask;
    if constexpr (Shift == 3)
        return distance / 8;
    else
        return std::size_t(distance) << -Shift;
}

template <typename Unit, int Shift>
Unit debug_disasm_buffer::debug_data_buffer::cache_unit(offs_t address) const noexcept
{
    Unit value;
    // Copying avoids any alignment demand on the byte vector. There is no bounds check here, so
    // fill must already have brought the unit into the window.
    std::memcpy(&value, &m_cache[cache_offset<Shift>(address)], sizeof(Unit));
    return value;
}

template <typename Unit, int Shift>
void debug_disasm_buffer::debug_data_buffer::set_cache_unit(offs_t address, Unit value) const noexcept
{
    std::memcpy(&m_cache[cache_offset<Shift>(address)], &value, sizeof(Unit));
}

template <typename Unit, int Shift>
void debug_disasm_buffer::debug_data_buffer::fetch_own(offs_t start, offs_t end) const
{
    // At shift 3 one 16-bit unit covers 16 addresses; for the other shifts one address is one
    // unit.
    constexpr offs_t STEP = Shift == 3 ? 16 : 1;
    address_space &space = *m_own_space;
    device_memory_interface &memory = space.memory();
    bool const nonsequential = (m_disasm.interface_flags() & disasm::NONSEQUENTIAL_PC) != 0;
    // Memory reads can change device state, so side effects stay disabled for the whole loop;
    // otherwise looking at code in the debugger could disturb the emulated machine.
    running_machine::side_effects_disabler const disabler(&space.device().machine(), true);
    u64 const count = (u64((end - start) & m_logical_pc_mask) + STEP - 1) / STEP;
    offs_t p = start;
    for (u64 i = 0; i < count; ++i, p = (p + STEP) & m_logical_pc_mask)
    {
        // The window is laid out in linear order, while the space is addressed by the real PC. The
        // translation works on this separate variable, so p keeps its linear sequence.
        offs_t address = nonsequential ? m_disasm.pc_linear_to_real(p) : p;
        // A unit whose address does not translate is cached as zero, so the disassembler reads 0
        // there instead of the fetch failing.
        Unit unit = 0;
        if (memory.memory_translate(space.spacenum(), TRANSLATE_FETCH_DEBUG, address))
        {
            if constexpr (sizeof(Unit) == 1)
                unit = space.read_byte(address);
            else if constexpr (sizeof(Unit) == 2)
                unit = space.read_word(address);
            else if constexpr (sizeof(Unit) == 4)
                unit = space.read_dword(address);
            else
                unit = space.read_qword(address);
        }
        set_cache_unit<Unit, Shift>(p, unit);
    }
}

template <typename Word, typename Unit, int Shift>
void debug_disasm_buffer::debug_data_buffer::fetch_decrypted(offs_t start, offs_t end) const
{
    // UNITS can be 0 for a word narrower than a unit: the run-time choice in setup_for_shift still
    // instantiates such pairs although they are not selected. STEP then falls back to 1, because
    // the count below divides by it.
    constexpr int UNITS = Shift == 3 ? 1 : int(sizeof(Word) / sizeof(Unit));
    constexpr offs_t STEP = Shift == 3 ? 16 : offs_t(UNITS > 0 ? UNITS : 1);
    constexpr int BITS = 8 * int(sizeof(Unit));
    bool const big = m_source_buffer->m_own_space->endianness() == endianness_t::big;
    bool const nonsequential = (m_disasm.interface_flags() & disasm::NONSEQUENTIAL_PC) != 0;
    u64 const count = (u64((end - start) & m_logical_pc_mask) + STEP - 1) / STEP;
    offs_t p = start;
    for (u64 i = 0; i < count; ++i, p = (p + STEP) & m_logical_pc_mask)
    {
        // The source buffer's readers expect a real PC and convert it to linear themselves; the
        // decrypt call gets the real PC too. Only this buffer's own cache is indexed by p.
        offs_t const real = nonsequential ? m_disasm.pc_linear_to_real(p) : p;
        Word value;
        if constexpr (sizeof(Word) == 1)
            value = m_disasm.decrypt8(m_source_buffer->r8(real), real, m_decrypt_as_opcode);
        else if constexpr (sizeof(Word) == 2)
            value = m_disasm.decrypt16(m_source_buffer->r16(real), real, m_decrypt_as_opcode);
        else if constexpr (sizeof(Word) == 4)
            value = m_disasm.decrypt32(m_source_buffer->r32(real), real, m_decrypt_as_opcode);
        else
            value = m_disasm.decrypt64(m_source_buffer->r64(real), real, m_decrypt_as_opcode);
        if constexpr (UNITS == 1)
            set_cache_unit<Unit, Shift>(p, Unit(value));
        else
        {
            std::size_t const at = cache_offset<Shift>(p);
            for (int u = 0; u < UNITS; ++u)
            {
                // A decrypted word is split so that later unit reads see it in the space's byte
                // order. With byte units, 0x11223344 is stored as 11 22 33 44 for a big-endian
                // space and as 44 33 22 11 for a little-endian one.
                int const place = big ? UNITS - 1 - u : u;
                Unit const unit = Unit(value >> (place * BITS));
                std::memcpy(&m_cache[at + std::size_t(u) * sizeof(Unit)], &unit, sizeof(Unit));
            }
        }
    }
}

template <typename Result, typename Unit, int Shift, bool Big, bool Stepping>
Result debug_disasm_buffer::debug_data_buffer::read(offs_t pc) const
{
    constexpr int COUNT = int(sizeof(Result) / sizeof(Unit));
    constexpr offs_t SPAN = Shift == 3 ? 16 : 1;
    constexpr int BITS = 8 * int(sizeof(Unit));
    // The whole span is loaded before any cache access, since the accessors below do not check the
    // window. The reference of later steps stays inside it because fill widens a range that leaves
    // its page.
    fill(pc, offs_t(COUNT) * SPAN);
    if constexpr (COUNT == 1)
        return cache_unit<Unit, Shift>(pc);
    else if constexpr (Shift == 3 || (!Stepping && !Big))
    {
        // Consecutive units, least significant first: one load.
        return cache_unit<Result, Shift>(pc);
    }
    else if constexpr (!Stepping && sizeof(Unit) == 1)
    {
        // The bytes lie in address order and the load takes the first as least significant, so a
        // big-endian value needs a swap: bytes 12 34 load as 0x3412 and become 0x1234.
        Result const value = cache_unit<Result, Shift>(pc);
        if constexpr (sizeof(Result) == 2)
            return __builtin_bswap16(value);
        else if constexpr (sizeof(Result) == 4)
            return __builtin_bswap32(value);
        else
            return __builtin_bswap64(value);
    }
    else
    {
        Result result = 0;
        offs_t address = pc;
        for (int i = 0; i < COUNT; ++i)
        {
            // Units are joined one at a time when addresses may wrap inside a page or when
            // big-endian units are wider than a byte. Units 0x1234 and 0x5678 give 0x12345678 for
            // big-endian and 0x56781234 for little-endian. The shift stays below the width of
            // Result, because a single unit has already been returned above.
            Result const unit = cache_unit<Unit, Shift>(address);
            if constexpr (!Big)
                result |= unit << (i * BITS);
            else
                result = Result(result << BITS) | unit;
            address = Stepping ? in_page_successor(address) : ((address + SPAN) & m_logical_pc_mask);
        }
        return result;
    }
}

template <int Shift> void debug_disasm_buffer::debug_data_buffer::setup_for_shift(u32 alignment, bool big, bool octal)
{
    using unit = std::conditional_t<
        Shift == 0, u8, std::conditional_t<Shift == -1 || Shift == 3, u16, std::conditional_t<Shift == -2, u32, u64>>>;
    u32 const flags = m_disasm.interface_flags();
    bool const nonsequential = (flags & disasm::NONSEQUENTIAL_PC) != 0;
    bool const stepping = nonsequential || (flags & disasm::PAGED_PC);

    // Used by grow_front to size the bytes it inserts, so it has to agree with cache_offset and
    // bytes_of.
    m_units_to_bytes_fn = [](offs_t distance) -> offs_t
    {
        if constexpr (Shift == 3)
            return distance / 8;
        else
            return distance << -Shift;
    };

    if (m_own_space)
    {
        // The functions stored here and below capture this, so the buffer must stay at the same
        // address for as long as they can be called.
        m_fetch_fn = [this](offs_t start, offs_t end) { fetch_own<unit, Shift>(start, end); };
        m_step = Shift == 3 ? 16 : 1;
    }
    else
    {
        auto const decrypting = [this]<typename Word>(std::type_identity<Word>)
        {
            m_fetch_fn = [this](offs_t start, offs_t end) { fetch_decrypted<Word, unit, Shift>(start, end); };
            // The number of addresses one fetch covers; fill rounds its ranges to it. A 32-bit
            // word made of 16-bit units gives 2.
            m_step = Shift == 3 ? 16 : u32(sizeof(Word) / sizeof(unit));
        };
        // Decryption works on whole opcode words, whose width is alignment times unit size:
        // alignment 4 with byte units and alignment 2 with 16-bit units both select u32.
        if (Shift == 3 || Shift == -3)
            decrypting(std::type_identity<unit>());
        else if (alignment * sizeof(unit) == 1)
            decrypting(std::type_identity<u8>());
        else if (alignment * sizeof(unit) == 2)
            decrypting(std::type_identity<u16>());
        else if (alignment * sizeof(unit) == 4)
            decrypting(std::type_identity<u32>());
        else
            decrypting(std::type_identity<u64>());
    }

    // The readers: nonsequential PCs are made linear first.
    auto const reader = [this, nonsequential, stepping,
                         big]<typename Result>(std::type_identity<Result>) -> std::function<Result(offs_t)>
    {
        // Byte order and stepping are template arguments of read, so the four combinations are
        // chosen here once and not on each access.
        auto const pick = [this]<bool Big, bool Stepping>() -> std::function<Result(offs_t)>
        { return [this](offs_t pc) { return read<Result, unit, Shift, Big, Stepping>(pc); }; };
        std::function<Result(offs_t)> plain =
            big ? (stepping ? pick.template operator()<true, true>() : pick.template operator()<true, false>())
                : (stepping ? pick.template operator()<false, true>() : pick.template operator()<false, false>());
        if (!nonsequential)
            return plain;
        // Callers pass real PCs, while the cache and the page arithmetic in read work on linear
        // ones.
        return [this, plain = std::move(plain)](offs_t pc) { return plain(m_disasm.pc_real_to_linear(pc)); };
    };
    // An access narrower than the bus unit throws when it is made, not during setup, so a
    // disassembler that never uses the narrow reader works normally.
    auto const narrow = [](char const *message)
    { return [message](offs_t) -> u64 { throw emu_fatalerror("%s", message); }; };
    if constexpr (Shift == 0)
        m_read8_fn = reader(std::type_identity<u8>());
    else if constexpr (Shift == -1)
        m_read8_fn = narrow("debug_disasm_buffer::debug_data_buffer: r8 access on 16-bits granularity bus\n");
    else if constexpr (Shift == -2)
        m_read8_fn = narrow("debug_disasm_buffer::debug_data_buffer: r8 access on 32-bits granularity bus\n");
    else if constexpr (Shift == -3)
        m_read8_fn = narrow("debug_disasm_buffer::debug_data_buffer: r8 access on 64-bits granularity bus\n");
    else
        m_read8_fn = narrow("debug_disasm_buffer::debug_data_buffer: r8 access on 1-bit/16 wide granularity bus\n");
    if constexpr (Shift == -2)
        m_read16_fn = narrow("debug_disasm_buffer::debug_data_buffer: r16 access on 32-bits granularity bus\n");
    else if constexpr (Shift == -3)
        m_read16_fn = narrow("debug_disasm_buffer::debug_data_buffer: r16 access on 64-bits granularity bus\n");
    else
        m_read16_fn = reader(std::type_identity<u16>());
    if constexpr (Shift == -3)
        m_read32_fn = narrow("debug_disasm_buffer::debug_data_buffer: r32 access on 64-bits granularity bus\n");
    else
        m_read32_fn = reader(std::type_identity<u32>());
    m_read64_fn = reader(std::type_identity<u64>());

    // Raw units as text: the unit and the step in address units; every unit is written with all
    // the digits of its width ("%04X", "%06o").
    struct text_form
    {
        int bits;
        offs_t step;
    };
    // One printed group is one aligned opcode: alignment 2 with 16-bit units gives 32-bit groups
    // that advance two addresses.
    text_form form{};
    if constexpr (Shift == 3)
        form = {16, 16};
    else if constexpr (Shift == -3)
        form = {64, 1};
    else
        form = {int(8 * sizeof(unit) * alignment), offs_t(alignment)};
    int const digit_bits = octal ? 3 : 4;
    // Rounded up so the top bits get a digit: 32 bits take 8 hexadecimal digits, or 11 octal ones.
    int const digits = (form.bits + digit_bits - 1) / digit_bits;
    offs_t const step = form.step;
    auto const text = [this, digit_bits, digits, step]<typename Unit>(std::type_identity<Unit>)
    {
        m_data_text_fn = [this, digit_bits, digits, step](offs_t pc, offs_t size)
        {
            std::string result;
            // A size that is no multiple of the step still prints its last group in full: size 3
            // with step 2 gives two groups, at pc and pc + 2.
            for (offs_t i = 0; i < size; i += step)
            {
                if (i != 0)
                    result.push_back(' ');
                u64 value;
                if constexpr (sizeof(Unit) == 1)
                    value = r8(pc);
                else if constexpr (sizeof(Unit) == 2)
                    value = r16(pc);
                else if constexpr (sizeof(Unit) == 4)
                    value = r32(pc);
                else
                    value = r64(pc);
                u64 const digit_mask = (u64(1) << digit_bits) - 1;
                for (int d = digits; d-- > 0;)
                    result.push_back("0123456789ABCDEF"[(value >> (d * digit_bits)) & digit_mask]);
                // Wraps within the page just as multi-unit reads do, so the text shows the units
                // an instruction crossing the page end is decoded from.
                pc = m_next_pc_wrap_fn(pc, step);
            }
            return result;
        };
    };
    switch (form.bits)
    {
    case 8:
        text(std::type_identity<u8>());
        break;
    case 16:
        text(std::type_identity<u16>());
        break;
    case 32:
        text(std::type_identity<u32>());
        break;
    default:
        text(std::type_identity<u64>());
        break;
    }

    m_data_bytes_fn = [this](offs_t pc, offs_t size, std::vector<u8> &data)
    {
        constexpr offs_t STEP = Shift == 3 ? 16 : 1;
        // At shift 3 the size counts bits and a remainder below 16 is dropped.
        offs_t const count = Shift == 3 ? size / 16 : size;
        for (offs_t i = 0; i < count; ++i)
        {
            unit value;
            if constexpr (sizeof(unit) == 1)
                value = r8(pc);
            else if constexpr (sizeof(unit) == 2)
                value = r16(pc);
            else if constexpr (sizeof(unit) == 4)
                value = r32(pc);
            else
                value = r64(pc);
            // Each unit is appended least significant byte first whatever the byte order of the
            // space, so a 16-bit unit 0x1234 becomes 34 12. Nothing is cleared here; the caller
            // supplies an empty vector if it wants only these bytes.
            for (std::size_t b = 0; b < sizeof(unit); ++b)
                data.push_back(u8(u64(value) >> (8 * b)));
            pc = m_next_pc_wrap_fn(pc, STEP);
        }
    };
}

void debug_disasm_buffer::debug_data_buffer::setup_methods()
{
    // A decrypting buffer has no space of its own and borrows the source's for its address
    // properties.
    address_space &space = m_own_space ? *m_own_space : *m_source_buffer->m_own_space;
    s8 const shift = space.addr_shift();
    bool const big = space.endianness() == endianness_t::big;
    bool const octal = space.is_octal();
    u32 const alignment = m_disasm.opcode_alignment();
    u32 const flags = m_disasm.interface_flags();
    bool const nonsequential = (flags & disasm::NONSEQUENTIAL_PC) != 0;

    m_logical_pc_mask = space.logaddrmask();
    m_shift = shift;
    // Nonsequential PCs without pages run on linearly over the whole space.
    if (flags & disasm::PAGED_PC)
        m_page_offset_mask = low_mask(m_disasm.page_address_bits());
    else
        m_page_offset_mask = nonsequential ? m_logical_pc_mask : 0;

    if (shift != 0 && shift != -1 && shift != -2 && shift != -3 && shift != 3)
        throw emu_fatalerror("debug_disasm_buffer::debug_data_buffer::setup_methods: Abnormal address bus shift\n");
    if (!supported_pair(shift, alignment) || (nonsequential && shift != 0 && shift != -1))
        throw emu_fatalerror("debug_disasm_buffer::debug_data_buffer::setup_methods: unsupported configuration "
                             "(shift %d, alignment %u)\n",
                             int(shift), alignment);

    switch (shift)
    {
    case 0:
        setup_for_shift<0>(alignment, big, octal);
        break;
    case -1:
        setup_for_shift<-1>(alignment, big, octal);
        break;
    case -2:
        setup_for_shift<-2>(alignment, big, octal);
        break;
    case -3:
        setup_for_shift<-3>(alignment, big, octal);
        break;
    default:
        setup_for_shift<3>(alignment, big, octal);
        break;
    }

    offs_t const mask = m_logical_pc_mask;
    offs_t const pagemask = m_page_offset_mask;
    // The step is made in linear order and stays in the page. With page mask 0x3F, linear address
    // 0x7F plus 1 returns to 0x40, which is then converted back to a real PC.
    if (nonsequential)
        m_next_pc_wrap_fn = [this, pagemask](offs_t pc, offs_t step)
        {
            offs_t const linear = m_disasm.pc_real_to_linear(pc);
            return m_disasm.pc_linear_to_real((linear & ~pagemask) | ((linear + step) & pagemask));
        };
    else if (flags & disasm::PAGED_PC)
        m_next_pc_wrap_fn = [pagemask](offs_t pc, offs_t step) { return (pc & ~pagemask) | ((pc + step) & pagemask); };
    else
        m_next_pc_wrap_fn = [mask](offs_t pc, offs_t step) { return (pc + step) & mask; };
}

std::size_t debug_disasm_buffer::debug_data_buffer::bytes_of(u64 units) const noexcept
{
    return m_shift == 3 ? std::size_t(units / 8) : std::size_t(units << -m_shift);
}

void debug_disasm_buffer::debug_data_buffer::grow_front(offs_t pc) const
{
    // The old start is kept because m_window_start has to move before the fetch: cache_offset
    // measures from it. Inserting bytes at the front shifts the cached ones to their new offsets,
    // so only the addresses from pc up to the old start are fetched.
    offs_t const old_start = m_window_start;
    offs_t const added = m_units_to_bytes_fn((old_start - pc) & m_logical_pc_mask);
    m_cache.insert(m_cache.begin(), std::size_t(added), u8(0));
    m_window_start = pc;
    if (pc > old_start)
        m_window_wraps = true;
    m_fetch_fn(pc, old_start);
}

void debug_disasm_buffer::debug_data_buffer::grow_back(offs_t end, u64 newlength) const
{
    // The new length is passed in because it cannot be derived from the ends when the window grows
    // to the whole space and they become equal. Resizing keeps the cached bytes in place, and only
    // the part after the old end is fetched.
    offs_t const old_end = m_window_end;
    m_cache.resize(bytes_of(newlength));
    m_window_end = end;
    if (end < old_end)
        m_window_wraps = true;
    m_fetch_fn(old_end, end);
}

// Makes the window cover size addresses from pc. The window is a ring segment with an exclusive
// end; positions are compared as distances from its start, so a wrap over the top address needs no
// case of its own.
void debug_disasm_buffer::debug_data_buffer::fill(offs_t pc, offs_t size) const
{
    offs_t const mask = m_logical_pc_mask;
    u64 const total = u64(mask) + 1;
    offs_t const pagemask = m_page_offset_mask;
    u64 const requested = std::min<u64>(size, total);
    if (requested == 0)
        return;

    pc &= mask;
    offs_t end = (pc + size) & mask;
    // With a step of 4, address 0x102 and size 1 become the range 0x100 to 0x104. Without this a
    // decrypting fetch would start in the middle of a word and store units beyond the range.
    if (m_step > 1)
    {
        // Whole fetch steps, so that a fetch always meets its end.
        end = ((end + m_step - 1) & ~offs_t(m_step - 1)) & mask;
        pc &= ~offs_t(m_step - 1);
    }
    // A read that leaves its page continues at the page's start, so whole pages are loaded. With
    // page mask 0xFF, pc 0xFE and size 4 the range becomes 0x000 to 0x200, which holds the wrapped
    // addresses 0x00 and 0x01.
    if (pagemask != 0 && ((pc ^ end) & ~pagemask) != 0)
    {
        pc &= ~pagemask;
        end = (((end - 1) | pagemask) + 1) & mask;
    }
    u64 length = (end - pc) & mask;
    if (length == 0)
        length = total;

    auto const fresh = [&]()
    {
        m_cache.clear();
        m_window_start = pc;
        m_window_end = end;
        m_window_wraps = end < pc || (length == total && pc != 0);
        m_cache.resize(bytes_of(length));
        m_fetch_fn(pc, end);
    };

    if (m_cache.empty())
    {
        fresh();
        return;
    }
    // With a non-empty cache, equal ends mean the window spans the whole space. This has to be
    // tested before the distances below, which would take such a window for one of length 0.
    if (m_window_start == m_window_end)
        return;

    offs_t const start = m_window_start;
    // w is the length of the window and a the distance from its start forward to pc, both modulo
    // the address space.
    u64 const w = (m_window_end - start) & mask;
    u64 const a = (pc - start) & mask;

    if (a < w && a + length <= w)
        return;

    // The range starts inside the window or right at its end, so the back grows. For a window
    // 0x100 to 0x110 and a range 0x10C to 0x114, a is 0xC and the new length 0x14, and only 0x110
    // to 0x114 is fetched. A range that comes round to the window's start is cut there, so no
    // address is cached twice.
    if (a <= w)
    {
        u64 const newlength = (a + length >= total) ? total : a + length;
        if (newlength > WINDOW_LIMIT)
            fresh();
        else
            grow_back(newlength == total ? start : end, newlength);
        return;
    }

    // total - a is the way from pc forward to the window's start. In a 16-bit space with a window
    // 0x100 to 0x110, a range of 8 from 0xFC has a = 0xFFFC, so 4 addresses are added in front and
    // the new length is 0x14.
    if (length >= total - a)
    {
        // The range reaches the window's start from the gap: the front grows, and the back too
        // when the range also runs past the window's end.
        bool const back_too = a + length - total > w;
        u64 const newlength = back_too ? length : w + (total - a);
        if (newlength > WINDOW_LIMIT)
        {
            fresh();
            return;
        }
        // The front goes first: the back growth below measures its length from the new window
        // start.
        grow_front(pc);
        if (back_too)
        {
            u64 const back = (end - m_window_start) & mask;
            grow_back(end, back == 0 ? total : back);
        }
        return;
    }

    // The range touches the window on neither side. The cache is one contiguous run, so the gap
    // has to be fetched as well, and the side with the smaller gap grows. With a window 0x100 to
    // 0x110, a range 0x120 to 0x124 extends the back to 0x124.
    u64 const back_gap = a - w;
    u64 const front_gap = total - a - length;
    bool front;
    if (back_gap != front_gap)
        front = front_gap < back_gap;
    else
    {
        // For equal gaps, if growth on just one side would pass the top of the address space, that
        // side is taken; otherwise the front grows.
        bool const back_wraps = end < m_window_end;
        bool const front_wraps = pc > start;
        front = (back_wraps != front_wraps) ? front_wraps : true;
    }
    if (front)
    {
        if (w + (total - a) > WINDOW_LIMIT)
            fresh();
        else
            grow_front(pc);
    }
    else
    {
        if (a + length > WINDOW_LIMIT)
            fresh();
        else
            grow_back(end, a + length);
    }
}

//-------------------------------------------------
// debug_disasm_buffer
//-------------------------------------------------

bool debug_disasm_buffer::can_disassemble(device_t &device)
{
    device_disasm_interface *dasm;
    device_memory_interface *memory;
    // The order matters: memory is only looked at once the device is known to have that interface.
    return device.interface(dasm) && device.interface(memory) && memory->has_space(0);
}

// The device should have passed can_disassemble: the reference cast throws std::bad_cast without a
// disassembler interface, and space 0 is used unchecked.
debug_disasm_buffer::debug_disasm_buffer(device_t &device)
    : m_disasm(dynamic_cast<device_disasm_interface &>(device).get_disassembler()),
      m_memory_intf(dynamic_cast<device_memory_interface *>(&device)), m_raw_buffer(m_disasm),
      m_opcode_buffer(m_disasm), m_param_buffer(m_disasm), m_interface_flags(m_disasm.interface_flags())
{
    address_space &program = *m_memory_intf->space_ptr(0);
    // Encrypted opcodes are read raw from space 0 and decrypted on top of that. The parameter
    // buffer gets a source only if parameters decrypt differently; while it has none, the opcode
    // buffer serves both roles.
    if (m_interface_flags & disasm::DECRYPTS_OPCODES)
    {
        m_raw_buffer.set_source(program);
        m_opcode_buffer.set_source(m_raw_buffer, true);
        if ((m_interface_flags & disasm::SEPARATE_PARAM_DECRYPTION) == disasm::SEPARATE_PARAM_DECRYPTION)
            m_param_buffer.set_source(m_raw_buffer, false);
    }
    else if (m_memory_intf->num_spaces() > 3 && m_memory_intf->has_space(3))
    {
        // Opcodes come from space 3 and parameters from space 0, so the two can differ at the same
        // address.
        m_opcode_buffer.set_source(*m_memory_intf->space_ptr(3));
        m_param_buffer.set_source(program);
    }
    else
        m_opcode_buffer.set_source(program);

    m_logical_pc_mask = program.logaddrmask();
    bool const paged = (m_interface_flags & disasm::PAGED_PC) != 0;
    bool const nonsequential = (m_interface_flags & disasm::NONSEQUENTIAL_PC) != 0;
    u32 const page1 = paged ? m_disasm.page_address_bits() : 0;
    u32 const page2 = ((m_interface_flags & disasm::TWO_LEVEL_PAGED_PC) == disasm::TWO_LEVEL_PAGED_PC)
                          ? m_disasm.page2_address_bits()
                          : 0;
    // Nonsequential PCs without pages run on linearly over the whole space.
    m_page_offset_mask = paged ? low_mask(page1) : nonsequential ? m_logical_pc_mask : 0;

    offs_t const mask = m_logical_pc_mask;
    offs_t const pagemask = m_page_offset_mask;
    if (nonsequential)
    {
        m_next_pc_fn = [this, mask, pagemask](offs_t pc, offs_t step)
        {
            offs_t const linear = m_disasm.pc_real_to_linear(pc);
            offs_t end = linear + step;
            // An instruction that crosses the page end is followed by the start of the next linear
            // page, not by the wrapped address its last units came from.
            if ((linear ^ end) & ~pagemask)
                end = (linear | pagemask) + 1;
            return m_disasm.pc_linear_to_real(end & mask);
        };
        m_next_pc_wrap_fn = [this, pagemask](offs_t pc, offs_t step)
        {
            offs_t const linear = m_disasm.pc_real_to_linear(pc);
            return m_disasm.pc_linear_to_real((linear & ~pagemask) | ((linear + step) & pagemask));
        };
    }
    else if (paged)
    {
        // The two functions differ only at a page end. With page mask 0xFF, pc 0x1FE and step 4,
        // this one gives 0x200, the next instruction's page, while the wrapping one gives 0x102,
        // where the data goes on.
        m_next_pc_fn = [mask, pagemask](offs_t pc, offs_t step)
        {
            offs_t end = pc + step;
            if ((pc ^ end) & ~pagemask)
                end = (pc | pagemask) + 1;
            return end & mask;
        };
        m_next_pc_wrap_fn = [pagemask](offs_t pc, offs_t step) { return (pc & ~pagemask) | ((pc + step) & pagemask); };
    }
    else
    {
        m_next_pc_fn = [mask](offs_t pc, offs_t step) { return (pc + step) & mask; };
        m_next_pc_wrap_fn = [mask](offs_t pc, offs_t step) { return (pc + step) & mask; };
    }

    u32 const width = program.logaddr_width();
    bool const octal = program.is_octal();
    // Digits per field, rounded up: 10 bits take 3 hexadecimal or 4 octal digits.
    auto const digits = [octal](u32 bits) { return int(octal ? (bits + 2) / 3 : (bits + 3) / 4); };
    // Three fields are used only if address bits remain above both page levels. With 16 address
    // bits, 6 low page bits and 4 second-level bits, 0x1234 prints as 04:8:34.
    if (page2 != 0 && page1 + page2 < width)
    {
        char const *const format = octal ? "%0*o:%0*o:%0*o" : "%0*X:%0*X:%0*X";
        int const w1 = digits(width - page1 - page2), w2 = digits(page2), w3 = digits(page1);
        offs_t const midmask = low_mask(page2), lowmask = low_mask(page1);
        m_pc_to_string_fn = [=](offs_t pc) {
            return util::string_format(format, w1, pc >> (page1 + page2), w2, (pc >> page1) & midmask, w3,
                                       pc & lowmask);
        };
    }
    else if (paged && page1 < width)
    {
        // With 16 address bits and 8 page bits, 0x1234 prints as 12:34.
        char const *const format = octal ? "%0*o:%0*o" : "%0*X:%0*X";
        int const w1 = digits(width - page1), w2 = digits(page1);
        offs_t const lowmask = low_mask(page1);
        m_pc_to_string_fn = [=](offs_t pc) { return util::string_format(format, w1, pc >> page1, w2, pc & lowmask); };
    }
    else
    {
        char const *const format = octal ? "%0*o" : "%0*X";
        int const w = digits(width);
        m_pc_to_string_fn = [=](offs_t pc) { return util::string_format(format, w, pc); };
    }
}

void debug_disasm_buffer::disassemble(offs_t pc, std::string &instruction, offs_t &next_pc, offs_t &size,
                                      u32 &info) const
{
    std::ostringstream stream;
    u32 const result =
        m_disasm.disassemble(stream, pc, m_opcode_buffer, m_param_buffer.active() ? m_param_buffer : m_opcode_buffer);
    instruction = std::move(stream).str();
    // The low 16 bits of the result are the instruction's length in address units; the caller gets
    // the whole value, flags included, through info.
    size = result & 0xffff;
    next_pc = m_next_pc_fn(pc, size);
    info = result;
}

u32 debug_disasm_buffer::disassemble_info(offs_t pc) const
{
    // The text is produced and thrown away, since the result comes from the same call that writes
    // it.
    std::ostringstream stream;
    return m_disasm.disassemble(stream, pc, m_opcode_buffer,
                                m_param_buffer.active() ? m_param_buffer : m_opcode_buffer);
}

std::string debug_disasm_buffer::data_to_string(offs_t pc, offs_t size, bool opcode) const
{
    // Without a separate parameter buffer the parameter text is empty, as the opcode buffer
    // already shows the same data.
    if (opcode)
        return m_opcode_buffer.data_to_string(pc, size);
    if (m_param_buffer.active())
        return m_param_buffer.data_to_string(pc, size);
    return std::string();
}

void debug_disasm_buffer::data_get(offs_t pc, offs_t size, bool opcode, std::vector<u8> &data) const
{
    // The buffers append, so old contents have to go first. The vector stays empty when parameters
    // are asked for and no parameter buffer is active.
    data.clear();
    if (opcode)
        m_opcode_buffer.data_get(pc, size, data);
    else if (m_param_buffer.active())
        m_param_buffer.data_get(pc, size, data);
}
