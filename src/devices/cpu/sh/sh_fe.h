// The SH-3/SH-4 instruction descriptions for the recompiler's analyser: branch kinds, delay
// slots, static targets, cycle counts and memory flags of every 16-bit word.
#ifndef ZELK_DEVICES_CPU_SH_SH_FE_H
#define ZELK_DEVICES_CPU_SH_SH_FE_H

#include "drcfe.h"

#include <functional>

class sh_frontend : public drc_frontend
{
public:
    // fetch reads one opcode word at a physical address.
    sh_frontend(device_t &cpu, std::function<u16(u32)> fetch, u32 window_start, u32 window_end, u32 max_sequence);

    // The word at a virtual pc: below 0xE0000000 the top three bits are dropped.
    u16 read_word(u32 pc) const { return m_fetch(pc >= 0xe0000000 ? pc : pc & 0x1fffffff); }

    // Fills desc from its opcode as describe() does; false for an invalid word.
    static bool describe_opcode(opcode_desc &desc, u16 opcode);

protected:
    bool describe(opcode_desc &desc, opcode_desc const *prev) override;

private:
    std::function<u16(u32)> m_fetch;
};

#endif
