// The software renderer's two instances.
#include "rendersw.h"

template class software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, true>;
template class software_renderer<unsigned int, 0, 0, 0, 16, 8, 0, false, false>;
