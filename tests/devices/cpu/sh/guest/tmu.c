/* Timer channel 0 through the SH-3's upper register window: a 100 us period at the 50 MHz
   peripheral clock (divider 4), its underflow interrupt taken at VBR + 0x600, the handler counting
   and clearing the underflow flag; main waits for 100 underflows. */
#include "guest.h"

#define TSTR (*(volatile u8 *)0xfffffe92)
#define TCOR0 (*(volatile u32 *)0xfffffe94)
#define TCNT0 (*(volatile u32 *)0xfffffe98)
#define TCR0 (*(volatile u16 *)0xfffffe9c)
#define IPRA (*(volatile u16 *)0xfffffee2)
#define INTEVT (*(volatile u32 *)0xffffffd8)

volatile u32 underflows;
volatile u32 last_intevt;

__attribute__((interrupt_handler, section(".irq"))) void tmu_irq(void)
{
    last_intevt = INTEVT;
    ++underflows;
    TCR0 &= ~0x100;
}

int main(void)
{
    IPRA = 0xf000; /* channel 0 at level 15 */
    TCOR0 = 1249;
    TCNT0 = 1249;
    TCR0 = 0x20; /* underflow interrupt, divider 4 */
    TSTR = 1;
    while (underflows < 100)
        ;
    TSTR = 0;
    put_line("underflows", underflows);
    put_line("intevt", last_intevt);
    return 0;
}
