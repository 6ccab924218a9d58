-- Batch mode: the script gets exactly its own arguments; options are dropped.
local a, b = ...
assert(a == 'a' and b == 'b', 'script arguments')
assert(select('#', ...) == 2)
assert(arg[0] == 'batch_args.lua', 'arg[0] is the script as typed')
assert(arg[1] == 'a' and arg[2] == 'b' and arg[3] == nil)
assert(arg[-1] == qv___approotpath .. 'vireloth', 'arg[-1] is the program path')
assert(qv___approotpath:sub(-1) == '/')
io.write('args ok\n')
return 3
