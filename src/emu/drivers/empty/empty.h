// The placeholder system run when no system is named: a black screen whose start opens the
// system chooser.
#ifndef ZELK_EMU_DRIVERS_EMPTY_EMPTY_H
#define ZELK_EMU_DRIVERS_EMPTY_EMPTY_H

#include "emu/driver.h"
#include "emu/gamedrv.h"

#include "lib/util/bitmap.h"

#include <string>
#include <vector>

class screen_device;

class empty_state : public driver_device
{
public:
    empty_state(machine_config const &mconfig, device_type type, char const *tag);

    void ___empty(machine_config &config);

    u32 screen_update(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &cliprect);

    // Nothing to search for: the placeholder has no ROMs.
    std::vector<std::string> searchpath() const override { return {}; }

protected:
    void machine_start() override;
};

extern game_driver const driver____empty;

#endif
