emu.register_periodic(function() local function f() return f() + 1 end f() end)
