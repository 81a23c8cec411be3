// Everything of the bus shape (2, -2): data width 32 bits, address shift -2.
#include "emumem_handler_impl.h"
#include "emumem_hedr.ipp"
#include "emumem_hedw.ipp"
#include "emumem_leaves.ipp"
#include "emumem_aspace_impl.h"

template class handler_entry_read<2, -2>;
template class handler_entry_write<2, -2>;

ZELK_HEDR_INSTANTIATE(2, -2, 0)
ZELK_HEDW_INSTANTIATE(2, -2, 0)
ZELK_LEAVES_INSTANTIATE(2, -2)
ZELK_ASPACE_INSTANTIATE(2, -2)
