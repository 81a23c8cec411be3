/* Byte order as a real machine has it: fills 64 known bytes, prints the 16-, 32- and 64-bit
   value memcpy loads at every offset, and the bytes after a known value is stored there. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static unsigned char known(int i)
{
    /* The multiplier 37 is odd, so the values repeat only after 256 steps and all 64 bytes differ:
       i = 0 gives 11, and i = 7 gives 270, which the cast cuts to 14. */
    return (unsigned char)(i * 37 + 11);
}

int main(void)
{
    unsigned char bytes[64];
    int i, size, offset;
    for (i = 0; i < 64; i++)
        bytes[i] = known(i);
    /* The last offset is 64 - size, so the sizes 2, 4 and 8 give 63, 61 and 57 lines. */
    for (size = 2; size <= 8; size *= 2)
        for (offset = 0; offset + size <= 64; offset++)
        {
            unsigned long long value = 0;
            if (size == 2)
            {
                uint16_t v;
                /* Copying avoids a misaligned pointer access at odd offsets and keeps the host's
                   byte order. */
                memcpy(&v, bytes + offset, 2);
                value = v;
            }
            else if (size == 4)
            {
                uint32_t v;
                memcpy(&v, bytes + offset, 4);
                value = v;
            }
            else
            {
                uint64_t v;
                memcpy(&v, bytes + offset, 8);
                value = v;
            }
            printf("load\t%d\t%d\t%llx\n", size * 8, offset, value);
        }
    for (size = 2; size <= 8; size *= 2)
        for (offset = 0; offset + size <= 64; offset++)
        {
            unsigned char copy[64];
            /* The digits name significance: 11 is the lowest byte, so a little-endian host prints
               the 16-bit store as 1122 and a big-endian one as 2211. */
            uint64_t v64 = 0x8877665544332211ULL;
            uint32_t v32 = 0x44332211U;
            uint16_t v16 = 0x2211U;
            /* A fresh copy for each line keeps earlier stores out of it. */
            memcpy(copy, bytes, 64);
            if (size == 2)
                memcpy(copy + offset, &v16, 2);
            else if (size == 4)
                memcpy(copy + offset, &v32, 4);
            else
                memcpy(copy + offset, &v64, 8);
            printf("store\t%d\t%d\t", size * 8, offset);
            for (i = 0; i < 64; i++)
                printf("%02x", copy[i]);
            printf("\n");
        }
    return 0;
}
