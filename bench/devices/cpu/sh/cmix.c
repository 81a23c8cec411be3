// 64-bit arithmetic over 256 words refilled from an LCG, as compiled C: ITER passes. The mix
// takes full products (signed and unsigned), 32-bit products, shifts by a register in both
// directions, byte swaps, rotates and 64-bit shifts by one (through T).
typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;

static u32 words[256];

int main(void)
{
    u32 seed = 12345, result = 0;
    u64 acc = 0x0123456789abcdefull;
    for (u32 pass = 0; pass < ITER; ++pass)
    {
        for (int i = 0; i < 256; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            words[i] = seed;
        }
        for (int i = 0; i < 256; ++i)
        {
            u32 const x = words[i];
            u32 const hi = (u32)(acc >> 32);
            u64 const p = (u64)x * (u64)(u32)acc;
            s64 const q = (s64)(s32)x * (s64)(s32)hi;
            s32 const count = (s32)(p >> 59) - 16;
            u32 const a = (u32)((s32)hi >> (count & 31));
            u32 const l = count < 0 ? x >> (-count & 31) : x << (count & 31);
            u32 const b = __builtin_bswap32(x ^ (u32)q) * (hi | 1);
            u32 const r = ((b << 1) | (b >> 31)) ^ ((a >> 1) | (a << 31));
            acc = (acc << 1) ^ (acc >> 1) ^ p;
            acc += (u64)q + r + l;
            words[i] = r ^ (u32)(acc >> 16);
        }
        result ^= (u32)acc ^ (u32)(acc >> 32);
    }
    return (int)(result & 0x7f);
}
