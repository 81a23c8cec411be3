local v = manager.plugins v.x = 1 v.at() v:at(2^63) emu.device_enumerator(nil) emu.wait(math.huge)
