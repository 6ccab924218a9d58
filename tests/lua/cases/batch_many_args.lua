-- Batch mode: a script of many arguments gets them all, in order (a call
-- naming each of them would need more registers than Lua has).
local n = select('#', ...)
assert(n == 300, 'argument count ' .. n)
local all = {...}
for i = 1, n do assert(all[i] == 'a' .. i and arg[i] == all[i], 'argument ' .. i) end
assert(arg[n + 1] == nil)
io.write('many args ok\n')
