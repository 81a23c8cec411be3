// Everything of the bus shape (3, 0): data width 64 bits, address shift 0.
#include "emumem_handler_impl.h"

template class handler_entry_read<3, 0>;
template class handler_entry_write<3, 0>;
