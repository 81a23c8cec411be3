// FPU kernels in single and double precision: arithmetic, compares, conversions in range, square
// roots, negation and absolute values. Every result is printed as its bits.
#include "guest.h"

// Reads the bits back through a union, so a printed result is the exact encoding: 1.0f gives
// 3f800000.
static u32 fbits(float f)
{
    union
    {
        float f;
        u32 u;
    } v;
    v.f = f;
    return v.u;
}

static u64 dbits(double d)
{
    union
    {
        double d;
        u64 u;
    } v;
    v.d = d;
    return v.u;
}

// Prints two lines under one label, the high word first: 1.0 gives 3ff00000 and then 00000000.
static void put_double(char const *label, double d)
{
    u64 const b = dbits(d);
    put_line(label, (u32)(b >> 32));
    put_line(label, (u32)b);
}

static u32 lcg_state = 99;
static u32 lcg(void)
{
    // Unsigned arithmetic wraps modulo 2^32, so the sequence repeats exactly on each run.
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return lcg_state;
}

// A normal value of moderate size from the generator.
static float random_float(void)
{
    // The top 24 bits less 2^23 span -8388608 to 8388607, which a float holds exactly; divided by
    // 4096 that is -2048 to just under 2048.
    s32 const i = (s32)(lcg() >> 8) - (1 << 23);
    return (float)i / 4096.0f;
}

static float sqrtf_guest(float x)
{
    float r;
    // The "0" constraint puts x in the result's register, because fsqrt replaces its operand in
    // place.
    __asm__("fsqrt %0" : "=f"(r) : "0"(x));
    return r;
}

static double sqrt_guest(double x)
{
    double r;
    __asm__("fsqrt %0" : "=d"(r) : "0"(x));
    return r;
}

volatile float sink_f;
volatile double sink_d;

int main(void)
{
    float acc = 1.0f;
    double dacc = 1.0;
    for (int i = 0; i < 64; ++i)
    {
        float a = random_float(), b = random_float();
        // A zero divisor would make q infinite or NaN, and acc would carry that to the end.
        if (b == 0.0f)
            b = 1.0f;
        float s = a + b, d = a - b, p = a * b, q = a / b;
        put_line("fadd", fbits(s));
        put_line("fsub", fbits(d));
        put_line("fmul", fbits(p));
        put_line("fdiv", fbits(q));
        // Gives 4 for greater, 2 for equal and 1 for less.
        put_line("fcmp", (u32)((a > b) * 4 + (a == b) * 2 + (a < b)));
        put_line("ftrc", (u32)(s32)(a * 16.0f));
        put_line("float", fbits((float)(s32)lcg()));
        float m = a < 0 ? -a : a;
        put_line("fsqrt", fbits(sqrtf_guest(m)));
        put_line("fneg", fbits(-a));
        acc = acc * 0.75f + q;

        // The factor fills low bits that a float could not hold, so the double operations have
        // more to round.
        double da = (double)a * 1.0000001, db = (double)b;
        put_double("dadd", da + db);
        put_double("dsub", da - db);
        put_double("dmul", da * db);
        put_double("ddiv", da / db);
        put_line("dcmp", (u32)((da > db) * 4 + (da == db) * 2 + (da < db)));
        // The product stays near 524288 at most, well inside the range of s32.
        put_line("dtrc", (u32)(s32)(da * 256.0));
        put_double("dfloat", (double)(s32)lcg());
        put_double("dsqrt", sqrt_guest(da < 0 ? -da : da));
        put_line("fcnvds", fbits((float)(da * 3.0)));
        put_double("fcnvsd", (double)(a * 0.5f));
        dacc = dacc * 0.5 + da;
    }
    put_line("acc", fbits(acc));
    put_double("dacc", dacc);
    return (int)(fbits(acc) & 0x7f);
}
