// The interpreter's forms: each opcode belongs to one form (groups 0 and 4 by their low byte,
// groups 2, 3 and 6 by their low four bits, 8 and C by bits 8-11, every other group by its top
// four bits alone), and each form's body is the decoder with the form's bits constant, so that
// the decoder's switches fold away. sh4ops.cpp builds the table of forms, the loops of
// sh4interp.ipp hold the bodies in line.
#ifndef ZELK_DEVICES_CPU_SH_SH4FORMS_IPP
#define ZELK_DEVICES_CPU_SH_SH4FORMS_IPP

#include "sh4.h"
#include "sh_ops.ipp"

namespace sh4_forms
{

constexpr u32 FPSCR_MASK = 0x003fffff;

// The groups decoded by their top four bits alone, in the order of their forms.
constexpr u8 SINGLE_GROUPS[] = {0x1, 0x5, 0x7, 0x9, 0xa, 0xb, 0xd, 0xe, 0xf};
constexpr int FORM_GROUP0 = 0x000;
constexpr int FORM_GROUP4 = 0x100;
constexpr int FORM_BY_NIBBLE = 0x200; // groups 2, 3, 6, 8 and C, sixteen forms each
constexpr u8 NIBBLE_GROUPS[] = {0x2, 0x3, 0x6, 0x8, 0xc};
constexpr int FORM_SINGLE = 0x250;

// The forms whose bodies may move the PC themselves rather than through a delayed branch: SLEEP
// (group 0, every low byte it decodes from), BT and BF (group 8) and TRAPA (group C).
constexpr bool moves_pc(int form) noexcept
{
    return (form < FORM_GROUP4 && ((form - FORM_GROUP0) & 0x3f) == 0x1b) || form == FORM_BY_NIBBLE + 3 * 16 + 0x9 ||
           form == FORM_BY_NIBBLE + 3 * 16 + 0xb || form == FORM_BY_NIBBLE + 4 * 16 + 0x3;
}

} // namespace sh4_forms

// Every form number, sixteen to a row: R(r) for each row, where a row r (the form's hex digits
// but its last) gives X(f) for each of its forms.
// clang-format off
#define ZELK_SH4_FORM_ROW(X, r)                                                                                        \
    X(r##0) X(r##1) X(r##2) X(r##3) X(r##4) X(r##5) X(r##6) X(r##7)                                                    \
    X(r##8) X(r##9) X(r##a) X(r##b) X(r##c) X(r##d) X(r##e) X(r##f)
#define ZELK_SH4_FORM_ROWS(R)                                                                                          \
    R(0x00) R(0x01) R(0x02) R(0x03) R(0x04) R(0x05) R(0x06) R(0x07)                                                    \
    R(0x08) R(0x09) R(0x0a) R(0x0b) R(0x0c) R(0x0d) R(0x0e) R(0x0f)                                                    \
    R(0x10) R(0x11) R(0x12) R(0x13) R(0x14) R(0x15) R(0x16) R(0x17)                                                    \
    R(0x18) R(0x19) R(0x1a) R(0x1b) R(0x1c) R(0x1d) R(0x1e) R(0x1f)                                                    \
    R(0x20) R(0x21) R(0x22) R(0x23) R(0x24) R(0x25)
// clang-format on

inline void sh34_base_device::decode_0000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const low = opcode & 0xff;
    if ((low & 0x8f) == 0x82) // STC Rm_BANK,Rn
    {
        s.r[n] = s.m_rbnk[((s.sr & sh_sr::RB) >> 29) ^ 1][(low >> 4) & 7];
        return;
    }
    switch (low)
    {
    case 0x32:
        s.r[n] = s.m_ssr;
        break;
    case 0x42:
        s.r[n] = s.m_spc;
        break;
    case 0x3a:
    case 0xba:
        s.r[n] = s.m_sgr;
        break;
    case 0x7a:
    case 0xfa:
        s.r[n] = s.m_dbr;
        break;
    case 0x5a:
    case 0xda:
        s.r[n] = s.m_fpul;
        break;
    case 0x6a:
    case 0xea:
        s.r[n] = s.m_fpscr & sh4_forms::FPSCR_MASK;
        break;
    case 0x38:
    case 0xb8:
        LDTLB(opcode);
        break;
    case 0x48:
    case 0xc8:
        s.sr &= ~sh_sr::S;
        break; // CLRS
    case 0x58:
    case 0xd8:
        s.sr |= sh_sr::S;
        break; // SETS
    case 0x83:
        PREFM(opcode);
        break;
    case 0x93:
    case 0xa3:
    case 0xb3:
        break; // OCBI, OCBP, OCBWB
    case 0xc3: // MOVCA.L R0,@Rn
        s.ea = s.r[n];
        WL(s.ea, s.r[0]);
        break;
    case 0x43:
    case 0x4a:
    case 0x52:
    case 0x62:
    case 0x63:
    case 0x68:
    case 0xca:
    case 0xe3:
    case 0xe8:
        ILLEGAL();
        break;
    default:
        common_0000(opcode);
        break;
    }
}

inline void sh34_base_device::decode_4000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const low = opcode & 0xff;
    // the bank SR.RB does not select, looked up where it is used
    auto other = [&s]() { return s.m_rbnk[((s.sr & sh_sr::RB) >> 29) ^ 1]; };
    auto push = [this, &s, n](u32 value)
    {
        s.r[n] -= 4;
        s.ea = s.r[n];
        WL(s.ea, value);
    };
    auto pop = [this, &s, n]()
    {
        s.ea = s.r[n];
        u32 const value = RL(s.ea);
        s.r[n] += 4;
        return value;
    };
#define ZELK_SH_ROW(base)                                                                                              \
    case base:                                                                                                         \
    case base + 0x10:                                                                                                  \
    case base + 0x20:                                                                                                  \
    case base + 0x30:                                                                                                  \
    case base + 0x40:                                                                                                  \
    case base + 0x50:                                                                                                  \
    case base + 0x60:                                                                                                  \
    case base + 0x70:                                                                                                  \
    case base + 0x80:                                                                                                  \
    case base + 0x90:                                                                                                  \
    case base + 0xa0:                                                                                                  \
    case base + 0xb0:                                                                                                  \
    case base + 0xc0:                                                                                                  \
    case base + 0xd0:                                                                                                  \
    case base + 0xe0:                                                                                                  \
    case base + 0xf0
#define ZELK_SH_BANK_ROW(base)                                                                                         \
    case base:                                                                                                         \
    case base + 0x10:                                                                                                  \
    case base + 0x20:                                                                                                  \
    case base + 0x30:                                                                                                  \
    case base + 0x40:                                                                                                  \
    case base + 0x50:                                                                                                  \
    case base + 0x60:                                                                                                  \
    case base + 0x70
    // One switch on the low byte; the common encodings fall through to the common decoder.
    switch (low)
    {
        ZELK_SH_ROW(0x0c) : SHAD(opcode);
        break;
        ZELK_SH_ROW(0x0d) : SHLD(opcode);
        break;
        ZELK_SH_BANK_ROW(0x83) : push(other()[(low >> 4) & 7]);
        s.icount -= 1;
        break; // STC.L Rm_BANK,@-Rn
        ZELK_SH_BANK_ROW(0x87) : other()[(low >> 4) & 7] = pop();
        break; // LDC.L @Rm+,Rn_BANK
        ZELK_SH_BANK_ROW(0x8e) : other()[(low >> 4) & 7] = s.r[n];
        break; // LDC Rm,Rn_BANK
    case 0x32:
        push(s.m_sgr);
        break;
    case 0x33:
        push(s.m_ssr);
        break;
    case 0x37:
        s.m_ssr = pop();
        break;
    case 0x3e:
        s.m_ssr = s.r[n];
        break;
    case 0x43:
        push(s.m_spc);
        break;
    case 0x47:
        s.m_spc = pop();
        break;
    case 0x4e:
        s.m_spc = s.r[n];
        break;
    case 0x52:
        push(s.m_fpul);
        break;
    case 0x56:
        s.m_fpul = pop();
        break;
    case 0x5a:
        s.m_fpul = s.r[n];
        break;
    case 0x62:
        push(s.m_fpscr & sh4_forms::FPSCR_MASK);
        break;
    case 0x66:
        LDSMFPSCR(opcode);
        break;
    case 0x6a:
        write_fpscr(s.r[n]);
        break;
    case 0xf2:
        push(s.m_dbr);
        break;
    case 0xf6:
        s.m_dbr = pop();
        break;
    case 0xfa:
        s.m_dbr = s.r[n];
        break;
    case 0x42:
    case 0x46:
    case 0x4a:
    case 0x53:
    case 0x57:
    case 0x5e:
    case 0x63:
    case 0x67:
    case 0x6e:
    case 0x82:
    case 0x86:
    case 0x8a:
    case 0x92:
    case 0x96:
    case 0x9a:
    case 0xa2:
    case 0xa6:
    case 0xaa:
    case 0xc2:
    case 0xc6:
    case 0xca:
    case 0xd2:
    case 0xd6:
    case 0xda:
    case 0xe2:
    case 0xe6:
    case 0xea:
        ILLEGAL();
        break;
    default:
        common_4000(opcode);
        break;
    }
#undef ZELK_SH_ROW
#undef ZELK_SH_BANK_ROW
}

// The opcode with the bits its form fixes put back as constants, so that the decoders' switches
// fold away and only the body stays.
template <int Form> inline void sh34_base_device::execute_form(u16 opcode)
{
    if constexpr (Form < sh4_forms::FORM_GROUP4)
        decode_0000(u16((opcode & 0x0f00) | (Form - sh4_forms::FORM_GROUP0)));
    else if constexpr (Form < sh4_forms::FORM_BY_NIBBLE)
        decode_4000(u16(0x4000 | (opcode & 0x0f00) | (Form - sh4_forms::FORM_GROUP4)));
    else if constexpr (Form < sh4_forms::FORM_SINGLE)
    {
        constexpr int group = sh4_forms::NIBBLE_GROUPS[(Form - sh4_forms::FORM_BY_NIBBLE) / 16];
        constexpr u32 sub = (Form - sh4_forms::FORM_BY_NIBBLE) % 16;
        if constexpr (group == 0x8 || group == 0xc)
            execute_group<group>(u16((group << 12) | (sub << 8) | (opcode & 0x00ff)));
        else
            execute_group<group>(u16((group << 12) | (opcode & 0x0ff0) | sub));
    }
    else if constexpr (Form - sh4_forms::FORM_SINGLE < int(std::size(sh4_forms::SINGLE_GROUPS)))
    {
        constexpr int group = sh4_forms::SINGLE_GROUPS[Form - sh4_forms::FORM_SINGLE];
        // the FPU group is called: one compiled body everywhere, as the recompiler finds its
        // order of NaN operands by running it (probe_nan_order)
        if constexpr (group == 0xf)
            sh34_base_device::execute_one_f000(opcode);
        else
            execute_group<group>(opcode);
    }
    else
        __builtin_unreachable();
}

#endif
