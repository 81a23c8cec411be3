// The bodies of the leaf handlers, for the per-shape units only.
#include "emu/emucore.h"
#include "emumem.h"
#include "emumem_hedp.h"
#include "emumem_hem.h"
#include "emumem_hep.h"
#include "emumem_heun.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"

template <int Width, int AddrShift> std::string handler_entry_read_memory<Width, AddrShift>::name() const
{
    return util::string_format("memory@%x", this->m_address_base);
}

template <int Width, int AddrShift> std::string handler_entry_write_memory<Width, AddrShift>::name() const
{
    return util::string_format("memory@%x", this->m_address_base);
}

template <int Width, int AddrShift>
typename handler_entry_read_memory_bank<Width, AddrShift>::uX
handler_entry_read_memory_bank<Width, AddrShift>::read(offs_t offset, uX) const
{
    uX const *const base = static_cast<uX const *>(m_bank.base());
    if (!base) [[unlikely]]
        return uX(this->m_space->unmap());
    return base[this->offset_of(offset)];
}

template <int Width, int AddrShift>
std::pair<typename handler_entry_read_memory_bank<Width, AddrShift>::uX, u16>
handler_entry_read_memory_bank<Width, AddrShift>::read_flags(offs_t offset, uX mem_mask) const
{
    return {read(offset, mem_mask), u16(this->m_flags)};
}

template <int Width, int AddrShift> void *handler_entry_read_memory_bank<Width, AddrShift>::get_ptr(offs_t offset) const
{
    uX *const base = static_cast<uX *>(m_bank.base());
    return base ? base + this->offset_of(offset) : nullptr;
}

template <int Width, int AddrShift> std::string handler_entry_read_memory_bank<Width, AddrShift>::name() const
{
    return m_bank.name();
}

template <int Width, int AddrShift>
void handler_entry_write_memory_bank<Width, AddrShift>::write(offs_t offset, uX data, uX mem_mask) const
{
    uX *const base = static_cast<uX *>(m_bank.base());
    if (!base) [[unlikely]]
        return;
    uX &word = base[this->offset_of(offset)];
    word = uX((word & ~mem_mask) | (data & mem_mask));
}

template <int Width, int AddrShift>
u16 handler_entry_write_memory_bank<Width, AddrShift>::write_flags(offs_t offset, uX data, uX mem_mask) const
{
    write(offset, data, mem_mask);
    return u16(this->m_flags);
}

template <int Width, int AddrShift>
void *handler_entry_write_memory_bank<Width, AddrShift>::get_ptr(offs_t offset) const
{
    uX *const base = static_cast<uX *>(m_bank.base());
    return base ? base + this->offset_of(offset) : nullptr;
}

template <int Width, int AddrShift> std::string handler_entry_write_memory_bank<Width, AddrShift>::name() const
{
    return m_bank.name();
}

template <int Width, int AddrShift, typename READ>
std::string handler_entry_read_delegate<Width, AddrShift, READ>::name() const
{
    char const *const text = m_delegate.name();
    return text ? text : "";
}

template <int Width, int AddrShift, typename WRITE>
std::string handler_entry_write_delegate<Width, AddrShift, WRITE>::name() const
{
    char const *const text = m_delegate.name();
    return text ? text : "";
}

template <int Width, int AddrShift>
typename handler_entry_read_ioport<Width, AddrShift>::uX handler_entry_read_ioport<Width, AddrShift>::read(offs_t,
                                                                                                           uX) const
{
    return uX(m_port->read());
}

template <int Width, int AddrShift>
std::pair<typename handler_entry_read_ioport<Width, AddrShift>::uX, u16>
handler_entry_read_ioport<Width, AddrShift>::read_flags(offs_t, uX) const
{
    return {uX(m_port->read()), u16(this->m_flags)};
}

template <int Width, int AddrShift> std::string handler_entry_read_ioport<Width, AddrShift>::name() const
{
    return m_port->tag();
}

template <int Width, int AddrShift>
void handler_entry_write_ioport<Width, AddrShift>::write(offs_t, uX data, uX mem_mask) const
{
    m_port->write(ioport_value(data), ioport_value(mem_mask));
}

template <int Width, int AddrShift>
u16 handler_entry_write_ioport<Width, AddrShift>::write_flags(offs_t offset, uX data, uX mem_mask) const
{
    write(offset, data, mem_mask);
    return u16(this->m_flags);
}

template <int Width, int AddrShift> std::string handler_entry_write_ioport<Width, AddrShift>::name() const
{
    return m_port->tag();
}

namespace emu::detail
{

// Whether an unmapped access is logged now: the space's switch, then the machine's side
// effects; nothing else is looked at before both pass.
inline bool unmapped_logging(address_space const &space) noexcept
{
    return space.log_unmapped() && !space.device().machine().side_effects_disabled();
}

} // namespace emu::detail

template <int Width, int AddrShift>
typename handler_entry_read_unmapped<Width, AddrShift>::uX
handler_entry_read_unmapped<Width, AddrShift>::read(offs_t offset, uX mem_mask) const
{
    address_space const &space = *this->m_space;
    if (emu::detail::unmapped_logging(space)) [[unlikely]]
        space.device().logerror(space.is_octal() ? "%s: unmapped %s memory read from %0*o & %0*o\n"
                                                 : "%s: unmapped %s memory read from %0*X & %0*X\n",
                                space.device().machine().describe_context(), space.name(), int(space.addrchars()),
                                offset, 2 << Width, mem_mask);
    return uX(space.unmap());
}

template <int Width, int AddrShift>
std::pair<typename handler_entry_read_unmapped<Width, AddrShift>::uX, u16>
handler_entry_read_unmapped<Width, AddrShift>::read_flags(offs_t offset, uX mem_mask) const
{
    return {read(offset, mem_mask), u16(this->m_flags)};
}

template <int Width, int AddrShift>
u16 handler_entry_read_unmapped<Width, AddrShift>::lookup_flags(offs_t offset, uX mem_mask) const
{
    address_space const &space = *this->m_space;
    if (emu::detail::unmapped_logging(space)) [[unlikely]]
        space.device().logerror(space.is_octal() ? "%s: unmapped %s memory read flags lookup from %0*o & %0*o\n"
                                                 : "%s: unmapped %s memory read flags lookup from %0*X & %0*X\n",
                                space.device().machine().describe_context(), space.name(), int(space.addrchars()),
                                offset, 2 << Width, mem_mask);
    return u16(this->m_flags);
}

template <int Width, int AddrShift> std::string handler_entry_read_unmapped<Width, AddrShift>::name() const
{
    return "unmapped";
}

template <int Width, int AddrShift>
void handler_entry_write_unmapped<Width, AddrShift>::write(offs_t offset, uX data, uX mem_mask) const
{
    address_space const &space = *this->m_space;
    if (emu::detail::unmapped_logging(space)) [[unlikely]]
        space.device().logerror(space.is_octal() ? "%s: unmapped %s memory write to %0*o = %0*o & %0*o\n"
                                                 : "%s: unmapped %s memory write to %0*X = %0*X & %0*X\n",
                                space.device().machine().describe_context(), space.name(), int(space.addrchars()),
                                offset, 2 << Width, data, 2 << Width, mem_mask);
}

template <int Width, int AddrShift>
u16 handler_entry_write_unmapped<Width, AddrShift>::write_flags(offs_t offset, uX data, uX mem_mask) const
{
    write(offset, data, mem_mask);
    return u16(this->m_flags);
}

template <int Width, int AddrShift>
u16 handler_entry_write_unmapped<Width, AddrShift>::lookup_flags(offs_t offset, uX mem_mask) const
{
    address_space const &space = *this->m_space;
    if (emu::detail::unmapped_logging(space)) [[unlikely]]
        space.device().logerror(space.is_octal() ? "%s: unmapped %s write flags lookup from %0*o & %0*o\n"
                                                 : "%s: unmapped %s write flags lookup from %0*X & %0*X\n",
                                space.device().machine().describe_context(), space.name(), int(space.addrchars()),
                                offset, 2 << Width, mem_mask);
    return u16(this->m_flags);
}

template <int Width, int AddrShift> std::string handler_entry_write_unmapped<Width, AddrShift>::name() const
{
    return "unmapped";
}

template <int Width, int AddrShift>
typename handler_entry_read_nop<Width, AddrShift>::uX handler_entry_read_nop<Width, AddrShift>::read(offs_t, uX) const
{
    return uX(this->m_space->unmap());
}

template <int Width, int AddrShift>
std::pair<typename handler_entry_read_nop<Width, AddrShift>::uX, u16>
handler_entry_read_nop<Width, AddrShift>::read_flags(offs_t, uX) const
{
    return {uX(this->m_space->unmap()), u16(this->m_flags)};
}

template <int Width, int AddrShift> std::string handler_entry_read_nop<Width, AddrShift>::name() const
{
    return "nop";
}

template <int Width, int AddrShift> std::string handler_entry_write_nop<Width, AddrShift>::name() const
{
    return "nop";
}

#define ZELK_LEAVES_INSTANTIATE_DELEGATE(w, s, form)                                                                   \
    template class handler_entry_read_delegate<w, s, read_handler_delegate<8 << w, form>>;                             \
    template class handler_entry_write_delegate<w, s, write_handler_delegate<8 << w, form>>;
#define ZELK_LEAVES_INSTANTIATE(w, s)                                                                                  \
    template class handler_entry_read_memory<w, s>;                                                                    \
    template class handler_entry_write_memory<w, s>;                                                                   \
    template class handler_entry_read_memory_bank<w, s>;                                                               \
    template class handler_entry_write_memory_bank<w, s>;                                                              \
    template class handler_entry_read_ioport<w, s>;                                                                    \
    template class handler_entry_write_ioport<w, s>;                                                                   \
    template class handler_entry_read_unmapped<w, s>;                                                                  \
    template class handler_entry_write_unmapped<w, s>;                                                                 \
    template class handler_entry_read_nop<w, s>;                                                                       \
    template class handler_entry_write_nop<w, s>;                                                                      \
    ZELK_HEDP_FORMS(ZELK_LEAVES_INSTANTIATE_DELEGATE, w, s)
