print(pcall(p.read_u8)) print(pcall(p.read_u8, nil, 1)) print(pcall(p.read_u8, p, {}))
print(pcall(input.code_to_token, input, 5)) print(pcall(render.texture_alloc)) print(pcall(emu.bitmap_argb32, {}))
print(pcall(emu.palette)) print(pcall(emu.render_bounds, 1)) print(pcall(function() render.ui_target = 1 end))
print(pcall(emu.render_texture)) print(pcall(emu.render_texture.new))
