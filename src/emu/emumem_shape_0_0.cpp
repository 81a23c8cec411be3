// Everything of the bus shape (0, 0): data width 8 bits, address shift 0.
#include "emumem_handler_impl.h"

template class handler_entry_read<0, 0>;
template class handler_entry_write<0, 0>;
