// The test-only CV1000 records over the homebrew program's ROM set, for the test and benchmark
// executables' driver lists (never zelk's): cv1ktest with its own speed-up, cv1ktest_nospd
// without one, and cv1ktest_d on the 16 MB board. The ROM tables and idle values are generated
// by the program's build (pack.py).
#ifndef ZELK_TESTS_DRIVERS_CV1K_CV1KTEST_SETS_H
#define ZELK_TESTS_DRIVERS_CV1K_CV1KTEST_SETS_H

#include "drivers/cv1k/cv1k.h"

#include "emu/gamedrv.h"
#include "emu/romentry.h"

namespace cv1ktest
{

extern tiny_rom_entry const rom_cv1ktest[];
extern tiny_rom_entry const rom_cv1ktest_d[];

// The mailbox entries by name, as the guest's header lays them out.
struct mailbox_entry
{
    char const *name;
    unsigned offset;
};
extern mailbox_entry const mailbox_entries[];
extern unsigned const mailbox_entry_count;
extern unsigned const mailbox_base;

} // namespace cv1ktest

extern game_driver const driver_cv1ktest;
extern game_driver const driver_cv1ktest_nospd;
extern game_driver const driver_cv1ktest_d;

#endif
