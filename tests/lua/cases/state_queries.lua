-- The state queries through the real program on a lens of three zoom
-- positions with reactions, variables, tolerances, a zoomed stop, a user glass,
-- a film on a surface and global references: the tables they return, every
-- refusal with its text, that none of them changes anything, and recipes that
-- rebuild a glass and a film.
local check = runfile('case_helpers')
local fails = check.fails

-- A table in a fixed form (keys sorted), for comparing and for messages.
local function dump(v)
    if type(v) ~= 'table' then return type(v) == 'string' and string.format('%q', v) or tostring(v) end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local s = {}
    for _, k in ipairs(keys) do s[#s + 1] = tostring(k) .. '=' .. dump(v[k]) end
    return '{' .. table.concat(s, ',') .. '}'
end
-- Deep equality; numbers compare with their subtype (an integer is not a float).
local function same(a, b)
    if type(a) ~= type(b) then return false end
    if type(a) == 'number' then return a == b and math.type(a) == math.type(b) end
    if type(a) ~= 'table' then return a == b end
    for k, v in pairs(a) do if not same(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
end
local function expect(got, want, what)
    if not same(got, want) then error(what .. '\n got: ' .. dump(got) .. '\nwant: ' .. dump(want), 2) end
end

-- Everything Lua can read that a query might disturb: the listings of every
-- list, the glasses, films, references, variables, tolerances, reactions,
-- zooms and the undo stack.
local function state()
    local t = {qv___list('S'), qv___list('N'), qv___list('W'), qv___list('F'), qv___list_myglasses(),
               qv___list_loaded_glasses(), qv___list_films(), qv___list_glb_refs(), qv___get_variables_listing(),
               qv___get_tols_listing(), qv___get_reactors_listings(), qv___get_zoomed_listing(),
               qv___get_undo_listing()}
    for name in qv___list_myglasses():gmatch('[^\n]+') do t[#t + 1] = qv___list_glass_info(name) end
    for name in qv___list_films():gmatch('[^\n]+') do t[#t + 1] = qv___list(name .. ' L') end
    return table.concat(t, '\n---\n')
end

-- ==== A fresh program ====
-- No references, the one stop at S 2, no user glass, no film.
expect(global_ref_map(), {}, 'no references')
expect(stop_surface_list(), {2}, 'default stop')
expect(active_userglass_recipies(), {}, 'no glass in use')
expect(all_userglass_z1_recipies(), {}, 'no user glass')
expect(all_films_z1_recipies(), {}, 'no film')

-- ==== The lens ====
-- Object, a conic of the user glass MYG, the stop with the film AR, the image;
-- three non-sequential surfaces. THI S 3 is zoomed: 10 and 12 at positions 1
-- and 2, and at 3 it follows THI S 2 (4) as 2 * 4 + 0.5 = 8.5; it is a
-- variable at 2 and toleranced (0.05) at 1. The stop is S 3, and S 2 at
-- zoom position 3.
local sellmeier = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653, 0.3, 2.5}
set_zooms(3)
ins_myglass({glass = 'MYG', density = 2.5, cost = 1.5, type = 'liquid'},
            {dispersion = 'sellmeier', dispersion_data = sellmeier})
ins_myglass({glass = 'SPARE', grin = 'radial', density = 3, cost = 2},
            {dispersion = 'sellmeier', dispersion_data = sellmeier, cte_data = {1.2e-5, 0, 0, 20},
             dndt_data = {{1e-6, 9}, {0, 9}, {0}, {0}, {0}, {0.17}, {20}, {20}},
             alpha = 'interpolate', alpha_data = {{0, 0.4, 0.6}, {10, 0.9, 0.95}}})
add_film({film = 'AR', layers = {{'MYG', 100}, {'AIR', 50}}})
add_film({film = 'HR', layers = {{'n-bk7|schott', 80}, {'AIR', 40}, {'N-SF6|SCHOTT', 20.5}}})
ins_surf('S 2', 'CONIC')
set('RDY S 2', 50)
set('THI S 2', 4)
set('GLS2 S 2', 'MYG')
set('FLM S 3', 'AR')
zoom('THI S 3')
set('THI S 3', 10, 1)
set('THI S 3', 12, 2)
set_reaction('THI S 3', 'THI S 2', 2, 0.5, 3, 1)
vary('THI S 3', 2)
set_tol('THI S 3', 0.05, 1)
zoom_stop()
set_stop(2, 3)
zoom('THI AR L 1')
set('THI AR L 1', 120, 2)
ins_surf('N 1', 'CONIC')
ins_surf('N 2', 'TORIC')
ins_surf('N 3', 'IDEAL')
set_glb_ref('S 4', 'S 2')
set_glb_ref('GLS2 S 3', 'S 1')
set_glb_ref('N 1', 'S 3')
set_glb_ref('GLS2 N 1', 'S 1')
set_glb_ref('N 2', 'N 1')
set_glb_ref('GLS1 N 2', 'S 2')
set_glb_ref('GLS2 N 3', 'N 2')

local before = state()

-- ==== kind_of ====
-- The surface type, or DEFAULT; a keyword in the ID plays no part.
for _, case in ipairs({{'S 1', 'SPHERE'}, {'S 2', 'CONIC'}, {'RDY S 2', 'CONIC'}, {'N 2', 'TORIC'},
                       {'THI N 3', 'IDEAL'}, {'W 1', 'DEFAULT'}, {'TEM W 1', 'DEFAULT'}, {'F 1', 'DEFAULT'},
                       {'G 1', 'DEFAULT'}, {'AR L 2', 'DEFAULT'}}) do
    expect(kind_of(case[1]), case[2], 'kind_of ' .. case[1])
end

-- ==== active_prms ====
-- The lists' own parameters, whichever of them (or the list letter) the ID names.
local environment = {'TEM', 'PRE', 'RH'}
local settings = {'PUPIL', 'P_VAL', 'POL_PLANE', 'POL_STATE', 'USE_XZ', 'FOCAL_MODE'}
for _, case in ipairs({{'TEM', environment}, {'RH', environment}, {'W', environment}, {'PUPIL', settings},
                       {'FOCAL_MODE', settings}, {'FTYP', {'FTYP'}}, {'F', {'FTYP'}}, {'S', {}}, {'N', {}},
                       {'AR L', {}}, {'G', {}}}) do
    expect(active_prms(case[1]), case[2], 'active_prms ' .. case[1])
end
-- Items: a field point; a film layer lists its thickness alone (its medium is
-- no numbered parameter) and a wavelength nothing.
expect(active_prms('F 1'), {'X', 'Y', 'WT', 'VXP', 'VXM', 'VYP', 'VYM'}, 'field')
expect(active_prms('THI AR L 1'), {'THI'}, 'film layer')
expect(active_prms('W 1'), {}, 'wavelength')
-- A sequential surface lists no GLS1 (the sequence derives it); a
-- non-sequential one does.
local conic = {'THI', 'CUY', 'CONY', 'IGNR', 'GLS2', 'RFR', 'FLM', 'SBS', 'TFD', 'USE_JM', 'JM', 'DOE', 'APDZ', 'APE',
               'REPOS'}
expect(active_prms('S 2'), conic, 'conic')
expect(active_prms('N 1'), {'THI', 'CUY', 'CONY', 'IGNR', 'GLS1', 'GLS2', 'RFR', 'FLM', 'SBS', 'TFD', 'USE_JM', 'JM',
                            'DOE', 'APDZ', 'APE', 'REPOS'}, 'non-sequential conic')

-- ==== prm_state ====
local neutral = {source_name = '', source_pos = 1, destination_pos = 1, scale = 1.0, offset = 0.0}
local function plain(v)
    return {values = {v}, variable = {false}, tolerating = {false}, tolerance = {0.0}, reactions = {neutral}}
end
-- The zoomed thickness: every list one entry per zoom position; the reaction at
-- position 3 names its source in display form.
expect(prm_state('THI S 3'), {
    values = {10.0, 12.0, 8.5},
    variable = {false, true, false},
    tolerating = {true, false, false},
    tolerance = {0.05, 0.0, 0.0},
    reactions = {neutral, neutral,
                 {source_name = 'THI S 2', source_pos = 1, destination_pos = 3, scale = 2.0, offset = 0.5}},
}, 'THI S 3')
-- One value of every kind.
for _, case in ipairs({
    {'CUY S 2', 0.02},                              -- RDY 50 is kept as its curvature
    {'CONY S 2', 0.0},
    {'GLS2 S 2', 'MYG'},
    {'FLM S 3', 'AR'},
    {'IGNR S 2', false},
    {'RFR S 2', 'TRANSMIT'},
    {'REPOS S 2', 'NONE'},
    {'TFD S 2', {0.0, 0.0, 0.0, 0.0}},
    {'JM S 2', {{1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}}},
    {'POL_STATE', {1.0, 0.0, 0.0, 0.0}},
    {'PUPIL', 'EPD'},
    {'USE_XZ', false},
    {'FTYP', 'ANGLE'},
    {'TEM', 20.0},
    {'RH', 0.0},
    {'WL W 1', 0.5},
    {'X F 1', 0.0},
    {'THI HR L 3', 20.5},
}) do
    expect(prm_state(case[1]), plain(case[2]), 'prm_state ' .. case[1])
end
expect(prm_state('THI AR L 1').values, {100.0, 120.0, 100.0}, 'zoomed layer')
-- The automatic aperture, which the surface computes: read as get reads it.
for _, s in ipairs({'S 1', 'S 2', 'S 3', 'N 1'}) do
    local a = get('AUT_APE ' .. s)
    assert(math.type(a) == 'float', 'AUT_APE ' .. s)
    expect(prm_state('AUT_APE ' .. s), plain(a), 'prm_state AUT_APE ' .. s)
end

-- ==== The recipes ====
-- In use: MYG (a surface and a film layer hold it); held: MYG and SPARE, in
-- list order; every default left out.
local myg = {info = {glass = 'MYG', density = 2.5, cost = 1.5, type = 'LIQUID'},
             data = {dispersion = 'SELLMEIER', dispersion_data = {}}}
for i, c in ipairs(sellmeier) do myg.data.dispersion_data[i] = {c} end
expect(active_userglass_recipies(), {myg}, 'glasses in use')
local all = all_userglass_z1_recipies()
expect(#all, 2, 'user glasses')
expect(all[1], myg, 'MYG')
expect(all[2].info, {glass = 'SPARE', grin = 'RADIAL', density = 3.0, cost = 2.0}, 'SPARE info')
-- The films in name order, with the layer values of zoom position 1.
expect(all_films_z1_recipies(), {
    {film = 'AR', layers = {{'MYG', 100.0}, {'AIR', 50.0}}},
    {film = 'HR', layers = {{'N-BK7|SCHOTT', 80.0}, {'AIR', 40.0}, {'N-SF6|SCHOTT', 20.5}}},
}, 'films')

-- ==== global_ref_map ====
-- Sequential surfaces first, each ID in the form the reference commands take.
local map = global_ref_map()
expect(map, {{'GLS2 S 3', 'S 1'}, {'S 4', 'S 2'}, {'N 1', 'S 3'}, {'GLS2 N 1', 'S 1'}, {'N 2', 'N 1'},
             {'GLS1 N 2', 'S 2'}, {'GLS2 N 3', 'N 2'}}, 'references')

-- ==== stop_surface_list ====
expect(stop_surface_list(), {3, 3, 2}, 'stops')
assert(select(2, pcall(stop_surface_list, 1, 2)) == 'stop_surface_list: expected (), got 2 arguments')

-- ==== Refusals ====
-- The item address's own messages, for every query that takes one.
for _, case in ipairs({
    {'S 0', ' S 0 : Position invalid!'},
    {'S -1', 'S -1 : Position invalid!'},
    {'S 1.5', 'S 1.5: Unqualified item position!'},
    {'S 5', ' S 5 : Position out of range!'},
    {'N 4', ' N 4 : Position out of range!'},
    {"S 'front'", ' S front : Label not found!'},
    {'Q 1', 'Q 1: Could not find item identifier!'},
    {'THI', 'THI: Unqualified parameter!'},
    {'S 1 2 3 4', 'Invalid ID string!'},
    {'XX L 1', 'Cannot get film manager, XX, not found!'},
}) do
    for _, query in ipairs({kind_of, active_prms, prm_state}) do fails(case[2], query, case[1]) end
end
-- A whole list has no kind and no parameter state; active_prms of it is the
-- list's own parameters (above).
fails(' S 101 : Position out of range!', kind_of, 'S')
fails(' S 101 : Position out of range!', prm_state, 'S')
fails(' W 101 : Position out of range!', kind_of, 'W')
fails(' W 101 : Position out of range!', kind_of, 'TEM')
fails('Unsupported parameter type for system wavelengths!', prm_state, 'W')
fails('Unsupported parameter type for system fields!', prm_state, 'F')
-- An item without a parameter, a parameter the item does not have.
fails('NIL: S 2: Parameter not valid!', prm_state, 'S 2')
fails('MAG: S 2: Parameter not valid!', prm_state, 'MAG S 2')
fails('XYZ S 2: Unqualified parameter!', prm_state, 'XYZ S 2')
-- Not a string: the binding layer's refusal.
fails('kind_of: argument 1 (id) must be a string, got 3; use kind_of(id)', kind_of, 3)
fails('active_prms: expected (id), got no arguments', active_prms)
fails('prm_state: argument 1 (id) must be a string, got a table; use prm_state(id)', prm_state, {})

-- Nothing above changed anything or pushed a record.
assert(state() == before, 'a query changed the state')

-- ==== What the queries read after changes ====
-- REPOS, a surface's last code, comes first once the decenters are active, and
-- DOE just before its terms.
local repos = {'REPOS', 'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF'}
set('REPOS N 1', 'BEND')
set('DOE N 1', 'LINEAR')
local moved = {}
for _, k in ipairs(repos) do moved[#moved + 1] = k end
for _, k in ipairs({'THI', 'DOE', 'DE0', 'DE1', 'DE2', 'DE3', 'DE4', 'CUY', 'CONY', 'IGNR', 'GLS1', 'GLS2', 'RFR',
                    'FLM', 'SBS', 'TFD', 'USE_JM', 'JM', 'APDZ', 'APE'}) do
    moved[#moved + 1] = k
end
expect(active_prms('N 1'), moved, 'conic with decenters and a linear grating')
undo()
undo()
-- A zoomed list parameter, a zoomed film layer thickness.
zoom('TEM')
set('TEM', 25, 2)
expect(prm_state('TEM').values, {20.0, 25.0, 20.0}, 'zoomed TEM')
undo()
undo()
-- Each pair names the link as the reference commands take it: deleted and set
-- again from the pair, the map is as it was.
for _, pair in ipairs(map) do
    del_glb_ref(pair[1])
    assert(#global_ref_map() == #map - 1)
    set_glb_ref(pair[1], pair[2])
    expect(global_ref_map(), map, 'references set again from ' .. pair[1])
    undo()
    undo()
end

-- ==== Recipes rebuild what they were read from ====
-- SPARE (nothing holds it) deleted and inserted again from its recipe: the same
-- glass. HR likewise from its film table.
local spare_info = qv___list_glass_info('SPARE')
local spare = all_userglass_z1_recipies()[2]
del_myglass('SPARE')
expect(#all_userglass_z1_recipies(), 1, 'SPARE gone')
ins_myglass(spare.info, spare.data)
assert(qv___list_glass_info('SPARE') == spare_info)
expect(all_userglass_z1_recipies(), all, 'recipes after the rebuild')

local hr_layers = qv___list('HR L')
local hr = all_films_z1_recipies()[2]
del_film('HR')
expect(#all_films_z1_recipies(), 1, 'HR gone')
add_film(hr)
assert(qv___list('HR L') == hr_layers)
expect(all_films_z1_recipies()[2], hr, 'film table after the rebuild')

io.write('state queries: ok\n')
