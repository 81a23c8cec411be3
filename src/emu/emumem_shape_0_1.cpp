// Everything of the bus shape (0, 1): data width 8 bits, address shift 1.
#include "emumem_handler_impl.h"

template class handler_entry_read<0, 1>;
template class handler_entry_write<0, 1>;
