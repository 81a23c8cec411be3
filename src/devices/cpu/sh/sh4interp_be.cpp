// The interpreter's big-endian loop.
#include "sh4interp.ipp"

template void sh34_base_device::run_interpreter<endianness_t::big, false>(int mode);
