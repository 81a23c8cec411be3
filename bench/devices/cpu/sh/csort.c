// Insertion sort of 256 signed values from an LCG, as compiled C: ITER passes.
typedef unsigned int u32;
typedef int s32;

static s32 values[256];

int main(void)
{
    u32 seed = 12345, result = 0;
    for (u32 pass = 0; pass < ITER; ++pass)
    {
        for (int i = 0; i < 256; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            values[i] = (s32)seed;
        }
        for (int i = 1; i < 256; ++i)
        {
            s32 const x = values[i];
            int j = i - 1;
            // The j >= 0 test must come first so that values[-1] is never read; the strict >
            // leaves equal values in order.
            while (j >= 0 && values[j] > x)
            {
                values[j + 1] = values[j];
                --j;
            }
            values[j + 1] = x;
        }
        // The sorted slot read moves with the pass, wrapping to slot 0 at pass 256.
        result += (u32)values[pass & 255];
    }
    return (int)(result & 0x7f);
}
