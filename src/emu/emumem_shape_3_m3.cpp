// Everything of the bus shape (3, -3): data width 64 bits, address shift -3.
#include "emumem_handler_impl.h"

template class handler_entry_read<3, -3>;
template class handler_entry_write<3, -3>;
