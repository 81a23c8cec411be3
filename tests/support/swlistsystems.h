// Systems whose software lists the software browser's data reads: "uiswlist" with the list
// "uilista" attached twice and the compatible list "uilistb", a cartridge slot of interface
// "swa" and a floppy drive of interfaces "swb" and "swc"; "uiswmust" with "uilista" and a
// cartridge slot that must hold media. The list files are made by the tests along "hashpath".
// Include from test programs that link the core.
#ifndef ZELK_TESTS_SUPPORT_SWLISTSYSTEMS_H
#define ZELK_TESTS_SUPPORT_SWLISTSYSTEMS_H

#include "emu/gamedrv.h"

extern game_driver const driver_uiswlist;
extern game_driver const driver_uiswmust;

#endif
