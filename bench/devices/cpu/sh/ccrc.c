// CRC-32 by table over a 4 KiB buffer refilled from an LCG, as compiled C: ITER passes.
typedef unsigned int u32;
typedef unsigned char u8;

static u8 buffer[4096];
static u32 table[256];

int main(void)
{
    for (u32 i = 0; i < 256; ++i)
    {
        // Each step shifts right and XORs in the polynomial only if the bit shifted out was 1: 0u
        // - 1 is all ones and 0u - 0 is zero, so no branch is needed.
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
        table[i] = c;
    }
    u32 seed = 12345, result = 0;
    for (u32 pass = 0; pass < ITER; ++pass)
    {
        for (u32 i = 0; i < sizeof(buffer); i += 4)
        {
            seed = seed * 1103515245u + 12345u;
            buffer[i] = (u8)(seed >> 24);
            buffer[i + 1] = (u8)(seed >> 16);
            buffer[i + 2] = (u8)(seed >> 8);
            buffer[i + 3] = (u8)seed;
        }
        u32 crc = 0xffffffffu;
        for (u32 i = 0; i < sizeof(buffer); ++i)
            crc = table[(crc ^ buffer[i]) & 0xff] ^ (crc >> 8);
        result ^= ~crc;
    }
    // Only the low seven bits are returned, so the exit code stays within 0 to 127.
    return (int)(result & 0x7f);
}
