// Holds a multi queue open so a test can look at this process's threads from outside: prints
// "ready" and the queue's worker count, then waits for standard input to close.
#include "lib/osdcore/osdsync.h"

#include <cstdio>

#include <unistd.h>

int main()
{
    osd_work_queue_ptr const queue(osd_work_queue_alloc(WORK_QUEUE_MULTI));
    std::printf("ready %d\n", osd::detail::work_queue_workers(queue.get()));
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0)
    {
    }
    return 0;
}
