// The pointer devices' shared parts: where the system pointer is on the desktop, asked of the X
// server itself (SDL answers from what it last saw, which misses moves made outside its
// windows), and the items every pointer device has.
#ifndef ZELK_OSD_MODULES_INPUT_INPUT_POINTER_H
#define ZELK_OSD_MODULES_INPUT_INPUT_POINTER_H

#include "lib/osdcore/inputintf.h"

namespace osd
{

void pointer_position(int &x, int &y);

// The items of a pointer device, mouse or light gun: "X", "Y", "Button 1" and "Button 2" on
// buttons[0] and buttons[1].
void add_pointer_items(input_device &device, int *x, int *y, unsigned char *buttons);

} // namespace osd

#endif
