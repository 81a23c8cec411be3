// Guest code the SH recompiler's tests and benchmarks share, as opcode words. Each main program
// leaves room for its tail at tail_word (a halt loop, or the exit through the rig's port).
#ifndef ZELK_TESTS_SUPPORT_SH_SHGUESTS_H
#define ZELK_TESTS_SUPPORT_SH_SHGUESTS_H

#include "lib/util/coretypes.h"

#include <vector>

namespace zelk::test
{

// exit(0) through the rig's test port: R0 and R1 are used; the words end in a loop on itself.
std::vector<u16> sh_exit_words();

// 100 functions of 10 instructions at 128 KiB strides (function k, 1 to 100, at
// sh_region_function_address(k)), called round-robin: main calls each in turn (R4 from R14 on by
// R5) for R13 passes; each adds to R1, stores it at @R9 and reloads it, and counts in R6. The
// tail goes at word 9 of main.
constexpr u32 SH_REGION_FUNCTIONS = 100;
std::vector<u16> sh_regions_main();
u32 sh_region_function_address(u32 k);
std::vector<u16> sh_region_function(u32 k);

// A routine whose first word main rewrites before each call: ADD #n,R1 with n the calls left
// (R13) masked to 7 bits, R3 0x7100, R4 the routine (main + 0x40), with an 8-step shift-and-XOR
// loop into R7 between the calls. Main and routine are one image from main; the tail goes at
// word 0x23.
std::vector<u16> sh_patched_routine();

} // namespace zelk::test

#endif
