// Everything of the bus shape (2, 3): data width 32 bits, address shift 3.
#include "emumem_handler_impl.h"

template class handler_entry_read<2, 3>;
template class handler_entry_write<2, 3>;
