local m = manager.machine
local p = m.devices[':palette']
p:set_pen_indirect(2, 6) p:indirect_color(9)
local r = m.devices[':regs'].state
r.R8.value = 300 r.WIDE.value = -1 r.FRAME.value = 1
local s = m.screens[':screen'] s:pixels() s:pixel(319, 239) s:draw_box(0, 0, 400, 300, 0xffffffff, 0)
emu.register_frame_done(function() s:draw_text('center', 0, 'x') end)
local it = emu.item(m.devices[':dev'].items['0/m_words']) it:write(9, 1) it:read_block(0, 2^64)
m.cassettes[':cass'].motor_state = true m.cassettes[':cass']:reverse()
m.slots[':slot'].options.card.default_bios = 1
m.natkeyboard:post("it's")
emu.keypost("a'b\\")
m.output:set_value('led0', 0/0) m.parameters:add(':regs:mode', nil)
m:buffer_load('garbage')
emu.wait(1e-3)
