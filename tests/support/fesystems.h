// Systems for the command-line front end: a parent with a clone and a clone of that clone, a
// BIOS root with a clone, both orientations, every machine type and one outside them, raster,
// vector and LCD screens, an SVG screen before a raster one, a system without a screen, and
// full names holding XML's special characters. Each ends itself after 0.1 s of emulated time
// (run_state). The broken systems (febroken.cpp) make their configuration throw, or carry a
// device whose own check reports an error.
#ifndef ZELK_TESTS_SUPPORT_FESYSTEMS_H
#define ZELK_TESTS_SUPPORT_FESYSTEMS_H

#include "emu/gamedrv.h"

namespace zelk::test
{

// How often the configuration of fecount has been built in this process.
int &fecount_builds();

} // namespace zelk::test

extern game_driver const driver_feparent;
extern game_driver const driver_feclone;
extern game_driver const driver_feclone2;
extern game_driver const driver_febios;
extern game_driver const driver_febiosc;
extern game_driver const driver_fevert;
extern game_driver const driver_feconsole;
extern game_driver const driver_fecomputer;
extern game_driver const driver_feother;
extern game_driver const driver_fenotype;
extern game_driver const driver_fevector;
extern game_driver const driver_felcd;
extern game_driver const driver_fesvgrast;
extern game_driver const driver_fenoscreen;
extern game_driver const driver_fecount;
extern game_driver const driver_fespecial;
// Only in zelk_fe_test's list: a system with the debugger's rig processor.
extern game_driver const driver_fedebug;

extern game_driver const driver_fbfatal;
extern game_driver const driver_fbemu;
extern game_driver const driver_fbtag;
extern game_driver const driver_fbruntime;
extern game_driver const driver_fbint;
extern game_driver const driver_fbinvalid;

#endif
