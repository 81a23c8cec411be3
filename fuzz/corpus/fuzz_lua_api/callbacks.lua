emu.register_callback(function() return {1, "x"} end, "data_list") emu.register_menu(1, 2, {}) emu.show_menu()
