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

local model = runfile('model_commands')
model.build()

-- ---------------------------------------------------------------------------
-- The state.

local surface_keywords = {
    'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF', 'THI', 'DE0', 'DE1', 'DP0', 'DP1', 'DP2', 'CUY',
    'CONY', 'CUX', 'CONX', 'NRAD', 'EP0', 'EP1', 'REPOS', 'RDY', 'RDX', 'GLA', 'MGL', 'GLS1', 'GLS2', 'BIR', 'UNX',
    'UNY', 'UNZ', 'RFR', 'IGNR', 'DOE', 'FLM', 'SBS', 'TFD', 'USE_JM', 'JM', 'APDZ', 'AUT_APE', 'APE', 'MX_APE',
    'OPEN', 'DX', 'DY', 'SZX', 'SZY', 'ROT', 'GP0', 'GP1', 'EFL', 'MAG'}
local field_keywords, wavelength_keywords, setting_keywords = model.field_keywords, model.wavelength_keywords,
                                                              model.setting_keywords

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
-- The checks. `records` mirrors the undo stack: each record holds the state
-- before and after its command, learnt on the way when the record is older
-- than the fuzzing.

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
        local c = model.choose()
        return c[2], c[3]() or false
    end
end

for i = 1, replay and math.huge or actions do
    step = i
    local name, args = next_action()
    if not name then break end
    if args ~= false then
        local label = args and model.describe(name, args) or name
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
