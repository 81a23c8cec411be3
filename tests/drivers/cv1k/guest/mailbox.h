/* The homebrew CV1000 program's mailbox in main RAM: what the guest reports, read by the host
   tests through the program space. Shared by the guest's C code and the host's C++. Each entry is
   a 32-bit word at MAILBOX_BASE + its offset. */
#ifndef ZELK_TESTS_DRIVERS_CV1K_GUEST_MAILBOX_H
#define ZELK_TESTS_DRIVERS_CV1K_GUEST_MAILBOX_H

#define MAILBOX_BASE 0x0c100000u

/* X(name, byte offset) */
#define MAILBOX_ENTRIES(X)                                                                                             \
    X(magic, 0x00)        /* "CV1K" once the start-up has begun */                                                     \
    X(startup_done, 0x04) /* 1 once the start-up steps are over */                                                     \
    X(vblanks, 0x08)      /* VBLANK interrupts taken */                                                                \
    X(idle_count, 0x0c)   /* passes through the idle loop */                                                           \
    X(frames, 0x10)       /* frames the main loop has handled */                                                       \
    X(flash_id, 0x14)     /* the four ID bytes, first in the top byte */                                               \
    X(page0_crc, 0x18)    /* CRC-32 of flash page 0 (2,112 bytes) */                                                   \
    X(page7_crc, 0x1c)    /* CRC-32 of flash page 7 before this run programs it */                                     \
    X(eeprom_word3, 0x20) /* EEPROM word 3 before this run's increment */                                              \
    X(clock1_date, 0x24)  /* first clock read: year, month, day in BCD (0x00yymmdd) */                                 \
    X(clock1_time, 0x28)  /* hours, minutes, seconds in BCD (0x00hhmmss) */                                            \
    X(clock1_wday, 0x2c)  /* the one-hot weekday */                                                                    \
    X(clock2_date, 0x30)  /* the read after VBLANK 600, as above */                                                    \
    X(clock2_time, 0x34)                                                                                               \
    X(clock2_wday, 0x38)                                                                                               \
    X(port_c, 0x3c) /* the port data registers and "DSW", copied every frame */                                        \
    X(port_d, 0x40)                                                                                                    \
    X(port_f, 0x44)                                                                                                    \
    X(port_l, 0x48)                                                                                                    \
    X(dsw, 0x4c)                                                                                                       \
    X(ram_16mb, 0x50)  /* 1 when RAM above 8 MB holds what was written there */                                        \
    X(idle_word, 0x54) /* the idle word's address */

#define MAILBOX_SIZE 0x58u

#endif
