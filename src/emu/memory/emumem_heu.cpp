// The lane descriptor and the units handlers of every bus shape wider than 8 bits.
#include "emumem_heu.h"

#include "emumem.h"
#include "emumem_hedp.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <typeinfo>

using emu::detail::make_bitmask;

// Splits accesses on a wide bus into calls to narrower handlers, one per lane. The descriptor
// constructor turns an address range and a unit mask into lane entries, filed by which bytes of a
// word they cover. A units handler takes the entries of one key into m_units with a counted target
// for each, sorts them by sub-address, then lets settle pick an access path. Reads and writes walk
// m_units, skip units whose select mask misses the access, and hold the units handler until the
// calls are over.
template <int Width, int AddrShift>
memory_units_descriptor<Width, AddrShift>::memory_units_descriptor(u8 access_width, endianness_t endian,
                                                                   handler_entry *handler, offs_t addrstart,
                                                                   offs_t addrend, offs_t mask, uX unitmask,
                                                                   int cswidth)
    : m_sub_handler(handler), m_sub_width(access_width), m_sub_endian(endian)
{
    constexpr offs_t NATIVE_MASK = handler_entry_read<Width, AddrShift>::NATIVE_MASK;
    m_first_word = addrstart & ~NATIVE_MASK;
    m_last_word = addrend & ~NATIVE_MASK;

    // Bit positions inside the first and last word. On a 32-bit bus with 8 bits per address, the
    // range 0x1002-0x1005 has words 0x1000 and 0x1004, so sb is 2 * 8 = 16 and eb is (1 + 1) * 8 =
    // 16.
    u32 const sb = (addrstart - m_first_word) * BITS_PER_ADDRESS;
    u32 const eb = (addrend - m_last_word + 1) * BITS_PER_ADDRESS;
    uX smask, emask;
    if (endian == endianness_t::little)
    {
        // Little-endian addresses count up from bit 0: sb = 16 gives smask 0xffff0000 and eb = 16
        // gives emask 0x0000ffff.
        smask = uX(~make_bitmask<uX>(sb));
        emask = make_bitmask<uX>(eb);
    }
    else
    {
        // Big-endian addresses count down from the top bit, so the same sb and eb give smask
        // 0x0000ffff and emask 0xffff0000.
        smask = make_bitmask<uX>(BITS - sb);
        emask = uX(~make_bitmask<uX>(BITS - eb));
    }

    // Indexed by position: 0 is a word well inside the range, 1 the word with the start, 2 the
    // word with the end, 3 a range that fits in one word.
    uX const kmasks[4] = {unitmask, uX(unitmask & smask), uX(unitmask & emask), uX(unitmask & smask & emask)};
    for (int k = 0; k != 4; k++)
    {
        // One key bit per byte of the word that has a bit in the mask: 0x00ff00ff gives key
        // 0b0101.
        u8 key = 0;
        for (u32 b = 0; b != BITS / 8; b++)
            if (u8(kmasks[k] >> (8 * b)))
                key |= u8(1 << b);
        m_key_map[k] = key;
    }

    u32 const lanewidth = 8u << access_width;
    int const count = emu::detail::unit_lane_count(unitmask, access_width);
    int const l2 = count == 8 ? 3 : count == 4 ? 2 : count == 2 ? 1 : 0;

    // From the range start itself, so a range that starts inside a word still numbers from it.
    s8 const shift = s8(Width + AddrShift - l2);
    // A 32-bit byte-addressed bus with two lanes has shift 2 + 0 - 1 = 1, so word 0x1004 becomes
    // 0x802 and word 0x1008 becomes 0x804, which leaves 0x803 for the second lane.
    if (shift >= 0)
    {
        m_sub_start = addrstart >> shift;
        m_sub_mask = mask >> shift;
    }
    else
    {
        // One address covers several lanes here. On a 16-bit word-addressed bus with two byte
        // lanes the shift is 1 - 1 - 1 = -1, and start 0x10 becomes 0x20.
        m_sub_start = addrstart << -shift;
        // The vacated low bits are set because they number the lanes: with mask 0xff turned into
        // 0x1fe, both bytes of a word would reach the same sub-address.
        m_sub_mask = -shift > 31 ? ~offs_t(0) : (mask << -shift) | make_bitmask<offs_t>(u32(-shift));
    }

    // Positions can share a key: for a range of whole words the four masks are equal. The lookup
    // keeps the same entries from being added twice.
    for (int k = 0; k != 4; k++)
        if (m_key_entries.find(m_key_map[k]) == m_key_entries.end())
            generate(m_key_map[k], unitmask, kmasks[k], cswidth, lanewidth, shift, count);
}

template <int Width, int AddrShift>
void memory_units_descriptor<Width, AddrShift>::generate(u8 ukey, uX umask, uX kmask, int cswidth, u32 lanewidth,
                                                         s8 shift, int count)
{
    std::vector<entry> &entries = m_key_entries[ukey];
    // The select mask covers the group of cswidth bits a lane lies in, or just the lane when
    // cswidth is 0. With cswidth 16, the byte lanes at bits 16 and 24 both get select mask
    // 0xffff0000.
    u32 const group = cswidth ? u32(cswidth) : lanewidth;
    int n = 0;
    for (u32 i = 0; i < BITS; i += lanewidth)
    {
        uX const lane = uX(make_bitmask<uX>(lanewidth) << i);
        if (kmask & lane)
        {
            // In big-endian order the topmost lane has the lowest address: of four lanes, the one
            // at bit 0 gets offset 4 - 1 - 0 = 3.
            u8 const offset = u8(m_sub_endian == endianness_t::little ? n : count - 1 - n);
            entries.push_back(entry{uX(make_bitmask<uX>(group) << (i / group * group)), lane, shift, u8(i), offset});
        }
        // Counted outside the kmask test, so lanes cut off by the range start or end still take a
        // number. With four little-endian byte lanes and kmask 0xffff0000, the first entry has
        // offset 2.
        if (umask & lane)
            n++;
    }
}

namespace
{
// Holds the handler alive for one access: a sub-handler may replace it meanwhile, and it goes
// only once the access is over, also when a callback throws.
class access_hold
{
public:
    explicit access_hold(handler_entry const &handler) noexcept : m_handler(handler) { m_handler.ref(); }
    // In line on the unwind path too, so the handler stays in a register rather than on the stack.
    [[gnu::always_inline]] ~access_hold() { m_handler.unref(); }
    // A copy would release a reference it had not taken.
    access_hold(access_hold const &) = delete;
    access_hold &operator=(access_hold const &) = delete;

private:
    handler_entry const &m_handler;
};

// The end of a read path's hold, passing its result through. The last release, which destroys
// the handler, is out of line: the path keeps no value of its own over a call there.
template <typename uX> [[gnu::noinline, gnu::cold]] uX release_last(handler_entry const &handler, uX result)
{
    delete &handler;
    return result;
}

template <typename uX> [[gnu::always_inline]] inline uX release_hold(handler_entry const &handler, uX result)
{
    // True when this was the last reference. After either branch the caller no longer holds the
    // handler and must not use it.
    if (handler.drop()) [[unlikely]]
        return release_last(handler, result);
    return result;
}

// RightOnly where the bus is byte or bit addressed: a word then spans at least as many addresses
// as it has units, so the shift never goes left.
template <bool RightOnly = false, typename Info> offs_t unit_address(Info const &unit, offs_t offset) noexcept
{
    if constexpr (RightOnly)
        return (offset >> unit.m_right_shift) + unit.m_unit_offset;
    // At least one of the shifts is zero. With right shift 1 and unit offset 1, 0x1004 gives 0x802
    // + 1 = 0x803; with left shift 1, 0x10 gives 0x20 + 1 = 0x21.
    return ((offset >> unit.m_right_shift) << unit.m_left_shift) + unit.m_unit_offset;
}

// Splits the signed shift into two counts, so that unit_address need not test the sign: -2 becomes
// right 0 and left 2. It has to run before the unit is used.
template <typename Info> void split_shift(Info &unit) noexcept
{
    unit.m_right_shift = u8(unit.m_addr_shift >= 0 ? unit.m_addr_shift : 0);
    unit.m_left_shift = u8(unit.m_addr_shift >= 0 ? 0 : -unit.m_addr_shift);
}

// Which access path a units handler runs: ACCESS_SINGLE or ACCESS_PAIR + width for one or two
// units, the width for more units of one width, ACCESS_MIXED otherwise.
constexpr u8 ACCESS_SINGLE = 4;
// The codes do not collide: with widths 0 to 2, longer lists use 0 to 2, single units 4 to 6 and
// pairs 8 to 10.
constexpr u8 ACCESS_PAIR = 8;
constexpr u8 ACCESS_MIXED = 0xff;

template <typename Info> u8 access_path(Info const *units, u8 count) noexcept
{
    // Without units there is no units[0] to take a width from; the mixed path then loops zero
    // times.
    if (!count)
        return ACCESS_MIXED;
    for (u8 i = 1; i < count; i++)
        if (units[i].m_unit_width != units[0].m_unit_width)
            return ACCESS_MIXED;
    u8 const width = units[0].m_unit_width;
    return count == 1 ? u8(ACCESS_SINGLE + width) : count == 2 ? u8(ACCESS_PAIR + width) : width;
}

// Gives the outer extent of a mask, probing the lowest bit of the bytes upwards and the highest
// bit downwards. 0x0000ff00 gives 15-8; gaps do not show, so 0xff0000ff gives 31-0. A zero mask
// finds neither end.
template <typename uX> std::string lane_range(uX mask)
{
    constexpr int BITS = int(sizeof(uX) * 8);
    int start = -1, end = -1;
    for (int i = 0; i < BITS; i += 8)
        if ((mask >> i) & 1)
        {
            start = i;
            break;
        }
    for (int i = BITS - 1; i >= 7; i -= 8)
        if ((mask >> i) & 1)
        {
            end = i;
            break;
        }
    if (start < 0 || end < 0)
        return "???";
    return util::string_format("%d-%d", end, start);
}

// Units are separated by spaces. One with both masks 0xff00, address shift 1, unit offset 1 and
// data shift 8 reads 15-8:15-8:1:1:8 and then the target's own name.
template <typename Info> std::string units_name(Info const *units, u8 count)
{
    using uX = decltype(units[0].m_lane_mask);
    std::string result;
    for (u8 i = 0; i != count; i++)
    {
        Info const &u = units[i];
        if (i)
            result += ' ';
        result +=
            util::string_format("%s:%s:%d:%d:%d:%s", lane_range<uX>(u.m_select_mask), lane_range<uX>(u.m_lane_mask),
                                int(u.m_addr_shift), int(u.m_unit_offset), int(u.m_data_shift), u.m_target->name());
    }
    return result;
}

// The sorted order is also the order of the calls. Being stable, the sort keeps units with equal
// offsets in the order they were added. Elements past count are not in use and stay out of it.
template <typename Info, size_t N> void sort_units(std::array<Info, N> &units, u8 count)
{
    std::stable_sort(units.begin(), units.begin() + count,
                     [](Info const &a, Info const &b) { return a.m_unit_offset < b.m_unit_offset; });
}

// An unchecked cast: UnitWidth must be the m_unit_width stored with the target. The address shift
// of -UnitWidth means one address per unit, which is what unit_address counts in.
template <int UnitWidth> handler_entry_read<UnitWidth, -UnitWidth> *as_read(handler_entry *target) noexcept
{
    return static_cast<handler_entry_read<UnitWidth, -UnitWidth> *>(target);
}
template <int UnitWidth> handler_entry_write<UnitWidth, -UnitWidth> *as_write(handler_entry *target) noexcept
{
    return static_cast<handler_entry_write<UnitWidth, -UnitWidth> *>(target);
}

// The access paths for units of one width: what every units handler of a single install runs.
// Each path holds the units handler itself. A read path calls each unit through its virtual read,
// or, when every target is one delegate handler type (what a narrow delegate's install makes),
// that handler's read in line. One and two write units are in line; the longer write loop is out
// of line, so it does not widen the frame of the others.
template <int UnitWidth> struct virtual_unit_read
{
    using uU = typename emu::detail::handler_entry_size<UnitWidth>::uX;
    static uU call(handler_entry *target, offs_t address, uU mem_mask)
    {
        return as_read<UnitWidth>(target)->read(address, mem_mask);
    }
};

template <class Target> struct direct_unit_read
{
    using uU = typename Target::uX;
    // The target's exact type was checked when the path was picked.
    static uU call(handler_entry *target, offs_t address, uU mem_mask)
    {
        // Naming Target:: bypasses virtual dispatch; on a class derived from Target it would run
        // the wrong override.
        return static_cast<Target const *>(target)->Target::read(address, mem_mask);
    }
};

// Moves the mask down to the unit and the value back up: with data shift 16, mem_mask 0x00ff0000
// becomes 0xff and a returned 0x5a becomes 0x005a0000. A unit left out leaves its lanes zero,
// since the unmapped bits exclude them.
template <class Call, bool RightOnly, typename Info, typename uX>
[[gnu::always_inline]] inline uX read_unit(Info const &u, offs_t offset, uX mem_mask, uX result)
{
    using uU = typename Call::uU;
    // A unit is mostly read because the access wants it: keep that path straight.
    if (mem_mask & u.m_select_mask) [[likely]]
        result |= uX(Call::call(u.m_target, unit_address<RightOnly>(u, offset), uU(mem_mask >> u.m_data_shift)))
                  << u.m_data_shift;
    return result;
}

// Count 1 and 2 (registers narrower than a wide bus) are unrolled; 0 walks every unit.
template <class Call, int Count, class Units>
typename Units::uX read_units(Units const &self, offs_t offset, typename Units::uX mem_mask)
{
    constexpr bool RIGHT_ONLY = Units::ADDR_SHIFT >= 0;
    using uX = typename Units::uX;
    // The select mask is not tested here: units_read has already returned if the access misses the
    // single unit.
    if constexpr (Count == 1)
    {
        // The handler is read again after the call rather than kept in registers over it.
        uX const value = uX(Call::call(self.unit(0).m_target, unit_address<RIGHT_ONLY>(self.unit(0), offset),
                                       typename Call::uU(mem_mask >> self.unit(0).m_data_shift)));
        return uX(self.unmapped_bits() | value << self.unit(0).m_data_shift);
    }
    else
    {
        uX result = self.unmapped_bits();
        if constexpr (Count == 2)
        {
            // Unit 0 sorts first by sub-address, so reads with side effects happen from the lower
            // address up.
            result = read_unit<Call, RIGHT_ONLY>(self.unit(0), offset, mem_mask, result);
            result = read_unit<Call, RIGHT_ONLY>(self.unit(1), offset, mem_mask, result);
        }
        else
            for (u8 i = 0; i != self.unit_count(); i++)
                result = read_unit<Call, RIGHT_ONLY>(self.unit(i), offset, mem_mask, result);
        return result;
    }
}

// Holds the units handler over the calls, as access_hold does, with the release after the
// result is made.
template <class Call, int Count, class Units>
typename Units::uX units_read(Units const &self, offs_t offset, typename Units::uX mem_mask)
{
    // A single unit left out calls nothing, so nothing needs holding.
    if constexpr (Count == 1)
        if (!(mem_mask & self.unit(0).m_select_mask)) [[unlikely]]
            return self.unmapped_bits();
    self.ref();
    typename Units::uX result;
    // The reference is given back on both ways out: by the catch before the exception goes on, and
    // by release_hold after a normal read.
    try
    {
        result = read_units<Call, Count>(self, offset, mem_mask);
    }
    catch (...)
    {
        self.unref();
        throw;
    }
    // This may destroy self, so the result has to be complete by now.
    return release_hold(self, result);
}

// Count 0 marks the loop. The count must be the handler's own: the path for 1 would leave out a
// second unit.
template <class Units, class Call> typename Units::read_path counted_read_path(u8 count) noexcept
{
    return count == 1   ? &units_read<Call, 1, Units>
           : count == 2 ? &units_read<Call, 2, Units>
                        : &units_read<Call, 0, Units>;
}

template <int UnitWidth, map_delegate_form Form>
using unit_delegate_handler =
    handler_entry_read_delegate<UnitWidth, -UnitWidth, read_handler_delegate<8 << UnitWidth, Form>>;

// The in-line path when every target is exactly a Target, else null.
template <class Target, class Units> typename Units::read_path direct_read_path(Units const &self)
{
    // typeid of the dereferenced target gives its dynamic type. One target of another type is
    // enough to refuse, as the path casts them all alike.
    for (u8 i = 0; i != self.unit_count(); i++)
        if (typeid(*self.unit(i).m_target) != typeid(Target))
            return nullptr;
    return counted_read_path<Units, direct_unit_read<Target>>(self.unit_count());
}

// Tries the delegate forms one after another. They are distinct types, so no more than one can
// match a handler with units, and the table order does not change the outcome. Other or mixed
// targets get the virtual path.
template <int UnitWidth, class Units> typename Units::read_path uniform_read_path(Units const &self)
{
    using form = map_delegate_form;
    using pick = typename Units::read_path (*)(Units const &);
    pick const picks[] = {&direct_read_path<unit_delegate_handler<UnitWidth, form::SOM>, Units>,
                          &direct_read_path<unit_delegate_handler<UnitWidth, form::SO>, Units>,
                          &direct_read_path<unit_delegate_handler<UnitWidth, form::OM>, Units>,
                          &direct_read_path<unit_delegate_handler<UnitWidth, form::O>, Units>,
                          &direct_read_path<unit_delegate_handler<UnitWidth, form::S>, Units>,
                          &direct_read_path<unit_delegate_handler<UnitWidth, form::PLAIN>, Units>};
    for (pick const try_path : picks)
        if (typename Units::read_path const path = try_path(self))
            return path;
    return counted_read_path<Units, virtual_unit_read<UnitWidth>>(self.unit_count());
}

template <int UnitWidth, typename Info, typename uX>
[[gnu::always_inline]] inline void write_unit(Info const &u, offs_t offset, uX data, uX mem_mask)
{
    using uU = typename emu::detail::handler_entry_size<UnitWidth>::uX;
    // The select mask can be wider than the lane, so a unit may be called with an empty mask: with
    // select 0xffff, lane 0x00ff and mem_mask 0xff00, an 8-bit target gets mask 0x00.
    if (mem_mask & u.m_select_mask)
        as_write<UnitWidth>(u.m_target)
            ->write(unit_address(u, offset), uU(data >> u.m_data_shift), uU(mem_mask >> u.m_data_shift));
}

template <int UnitWidth, typename Info, typename uX>
void write_one(handler_entry const &self, Info const *u, offs_t offset, uX data, uX mem_mask)
{
    access_hold const hold(self);
    write_unit<UnitWidth>(u[0], offset, data, mem_mask);
}

template <int UnitWidth, typename Info, typename uX>
void write_two(handler_entry const &self, Info const *u, offs_t offset, uX data, uX mem_mask)
{
    // u points into self's own array, so the hold also keeps the second unit valid if the first
    // call replaces the handler.
    access_hold const hold(self);
    write_unit<UnitWidth>(u[0], offset, data, mem_mask);
    write_unit<UnitWidth>(u[1], offset, data, mem_mask);
}

template <int UnitWidth, typename Info, typename uX>
[[gnu::noinline]] void write_units(handler_entry const &self, Info const *u, Info const *const end, offs_t offset,
                                   uX data, uX mem_mask)
{
    access_hold const hold(self);
    for (; u != end; ++u)
        write_unit<UnitWidth>(*u, offset, data, mem_mask);
}

// dup belongs to the typed classes, so the stored width selects the cast. The result brings the
// reference that the new unit owns; the caller adds none.
handler_entry *dup_read(handler_entry *target, u8 unit_width)
{
    switch (unit_width)
    {
    case 0:
        return as_read<0>(target)->dup();
    case 1:
        return as_read<1>(target)->dup();
    default:
        return as_read<2>(target)->dup();
    }
}
handler_entry *dup_write(handler_entry *target, u8 unit_width)
{
    switch (unit_width)
    {
    case 0:
        return as_write<0>(target)->dup();
    case 1:
        return as_write<1>(target)->dup();
    default:
        return as_write<2>(target)->dup();
    }
}
} // namespace

// Read side

template <int Width, int AddrShift>
handler_entry_read_units<Width, AddrShift>::handler_entry_read_units(descriptor const &desc, u8 ukey,
                                                                     address_space *space)
    : base(space, handler_entry::HANDLER_FLAG_UNITS), m_unmapped_bits(0), m_read(&read_mixed), m_unit_count(0)
{
    // The order matters: fill sets the units and their count, sort_units orders them, and settle
    // picks the path from the finished list.
    fill(desc, desc.get_entries_for_key(ukey));
    sort_units(m_units, m_unit_count);
    settle();
}

template <int Width, int AddrShift>
handler_entry_read_units<Width, AddrShift>::handler_entry_read_units(descriptor const &desc, u8 ukey,
                                                                     handler_entry_read_units const *handler)
    : base(handler->m_space, handler_entry::HANDLER_FLAG_UNITS), m_unmapped_bits(0), m_read(&read_mixed),
      m_unit_count(0)
{
    auto const &entries = desc.get_entries_for_key(ukey);
    uX lanes = 0;
    for (auto const &e : entries)
        lanes |= e.m_lane_mask;
    // Keeps the old units that stay clear of the new lanes. With old units on 0x00ff and 0xff00
    // and new entries on 0xff00, the first one stays.
    for (u8 i = 0; i != handler->m_unit_count; i++)
        if (!(handler->m_units[i].m_lane_mask & lanes))
        {
            m_units[m_unit_count] = handler->m_units[i];
            // The old handler keeps its own reference, and both destructors release one, so the
            // copied unit needs another.
            m_units[m_unit_count].m_target->ref();
            m_unit_count++;
        }
    // Runs after the kept units are in place, because it appends behind them and takes their lanes
    // out of m_unmapped_bits too.
    fill(desc, entries);
    sort_units(m_units, m_unit_count);
    settle();
}

template <int Width, int AddrShift>
handler_entry_read_units<Width, AddrShift>::handler_entry_read_units(handler_entry_read_units const *source)
    : base(source->m_space, handler_entry::HANDLER_FLAG_UNITS), m_unmapped_bits(source->m_unmapped_bits),
      m_read(&read_mixed), m_unit_count(source->m_unit_count)
{
    // The source is already sorted and its unmapped bits were copied above, so neither fill nor
    // sort_units is needed.
    for (u8 i = 0; i != m_unit_count; i++)
    {
        m_units[i] = source->m_units[i];
        m_units[i].m_target = dup_read(source->m_units[i].m_target, m_units[i].m_unit_width);
    }
    // Chosen afresh rather than copied, as the path depends on the exact types of the targets that
    // dup returned.
    settle();
}

// Has to run again after a change to the units: a direct path casts the targets without checking
// them. Whatever gets no uniform path stays on read_mixed, which suits units of differing widths
// and an empty list.
template <int Width, int AddrShift> void handler_entry_read_units<Width, AddrShift>::settle() noexcept
{
    m_read = &read_mixed;
    if (access_path(m_units.data(), m_unit_count) == ACCESS_MIXED)
        return;
    switch (m_units[0].m_unit_width)
    {
    case 0:
        m_read = uniform_read_path<0>(*this);
        break;
    case 1:
        // Units are narrower than the bus, so 16-bit ones need a bus of at least 32 bits, and
        // 32-bit ones below a 64-bit bus.
        if constexpr (Width > 1)
            m_read = uniform_read_path<1>(*this);
        break;
    case 2:
        if constexpr (Width > 2)
            m_read = uniform_read_path<2>(*this);
        break;
    }
}

// One release per unit: a target that serves three lanes is released three times.
template <int Width, int AddrShift> handler_entry_read_units<Width, AddrShift>::~handler_entry_read_units()
{
    for (u8 i = 0; i != m_unit_count; i++)
        m_units[i].m_target->unref();
}

template <int Width, int AddrShift>
void handler_entry_read_units<Width, AddrShift>::fill(descriptor const &desc,
                                                      std::vector<typename descriptor::entry> const &entries)
{
    handler_entry *const handler = desc.get_subunit_handler();
    // Takes the references for the new entries at once; their number has to match the unit-by-unit
    // release in the destructor.
    if (!entries.empty())
        handler->ref(u32(entries.size()));
    for (auto const &e : entries)
    {
        // The two zeros are the shift counts, which split_shift fills in below.
        m_units[m_unit_count] = subunit_info{handler,
                                             e.m_select_mask,
                                             e.m_lane_mask,
                                             e.m_addr_shift,
                                             e.m_unit_offset,
                                             e.m_data_shift,
                                             desc.get_subunit_width(),
                                             0,
                                             0};
        split_shift(m_units[m_unit_count++]);
    }
    // Worked out anew over the full list, kept units included: unmap value 0xffffffff with lanes
    // 0x00ff00ff leaves 0xff00ff00.
    m_unmapped_bits = uX(this->m_space->unmap());
    for (u8 i = 0; i != m_unit_count; i++)
        m_unmapped_bits &= ~m_units[i].m_lane_mask;
}

template <int Width, int AddrShift>
typename handler_entry_read_units<Width, AddrShift>::uX
handler_entry_read_units<Width, AddrShift>::read(offs_t offset, uX mem_mask) const
{
    return m_read(*this, offset, mem_mask);
}

// Picks the cast for a unit by its stored width. It is static, taking the handler as self, so that
// it fits the same pointer as the uniform paths.
template <int Width, int AddrShift>
typename handler_entry_read_units<Width, AddrShift>::uX
handler_entry_read_units<Width, AddrShift>::read_mixed(handler_entry_read_units const &self, offs_t offset, uX mem_mask)
{
    access_hold const hold(self);
    uX result = self.m_unmapped_bits;
    for (u8 i = 0; i != self.m_unit_count; i++)
    {
        subunit_info const &u = self.m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
            result |= uX(as_read<0>(u.m_target)->read(address, u8(mask))) << u.m_data_shift;
            break;
        case 1:
            result |= uX(as_read<1>(u.m_target)->read(address, u16(mask))) << u.m_data_shift;
            break;
        default:
            result |= uX(as_read<2>(u.m_target)->read(address, u32(mask))) << u.m_data_shift;
            break;
        }
    }
    return result;
}

// Reads and gathers flags in one walk. It does not go through m_read, whose paths return data
// alone.
template <int Width, int AddrShift>
std::pair<typename handler_entry_read_units<Width, AddrShift>::uX, u16>
handler_entry_read_units<Width, AddrShift>::read_flags(offs_t offset, uX mem_mask) const
{
    access_hold const hold(*this);
    uX result = m_unmapped_bits;
    // Units that are skipped add no flags; an access that selects none returns 0 with the unmapped
    // bits.
    u16 flags = 0;
    for (u8 i = 0; i != m_unit_count; i++)
    {
        subunit_info const &u = m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
        {
            auto const r = as_read<0>(u.m_target)->read_flags(address, u8(mask));
            result |= uX(r.first) << u.m_data_shift;
            flags |= r.second;
            break;
        }
        case 1:
        {
            auto const r = as_read<1>(u.m_target)->read_flags(address, u16(mask));
            result |= uX(r.first) << u.m_data_shift;
            flags |= r.second;
            break;
        }
        default:
        {
            auto const r = as_read<2>(u.m_target)->read_flags(address, u32(mask));
            result |= uX(r.first) << u.m_data_shift;
            flags |= r.second;
            break;
        }
        }
    }
    return {result, flags};
}

// Uses the same selection and sub-addresses as read_flags, but calls lookup_flags on the targets
// instead of reading.
template <int Width, int AddrShift>
u16 handler_entry_read_units<Width, AddrShift>::lookup_flags(offs_t offset, uX mem_mask) const
{
    access_hold const hold(*this);
    u16 flags = 0;
    for (u8 i = 0; i != m_unit_count; i++)
    {
        subunit_info const &u = m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
            flags |= as_read<0>(u.m_target)->lookup_flags(address, u8(mask));
            break;
        case 1:
            flags |= as_read<1>(u.m_target)->lookup_flags(address, u16(mask));
            break;
        default:
            flags |= as_read<2>(u.m_target)->lookup_flags(address, u32(mask));
            break;
        }
    }
    return flags;
}

// The copying constructor duplicates the targets as well, so the new handler releases references
// of its own.
template <int Width, int AddrShift>
typename handler_entry_read_units<Width, AddrShift>::base *handler_entry_read_units<Width, AddrShift>::dup()
{
    return new handler_entry_read_units(this);
}

// A target is added once per unit, as often as this handler holds a reference to it.
template <int Width, int AddrShift>
void handler_entry_read_units<Width, AddrShift>::enumerate_references(handler_entry::reflist &refs) const
{
    for (u8 i = 0; i != m_unit_count; i++)
        refs.add(m_units[i].m_target);
}

template <int Width, int AddrShift> std::string handler_entry_read_units<Width, AddrShift>::name() const
{
    return units_name(m_units.data(), m_unit_count);
}

template <int Width, int AddrShift> std::string handler_entry_read_units<Width, AddrShift>::m2r(uX mask)
{
    return lane_range<uX>(mask);
}

// Write side

template <int Width, int AddrShift>
handler_entry_write_units<Width, AddrShift>::handler_entry_write_units(descriptor const &desc, u8 ukey,
                                                                       address_space *space)
    : base(space, handler_entry::HANDLER_FLAG_UNITS), m_unit_count(0), m_access(ACCESS_MIXED)
{
    fill(desc, desc.get_entries_for_key(ukey));
    sort_units(m_units, m_unit_count);
    settle();
}

template <int Width, int AddrShift>
handler_entry_write_units<Width, AddrShift>::handler_entry_write_units(descriptor const &desc, u8 ukey,
                                                                       handler_entry_write_units const *handler)
    : base(handler->m_space, handler_entry::HANDLER_FLAG_UNITS), m_unit_count(0), m_access(ACCESS_MIXED)
{
    auto const &entries = desc.get_entries_for_key(ukey);
    uX lanes = 0;
    for (auto const &e : entries)
        lanes |= e.m_lane_mask;
    // Units that overlap the new lanes give way; the others move over, with a reference of their
    // own because the old handler still releases its share.
    for (u8 i = 0; i != handler->m_unit_count; i++)
        if (!(handler->m_units[i].m_lane_mask & lanes))
        {
            m_units[m_unit_count] = handler->m_units[i];
            m_units[m_unit_count].m_target->ref();
            m_unit_count++;
        }
    fill(desc, entries);
    sort_units(m_units, m_unit_count);
    settle();
}

template <int Width, int AddrShift>
handler_entry_write_units<Width, AddrShift>::handler_entry_write_units(handler_entry_write_units const *source)
    : base(source->m_space, handler_entry::HANDLER_FLAG_UNITS), m_unit_count(source->m_unit_count),
      m_access(ACCESS_MIXED)
{
    for (u8 i = 0; i != m_unit_count; i++)
    {
        m_units[i] = source->m_units[i];
        // Swaps the copied pointer, whose reference belongs to the source, for the one dup returns
        // to this unit.
        m_units[i].m_target = dup_write(source->m_units[i].m_target, m_units[i].m_unit_width);
    }
    settle();
}

// The code rests on unit count and widths, so this has to follow a change to m_units; target types
// do not matter here.
template <int Width, int AddrShift> void handler_entry_write_units<Width, AddrShift>::settle() noexcept
{
    m_access = access_path(m_units.data(), m_unit_count);
}

template <int Width, int AddrShift> handler_entry_write_units<Width, AddrShift>::~handler_entry_write_units()
{
    for (u8 i = 0; i != m_unit_count; i++)
        m_units[i].m_target->unref();
}

// Unlike the read side, there are no unmapped bits to work out: data for lanes without a unit is
// dropped.
template <int Width, int AddrShift>
void handler_entry_write_units<Width, AddrShift>::fill(descriptor const &desc,
                                                       std::vector<typename descriptor::entry> const &entries)
{
    handler_entry *const handler = desc.get_subunit_handler();
    if (!entries.empty())
        handler->ref(u32(entries.size()));
    for (auto const &e : entries)
    {
        m_units[m_unit_count] = subunit_info{handler,
                                             e.m_select_mask,
                                             e.m_lane_mask,
                                             e.m_addr_shift,
                                             e.m_unit_offset,
                                             e.m_data_shift,
                                             desc.get_subunit_width(),
                                             0,
                                             0};
        split_shift(m_units[m_unit_count++]);
    }
}

template <int Width, int AddrShift>
void handler_entry_write_units<Width, AddrShift>::write(offs_t offset, uX data, uX mem_mask) const
{
    subunit_info const *const units = m_units.data();
    // Two 16-bit units have code 8 + 1 = 9 and run write_two<1>; four byte units have code 0 and
    // run the loop.
    switch (m_access)
    {
    case ACCESS_SINGLE + 0:
        return write_one<0>(*this, units, offset, data, mem_mask);
    case ACCESS_PAIR + 0:
        return write_two<0>(*this, units, offset, data, mem_mask);
    case ACCESS_SINGLE + 1:
        return write_one<1>(*this, units, offset, data, mem_mask);
    case ACCESS_PAIR + 1:
        return write_two<1>(*this, units, offset, data, mem_mask);
    case ACCESS_SINGLE + 2:
        return write_one<2>(*this, units, offset, data, mem_mask);
    case ACCESS_PAIR + 2:
        return write_two<2>(*this, units, offset, data, mem_mask);
    // Plain widths mean three or more units. The end pointer marks the filled part of the array,
    // not its capacity.
    case 0:
        return write_units<0>(*this, units, units + m_unit_count, offset, data, mem_mask);
    case 1:
        return write_units<1>(*this, units, units + m_unit_count, offset, data, mem_mask);
    case 2:
        return write_units<2>(*this, units, units + m_unit_count, offset, data, mem_mask);
    default:
        return write_mixed(offset, data, mem_mask);
    }
}

template <int Width, int AddrShift>
void handler_entry_write_units<Width, AddrShift>::write_mixed(offs_t offset, uX data, uX mem_mask) const
{
    // One hold spans the walk, since the unit list is read again after a call that may have
    // replaced this handler.
    access_hold const hold(*this);
    for (u8 i = 0; i != m_unit_count; i++)
    {
        subunit_info const &u = m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        // Brings the unit's lane down to bit 0; the casts below drop the lanes above it. With data
        // shift 16, 0xaabbccdd becomes 0xaabb and an 8-bit unit receives 0xbb.
        uX const value = data >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
            as_write<0>(u.m_target)->write(address, u8(value), u8(mask));
            break;
        case 1:
            as_write<1>(u.m_target)->write(address, u16(value), u16(mask));
            break;
        default:
            as_write<2>(u.m_target)->write(address, u32(value), u32(mask));
            break;
        }
    }
}

// Writes as write_mixed does, whatever m_access says, and ORs the flags of the targets it calls.
// If no unit is selected, nothing is written and the result is 0.
template <int Width, int AddrShift>
u16 handler_entry_write_units<Width, AddrShift>::write_flags(offs_t offset, uX data, uX mem_mask) const
{
    access_hold const hold(*this);
    u16 flags = 0;
    for (u8 i = 0; i != m_unit_count; i++)
    {
        subunit_info const &u = m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        uX const value = data >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
            flags |= as_write<0>(u.m_target)->write_flags(address, u8(value), u8(mask));
            break;
        case 1:
            flags |= as_write<1>(u.m_target)->write_flags(address, u16(value), u16(mask));
            break;
        default:
            flags |= as_write<2>(u.m_target)->write_flags(address, u32(value), u32(mask));
            break;
        }
    }
    return flags;
}

// Nothing is written: the selected targets are asked for their flags with the mask moved down to
// their lanes.
template <int Width, int AddrShift>
u16 handler_entry_write_units<Width, AddrShift>::lookup_flags(offs_t offset, uX mem_mask) const
{
    access_hold const hold(*this);
    u16 flags = 0;
    for (u8 i = 0; i != m_unit_count; i++)
    {
        subunit_info const &u = m_units[i];
        if (!(mem_mask & u.m_select_mask))
            continue;
        offs_t const address = unit_address(u, offset);
        uX const mask = mem_mask >> u.m_data_shift;
        switch (u.m_unit_width)
        {
        case 0:
            flags |= as_write<0>(u.m_target)->lookup_flags(address, u8(mask));
            break;
        case 1:
            flags |= as_write<1>(u.m_target)->lookup_flags(address, u16(mask));
            break;
        default:
            flags |= as_write<2>(u.m_target)->lookup_flags(address, u32(mask));
            break;
        }
    }
    return flags;
}

template <int Width, int AddrShift>
typename handler_entry_write_units<Width, AddrShift>::base *handler_entry_write_units<Width, AddrShift>::dup()
{
    return new handler_entry_write_units(this);
}

// Works per unit, so a target on two lanes is added twice, in step with the two references held.
template <int Width, int AddrShift>
void handler_entry_write_units<Width, AddrShift>::enumerate_references(handler_entry::reflist &refs) const
{
    for (u8 i = 0; i != m_unit_count; i++)
        refs.add(m_units[i].m_target);
}

template <int Width, int AddrShift> std::string handler_entry_write_units<Width, AddrShift>::name() const
{
    return units_name(m_units.data(), m_unit_count);
}

template <int Width, int AddrShift> std::string handler_entry_write_units<Width, AddrShift>::m2r(uX mask)
{
    return lane_range<uX>(mask);
}

// The member definitions live in this source file, so the classes have to be instantiated here for
// other sources to link against.
#define ZELK_HEU_INSTANTIATE(w, s)                                                                                     \
    template class memory_units_descriptor<w, s>;                                                                      \
    template class handler_entry_read_units<w, s>;                                                                     \
    template class handler_entry_write_units<w, s>;
// A wide shape left out of this list would have no definitions for these members at link time.
ZELK_WIDE_BUS_SHAPES(ZELK_HEU_INSTANTIATE)
#undef ZELK_HEU_INSTANTIATE
