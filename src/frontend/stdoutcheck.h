// The end of every command that writes to standard output or the info channel: a full disk, a
// closed pipe or /dev/full must not pass for success.
#ifndef ZELK_FRONTEND_STDOUTCHECK_H
#define ZELK_FRONTEND_STDOUTCHECK_H

// Flushes std::cout and stdout; throws emu_fatalerror (exit 3) when anything written failed.
void check_standard_output();

#endif
