// The interpreter of the common instruction set: the decoder (sh_ops.ipp) and the bodies of more
// than a line.
#include "sh_ops.ipp"

// The key function: the virtual table is made here, beside the inline bodies it names.
sh_common_execution::~sh_common_execution() = default;

void sh_common_execution::DIV1(u32 m, u32 n)
{
    sh_state_record &s = *m_sh2_state;
    u32 const old_q = (s.sr >> 8) & 1;
    u32 const mbit = (s.sr >> 9) & 1;
    u32 const q1 = s.r[n] >> 31;
    u32 const t0 = (s.r[n] << 1) | (s.sr & sh_sr::T);
    // Rm is read after the shift is stored, so DIV1 Rn,Rn works on the shifted value.
    s.r[n] = t0;
    u32 const divisor = s.r[m];
    u32 c;
    if (old_q == mbit)
    {
        s.r[n] = t0 - divisor;
        c = s.r[n] > t0 ? 1 : 0;
    }
    else
    {
        s.r[n] = t0 + divisor;
        c = s.r[n] < t0 ? 1 : 0;
    }
    // The new Q by the old Q and M: the borrow or carry, inverted when Q (bit 31) and M disagree.
    u32 const q = q1 ^ c ^ mbit;
    s.sr = (s.sr & ~(sh_sr::Q | sh_sr::T)) | (q << 8) | (q == mbit ? sh_sr::T : 0);
}

void sh_common_execution::MAC_W(u32 m, u32 n)
{
    sh_state_record &s = *m_sh2_state;
    u16 const a = RW(s.r[n]);
    s.r[n] += 2;
    u16 const b = RW(s.r[m]);
    s.r[m] += 2;
    mac_w_accumulate(a, b);
    s.icount -= 2;
}

void sh_common_execution::mac_w_accumulate(u16 wa, u16 wb)
{
    sh_state_record &s = *m_sh2_state;
    s32 const p = s32(s16(wa)) * s32(s16(wb));
    if (s.sr & sh_sr::S)
    {
        u32 const old = s.macl;
        u32 const sum = old + u32(p);
        if (((old ^ sum) >> 31) != 0)
        {
            if (s32(old) >= 0 && p >= 0)
                s.macl = 0x7fffffff;
            else if (s32(old) < 0 && p < 0)
                s.macl = 0x80000000;
            else
                s.macl = sum;
        }
        else
            s.macl = sum;
    }
    else
    {
        u64 const acc = ((u64(s.mach) << 32) | s.macl) + u64(s64(p));
        s.mach = u32(acc >> 32);
        s.macl = u32(acc);
    }
}

void sh_common_execution::MAC_L(u32 m, u32 n)
{
    sh_state_record &s = *m_sh2_state;
    u32 const a = RL(s.r[n]);
    s.r[n] += 4;
    u32 const b = RL(s.r[m]);
    s.r[m] += 4;
    mac_l_accumulate(a, b);
    s.icount -= 2;
}

void sh_common_execution::mac_l_accumulate(u32 a, u32 b)
{
    sh_state_record &s = *m_sh2_state;
    // The exact product from the magnitudes, negated when the signs differ.
    u64 const ma = (s32(a) < 0) ? u64(0u - a) : u64(a);
    u64 const mb = (s32(b) < 0) ? u64(0u - b) : u64(b);
    u64 p = ma * mb;
    if ((s32(a) < 0) != (s32(b) < 0))
        p = 0 - p;
    u32 const p_hi = u32(p >> 32);
    u32 const p_lo = u32(p);
    if (s.sr & sh_sr::S)
    {
        u32 const lo = s.macl + p_lo;
        u32 const carry = lo < s.macl ? 1 : 0;
        u32 const h = p_hi + carry + (s.mach & 0xffff);
        if (s32(h) < 0 && h < 0xffff8000)
        {
            s.mach = 0xffff8000;
            s.macl = 0;
        }
        else if (s32(h) > 0 && h > 0x7fff)
        {
            s.mach = 0x00007fff;
            s.macl = 0xffffffff;
        }
        else
        {
            s.mach = h;
            s.macl = lo;
        }
    }
    else
    {
        u64 const acc = ((u64(s.mach) << 32) | s.macl) + p;
        s.mach = u32(acc >> 32);
        s.macl = u32(acc);
    }
}

void sh_common_execution::SLEEP()
{
    sh_state_record &s = *m_sh2_state;
    if (s.sleep_mode != 2)
        s.pc -= 2;
    s.icount -= 2;
    if (s.sleep_mode == 0)
        s.sleep_mode = 1;
    else if (s.sleep_mode == 2)
        s.sleep_mode = 0;
}
