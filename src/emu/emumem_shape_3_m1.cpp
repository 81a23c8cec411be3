// Everything of the bus shape (3, -1): data width 64 bits, address shift -1.
#include "emumem_handler_impl.h"

template class handler_entry_read<3, -1>;
template class handler_entry_write<3, -1>;
