// Everything of the bus shape (1, 3): data width 16 bits, address shift 3.
#include "emumem_handler_impl.h"

template class handler_entry_read<1, 3>;
template class handler_entry_write<1, 3>;
