emu.cassette_enumerator(nil) emu.image_enumerator(manager, 2^40) emu.slot_enumerator() local m = manager.ui
if m then m.show_fps = 0/0 end emu.palette_enumerator(manager.machine) return manager.options:slot_option(nil), manager.options:slot_option('x')
