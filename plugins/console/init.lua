-- An interactive Lua prompt on the terminal. Lines are read on a thread of their own (the
-- emulation keeps running); each one is handed over and run here, at the next periodic update.
local console = {}

local reader = [[
	local ln = require("linenoise")
	ln.historysetmaxlen(100)
	local line = ln.linenoise("\n[zelk]> ")
	if line == nil then
		return "\004"
	end
	if line ~= "" then
		ln.historyadd(line)
	end
	return line
]]

function console.startplugin()
	local env = setmetatable({}, { __index = _G })
	local pending = ""
	local thread = emu.thread()
	local started = false

	local function run(line)
		local chunk = pending .. line
		local fn, err = load("return " .. chunk, "=console", "t", env)
		if not fn then
			fn, err = load(chunk, "=console", "t", env)
		end
		if not fn then
			if err:sub(-5) == "<eof>" then
				pending = chunk .. "\n"
			else
				pending = ""
				print(err)
			end
			return
		end
		pending = ""
		local results = table.pack(pcall(fn))
		if not results[1] then
			print(results[2])
		elseif results.n > 1 then
			print(table.unpack(results, 2, results.n))
		end
	end

	emu.register_periodic(function()
		if not started then
			started = thread:start(reader)
			return
		end
		if thread.busy then
			return
		end
		local line = thread.result
		if line == "\004" then
			return
		end
		run(line)
		started = thread:start(reader)
	end)
end

return console
