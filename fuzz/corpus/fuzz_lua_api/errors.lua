emu.register_frame(setmetatable({}, {__call = function() error(setmetatable({}, {__tostring = function() error("x") end})) end}))
