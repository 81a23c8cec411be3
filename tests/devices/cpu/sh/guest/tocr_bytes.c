/* Byte stores to TOCR and TSTR touch only their own lanes: the program runs to its end. */
#include "guest.h"

int main(void)
{
    put_str("before\n");
    *(volatile u8 *)0xfffffe90 = 0;
    *(volatile u8 *)0xfffffe92 = 0;
    put_str("after\n");
    return 0;
}
