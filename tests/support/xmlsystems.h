// Systems and device types for the machine-information document, one edge case each: years,
// flags and features, a ROM list with BIOS-bound files, load groups, bad and missing dumps and a
// disk, clones that share files under other names, screens of every timing shape, chips in tree
// order, speakers and a sound device that is no sound chip, and device types that share ROMs.
#ifndef ZELK_TESTS_SUPPORT_XMLSYSTEMS_H
#define ZELK_TESTS_SUPPORT_XMLSYSTEMS_H

#include "emu/gamedrv.h"

extern game_driver const driver_xmyear1;
extern game_driver const driver_xmyear2;
extern game_driver const driver_xmyear3;
extern game_driver const driver_xmmech;
extern game_driver const driver_xmsound;
extern game_driver const driver_xmprot;
extern game_driver const driver_xmfeat;
extern game_driver const driver_xmroms;
extern game_driver const driver_xmclone;
extern game_driver const driver_xmclone2;
extern game_driver const driver_xmdisplay;
extern game_driver const driver_xmchips;
extern game_driver const driver_xmports;
extern game_driver const driver_xmslots;
extern game_driver const driver_xmshared;
extern game_driver const driver_xmsamples;
extern game_driver const driver_xminput;
extern game_driver const driver_xmpads;
extern game_driver const driver_xmcards;
extern game_driver const driver_xmram;
extern game_driver const driver_xmramlast;
extern game_driver const driver_xm_amp;

#endif
