emu.register_frame(coroutine.wrap(function() coroutine.yield() end))
emu.register_mandatory_file_manager_override(function() return setmetatable({}, {__index = function() error("i") end}) end)
