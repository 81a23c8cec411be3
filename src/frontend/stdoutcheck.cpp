#include "stdoutcheck.h"

#include "emu/emucore.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// errno says EPIPE only for the write that failed; a failure found later by ferror is told apart by
// the pipe itself: the write end of a pipe whose readers have all gone polls POLLERR.
bool reader_gone(int write_errno)
{
    if (write_errno == EPIPE)
        return true;
    struct stat info;
    if (fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        return false;
    pollfd check{STDOUT_FILENO, 0, 0};
    return poll(&check, 1, 0) == 1 && (check.revents & (POLLERR | POLLHUP));
}

} // namespace

void check_standard_output()
{
    // std::cout stays synced with stdio, so its writes sit in stdout's buffer in order with the
    // info channel, and ferror keeps a failure that clearing the stream's own state would hide.
    std::cout.flush();
    errno = 0;
    bool const flushed = std::fflush(stdout) == 0;
    int const write_errno = errno;
    if (!flushed || std::ferror(stdout))
    {
        if (reader_gone(write_errno))
            throw standard_output_closed();
        throw emu_fatalerror(EMU_ERR_FATALERROR, "Error writing to standard output\n");
    }
}
