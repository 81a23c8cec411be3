// The interpreter's loop for the little-endian devices' fetch through the MMU.
#include "sh4interp.ipp"

template void sh34_base_device::run_interpreter<endianness_t::little, true>(int mode);
