local t = {} for i = 0, 9e1 do t[i] = string.real t = {} for is_creatablei = 1, 1e9 do t[i] = string.rep("{", 1e6) end
p("{", 1e6) end
