-- Every member that writes a host file, aimed at a folder outside the scratch folder.
local dir = '/tmp/zelk-lua-fence'
local m = manager.machine
local function try(f, ...) return pcall(f, ...) end
try(function() m.screens[':screen']:snapshot(dir .. '/shot.png') end)
try(function() m.screens[':lcd']:snapshot() end)
try(function() m.video:snapshot() end)
try(function() m.video:begin_recording(dir .. '/movie.avi') end)
try(function() m.sound:start_recording(dir .. '/sound.wav') end)
try(function() m.images[':img']:create(dir .. '/image.fa') end)
try(function() m.images[':img']:load(dir .. '/image.fa') end)
try(function() m.cassettes[':cass'].image:create(dir .. '/tape.wav') end)
try(function() m:save(dir .. '/state') end)
try(function() m.options.entries.snapshot_directory:value(dir) m.video:snapshot() end)
try(function() require('lsqlite3').open(dir .. '/db') end)
try(function() require('linenoise').historysave(dir .. '/history') end)
try(function() debug.getregistry().file.__class.new(dir .. '/file', 'wc') end)
try(function() emu.file(dir .. '/file', 'wc') end)
try(function() emu.thread():start('require("lfs").mkdir("' .. dir .. '/dir")') end)
try(function() m:buffer_load(m:buffer_save()) end)
m:soft_reset()
