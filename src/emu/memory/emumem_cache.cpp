// The access caches the SH cores keep over their program space.
#include "emumem_handler_impl.h"
#include "emumem_cache.h"

template class emu::detail::memory_access_cache<3, 0, endianness_t::little>;
template class emu::detail::memory_access_cache<3, 0, endianness_t::big>;
