/* A 32-bit store over TOCR and TSTR: the word's unused lanes end the run with a fatal error
   after the two registers were written, so "after" is never printed. */
#include "guest.h"

int main(void)
{
    put_str("before\n");
    *(volatile unsigned *)0xfffffe90 = 0;
    put_str("after\n");
    return 0;
}
