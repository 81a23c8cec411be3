#include "shguests.h"

#include "shrig.h"

namespace zelk::test
{

std::vector<u16> sh_exit_words()
{
    // R1 = the port (0x10 << 24); call 1 (exit) with code 0, performed by the fourth word
    static_assert(SH_RIG_PORT == 0x10000000);
    return {0xe110, 0x4128, 0x4118, 0xe001, 0x2102, 0xe000, 0x1101, 0x1102, 0x1103, 0xaffe, 0x0009};
}

std::vector<u16> sh_regions_main()
{
    // MOV R14,R4; MOV #100,R12; JSR @R4; NOP; ADD R5,R4; DT R12; BF -6; DT R13; BF to the top
    return {0x64e3, 0xec64, 0x440b, 0x0009, 0x345c, 0x4c10, 0x8bfa, 0x4d10, 0x8bf6};
}

u32 sh_region_function_address(u32 k)
{
    return SH_RIG_RAM + 0x20000 * k + 0x100;
}

std::vector<u16> sh_region_function(u32 k)
{
    // MOV R1,R0; ADD #k,R0; SHLL R0; XOR R0,R1; ADD #1,R6; MOV.L R1,@R9; MOV.L @R9,R3;
    // ADD R3,R7; RTS; NOP
    return {0x6013, u16(0x7000 | (k & 0xff)), 0x4000, 0x210a, 0x7601, 0x2912, 0x6392, 0x373c, 0x000b, 0x0009};
}

std::vector<u16> sh_patched_routine()
{
    // main: MOV R13,R0; AND #0x7F,R0; OR R3,R0; MOV.W R0,@R4; BSR routine; NOP; MOV #8,R12; NOP;
    // XOR R12,R7; SHLL R7; DT R12; BF -5; DT R13; BF to the top; BRA tail; NOP
    std::vector<u16> code = {0x60d3, 0xc97f, 0x203b, 0x2401, 0xb01a, 0x0009, 0xec08, 0x0009,
                             0x27ca, 0x4700, 0x4c10, 0x8bfb, 0x4d10, 0x8bf1, 0xa013, 0x0009};
    code.resize(0x20, 0x0009);
    // the routine: ADD #n,R1 (rewritten); RTS; NOP
    for (u16 word : {0x7101, 0x000b, 0x0009})
        code.push_back(word);
    return code;
}

} // namespace zelk::test
