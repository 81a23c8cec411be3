// Leaf handlers that call a device's read or write callback, in the six argument forms of a
// bus-width delegate.
#ifndef ZELK_EMU_MEMORY_EMUMEM_HEDP_H
#define ZELK_EMU_MEMORY_EMUMEM_HEDP_H

#include "emumem_hea.h"
#include "memdelegate.h"

#include <type_traits>

// Ends a dispatch walk in a device callback: the virtual access methods pass the address, lane
// mask and any write data to a private call(), which picks the delegate's argument list at compile
// time. The forms that take an offset get it from offset_of(), so set_address_info() has to run
// before the first access; with the initial zero mask every address gives offset 0. Flags come
// from the handler itself, not from the callback. The extern declarations at the end keep each
// includer from instantiating the listed combinations again.
template <int Width, int AddrShift, typename READ>
class handler_entry_read_delegate : public handler_entry_read_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_read_address<Width, AddrShift>::uX;
    using delegate_type = READ;

    // The delegate is copied, bound as it is.
    handler_entry_read_delegate(address_space *space, u16 flags, READ const &delegate)
        : handler_entry_read_address<Width, AddrShift>(space, flags), m_delegate(delegate)
    {
    }

    uX read(offs_t offset, uX mem_mask) const override { return call(offset, mem_mask); }
    std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override
    {
        // Braced initialisers evaluate left to right, so the callback has finished before m_flags
        // is read.
        return {call(offset, mem_mask), u16(this->m_flags)};
    }
    // Answers without calling the delegate, so a flags query has no side effect on the device.
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;

    READ const &delegate() const noexcept { return m_delegate; }

private:
    // 8 << Width is the bus width in bits: Width 0 gives 8, Width 2 gives 32. The match is on the
    // exact type, so a delegate of another width fits no form.
    template <map_delegate_form Form>
    static constexpr bool is_form = std::is_same_v<READ, read_handler_delegate<8 << Width, Form>>;

    // With Width 1 and AddrShift 0, base 0x1000 and mask 0xff, address 0x1006 reaches the callback
    // as (6 & 0xff) >> 1 = 3.
    uX call(offs_t offset, uX mem_mask) const
    {
        // The conditions depend on READ, so only the matching branch is instantiated; the other
        // calls would not fit the delegate's argument list. Forms without a mask drop mem_mask
        // here, and S and PLAIN drop the address too.
        if constexpr (is_form<map_delegate_form::SOM>)
            return m_delegate(*this->m_space, this->offset_of(offset), mem_mask);
        else if constexpr (is_form<map_delegate_form::SO>)
            return m_delegate(*this->m_space, this->offset_of(offset));
        else if constexpr (is_form<map_delegate_form::OM>)
            return m_delegate(this->offset_of(offset), mem_mask);
        else if constexpr (is_form<map_delegate_form::O>)
            return m_delegate(this->offset_of(offset));
        else if constexpr (is_form<map_delegate_form::S>)
            return m_delegate(*this->m_space);
        else
        {
            static_assert(is_form<map_delegate_form::PLAIN>, "not a read delegate of the bus width");
            return m_delegate();
        }
    }

    READ m_delegate;
};

// Write counterpart of the read handler, with the data word added to every form.
template <int Width, int AddrShift, typename WRITE>
class handler_entry_write_delegate : public handler_entry_write_address<Width, AddrShift>
{
public:
    using uX = typename handler_entry_write_address<Width, AddrShift>::uX;
    using delegate_type = WRITE;

    handler_entry_write_delegate(address_space *space, u16 flags, WRITE const &delegate)
        : handler_entry_write_address<Width, AddrShift>(space, flags), m_delegate(delegate)
    {
    }

    void write(offs_t offset, uX data, uX mem_mask) const override { call(offset, data, mem_mask); }
    u16 write_flags(offs_t offset, uX data, uX mem_mask) const override
    {
        // The callback runs first, so the flags returned are those in force after the write.
        call(offset, data, mem_mask);
        return u16(this->m_flags);
    }
    u16 lookup_flags(offs_t, uX) const override { return u16(this->m_flags); }
    std::string name() const override;

    WRITE const &delegate() const noexcept { return m_delegate; }

private:
    template <map_delegate_form Form>
    static constexpr bool is_form = std::is_same_v<WRITE, write_handler_delegate<8 << Width, Form>>;

    // Address bits outside the mask vanish: with Width 1, AddrShift 0, base 0x1000 and mask 0xff,
    // address 0x3106 gives 0x2106 & 0xff = 6, then offset 3, the same as 0x1006.
    void call(offs_t offset, uX data, uX mem_mask) const
    {
        // In the forms without mem_mask the callback gets the whole data word and cannot tell
        // which lanes the access drives.
        if constexpr (is_form<map_delegate_form::SOM>)
            m_delegate(*this->m_space, this->offset_of(offset), data, mem_mask);
        else if constexpr (is_form<map_delegate_form::SO>)
            m_delegate(*this->m_space, this->offset_of(offset), data);
        else if constexpr (is_form<map_delegate_form::OM>)
            m_delegate(this->offset_of(offset), data, mem_mask);
        else if constexpr (is_form<map_delegate_form::O>)
            m_delegate(this->offset_of(offset), data);
        else if constexpr (is_form<map_delegate_form::S>)
            m_delegate(*this->m_space, data);
        else
        {
            // Reached only when the five forms above have failed, so a wrong delegate type stops
            // the build here.
            static_assert(is_form<map_delegate_form::PLAIN>, "not a write delegate of the bus width");
            m_delegate(data);
        }
    }

    WRITE m_delegate;
};

// The six forms of one shape.
#define ZELK_HEDP_FORMS(X, w, s)                                                                                       \
    X(w, s, map_delegate_form::SOM)                                                                                    \
    X(w, s, map_delegate_form::SO)                                                                                     \
    X(w, s, map_delegate_form::OM)                                                                                     \
    X(w, s, map_delegate_form::O)                                                                                      \
    X(w, s, map_delegate_form::S)                                                                                      \
    X(w, s, map_delegate_form::PLAIN)
// Each line needs a matching explicit instantiation in one source file, or users of these classes
// fail to link.
#define ZELK_HEDP_EXTERN_ONE(w, s, form)                                                                               \
    extern template class handler_entry_read_delegate<w, s, read_handler_delegate<8 << w, form>>;                      \
    extern template class handler_entry_write_delegate<w, s, write_handler_delegate<8 << w, form>>;
#define ZELK_HEDP_EXTERN(w, s) ZELK_HEDP_FORMS(ZELK_HEDP_EXTERN_ONE, w, s)
ZELK_MEMORY_BUS_SHAPES(ZELK_HEDP_EXTERN)
#undef ZELK_HEDP_EXTERN
#undef ZELK_HEDP_EXTERN_ONE

#endif
