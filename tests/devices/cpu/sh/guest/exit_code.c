/* Ends with a code of its own, which the run hands on as its exit code. */
#include "guest.h"

int main(void)
{
    put_str("leaving with 42\n");
    return 42;
}
