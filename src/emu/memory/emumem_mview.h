// The slots of memory views, one class per bus shape: installers whose handlers go into the
// view's two dispatch nodes, into the slot's own arrays, instead of into the space's roots.
#ifndef ZELK_EMU_MEMORY_EMUMEM_MVIEW_H
#define ZELK_EMU_MEMORY_EMUMEM_MVIEW_H

#include "emumem.h"
#include "emumem_handler.h"
#include "emumem_shapes.h"

#include <string>

template <int Width, int AddrShift> class memory_view_entry_specific final : public memory_view::memory_view_entry
{
public:
    using uX = typename emu::detail::handler_entry_size<Width>::uX;
    using read_type = handler_entry_read<Width, AddrShift>;
    using write_type = handler_entry_write<Width, AddrShift>;
    static constexpr offs_t NATIVE_MASK = read_type::NATIVE_MASK;

    memory_view_entry_specific(address_space_config const &config, memory_manager &manager, memory_view &view, int id)
        : memory_view_entry(config, manager, view, id)
    {
    }

    void populate_from_map(address_map *map = nullptr) override;

    ZELK_INSTALLER_OVERRIDES(memory_view_entry)

private:
    read_type *rnode() const noexcept { return static_cast<read_type *>(m_view.handler_read()); }
    write_type *wnode() const noexcept { return static_cast<write_type *>(m_view.handler_write()); }
    address_space &vspace() const noexcept { return *m_view.space(); }
    // Makes this slot the population target of both nodes.
    void select_slot();
    void invalidate_caches(read_or_write side);

    ZELK_INSTALLER_DELEGATE_IMPLS
};

#define ZELK_MVIEW_EXTERN(w, s) extern template class memory_view_entry_specific<w, s>;
ZELK_MEMORY_BUS_SHAPES(ZELK_MVIEW_EXTERN)
#undef ZELK_MVIEW_EXTERN

#endif
