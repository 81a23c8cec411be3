// Everything of the bus shape (3, -2): data width 64 bits, address shift -2.
#include "emumem_handler_impl.h"

template class handler_entry_read<3, -2>;
template class handler_entry_write<3, -2>;
