-- Runs the script a layout file carries. Layouts come with downloaded artwork, so the script is
-- text only and runs in an environment of its own: the base functions that cannot reach files
-- or other chunks' code, copies of the safe libraries, a view of the layout file that reaches
-- its views and items but not the machine, and a few emu members. Its top level, the coroutines
-- it makes and the callbacks it registers share one budget of instructions and a share of memory.
local layout = {}

local LIMIT = 100000000 -- instructions for the script's top level
local CALLBACK_LIMIT = 10000000 -- instructions for each call of one of its callbacks

local function copy(library)
	local result = {}
	for name, value in pairs(library) do
		result[name] = value
	end
	return result
end

-- A table the script can read and call but not change, so nothing it plants reaches others.
local function readonly(target)
	return setmetatable({}, {
		__index = target,
		__call = function(_, ...) return target(...) end,
		__newindex = function() error("attempt to change a read-only table", 2) end,
		__metatable = false,
	})
end

-- What a layout needs of its file: the views with their items, the resolve-tags callback, and
-- of the device only its tag and the outputs its items follow.
local function restricted(file)
	local output = {
		get_value = function(_, name) return manager.machine.output:get_value(name) end,
		get_indexed_value = function(_, name, index) return manager.machine.output:get_indexed_value(name, index) end,
	}
	return readonly({
		views = file.views,
		set_resolve_tags_callback = function(_, callback) file:set_resolve_tags_callback(callback) end,
		device = readonly({ tag = file.device.tag, output = readonly(output) }),
	})
end

local function environment(file, sandbox)
	local env = {}
	for _, name in ipairs({ "assert", "error", "ipairs", "next", "pairs", "pcall", "print", "rawequal", "rawget",
			"rawlen", "rawset", "select", "tonumber", "tostring", "type", "xpcall", "_VERSION" }) do
		env[name] = _G[name]
	end
	-- Only tables' metatables: strings share one, and the engine's objects keep theirs.
	local real_getmetatable, real_setmetatable = getmetatable, setmetatable
	env.getmetatable = function(value)
		if type(value) ~= "table" then
			return nil
		end
		return real_getmetatable(value)
	end
	-- A finaliser would run whenever the collector does, outside any budget.
	env.setmetatable = function(value, metatable)
		if type(metatable) == "table" and rawget(metatable, "__gc") ~= nil then
			error("layout scripts may not set __gc", 2)
		end
		return real_setmetatable(value, metatable)
	end
	-- Only text chunks, and only into the script's own environment.
	env.load = function(chunk, name)
		return load(chunk, name, "t", env)
	end
	for _, name in ipairs({ "string", "table", "math", "utf8", "coroutine" }) do
		env[name] = copy(_G[name])
	end
	-- Every coroutine the script makes counts against its budget.
	local create, resume = coroutine.create, coroutine.resume
	env.coroutine.create = function(f)
		local co = create(f)
		sandbox:watch(co)
		return co
	end
	local function unwrap(ok, ...)
		if ok then
			return ...
		end
		local err = ...
		error(err, type(err) == "string" and 2 or 0)
	end
	env.coroutine.wrap = function(f)
		local co = env.coroutine.create(f)
		return function(...) return unwrap(resume(co, ...)) end
	end
	env.file = restricted(file)
	env.emu = readonly({
		render_bounds = readonly(emu.render_bounds),
		render_color = readonly(emu.render_color),
		attotime = readonly(emu.attotime),
		print_verbose = emu.print_verbose,
		print_error = emu.print_error,
		print_info = emu.print_info,
		print_debug = emu.print_debug,
	})
	env._G = env
	return env
end

local function run(file, script)
	local sandbox = emu.layout_sandbox(LIMIT, CALLBACK_LIMIT)
	local chunk, err = load(script, "=layout", "t", environment(file, sandbox))
	if not chunk then
		return err
	end
	return sandbox:run(chunk)
end

function layout.startplugin()
	emu.register_callback(function(file, script)
		if not script then
			return
		end
		local err = run(file, script)
		if err then
			emu.print_error(string.format("[LUA ERROR] in layout script: %s", err))
		end
	end, "layout")
end

return layout
