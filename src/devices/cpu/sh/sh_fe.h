// The SH instruction descriptions for the recompiler's analyser: branch kinds, delay slots,
// static targets, cycle counts, memory flags and registers of every 16-bit word.
#ifndef ZELK_DEVICES_CPU_SH_SH_FE_H
#define ZELK_DEVICES_CPU_SH_SH_FE_H

#include "drc/drcfe.h"

#include <functional>

// The instruction set every SH core shares; groups 0, 4 and 15 belong to the core's front end.
class sh_frontend : public drc_frontend
{
public:
    // fetch reads one opcode word at a physical address.
    sh_frontend(device_t &cpu, std::function<u16(u32)> fetch, u32 window_start, u32 window_end, u32 max_sequence);

    // The word at a physical pc, through the processor's fetch.
    virtual u16 read_word(u32 physpc) const { return m_fetch(physpc); }

protected:
    bool describe(opcode_desc &desc, opcode_desc const *prev) override;
    virtual bool describe_group_0(opcode_desc &desc, opcode_desc const *prev, u16 opcode) = 0;
    virtual bool describe_group_4(opcode_desc &desc, opcode_desc const *prev, u16 opcode) = 0;
    virtual bool describe_group_15(opcode_desc &desc, opcode_desc const *prev, u16 opcode) = 0;

    // The defaults (length 2, 1 cycle), the registers and the shared tables for one word.
    static void describe_common(opcode_desc &desc, u16 opcode);
    // The shared tables of groups 0 and 4.
    static void describe_common_group_0(opcode_desc &desc, u16 opcode);
    static void describe_common_group_4(opcode_desc &desc, u16 opcode);

private:
    std::function<u16(u32)> m_fetch;
};

// SH-3/SH-4: the control, banked-register, cache and FPU system encodings of groups 0 and 4,
// and the floating-point group.
class sh4_frontend : public sh_frontend
{
public:
    using sh_frontend::sh_frontend;

    // Below 0xE0000000 the region bits are dropped.
    u16 read_word(u32 physpc) const override
    {
        return sh_frontend::read_word(physpc >= 0xe0000000 ? physpc : physpc & 0x1fffffff);
    }

    // Fills desc from its opcode as describe() does; false for an invalid word.
    static bool describe_opcode(opcode_desc &desc, u16 opcode);

protected:
    bool describe_group_0(opcode_desc &desc, opcode_desc const *prev, u16 opcode) override;
    bool describe_group_4(opcode_desc &desc, opcode_desc const *prev, u16 opcode) override;
    bool describe_group_15(opcode_desc &desc, opcode_desc const *prev, u16 opcode) override;

private:
    static bool group_0(opcode_desc &desc, u16 opcode);
    static bool group_4(opcode_desc &desc, u16 opcode);
    static bool group_15(opcode_desc &desc, u16 opcode);
};

// The big-endian processors: the fetch orders the bytes, so the words read the same.
class sh4be_frontend : public sh4_frontend
{
public:
    using sh4_frontend::sh4_frontend;

    u16 read_word(u32 physpc) const override { return sh4_frontend::read_word(physpc); }
};

#endif
