-- Runs the script a layout file carries. Layouts come with downloaded artwork, so the script is
-- text only and runs in an environment of its own: the base functions that cannot reach files
-- or other chunks' code, copies of the safe libraries, the layout file and a few emu members.
local layout = {}

local LIMIT = 100000000 -- instructions for the script's top level

local function copy(library)
	local result = {}
	for name, value in pairs(library) do
		result[name] = value
	end
	return result
end

local function environment(file)
	local env = {}
	for _, name in ipairs({ "assert", "error", "ipairs", "next", "pairs", "pcall", "print", "rawequal", "rawget",
			"rawlen", "rawset", "select", "setmetatable", "tonumber", "tostring", "type", "xpcall", "_VERSION" }) do
		env[name] = _G[name]
	end
	-- Strings share one metatable: a script may not reach it and change what others see.
	local real_getmetatable = getmetatable
	env.getmetatable = function(value)
		if type(value) == "string" then
			return nil
		end
		return real_getmetatable(value)
	end
	-- Only text chunks, and only into the script's own environment.
	env.load = function(chunk, name)
		return load(chunk, name, "t", env)
	end
	for _, name in ipairs({ "string", "table", "math", "utf8", "coroutine" }) do
		env[name] = copy(_G[name])
	end
	env.file = file
	env.emu = {
		render_bounds = emu.render_bounds,
		render_color = emu.render_color,
		attotime = emu.attotime,
		print_verbose = emu.print_verbose,
		print_error = emu.print_error,
		print_info = emu.print_info,
		print_debug = emu.print_debug,
	}
	env._G = env
	return env
end

local function run(file, script)
	local chunk, err = load(script, "=layout", "t", environment(file))
	if not chunk then
		return false, err
	end
	-- The top level runs on a coroutine of its own, whose count hook ends an endless loop.
	local co = coroutine.create(chunk)
	debug.sethook(co, function() error("layout script ran too long", 0) end, "", LIMIT)
	local ok, result = coroutine.resume(co)
	if ok and coroutine.status(co) ~= "dead" then
		return false, "layout script yielded"
	end
	return ok, result
end

function layout.startplugin()
	emu.register_callback(function(file, script)
		if not script then
			return
		end
		local ok, err = run(file, script)
		if not ok then
			emu.print_error(string.format("[LUA ERROR] in layout script: %s", tostring(err)))
		end
	end, "layout")
end

return layout
