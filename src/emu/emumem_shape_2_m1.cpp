// Everything of the bus shape (2, -1): data width 32 bits, address shift -1.
#include "emumem_handler_impl.h"

template class handler_entry_read<2, -1>;
template class handler_entry_write<2, -1>;
