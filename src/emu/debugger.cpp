#include "debugger.h"

void debugger_flush_all_traces_on_abnormal_exit() noexcept
{
    // No machine can enable the debugger yet, so there is never a trace file to flush.
}
