// The decoder of the common instruction set, in line wherever it is included: a switch on the
// top four bits, then one more, with the instruction bodies in line. pc holds the
// instruction's address + 2. The SH-3/SH-4 interpreter loop includes it so that one dispatch
// reaches each body.
#ifndef ZELK_DEVICES_CPU_SH_SH_OPS_IPP
#define ZELK_DEVICES_CPU_SH_SH_OPS_IPP

#include "sh.h"

namespace sh_detail
{

constexpr u32 sext8(u32 v) noexcept
{
    return u32(s32(s8(u8(v))));
}
constexpr u32 sext12(u32 v) noexcept
{
    return (v & 0x800) ? (v | 0xfffff000) : (v & 0xfff);
}
constexpr u32 sext16(u32 v) noexcept
{
    return u32(s32(s16(u16(v))));
}

} // namespace sh_detail

// One group of the top four bits: the single-form groups' bodies, the other groups' decoders.
template <int Group> inline void sh_common_execution::execute_group(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    [[maybe_unused]] u32 const n = (opcode >> 8) & 15;
    [[maybe_unused]] u32 const m = (opcode >> 4) & 15;
    if constexpr (Group == 0x0)
        execute_one_0000(opcode);
    else if constexpr (Group == 0x1) // MOV.L Rm,@(disp,Rn)
    {
        s.ea = s.r[n] + (opcode & 15) * 4;
        WL(s.ea, s.r[m]);
    }
    else if constexpr (Group == 0x2)
        op0010(opcode);
    else if constexpr (Group == 0x3)
        op0011(opcode);
    else if constexpr (Group == 0x4)
        execute_one_4000(opcode);
    else if constexpr (Group == 0x5) // MOV.L @(disp,Rm),Rn
    {
        s.ea = s.r[m] + (opcode & 15) * 4;
        s.r[n] = RL(s.ea);
    }
    else if constexpr (Group == 0x6)
        op0110(opcode);
    else if constexpr (Group == 0x7) // ADD #imm,Rn
        s.r[n] += sh_detail::sext8(opcode);
    else if constexpr (Group == 0x8)
        op1000(opcode);
    else if constexpr (Group == 0x9) // MOV.W @(disp,PC),Rn: no alignment
    {
        s.ea = s.pc + (opcode & 0xff) * 2 + 2;
        s.r[n] = sh_detail::sext16(RW(s.ea));
    }
    else if constexpr (Group == 0xa) // BRA
    {
        s.ea = s.m_delay = s.pc + sh_detail::sext12(opcode) * 2 + 2;
        s.icount -= 1;
    }
    else if constexpr (Group == 0xb) // BSR
    {
        s.pr = s.pc + 2;
        s.ea = s.m_delay = s.pc + sh_detail::sext12(opcode) * 2 + 2;
        s.icount -= 1;
    }
    else if constexpr (Group == 0xc)
        op1100(opcode);
    else if constexpr (Group == 0xd) // MOV.L @(disp,PC),Rn: (pc + 2) aligned down to 4
    {
        s.ea = ((s.pc + 2) & ~3u) + (opcode & 0xff) * 4;
        s.r[n] = RL(s.ea);
    }
    else if constexpr (Group == 0xe) // MOV #imm,Rn
        s.r[n] = sh_detail::sext8(opcode);
    else
        execute_one_f000(opcode);
}

inline void sh_common_execution::execute_one(u16 opcode)
{
    switch (opcode >> 12)
    {
    case 0x0:
        execute_group<0x0>(opcode);
        break;
    case 0x1:
        execute_group<0x1>(opcode);
        break;
    case 0x2:
        execute_group<0x2>(opcode);
        break;
    case 0x3:
        execute_group<0x3>(opcode);
        break;
    case 0x4:
        execute_group<0x4>(opcode);
        break;
    case 0x5:
        execute_group<0x5>(opcode);
        break;
    case 0x6:
        execute_group<0x6>(opcode);
        break;
    case 0x7:
        execute_group<0x7>(opcode);
        break;
    case 0x8:
        execute_group<0x8>(opcode);
        break;
    case 0x9:
        execute_group<0x9>(opcode);
        break;
    case 0xa:
        execute_group<0xa>(opcode);
        break;
    case 0xb:
        execute_group<0xb>(opcode);
        break;
    case 0xc:
        execute_group<0xc>(opcode);
        break;
    case 0xd:
        execute_group<0xd>(opcode);
        break;
    case 0xe:
        execute_group<0xe>(opcode);
        break;
    default:
        execute_group<0xf>(opcode);
        break;
    }
}

inline void sh_common_execution::execute_one_0000(u16 opcode)
{
    common_0000(opcode);
}

inline void sh_common_execution::common_0000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    switch (opcode & 0x3f)
    {
    case 0x02:
        s.r[n] = s.sr;
        break; // STC SR,Rn
    case 0x12:
        s.r[n] = s.gbr;
        break; // STC GBR,Rn
    case 0x22:
        s.r[n] = s.vbr;
        break; // STC VBR,Rn
    case 0x03: // BSRF Rm
        s.pr = s.pc + 2;
        s.m_delay = s.pc + s.r[n] + 2;
        s.icount -= 1;
        break;
    case 0x23: // BRAF Rm
        s.m_delay = s.pc + s.r[n] + 2;
        s.icount -= 1;
        break;
    case 0x04:
    case 0x14:
    case 0x24:
    case 0x34: // MOV.B Rm,@(R0,Rn)
        s.ea = s.r[0] + s.r[n];
        WB(s.ea, u8(s.r[m]));
        break;
    case 0x05:
    case 0x15:
    case 0x25:
    case 0x35: // MOV.W Rm,@(R0,Rn)
        s.ea = s.r[0] + s.r[n];
        WW(s.ea, u16(s.r[m]));
        break;
    case 0x06:
    case 0x16:
    case 0x26:
    case 0x36: // MOV.L Rm,@(R0,Rn)
        s.ea = s.r[0] + s.r[n];
        WL(s.ea, s.r[m]);
        break;
    case 0x07:
    case 0x17:
    case 0x27:
    case 0x37: // MUL.L Rm,Rn
        s.macl = s.r[n] * s.r[m];
        s.icount -= 1;
        break;
    case 0x08:
        s.sr &= ~sh_sr::T;
        break; // CLRT
    case 0x18:
        s.sr |= sh_sr::T;
        break; // SETT
    case 0x28:
        s.mach = s.macl = 0;
        break; // CLRMAC
    case 0x09:
        break; // NOP
    case 0x19:
        s.sr &= ~(sh_sr::M | sh_sr::Q | sh_sr::T);
        break; // DIV0U
    case 0x29:
        s.r[n] = s.sr & sh_sr::T;
        break; // MOVT Rn
    case 0x0a:
        s.r[n] = s.mach;
        break; // STS MACH,Rn
    case 0x1a:
        s.r[n] = s.macl;
        break; // STS MACL,Rn
    case 0x2a:
        s.r[n] = s.pr;
        break; // STS PR,Rn
    case 0x0b: // RTS
        s.ea = s.m_delay = s.pr;
        s.icount -= 1;
        break;
    case 0x1b:
        SLEEP();
        break;
    case 0x2b:
        RTE();
        break;
    case 0x0c:
    case 0x1c:
    case 0x2c:
    case 0x3c: // MOV.B @(R0,Rm),Rn
        s.ea = s.r[0] + s.r[m];
        s.r[n] = sh_detail::sext8(RB(s.ea));
        break;
    case 0x0d:
    case 0x1d:
    case 0x2d:
    case 0x3d: // MOV.W @(R0,Rm),Rn
        s.ea = s.r[0] + s.r[m];
        s.r[n] = sh_detail::sext16(RW(s.ea));
        break;
    case 0x0e:
    case 0x1e:
    case 0x2e:
    case 0x3e: // MOV.L @(R0,Rm),Rn
        s.ea = s.r[0] + s.r[m];
        s.r[n] = RL(s.ea);
        break;
    case 0x0f:
    case 0x1f:
    case 0x2f:
    case 0x3f:
        MAC_L(m, n);
        break;
    default: // 0x00, 0x01, 0x10, 0x11, 0x13, 0x20, 0x21, 0x30-0x33, 0x38-0x3b
        ILLEGAL();
        break;
    }
}

inline void sh_common_execution::op0010(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    switch (opcode & 15)
    {
    case 0x0:
        s.ea = s.r[n];
        WB(s.ea, u8(s.r[m]));
        break; // MOV.B Rm,@Rn
    case 0x1:
        s.ea = s.r[n];
        WW(s.ea, u16(s.r[m]));
        break; // MOV.W Rm,@Rn
    case 0x2:
        s.ea = s.r[n];
        WL(s.ea, s.r[m]);
        break; // MOV.L Rm,@Rn
    case 0x3:
        ILLEGAL();
        break;
    case 0x4:
    {
        u8 const v = u8(s.r[m]);
        s.r[n] -= 1;
        WB(s.r[n], v);
        break;
    } // MOV.B Rm,@-Rn
    case 0x5:
    {
        u16 const v = u16(s.r[m]);
        s.r[n] -= 2;
        WW(s.r[n], v);
        break;
    } // MOV.W Rm,@-Rn
    case 0x6:
    {
        u32 const v = s.r[m];
        s.r[n] -= 4;
        WL(s.r[n], v);
        break;
    } // MOV.L Rm,@-Rn
    case 0x7:
    { // DIV0S Rm,Rn
        u32 const q = s.r[n] >> 31;
        u32 const mm = s.r[m] >> 31;
        s.sr = (s.sr & ~(sh_sr::Q | sh_sr::M | sh_sr::T)) | (q << 8) | (mm << 9) | (q ^ mm);
        break;
    }
    case 0x8:
        s.sr = (s.sr & ~sh_sr::T) | ((s.r[n] & s.r[m]) == 0 ? sh_sr::T : 0);
        break; // TST
    case 0x9:
        s.r[n] &= s.r[m];
        break; // AND
    case 0xa:
        s.r[n] ^= s.r[m];
        break; // XOR
    case 0xb:
        s.r[n] |= s.r[m];
        break; // OR
    case 0xc:
    { // CMP/STR
        u32 const x = s.r[n] ^ s.r[m];
        bool const any = (x & 0xff000000) == 0 || (x & 0x00ff0000) == 0 || (x & 0x0000ff00) == 0 || (x & 0xff) == 0;
        s.sr = (s.sr & ~sh_sr::T) | (any ? sh_sr::T : 0);
        break;
    }
    case 0xd:
        s.r[n] = (s.r[m] << 16) | (s.r[n] >> 16);
        break; // XTRCT
    case 0xe:
        s.macl = (s.r[n] & 0xffff) * (s.r[m] & 0xffff);
        break; // MULU.W
    case 0xf:
        s.macl = u32(s32(s16(s.r[n])) * s32(s16(s.r[m])));
        break; // MULS.W
    }
}

inline void sh_common_execution::op0011(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    auto set_t = [&s](bool t) { s.sr = (s.sr & ~sh_sr::T) | (t ? sh_sr::T : 0); };
    switch (opcode & 15)
    {
    case 0x0:
        set_t(s.r[n] == s.r[m]);
        break; // CMP/EQ
    case 0x2:
        set_t(s.r[n] >= s.r[m]);
        break; // CMP/HS
    case 0x3:
        set_t(s32(s.r[n]) >= s32(s.r[m]));
        break; // CMP/GE
    case 0x4:
        DIV1(m, n);
        break;
    case 0x5:
    { // DMULU.L
        u64 const p = u64(s.r[n]) * u64(s.r[m]);
        s.mach = u32(p >> 32);
        s.macl = u32(p);
        s.icount -= 1;
        break;
    }
    case 0x6:
        set_t(s.r[n] > s.r[m]);
        break; // CMP/HI
    case 0x7:
        set_t(s32(s.r[n]) > s32(s.r[m]));
        break; // CMP/GT
    case 0x8:
        s.r[n] -= s.r[m];
        break; // SUB
    case 0xa:
    { // SUBC
        u32 const a = s.r[n];
        u32 const t = s.sr & sh_sr::T;
        u32 const d = a - s.r[m];
        u32 const r = d - t;
        s.r[n] = r;
        set_t(a < s.r[m] || d < t);
        break;
    }
    case 0xb:
    { // SUBV
        u32 const a = s.r[n];
        u32 const r = a - s.r[m];
        s.r[n] = r;
        set_t((((a ^ s.r[m]) & (a ^ r)) >> 31) != 0);
        break;
    }
    case 0xc:
        s.r[n] += s.r[m];
        break; // ADD
    case 0xd:
    { // DMULS.L
        s64 const p = s64(s32(s.r[n])) * s64(s32(s.r[m]));
        s.mach = u32(u64(p) >> 32);
        s.macl = u32(u64(p));
        s.icount -= 1;
        break;
    }
    case 0xe:
    { // ADDC
        u32 const a = s.r[n];
        u32 const sum = a + s.r[m];
        u32 const r = sum + (s.sr & sh_sr::T);
        s.r[n] = r;
        set_t(sum < a || r < sum);
        break;
    }
    case 0xf:
    { // ADDV
        u32 const a = s.r[n];
        u32 const b = s.r[m];
        u32 const r = a + b;
        s.r[n] = r;
        set_t((((a ^ r) & (b ^ r)) >> 31) != 0);
        break;
    }
    default: // 1, 9
        ILLEGAL();
        break;
    }
}

inline void sh_common_execution::op0110(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    switch (opcode & 15)
    {
    case 0x0:
        s.ea = s.r[m];
        s.r[n] = sh_detail::sext8(RB(s.ea));
        break; // MOV.B @Rm,Rn
    case 0x1:
        s.ea = s.r[m];
        s.r[n] = sh_detail::sext16(RW(s.ea));
        break; // MOV.W @Rm,Rn
    case 0x2:
        s.ea = s.r[m];
        s.r[n] = RL(s.ea);
        break; // MOV.L @Rm,Rn
    case 0x3:
        s.r[n] = s.r[m];
        break; // MOV Rm,Rn
    case 0x4:
        s.r[n] = sh_detail::sext8(RB(s.r[m]));
        if (n != m)
            s.r[m] += 1;
        break; // MOV.B @Rm+,Rn
    case 0x5:
        s.r[n] = sh_detail::sext16(RW(s.r[m]));
        if (n != m)
            s.r[m] += 2;
        break; // MOV.W @Rm+,Rn
    case 0x6:
        s.r[n] = RL(s.r[m]);
        if (n != m)
            s.r[m] += 4;
        break; // MOV.L @Rm+,Rn
    case 0x7:
        s.r[n] = ~s.r[m];
        break; // NOT
    case 0x8:
        s.r[n] = (s.r[m] & 0xffff0000) | ((s.r[m] & 0xff) << 8) | ((s.r[m] >> 8) & 0xff);
        break; // SWAP.B
    case 0x9:
        s.r[n] = (s.r[m] << 16) | (s.r[m] >> 16);
        break; // SWAP.W
    case 0xa:
    { // NEGC
        u32 const v = s.r[m];
        u32 const t = s.sr & sh_sr::T;
        s.r[n] = 0 - v - t;
        s.sr = (s.sr & ~sh_sr::T) | ((v != 0 || t != 0) ? sh_sr::T : 0);
        break;
    }
    case 0xb:
        s.r[n] = 0 - s.r[m];
        break; // NEG
    case 0xc:
        s.r[n] = s.r[m] & 0xff;
        break; // EXTU.B
    case 0xd:
        s.r[n] = s.r[m] & 0xffff;
        break; // EXTU.W
    case 0xe:
        s.r[n] = sh_detail::sext8(s.r[m]);
        break; // EXTS.B
    case 0xf:
        s.r[n] = sh_detail::sext16(s.r[m]);
        break; // EXTS.W
    }
}

inline void sh_common_execution::op1000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const r = (opcode >> 4) & 15;
    u32 const d4 = opcode & 15;
    bool const t = (s.sr & sh_sr::T) != 0;
    switch ((opcode >> 8) & 15)
    {
    case 0x0:
        s.ea = s.r[r] + d4;
        WB(s.ea, u8(s.r[0]));
        break; // MOV.B R0,@(disp,Rn)
    case 0x1:
        s.ea = s.r[r] + d4 * 2;
        WW(s.ea, u16(s.r[0]));
        break; // MOV.W R0,@(disp,Rn)
    case 0x4:
        s.ea = s.r[r] + d4;
        s.r[0] = sh_detail::sext8(RB(s.ea));
        break; // MOV.B @(disp,Rm),R0
    case 0x5:
        s.ea = s.r[r] + d4 * 2;
        s.r[0] = sh_detail::sext16(RW(s.ea));
        break; // MOV.W @(disp,Rm),R0
    case 0x8:  // CMP/EQ #imm,R0
        s.sr = (s.sr & ~sh_sr::T) | (s.r[0] == sh_detail::sext8(opcode) ? sh_sr::T : 0);
        break;
    case 0x9: // BT
        if (t)
        {
            s.ea = s.pc = s.pc + sh_detail::sext8(opcode) * 2 + 2;
            s.icount -= 2;
        }
        break;
    case 0xb: // BF
        if (!t)
        {
            s.ea = s.pc = s.pc + sh_detail::sext8(opcode) * 2 + 2;
            s.icount -= 2;
        }
        break;
    case 0xd: // BT/S
        if (t)
        {
            s.ea = s.m_delay = s.pc + sh_detail::sext8(opcode) * 2 + 2;
            s.icount -= 1;
        }
        break;
    case 0xf: // BF/S
        if (!t)
        {
            s.ea = s.m_delay = s.pc + sh_detail::sext8(opcode) * 2 + 2;
            s.icount -= 1;
        }
        break;
    default: // 2, 3, 6, 7, A, C, E
        ILLEGAL();
        break;
    }
}

inline void sh_common_execution::op1100(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const i = opcode & 0xff;
    switch ((opcode >> 8) & 15)
    {
    case 0x0:
        s.ea = s.gbr + i;
        WB(s.ea, u8(s.r[0]));
        break; // MOV.B R0,@(disp,GBR)
    case 0x1:
        s.ea = s.gbr + i * 2;
        WW(s.ea, u16(s.r[0]));
        break; // MOV.W R0,@(disp,GBR)
    case 0x2:
        s.ea = s.gbr + i * 4;
        WL(s.ea, s.r[0]);
        break; // MOV.L R0,@(disp,GBR)
    case 0x3:
        TRAPA(i);
        break;
    case 0x4:
        s.ea = s.gbr + i;
        s.r[0] = sh_detail::sext8(RB(s.ea));
        break; // MOV.B @(disp,GBR),R0
    case 0x5:
        s.ea = s.gbr + i * 2;
        s.r[0] = sh_detail::sext16(RW(s.ea));
        break; // MOV.W @(disp,GBR),R0
    case 0x6:
        s.ea = s.gbr + i * 4;
        s.r[0] = RL(s.ea);
        break; // MOV.L @(disp,GBR),R0
    case 0x7:
        s.ea = ((s.pc + 2) & ~3u) + i * 4;
        s.r[0] = s.ea;
        break; // MOVA @(disp,PC),R0
    case 0x8:
        s.sr = (s.sr & ~sh_sr::T) | ((s.r[0] & i) == 0 ? sh_sr::T : 0);
        break; // TST #imm,R0
    case 0x9:
        s.r[0] &= i;
        break; // AND #imm,R0
    case 0xa:
        s.r[0] ^= i;
        break; // XOR #imm,R0
    case 0xb:
        s.r[0] |= i;
        s.icount -= 2;
        break; // OR #imm,R0
    case 0xc:
    { // TST.B #imm,@(R0,GBR)
        s.ea = s.gbr + s.r[0];
        u32 const v = RB(s.ea);
        s.sr = (s.sr & ~sh_sr::T) | ((v & i) == 0 ? sh_sr::T : 0);
        s.icount -= 2;
        break;
    }
    case 0xd:
        s.ea = s.gbr + s.r[0];
        WB(s.ea, u8(RB(s.ea) & i));
        s.icount -= 2;
        break; // AND.B
    case 0xe:
        s.ea = s.gbr + s.r[0];
        WB(s.ea, u8(RB(s.ea) ^ i));
        s.icount -= 2;
        break; // XOR.B
    case 0xf:
        s.ea = s.gbr + s.r[0];
        WB(s.ea, u8(RB(s.ea) | i));
        break; // OR.B
    }
}

inline void sh_common_execution::execute_one_4000(u16 opcode)
{
    common_4000(opcode);
}

inline void sh_common_execution::common_4000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    auto set_t = [&s](bool t) { s.sr = (s.sr & ~sh_sr::T) | (t ? sh_sr::T : 0); };
    switch (opcode & 0x3f)
    {
    case 0x00:
    case 0x20:
        set_t((s.r[n] >> 31) != 0);
        s.r[n] <<= 1;
        break; // SHLL, SHAL
    case 0x10:
        s.r[n] -= 1;
        set_t(s.r[n] == 0);
        break; // DT
    case 0x01:
        set_t((s.r[n] & 1) != 0);
        s.r[n] >>= 1;
        break; // SHLR
    case 0x11:
        set_t(s32(s.r[n]) >= 0);
        break; // CMP/PZ
    case 0x21:
        set_t((s.r[n] & 1) != 0);
        s.r[n] = u32(s32(s.r[n]) >> 1);
        break; // SHAR
    case 0x02:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.mach);
        break; // STS.L MACH,@-Rn
    case 0x12:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.macl);
        break; // STS.L MACL,@-Rn
    case 0x22:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.pr);
        break; // STS.L PR,@-Rn
    case 0x03:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.sr);
        s.icount -= 1;
        break; // STC.L SR,@-Rn
    case 0x13:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.gbr);
        s.icount -= 1;
        break; // STC.L GBR,@-Rn
    case 0x23:
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, s.vbr);
        s.icount -= 1;
        break; // STC.L VBR,@-Rn
    case 0x04:
    {
        bool const t = (s.r[n] >> 31) != 0;
        s.r[n] = (s.r[n] << 1) | (t ? 1 : 0);
        set_t(t);
        break;
    } // ROTL
    case 0x24:
    { // ROTCL
        bool const t = (s.r[n] >> 31) != 0;
        s.r[n] = (s.r[n] << 1) | (s.sr & sh_sr::T);
        set_t(t);
        break;
    }
    case 0x05:
    {
        bool const t = (s.r[n] & 1) != 0;
        s.r[n] = (s.r[n] >> 1) | (t ? 0x80000000 : 0);
        set_t(t);
        break;
    } // ROTR
    case 0x15:
        set_t(s32(s.r[n]) > 0);
        break; // CMP/PL
    case 0x25:
    { // ROTCR
        bool const t = (s.r[n] & 1) != 0;
        s.r[n] = (s.r[n] >> 1) | ((s.sr & sh_sr::T) << 31);
        set_t(t);
        break;
    }
    case 0x06:
        s.ea = s.r[n];
        s.mach = RL(s.ea);
        s.r[n] += 4;
        break; // LDS.L @Rm+,MACH
    case 0x16:
        s.ea = s.r[n];
        s.macl = RL(s.ea);
        s.r[n] += 4;
        break; // LDS.L @Rm+,MACL
    case 0x26:
        s.ea = s.r[n];
        s.pr = RL(s.ea);
        s.r[n] += 4;
        break; // LDS.L @Rm+,PR
    case 0x07:
        LDCMSR(opcode);
        break;
    case 0x17:
        s.ea = s.r[n];
        s.gbr = RL(s.ea);
        s.r[n] += 4;
        s.icount -= 2;
        break; // LDC.L @Rm+,GBR
    case 0x27:
        s.ea = s.r[n];
        s.vbr = RL(s.ea);
        s.r[n] += 4;
        s.icount -= 2;
        break; // LDC.L @Rm+,VBR
    case 0x08:
        s.r[n] <<= 2;
        break;
    case 0x18:
        s.r[n] <<= 8;
        break;
    case 0x28:
        s.r[n] <<= 16;
        break;
    case 0x09:
        s.r[n] >>= 2;
        break;
    case 0x19:
        s.r[n] >>= 8;
        break;
    case 0x29:
        s.r[n] >>= 16;
        break;
    case 0x0a:
        s.mach = s.r[n];
        break; // LDS Rm,MACH
    case 0x1a:
        s.macl = s.r[n];
        break; // LDS Rm,MACL
    case 0x2a:
        s.pr = s.r[n];
        break; // LDS Rm,PR
    case 0x0b: // JSR @Rm
        s.pr = s.pc + 2;
        s.ea = s.m_delay = s.r[n];
        s.icount -= 1;
        break;
    case 0x1b:
    { // TAS.B @Rn
        s.ea = s.r[n];
        u8 const v = RB(s.ea);
        WB(s.ea, u8(v | 0x80));
        set_t(v == 0);
        s.icount -= 3;
        break;
    }
    case 0x2b:
        s.ea = s.m_delay = s.r[n];
        break; // JMP @Rm
    case 0x0e:
        LDCSR(opcode);
        break;
    case 0x1e:
        s.gbr = s.r[n];
        break; // LDC Rm,GBR
    case 0x2e:
        s.vbr = s.r[n];
        break; // LDC Rm,VBR
    case 0x0f:
    case 0x1f:
    case 0x2f:
    case 0x3f:
        MAC_W(m, n);
        break;
    default: // 0x0c, 0x0d, 0x14, 0x1c, 0x1d, 0x2c, 0x2d, 0x30-0x3e
        ILLEGAL();
        break;
    }
}

#endif
