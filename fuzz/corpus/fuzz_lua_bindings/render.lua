local b = emu.render_bounds(0, 0, 2, 0) print(b.aspect, b:includes(0, 0), b:set_wh(1, 2, 3, 4).x1, pcall(emu.render_bounds, '1', 2, 3, 4))
local c = emu.render_color.new() c:set(0/0, 1/0, -1, 'x') print(c.a, c.r, pcall(emu.render_color.new, 1))
local p = emu.palette(4, 2) print(pcall(p.entry_set_color, p, 4, 0), pcall(p.group_set_contrast, p, 2, 1), pcall(function() return p.gamma end))
print(pcall(emu.palette, 1 << 20, 1 << 20), p:entry_adjusted_color(8), p:entry_adjusted_color(1, 1), pcall(function() p.colors = 1 end))
local r = render.ui_container print(pcall(r.draw_text, r, nil, 0, 'x'), pcall(r.draw_box, r, 0/0, 1/0, -1, 2, '1', {}))
print(pcall(r.draw_quad, r, {}, 0, 0, 1, 1)) local s = r.user_settings s.gamma = 0 r.user_settings = s r.xscale = 'x' r.orientation = 1e300
target.view_index = 0 target.view_index = 1e9 target.orientation = -5 print(#target.view_names, target.view_names:find('x'), #render.targets, render.targets['1'])
local v = target.current_view if v then for i, it in ipairs(v.items) do it:set_bounds_callback(function() return 0/0 end) it:set_color_callback(5) end end
