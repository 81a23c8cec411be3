// chdsys: a system with a writeable hard disk "hd" and a read-only CD "cd". At start it reads
// both disks through the ROM loader's handles and prints the SHA-1 of each one's data
// ("chdsys hd <sha1>"); with the option "chdsys_write" set it first writes sector 100 of the
// hard disk. A failed read ends the run with "chdsys: <message>". The disks are made by the
// tests from seeded sources (see the ROM loader's tests); their digests are in the definition.
#ifndef ZELK_TESTS_SUPPORT_CHDSYSTEMS_H
#define ZELK_TESTS_SUPPORT_CHDSYSTEMS_H

#include "emu/gamedrv.h"
#include "lib/util/options.h"

namespace zelk::test
{

// The SHA-1 of the CHD files the definition asks for.
extern char const CHDSYS_HD_SHA1[];
extern char const CHDSYS_CD_SHA1[];

// The probe's option that asks for the sector write.
extern options_entry const chdsys_options[];

} // namespace zelk::test

extern game_driver const driver_chdsys;

#endif
