// Address maps: the list of ranges in which a device or a driver describes one address space,
// each range saying what answers its reads and its writes.
#ifndef ZELK_EMU_MEMORY_ADDRMAP_H
#define ZELK_EMU_MEMORY_ADDRMAP_H

#include "lib/util/coretypes.h"
#include "emu/devdelegate.h"
#include "emu/device.h"
#include "lib/util/endianness.h"
#include "memdelegate.h"
#include "emu/simple_list.h"

#include <cstddef>
#include <typeinfo>
#include <utility>

class address_space_config;
class address_map;
class memory_view;
class running_machine;
class validity_checker;

// The kind of one side (read or write) of a map entry.
enum map_handler_type
{
    // Zero is the default of map_handler_data::m_type, so a side that no setter touches keeps this
    // kind. Setting the read side alone, as readonly() does, therefore leaves the write side at
    // MAP_HANDLER_NONE.
    MAP_HANDLER_NONE = 0,
    MAP_HANDLER_RAM,
    MAP_HANDLER_ROM,
    MAP_HANDLER_NOP,
    MAP_HANDLER_UNMAP,
    // The six delegate kinds must stay together and in the order of map_delegate_form, because
    // map_handler_of_form adds the form's number to this one and map_handler_is_delegate tests the
    // span from here to MAP_HANDLER_DELEGATE_PLAIN.
    MAP_HANDLER_DELEGATE_SOM,
    MAP_HANDLER_DELEGATE_SO,
    MAP_HANDLER_DELEGATE_OM,
    MAP_HANDLER_DELEGATE_O,
    MAP_HANDLER_DELEGATE_S,
    MAP_HANDLER_DELEGATE_PLAIN,
    MAP_HANDLER_PORT,
    MAP_HANDLER_BANK,
    MAP_HANDLER_SUBMAP,
    MAP_HANDLER_VIEW
};

// The name scripts see: "delegate" for every delegate kind, "unknown" for views and strays.
char const *map_handler_type_name(int type) noexcept;

// A range test, so a kind inserted between the first and last delegate kinds would count as a
// delegate as well.
constexpr bool map_handler_is_delegate(map_handler_type type) noexcept
{
    return type >= MAP_HANDLER_DELEGATE_SOM && type <= MAP_HANDLER_DELEGATE_PLAIN;
}

// Works by offset: MAP_HANDLER_DELEGATE_SOM is 5, so a form whose number is 2 gives 7, which is
// MAP_HANDLER_DELEGATE_OM. The sum is not checked, so a form numbered above 5 would land on the
// port, bank or view kinds.
constexpr map_handler_type map_handler_of_form(map_delegate_form form) noexcept
{
    return map_handler_type(MAP_HANDLER_DELEGATE_SOM + int(form));
}

// One side of an entry.
class map_handler_data
{
public:
    // Decides which of the other fields count. The memory, nop and unmap setters change this field
    // alone, so a name, width or tag from an earlier setter on the same side can remain and must
    // be read only together with a matching kind.
    map_handler_type m_type = MAP_HANDLER_NONE;
    u8 m_bits = 0;                      // delegate width; 0 for every other kind
    char const *m_name = nullptr;       // the delegate's name, for messages
    char const *m_target_tag = nullptr; // submap target, port or bank
};

// One range of a map and what answers it. Setters chain.
class address_map_entry
{
    template <int Bits, map_delegate_form Form> using rslot = read_handler_delegate<Bits, Form>;
    template <int Bits, map_delegate_form Form> using wslot = write_handler_delegate<Bits, Form>;

public:
    address_map_entry(device_t &device, address_map &map, offs_t start, offs_t end);

    // A copy would carry the original's m_next and m_map, and so claim a place in a list that does
    // not hold it. Entries are handled by pointer or reference instead.
    address_map_entry(address_map_entry const &) = delete;
    address_map_entry &operator=(address_map_entry const &) = delete;

    address_map_entry *next() const noexcept { return m_next; }

    // Ranges and masks.
    address_map_entry &mask(offs_t mask);
    // Replaces earlier mirror bits instead of adding to them. The bits are cleared from both the
    // start and the end of the range when prepare_map_entries runs, not here, so until then the
    // range reads as it was written.
    address_map_entry &mirror(offs_t bits)
    {
        m_address_mirror = bits;
        return *this;
    }
    address_map_entry &select(offs_t bits)
    {
        m_address_select = bits;
        return *this;
    }
    // The multiplication repeats the pattern in all four 16-bit lanes: 0x00ff becomes
    // 0x00ff00ff00ff00ff. Each lane holds a whole pattern, so nothing carries from one into the
    // next.
    address_map_entry &umask16(u16 pattern)
    {
        m_unit_mask = u64(pattern) * 0x0001000100010001ULL;
        return *this;
    }
    // Same method with two 32-bit lanes: 0x0000ffff becomes 0x0000ffff0000ffff.
    address_map_entry &umask32(u32 pattern)
    {
        m_unit_mask = u64(pattern) * 0x0000000100000001ULL;
        return *this;
    }
    // Takes the mask as it stands, with no repetition. A pattern of 0 has the same meaning as
    // never setting a mask, since 0 in m_unit_mask stands for the whole bus word.
    address_map_entry &umask64(u64 pattern)
    {
        m_unit_mask = pattern;
        return *this;
    }
    address_map_entry &cswidth(int bits)
    {
        m_cswidth = bits;
        return *this;
    }
    address_map_entry &flags(u16 value)
    {
        m_flags = value;
        return *this;
    }

    // Memory.
    address_map_entry &rom()
    {
        // The write side is left alone, so a chain can give it a kind of its own. In space 0, an
        // entry of this kind without a region or share may take its bytes from the device's own
        // region, which prepare_map_entries decides.
        m_read.m_type = MAP_HANDLER_ROM;
        return *this;
    }
    // Both sides share the single m_backing_memory, so what is written is what is read back.
    // Without a share or region, prepare_map_entries allocates the block.
    address_map_entry &ram()
    {
        m_read.m_type = m_write.m_type = MAP_HANDLER_RAM;
        return *this;
    }
    // The kind is RAM and not ROM, which matters later: the entry gets allocated memory when it
    // names none, and it never falls back to the device's own region.
    address_map_entry &readonly()
    {
        m_read.m_type = MAP_HANDLER_RAM;
        return *this;
    }
    // RAM on one side is enough for prepare_map_entries to provide memory, so this range has
    // storage even though its read side is untouched.
    address_map_entry &writeonly()
    {
        m_write.m_type = MAP_HANDLER_RAM;
        return *this;
    }
    // The offset counts bytes, not address units, because it is added directly to the region's
    // base pointer. The region must hold the offset plus the whole size of the entry, and an entry
    // that also names a share is refused; both are checked when the map is prepared.
    address_map_entry &region(char const *tag, offs_t offset)
    {
        m_region = tag;
        m_region_offset = offset;
        return *this;
    }
    // The first entry prepared under a share name creates the memory. Later ones attach to it and
    // must agree in data width and byte size, and in byte order too unless the share is 8 bits
    // wide.
    address_map_entry &share(char const *tag)
    {
        m_share = tag;
        return *this;
    }

    // Unmapped ranges: quiet or logged.
    address_map_entry &nop_r()
    {
        m_read.m_type = MAP_HANDLER_NOP;
        return *this;
    }
    address_map_entry &nop_w()
    {
        m_write.m_type = MAP_HANDLER_NOP;
        return *this;
    }
    // The setters return the entry itself, so a pair is made by chaining the two single-side
    // setters; the same holds for the other _rw forms here.
    address_map_entry &nop_rw() { return nop_r().nop_w(); }
    address_map_entry &unmap_r()
    {
        m_read.m_type = MAP_HANDLER_UNMAP;
        return *this;
    }
    address_map_entry &unmap_w()
    {
        m_write.m_type = MAP_HANDLER_UNMAP;
        return *this;
    }
    address_map_entry &unmap_rw() { return unmap_r().unmap_w(); }

    // Ports and banks, by tag relative to the entry's device.
    address_map_entry &port_r(char const *tag) { return set_side(m_read, MAP_HANDLER_PORT, tag); }
    address_map_entry &port_w(char const *tag) { return set_side(m_write, MAP_HANDLER_PORT, tag); }
    address_map_entry &port_rw(char const *tag) { return port_r(tag).port_w(tag); }
    address_map_entry &bank_r(char const *tag) { return set_side(m_read, MAP_HANDLER_BANK, tag); }
    address_map_entry &bank_w(char const *tag) { return set_side(m_write, MAP_HANDLER_BANK, tag); }
    address_map_entry &bank_rw(char const *tag) { return bank_r(tag).bank_w(tag); }

    // Another device's map, imported in place.
    address_map_entry &m(char const *tag, address_map_constructor func);
    address_map_entry &m(device_t *device, address_map_constructor func);
    // The last constructor argument is a null pointer that carries only the class D and no object.
    // The object comes later, when the map of the submap's target is built and the delegate is
    // bound to it.
    template <class D> address_map_entry &m(void (D::*map)(address_map &), char const *name)
    {
        return m(DEVICE_SELF_TAG, address_map_constructor(map, name, static_cast<D *>(nullptr)));
    }
    template <class D> address_map_entry &m(char const *tag, void (D::*map)(address_map &), char const *name)
    {
        return m(tag, address_map_constructor(map, name, static_cast<D *>(nullptr)));
    }

    // A switchable range; ends a chain.
    void view(memory_view &view);

    // Handler delegates of every width and form.
    template <read_handler_delegate_type D> address_map_entry &r(D const &func)
    {
        using traits = emu::detail::handler_delegate_traits<D>;
        // The delegate goes into the slot for its own width and form, and set_handler records the
        // same pair in the side's kind and m_bits. That pair is the key by which the slot is found
        // again: a 16-bit delegate of form SO lands in m_read16_so, with kind
        // MAP_HANDLER_DELEGATE_SO and m_bits 16. A second call with another width or form fills
        // another slot, and the side then names the newer one.
        read_slot<traits::bits, traits::form>() = func;
        return set_handler(m_read, map_handler_of_form(traits::form), traits::bits, func.name());
    }
    template <write_handler_delegate_type D> address_map_entry &w(D const &func)
    {
        using traits = emu::detail::handler_delegate_traits<D>;
        // The write counterpart uses a separate family of slots, so one entry can read through one
        // width and form and write through another.
        write_slot<traits::bits, traits::form>() = func;
        return set_handler(m_write, map_handler_of_form(traits::form), traits::bits, func.name());
    }

    // A member function of the entry's device, or of the device a tag names relative to it.
    template <class D, typename Ret, typename... Params>
    address_map_entry &r(Ret (D::*func)(Params...), char const *name)
    {
        // The null tag makes the entry's own device the target; the tagged overload does the rest.
        return r(nullptr, func, name);
    }
    template <class D, typename Ret, typename... Params>
    address_map_entry &r(char const *tag, Ret (D::*func)(Params...), char const *name)
    {
        // The delegate type is rebuilt from the member function's signature, which settles width
        // and form at compile time. A signature that matches no handler form fails the
        // read_handler_delegate_type constraint and does not compile. There is no late_bind here,
        // unlike in the finder overloads, so the target is still named by base device and tag.
        return r(emu::device_delegate<Ret(Params...)>(m_device, tag, func, name));
    }
    template <class D, typename... Params> address_map_entry &w(void (D::*func)(Params...), char const *name)
    {
        return w(nullptr, func, name);
    }
    template <class D, typename... Params>
    address_map_entry &w(char const *tag, void (D::*func)(Params...), char const *name)
    {
        // The return type is fixed to void, so a function that returns a value cannot be given as
        // a write handler through this overload.
        return w(emu::device_delegate<void(Params...)>(m_device, tag, func, name));
    }

    // A member function of the device a finder names, bound while the map is built;
    // emu_fatalerror "Device %s not found in %s\n" when the finder's tag names no device.
    template <class Finder, class D, typename Ret, typename... Params>
    requires requires(Finder const &f) { f.finder_target(); }
    // The requires clause keeps this overload apart from the one that takes a tag: a plain
    // character pointer has no finder_target(), so it never matches here.
    address_map_entry &r(Finder const &finder, Ret (D::*func)(Params...), char const *name)
    {
        device_t &target = finder_device(finder.finder_target());
        // The delegate is based on the target itself with a null tag, so later uses need neither
        // the finder nor the entry's device to locate it.
        emu::device_delegate<Ret(Params...)> del(target, nullptr, func, name);
        // A cast to a reference throws std::bad_cast when the device is not a D, so a finder
        // pointing at the wrong class fails while the map is being built and not at the first
        // access.
        del.late_bind(dynamic_cast<D &>(target));
        return r(del);
    }
    template <class Finder, class D, typename... Params>
    requires requires(Finder const &f) { f.finder_target(); }
    address_map_entry &w(Finder const &finder, void (D::*func)(Params...), char const *name)
    {
        device_t &target = finder_device(finder.finder_target());
        emu::device_delegate<void(Params...)> del(target, nullptr, func, name);
        // Binding comes before the delegate is stored, so the slot receives a delegate that
        // already has its object.
        del.late_bind(dynamic_cast<D &>(target));
        return w(del);
    }
    template <class Finder, class RD, typename RRet, typename... RParams, class WD, typename... WParams>
    requires requires(Finder const &f) { f.finder_target(); }
    address_map_entry &rw(Finder const &finder, RRet (RD::*rfunc)(RParams...), char const *rname,
                          void (WD::*wfunc)(WParams...), char const *wname)
    {
        // The two sides are resolved and stored one after the other. If the write function's class
        // does not fit the device, the exception leaves with the read side already set.
        r(finder, rfunc, rname);
        return w(finder, wfunc, wname);
    }

    // Both sides on the entry's own device, bound at once; std::bad_cast when the device is not
    // of the class that has the functions.
    template <class RD, typename RRet, typename... RParams, class WD, typename... WParams>
    address_map_entry &rw(RRet (RD::*rfunc)(RParams...), char const *rname, void (WD::*wfunc)(WParams...),
                          char const *wname)
    {
        // Read and write functions may come from different classes, because a pointer to an
        // inherited member function has the type of the base class that declares it. That is why
        // RD and WD are deduced separately and each gets its own cast.
        emu::device_delegate<RRet(RParams...)> rdel(m_device, nullptr, rfunc, rname);
        emu::device_delegate<void(WParams...)> wdel(m_device, nullptr, wfunc, wname);
        rdel.late_bind(dynamic_cast<RD &>(m_device));
        wdel.late_bind(dynamic_cast<WD &>(m_device));
        // Storing waits until both casts have succeeded, so a std::bad_cast leaves the entry's
        // sides as they were.
        r(rdel);
        return w(wdel);
    }

    // The delegate slot of one width and form.
    template <int Bits, map_delegate_form Form> rslot<Bits, Form> &read_slot() noexcept;
    // The general template is declared without a body. Only the specializations after the class
    // define it, for widths 8, 16, 32 and 64 in each form, so any other width has nothing to link
    // against.
    template <int Bits, map_delegate_form Form> wslot<Bits, Form> &write_slot() noexcept;
    template <int Bits, map_delegate_form Form> rslot<Bits, Form> const &read_slot() const noexcept
    {
        // Casting const away lets one set of specializations serve both versions. It does no harm,
        // as they only return a reference to a member and the result is handed out as const again.
        return const_cast<address_map_entry *>(this)->read_slot<Bits, Form>();
    }
    template <int Bits, map_delegate_form Form> wslot<Bits, Form> const &write_slot() const noexcept
    {
        return const_cast<address_map_entry *>(this)->write_slot<Bits, Form>();
    }

    // The device a finder's base and tag name.
    static device_t &finder_device(std::pair<device_t &, char const *> target);

    // The base and tag of the delegate a side names; null when the side is no delegate or its
    // width is none of 8, 16, 32 and 64.
    emu::detail::device_delegate_helper const *read_delegate_target() const noexcept;
    emu::detail::device_delegate_helper const *write_delegate_target() const noexcept;

    address_map_entry *m_next = nullptr;
    address_map *m_map; // the map holding the entry; moves with an import
    // As a reference it cannot be changed after construction. An entry that moves into another map
    // through an import still resolves its share and region tags from the device it was made with.
    device_t &m_device; // tags resolve from here

    // Counted in address units of the space, with the end included: 0x1000 to 0x1fff covers 0x1000
    // units. Preparing the map trims both bounds to the address mask and removes the mirror bits.
    offs_t m_address_start;
    offs_t m_address_end;
    offs_t m_address_mirror = 0;
    offs_t m_address_mask = 0; // 0: not set
    offs_t m_address_select = 0;
    u64 m_unit_mask = 0; // 0: the whole bus word
    int m_cswidth = 0;
    u16 m_flags = 0;
    map_handler_data m_read;
    map_handler_data m_write;
    // Share and region tags are kept as pointers and are resolved when the map is prepared, so the
    // strings must live at least that long. String literals do.
    char const *m_share = nullptr;
    char const *m_region = nullptr;
    offs_t m_region_offset = 0;

// One use declares eight slots, a read and a write delegate for each of the four widths. The six
// uses below therefore give every entry 48 delegate objects, of which its m_type and m_bits select
// at most one per side.
#define ZELK_MAP_SLOTS(form, FORM)                                                                                     \
    rslot<8, map_delegate_form::FORM> m_read8_##form;                                                                  \
    rslot<16, map_delegate_form::FORM> m_read16_##form;                                                                \
    rslot<32, map_delegate_form::FORM> m_read32_##form;                                                                \
    rslot<64, map_delegate_form::FORM> m_read64_##form;                                                                \
    wslot<8, map_delegate_form::FORM> m_write8_##form;                                                                 \
    wslot<16, map_delegate_form::FORM> m_write16_##form;                                                               \
    wslot<32, map_delegate_form::FORM> m_write32_##form;                                                               \
    wslot<64, map_delegate_form::FORM> m_write64_##form;
    // A new form needs a line here, a matching line in the accessor list after the class, and a
    // kind in map_handler_type at the position its number calls for.
    ZELK_MAP_SLOTS(som, SOM)
    ZELK_MAP_SLOTS(so, SO)
    ZELK_MAP_SLOTS(om, OM)
    ZELK_MAP_SLOTS(o, O)
    ZELK_MAP_SLOTS(s, S)
    ZELK_MAP_SLOTS(plain, PLAIN)
#undef ZELK_MAP_SLOTS

    device_t *m_submap_device = nullptr;
    address_map_constructor m_submap_delegate;
    memory_view *m_view = nullptr;
    void *m_backing_memory = nullptr; // filled when a space prepares the map

    static constexpr char DEVICE_SELF_TAG[] = "";

private:
    // Stores the tag pointer without copying the text, so the string must outlive the entry's use
    // of it. The tag is not looked up here, which allows a map to name a port or bank before it
    // exists.
    address_map_entry &set_side(map_handler_data &side, map_handler_type type, char const *tag)
    {
        side.m_type = type;
        side.m_target_tag = tag;
        return *this;
    }
    // The narrowing to u8 loses nothing, since the widest delegate has 64 bits. The name is kept
    // as a pointer too, for use in messages.
    address_map_entry &set_handler(map_handler_data &side, map_handler_type type, int bits, char const *name)
    {
        side.m_type = type;
        side.m_bits = u8(bits);
        side.m_name = name;
        return *this;
    }
    // Write chooses between the read and the write slots. It has to be given separately because
    // map_handler_data holds the kind and width but not which side it belongs to.
    template <bool Write>
    emu::detail::device_delegate_helper const *delegate_target(map_handler_data const &side) const noexcept;
};

// The slots, by width and form.
#define ZELK_MAP_SLOT_ACCESS(form, FORM)                                                                               \
    template <>                                                                                                        \
    inline address_map_entry::rslot<8, map_delegate_form::FORM>                                                        \
        &address_map_entry::read_slot<8, map_delegate_form::FORM>() noexcept                                           \
    {                                                                                                                  \
        return m_read8_##form;                                                                                         \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::rslot<16, map_delegate_form::FORM>                                                       \
        &address_map_entry::read_slot<16, map_delegate_form::FORM>() noexcept                                          \
    {                                                                                                                  \
        return m_read16_##form;                                                                                        \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::rslot<32, map_delegate_form::FORM>                                                       \
        &address_map_entry::read_slot<32, map_delegate_form::FORM>() noexcept                                          \
    {                                                                                                                  \
        return m_read32_##form;                                                                                        \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::rslot<64, map_delegate_form::FORM>                                                       \
        &address_map_entry::read_slot<64, map_delegate_form::FORM>() noexcept                                          \
    {                                                                                                                  \
        return m_read64_##form;                                                                                        \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::wslot<8, map_delegate_form::FORM>                                                        \
        &address_map_entry::write_slot<8, map_delegate_form::FORM>() noexcept                                          \
    {                                                                                                                  \
        return m_write8_##form;                                                                                        \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::wslot<16, map_delegate_form::FORM>                                                       \
        &address_map_entry::write_slot<16, map_delegate_form::FORM>() noexcept                                         \
    {                                                                                                                  \
        return m_write16_##form;                                                                                       \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::wslot<32, map_delegate_form::FORM>                                                       \
        &address_map_entry::write_slot<32, map_delegate_form::FORM>() noexcept                                         \
    {                                                                                                                  \
        return m_write32_##form;                                                                                       \
    }                                                                                                                  \
    template <>                                                                                                        \
    inline address_map_entry::wslot<64, map_delegate_form::FORM>                                                       \
        &address_map_entry::write_slot<64, map_delegate_form::FORM>() noexcept                                         \
    {                                                                                                                  \
        return m_write64_##form;                                                                                       \
    }
// These specializations stand after the class because they need its complete members and must be
// seen before any code uses a slot. They are inline because a full specialization is an ordinary
// function, which would otherwise be defined again in each source file that includes the header.
ZELK_MAP_SLOT_ACCESS(som, SOM)
ZELK_MAP_SLOT_ACCESS(so, SO)
ZELK_MAP_SLOT_ACCESS(om, OM)
ZELK_MAP_SLOT_ACCESS(o, O)
ZELK_MAP_SLOT_ACCESS(s, S)
ZELK_MAP_SLOT_ACCESS(plain, PLAIN)
#undef ZELK_MAP_SLOT_ACCESS

// The entries of one address space, a view slot or a submap, in the order they were made.
class address_map
{
public:
    // The map of one space of a device: the owner's part first, then the device's own.
    address_map(device_t &device, int spacenum);
    // The map of one view slot.
    explicit address_map(memory_view &view);
    // The map of a submap entry's target; binds the entry's delegate to it.
    address_map(device_t &device, address_map_entry *entry);
    // The one-entry map around a device's map function that a run-time install builds.
    address_map(address_space const &space, offs_t start, offs_t end, u64 unitmask, int cswidth, u16 flags,
                device_t &device, address_map_constructor submap_delegate);
    ~address_map();

    // Entries point back to their map through m_map, so the entries of a copied map would still
    // refer to the original.
    address_map(address_map const &) = delete;
    address_map &operator=(address_map const &) = delete;

    // A new entry at the tail, for chained setters.
    address_map_entry &operator()(offs_t start, offs_t end);

    // Zero means no global mask. Otherwise the mask replaces the space's address mask when the map
    // is prepared, and a bit outside the space's address width is an error there.
    void global_mask(offs_t mask) noexcept { m_global_mask = mask; }
    // Only zero or nonzero matters to the space: prepare_map turns 0 into all bits clear and any
    // other value, 0x01 as much as 0xff, into all bits set.
    void unmap_value(u8 value) noexcept { m_unmap_value = value; }
    // Dereferences m_space_config, which starts out null, so it may be called only on a map that
    // has been given its configuration.
    address_space_config const &get_config() const noexcept { return *m_space_config; }

    // Replaces every submap entry by the target's entries converted into this map's range,
    // units and bits, depth first.
    void import_submaps(running_machine &machine, device_t &owner, int data_width, endianness_t endian, int addr_shift);

    // Prints one error line per problem found; throws nothing.
    void map_validity_check(validity_checker &valid, int spacenum) const;

    int m_spacenum = 0;
    device_t *m_device = nullptr;
    memory_view *m_view = nullptr;
    address_space_config const *m_space_config = nullptr;
    u8 m_unmap_value = 0;
    offs_t m_global_mask = 0;
    // The order is significant: a space prepares and installs the entries from first to last, so
    // the order of the lines in a map function is the order of installation.
    simple_list<address_map_entry> m_entry_list;

private:
    void import_submaps(running_machine &machine, device_t &owner, int data_width, endianness_t endian, int addr_shift,
                        int depth, int host_spacenum, device_t &host_device);
};

#endif
