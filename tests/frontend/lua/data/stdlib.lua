-- Prints the behaviour of the standard libraries and of lfs and zlib as one text; run by Lua's
-- own CLI and by the engine, both must give the same bytes. `folder` names a tree the test made
-- (a file "a.txt" of 5 bytes, a folder "sub" with "b.bin" of 300 bytes), `packed` a file
-- compressed by Python's zlib.compress of the text "zelk " repeated 50 times.
local out = {}
local function put(...)
	local t = table.pack(...)
	for i = 1, t.n do t[i] = tostring(t[i]) end
	out[#out + 1] = table.concat(t, " ")
end

put("bit32", bit32.band(0xff, 0x0f), bit32.bor(1, 2), bit32.lshift(1, 31), bit32.bnot(0))
local proxy = setmetatable({}, { __ipairs = function(t)
	return function(_, i) if i < 3 then return i + 1, (i + 1) * 10 end end, t, 0
end })
for i, v in ipairs(proxy) do put("ipairs", i, v) end
put("division", 7 // 2, 7 / 2, -7 // 2, 7 % -3, 2^53 + 1 == 2^53, math.type(3 // 1), math.type(3.0 // 1))
put("format", string.format("%g %.17g %5.2f", 0.1, 0.1, 3.14159))
put("utf8", utf8.char(72, 228, 8364, 128512), utf8.len("häß€"), #utf8.char(128512))
for p, c in utf8.codes("aé") do put("code", p, c) end
local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
put("coroutine", coroutine.resume(co, 1))
put("coroutine", coroutine.resume(co, 5))
put("coroutine", coroutine.status(co), coroutine.resume(co))
put("error", pcall(function() return nothing.field end))
put("error", type(select(2, pcall(error, { code = 1 }))))
put("error", select(2, pcall(error, "plain", 0)))

local lfs = require("lfs")
local names = {}
for name in lfs.dir(folder) do
	if name ~= "." and name ~= ".." then names[#names + 1] = name end
end
table.sort(names)
put("dir", table.concat(names, ","))
put("attr", lfs.attributes(folder .. "/a.txt", "size"), lfs.attributes(folder .. "/a.txt", "mode"))
put("attr", lfs.attributes(folder .. "/sub/b.bin").size, lfs.attributes(folder .. "/sub").mode)
put("attr", lfs.attributes(folder .. "/missing"))

local zlib = require("zlib")
local text = string.rep("zelk ", 50)
local deflated = zlib.deflate()(text, "finish")
put("zlib", #text, #deflated < #text, zlib.inflate()(deflated) == text)
local f = io.open(packed, "rb")
local data = f:read("a")
f:close()
put("zlib", zlib.inflate()(data) == text)
return table.concat(out, "\n") .. "\n"
