// The debugger's entry points that the rest of the system calls.
#ifndef ZELK_EMU_DEBUGGER_H
#define ZELK_EMU_DEBUGGER_H

// Flushes the trace file of every device being traced, for a process about to die of a fault.
// Does nothing while no debugger is active. Async-signal-safe: the crash report calls it from
// its signal handler.
void debugger_flush_all_traces_on_abnormal_exit() noexcept;

#endif
