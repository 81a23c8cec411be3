// Everything of the bus shape (3, 0): data width 64 bits, address shift 0.
#include "emumem_handler_impl.h"
#include "emumem_hedr.ipp"
#include "emumem_hedw.ipp"
#include "emumem_leaves.ipp"
#include "emumem_aspace_impl.h"
#include "emumem_cache.h"

template class handler_entry_read<3, 0>;
template class handler_entry_write<3, 0>;

ZELK_HEDR_INSTANTIATE(3, 0, 3)
ZELK_HEDW_INSTANTIATE(3, 0, 3)
ZELK_LEAVES_INSTANTIATE(3, 0)
ZELK_ASPACE_INSTANTIATE(3, 0)

// The cache the SH cores keep over their program space.
template class emu::detail::memory_access_cache<3, 0, endianness_t::little>;
template class emu::detail::memory_access_cache<3, 0, endianness_t::big>;
