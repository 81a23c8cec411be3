// Everything of the bus shape (1, 0): data width 16 bits, address shift 0.
#include "emumem_handler_impl.h"

template class handler_entry_read<1, 0>;
template class handler_entry_write<1, 0>;
