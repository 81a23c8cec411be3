#include "debugcpu.h"

void device_debug::interrupt_hook(int)
{
    // Breakpoints on interrupts come with the debugger; nothing watches for them yet.
}
