// Everything of the bus shape (2, -2): data width 32 bits, address shift -2.
#include "emumem_handler_impl.h"

template class handler_entry_read<2, -2>;
template class handler_entry_write<2, -2>;
