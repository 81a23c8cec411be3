// Where the system pointer is on the desktop, asked of the X server itself: SDL answers from
// what it last saw of the pointer, which misses moves made outside its windows.
#ifndef ZELK_OSD_MODULES_INPUT_INPUT_POINTER_H
#define ZELK_OSD_MODULES_INPUT_INPUT_POINTER_H

namespace osd
{

void pointer_position(int &x, int &y);

} // namespace osd

#endif
