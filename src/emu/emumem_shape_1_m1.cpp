// Everything of the bus shape (1, -1): data width 16 bits, address shift -1.
#include "emumem_handler_impl.h"
#include "emumem_hedr.ipp"
#include "emumem_hedw.ipp"
#include "emumem_leaves.ipp"
#include "emumem_aspace_impl.h"

template class handler_entry_read<1, -1>;
template class handler_entry_write<1, -1>;

ZELK_HEDR_INSTANTIATE(1, -1, 0)
ZELK_HEDW_INSTANTIATE(1, -1, 0)
ZELK_LEAVES_INSTANTIATE(1, -1)
ZELK_ASPACE_INSTANTIATE(1, -1)
