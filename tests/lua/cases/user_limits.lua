-- The list "What it does not do" of README.md, line by line, through the real
-- program (user_limits.sh checks the lines about the process: arguments,
-- Ctrl-C, files). Each section names the line it checks.
local check = runfile('case_helpers')
local fails, recorded = check.fails, check.recorded

-- Calls f(i) for i = 1, 2, ... until it fails: then count() must be `want`
-- and the error `message`.
local function fills_up_to(want, message, count, f)
    for i = 1, 1000 do
        local ok, err = pcall(f, i)
        if not ok then
            assert(count() == want, message .. ': ' .. count())
            assert(err == message, 'got: ' .. tostring(err) .. ', want: ' .. message)
            return
        end
    end
    error('no limit met: ' .. message)
end

-- ==== Sizes: 100 surfaces a list, 25 zoom positions, wavelengths and fields,
-- 169 user rays a wavelength and zoom position, 20 films, 100 layers a film ====
fills_up_to(100, ' S : Max limit reached!', function() return num_of('S') end,
            function() ins_surf('S 2', 'SPHERE') end)
fills_up_to(100, ' N : Max limit reached!', function() return num_of('N') end,
            function() ins_surf('N 1', 'SPHERE') end)
blank()
fails('Max zooms limitted to 25!', set_zooms, 26)
set_zooms(25)
fails('Max zooms limit of 25 reached!', ins_zoom, 1)
blank()
fills_up_to(25, ' W : Max limit reached!', function() return num_of('W') end,
            function(i) ins_wl(i + 1, 0.5 + i / 1000) end)
fills_up_to(25, ' F : Max limit reached!', function() return num_of('F') end,
            function(i) ins_fld(i + 1, {y = i / 10}) end)
fills_up_to(169, 'User ray count limit already reached!', function() return num_of_user_rays(1) end,
            function(i) add_ray({pos = {0, i / 1000}, w = 1}) end)
add_ray({pos = {0, 0}, w = 2})  -- another wavelength has its own 169
assert(num_of_user_rays(2) == 1)
blank()
fills_up_to(20, 'Cannot add more films, maximum supported films is 20!', function() return #all_films_z1_recipies() end,
            function(i) add_film({film = 'F' .. i, layers = {{'N-BK7|SCHOTT', 100}}}) end)
blank()
local layers = {}
for i = 1, 101 do layers[i] = {'N-BK7|SCHOTT', 10} end
fails('L L : Max limit reached!', add_film, {film = 'L', layers = layers})
layers[101] = nil
add_film({film = 'L', layers = layers})

-- ==== Undo reaches back 13 records, no further ====
blank()
for i = 1, 20 do set('THI S 1', i) end
local undone = 0
while pcall(undo) do undone = undone + 1 end
assert(undone == 13 and get('THI S 1') == 7, undone .. ' undos, THI S 1 ' .. get('THI S 1'))

-- ==== One cost type only ====
fails('Unknown cost function: RMS_WAVEFRONT', set_cost_params, {type = 'RMS_WAVEFRONT'})
set_cost_params({type = 'spot_size'})
assert(get_cost_params().type == 'SPOT_SIZE')

-- ==== No global optimisation; LD_SLSQP, GD_STOGO, GD_STOGO_RAND; LD_MMA and equalities; no more equalities than variables ====
runfile('cooke_triplet')
vary('CUY S 2')
for _, name in ipairs({'GN_DIRECT_L', 'GN_CRS2_LM', 'GN_ISRES', 'GN_ESCH', 'G_MLSL_LDS'}) do
    local s = Solver.new(name)
    fails(name .. ' needs finite bounds on every variable, which a Solver cannot set: choose LN_COBYLA, ' ..
          'LN_BOBYQA or AUGLAG!', s.solve, s)
    s:set_cost(function(x, g) return x[1][1] ^ 2 end)
    fails('Solver does not support gradients!', s.solve, s, Matrix.new(1, 1))
    local a = Solver.new('AUGLAG')
    fails(name .. ' cannot be a local algorithm: choose LN_COBYLA, LN_BOBYQA, LD_MMA or LD_CCSAQ!',
          a.set_local_solver, a, name)
end
for _, name in ipairs({'LD_SLSQP', 'GD_STOGO', 'GD_STOGO_RAND'}) do
    fails('Unknown algorithm: ' .. name .. ' (the algorithms are LN_COBYLA, LN_BOBYQA, LD_MMA, LD_CCSAQ, AUGLAG, ' ..
          'GN_DIRECT_L, GN_CRS2_LM, GN_ISRES, GN_ESCH, G_MLSL_LDS)', Solver.new, name)
end
local mma = Solver.new('LD_MMA')
mma:set_verbose(false)
mma:set_cost(function(x, g) if g then g[1][1] = 2 * x[1][1] end return x[1][1] ^ 2 end)
fails('LD_MMA takes no equality constraints!', mma.add_eq, mma,
      function(x, g) if g then g[1][1] = 1 end return x[1][1] - 1 end, 'e', 0)
-- No more equality constraints than variables: CUY S 2 and CUY S 3 under three.
vary('CUY S 3')
local three = Solver.new()
for k = 1, 3 do three:add_eq(function() return get('CUY S 2') - k end, 1e-9) end
fails('3 equality constraints on 2 variables: at most as many as the variables!', three.solve, three)
freeze('CUY S 3')

-- ==== No gradient-based algorithm over the design ====
for _, name in ipairs({'LD_MMA', 'LD_CCSAQ'}) do
    local s = Solver.new(name)
    fails('Start point needed for gradient based Solver!', s.solve, s)
end

-- ==== A matrix-mode run is no undo step ====
-- A run whose cost sets THI S 7 at every evaluation: each set is a record of
-- its own, so one undo gives the last trial but one, not the lens before the run.
local thi7 = get('THI S 7')
local matrix = Solver.new('LD_MMA')
matrix:set_verbose(false)
local evaluations = 0
matrix:set_cost(function(x, g)
    evaluations = evaluations + 1
    if g then g[1][1] = 2 * (x[1][1] - 1) end
    set('THI S 7', 40 + x[1][1])
    return (x[1][1] - 1) ^ 2
end)
assert(recorded(matrix.solve, matrix, Matrix.new(1, 1)), 'the cost\'s sets are recorded')
assert(evaluations > 13 and math.abs(get('THI S 7') - 41) < 1e-6, 'the cost moved THI S 7')
undo()
assert(get('THI S 7') ~= thi7 and math.abs(get('THI S 7') - 41) < 1e-3, 'one undo is one of the cost\'s sets')

-- ==== User rays are outside undo ====
blank()
for _, call in ipairs({{add_ray, {pos = {0, 1}}}, {add_ray, {pos = {0, 2}}}, {del_ray, 1, 1},
                       {reset_user_rays}}) do
    assert(not recorded(table.unpack(call)), 'a user-ray command pushed a record')
end
add_ray({pos = {0, 1}})
blank()
assert(num_of_user_rays(1) == 0, 'blank empties the user rays')
undo()
assert(num_of_user_rays(1) == 0, 'the undo of blank brings no user ray back')

-- ==== scale_lens leaves glasses, gradient-index profiles, films, gratings'
-- pitch and tolerances ====
blank()
cooke_triplet.build()
ins_myglass({glass = 'FISH', grin = 'MAX_EYE'},
            {dispersion = 'SELLMEIER', dispersion_data = {1.03961212, 0.231792344, 1.01046945, 0.00600069867,
                                                          0.0200179144, 103.560653, 0.3, 2.5}})
set('GP1 G 1', 2)
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})
set('FLM S 2', 'AR')
set_tol('THI S 3', 0.1)
set('DOE S 8', 'LINEAR')
set('DE1 S 8', 0.01)
local function kept()
    return table.concat({get('GLS2 S 2'), get('GLS2 S 4'), get('GP1 G 1'), get('THI AR L 1'),
                         get_tol('THI S 3'), get('DE1 S 8')}, ' ')
end
local before, thi, rdy, pupil = kept(), get('THI S 3'), get('RDY S 2'), get('P_VAL')
scale_lens(2, {system = true})
assert(kept() == before, kept() .. ' | ' .. before)
assert(get('THI S 3') == 2 * thi and get('RDY S 2') == 2 * rdy and get('P_VAL') == 2 * pupil, 'lengths scaled')

-- ==== A catalogue glass is not found without its catalogue; the catalogue
-- holds 643 glasses: SCHOTT 157, OHARA 222, CDGM 259, fused silica, calcium
-- fluoride, silver, gold and aluminium ====
blank()
fails('GLS2: N-BK7 for S 2 : glass not found!', set, 'GLS2 S 2', 'N-BK7')
set('GLS2 S 2', 'n-bk7|schott')
assert(get('GLS2 S 2') == 'N-BK7|SCHOTT')
local per_catalogue, others = {}, {}
for name in qv___list_loaded_glasses():gmatch('[^\n]+') do
    local catalogue = name:match('|(.*)$')
    if catalogue then per_catalogue[catalogue] = (per_catalogue[catalogue] or 0) + 1 end
    if catalogue == 'MISC' or catalogue == 'METAL' then others[#others + 1] = name end
end
assert(per_catalogue.SCHOTT == 157 and per_catalogue.OHARA == 222 and per_catalogue.CDGM == 259)
assert(table.concat(others, ' ') == 'AG|METAL AL|METAL AU|METAL CAF2|MISC FUSED_SILICA|MISC', table.concat(others, ' '))

-- ==== A glass has no index outside the range of its formula ====
-- (standard error gets a line for each glass without an index: user_limits.err)
blank()
cooke_triplet.build()
set('WL W 1', 0.3)
fails("index: no index of S 2 at W 1: 0.3 µm is outside N-SK16|SCHOTT's range 0.31–2.5 µm", index, 'S 2', 1)
fails('First order properties were not estimated!', first_order)
set('WL W 1', 0.366)
assert(index('S 2', 1) > 1.6 and first_order().F2 > 0, 'an index and first order at 0.366 um')

-- ==== The catalogue's glasses absorb nothing: the makers' internal
-- transmittances are not loaded (S-BSM21|OHARA has an index beyond the end of
-- its maker's table, 0.9 um) ====
set('GLS2 S 2', 'S-BSM21|OHARA')
set('WL W 1', 1.5)
assert(index('S 2', 1) > 1.5 and first_order().F2 > 0, 'S-BSM21 at 1.5 um')
set('GLS2 S 2', 'N-SK16|SCHOTT')
set('WL W 1', 0.5875618)
-- (each glass listed is refreshed at every change of the wavelengths from now on)
for name in qv___list_loaded_glasses():gmatch('[^\n]+') do
    if name:match('|SCHOTT$') or name:match('|OHARA$') or name:match('|CDGM$') then
        local info = qv___list_glass_info(name)
        assert(info:find('Sellmeier Dispersion', 1, true) and info:find(' Ordinary Absorber', 1, true), name)
    end
end

-- ==== No field heights with an object at infinity ====
set('WL W 1', 0.5875618)
set('FTYP', 'HEIGHT')
assert(qv___ref_status():find('Error: field height not compatible with large object distance.', 1, true))
set('FTYP', 'ANGLE')
assert(not qv___ref_status():find('Error', 1, true))

-- ==== The object and image cannot be deleted, nor the stop ignored ====
fails('Cannot delete object or image surface!', del, 'S 1')
fails('Cannot delete object or image surface!', del, 'S ' .. num_of('S'))
fails('Ignore flag cannot be set on a stop surface!', set, 'IGNR S ' .. get_stop(), true)

-- ==== A stop inside a non-sequential region blocks no ray ====
-- The default system, a plane 1 mm after the object: of a grid of 10 the stop
-- keeps the 44 rays inside its circle; with the plane an entry port the stop
-- lies inside the region, and all 100 reach the image. The port as the stop
-- clips as the plane does.
blank()
ins_surf('S 2', {thi = 1})
assert(spot_data().rays == 44)
change_surf('S 2', 'NSIN')
assert(spot_data().rays == 100)
assert(qv___ref_status():find('Error: the stop S 3 lies inside the non-sequential region for zoom 1, where it ' ..
                              'blocks no ray: a ray outside its circle passes it by', 1, true))
set_stop(2)
local clipped = spot_data().rays
assert(clipped < 100 and not qv___ref_status():find('Error', 1, true))
change_surf('S 2', 'SPHERE')
assert(spot_data().rays == clipped)
for _ = 1, 5 do undo() end

-- ==== No wave optics: no MTF, PSF or wavefront map among the commands ====
for name, value in pairs(_G) do
    local n = name:lower()
    assert(type(value) ~= 'function' or not (n:find('mtf') or n:find('psf') or n:find('wavefront')), name)
end

-- ==== Nothing is drawn: get_scene returns the lens as a table ====
local scene = get_scene({})
assert(type(scene.lathes) == 'table' and type(scene.rays) == 'table' and type(scene.curves) == 'table')

-- ==== LN_BOBYQA takes no constraint, LD_MMA and LD_CCSAQ no equality ====
local function constraint() return 0 end
for _, case in ipairs({{'LN_BOBYQA', 'add_eq', 'LN_BOBYQA takes no equality constraints!'},
                       {'LN_BOBYQA', 'add_ineq', 'LN_BOBYQA takes no inequality constraints!'},
                       {'LD_MMA', 'add_eq', 'LD_MMA takes no equality constraints!'},
                       {'LD_CCSAQ', 'add_eq', 'LD_CCSAQ takes no equality constraints!'}}) do
    local s = Solver.new(case[1])
    fails(case[3], s[case[2]], s, constraint, 'c', 0)
end

-- ==== AUGLAG under an equality can end with it unmet; COBYLA holds it ====
-- The README's singlet under its constraint EFL 50 mm (standard error gets
-- AUGLAG's report: user_limits.err).
local function singlet()
    blank()
    set('THI S 1', 1e10)
    ins_surf('S 2', {rdy = 51.68, thi = 4, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 3', {rdy = -51.68, thi = 48})
    set_stop(2)
    del('S 4')
    set('P_VAL', 10)
    set('WL W 1', 0.5875618)
    ins_wl(2, 0.4861327)
    ins_wl(3, 0.6562725)
    ins_fld(2, {y = 5})
    vary('CUY S 2')
    vary('CUY S 3')
    vary('THI S 3')
end
local efl, kept, evaluations, outcome = {}, {}, {}, {}
for _, name in ipairs({'AUGLAG', 'LN_COBYLA'}) do
    singlet()
    local s = Solver.new(name)
    s:set_verbose(false)
    if name == 'AUGLAG' then s:set_max_eval(500) end
    evaluations[name] = 0
    s:add_eq(function()
        evaluations[name] = evaluations[name] + 1
        return first_order().F2 - 50
    end, 'EFL 50 mm', 1e-6)
    outcome[name] = table.pack(select(2, s:solve()))
    efl[name] = first_order().F2
    kept[name] = get('CUY S 2') == 1 / 51.68 and get('CUY S 3') == -1 / 51.68 and get('THI S 3') == 48
end
assert(kept.AUGLAG and evaluations.AUGLAG > 500 and math.abs(efl.AUGLAG - 50.6681) < 1e-4,
       'AUGLAG: EFL ' .. efl.AUGLAG .. ' after ' .. evaluations.AUGLAG)
assert(outcome.AUGLAG.n == 2 and outcome.AUGLAG[1] == false and
       outcome.AUGLAG[2] == 'evaluation limit; a constraint is not met: EFL 50 mm : 0.6681 (tolerance 1e-06)',
       'AUGLAG: ' .. tostring(outcome.AUGLAG[2]))
assert(not kept.LN_COBYLA and math.abs(efl.LN_COBYLA - 50) < 1e-6, 'COBYLA: EFL ' .. efl.LN_COBYLA)
-- COBYLA meets it within its 1000 evaluations, and would go on.
assert(outcome.LN_COBYLA[1] == false and outcome.LN_COBYLA[2] == 'evaluation limit',
       'COBYLA: ' .. tostring(outcome.LN_COBYLA[2]))

-- ==== A Lua cost that freezes a variable ends the run, the system as it was ====
local cuy, thi = get('CUY S 2'), get('THI S 3')
local s = Solver.new()
s:set_verbose(false)
local calls = 0
s:set_cost(function()
    calls = calls + 1
    if calls == 3 then freeze('THI S 3') end
    return get_cost()
end)
fails('Number of values does not match the number of variables!', s.solve, s)
assert(get('CUY S 2') == cuy and get('THI S 3') == thi and is_variable('THI S 3'), 'the system as it was')

-- ==== User rays of a deleted wavelength or zoom position are dropped, and
-- undo does not bring them back ====
blank()
ins_wl(2, 0.6)
set_zooms(2)
add_ray({pos = {0, 1}, w = 2})
add_ray({pos = {0, 1}, z = 2})
assert(num_of_user_rays(2) == 1 and num_of_user_rays(1, 2) == 1)
del('W 2')
undo()
del_zoom(2)
undo()
assert(num_of_user_rays(2) == 0 and num_of_user_rays(1, 2) == 0, 'user rays came back')

-- ==== add_catalog_glass needs a catalogue name ====
local glass = {dispersion_data = {{0.4, 0.8}, {1.5, 1.5}}}
fails('Cannot add catalog glass, the catalog name is empty: X1!', add_catalog_glass, {glass = 'X1'}, glass, '')
assert(add_catalog_glass({glass = 'X1'}, glass, 'MINE'))
set('GLS2 S 2', 'x1|mine')

-- ==== remove_glass_catalog is refused while a glass of the catalogue is held
-- by a surface, a film or an undo record ====
local function held(name, glass_name)
    return 'Cannot remove glass catalog ' .. name .. ', ' .. glass_name ..
           ' is held by a surface, a film or an undo record!'
end
fails(held('MINE', 'X1|MINE'), remove_glass_catalog, 'MINE')      -- a surface
set('GLS2 S 2', 'AIR')
fails(held('MINE', 'X1|MINE'), remove_glass_catalog, 'MINE')      -- the undo record of the set
pause_undo()
assert(add_catalog_glass({glass = 'X2'}, glass, 'MINE2'))
set('GLS2 S 2', 'X2|MINE2')
unpause_undo()
blank()
fails(held('MINE2', 'X2|MINE2'), remove_glass_catalog, 'MINE2')   -- the undo record of blank
pause_undo()                                                      -- no record from here
add_film({film = 'C', layers = {{'H-ZF52|CDGM', 10}}})
fails(held('CDGM', 'H-ZF52|CDGM'), remove_glass_catalog, 'CDGM')  -- a film
del_film('C')
remove_glass_catalog('CDGM')
unpause_undo()
fails('GLS2: H-ZF52|CDGM for S 2 : glass not found!', set, 'GLS2 S 2', 'H-ZF52|CDGM')
-- A design-mode run, with recording paused too, whose cost lets the glass go.
pause_undo()
assert(add_catalog_glass({glass = 'X3'}, glass, 'MINE3'))
local thi, inside = get('THI S 2'), nil
set('GLS2 S 2', 'X3|MINE3')
vary('THI S 2')
local run = Solver.new()
run:set_verbose(false)
run:set_max_eval(5)
run:set_cost(function()
    if get('GLS2 S 2') ~= 'AIR' then
        set('GLS2 S 2', 'AIR')
        inside = select(2, pcall(remove_glass_catalog, 'MINE3'))
    end
    return (get('THI S 2') - thi - 1) ^ 2
end)
run:solve()
freeze('THI S 2')
set('THI S 2', thi)
remove_glass_catalog('MINE3')
unpause_undo()
assert(inside == held('MINE3', 'X3|MINE3'), inside)

-- ==== Film names cannot contain a blank ====
fails('Cannot add film, A R, name contains a blank!', add_film, {film = 'A R', layers = {{'AIR', 10}}})

-- ==== No thickness beyond 1e11 mm: set clamps, a tie keeps the thickness,
-- scale_lens refuses beyond 1e154 ====
blank()
set('THI S 2', 1e12)
assert(get('THI S 2') == 1e11, 'THI ' .. get('THI S 2'))
set('THI S 2', 1)
scale_lens(1e100, {system = false})   -- planes 1e100 long: no image distance a thickness can hold
pim_reaction(true)                    -- (standard error: user_limits.err)
assert(get('THI S 2') == 1e100 and qv___ref_status():find('out of range, the image distance is kept', 1, true))
blank()
scale_lens(1e150, {system = false})
assert(get('THI S 1') == 1e150)
undo()
fails('Scale Lens: scaled THI S 1 would be too large!', scale_lens, 1e155, {system = false})
