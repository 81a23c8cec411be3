// SH-3/SH-4 instruction bodies: the data accessors, the system instructions, the group 0, 4 and F
// decode layers, the FPU and the store-queue write-back.
//
// FPU layout: FRn in single precision is m_fr[n ^ PR]; with PR = 1 each pair is stored swapped, so
// the pair at 2k reads as one native double.
#include "sh4.h"
#include "sh4forms.ipp"

#include "emu/debug/debugcpu.h"
#include "emu/machine.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// On the SH-4 these are full addresses handed to sh4_reg(). The SH-3 pair below are word indexes
// into m_sh3internal_upper instead, which is why write_tra() and write_expevt() branch on the CPU
// type.
constexpr u32 SH4_QACR0 = 0xff000038;
constexpr u32 SH4_QACR1 = 0xff00003c;
constexpr u32 SH4_TRA = 0xff000020;
constexpr u32 SH4_EXPEVT = 0xff000024;
// Byte offset from 0xffffd000 divided by the four bytes of an entry: 0xffffffd0 gives 0x2fd0 / 4 =
// 0xbf4, and EXPEVT is the next entry, 0xbf5.
constexpr u32 SH3_TRA = (0xffffffd0 - 0xffffd000) / 4;
constexpr u32 SH3_EXPEVT = (0xffffffd4 - 0xffffd000) / 4;

// LDCSR() and LDCMSR() apply this to the value they load, so bits outside the mask always end up
// as 0 in sr.
constexpr u32 SR_MASK = 0x700083f3;
constexpr u32 FPSCR_MASK = sh4_forms::FPSCR_MASK;
constexpr u32 FPSCR_FR = 1u << 21;
constexpr u32 FPSCR_SZ = 1u << 20;
constexpr u32 FPSCR_PR = 1u << 19;

float get_f(u32 const *bank, u32 index) noexcept
{
    return std::bit_cast<float>(bank[index]);
}
void set_f(u32 *bank, u32 index, float value) noexcept
{
    bank[index] = std::bit_cast<u32>(value);
}
// The index is rounded down to an even one, so 5 reads the pair at 4. The result is a proper
// double only while PR = 1, when the pair is stored swapped. The copy through memcpy avoids
// reading u32 storage through a double pointer.
double get_d(u32 const *bank, u32 index) noexcept
{
    double value;
    std::memcpy(&value, bank + (index & 14), sizeof(value));
    return value;
}
void set_d(u32 *bank, u32 index, double value) noexcept
{
    std::memcpy(bank + (index & 14), &value, sizeof(value));
}

// Truncation toward zero; NaN and values outside the signed 32-bit range give 0x80000000.
u32 truncate_to_s32(double value) noexcept
{
    // The comparison is negated so that NaN, which fails both tests, takes the early return. The
    // lower bound is one below the smallest s32 because -2147483648.5 still truncates to a value
    // that fits. Without this check the cast below would be undefined for such input.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0x80000000;
    return u32(s32(value));
}

} // anonymous namespace

// --- system instructions ---

void sh34_base_device::write_tra(u32 value)
{
    if (m_cpu_type == CPU_TYPE_SH4)
        sh4_reg(SH4_TRA) = value;
    else
        m_sh3internal_upper[SH3_TRA] = value;
}

void sh34_base_device::write_expevt(u32 value)
{
    if (m_cpu_type == CPU_TYPE_SH4)
        sh4_reg(SH4_EXPEVT) = value;
    else
        m_sh3internal_upper[SH3_EXPEVT] = value;
}

void sh34_base_device::debugger_exception(u32 code)
{
    if (machine().debug_flags & DEBUG_FLAG_ENABLED)
        if (device_debug *const dbg = debug())
            dbg->exception_hook(int(code));
}

// Compares the old SR with the one now in the state, so callers must store the new SR first. The
// hook runs only when the MD bit differs.
void sh34_base_device::debugger_privilege(u32 oldsr)
{
    if (((oldsr ^ m_sh2_state->sr) & sh_sr::MD) && (machine().debug_flags & DEBUG_FLAG_ENABLED))
        if (device_debug *const dbg = debug())
            dbg->privilege_hook();
}

void sh34_base_device::RTE()
{
    sh_state_record &s = *m_sh2_state;
    u32 const oldsr = s.sr;
    // RTE is a delayed branch, so the return address goes to m_delay and pc is left alone here.
    s.ea = s.m_delay = s.m_spc;
    // The bank number passed is the one being left, so this has to run while s.sr still holds the
    // old RB bit.
    if (machine().debug_flags & DEBUG_FLAG_ENABLED)
        sh4_syncronize_register_bank((s.sr & sh_sr::RB) >> 29);
    // Both this test and the synchronisation above read the old s.sr. Assigning m_ssr to it any
    // earlier would make the two RB bits equal, and the register banks would not be exchanged.
    if ((s.m_ssr & sh_sr::RB) != (s.sr & sh_sr::RB))
        sh4_change_register_bank((s.m_ssr & sh_sr::RB) >> 29);
    s.sr = s.m_ssr;
    s.icount -= 1;
    sh4_exception_recompute();
    debugger_privilege(oldsr);
}

void sh34_base_device::TRAPA(u32 imm)
{
    sh_state_record &s = *m_sh2_state;
    // The register takes the immediate times four, so TRAPA #0x10 stores 0x40.
    write_tra((imm & 0xff) * 4);
    // Has to come before pc is overwritten below, so that the call still sees the pc of the
    // trapping code.
    sh4_enter_exception_state();
    write_expevt(0x160);
    debugger_exception(0x160);
    // The handler is entered through pc directly, with no delay slot, unlike the return in RTE().
    // A vbr of 0x8c000000 gives 0x8c000100.
    s.pc = s.vbr + 0x100;
    s.icount -= 7;
}

void sh34_base_device::LDCSR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    // Copied out before any bank change, because the source may be one of the banked registers R0
    // to R7 and would then hold another value.
    u32 const v = s.r[(opcode >> 8) & 15];
    u32 const oldsr = s.sr;
    if (machine().debug_flags & DEBUG_FLAG_ENABLED)
        sh4_syncronize_register_bank((s.sr & sh_sr::RB) >> 29);
    // Banks are exchanged only when RB really changes, and the test needs the old s.sr, so the new
    // value is stored afterwards.
    if ((v & sh_sr::RB) != (s.sr & sh_sr::RB))
        sh4_change_register_bank((v & sh_sr::RB) >> 29);
    s.sr = v & SR_MASK;
    sh4_exception_recompute();
    debugger_privilege(oldsr);
}

void sh34_base_device::LDCMSR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const m = (opcode >> 8) & 15;
    // SR is overwritten before the bank work here, so the old value is kept for the
    // synchronisation, the RB comparison and the privilege check.
    u32 const old = s.sr;
    s.ea = s.r[m];
    s.sr = RL(s.ea) & SR_MASK;
    if (machine().debug_flags & DEBUG_FLAG_ENABLED)
        sh4_syncronize_register_bank((old & sh_sr::RB) >> 29);
    if ((old & sh_sr::RB) != (s.sr & sh_sr::RB))
        sh4_change_register_bank((s.sr & sh_sr::RB) >> 29);
    s.r[m] += 4;
    s.icount -= 2;
    sh4_exception_recompute();
    debugger_privilege(old);
}

// --- group 0 and group 4 (their decoders are in sh4forms.ipp) ---

void sh34_base_device::execute_one_0000(u16 opcode)
{
    decode_0000(opcode);
}

void sh34_base_device::execute_one_4000(u16 opcode)
{
    decode_4000(opcode);
}

void sh34_base_device::SHAD(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 &rn = s.r[(opcode >> 8) & 15];
    // The sign of Rm picks the direction: zero or positive shifts left by the low five bits,
    // negative shifts right. In the right shift, -1 gives (~sh & 31) + 1 = 1 and -31 gives 31. A
    // negative count whose low five bits are zero, such as -32, means a shift by 32, which C++
    // leaves undefined, so that case fills Rn with its sign bit.
    s32 const sh = s32(s.r[(opcode >> 4) & 15]);
    if (sh >= 0)
        rn <<= (sh & 31);
    else if ((sh & 31) == 0)
        rn = u32(s32(rn) >> 31);
    else
        rn = u32(s32(rn) >> ((~sh & 31) + 1));
}

void sh34_base_device::SHLD(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 &rn = s.r[(opcode >> 8) & 15];
    // Counts are decoded as in SHAD(), but the right shift is logical, so a count of -32 leaves 0
    // rather than copies of the sign.
    s32 const sh = s32(s.r[(opcode >> 4) & 15]);
    if (sh >= 0)
        rn <<= (sh & 31);
    else if ((sh & 31) == 0)
        rn = 0;
    else
        rn >>= ((~sh & 31) + 1);
}

void sh34_base_device::write_fpscr(u32 value)
{
    sh_state_record &s = *m_sh2_state;
    u32 const old = s.m_fpscr;
    s.m_fpscr = value & FPSCR_MASK;
    // The swaps rearrange the stored registers, so each runs only when its bit flips. Writing the
    // same value again gives 0 here and moves nothing; an unconditional swap would leave the
    // layout out of step with FPSCR.
    u32 const changed = old ^ s.m_fpscr;
    if (changed & FPSCR_FR)
        sh4_swap_fp_registers();
    if (changed & FPSCR_PR)
        sh4_swap_fp_couples();
    // Copies of the two mode bits, which the group F code tests instead of m_fpscr. They must be
    // refreshed whenever SZ or PR changes.
    s.m_fpu_sz = (s.m_fpscr & FPSCR_SZ) ? 1 : 0;
    s.m_fpu_pr = (s.m_fpscr & FPSCR_PR) ? 1 : 0;
}

void sh34_base_device::LDSMFPSCR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const m = (opcode >> 8) & 15;
    s.ea = s.r[m];
    u32 const value = RL(s.ea);
    s.r[m] += 4;
    write_fpscr(value);
}

// --- group F ---

void sh34_base_device::execute_one_f000(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    // Selects double or single arithmetic below. The single branches can use n and m as plain
    // indexes because with PR = 0 the registers are stored unswapped.
    bool const pr = s.m_fpu_pr != 0;
    auto set_t = [&s](bool t) { s.sr = (s.sr & ~sh_sr::T) | (t ? sh_sr::T : 0); };
    switch (opcode & 15)
    {
    case 0x0:
        if (pr)
            set_d(s.m_fr, n, get_d(s.m_fr, n) + get_d(s.m_fr, m));
        else
            set_f(s.m_fr, n, get_f(s.m_fr, n) + get_f(s.m_fr, m));
        break;
    case 0x1:
        if (pr)
            set_d(s.m_fr, n, get_d(s.m_fr, n) - get_d(s.m_fr, m));
        else
            set_f(s.m_fr, n, get_f(s.m_fr, n) - get_f(s.m_fr, m));
        break;
    case 0x2:
        if (pr)
            set_d(s.m_fr, n, get_d(s.m_fr, n) * get_d(s.m_fr, m));
        else
            set_f(s.m_fr, n, get_f(s.m_fr, n) * get_f(s.m_fr, m));
        break;
    case 0x3: // FDIV: a zero divisor leaves the destination
        if (pr)
        {
            double const d = get_d(s.m_fr, m);
            // Negative zero also compares equal to 0.0 and skips the division, while a NaN divisor
            // passes the test and makes the result NaN.
            if (d != 0.0)
                set_d(s.m_fr, n, get_d(s.m_fr, n) / d);
        }
        else
        {
            float const d = get_f(s.m_fr, m);
            if (d != 0.0f)
                set_f(s.m_fr, n, get_f(s.m_fr, n) / d);
        }
        break;
    case 0x4: // FCMP/EQ
        // An operand that is NaN makes the comparison false, so T is cleared, and the same holds
        // for FCMP/GT below.
        set_t(pr ? get_d(s.m_fr, n) == get_d(s.m_fr, m) : get_f(s.m_fr, n) == get_f(s.m_fr, m));
        break;
    case 0x5: // FCMP/GT
        set_t(pr ? get_d(s.m_fr, n) > get_d(s.m_fr, m) : get_f(s.m_fr, n) > get_f(s.m_fr, m));
        break;
    case 0x6:
        FMOVS0FR(opcode);
        break;
    case 0x7:
        FMOVFRS0(opcode);
        break;
    case 0x8:
        FMOVMRFR(opcode);
        break;
    case 0x9:
        FMOVMRIFR(opcode);
        break;
    case 0xa:
        FMOVFRMR(opcode);
        break;
    case 0xb:
        FMOVFRMDR(opcode);
        break;
    case 0xc:
        FMOVFR(opcode);
        break;
    case 0xd:
        op1111_0x13(opcode);
        break;
    case 0xe: // FMAC FR0,FRm,FRn: the product is rounded before the addition
        // With PR = 1 the instruction changes nothing.
        if (!pr)
        {
            float const product = get_f(s.m_fr, 0) * get_f(s.m_fr, m);
            set_f(s.m_fr, n, product + get_f(s.m_fr, n));
        }
        break;
    case 0xf:
        machine().debug_break();
        break;
    }
}

// The FMOV family: one word (SZ = 0), a DR pair (SZ = 1, even field) or an XD pair (odd field).
namespace
{

// Where an FMOV operand lives: the bank, the index of the word transferred first, and whether a
// second word follows at index ^ 1.
struct fmov_target
{
    u32 *bank;
    u32 index;
    bool pair;
};

// Turns a register field into storage, allowing for the PR swap. With SZ = 1, field 3 means the XF
// pair at 2: for PR = 0 the first word is m_xf[2] and the second m_xf[3], while for PR = 1 they
// are 3 and then 2. That keeps the word order in memory the same in both modes.
fmov_target fmov_register(sh_state_record &s, u32 r) noexcept
{
    u32 const pr = u32(s.m_fpu_pr & 1);
    if (!s.m_fpu_sz)
        return {s.m_fr, r ^ pr, false};
    if (!(r & 1))
        return {s.m_fr, r ^ pr, true};
    return {s.m_xf, (r & 14) ^ pr, true};
}

} // anonymous namespace

// Expands to several statements and declares t, so it can stand only once in a function body that
// already has s and n. The address is evaluated once, into s.ea, and the second word is read
// relative to that.
#define ZELK_FMOV_LOAD(address)                                                                                        \
    fmov_target const t = fmov_register(s, n);                                                                         \
    s.ea = (address);                                                                                                  \
    t.bank[t.index] = RL(s.ea);                                                                                        \
    if (t.pair)                                                                                                        \
        t.bank[t.index ^ 1] = RL(s.ea + 4);

// Mirror of the load macro; here the register field is m and the caller's n supplies the address.
#define ZELK_FMOV_STORE(address)                                                                                       \
    fmov_target const t = fmov_register(s, m);                                                                         \
    s.ea = (address);                                                                                                  \
    WL(s.ea, t.bank[t.index]);                                                                                         \
    if (t.pair)                                                                                                        \
        WL(s.ea + 4, t.bank[t.index ^ 1]);

void sh34_base_device::FMOVMRFR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    ZELK_FMOV_LOAD(s.r[m])
}

void sh34_base_device::FMOVS0FR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    ZELK_FMOV_LOAD(s.r[0] + s.r[m])
}

void sh34_base_device::FMOVMRIFR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    fmov_target const t = fmov_register(s, n);
    // Both reads go by this saved address, so the increment of Rm after the first word does not
    // shift the second. A single transfer adds 4 to Rm, a pair 8 in all.
    s.ea = s.r[m];
    t.bank[t.index] = RL(s.ea);
    s.r[m] += 4;
    if (t.pair)
    {
        t.bank[t.index ^ 1] = RL(s.ea + 4);
        s.r[m] += 4;
    }
}

void sh34_base_device::FMOVFRMR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    ZELK_FMOV_STORE(s.r[n])
}

void sh34_base_device::FMOVFRS0(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    ZELK_FMOV_STORE(s.r[0] + s.r[n])
}

void sh34_base_device::FMOVFRMDR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    // The decrement comes before the store and covers the whole transfer, so a pair starts at the
    // lowered address: 0x1000 becomes 0xff8, with words written at 0xff8 and 0xffc.
    s.r[n] -= s.m_fpu_sz ? 8 : 4;
    ZELK_FMOV_STORE(s.r[n])
}

#undef ZELK_FMOV_LOAD
#undef ZELK_FMOV_STORE

void sh34_base_device::FMOVFR(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15, m = (opcode >> 4) & 15;
    u32 const pr = u32(s.m_fpu_pr & 1);
    if (!s.m_fpu_sz)
    {
        s.m_fr[n ^ pr] = s.m_fr[m ^ pr];
        return;
    }
    // The low bit of each field chooses its bank separately, so moves within FR, within XF and
    // between the two all pass through here. The words are copied as stored, with no PR
    // adjustment, because both banks use the same order.
    u32 const *const src = (m & 1) ? s.m_xf : s.m_fr;
    u32 *const dst = (n & 1) ? s.m_xf : s.m_fr;
    u32 const a = src[m & 14], b = src[(m & 14) + 1];
    dst[n & 14] = a;
    dst[(n & 14) + 1] = b;
}

void sh34_base_device::op1111_0x13(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 15;
    bool const pr = s.m_fpu_pr != 0;
    // Flips the index to the stored position of FRn. With PR = 1 and an even n this reaches the
    // upper half of the native double, which holds the sign that FNEG and FABS work on.
    u32 const x = pr ? 1 : 0;
    switch ((opcode >> 4) & 15)
    {
    case 0x0:
        s.m_fr[n ^ x] = s.m_fpul;
        break; // FSTS FPUL,FRn
    case 0x1:
        s.m_fpul = s.m_fr[n ^ x];
        break; // FLDS FRm,FPUL
    case 0x2:  // FLOAT FPUL,FRn
        if (!pr)
            set_f(s.m_fr, n, float(s32(s.m_fpul)));
        else
        {
            // A double operand must name an even register; an odd one stops emulation with a fatal
            // error, and FTRC does the same.
            if (n & 1)
                throw emu_fatalerror("SH-4: FLOAT opcode used with n %d", int(n));
            set_d(s.m_fr, n, double(s32(s.m_fpul)));
        }
        break;
    case 0x3: // FTRC FRm,FPUL
        if (!pr)
            s.m_fpul = truncate_to_s32(double(get_f(s.m_fr, n)));
        else
        {
            if (n & 1)
                throw emu_fatalerror("SH-4: FTRC opcode used with n %d", int(n));
            s.m_fpul = truncate_to_s32(get_d(s.m_fr, n));
        }
        break;
    case 0x4: // FNEG: the sign of FRn, which for an even n is the sign of DRn
        s.m_fr[n ^ x] ^= 0x80000000;
        break;
    case 0x5: // FABS
        s.m_fr[n ^ x] &= 0x7fffffff;
        break;
    case 0x6: // FSQRT: negative operands stay
        if (!pr)
        {
            float const v = get_f(s.m_fr, n);
            // Written as a negated test so that NaN and negative zero still go through std::sqrt;
            // only values below zero are left alone.
            if (!(v < 0.0f))
                set_f(s.m_fr, n, std::sqrt(v));
        }
        else
        {
            double const v = get_d(s.m_fr, n);
            if (!(v < 0.0))
                set_d(s.m_fr, n, std::sqrt(v));
        }
        break;
    case 0x7:
    { // FSRRA FRn: word n whatever PR
        float const v = get_f(s.m_fr, n);
        // Negative operands leave the register as it is. Zero is not excluded, so +0 gives
        // positive infinity.
        if (!(v < 0.0f))
            set_f(s.m_fr, n, 1.0f / std::sqrt(v));
        break;
    }
    case 0x8:
        s.m_fr[n ^ x] = 0;
        break; // FLDI0
    case 0x9:
        s.m_fr[n ^ x] = 0x3f800000;
        break; // FLDI1
    case 0xa:  // FCNVSD FPUL,DRn
        if (pr)
            set_d(s.m_fr, n, double(std::bit_cast<float>(s.m_fpul)));
        break;
    case 0xb: // FCNVDS DRm,FPUL: with RM set, a copy whose low 29 bits are cleared truncates
        if (pr)
        {
            // Works on a copy, so the source pair stays intact. words[0] is the low half of the
            // native double; a double has 52 fraction bits and a float 23, which is where the 29
            // cleared bits come from.
            u32 words[2] = {s.m_fr[n & 14], s.m_fr[(n & 14) + 1]};
            if (s.m_fpscr & 3)
                words[0] &= 0xe0000000;
            s.m_fpul = std::bit_cast<u32>(float(get_d(words, 0)));
        }
        break;
    case 0xe:
    { // FIPR FVm,FVn
        // FVn is both an operand and the destination: only its last element, FR(4v + 3), is
        // overwritten with the dot product.
        u32 const v = (opcode >> 10) & 3;
        u32 const w = (opcode >> 8) & 3;
        float p[4];
        for (u32 i = 0; i < 4; ++i)
            p[i] = get_f(s.m_fr, 4 * w + i) * get_f(s.m_fr, 4 * v + i);
        // Float addition is not associative, so regrouping these terms can change the last bits of
        // the result.
        set_f(s.m_fr, 4 * v + 3, p[3] + ((p[1] + p[0]) + p[2]));
        break;
    }
    case 0xf:
        // The sub-opcode is told apart by the lowest set bits of the register field: bit 8 clear
        // is FSSCA, then bit 9 clear is FTRV. With both set, bits 10 and 11 decide, so 0xf3fd is
        // FSCHG and 0xfbfd is FRCHG.
        if (!(opcode & 0x100))
            FSSCA(opcode);
        else if (!(opcode & 0x200))
            FTRV(opcode);
        else if ((opcode & 0xc00) == 0x000)
            FSCHG();
        else if ((opcode & 0xc00) == 0x800)
            FRCHG();
        else
            machine().debug_break();
        break;
    default: // 0xc, 0xd
        machine().debug_break();
        break;
    }
}

void sh34_base_device::FSSCA(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = (opcode >> 8) & 14;
    float const pi = std::bit_cast<float>(u32(0x40490fdb));
    // The low 16 bits of FPUL are a fraction of a full turn and the upper bits are ignored. 0x4000
    // gives 0.25, hence an angle of pi / 2, a sine of 1 and a cosine close to 0.
    float const fraction = float(s.m_fpul & 0xffff) * (1.0f / 65536.0f);
    float const angle = pi * (2.0f * fraction);
    set_f(s.m_fr, n, std::sin(angle));
    set_f(s.m_fr, n + 1, std::cos(angle));
}

void sh34_base_device::FTRV(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const n = ((opcode >> 10) & 3) * 4;
    // The vector is copied first because the result goes back into the same four registers.
    float const x0 = get_f(s.m_fr, n), x1 = get_f(s.m_fr, n + 1), x2 = get_f(s.m_fr, n + 2), x3 = get_f(s.m_fr, n + 3);
    float r[4];
    for (u32 i = 0; i < 4; ++i)
        r[i] = (((+0.0f + x0 * get_f(s.m_xf, i)) + x1 * get_f(s.m_xf, i + 4)) + x2 * get_f(s.m_xf, i + 8)) +
               x3 * get_f(s.m_xf, i + 12);
    for (u32 i = 0; i < 4; ++i)
        set_f(s.m_fr, n + i, r[i]);
}

void sh34_base_device::FRCHG()
{
    // The bit and the stored banks must change together, since the other code finds the current
    // bank in m_fr without looking at FR.
    m_sh2_state->m_fpscr ^= FPSCR_FR;
    sh4_swap_fp_registers();
}

void sh34_base_device::FSCHG()
{
    // Only the transfer size changes, so no registers move, but the copy in m_fpu_sz has to follow
    // the bit.
    m_sh2_state->m_fpscr ^= FPSCR_SZ;
    m_sh2_state->m_fpu_sz = (m_sh2_state->m_fpscr & FPSCR_SZ) ? 1 : 0;
}

void sh34_base_device::PREFM(u16 opcode)
{
    sh_state_record &s = *m_sh2_state;
    u32 const a = s.r[(opcode >> 8) & 15];
    // The addition wraps, so one unsigned comparison accepts just 0xe0000000 to 0xe3ffffff, the
    // store-queue area. Every other address does nothing.
    if ((a + 0x20000000) > 0x03ffffff)
        return; // an ordinary prefetch
    u32 const sq = a & ~31u;
    u32 dest;
    if (m_sh4_mmu_enabled)
        dest = sh4_getsqremap(sq);
    else if (m_cpu_type != CPU_TYPE_SH4)
        throw emu_fatalerror("m_cpu_type != CPU_TYPE_SH4 but access internal regs\n");
    else
    {
        // Bit 5 of the address picks the queue and with it the QACR register. Bits 2 to 4 of that
        // register become address bits 26 to 28: for a = 0xe2000040 and QACR0 = 0x0c, dest is
        // 0x02000040 | 0x0c000000 = 0x0e000040.
        u32 const q = sh4_reg((a & 0x20) ? SH4_QACR1 : SH4_QACR0);
        dest = (a & 0x03ffffe0) | ((q << 24) & 0x1c000000);
    }
    // Four 8-byte transfers move the whole 32-byte queue, read back through its own address range.
    for (u32 k = 0; k < 4; ++k)
        m_access_space->write_qword(dest + 8 * k, m_access_space->read_qword(sq + 8 * k));
}

// --- the interpreter loop ---

u16 const *sh34_base_device::form_table() noexcept
{
    using namespace sh4_forms;
    // Built on the first call and kept for the life of the program, so the pointer returned stays
    // valid and later calls cost only the lookup.
    static std::array<u16, 0x10000> const table = []
    {
        std::array<u16, 0x10000> forms{};
        for (u32 op = 0; op < 0x10000; ++op)
        {
            u32 const group = op >> 12;
            u32 form = 0;
            // Groups 0 and 4 get one form for each low byte, whatever the register field: 0x0123
            // maps to FORM_GROUP0 + 0x23.
            if (group == 0)
                form = FORM_GROUP0 + (op & 0xff);
            else if (group == 4)
                form = FORM_GROUP4 + (op & 0xff);
            else
            {
                for (u32 k = 0; k < std::size(NIBBLE_GROUPS); ++k)
                    if (NIBBLE_GROUPS[k] == group)
                        form = FORM_BY_NIBBLE + 16 * k + ((group == 0x8 || group == 0xc) ? (op >> 8) & 15 : op & 15);
                for (u32 k = 0; k < std::size(SINGLE_GROUPS); ++k)
                    if (SINGLE_GROUPS[k] == group)
                        form = FORM_SINGLE + k;
            }
            forms[op] = u16(form);
        }
        return forms;
    }();
    return table.data();
}

// The fetch's rare path, out of the many copies of the fetch in the loops (sh4interp.ipp).
u16 sh34_base_device::fetch_through_mmu()
{
    // Goes through the same word accessor as data reads and leaves pc where it was.
    return RW(m_sh2_state->pc);
}
