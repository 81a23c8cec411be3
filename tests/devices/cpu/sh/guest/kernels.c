// Integer kernels: CRC-32 bitwise and by table, an LCG, sorting, 64-bit products, division,
// strings, byte and word swaps, variable shifts, calls through pointers and a switch table.
#include "guest.h"

static u8 buffer[4096];
static u32 crc_table[256];
static u32 values[200];

static u32 lcg_state = 12345;
static u32 lcg(void)
{
    lcg_state = lcg_state * 1103515245u + 12345u;
    return lcg_state;
}

// CRC-32 taken lowest bit first. It uses the same start value and final inversion as
// crc32_table(), so both must agree on the same bytes.
static u32 crc32_bitwise(u8 const *p, u32 n)
{
    u32 crc = 0xffffffffu;
    for (u32 i = 0; i < n; ++i)
    {
        crc ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, which applies
        // the polynomial without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Needs crc_table filled by main() first; with the table still zero, any input of four bytes or
// more would give ffffffff.
static u32 crc32_table(u8 const *p, u32 n)
{
    u32 crc = 0xffffffffu;
    for (u32 i = 0; i < n; ++i)
        crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Insertion sort in ascending signed order, so 0xffffffff counts as -1 and comes before 0.
static void sort(u32 *v, int n)
{
    for (int i = 1; i < n; ++i)
    {
        u32 x = v[i];
        int j = i - 1;
        // The index is tested first, so v[-1] is not read when x belongs at the front.
        while (j >= 0 && (s32)v[j] > (s32)x)
        {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
}

static u32 op_add(u32 a, u32 b)
{
    return a + b;
}
static u32 op_xor(u32 a, u32 b)
{
    return a ^ b;
}
static u32 op_mul(u32 a, u32 b)
{
    return a * b;
}
static u32 op_sub(u32 a, u32 b)
{
    return a - b;
}
static u32 (*const ops[4])(u32, u32) = {op_add, op_xor, op_mul, op_sub};

// Chooses by the low four bits: 0x21 takes case 1 and gives 4. The values 8, 11, 14 and 15 have no
// case and give 0xdead.
static u32 classify(u32 v)
{
    switch (v & 15)
    {
    case 0:
        return 0x11;
    case 1:
        return v >> 3;
    case 2:
        return v << 5;
    case 3:
        return ~v;
    case 4:
        return v ^ 0x5a5a5a5a;
    case 5:
        return v + 77;
    case 6:
        return v & 0xff00ff;
    case 7:
        return (v >> 16) | (v << 16);
    case 9:
        return v * 3;
    case 10:
        return v - 1000;
    case 12:
        // Sign-extends the low byte: 0xfc gives fffffffc, but 0x7c stays 0000007c.
        return (u32)(s32)(signed char)v;
    case 13:
        return (u32)(s32)(short)v;
    default:
        return 0xdead;
    }
}

static u32 my_strlen(char const *s)
{
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

// Bytes compare as unsigned. The end of b needs no test of its own, since a nonzero *a equal to *b
// rules it out. "alphabet" against "" gives 97.
static int my_strcmp(char const *a, char const *b)
{
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return (int)(u8)*a - (int)(u8)*b;
}

int main(void)
{
    for (u32 i = 0; i < 256; ++i)
    {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xedb88320u ^ (c >> 1)) : (c >> 1);
        crc_table[i] = c;
    }
    for (u32 i = 0; i < sizeof(buffer); ++i)
        buffer[i] = (u8)(lcg() >> 16);
    put_line("crc bitwise", crc32_bitwise(buffer, sizeof(buffer)));
    put_line("crc table", crc32_table(buffer, sizeof(buffer)));

    for (int i = 0; i < 200; ++i)
        values[i] = lcg();
    sort(values, 200);
    u32 sum = 0;
    // The multiplication makes the sum depend on the order, so a misplaced value changes it as
    // well as a wrong one.
    for (int i = 0; i < 200; ++i)
        sum = sum * 31 + values[i];
    put_line("sorted", sum);
    put_line("first", values[0]);
    put_line("last", values[199]);

    for (int i = 0; i < 8; ++i)
    {
        u32 a = lcg(), b = lcg();
        // One operand is widened before the multiplication; otherwise the upper 32 bits would be
        // lost.
        u64 p = (u64)a * b;
        s64 q = (s64)(s32)a * (s32)b;
        put_line("mulu hi", (u32)(p >> 32));
        put_line("mulu lo", (u32)p);
        put_line("muls hi", (u32)((u64)q >> 32));
        put_line("mul16", (u32)((short)a * (short)b));
        // Setting the low bit keeps the divisor from being zero, and the shift of 0 to 21 bits
        // varies its size.
        u32 d = (b >> (i * 3)) | 1;
        put_line("div", udiv32(a, d));
        put_line("mod", umod32(a, d));
    }

    static char const *const words[] = {"alpha", "beta", "gamma", "alphabet", "", "beta"};
    for (int i = 0; i < 6; ++i)
    {
        put_line("len", my_strlen(words[i]));
        put_line("cmp", (u32)my_strcmp(words[i], words[(i + 1) % 6]));
    }

    for (int i = 0; i < 40; ++i)
    {
        u32 v = lcg();
        // The top five bits less 16 give -16 to 15; a negative value means a right shift by its
        // magnitude.
        s32 shift = (s32)(lcg() >> 27) - 16;
        u32 left = shift >= 0 ? v << shift : v >> -shift;
        s32 arith = shift >= 0 ? (s32)v << shift : (s32)v >> -shift;
        // The exclusive-or shows where the two shifts differ: 0x80000000 with shift -4 gives
        // 08000000 and f8000000, so f0000000 is printed.
        put_line("shift", left ^ (u32)arith);
        put_line("ops", ops[i & 3](v, (u32)shift));
        put_line("switch", classify(v));
        u16 h = (u16)v;
        put_line("swap", (u32)((h >> 8) | (h << 8)) | ((v >> 16) << 16));
    }
    flush();
    return (int)(sum & 0x7f);
}
