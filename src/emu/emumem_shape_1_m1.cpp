// Everything of the bus shape (1, -1): data width 16 bits, address shift -1.
#include "emumem_handler_impl.h"

template class handler_entry_read<1, -1>;
template class handler_entry_write<1, -1>;
