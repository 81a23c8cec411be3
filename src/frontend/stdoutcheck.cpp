#include "stdoutcheck.h"

#include "emucore.h"

#include <cstdio>
#include <iostream>

void check_standard_output()
{
    // std::cout stays synced with stdio, so its writes sit in stdout's buffer in order with the
    // info channel, and ferror keeps a failure that clearing the stream's own state would hide.
    std::cout.flush();
    bool const flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout))
        throw emu_fatalerror(EMU_ERR_FATALERROR, "Error writing to standard output\n");
}
