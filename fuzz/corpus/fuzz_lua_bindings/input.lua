local c = input:code_from_token('KEYCODE_A') print(input:code_to_token(c), input:code_name(c), input:code_pressed(c))
print(input:seq_to_tokens(input:seq_from_tokens('keycode_a or not keycode_b default bogus')))
local s = emu.input_seq() s:set_default() print(s.is_valid, s.is_default, input:seq_name(s), pcall(emu.input_seq, 5))
local cp = input:switch_code_poller() cp:reset() print(cp:poll()) local sp = input:axis_sequence_poller() sp:start(s) print(sp:poll(), sp.sequence.length)
for k, v in pairs(input.device_classes) do print(k, v.enabled, #v.devices) end
