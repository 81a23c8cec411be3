// Everything of the bus shape (2, 0): data width 32 bits, address shift 0.
#include "emumem_handler_impl.h"

template class handler_entry_read<2, 0>;
template class handler_entry_write<2, 0>;
