/*
 * Describes single SH instruction words for the recompiler: cycles, branch target, delay slot,
 * memory and control-flow flags, and masks of registers read and written. describe fetches a word
 * and describe_common fills in the defaults, the masks and most details; groups 0000, 0100 and
 * 1111 then go to the describe_group methods, which in sh4_frontend lead to group_0, group_4 and
 * group_15. describe_opcode takes the same path for a word the caller already has. A table of low
 * bytes keeps SH-3/SH-4 encodings away from the base decoding, which looks at fewer bits. Flags
 * are ORed in, so bits set earlier survive.
 */
#include "sh_fe.h"

namespace
{

// The casts keep the low byte and copy bit 7 upwards, so a whole opcode may be passed: 0x89FE
// gives 0xFFFFFFFE.
constexpr u32 sext8(u32 v) noexcept
{
    return u32(s32(s8(u8(v))));
}
// Takes a whole opcode too. With bit 11 set, the OR also covers the top nibble, so 0xAFFE gives
// 0xFFFFFFFE; with it clear, the mask removes that nibble, so 0xA005 gives 5.
constexpr u32 sext12(u32 v) noexcept
{
    return (v & 0x800) ? (v | 0xfffff000) : (v & 0xfff);
}

// register word 1
constexpr u32 PR = 0x01;
constexpr u32 MACL = 0x02;
constexpr u32 MACH = 0x04;
constexpr u32 GBR = 0x08;
constexpr u32 VBR = 0x10;
constexpr u32 SR = 0x20;

// The low bytes of groups 0 and 4 that are SH-3/SH-4 encodings, described with no registers.
struct sh34_low_bytes
{
    // Indexed by bits 0-7 of the opcode; bits 8-11 hold a register number and do not affect the
    // choice.
    bool group0[256];
    bool group4[256];
};

// Expands the byte lists into direct lookups at compile time. Entries not listed stay false
// because table is value-initialised.
constexpr sh34_low_bytes make_sh34_low_bytes() noexcept
{
    constexpr u8 group0[] = {0x32, 0x38, 0x3a, 0x42, 0x43, 0x48, 0x4a, 0x52, 0x58, 0x5a, 0x62, 0x63, 0x68,
                             0x6a, 0x7a, 0x82, 0x83, 0x92, 0x93, 0xa2, 0xa3, 0xb2, 0xb3, 0xb8, 0xba, 0xc2,
                             0xc3, 0xc8, 0xca, 0xd2, 0xd8, 0xda, 0xe2, 0xe3, 0xe8, 0xea, 0xf2, 0xfa};
    constexpr u8 group4[] = {0x0c, 0x0d, 0x1c, 0x1d, 0x2c, 0x2d, 0x32, 0x33, 0x37, 0x3c, 0x3d, 0x3e, 0x42, 0x43, 0x46,
                             0x47, 0x4a, 0x4c, 0x4d, 0x4e, 0x52, 0x53, 0x56, 0x57, 0x5a, 0x5c, 0x5d, 0x5e, 0x62, 0x63,
                             0x66, 0x67, 0x6a, 0x6c, 0x6d, 0x6e, 0x7c, 0x7d, 0x82, 0x83, 0x86, 0x87, 0x8a, 0x8c, 0x8d,
                             0x8e, 0x92, 0x93, 0x96, 0x97, 0x9a, 0x9c, 0x9d, 0x9e, 0xa2, 0xa3, 0xa6, 0xa7, 0xaa, 0xac,
                             0xad, 0xae, 0xb3, 0xb7, 0xbc, 0xbd, 0xbe, 0xc2, 0xc3, 0xc6, 0xc7, 0xca, 0xcc, 0xcd, 0xce,
                             0xd2, 0xd3, 0xd6, 0xd7, 0xda, 0xdc, 0xdd, 0xde, 0xe2, 0xe3, 0xe6, 0xe7, 0xea, 0xec, 0xed,
                             0xee, 0xf2, 0xf3, 0xf6, 0xf7, 0xfa, 0xfc, 0xfd, 0xfe};
    sh34_low_bytes table{};
    for (u8 b : group0)
        table.group0[b] = true;
    for (u8 b : group4)
        table.group4[b] = true;
    return table;
}

// Consulted before a word reaches a switch on opcode & 0x3f, since six bits cannot tell the added
// encodings from the base ones: 0x83 & 0x3f is 0x03, so PREF would be described as BSRF, with a PR
// write and a call.
constexpr sh34_low_bytes SH34_LOW_BYTES = make_sh34_low_bytes();

// FPU words: word 3 names FR0-FR15 (FRn is bit n) as the instruction's fields do, whatever the
// mode (under PR = 1 or SZ = 1 a field names a pair, marked by its first register).
void describe_fpu_registers(opcode_desc &desc, u16 opcode) noexcept
{
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    u32 const frn = 1u << n, frm = 1u << m;
    // Both stay 0 for a word that names no FPU register, such as FSCHG.
    u32 in = 0, out = 0;
    switch (opcode & 15)
    {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: // FADD, FSUB, FMUL, FDIV
        in = frn | frm;
        out = frn;
        break;
    case 0x4:
    case 0x5: // FCMP
        in = frn | frm;
        break;
    case 0x6:
    case 0x8:
    case 0x9: // FMOV loads
        out = frn;
        break;
    case 0x7:
    case 0xa:
    case 0xb: // FMOV stores
        in = frm;
        break;
    case 0xc: // FMOV FRm,FRn
        in = frm;
        out = frn;
        break;
    case 0xd:
        switch (m)
        {
        case 0x0: // FSTS
        case 0x2: // FLOAT
        case 0x8: // FLDI0
        case 0x9: // FLDI1
        case 0xa: // FCNVSD
            out = frn;
            break;
        case 0x1: // FLDS
        case 0x3: // FTRC
        case 0xb: // FCNVDS
            in = frn;
            break;
        case 0x4: // FNEG
        case 0x5: // FABS
        case 0x6: // FSQRT
        case 0x7: // FSRRA
            in = out = frn;
            break;
        // Bits 8-11 hold two vector numbers, FVn in the high pair and FVm in the low. With n = 6
        // the inputs are FR4-FR7 and FR8-FR11, mask 0xFF0, and the result goes to the last
        // register of FVn, FR7, mask 0x80.
        case 0xe: // FIPR FVm,FVn
            in = (0xfu << (n & 12)) | (0xfu << ((n & 3) * 4));
            out = 1u << ((n & 12) | 3);
            break;
        // The register field tells these apart. n = 5 is FTRV on FV4, reading and writing mask
        // 0xF0; n = 6 is FSCA, writing FR6 and FR7, mask 0xC0. The remaining 3, 7, 11 and 15 leave
        // both masks 0.
        case 0xf:
            if ((n & 3) == 1) // FTRV XMTRX,FVn
                in = out = 0xfu << (n & 12);
            else if (!(n & 1)) // FSCA FPUL,DRn
                out = 3u << n;
            break;
        default:
            break;
        }
        break;
    // FR0 is an implied factor, hence bit 0, and FRn is read as well as written because the
    // product is added to it.
    case 0xe: // FMAC FR0,FRm,FRn
        in = 1 | frm | frn;
        out = frn;
        break;
    default:
        break;
    }
    desc.regs_in[3] = in;
    desc.regs_out[3] = out;
}

// Register words 0 (Rn is bit n) and 1 (the flags above) read and written by one word.
void describe_registers(opcode_desc &desc, u16 opcode) noexcept
{
    // Both masks are built for every word, even where the bits are no register number, as in BRA's
    // displacement; each case below decides whether to use them.
    u32 const rn = 1u << ((opcode >> 8) & 15);
    u32 const rm = 1u << ((opcode >> 4) & 15);
    constexpr u32 R0 = 1, R15 = 1u << 15;
    u32 in0 = 0, in1 = 0, out0 = 0, out1 = 0;
    switch (opcode >> 12)
    {
    case 0x0:
        if (SH34_LOW_BYTES.group0[opcode & 0xff])
            break;
        // Six bits name most forms exactly. The indexed moves use bits 4-7 as a register number,
        // so they fall to the default and are matched by low nibble alone.
        switch (opcode & 0x3f)
        {
        case 0x02:
            out0 = rn;
            break;
        case 0x03:
            in0 = rn;
            out1 = PR;
            break; // BSRF: Rm in bits 8-11
        case 0x07:
        case 0x17:
        case 0x27:
        case 0x37:
            in0 = rn | rm;
            out1 = MACL;
            break;
        case 0x08:
        case 0x18:
        case 0x19:
            out1 = SR;
            break;
        case 0x0a:
            in1 = MACH;
            out0 = rn;
            break;
        case 0x0b:
            in1 = PR;
            break;
        // MAC.L @Rm+,@Rn+ accumulates and steps both address registers
        case 0x0f:
        case 0x1f:
        case 0x2f:
        case 0x3f:
            in0 = out0 = rn | rm;
            in1 = out1 = MACL | MACH;
            break;
        case 0x12:
            in1 = GBR;
            out0 = rn;
            break;
        case 0x1a:
            in1 = MACL;
            out0 = rn;
            break;
        case 0x22:
            in1 = VBR;
            out0 = rn;
            break;
        case 0x23:
            in0 = rn;
            break; // BRAF
        case 0x28:
            out1 = MACL | MACH;
            break;
        case 0x29:
            in1 = SR;
            out0 = rn;
            break;
        case 0x2a:
            in1 = PR;
            out0 = rn;
            break;
        // RTE pops its return state from the stack, so R15 is both read and stepped.
        case 0x2b:
            in0 = out0 = R15;
            break;
        default:
            switch (opcode & 0xf)
            {
            case 0x4:
            case 0x5:
            case 0x6:
                in0 = rn | rm | R0;
                break;
            case 0xc:
            case 0xd:
            case 0xe:
                in0 = rm | R0;
                out0 = rn;
                break;
            }
            break;
        }
        break;
    case 0x1:
        in0 = rn | rm;
        break;
    case 0x2:
        switch (opcode & 0xf)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            in0 = rn | rm;
            break;
        case 0x3:
            break;
        // Pre-decrement stores write their address register back, so they share these masks with
        // the arithmetic forms, where Rn is both source and result.
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x9:
        case 0xa:
        case 0xb:
        case 0xd:
            in0 = rn | rm;
            out0 = rn;
            break;
        case 0x7:
        case 0x8:
        case 0xc:
            in0 = rn | rm;
            out1 = SR;
            break;
        case 0xe:
        case 0xf:
            in0 = rn | rm;
            out1 = MACL | MACH;
            break;
        }
        break;
    case 0x3:
        switch (opcode & 0xf)
        {
        case 0x0:
        case 0x2:
        case 0x3:
        case 0x6:
        case 0x7:
            in0 = rn | rm;
            out1 = SR;
            break;
        case 0x1:
        case 0x9:
            break;
        case 0x4:
            in0 = rn | rm;
            out0 = rn;
            out1 = SR;
            break;
        case 0x5:
        case 0xd:
            in0 = rn | rm;
            out1 = MACL | MACH;
            break;
        case 0x8:
        case 0xc:
            in0 = rn | rm;
            out0 = rn;
            break;
        // ADDC and SUBC take the T bit in and leave the new carry there. With SR in both masks, a
        // chain of them stays dependent in order.
        default:
            in0 = rn | rm;
            in1 = SR;
            out0 = rn;
            out1 = SR;
            break; // SUBC, SUBV, ADDC, ADDV
        }
        break;
    case 0x4:
        // The table test comes first as in group 0000: 0x52 & 0x3f is 0x12, which would describe
        // an FPUL store as one of MACL.
        if (SH34_LOW_BYTES.group4[opcode & 0xff])
            break;
        switch (opcode & 0x3f)
        {
        case 0x00:
        case 0x01:
        case 0x04:
        case 0x05:
        case 0x20:
        case 0x21:
            in0 = out0 = rn;
            out1 = SR;
            break;
        // Forms that step the address register, before a store or after a load, put rn in both
        // masks; the plain LDS and LDC forms, such as 0x0a, only read it.
        case 0x02:
            in0 = out0 = rn;
            in1 = MACH;
            break;
        case 0x03:
            in0 = out0 = rn;
            break;
        case 0x06:
            in0 = out0 = rn;
            out1 = MACH;
            break;
        case 0x07:
            in0 = out0 = rn;
            out1 = SR;
            break;
        case 0x08:
        case 0x09:
        case 0x18:
        case 0x19:
        case 0x28:
        case 0x29:
            in0 = out0 = rn;
            break;
        case 0x0a:
            in0 = rn;
            out1 = MACH;
            break;
        case 0x0b:
            in0 = rn;
            out1 = PR;
            break;
        case 0x0e:
            in0 = rn;
            out1 = SR;
            break;
        case 0x0f:
        case 0x1f:
        case 0x2f:
        case 0x3f:
            in0 = out0 = rn | rm;
            in1 = out1 = MACL | MACH;
            break;
        case 0x10:
        case 0x24:
        case 0x25:
            in0 = out0 = rn;
            in1 = out1 = SR;
            break;
        case 0x11:
        case 0x15:
            in0 = rn;
            in1 = out1 = SR;
            break;
        case 0x12:
            in0 = out0 = rn;
            in1 = MACL;
            break;
        case 0x13:
            in0 = out0 = rn;
            in1 = GBR;
            break;
        case 0x16:
            in0 = out0 = rn;
            out1 = MACL;
            break;
        case 0x17:
            in0 = out0 = rn;
            out1 = GBR;
            break;
        case 0x1a:
            in0 = rn;
            out1 = MACL;
            break;
        case 0x1b:
            in0 = rn;
            in1 = out1 = SR;
            break;
        case 0x1e:
            in0 = rn;
            out1 = GBR;
            break;
        case 0x22:
            in0 = out0 = rn;
            in1 = PR;
            break;
        case 0x23:
            in0 = out0 = rn;
            in1 = VBR;
            break;
        case 0x26:
            in0 = out0 = rn;
            out1 = PR;
            break;
        case 0x27:
            in0 = out0 = rn;
            out1 = VBR;
            break;
        case 0x2a:
            in0 = rn;
            out1 = PR;
            break;
        case 0x2b:
            in0 = rn;
            break;
        case 0x2e:
            in0 = rn;
            out1 = VBR;
            break;
        }
        break;
    case 0x5:
        in0 = rm;
        out0 = rn;
        break;
    case 0x6:
        switch (opcode & 0xf)
        {
        // MOV @Rm+,Rn reads Rm and steps it
        case 0x4:
        case 0x5:
        case 0x6:
            // If Rm and Rn are the same register, the two bits merge: 0x6114 gives 0x2 for both
            // masks.
            in0 = rm;
            out0 = rn | rm;
            break;
        case 0x8:
            in0 = rn | rm;
            out0 = rn;
            break;
        case 0xa:
            in0 = rm;
            out0 = rn;
            out1 = SR;
            break;
        default:
            in0 = rm;
            out0 = rn;
            break;
        }
        break;
    case 0x7:
        in0 = out0 = rn;
        break;
    case 0x8:
        switch ((opcode >> 8) & 0xf)
        {
        case 0x0:
        case 0x1:
            in0 = R0 | rm;
            break;
        case 0x4:
        case 0x5:
            in0 = rm;
            out0 = R0;
            break;
        case 0x8:
            in0 = R0;
            in1 = out1 = SR;
            break;
        }
        break;
    // The source is PC-relative or an immediate, so no general register is read.
    case 0x9:
    case 0xd:
    case 0xe:
        out0 = rn;
        break;
    case 0xb:
        out1 = PR;
        break;
    case 0xc:
        switch ((opcode >> 8) & 0xf)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            in0 = R0;
            break;
        // A trap saves its state through R15 and finds its handler through VBR, so both are inputs
        // and the stepped R15 is an output.
        case 0x3:
            in0 = out0 = R15;
            in1 = VBR;
            break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x7:
            out0 = R0;
            break;
        case 0x8:
            in0 = R0;
            in1 = out1 = SR;
            break;
        case 0x9:
        case 0xa:
        case 0xb:
            in0 = out0 = R0;
            break;
        // The byte forms C to F address memory by R0 plus GBR, so both registers count as read.
        default:
            in0 = R0;
            in1 = SR | GBR;
            out1 = SR;
            break;
        }
        break;
    case 0xf:
        describe_fpu_registers(desc, opcode);
        break;
    default: // the static branch BRA: none
        break;
    }
    desc.regs_in[0] = in0;
    desc.regs_in[1] = in1;
    desc.regs_out[0] = out0;
    desc.regs_out[1] = out1;
}

// An unconditional branch also closes the sequence, because nothing beyond its delay slot is
// reached by falling through.
constexpr u32 BRANCH = DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
constexpr u32 MODE = DESC_MODE_CHANGE | DESC_END_SEQUENCE;
constexpr u32 R = DESC_READS_MEMORY;
constexpr u32 W = DESC_WRITES_MEMORY;
// Stands for a target held in a register and known only at run time. It is odd, so it cannot be
// mistaken for an instruction address, which is even.
constexpr u32 UNKNOWN = 0xffffffff;

// Sets all that a branch with one delay slot needs. It overwrites cycles, so the default of 1 from
// describe_common has to be stored before this runs, not after.
void delayed(opcode_desc &desc, u32 flags, u32 cycles, u32 target) noexcept
{
    desc.flags |= flags;
    desc.cycles = cycles;
    desc.target_pc = target;
    desc.delay_slots = 1;
    desc.skip_slots = 1;
}

} // anonymous namespace

sh_frontend::sh_frontend(device_t &cpu, std::function<u16(u32)> fetch, u32 window_start, u32 window_end,
                         u32 max_sequence)
    : drc_frontend(cpu, window_start, window_end, max_sequence), m_fetch(std::move(fetch))
{
}

bool sh_frontend::describe(opcode_desc &desc, opcode_desc const *prev)
{
    // The word is fetched by the physical address, while branch targets are built from desc.pc;
    // the two must not be swapped where addresses are translated.
    u16 const opcode = read_word(desc.phys_pc);
    // Runs first because it stores the defaults that the group methods add to or replace.
    describe_common(desc, opcode);
    switch (opcode >> 12)
    {
    case 0x0:
        return describe_group_0(desc, prev, opcode);
    case 0x4:
        return describe_group_4(desc, prev, opcode);
    case 0xf:
        return describe_group_15(desc, prev, opcode);
    default:
        return true;
    }
}

void sh_frontend::describe_common(opcode_desc &desc, u16 opcode)
{
    desc.opcode = opcode;
    desc.length = 2;
    desc.cycles = 1;
    describe_registers(desc, opcode);
    u32 const pc = desc.pc;
    u32 const low = opcode & 0xf;
    u32 const n = (opcode >> 8) & 0xf;
    // Groups 0000, 0100 and 1111 have no case here: they keep one cycle and gain no flags until
    // their group method runs.
    switch (opcode >> 12)
    {
    case 0x1: // MOV.L Rm,@(disp,Rn)
        desc.flags |= W;
        break;
    case 0x2:
        if (low <= 2 || (low >= 4 && low <= 6) || low == 0xd) // MOV stores, XTRCT
            desc.flags |= W;
        else if (low >= 0xe) // MULU.W, MULS.W
            desc.cycles = 2;
        break;
    case 0x3:
        if (low == 0x5 || low == 0xd) // DMULU.L, DMULS.L
            desc.cycles = 2;
        break;
    case 0x5: // MOV.L @(disp,Rm),Rn
    case 0x9: // MOV.W @(disp,PC),Rn
    case 0xd: // MOV.L @(disp,PC),Rn
        desc.flags |= R;
        break;
    case 0x6:
        if (low <= 2 || (low >= 4 && low <= 6))
            desc.flags |= R;
        break;
    case 0x8:
        switch (n)
        {
        case 0x0:
        case 0x1:
            desc.flags |= W;
            break;
        case 0x4:
        case 0x5:
            desc.flags |= R;
            break;
        // No delay slot, so the slot fields are left alone. The displacement counts from pc + 4:
        // 0x8B05 at 0x1000 gives 0x1004 + 10 = 0x100E, as the disassembler prints.
        case 0x9:
        case 0xb: // BT, BF
            desc.flags |= DESC_BRANCH_COND;
            desc.cycles = 3;
            desc.target_pc = pc + 4 + 2 * sext8(opcode);
            break;
        // The doubled displacement wraps in 32 bits, which makes backward branches work: 0x8DFE at
        // 0x1000 gives 0x1004 + 0xFFFFFFFC = 0x1000.
        case 0xd:
        case 0xf: // BT/S, BF/S
            delayed(desc, DESC_BRANCH_COND, 2, pc + 4 + 2 * sext8(opcode));
            break;
        }
        break;
    case 0xa: // BRA
        delayed(desc, BRANCH, 2, pc + 4 + 2 * sext12(opcode));
        break;
    case 0xb: // BSR
        delayed(desc, BRANCH | DESC_CALL, 2, pc + 4 + 2 * sext12(opcode));
        break;
    case 0xc:
        switch (n)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            desc.flags |= W;
            break;
        // Has no delay slot, so it does not go through delayed; the read is the handler address
        // fetched from the vector table.
        case 0x3: // TRAPA
            desc.flags |= BRANCH | R;
            desc.cycles = 8;
            break;
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x7: // the GBR loads, MOVA
        case 0xc: // TST.B
            desc.flags |= R;
            break;
        case 0xd:
        case 0xe:
        case 0xf: // AND.B, XOR.B, OR.B store their result too
            desc.flags |= R | W;
            break;
        }
        break;
    }
}

// Expects a base encoding; group_0 filters out the others first. Exact six-bit keys are matched
// and return early, then the forms whose bits 4-5 belong to a register number are matched by low
// nibble.
void sh_frontend::describe_common_group_0(opcode_desc &desc, u16 opcode)
{
    u32 const key = opcode & 0x3f;
    switch (key)
    {
    case 0x03: // BSRF
        delayed(desc, BRANCH | DESC_CALL, 1, UNKNOWN);
        return;
    case 0x0b: // RTS
    case 0x23: // BRAF
        delayed(desc, BRANCH, 2, UNKNOWN);
        return;
    // RTE reloads SR, which can change the processor's mode, so it carries the mode flag on top of
    // the branch flags.
    case 0x2b: // RTE
        delayed(desc, BRANCH | DESC_MODE_CHANGE, 4, UNKNOWN);
        return;
    case 0x1b: // SLEEP: the sequence ends, so a sleeping processor leaves at its address
        desc.flags |= DESC_END_SEQUENCE;
        desc.cycles = 3;
        return;
    }
    switch (key & 0xf)
    {
    case 0x4:
    case 0x5:
    case 0x6: // MOV.B/W/L Rm,@(R0,Rn)
        desc.flags |= W;
        break;
    case 0x7: // MUL.L
        desc.cycles = 2;
        break;
    case 0xc:
    case 0xd:
    case 0xe: // MOV.B/W/L @(R0,Rm),Rn
        desc.flags |= R;
        break;
    case 0xf: // MAC.L
        desc.cycles = 3;
        break;
    }
}

// Has the same precondition and order as describe_common_group_0. The register branches pass
// UNKNOWN, and MAC.W is left for the end because its bits 4-5 are part of Rm.
void sh_frontend::describe_common_group_4(opcode_desc &desc, u16 opcode)
{
    u32 const key = opcode & 0x3f;
    switch (key)
    {
    case 0x0b: // JSR
        delayed(desc, BRANCH | DESC_CALL, 1, UNKNOWN);
        return;
    case 0x2b: // JMP
        delayed(desc, BRANCH, 1, UNKNOWN);
        return;
    case 0x02:
    case 0x12:
    case 0x13:
    case 0x22:
    case 0x23: // STS.L, STC.L
        desc.flags |= W;
        return;
    case 0x03: // STC.L SR,@-Rn
        desc.flags |= W;
        desc.cycles = 2;
        return;
    case 0x06:
    case 0x16:
    case 0x17:
    case 0x26:
    case 0x27: // LDS.L, LDC.L
        desc.flags |= R;
        return;
    // Loading SR can change the mode, so the sequence ends here; storing SR, at 0x03, needs no
    // such break.
    case 0x07: // LDC.L @Rn+,SR
        desc.flags |= R | MODE;
        desc.cycles = 3;
        return;
    case 0x0e: // LDC Rn,SR
        desc.flags |= MODE;
        return;
    case 0x1b: // TAS.B
        desc.flags |= R | W;
        desc.cycles = 4;
        return;
    }
    if ((key & 0xf) == 0xf) // MAC.W
        desc.cycles = 3;
}

// Does not fetch, so phys_pc is not used, but desc.pc must be set beforehand because branch
// targets are computed from it.
bool sh4_frontend::describe_opcode(opcode_desc &desc, u16 opcode)
{
    describe_common(desc, opcode);
    switch (opcode >> 12)
    {
    case 0x0:
        return group_0(desc, opcode);
    case 0x4:
        return group_4(desc, opcode);
    case 0xf:
        return group_15(desc, opcode);
    default:
        return true;
    }
}

// Adapts group_0 to the call made by describe. The previous instruction is dropped, since the
// description depends on the current word alone.
bool sh4_frontend::describe_group_0(opcode_desc &desc, opcode_desc const *, u16 opcode)
{
    return group_0(desc, opcode);
}

bool sh4_frontend::describe_group_4(opcode_desc &desc, opcode_desc const *, u16 opcode)
{
    return group_4(desc, opcode);
}

bool sh4_frontend::describe_group_15(opcode_desc &desc, opcode_desc const *, u16 opcode)
{
    return group_15(desc, opcode);
}

// The whole low byte is looked up before the six-bit decoder may run. The result is true on both
// paths: no word of this group is refused.
bool sh4_frontend::group_0(opcode_desc &desc, u16 opcode)
{
    // The added encodings take the default description; MOVCA.L and PREF (which writes a store
    // queue out) are marked as the stores they are, since folded literals stop at the first store.
    if (SH34_LOW_BYTES.group0[opcode & 0xff])
    {
        if ((opcode & 0xff) == 0xc3 || (opcode & 0xff) == 0x83)
            desc.flags |= W;
    }
    else
        describe_common_group_0(desc, opcode);
    return true;
}

// For example, 0x4152 (STS.L FPUL,@-R1) is in the table and ends in 2, so it gains the write flag
// and keeps the default single cycle.
bool sh4_frontend::group_4(opcode_desc &desc, u16 opcode)
{
    // The added encodings take the default description, their stores (low nibble 2 or 3, the
    // pre-decrement forms) marked as such.
    if (SH34_LOW_BYTES.group4[opcode & 0xff])
    {
        if ((opcode & 0xf) == 0x2 || (opcode & 0xf) == 0x3)
            desc.flags |= W;
    }
    else
        describe_common_group_4(desc, opcode);
    return true;
}

bool sh4_frontend::group_15(opcode_desc &desc, u16 opcode)
{
    // FPU: every word is valid but four patterns of low nibble 0xD. The FMOV stores (low nibble 7,
    // A and B) are marked as stores.
    u32 const low = opcode & 0xf;
    if (low == 0x7 || low == 0xa || low == 0xb)
        desc.flags |= W;
    // 0xCD and 0xDD are refused for any register field. Among the 0xFD words, even fields are
    // FSCA, those ending in 01 are FTRV, and 3 and B switch modes, which leaves 7 and F to refuse.
    return !((opcode & 0xff) == 0xcd || (opcode & 0xff) == 0xdd || opcode == 0xf7fd || opcode == 0xfffd);
}
