return emu.attotime(1, 2) + emu.attotime.from_double(0/0)
