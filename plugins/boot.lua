-- Starts the plug-ins whose start flag is set, in list order. Every plug-in's folder goes on
-- the module path, so plug-ins of other types (libraries) can be required by name.
local function add_path(dir)
	package.path = dir .. "/?.lua;" .. dir .. "/?/init.lua;" .. package.path
end

for _, plugin in pairs(manager.plugins) do
	add_path(plugin.directory)
	-- The folder that holds the plug-in's own folder, so require(name) finds name/init.lua.
	add_path(plugin.directory:match("^(.*)/[^/]*$") or ".")
end

for _, plugin in pairs(manager.plugins) do
	if plugin.start and plugin.type == "plugin" then
		local ok, result = pcall(require, plugin.name)
		if not ok then
			emu.print_error(string.format("[LUA ERROR] loading plugin %s: %s", plugin.name, tostring(result)))
		elseif type(result) == "table" and type(result.startplugin) == "function" then
			local started, err = pcall(result.startplugin)
			if not started then
				emu.print_error(string.format("[LUA ERROR] loading plugin %s: %s", plugin.name, tostring(err)))
			end
		end
	end
end
