-- The film commands and the film analysis through the real program: reading
-- film tables and their refusals, undo and redo of adding and deleting films
-- with the whole library compared, the listing, and stack_calc against the
-- closed forms of bare, quarter-wave, thick absorbing and thick evanescent
-- cases, with its exact refusals.
local check = runfile('case_helpers')
local fails = check.fails
local function near(a, b, tol, what)
    assert(math.abs(a - b) <= tol, (what or '') .. ': ' .. string.format('%.17g', a) .. ' vs ' ..
                                   string.format('%.17g', b))
end

-- Everything Lua can read of the film library.
local function state()
    local t = {qv___list_films()}
    for name in qv___list_films():gmatch('[^\n]+') do t[#t + 1] = qv___list(name .. ' L') end
    return table.concat(t, '\n---\n')
end

-- Runs the command; undo gives the state before back, redo the state after.
-- True when the command changed something.
local undoable = check.undo_check(state)

-- A glass of constant complex index n + ik (relative to air) over 0.3-2 um.
local function constant_glass(name, n, k)
    ins_myglass({glass = name}, {dispersion_data = {{0.3, 2.0}, {n, n}, {k, k}}})
end

-- ==== Reading film tables ====
io.write('films:') list_films()
local listing = qv___get_undo_listing()
for _, case in ipairs({
    {{layers = {{'AIR', 1}}}, 'Films must have a name!'},
    {{film = 5, layers = {{'AIR', 1}}}, 'add_film: the key film must be a string, got 5; use add_film(description)'},
    {{film = 'A'}, 'Layer set is required for films!'},
    {{film = 'A', layers = 5}, 'add_film: the key layers must be a table of layers, got 5; use add_film(description)'},
    {{film = 'A', layers = {'AIR'}}, 'Layers data must be of type {glass, thickness}!'},
    -- Entries are read at 1 .. n: anything else in the set or in an entry is refused.
    {{film = 'A', layers = {{'AIR', 1}, x = {'AIR', 2}}}, 'Layers data must be of type {glass, thickness}!'},
    {{film = 'A', layers = {{glass = 'AIR', thickness = 1}}}, 'Layers data must be of type {glass, thickness}!'},
    {{film = 'A', layers = {{'AIR', 10, 5}}}, 'More than two items encountered for layer entry!'},
    {{film = 'A', layers = {{'AIR', {1}}}}, 'Too many nested tables for film generation!'},
    {{film = 'A', layers = {{'AIR', 10, {1}}}}, 'Too many nested tables for film generation!'},
    {{film = 'A', layers = {{5, 10}}}, "add_film: a layer's glass must be a string, got 5; use add_film(description)"},
    {{film = 'A', layers = {{'AIR', '10'}}},
     "add_film: a layer's thickness must be a number, got '10'; use add_film(description)"},
    -- The library's refusals, in its order.
    {{film = '', layers = {{'AIR', 1}}}, 'Cannot add film without a name!'},
    {{film = 'A', layers = {}}, 'Cannot create film, no glasses!'},
    {{film = 'A', layers = {{'AIR'}}}, 'Cannot create film, no thicknesses!'},
    {{film = 'A', layers = {{'AIR', 1}, {'AIR'}}}, 'Cannot create film, number of glasses and layers do not match!'},
    {{film = 'A', layers = {{'AIR', -0.1}, {'nope', 1}}}, 'Cannot create film, thickness < 0!'},
    {{film = 'A', layers = {{'AIR', 1}, {'nope', 1}}}, 'Cannot create film, glass nope, not found!'},
    {{film = 'A B', layers = {{'AIR', 1}}}, 'Cannot add film, A B, name contains a blank!'},
}) do
    fails(case[2], add_film, case[1])
end
assert(qv___list_films() == '' and qv___get_undo_listing() == listing)
fails("add_film: argument 1 (description) must be a table, got 'A'; use add_film(description)", add_film, 'A')

-- Layers in index order, whatever order the table is walked in (keys given
-- in a constructor live in the hash part, walked 3, 1, 2).
local reversed = {[3] = {'AIR', 30}, [2] = {'N-SF6|SCHOTT', 20}, [1] = {'AIR', 10}}
assert(next(reversed) ~= 1)
assert(undoable(add_film, {film = 'R', layers = reversed}))
assert(get('THI R L 1') == 10 and get('GLS2 R L 2') == 'N-SF6|SCHOTT' and get('THI R L 3') == 30)
-- A set and an entry are read as Lua reads them: #t through __len, t[i]
-- through __index.
local entry = setmetatable({}, {__index = function(_, i) return i == 1 and 'AIR' or 25 end,
                                __len = function() return 2 end})
local set_of_two = setmetatable({}, {__index = function(_, i) return i == 1 and entry or {'AIR', 15} end,
                                     __len = function() return 2 end})
assert(undoable(add_film, {film = 'P', layers = set_of_two}))
assert(get('THI P L 1') == 25 and get('THI P L 2') == 15)
undo()

-- ==== Adding, deleting, listing ====
assert(undoable(add_film, {film = 'B', layers = {{'N-BK7|SCHOTT', 100}, {'AIR', 0}}}))
assert(undoable(add_film, {film = 'A', layers = {{'n-sf6|schott', 50}}}))
fails('Cannot add film, A, already exists!', add_film, {film = 'A', layers = {{'AIR', 1}}})
io.write('films:\n') list_films()
-- A film whose layers changed since comes back as it was deleted.
set('THI B L 1', 120)
vary('THI B L 2')
set_tol('THI B L 1', 5)
set_label('B L 2', 'gap')
assert(undoable(del_film, 'B'))
assert(qv___list_films() == 'A\nR')
undo()
assert(get('THI B L 1') == 120 and is_variable('THI B L 2') and get_tol('THI B L 1') == 5 and
       get_label('B L 2') == 'gap')
redo()
undo()
fails('Cannot get film manager, nope, not found!', del_film, 'nope')
-- A glass found under its qualified name is found again by the restore.
assert(get('GLS2 A L 1') == 'N-SF6|SCHOTT')
assert(undoable(del_film, 'A'))
undo()
assert(get('GLS2 A L 1') == 'N-SF6|SCHOTT')

-- Twenty films at most; a refusal records nothing.
for i = 1, 17 do add_film({film = 'F' .. i, layers = {{'AIR', i}}}) end
listing = qv___get_undo_listing()
fails('Cannot add more films, maximum supported films is 20!', add_film, {film = 'F18', layers = {{'AIR', 1}}})
assert(qv___get_undo_listing() == listing)
for i = 1, 17 do del_film('F' .. i) end

-- Paused: the library changes, the undo stack does not.
listing = qv___get_undo_listing()
pause_undo()
add_film({film = 'P', layers = {{'AIR', 1}}})
del_film('R')
unpause_undo()
assert(qv___list_films() == 'A\nB\nP' and qv___get_undo_listing() == listing)
del_film('P')

-- ==== The film analysis ====
set('WL W 1', 0.5875618)
ins_wl(2, 0.55)
ins_wl(3, 0.3)
local a = air_index(1)
add_film({film = 'BARE', layers = {{'AIR', 0}}})
local function calc(t)
    local r = stack_calc(t)
    assert(#r == 0 or #r[1] == 9)
    return r
end

-- The refusals, in the command's order; nothing changes.
local before, undos = state(), qv___get_undo_listing()
for _, case in ipairs({
    {{substrate = 'AIR'}, 'Film name is required for film analysis!'},
    {{film = 5, substrate = 'AIR'}, 'stack_calc: the key film must be a string, got 5; use stack_calc(options)'},
    {{film = 'nope', substrate = 'nope'}, 'Film, nope, not found!'},
    {{film = 'BARE'}, 'Substrate name is required for film analysis!'},
    {{film = 'BARE', substrate = 'nope', medium = 'nope'}, 'Substrate, nope, not found!'},
    {{film = 'BARE', substrate = 'AIR', medium = 'nope', z = 0}, 'Medium, nope, not found!'},
    {{film = 'BARE', substrate = 'AIR', z = 0}, 'Zoom number, 0, out of range!'},
    {{film = 'BARE', substrate = 'AIR', z = 2}, 'Zoom number, 2, out of range!'},
    {{film = 'BARE', substrate = 'AIR', z = -1}, 'Zoom number, -1, out of range!'},
    {{film = 'BARE', substrate = 'AIR', w = 4}, 'Wavelength number, 4, out of range!'},
    {{film = 'BARE', substrate = 'AIR', w = 0}, 'Wavelength number, 0, out of range!'},
    {{film = 'BARE', substrate = 'AIR', angs = {'a'}},
     "stack_calc: an element of the key angs must be a number, got 'a'; use stack_calc(options)"},
    {{film = 'BARE', substrate = 'AIR', angs = {{{1}}}}, 'While parsing 2D LUA table: table > 2D!'},
    -- A null index (a glass outside the range of its data) is named.
    {{film = 'BARE', substrate = 'N-SK16|SCHOTT', w = 3},
     'Substrate, N-SK16|SCHOTT, has a null index at wavelength 3, zoom position 1!'},
    {{film = 'BARE', substrate = 'AIR', medium = 'n-sf6|schott', w = 3},
     'Medium, n-sf6|schott, has a null index at wavelength 3, zoom position 1!'},
}) do
    fails(case[2], stack_calc, case[1])
end
add_film({film = 'NB', layers = {{'AIR', 10}, {'N-SK16|SCHOTT', 10}}})
fails('Film, NB, layer 2, glass N-SK16|SCHOTT, has a null index at wavelength 3, zoom position 1!',
      stack_calc, {film = 'NB', substrate = 'FUSED_SILICA|MISC', w = 3})
del_film('NB')
assert(state() == before)

-- The angles: absent or empty give 0 (not a table is refused, below); rows
-- give their first numbers; empty rows none.
for _, angs in ipairs({false, {}}) do
    local r = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', angs = angs or nil})
    assert(#r == 1 and r[1][1] == 0)
end
local r = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', angs = {0, 30, 60}})
assert(#r == 3 and r[1][1] == 0 and r[2][1] == 30 and r[3][1] == 60)
r = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', angs = {{10, 99}, {}, {20}}})
assert(#r == 2 and r[1][1] == 10 and r[2][1] == 20)
assert(#calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', angs = {{}, {}}}) == 0)
-- z and w are integers, 1.0 is 1; a value of the wrong type under any key is
-- refused (read as absent, a medium of 5 would be air, angs of 30 the 0 degree
-- row).
local same = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', z = 1.0, w = 1.0})
assert(same[1][2] == calc({film = 'BARE', substrate = 'N-BK7|SCHOTT'})[1][2])
for _, c in ipairs({
    {"the key w must be an integer, got '1'", {w = '1'}},
    {'the key medium must be a string, got 5', {medium = 5}},
    {'the key angs must be a table of angles, got 30', {angs = 30}},
    {"the key angs must be a table of angles, got '0'", {angs = '0'}},
}) do
    local t = {film = 'BARE', substrate = 'N-BK7|SCHOTT'}
    for k, v in pairs(c[2]) do t[k] = v end
    fails('stack_calc: ' .. c[1] .. '; use stack_calc(options)', stack_calc, t)
end
fails('stack_calc: the key film must be a string, got true; use stack_calc(options)', stack_calc,
      {film = true, substrate = 'N-BK7|SCHOTT'})
fails('Zoom number, 2, out of range!', stack_calc, {film = 'BARE', substrate = 'N-BK7|SCHOTT', z = 2.0})
assert(state() == before and qv___get_undo_listing() == undos)

-- A bare interface (the only layer 0 nm thick): the Fresnel coefficients of
-- N-BK7 (nd 1.51680, relative to air) at 0 and 45 degrees; R + T = 1.
local n = 1.51680
r = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT', angs = {0, 45}})
near(r[1][2], ((n - 1) / (n + 1)) ^ 2, 1e-7, 'Rs 0')
near(r[1][3], r[1][2], 1e-15, 'Rp 0')
near(r[1][4], 1 - r[1][2], 1e-12, 'Ts 0')
near(r[1][5], 1 - r[1][3], 1e-12, 'Tp 0')
near(r[1][6], 180, 1e-9, 'phase rs')
local c, s = math.cos(math.rad(45)), math.sin(math.rad(45))
local xi = math.sqrt(n * n - s * s)
near(r[2][2], ((c - xi) / (c + xi)) ^ 2, 1e-7, 'Rs 45')
near(r[2][3], ((n * n * c - xi) / (n * n * c + xi)) ^ 2, 1e-7, 'Rp 45')
near(r[2][2] + r[2][4], 1, 1e-12, 'Rs + Ts 45')
near(r[2][3] + r[2][5], 1, 1e-12, 'Rp + Tp 45')

-- A quarter-wave layer of index 1.38 on N-BK7 at the d line:
-- R = ((ns - n1^2) / (ns + n1^2))^2. The layer's index is 1.38 times the air's
-- and the wavelength an air wavelength: a quarter of the vacuum wavelength
-- a lambda in the absolute index 1.38 a is lambda / (4 1.38).
constant_glass('LOW', 1.38, 0)
add_film({film = 'QW', layers = {{'LOW', 1000 * 0.5875618 / (4 * 1.38)}}})
r = calc({film = 'QW', substrate = 'N-BK7|SCHOTT'})
near(r[1][2], ((n - 1.38 ^ 2) / (n + 1.38 ^ 2)) ^ 2, 1e-7, 'quarter wave R')
near(r[1][2] + r[1][4], 1, 1e-12, 'quarter wave R + T')
-- The same call twice gives the same table and changes nothing.
local again = calc({film = 'QW', substrate = 'N-BK7|SCHOTT'})
for i = 1, 9 do assert(again[1][i] == r[1][i]) end

-- A thick absorbing layer (1 mm of 0.2 + 3.5i relative to air) ends the stack:
-- the bulk reflectance |(n0 - N) / (n0 + N)|^2 and nothing transmitted.
constant_glass('METALLIC', 0.2, 3.5)
add_film({film = 'THICK', layers = {{'METALLIC', 1e6}}})
r = calc({film = 'THICK', substrate = 'N-BK7|SCHOTT'})
local nr, ni = 0.2 * a, 3.5 * a  -- the layer's index as the program holds it: n and k relative to air
local bulk = ((a - nr) ^ 2 + ni ^ 2) / ((a + nr) ^ 2 + ni ^ 2)
near(r[1][2], bulk, 1e-12, 'thick metal Rs')
near(r[1][3], bulk, 1e-12, 'thick metal Rp')
assert(r[1][4] == 0 and r[1][5] == 0)
-- A thick gap of air between two N-SF6 blocks beyond the critical angle:
-- total reflection; a thin one lets light through (R + T = 1).
add_film({film = 'GAP', layers = {{'AIR', 1e7}}})
add_film({film = 'THIN_GAP', layers = {{'AIR', 100}}})
r = calc({film = 'GAP', medium = 'N-SF6|SCHOTT', substrate = 'N-SF6|SCHOTT', angs = {60}})
near(r[1][2], 1, 1e-12, 'gap Rs')
near(r[1][3], 1, 1e-12, 'gap Rp')
assert(r[1][4] == 0 and r[1][5] == 0)
r = calc({film = 'THIN_GAP', medium = 'N-SF6|SCHOTT', substrate = 'N-SF6|SCHOTT', angs = {60}})
assert(r[1][4] > 0.01 and r[1][5] > 0.01)
near(r[1][2] + r[1][4], 1, 1e-12, 'thin gap s')
near(r[1][3] + r[1][5], 1, 1e-12, 'thin gap p')

-- A lossless layer on an absorbing substrate (silver, a dark glass of
-- 1.7 + 0.8i): what it does not reflect enters the substrate, for p as for s,
-- at every angle. The p wave's power there is Re(conj(n) cos) |E|^2, not
-- Re(n cos) |E|^2.
constant_glass('DARK', 1.7, 0.8)
for _, substrate in ipairs({'AG|METAL', 'DARK'}) do
    for _, row in ipairs(calc({film = 'QW', substrate = substrate, angs = {0, 10, 20, 30, 40, 50, 60, 70, 80}})) do
        local what = substrate .. ' at ' .. row[1]
        near(row[2] + row[4], 1, 1e-12, what .. ': Rs + Ts')
        near(row[3] + row[5], 1, 1e-12, what .. ': Rp + Tp')
        assert(row[5] > 0.005, what)
    end
end

-- Zoom positions: z picks the layer thicknesses of its position; the air
-- index is the same at every position while the environment is not zoomed.
set_zooms(2)
assert(num_zooms() == 2)
zoom('THI QW L 1')
set('THI QW L 1', 2 * get('THI QW L 1'), 2)  -- half a wave at position 2: the bare interface again
local bare = calc({film = 'BARE', substrate = 'N-BK7|SCHOTT'})[1][2]
near(calc({film = 'QW', substrate = 'N-BK7|SCHOTT', z = 2})[1][2], bare, 1e-12, 'half wave')
near(calc({film = 'QW', substrate = 'N-BK7|SCHOTT', z = 1})[1][2], ((n - 1.38 ^ 2) / (n + 1.38 ^ 2)) ^ 2, 1e-7,
     'quarter wave at position 1')
fails('Zoom number, 3, out of range!', stack_calc, {film = 'QW', substrate = 'N-BK7|SCHOTT', z = 3})
assert(air_index(1, 2) == air_index(1, 1))
fails('Zoom position out of bounds!', air_index, 1, 3)

print('film commands: ok')
