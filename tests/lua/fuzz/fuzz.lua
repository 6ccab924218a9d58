-- Random calls of every Matrix method and metamethod, the transforms, the
-- shell functions and the model commands (items, parameters, wavelengths,
-- fields, zoom positions, tolerances, undo, glasses and films, the state
-- queries and repos_matrix, blank and lens scaling), with arguments of every
-- Lua type, each call protected.
--   vireloth fuzz.lua SEED CALLS BOUND_MB
-- Returns 0 when every call came back (with a result or an error) and the
-- peak resident size stayed under the bound; a crash or a hang is seen by the
-- caller. VRL_FUZZ_TRACE=1 writes each call to standard error before it runs.
local seed, calls, bound = tonumber(arg[1]) or 1, tonumber(arg[2]) or 1000, tonumber(arg[3]) or 2000
local pcall, type, select, tostring, math, string, coroutine, debug, io, os =
    pcall, type, select, tostring, math, string, coroutine, debug, io, os
local unpack = table.unpack
local trace = os.getenv('VRL_FUZZ_TRACE')
math.randomseed(seed)
local random = math.random
io.output('/dev/null')  -- the listings of the shell functions

local max, min = math.maxinteger, math.mininteger
local function pick(t) return t[random(#t)] end

local numbers = {0, 1, 2, 3, 7, -1, -2, 0.5, 2.0, -0.0, 1 / 0, -1 / 0, 0 / 0, max, min, 2 ^ 53, 1e308,
                 1 << 40, 1 << 62, 3.5}
local strings = {'', 'size', 'get', '1', 'x', '.', '..', '/', '\0', string.rep('a', 300), '__gc', '__index',
                 'no_such_folder_q', 'vireloth_setup', '%s%d', 'qv___x'}
local hostile_mt = {
    __index = function() error('hostile __index') end,
    __newindex = function() error({'hostile __newindex'}) end,
    __len = function() error('hostile __len') end,
    __tostring = function() error('hostile __tostring') end,
    __call = function() error('hostile __call') end,
    __gc = function() error('hostile __gc') end,
    __name = 'Hostile',
}
local functions = {
    function(...) return ... end,
    function(x) return x end,
    function() error('raised') end,
    function() error({code = 1}) end,
    function() return 'text' end,
    function(x) return (tonumber(x) or 0) * 2 end,
    function() coroutine.yield(1) end,
}

local function fresh_matrix()
    local shapes = {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 2}, {1, 4}, {4, 1}, {0, 3}, {3, 0}, {0, max}, {max, 0},
                    {5, 5}}
    local s = pick(shapes)
    local ok, m = pcall(Matrix.new, s[1], s[2])
    if not ok then return Matrix.new(1, 1) end
    local r, c = m:size()
    if r * c > 0 and r * c < 100 then
        for i = 1, r do for j = 1, c do m:set(i, j, random(-3, 3) + (random() < 0.1 and 0 / 0 or 0)) end end
    end
    return m
end

local matrices = {}
for i = 1, 24 do matrices[i] = fresh_matrix() end

local function tables()
    local k = random(9)
    if k == 1 then return {} end
    if k == 2 then return {1, 2, 3} end
    if k == 3 then return {{1, 2}, {3, 4}} end
    if k == 4 then return {{1}, {2, 3}} end
    if k == 5 then return {{{1}}} end
    if k == 6 then return {1, 'x'} end
    if k == 7 then return setmetatable({1, 2}, hostile_mt) end
    if k == 8 then return setmetatable({}, {__call = function() return 1 end}) end
    return {sym = 1, [1] = pick(matrices)}
end

local function value()
    local k = random(20)
    if k <= 6 then return pick(matrices) end
    if k <= 10 then return pick(numbers) end
    if k <= 12 then return pick(strings) end
    if k <= 14 then return tables() end
    if k == 15 then return pick(functions) end
    if k == 16 then return random() < 0.5 end
    if k == 17 then return nil end
    if k == 18 then
        local ok, row = pcall(function() return pick(matrices)[1] end)
        return ok and row or nil
    end
    if k == 19 then return coroutine.create(pick(functions)) end
    return io.stdout
end

local methods = {'size', 'set', 'get', 'to_table', 'clone', 'plus', 'minus', 'mul', 'dotmul', 'div', 'dotdiv',
                 'transpose', 't', 'concat', 'diag', 'det', 'pow', 'inverse', 'dotpow', 'svd', 'lstsq', 'apply',
                 'scalar', 'sum', 'exp', 'log', 'sin', 'cos', 'tan', 'asin', 'acos', 'atan', 'sinh', 'cosh', 'tanh',
                 'asinh', 'acosh', 'atanh', 'abs'}
local metamethods = {'__index', '__newindex', '__tostring', '__add', '__sub', '__unm', '__mul', '__div', '__pow',
                     '__concat', '__gc'}
local shell = {'cd', 'ls', 'pwd', 'add_path', 'del_path', 'list_paths', 'find_a_path', 'qualify_filename',
               'check_globals', 'runfile'}
local shell_functions = {}
for _, name in ipairs(shell) do shell_functions[name] = _G[name] end
local commands = {'del', 'num_of', 'set_label', 'get_label', 'ordinal', 'set', 'get', 'zoom', 'dezoom', 'is_zoomed',
                  'set_reaction', 'del_reaction', 'is_reacting', 'reaction_source', 'vary', 'freeze', 'is_variable',
                  'set_tol', 'get_tol', 'del_tol', 'is_tolerating', 'list', 'ins_wl', 'set_pwl', 'get_pwl',
                  'zoom_pwl', 'dezoom_pwl', 'is_pwl_zoomed', 'ins_fld', 'undo', 'redo', 'pause_undo',
                  'unpause_undo', 'list_undostack', 'get_cores', 'set_cores', 'list_all',
                  'qv___set_numeric_precision', 'qv___dezoom', 'qv___set_reaction', 'qv___list',
                  'num_zooms', 'set_zooms', 'ins_zoom', 'del_zoom', 'sys_dezoom', 'copy_zoom', 'display_zoom',
                  'qv___get_zoomed_listing', 'qv___get_reactors_listings', 'qv___get_variables_listing',
                  'get_variator_ids', 'qv___get_tols_listing', 'touch', 'scale_tols',
                  'ins_myglass', 'del_myglass', 'list_glass_info', 'get_glass_info', 'list_myglasses',
                  'list_loaded_glasses', 'add_catalog_glass', 'remove_glass_catalog', 'qv___add_catalog_table',
                  'air_index', 'qv___air_index', 'get_medium', 'add_film', 'del_film', 'list_films', 'stack_calc',
                  'kind_of', 'active_prms', 'prm_state', 'active_userglass_recipies', 'all_userglass_z1_recipies',
                  'all_films_z1_recipies', 'global_ref_map', 'stop_surface_list', 'repos_matrix',
                  'qv___repos_matrix', 'blank', 'scale_lens'}
-- The glass and film commands take description tables and names.
local described = {ins_myglass = true, del_myglass = true, list_glass_info = true, get_glass_info = true,
                   add_catalog_glass = true, remove_glass_catalog = true, add_film = true, del_film = true,
                   stack_calc = true}
local sellmeier = {1.03961212, 0.231792344, 1.01046945, 0.006, 0.02, 103.56, 0.3, 2.5}
local descriptions = {
    {glass = 'FZ', density = 2.5}, {glass = 'fz|', cost = 1}, {glass = 'AIR'}, {glass = ''}, {Density = 1},
    setmetatable({glass = 'FZ'}, hostile_mt), {glass = 'GR', grin = 'radial'},
    {dispersion = 'sellmeier', dispersion_data = sellmeier}, {dispersion = 'gas'}, {dndt_data = {1, 2, 3}},
    {dispersion_data = {{0.3, 2}, {1.5, 1.5}, {0.1, 0.1}}}, {alpha = 'interpolate', alpha_data = {{0, 0.4}, {1, 0.9}}},
    {film = 'FZ', layers = {{'AIR', 10}, {'N-BK7|SCHOTT', 5}}}, {film = 'FZ2', layers = {{'FZ', 1e9}}},
    {film = 'FZ3', layers = setmetatable({{'AIR', 1}}, hostile_mt)}, {film = 'FZ', layers = {{'AIR', 1 / 0}}},
    {film = 'FZ', substrate = 'N-SF6|SCHOTT', angs = {0, 30, 89.9, 90, 1 / 0, 0 / 0, -1e308}},
    {film = 'FZ', substrate = 'AU|METAL', medium = 'N-BK7|SCHOTT', angs = setmetatable({}, hostile_mt)},
    {film = 'FZ2', substrate = 'FZ', medium = 'fz|CAT', z = max, w = min},
    {film = 'FZ', substrate = 'AIR', w = 2, angs = {{1, 2}, {}, {3}}},
    'FZ', 'fz|cat', 'CAT', 'N-SF6|SCHOTT', 'SCHOTT', 'METAL', 'FZ2', 'AIR'}
local command_functions = {}
for _, name in ipairs(commands) do command_functions[name] = _G[name] end
-- Item and parameter addresses, good and bad.
local ids = {'Y F 1', 'X F 2', 'WT F 1', 'VYP F 3', 'F 1', 'F', 'F 0', 'F -1', 'F 26', "F 'a'", "Y F 'a'",
             'WL W 1', 'WT W 2', 'W 1', 'W', 'TEM', 'PRE', 'RH', 'FTYP', 'PUPIL', 'P_VAL', 'POL_PLANE',
             'POL_STATE', 'USE_XZ', 'FOCAL_MODE', 'D', 'THI AR L 1', 'AR L', 'L', 'S 1', 'THI S 2', 'G 1',
             'NIL F 1', 'X F 99999999999', 'X Y Z W V', '', '  ', 'a', 'RDY F 1', 'JM F 1', 'GLS1 F 1'}
local home = qualify_filename('.')
local probe = Matrix.new(1, 1)
local matrix_methods = {}
for _, name in ipairs(methods) do matrix_methods[name] = probe[name] end
local meta = debug.getmetatable(probe)
local operators = {
    function(a, b) return a + b end, function(a, b) return a - b end, function(a, b) return a * b end,
    function(a, b) return a / b end, function(a, b) return a ^ b end, function(a, b) return a .. b end,
    function(a) return -a end, function(a, b) return a[b] end,
    function(a, b, c) a[b] = c end, function(a, b, c) return a[b][c] end, function(a) return tostring(a) end,
}

-- One random call: its function and its arguments.
local function choose()
    local k = random(100)
    local f, name
    if k <= 45 then
        name = pick(methods)
        f = matrix_methods[name]
    elseif k <= 55 then
        name = pick(metamethods)
        f = meta[name]
    elseif k <= 70 then
        name = 'operator'
        f = pick(operators)
    elseif k <= 76 then
        name = random() < 0.5 and 'dft' or 'idft'
        f = math[name]
    elseif k <= 80 then
        name = 'Matrix.new'
        f = Matrix.new
    elseif k <= 86 then
        name = pick(shell)
        f = shell_functions[name]
    else
        -- A model command: addresses first, then small numbers, most of the time.
        name = pick(commands)
        f = command_functions[name]
        local n = random(0, 6)
        local args = {}
        for i = 1, n do
            local r = random()
            if i <= 3 and r < 0.6 and described[name] then args[i] = pick(descriptions)
            elseif i <= 2 and r < 0.6 then args[i] = pick(ids)
            elseif r < 0.7 then args[i] = random(0, 4)
            else args[i] = value() end
        end
        return name, f, args, n
    end
    local n = random(0, 4)
    if random(200) == 1 then n = random(100, 3000) end
    local args = {}
    -- A receiver first, most of the time.
    for i = 1, n do args[i] = (i == 1 and random() < 0.7) and pick(matrices) or value() end
    return name, f, args, n
end

local errors, done = 0, 0
local function note(ok, ...)
    if not ok then errors = errors + 1 return end
    for i = 1, select('#', ...) do
        local r = select(i, ...)
        if type(r) == 'userdata' and getmetatable(r) == 'Matrix' and random() < 0.3 then
            matrices[random(#matrices)] = r
        end
    end
end

for i = 1, calls do
    local name, f, args, n = choose()
    if trace then io.stderr:write(i, ' ', name, ' ', n, '\n') end
    if random(10) == 1 then
        -- Inside a coroutine.
        local co = coroutine.create(function() return f(unpack(args, 1, n)) end)
        note(coroutine.resume(co))
    else
        note(pcall(f, unpack(args, 1, n)))
    end
    done = done + 1
    -- Matrices that grew (in-place joins) or were destroyed are replaced.
    for j = 1, #matrices do
        local ok, r, c = pcall(matrix_methods.size, matrices[j])
        if not ok or (r * c > 4096) or r > 1e6 and c > 0 or c > 1e6 and r > 0 then matrices[j] = fresh_matrix() end
    end
    if i % 500 == 0 then
        command_functions.unpause_undo()
        shell_functions.check_globals(false)
        pcall(shell_functions.cd, home)
        collectgarbage()
    end
end

shell_functions.check_globals(false)
local peak = 0
for line in io.lines('/proc/self/status') do
    local kb = line:match('^VmHWM:%s*(%d+)')
    if kb then peak = tonumber(kb) // 1024 end
end
io.stderr:write(string.format('fuzz: seed %d, %d calls, %d errors, peak %d MB (bound %d MB)\n', seed, done,
                              errors, peak, bound))
return peak <= bound and 0 or 1
