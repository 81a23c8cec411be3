// Reads and writes through u16 callbacks bound to member functions of devices: every delegate
// signature against the model of the conversion rules.
#include "devcb_combination.h"

namespace zelk::test::devcb_model
{
ZELK_DEVCB_COMBINATIONS(U16, u16)
}
