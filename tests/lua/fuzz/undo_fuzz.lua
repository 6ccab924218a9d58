-- Random model commands over a built lens (the Cooke triplet at several zoom
-- positions, with reactions, variables, tolerances, a glass and a film of the
-- user's), with undo and redo interleaved. The whole state (every listing at
-- every zoom position and every parameter `get` reads there) is compared:
--   after an undo: the state before the undone command;
--   after a redo:  the state after the redone command;
--   after a command that fails: the state before it, and no record pushed.
--   vireloth undo_fuzz.lua SEED ACTIONS BOUND_MB [REPLAY]
-- Returns 0 when every check held and the peak resident size stayed under the
-- bound; the first failed check is raised with the actions before it.
-- VRL_FUZZ_TRACE=1 writes each action to standard error before it runs, one
-- line each ("undo", "redo" or "name {arguments}"); a file of such lines given
-- as REPLAY runs those actions, with the same checks, in place of random ones.
local seed, actions, bound = tonumber(arg[1]) or 1, tonumber(arg[2]) or 300, tonumber(arg[3]) or 2000
local replay = arg[4]
local trace = os.getenv('VRL_FUZZ_TRACE')
math.randomseed(seed)
local random = math.random
local function pick(t) return t[random(#t)] end

runfile('cooke_triplet')  -- builds the lens and prints its report
set_zooms(3)
zoom('THI S 3')
set('THI S 3', 5.5, 2)
set('THI S 3', 6.5, 3)
zoom('CUY S 6')
set('CUY S 6', 0.013, 3)
set_reaction('THI S 5', 'THI S 3', 0.5, 2)
vary('CUY S 2')
vary('THI S 3', 2)
set_tol('THI S 6', 0.02)
set_tol('CUY S 6', 0.001, 3)
ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
add_film({film = 'AR', layers = {{'FZ', 0.1}}})
list_all(true)
qv___set_numeric_precision(17)

-- ---------------------------------------------------------------------------
-- The state.

local surface_keywords = {
    'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF', 'THI', 'DE0', 'DE1', 'DP0', 'DP1', 'DP2', 'CUY',
    'CONY', 'CUX', 'CONX', 'NRAD', 'EP0', 'EP1', 'REPOS', 'RDY', 'RDX', 'GLA', 'MGL', 'GLS1', 'GLS2', 'BIR', 'UNX',
    'UNY', 'UNZ', 'RFR', 'IGNR', 'DOE', 'FLM', 'SBS', 'TFD', 'USE_JM', 'JM', 'APDZ', 'AUT_APE', 'APE', 'MX_APE',
    'OPEN', 'DX', 'DY', 'SZX', 'SZY', 'ROT', 'GP0', 'GP1', 'EFL', 'MAG'}
local field_keywords = {'X', 'Y', 'WT', 'VXP', 'VXM', 'VYP', 'VYM'}
local wavelength_keywords = {'WL', 'WT'}
local setting_keywords = {'PUPIL', 'P_VAL', 'POL_PLANE', 'POL_STATE', 'USE_XZ', 'FOCAL_MODE', 'FTYP', 'TEM', 'PRE',
                          'RH'}

local function text(v)
    local t = type(v)
    if t == 'number' then return string.format('%.17g', v) end
    if t == 'table' then
        local parts = {}
        for i = 1, #v do parts[i] = text(v[i]) end
        return '{' .. table.concat(parts, ',') .. '}'
    end
    return tostring(v)
end

-- The result of a query, or its error text.
local function try(f, ...)
    local r = table.pack(pcall(f, ...))
    if not r[1] then return 'error ' .. tostring(r[2]) end
    local parts = {}
    for i = 2, r.n do parts[#parts + 1] = text(r[i]) end
    return table.concat(parts, ' ')
end

local function state()
    local t = {'zooms ' .. num_zooms(), qv___get_zoomed_listing(), qv___get_reactors_listings(),
               qv___get_variables_listing(), qv___get_tols_listing(), qv___list_myglasses(), qv___list_films(),
               qv___list_glb_refs(), 'stop zoomed ' .. tostring(is_stop_zoomed()),
               'pwl zoomed ' .. tostring(is_pwl_zoomed())}
    local surfaces, fields, waves = num_of('S'), num_of('F'), num_of('W')
    for z = 1, num_zooms() do
        display_zoom(z)
        t[#t + 1] = 'Z' .. z .. ' stop ' .. get_stop(z) .. ' pwl ' .. get_pwl(z)
        for _, list in ipairs({'S', 'F', 'W', 'D', 'N'}) do t[#t + 1] = qv___list(list) end
        for s = 1, surfaces do
            t[#t + 1] = 'S ' .. s .. ' ' .. get_label('S ' .. s)
            for _, k in ipairs(surface_keywords) do t[#t + 1] = try(get, k .. ' S ' .. s, z) end
        end
        for f = 1, fields do
            for _, k in ipairs(field_keywords) do t[#t + 1] = try(get, k .. ' F ' .. f, z) end
        end
        for w = 1, waves do
            for _, k in ipairs(wavelength_keywords) do t[#t + 1] = try(get, k .. ' W ' .. w, z) end
        end
        for _, k in ipairs(setting_keywords) do t[#t + 1] = try(get, k, z) end
    end
    display_zoom(1)
    return table.concat(t, '\n')
end

-- The undo stack as the listing shows it: the number of records and the
-- current one (0 before the first).
local function stack()
    local listing = qv___get_undo_listing()
    local count, current = 0, 0
    for line in listing:gmatch('[^\n]+') do
        if line == ' \t\t<---' then
            current = 0
        elseif line:sub(1, 1) == ' ' then
            count = count + 1
            if line:sub(-4) == '<---' then current = count end
        end
    end
    return count, current, listing
end

-- ---------------------------------------------------------------------------
-- The commands: random arguments, mostly valid, bounded sizes.

local max_surfaces, max_zooms, max_items = 11, 4, 4
local settable = {'FLM', 'NRAD', 'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF', 'THI', 'THI', 'THI', 'DE0', 'DP0',
                  'CUY', 'CUY', 'CONY', 'CUX', 'CONX', 'EP0', 'REPOS', 'RDY', 'RDX', 'GLS1', 'GLS1', 'GLS2', 'BIR',
                  'UNX', 'UNY', 'UNZ', 'RFR', 'IGNR', 'DOE', 'SBS', 'TFD', 'USE_JM', 'APDZ', 'AUT_APE', 'APE',
                  'MX_APE', 'OPEN', 'DX', 'DY', 'SZX', 'SZY', 'ROT', 'GP0', 'EFL', 'MAG'}
local zoomable = {'THI', 'THI', 'CUY', 'CONY', 'CUX', 'RDY', 'X', 'Y', 'ALPHA', 'GLS1', 'RFR', 'APE', 'SZX', 'EFL',
                  'AUT_APE', 'IGNR'}
local reacting = {'THI', 'CUY', 'CONY', 'X', 'Y', 'ALPHA', 'RDY', 'DX'}
local numbers = {0, 1, 2, 5, -1, 0.5, 0.02, -0.03, 10, 42.2, 1e-3, 90, 1e10}
local types = {'SPHERE', 'CONIC', 'TORIC', 'QCON', 'IDEAL'}
-- The values each kind of parameter takes; any other value now and then.
local glasses = {'N-BK7|SCHOTT', 'F2|SCHOTT', 'N-SK16|SCHOTT', 'AIR', 'FZ', 'FY'}
local values_of = {
    REPOS = {'NONE', 'BASIC', 'REVERSE', 'RETURN', 'BEND'}, FLM = {'AR', 'HR', ''},
    GLS1 = glasses, GLS2 = glasses,
    RFR = {'TRANSMIT', 'REFLECT', 'TIR_ONLY'},
    DOE = {'NONE', 'LINEAR', 'ZERNIKE'},
    APE = {'AUTO', 'CIR', 'ELL', 'REC', 'HEX'},
    IGNR = {true, false}, SBS = {true, false}, USE_JM = {true, false}, BIR = {true, false}, OPEN = {true, false},
    PUPIL = {'EPD', 'ONA', 'STP'}, POL_PLANE = {'COLLIMATED', 'RAYLOCAL'}, FOCAL_MODE = {'AFOCAL', 'FOCAL'},
    FTYP = {'ANGLE', 'HEIGHT'}, USE_XZ = {true, false},
}
local anything = {'AR', 'HR', 'NOPE', '', true, 0, -1, 1e300}
local function value(keyword)
    if random() < 0.1 then return pick(anything) end
    return pick(values_of[keyword] or numbers)
end
local function surface() return random(num_of('S')) end
local function zoom_pos() return random(num_zooms()) end
local function param(list) return pick(list) .. ' S ' .. surface() end
local function field_param() return pick(field_keywords) .. ' F ' .. random(num_of('F')) end

local commands = {
    {6, 'set', function()
        local r = random()
        local k, id
        if r < 0.7 then
            k = pick(settable)
            id = k .. ' S ' .. surface()
        elseif r < 0.85 then
            k = pick(field_keywords)
            id = k .. ' F ' .. random(num_of('F'))
        elseif r < 0.93 then
            k = pick(wavelength_keywords)
            id = k .. ' W ' .. random(num_of('W'))
        else
            k = pick(setting_keywords)
            id = k
        end
        return {id, value(k), zoom_pos()}
    end},
    {3, 'zoom', function() return {random() < 0.8 and param(zoomable) or field_param()} end},
    {2, 'dezoom', function() return {random() < 0.8 and param(zoomable) or field_param(), zoom_pos()} end},
    {2, 'set_reaction', function()
        local k = pick(reacting)
        local src = k .. ' S ' .. surface()
        local spos = zoom_pos()
        return {k .. ' S ' .. surface(), src, pick({1, -1, 0.5}), pick({0, 1, -2}), zoom_pos(), spos}
    end},
    {1, 'del_reaction', function() return {param(reacting), zoom_pos()} end},
    {1, 'vary', function() return {param(reacting), zoom_pos()} end},
    {1, 'freeze', function() return {param(reacting), zoom_pos()} end},
    {1, 'set_tol', function() return {param(reacting), pick({0.01, 0.1, 0, -1}), zoom_pos()} end},
    {1, 'del_tol', function() return {param(reacting), zoom_pos()} end},
    {1, 'set_label', function() return {'S ' .. surface(), pick({'A', 'B', 'lens', ''})} end},
    {1, 'ins_surf', function()
        if num_of('S') >= max_surfaces then return nil end
        local at = 'S ' .. random(2, num_of('S'))
        if random() < 0.5 then return {at, pick(types)} end
        return {at, {rdy = pick({30, -40, 0}), thi = pick({1, 2.5}), glass = pick({'N-BK7|SCHOTT', 'FZ', nil})}}
    end},
    {1, 'del', function()
        local r = random()
        if r < 0.6 then return num_of('S') > 4 and {'S ' .. surface()} or nil end
        if r < 0.8 then return {'F ' .. random(num_of('F'))} end
        return {'W ' .. random(num_of('W'))}
    end},
    {1, 'change_surf', function() return {'S ' .. surface(), pick(types)} end},
    {1, 'set_stop', function() return {surface(), zoom_pos()} end},
    {0.5, 'zoom_stop', function() return {} end},
    {0.5, 'dezoom_stop', function() return {zoom_pos()} end},
    {0.5, 'set_glb_ref', function() return {'S ' .. surface(), 'S ' .. surface()} end},
    {0.5, 'del_glb_ref', function() return {'S ' .. surface()} end},
    {1, 'ins_wl', function()
        return num_of('W') < max_items and {random(num_of('W') + 1), pick({0.45, 0.55, 0.7})} or nil
    end},
    {1, 'ins_fld', function()
        return num_of('F') < max_items and {random(num_of('F') + 1), {y = pick({5, 10, 17})}} or nil
    end},
    {1, 'set_pwl', function() return {random(num_of('W')), zoom_pos()} end},
    {0.5, 'zoom_pwl', function() return {} end},
    {0.5, 'dezoom_pwl', function() return {zoom_pos()} end},
    {1, 'set_zooms', function() return {random(1, max_zooms)} end},
    {1, 'ins_zoom', function() return num_zooms() < max_zooms and {random(num_zooms() + 1)} or nil end},
    {1, 'del_zoom', function() return {zoom_pos()} end},
    {1, 'copy_zoom', function() return {zoom_pos(), zoom_pos()} end},
    {0.5, 'sys_dezoom', function() return {zoom_pos()} end},
    {0.5, 'touch', function() return {} end},
    {0.5, 'scale_tols', function() return {pick({0.5, 2})} end},
    {0.5, 'ins_myglass', function()
        return {{glass = pick({'FZ', 'FY'})}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}}}
    end},
    {0.5, 'add_film', function() return {{film = pick({'AR', 'HR'}), layers = {{pick({'FZ', 'AIR'}), 0.2}}}} end},
    {0.3, 'del_film', function() return {pick({'AR', 'HR'})} end},
    {0.3, 'del_myglass', function() return {pick({'FZ', 'FY'})} end},
    {0.5, 'pim_reaction', function() return {random() < 0.7, zoom_pos()} end},
    {0.2, 'blank', function() return {} end},
    {0.3, 'scale_lens', function() return {pick({2, 0.5, 1.25})} end},
}
local total_weight = 0
for _, c in ipairs(commands) do total_weight = total_weight + c[1] end
local function choose()
    local w = random() * total_weight
    for _, c in ipairs(commands) do
        w = w - c[1]
        if w <= 0 then return c end
    end
    return commands[#commands]
end

-- ---------------------------------------------------------------------------
-- The checks. `records` mirrors the undo stack: each record holds the state
-- before and after its command, learnt on the way when the record is older
-- than the fuzzing.

-- A call as Lua text: name{arguments}, which replays it (see below).
local function literal(v)
    if type(v) == 'string' then return string.format('%q', v) end
    if type(v) == 'table' then
        local parts = {}
        for k, x in pairs(v) do
            parts[#parts + 1] = type(k) == 'number' and literal(x) or (k .. ' = ' .. literal(x))
        end
        return '{' .. table.concat(parts, ', ') .. '}'
    end
    if v ~= v then return '0 / 0' end
    return tostring(v)
end
local function describe(name, args)
    local parts = {}
    for i = 1, #args do parts[i] = literal(args[i]) end
    return name .. ' {' .. table.concat(parts, ', ') .. '}'
end

-- Two states are the same when every line is, to the last digit: derived data
-- (the automatic apertures, a thickness tied to the paraxial image) are a
-- function of the system alone, so they come back bit for bit as well.
local function same_line(a, b) return a == b end
local function same_state(a, b) return a == b end

local step, history = 0, {}
local function fail(what, got, want)
    local lines = {string.format('undo fuzz: seed %d, action %d: %s', seed, step, what), 'the last actions:'}
    for i = math.max(1, #history - 12), #history do lines[#lines + 1] = '  ' .. history[i] end
    if got and want then
        local i = 1
        local a, b = {}, {}
        for l in (got .. '\n'):gmatch('(.-)\n') do a[#a + 1] = l end
        for l in (want .. '\n'):gmatch('(.-)\n') do b[#b + 1] = l end
        while i <= math.max(#a, #b) and a[i] and b[i] and same_line(a[i], b[i]) do i = i + 1 end
        lines[#lines + 1] = string.format('first difference at line %d:\n  got:  %s\n  want: %s', i,
                                          tostring(a[i]), tostring(b[i]))
    end
    error(table.concat(lines, '\n'), 0)
end

local records, current = {}, 0
do
    local count, at = stack()
    for i = 1, count do records[i] = {} end
    current = at
end
local now = state()

local function expect(want, what)
    if want ~= nil and not same_state(now, want) then fail(what .. ' did not give the expected state', now, want) end
end

local function run_undo()
    local count_before = #records
    local ok, err = pcall(undo)
    local was = now
    now = state()
    if current == 0 then
        if ok then fail('undo with nothing to undo succeeded') end
        expect(was, 'a refused undo')
        return
    end
    if not ok then fail('undo failed: ' .. tostring(err)) end
    local r = records[current]
    if r.after == nil then r.after = was end
    expect(r.before, 'undo')
    r.before = now
    current = current - 1
    assert(count_before == #records)
end

local function run_redo()
    local ok, err = pcall(redo)
    local was = now
    now = state()
    if current == #records then
        if ok then fail('redo with nothing to redo succeeded') end
        expect(was, 'a refused redo')
        return
    end
    if not ok then fail('redo failed: ' .. tostring(err)) end
    local r = records[current + 1]
    if r.before == nil then r.before = was end
    expect(r.after, 'redo')
    r.after = now
    current = current + 1
end

local function pushed(before_count, before_current, before_listing)
    local count, at, listing = stack()
    if listing == before_listing then return false end
    if at ~= count then fail('the undo stack changed without a record on top:\n' .. listing) end
    return true
end

local function run_command(f, args)
    -- With the stack full and nothing to redo a push would not show in the
    -- listing: a change of a weight, undone, leaves a record to redo.
    local count, at, listing = stack()
    if count == 13 and at == count then
        local w = get('WT W 1')
        history[#history + 1] = '(set WT W 1 to ' .. (w + 1) .. ', then undo)'
        local before = now
        set('WT W 1', w + 1)
        now = state()
        table.remove(records, 1)
        records[#records + 1] = {before = before, after = now}
        run_undo()
        count, at, listing = stack()
    end
    local before = now
    local ok = pcall(f, table.unpack(args, 1, #args))
    now = state()
    local did_push = pushed(count, at, listing)
    if not ok then
        if did_push then fail('a failed command pushed a record') end
        expect(before, 'a failed command')
        return
    end
    if did_push then
        for i = #records, current + 1, -1 do records[i] = nil end
        records[#records + 1] = {before = before, after = now}
        if #records > 13 then table.remove(records, 1) end
        current = #records
    else
        expect(before, 'a command that pushed no record')
    end
end

-- The actions: random ones, or those of the replay file.
local next_action
if replay then
    local lines = io.lines(replay)
    next_action = function()
        local line = lines()
        if not line then return nil end
        local name, args = line:match('^(%S+) (.*)$')
        if not name then return line end
        return name, assert(load('return ' .. args))()
    end
else
    next_action = function()
        local r = random()
        if r < 0.25 then return 'undo' end
        if r < 0.37 then return 'redo' end
        local c = choose()
        return c[2], c[3]() or false
    end
end

for i = 1, replay and math.huge or actions do
    step = i
    local name, args = next_action()
    if not name then break end
    if args ~= false then
        local label = args and describe(name, args) or name
        history[#history + 1] = label
        if trace then io.stderr:write(label, '\n') end
        if name == 'undo' then
            run_undo()
        elseif name == 'redo' then
            run_redo()
        else
            run_command(_G[name], args)
        end
    end
end

local peak = 0
for line in io.lines('/proc/self/status') do
    local kb = line:match('^VmHWM:%s*(%d+)')
    if kb then peak = tonumber(kb) // 1024 end
end
io.stderr:write(string.format('undo fuzz: seed %d, %d actions, every state as expected, peak %d MB (bound %d MB)\n',
                              seed, step, peak, bound))
return peak <= bound and 0 or 1
