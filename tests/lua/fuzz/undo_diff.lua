-- The differential undo check: random model commands over a built lens (one
-- seed in six the default system made degenerate, an NSIN surface at S 2 and
-- its field at the rim of what traces; one in three a singlet behind an entry
-- port (its object, or its stop), at a finite distance and at infinity, with
-- an exit port at the image or before it, ports the commands move; the others
-- the undo fuzzer's lens made
-- richer: films on two faces, a non-sequential surface, a reaction across the
-- lists, cost parameters, the chief-ray iteration off, a tie to the paraxial
-- image at zoom 2 and a user ray; the undo fuzzer's commands, film layers,
-- non-sequential surfaces, cost parameters, the aiming switches, design-mode
-- Solver runs whose costs call commands, NSIN surfaces, fields near the rim,
-- second ties and the zoom operations over reactions among them), with undo
-- and redo interleaved and some commands undone at the end, then the state
-- written as text; a fresh program that runs only the commands still applied
-- writes its state too, and the two must be the same to the last digit. The
-- state is every listing at every zoom position, `get` of every parameter,
-- the reference-ray status and switches, the first order, the spot figures of
-- every field at every zoom position, the cost parameters and the outcome of
-- one fixed Solver run from the state (so that the order in which a run takes
-- the variables counts). User rays are outside undo: the recording adds some
-- now and then, and the state leaves them out.
-- After one action in EVERY (and at the end) the recording also compares the
-- derived data (system_state's `derived`: ref_status, the first order of
-- every zoom position, every automatic aperture and thickness) with those of
-- a rebuild of the system from its parameters alone (qv___rebuild_derived),
-- which leaves them as they are when they agree, and every zoom position with
-- the system dezoomed to it (system_state's `positions_differ`: the first
-- order, ref_status, the spots and the cost's slots of the position against
-- those of sys_dezoom(z), undone at once). One seed in six starts from a zoom
-- lens whose positions differ in what the stop's beam is (the pupil, the
-- object distance, the fields, the stop itself), and the commands include
-- zooms and sets of those families.
--   vireloth undo_diff.lua record SEED ACTIONS STATE APPLIED [EVERY]
--       runs the actions, writes the state to STATE and the commands still
--       applied to APPLIED, the lens's name first, then one a line
--       ("name {arguments}"); a rebuild that differs ends the run with the
--       difference and every action so far;
--   vireloth undo_diff.lua replay APPLIED STATE
--       runs the lines of APPLIED over the lens (each must succeed) and
--       writes the state;
--   vireloth undo_diff.lua actions FILE
--       runs the actions a difference lists (in FILE: the lens's name, then
--       one a line), each followed by the rebuild comparison, and compares
--       the zoom positions with the lens dezoomed to them at the end.
-- run_undo_diff.sh runs the first two and compares.
local mode = arg[1]
local model = runfile('model_commands')
local whole = runfile('system_state')
local random = math.random
local function pick(t) return t[random(#t)] end

local try = whole.try

-- The variables of the design, each as (id, zoom position).
local function variables()
    local out = {}
    for _, id in ipairs(get_variator_ids(true)) do
        for z = 1, num_zooms() do
            local ok, variable = pcall(is_variable, id, z)
            if ok and variable then out[#out + 1] = {id, z} end
        end
    end
    return out
end

-- A cost of the design for the runs: a bowl about the values the variables
-- had when it was made, each variable weighed by its own identity, so that a
-- run's path follows the order it takes them in. Cheap beside the built-in
-- cost: the runs' time goes into the updates of the trial points.
local function bowl()
    local centre = {}
    for _, v in ipairs(variables()) do centre[v[1] .. ' @' .. v[2]] = get(v[1], v[2]) end
    return function()
        local c = 1
        for _, v in ipairs(variables()) do
            local key = v[1] .. ' @' .. v[2]
            local x0 = centre[key] or 0
            local d = get(v[1], v[2]) - x0 - 0.01 * (1 + #key % 3) * (1 + math.abs(x0))
            c = c + (1 + #key % 5 + v[2]) * 1e4 * d * d / (1 + x0 * x0)
        end
        return c
    end
end

-- One Solver run over the design from the state, its cost and the variables
-- it leaves.
local function fixed_run()
    local s = Solver.new()
    s:set_verbose(false)
    s:set_max_eval(15)
    s:set_cost(bowl())
    local t = {'fixed run ' .. try(s)}
    for _, v in ipairs(variables()) do t[#t + 1] = '  ' .. v[1] .. ' @' .. v[2] .. ' ' .. try(get, v[1], v[2]) end
    return table.concat(t, '\n')
end

local function state()
    local t = {whole.state(), 'cost params ' .. try(get_cost_params)}
    for z = 1, num_zooms() do
        for f = 1, num_of('F') do t[#t + 1] = 'spot F ' .. f .. ' Z ' .. z .. ' ' .. try(spot_data, {f = f, z = z}) end
    end
    t[#t + 1] = fixed_run()
    return table.concat(t, '\n')
end

local function write(path, s)
    local file = assert(io.open(path, 'w'))
    file:write(s, '\n')
    file:close()
end

-- The lenses a sequence starts from: the rich lens, or the default system
-- made degenerate (an NSIN surface at S 2, the field at the rim of what its
-- rays trace through) with the user's glass and film, a variable and two zoom
-- positions.
local rim_angle = 21.363876440758006
-- The user's glass and film the commands name, and the listings' settings, as
-- the rich lens has them.
local function with_user_media()
    ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
    add_film({film = 'AR', layers = {{'FZ', 0.1}}})
    list_all(true)
    qv___set_numeric_precision(17)
end
-- A singlet behind the stop of the default system, the object at the
-- distance given, the rear face that far from the image; the entry port the
-- surface given (the object when none is).
local function port_singlet(distance, rear, entry)
    set('THI S 1', distance)
    set('THI S 2', 5)
    ins_surf('S 3', {rdy = 40, thi = 4, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 4', {rdy = -40, thi = rear})
    set('P_VAL', 8)
    ins_fld(2, {y = 5})
    change_surf(entry or 'S 1', 'NSIN')
end
local lenses = {
    -- A relay at three positions: the pupil, a finite object distance, the
    -- fields and their vignetting zoomed, the stop zoomed too.
    zoom = function()
        set('THI S 1', 400)
        local rows = {{-150, 2, 'N-BK7|SCHOTT'}, {150, 10}, {22.01359, 3.25896, 'N-SK16|SCHOTT'},
                      {-435.76044, 6.00755}, {-22.21328, 0.99997, 'F2|SCHOTT'}, {20.29192, 4.75041},
                      {79.68360, 2.95208, 'N-SK16|SCHOTT'}, {-18.39533, 42.20778}}
        for i, r in ipairs(rows) do ins_surf('S ' .. (i + 1), {rdy = r[1], thi = r[2], glass = r[3]}) end
        set_stop(7)
        del('S 10')
        set('P_VAL', 8)
        set('FTYP', 'HEIGHT')
        ins_fld(2, {y = 20})
        ins_fld(3, {y = 30})
        ins_wl(2, 0.45)
        set_zooms(3)
        for _, k in ipairs({'THI S 1', 'THI S 3', 'P_VAL', 'Y F 2', 'VYP F 3', 'WT F 2'}) do zoom(k) end
        set('THI S 1', 250, 2)
        set('THI S 1', 900, 3)
        set('THI S 3', 20, 2)
        set('P_VAL', 10, 3)
        set('Y F 2', 10, 3)
        set('VYP F 3', 0.3, 2)
        set('WT F 2', 2, 3)
        zoom_stop()
        set_stop(6, 3)
        vary('CUY S 2')
        with_user_media()
    end,
    rich = function()
        model.build()
        set('FLM S 2', 'AR')
        set('FLM S 6', 'AR')
        ins_surf('N 1', {rdy = 10})
        set_reaction('Y F 2', 'THI S 3', 2, 1)
        set_cost_params({grid = 6, wtxy = {1, 2}})
        iterate_all_chiefs(false)
        zoom('THI S 7')
        pim_reaction(true, 2)
        add_ray{pos = {0, 1}}
    end,
    rim = function()
        ins_surf('S 2', 'NSIN')
        set('Y F 1', rim_angle)
        set_zooms(2)
        vary('THI S 2')
        with_user_media()
    end,
    -- The exit port the image; the object at 60 mm at zoom 1, at infinity at
    -- zoom 2.
    port = function()
        port_singlet(60, 30)
        change_surf('S 5', 'NSOUT')
        set_zooms(2)
        zoom('THI S 1')
        set('THI S 1', 1e10, 2)
        vary('THI S 4')
        with_user_media()
    end,
    -- The object at infinity, the stop after it the entry port, an exit
    -- port before the image.
    far = function()
        port_singlet(1e10, 25, 'S 2')
        ins_surf('S 5', {thi = 8, type = 'NSOUT'})
        set_zooms(2)
        vary('THI S 4')
        with_user_media()
    end,
}
local lens
local function build() lenses[lens]() end

-- What a run's cost may do at one of its calls: each kind of command.
local fy = {{glass = 'FY'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}}}
local edits = {
    set = function() set('THI S 4', get('THI S 4') + 0.25) end,
    ins_surf = function() ins_surf('S 4', {rdy = 200, thi = 1}) end,
    del = function() del('S ' .. (num_of('S') - 2)) end,
    change_surf = function() change_surf('S 3', 'CONIC') end,
    scale_lens = function() scale_lens(1.25) end,
    set_cost_params = function() set_cost_params({grid = 8, lat_clr = false}) end,
    set_label = function() set_label('S 2', 'run') end,
    set_tol = function() set_tol('THI S 4', 0.05) end,
    add_film = function() add_film({film = 'HR', layers = {{'FZ', 0.3}}}) end,
    ins_myglass = function() ins_myglass(fy[1], fy[2]) end,
    vary = function() vary('CUY S 4') end,
    freeze = function() freeze('CUY S 2') end,
    blank = function() blank() end,
    rebuilt = function()
        blank()
        build()
    end,
    zoom = function() zoom('CUY S 4') end,
    ins_zoom = function() ins_zoom(1) end,
    undo = function() undo() end,
}
local edit_kinds = {}
for k in pairs(edits) do edit_kinds[#edit_kinds + 1] = k end
table.sort(edit_kinds)
for _, k in ipairs({'none', 'constant', 'nan'}) do edit_kinds[#edit_kinds + 1] = k end

-- A design-mode run as one line of the replay: COBYLA over the design's
-- variables with at most n evaluations of the bowl (of the built-in cost for
-- the kind "none"), whose call number `at` does the edit of the kind (a
-- constant cost ends at the start; "nan" makes every call from `at` on fail,
-- so that the run keeps its start).
local extra = {}
function extra.design_run(kind, at, n)
    local s = Solver.new()
    s:set_verbose(false)
    s:set_max_eval(n)
    local calls = 0
    local cost = kind == 'none' and get_cost or bowl()
    s:set_cost(function()
        calls = calls + 1
        if calls == at and edits[kind] then pcall(edits[kind]) end
        if kind == 'nan' and calls >= at then return 0 / 0 end
        if kind == 'constant' then return 1 end
        return cost()
    end)
    return s:solve()
end

local function named(name) return extra[name] or _G[name] end

local function n_surface() return random(math.max(num_of('N'), 1)) end
-- The film layers' thicknesses, with the undo fuzzer's commands but touch,
-- whose perturbations follow the program's random numbers, and the families
-- those leave out.
local commands = {
    {1, 'set', function() return {pick({'THI AR L 1', 'THI HR L 1'}), pick({0.1, 50, 1e5, 3e6}), random(num_zooms())} end},
    {0.4, 'ins_surf', function()
        return num_of('N') < 3 and {'N ' .. random(num_of('N') + 1), {rdy = pick({10, -20, 0})}} or nil
    end},
    {1, 'set', function()
        local k = pick({'REPOS', 'REPOS', 'X', 'Z', 'ALPHA', 'CUY', 'THI', 'GLS2', 'FLM', 'IGNR'})
        local v = ({REPOS = {'BASIC', 'NONE'}, GLS2 = {'N-BK7|SCHOTT', 'FZ'}, FLM = {'AR', ''}, IGNR = {true, false}})[k]
        return {k .. ' N ' .. n_surface(), v and pick(v) or pick({0, 1, 2.5, -3}), random(num_zooms())}
    end},
    {0.3, 'del', function() return {'N ' .. n_surface()} end},
    {0.3, 'change_surf', function() return {'N ' .. n_surface(), pick({'SPHERE', 'CONIC'})} end},
    {0.4, 'set_glb_ref', function()
        return {pick({'S', 'N'}) .. ' ' .. random(num_of('S')), 'S ' .. random(num_of('S'))}
    end},
    {0.5, 'set_reaction', function()
        local f = pick({'X', 'Y'}) .. ' F ' .. random(num_of('F'))
        local s = pick({'THI', 'CUY', 'X'}) .. ' S ' .. random(num_of('S'))
        local a, b = f, s
        if random() < 0.5 then a, b = s, f end
        return {a, b, pick({1, 2, -0.5}), pick({0, 1}), random(num_zooms()), random(num_zooms())}
    end},
    {0.5, 'set_cost_params', function()
        return {{grid = pick({4, 6, 8}), sym = pick({'NONE', 'ROT', 'YZ'}), wtxy = {pick({1, 2}), 1},
                 lat_clr = random() < 0.5}}
    end},
    {0.4, 'iterate_all_chiefs', function() return {random() < 0.5} end},
    {0.3, 'iterate_marginals', function() return {random() < 0.5} end},
    {1.5, 'design_run', function()
        local n = pick({0, 4, 10})
        return {pick(edit_kinds), random(1, 12), n}
    end},
}
for _, c in ipairs(model.commands) do
    if c[2] ~= 'touch' then commands[#commands + 1] = c end
end
-- The families whose derived data once depended on the way to the state:
-- NSIN surfaces, fields at the rim of what traces, a second tie to the
-- image, the zoom operations over reactions and ties, the global references
-- and the primary wavelength.
local function inner_surface() return 'S ' .. random(2, math.max(num_of('S') - 1, 2)) end
for _, c in ipairs({
    {0.5, 'ins_surf', function() return num_of('S') < 11 and {inner_surface(), 'NSIN'} or nil end},
    {0.3, 'change_surf', function() return {inner_surface(), 'NSIN'} end},
    {0.8, 'set', function()
        return {pick({'Y', 'X'}) .. ' F ' .. random(num_of('F')),
                pick({rim_angle, rim_angle + 1e-9, rim_angle - 1e-3, 20, 30}), random(num_zooms())}
    end},
    {0.6, 'pim_reaction', function() return {true, random(num_zooms())} end},
    {0.5, 'copy_zoom', function() return {random(num_zooms()), random(num_zooms())} end},
    {0.3, 'sys_dezoom', function() return {random(num_zooms())} end},
    {0.3, 'del_zoom', function() return {random(num_zooms())} end},
    {0.3, 'ins_zoom', function() return num_zooms() < 4 and {random(num_zooms() + 1)} or nil end},
    {0.5, 'set_reaction', function()
        local k = pick({'CUY', 'THI'})
        return {k .. ' S ' .. random(num_of('S')), k .. ' S ' .. random(num_of('S')), pick({1, -1, 0.5}),
                pick({0, 1}), random(num_zooms()), random(num_zooms())}
    end},
    {0.3, 'set_glb_ref', function() return {'S ' .. random(num_of('S')), 'S ' .. random(num_of('S'))} end},
    {0.3, 'set_pwl', function() return {random(num_of('W')), random(num_zooms())} end},
    -- The zoomed families that move the stop's beam, at random positions.
    {0.6, 'zoom', function()
        return {pick({'P_VAL', 'PUPIL', 'THI S 1', 'FTYP', 'Y F ' .. random(num_of('F')), 'VYM F ' .. random(num_of('F')),
                      'WT F ' .. random(num_of('F')), 'WL W ' .. random(num_of('W')), 'GLS2 ' .. inner_surface(),
                      'FLM ' .. inner_surface(), 'IGNR ' .. inner_surface(), 'Y ' .. inner_surface()})}
    end},
    {0.8, 'set', function()
        local k = pick({'P_VAL', 'P_VAL', 'PUPIL', 'THI S 1', 'VYP', 'VYM', 'WT'})
        local v = ({P_VAL = {2, 6, 12, 0.05}, PUPIL = {'EPD', 'ONA', 'STP'}, ['THI S 1'] = {150, 700, 1e10},
                    VYP = {0, 0.2, 0.5}, VYM = {0, 0.3}, WT = {0.5, 1, 3}})[k]
        local id = (k == 'VYP' or k == 'VYM' or k == 'WT') and (k .. ' F ' .. random(num_of('F'))) or k
        return {id, pick(v), random(num_zooms())}
    end},
    {0.4, 'set_stop', function() return {random(2, math.max(num_of('S') - 1, 2)), random(num_zooms())} end},
    {0.2, 'zoom_stop', function() return {} end},
    {0.2, 'zoom_pwl', function() return {} end},
}) do
    commands[#commands + 1] = c
end

-- The ports moved: the object, the image or a surface between them made an
-- entry or an exit port or a plain surface again, exit ports inserted.
for _, c in ipairs({
    {0.6, 'change_surf', function()
        return {pick({'S 1', 'S ' .. num_of('S'), inner_surface()}), pick({'NSIN', 'NSOUT', 'SPHERE'})}
    end},
    {0.3, 'ins_surf', function()
        return num_of('S') < 11 and {inner_surface(), pick({'NSOUT', {type = 'NSOUT', thi = 2, rdy = -60}})} or nil
    end},
}) do
    commands[#commands + 1] = c
end

if mode == 'replay' then
    for line in io.lines(arg[2]) do
        if not lens then
            lens = assert(line:match('^lens (%a+)$'), 'replay: no lens line')
            build()
            goto next
        end
        local name, args = line:match('^(%S+) (.*)$')
        if not name then goto next end
        local ok, err = pcall(named(name), table.unpack(assert(load('return ' .. args))()))
        if not ok then error('replay: ' .. line .. ' failed: ' .. tostring(err), 0) end
        ::next::
    end
    write(arg[3], state())
    return 0
end

-- The actions a failed comparison lists (a file: the lens's name, then one
-- action a line), each followed by the rebuild comparison, then the zoom
-- positions against the lens dezoomed to them; prints the first difference.
if mode == 'actions' then
    local lines = io.lines(arg[2])
    lens = lines()
    build()
    local step = 0
    for line in lines do
        local name, args = line:match('^(%S+) (.*)$')
        step = step + 1
        pcall(named(name), table.unpack(assert(load('return ' .. args))()))
        local now = whole.derived()
        qv___rebuild_derived()
        local fresh = whole.derived()
        if now ~= fresh then
            print('action ' .. step .. ' (' .. line .. '): ' .. whole.first_difference(now, fresh))
            return 1
        end
    end
    local d = whole.positions_differ()
    if d then
        print('after the actions: ' .. d)
        return 1
    end
    print('no difference')
    return 0
end

assert(mode == 'record', 'undo_diff.lua record SEED ACTIONS STATE APPLIED [EVERY] | replay APPLIED STATE | actions FILE')
local seed, actions, every = tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[6] or 1)
math.randomseed(seed)
lens = ({[0] = 'rim', [2] = 'zoom', [4] = 'port', [5] = 'far'})[seed % 6] or 'rich'
build()

-- `records` mirrors the undo stack (each record the line of its command),
-- `kept` holds the applied commands that left the stack at its bottom.
local records, current, kept = {}, 0, {}
local function count_records()
    local count = 0
    for line in qv___get_undo_listing():gmatch('[^\n]+') do
        if line:sub(1, 1) == ' ' and line ~= ' \t\t<---' then count = count + 1 end
    end
    return count
end
-- The lens's own records are below every random one: they count as applied
-- to both programs, which both build the lens.
local base = count_records()
for i = 1, base do records[i] = false end
current = base

-- Every action so far, as a line of the replay ("undo {}" for an undo).
local done = {}

local function push(line)
    for i = #records, current + 1, -1 do records[i] = nil end
    records[#records + 1] = line
    if #records > 13 then
        local oldest = table.remove(records, 1)
        if oldest then kept[#kept + 1] = oldest end
    end
    current = #records
end

local function run(name, args)
    local line = model.describe(name, args)
    -- A push onto a full stack with nothing to redo would not show in the
    -- listing: a change of a weight, undone, leaves a record to redo.
    if #records == 13 and current == 13 then
        local marker = {'WT W 1', get('WT W 1') + 1}
        set(table.unpack(marker))
        push(model.describe('set', marker))
        undo()
        done[#done + 1] = model.describe('set', marker)
        done[#done + 1] = 'undo {}'
        current = current - 1
    end
    local listing = qv___get_undo_listing()
    if pcall(named(name), table.unpack(args, 1, #args)) and qv___get_undo_listing() ~= listing then push(line) end
end

-- The lens's own records are never undone.
local function undo_one()
    if current > 0 and records[current] and pcall(undo) then
        current = current - 1
        return true
    end
end

-- The commands still applied, as the replay runs them.
local function applied_lines()
    local applied = {}
    for _, line in ipairs(kept) do applied[#applied + 1] = line end
    for i = 1, current do
        if records[i] then applied[#applied + 1] = records[i] end
    end
    return applied
end

-- After every action the derived data must be those of a rebuild of the
-- system from its parameters (which leaves them as they are when they are).
local function check_rebuild(step, what)
    local now = whole.derived()
    qv___rebuild_derived()
    local fresh = whole.derived()
    if now ~= fresh then
        error(string.format('undo diff: seed %d, action %d (%s): the derived data differ from a rebuild, %s\n' ..
                            'actions:\n%s\n%s', seed, step, what, whole.first_difference(now, fresh),
                            lens, table.concat(done, '\n')), 0)
    end
end

-- Every zoom position against the system dezoomed to it; each comparison's
-- sys_dezoom, undone, is a record to redo, as the stack holds it.
local positions_compared = 0
local function check_positions(step, what)
    if num_zooms() > 1 then positions_compared = positions_compared + num_zooms() end
    local d = whole.positions_differ(function(z)
        push(model.describe('sys_dezoom', {z}))
        current = current - 1
        done[#done + 1] = model.describe('sys_dezoom', {z})
        done[#done + 1] = 'undo {}'
    end)
    if d then
        error(string.format('undo diff: seed %d, action %d (%s): a zoom position differs from the lens dezoomed to ' ..
                            'it, %s\nactions:\n%s\n%s', seed, step, what, d, lens, table.concat(done, '\n')), 0)
    end
end

for step = 1, actions do
    local r = random()
    local what
    if r < 0.25 then
        if undo_one() then what = 'undo {}' end
    elseif r < 0.37 then
        if pcall(redo) then
            current = current + 1
            what = 'redo {}'
        end
    elseif r < 0.38 then
        -- No command: the user rays are outside undo and outside the state.
        local ray = {pos = {0, pick({0, 0.5, 1})}, w = random(num_of('W')), z = random(num_zooms())}
        pcall(add_ray, ray)
        what = model.describe('add_ray', {ray})
    else
        local c = model.choose(commands)
        local args = c[3]()
        if args then
            run(c[2], args)
            what = model.describe(c[2], args)
        end
    end
    if what then done[#done + 1] = what end
    if what and (seed + step) % every == 0 then
        check_rebuild(step, what)
        check_positions(step, what)
    end
end
-- Some more undone at the end.
for _ = 1, random(0, current) do undo_one() end
check_rebuild(actions, 'the undos at the end')
check_positions(actions, 'the undos at the end')

local applied = applied_lines()
write(arg[4], state())
write(arg[5], 'lens ' .. lens .. '\n' .. table.concat(applied, '\n'))
io.stderr:write(string.format('undo diff: seed %d, %d actions, %d commands applied, %d zoom positions compared with ' ..
                                'the lens dezoomed to them\n', seed, actions, #applied, positions_compared))
return 0
