/* The homebrew CV1000 program: code and constants in ROM from 0 (the interrupt entry at
   VBR + 0x600, with VBR 0), data and the idle loop run in main RAM from 0x0c000000 and load from
   ROM, bss after them. The mailbox sits at 0x0c100000 and the stack below it. */
ENTRY(_start)
MEMORY
{
    rom (rx) : ORIGIN = 0x00000000, LENGTH = 4M
    ram (rwx) : ORIGIN = 0x0c000000, LENGTH = 1M - 64K
}
SECTIONS
{
    .vectors : { KEEP(*(.vectors)) . = 0x600; KEEP(*(.irq)) } > rom
    .text : { *(.text .text.*) } > rom
    .rodata : { *(.rodata .rodata.*) . = ALIGN(8); } > rom
    .data : { _data_start = .; *(.data .data.*) . = ALIGN(8); _data_end = .; } > ram AT > rom
    _data_load = LOADADDR(.data);
    .idle : { _idle_start = .; KEEP(*(.idle)) . = ALIGN(8); _idle_end = .; } > ram AT > rom
    _idle_load = LOADADDR(.idle);
    .bss (NOLOAD) : { . = ALIGN(8); _bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(8); _bss_end = .; } > ram
    _stack_top = 0x0c0f0000;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.pdr) }
}
