/* The debugger's C guest: a recursive function, loops and a global that each round updates. It
   makes no system call before its exit, so qemu-user and the test machine run the same
   instructions up to there. */
#include "guest.h"

volatile u32 counter = 5;

/* Kept recursive: no tail-call or accumulator rewriting. */
__attribute__((noinline, optimize("no-optimize-sibling-calls"))) u32 fact(u32 n)
{
    if (n <= 1)
        return 1;
    return n * fact(n - 1);
}

__attribute__((noinline)) u32 mix(u32 v, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        v = (v << 1) ^ (v >> 3) ^ i;
    return v;
}

int main(void)
{
    u32 seed = 1;
    for (u32 round = 0; round < 40; ++round)
    {
        seed = mix(seed, round & 7);
        counter = counter + fact(round % 6) + (seed & 15);
    }
    return 0;
}
