/* Guest programs of the SH tests: the vectors (entry at +0, the trap stub at +0x100) at 0x0C000000,
   an interrupt handler of section .irq at +0x600, code and constants at 0x0C010000, data, bss and the stack from the next 64 KiB boundary, so
   that no store touches a code page. */
ENTRY(_start)
SECTIONS
{
    . = 0x0C000000;
    .vectors : { KEEP(*(.vectors)) }
    . = 0x0C000600;
    .irq : { KEEP(*(.irq)) }
    . = 0x0C010000;
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    . = ALIGN(0x10000);
    .data : { *(.data .data.*) }
    .bss : { *(.bss .bss.*) *(COMMON) . = ALIGN(8); . += 0x4000; _stack_top = .; }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
